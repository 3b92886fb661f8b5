// Reading and writing a `.dat` file's headers in the layout of its format
// version: detecting the version, the version checks and their texts, the
// cut of a `.dat` longer than its records.
//
// Detection: the old layout keeps its version at offset 40, the current one
// at 268, and either offset can fall inside the other layout's names or
// records. A layout is accepted only when its whole header is plausible
// (record-id mode $F0/$FC, compression 0-3, encrypted 0/1, counts not
// negative, field headers inside the file with known types and sizes that
// fit those types); exactly one layout must be.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/files/plain_file.h"
#include "db/storage/format/table_format.h"

namespace db {

// Every header of an open table's `.dat`.
struct TTableHeaders {
  TTableHeader Table;
  std::vector<TFieldHeader> Fields;
  TRecordGeometry Geometry;
  bool HasBLOBs = false;  // at least one BLOB field
};

// A version as fixed-point text with 2 decimals and "." ("4.50").
std::string VersionText(double version);

// Reads the headers at open: detects the layout, checks the version (texts
// "Error opening table - invalid version = ..." and "... Invalid db engine
// version in file <table>.dat ..."), reads the field headers and computes
// the geometry. An empty record-id name becomes "id". Nothing is allocated
// for field headers that the file cannot hold.
TTableHeaders ReadTableHeaders(TAbstractFile& datFile, std::string_view tableName);

// Cuts a `.dat` longer than DataStart + RecordCount * RecordSize back to
// that length; a read-only table is left as it is. True when it cut.
bool CutSurplusRecords(TAbstractFile& datFile, const TTableHeaders& headers, bool readOnly);

// Writes the table header and the field headers from offset 0 in the layout
// of header.Version; the records are not touched.
void WriteTableHeaders(TAbstractFile& datFile, const TTableHeader& header, const std::vector<TFieldHeader>& fields);

// The table header alone, in the layout of `version` (the stored counters
// of an open table).
TTableHeader ReadTableHeader(TAbstractFile& datFile, double version);

}  // namespace db
