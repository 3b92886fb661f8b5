// The write log of an open table: record and BLOB changes wait here, in the
// order they were made, until they are due for the files (by count, bytes
// or age) or the table is flushed. Reads look into the log before the file
// (FindRecord, a hash map from record number to the newest entry), so a
// record always reads back as last written.
//
// Record entries hold the stored form (EncodeRecord of the table runs on the
// log's copy); a record goes to DataStart + RecNo * size of the .dat file.
// BLOB entries own their data and write it extent by extent to the BLOB data
// file at FirstBlock * BlockSize. A flush writes the BLOB entries in the
// order logged, then the newest copy of each record in record-number order,
// neighbouring and nearby records joined into one write (the few unlogged
// records between them are read from the file and written back as they
// are). A short write raises and keeps every entry, so a later flush writes
// them all again (rewriting an entry that did reach the file is harmless).
// Offsets are 64-bit.
//
// Invariant (asserted in debug and sanitizer builds at the table's commit,
// TUlvoDataManager::CommitPending):
//   W1. A commit that returns has written and dropped every entry: the log
//       is empty, also when the commit split the flush around its journal
//       (WriteBLOBEntries, then FlushRecords), unless writing failed after
//       the journal committed and the table keeps it for its next flush.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <unordered_map>
#include <vector>

#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/arrays/engine_arrays_blob.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/format/record_table.h"
#include "rtl/station_assert.h"

namespace db {

// Owns the data blocks of the write log, stored one after another in large
// chunks: logging a row copies its bytes behind the last ones instead of
// keeping a heap block per row, and emptying the log frees a few chunks.
// A block stays where it is until the buffers are dropped.
class TdnBuffersArray {
 public:
  TdnBuffersArray();

  std::int32_t Count() const { return static_cast<std::int32_t>(places_.size()); }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }
  std::int32_t ShrinkDelta() const { return growth_.ShrinkDelta; }
  // Sum of the buffer sizes.
  std::int64_t TotalBytes() const { return totalBytes_; }
  std::span<const std::uint8_t> Buffer(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < Count());
    return places_[static_cast<std::size_t>(index)];
  }
  std::span<std::uint8_t> Buffer(std::int32_t index) {
    STATION_ASSERT(index >= 0 && index < Count());
    return places_[static_cast<std::size_t>(index)];
  }

  // Appends a copy of the bytes; returns its index.
  std::int32_t Add(std::span<const std::uint8_t> bytes);
  // Drops the buffers from n on (n <= Count); 0 frees every buffer.
  void SetCount(std::int32_t n);

 private:
  static constexpr std::size_t kChunkBytes = std::size_t{256} << 10;

  std::vector<std::unique_ptr<std::uint8_t[]>> chunks_;
  std::size_t chunkUsed_ = 0;  // bytes taken of the last chunk
  std::size_t chunkRoom_ = 0;  // size of the last chunk
  std::vector<std::span<std::uint8_t>> places_;
  std::int64_t totalBytes_ = 0;
  TdnGrowth growth_;
};

// Entry kinds.
inline constexpr std::uint8_t kLogRecord = 0;
inline constexpr std::uint8_t kLogBLOB = 1;

// The extent list of a log entry, allocated only for BLOB entries: record
// entries (nearly all of a log) stay small.
class TLogExtents {
 public:
  std::int32_t Count() const { return parts_ ? parts_->Count() : 0; }
  const BLOBExtent& operator[](std::int32_t index) const {
    STATION_ASSERT(parts_ != nullptr);
    return (*parts_)[index];
  }
  // Appends the first n extents of `extents` (n > 0).
  void AppendParts(const BLOBExtent* extents, std::int32_t n) {
    if (!parts_) parts_ = std::make_unique<TdnBLOBPartsArray>(0);
    parts_->AppendParts(extents, n);
  }

 private:
  std::unique_ptr<TdnBLOBPartsArray> parts_;
};

struct TLogEntry {
  std::int64_t Tick = 0;        // clock (ms) when logged
  std::int32_t RecNo = -1;      // -1 for a BLOB write
  std::uint8_t Kind = kLogRecord;
  std::int32_t BufferNo = 0;    // index into BufferList
  TLogExtents Extents;          // where BLOB data goes; empty for a record
};

class TdnBufferLogArray {
 public:
  static constexpr std::int32_t kMaxEntries = 10000;
  static constexpr std::int64_t kMaxAge = 1000;                    // ms
  static constexpr std::int64_t kMaxBytesCap = std::int64_t{256} << 20;  // 256 MiB

  // blobFile null and blockSize 0 for a table without BLOB fields;
  // initialCount only reserves room.
  // MaxBytes = min(available memory / 20 + 1, 256 MiB) from the engine's probe.
  TdnBufferLogArray(TRecordTable& table, TAbstractFile* blobFile, std::int32_t blockSize,
                    std::int32_t initialCount);

  std::int32_t Count() const { return static_cast<std::int32_t>(entries_.size()); }
  std::int32_t Capacity() const { return growth_.Capacity; }
  std::int32_t GrowDelta() const { return growth_.GrowDelta; }
  std::int32_t ShrinkDelta() const { return growth_.ShrinkDelta; }
  std::int64_t MaxBytes() const { return maxBytes_; }
  const TLogEntry& Entry(std::int32_t index) const {
    STATION_ASSERT(index >= 0 && index < Count());
    return entries_[static_cast<std::size_t>(index)];
  }
  const TdnBuffersArray& BufferList() const { return bufferList_; }

  // Logs a change. A record (kLogRecord, RecordSize bytes, plain) is turned
  // into its stored form; BLOB data (kLogBLOB) is kept as given, with the
  // first extentCount extents of `extents`.
  void AddEntry(std::uint8_t kind, std::vector<std::uint8_t> data, std::int32_t recNo,
                const BLOBExtent* extents, std::int32_t extentCount);
  // The newest logged copy (stored form) of record recNo, or null.
  const std::uint8_t* FindRecord(std::int32_t recNo) const;
  // Flushes when due; tells whether it did.
  bool FlushIfDue();
  bool IsDue() const;
  // Writes every entry (BLOB data in log order, then each record's newest
  // copy by record number) and empties the log.
  void FlushBuffers();
  // The two halves of FlushBuffers, for a commit that puts its journal
  // between them: the BLOB data, then the records (emptying the log).
  void WriteBLOBEntries();
  void FlushRecords();
  // Writes what no committed state points at: the BLOB data, and the
  // records numbered firstUncommitted and up (beyond the committed record
  // count), then drops them; the records below stay logged. Whether it
  // wrote anything.
  bool WriteUncommitted(std::int32_t firstUncommitted);

 private:
  void WriteAt(TAbstractFile& file, std::int64_t offset, const std::uint8_t* data, std::int64_t count,
               const char* what);
  // A record's newest logged copy, as a flush writes it.
  struct TRecordWrite {
    std::int32_t RecNo;
    const std::uint8_t* Data;
    std::int64_t Size;
  };
  // The newest copy of each logged record, by record number.
  std::vector<TRecordWrite> NewestRecords() const;
  // Writes the records (sorted by number) in spans.
  void WriteRecords(const std::vector<TRecordWrite>& records);

  TRecordTable& table_;
  TAbstractFile* blobFile_;
  std::int32_t blockSize_;
  std::int64_t maxBytes_;
  std::vector<TLogEntry> entries_;
  TdnBuffersArray bufferList_;
  std::unordered_map<std::int32_t, std::int32_t> newest_;  // record number -> entry index
  TdnGrowth growth_;
};

}  // namespace db
