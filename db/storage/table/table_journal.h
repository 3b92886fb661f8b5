// The redo journal `<table>.jnl` of a flush that rewrites records of `.dat`
// in place and also changes `.bif`. Such a flush has no single write that
// commits it (records, the `.bif` replace and the `.dat` headers go one
// after the other), so everything it will write to those two files is first
// written to the journal and flushed: its complete presence is the commit
// point. The flush then applies it and deletes it; an open finding a
// complete journal applies it again (every step rewrites the same bytes),
// and one that is torn (short or failing its checksum) was never committed
// and is deleted. `.bdf` blocks are written before the journal: nothing on
// disk points at them until it commits.
//
// The journal knows nothing of the table: `.dat` writes are (offset, bytes),
// the headers being the last of them, plus the length `.dat` ends with and
// the whole new `.bif` file.
//
// File (little-endian): "TJNL", version u32 (1), body length u64, body,
// CRC-32 of everything before it u32. Body: `.dat` length i64, write count
// u32, each write as offset i64, length u32 and bytes, then the `.bif`
// length u32 and bytes.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/storage/files/database_files.h"

namespace db {

inline constexpr const char* kJournalExt = ".jnl";

struct TTableJournal {
  struct TWrite {
    std::int64_t Offset = 0;
    std::vector<std::uint8_t> Bytes;
  };
  std::vector<TWrite> DatWrites;      // in order
  std::int64_t DatSize = 0;           // the length of `.dat` afterwards
  std::vector<std::uint8_t> BifFile;  // the new `.bif`
};

std::vector<std::uint8_t> EncodeTableJournal(const TTableJournal& journal);
// The journal, or nothing when the bytes are torn or damaged.
std::optional<TTableJournal> DecodeTableJournal(std::span<const std::uint8_t> bytes);

// The journal's file within a store, for one table.
class TTableJournalFile {
 public:
  TTableJournalFile(IDatabaseFiles& files, TFileStoreMode storeMode, std::string tableName)
      : files_(files), storeMode_(storeMode), tableName_(std::move(tableName)) {}

  std::string FileName() const { return tableName_ + kJournalExt; }
  bool Exists() const;
  // Writes the journal and flushes it (synced when the database syncs).
  void Write(const TTableJournal& journal);
  // Writes what the journal holds to `.dat` and `.bif` and flushes them.
  // A journal that would leave bytes of `.dat` below its length unwritten is
  // damaged: it raises and writes nothing.
  void Apply(const TTableJournal& journal);
  // Empties the journal (flushed, so a lost delete leaves an empty one,
  // which counts as torn) and deletes it.
  void Retire();

  enum class TRecovery { None, Applied, Discarded };
  // At open, before anything reads the table's files: a complete journal is
  // applied and retired, a torn one deleted. A read-only open cannot apply:
  // it raises for a complete journal and leaves a torn one alone.
  TRecovery Recover(bool readOnly);

 private:
  IDatabaseFiles& files_;
  TFileStoreMode storeMode_;
  std::string tableName_;
};

}  // namespace db
