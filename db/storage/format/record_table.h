// What the record cache and the write log know of an open table: its .dat
// file, where records start, their size and count, and the two record
// transforms of the table (cipher and checksum). The data manager owns one
// TRecordTable per open table, keeps RecordCount current and plugs in the
// transforms; the cache and the log only refer to it, so they work over any
// TAbstractFile without knowing the table layout.
#pragma once

#include <cstdint>
#include <functional>
#include <string>

#include "db/storage/files/plain_file.h"

namespace db {

// In-place change of one record buffer (RecordSize bytes) of record recNo.
using TRecordTransform = std::function<void(std::uint8_t* record, std::int32_t recNo)>;

struct TRecordTable {
  std::string TableName;               // for messages
  TAbstractFile* DataFile = nullptr;   // the .dat file, not owned
  std::int64_t DataStart = 0;          // offset of record 0 in DataFile
  std::int32_t RecordSize = 0;         // bytes of one record
  std::int32_t RecordCount = 0;        // records of the table
  std::int32_t CacheSize = 1000;       // the table's cache setting: -1 or >= 0
  // Stored form -> plain form (decipher, verify the checksum); raises on a
  // damaged record. Runs on every record read from the log or the file.
  TRecordTransform DecodeRecord;
  // Plain form -> stored form (checksum, cipher). Runs on the log's own copy
  // of every record entry, so the log and the file hold stored records.
  TRecordTransform EncodeRecord;
};

}  // namespace db
