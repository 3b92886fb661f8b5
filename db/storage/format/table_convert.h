// Conversion of a table older than version 2.199 to the current layout.
// The current header is longer than the old one, so the table is written
// whole to `<table>.dat.new` (current headers, then every record moved
// behind them and re-laid out for the current null-bitmap size) and put in
// place of `<table>.dat` with ReplaceFile: a stop at any point leaves the
// old or the converted table, never a mix. The index and BLOB steps of a
// conversion belong to the data manager.
#pragma once

#include <string>

#include "db/storage/files/database_files.h"
#include "db/storage/format/table_version.h"

namespace db {

// The refusals of a conversion: a read-only table; BLOB fields below 1.249.
void CheckConvertible(const TTableHeaders& headers, bool readOnly);

// Converts the open `.dat` of `tableName` in store `storeMode`: on return
// datFile is the reopened converted file and headers describe it (version
// 4.5). On failure `.dat.new` is removed, the old `.dat` stays and is open
// in datFile again, and the error is raised.
void ConvertDatFile(IDatabaseFiles& files, TFileStoreMode storeMode, const std::string& tableName, TFileRef& datFile,
                    TTableHeaders& headers);

}  // namespace db
