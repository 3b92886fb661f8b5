// The redo journal `<table>.jnl` of a flush that rewrites records of `.dat`
// in place (or drops records), possibly changing `.bif` too. Such a flush
// has no single write that commits it (records, the `.bif` replace and the
// `.dat` headers go one after the other), so everything it will write to
// those two files is first written to the journal and flushed: its complete
// presence is the commit point. The flush then applies it; an open finding a
// complete journal applies it again (every step rewrites the same bytes),
// and one that is torn (short or failing its checksum) was never committed
// and is deleted. `.bdf` blocks are written before the journal: nothing on
// disk points at them until it commits.
//
// An open table keeps its journal file open between flushes and only
// empties it, unsynced, once applied: the flush has synced `.dat`, so
// applying it again after a lost truncate rewrites what `.dat` holds. That
// stays true until the table's next flush, which either writes a new journal
// over it or syncs the empty file before writing anything else.
//
// The journal knows nothing of the table: `.dat` writes are (offset, bytes),
// the headers being the last of them, plus the length `.dat` ends with and
// the whole new `.bif` file (none when the flush leaves `.bif` alone).
//
// File (little-endian): "TJNL", version u32 (1), body length u64, body,
// CRC-32 of everything before it u32. Body: `.dat` length i64, write count
// u32, each write as offset i64, length u32 and bytes, then the `.bif`
// length u32 (0: `.bif` unchanged; a `.bif` is never empty) and bytes.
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
  std::vector<std::uint8_t> BifFile;  // the new `.bif`; empty when `.bif` stays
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
  // Writes the journal and flushes it (synced when the database syncs). On
  // failure no journal is left.
  void Write(const TTableJournal& journal);
  // Writes what the journal holds to `.dat` (and `.bif`) and flushes them.
  // A journal that would leave bytes of `.dat` below its length unwritten is
  // damaged: it raises and writes nothing.
  void Apply(const TTableJournal& journal);
  // Empties the journal (flushed, so a lost delete leaves an empty one,
  // which counts as torn) and deletes it.
  void Retire();
  // Writes the journal into its open file from the start, cuts the file to
  // its length and flushes it (synced when the database syncs).
  static void WriteInto(TAbstractFile& file, const TTableJournal& journal);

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
