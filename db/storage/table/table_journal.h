// The redo journal `<table>.jnl` of the flushes that rewrite records of
// `.dat` in place (or drop records), possibly changing `.bif` too. Such a
// flush has no single write that commits it (records, the `.bif` replace and
// the `.dat` headers go one after the other), so everything it will write to
// those two files is first appended to the journal as one entry and the
// journal flushed: the entry's complete presence (its checksum is the commit
// mark) is the commit point, and its one sync is the commit's. The flush
// then writes the same bytes in place without syncing them. `.bdf` blocks
// are written before the entry: nothing on disk points at them until it
// commits.
//
// The journal stays: entries pile up, one per such flush, until a
// checkpoint syncs `.dat` and cuts the journal to nothing (when it passes
// kJournalCheckpointBytes, before a flush that writes without it, and at
// close). An open finding entries applies every complete one in order
// (every step rewrites the same bytes) and drops the torn tail (short or
// failing its checksum: never committed); then the journal is deleted.
//
// The journal knows nothing of the table: `.dat` writes are (offset, bytes),
// the headers being the last of them, plus the length `.dat` ends with and
// the whole new `.bif` file (none when the flush leaves `.bif` alone).
//
// File: its entries one after another. Entry (little-endian): "TJNL",
// version u32 (1), body length u64, body, CRC-32 of everything before it
// in the entry u32. Body: `.dat` length i64, write count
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
// A journal longer than this is checkpointed after its flush.
inline constexpr std::int64_t kJournalCheckpointBytes = std::int64_t{1} << 20;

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
// The complete entries of a journal file from its start, up to the first
// torn or damaged one.
std::vector<TTableJournal> DecodeTableJournals(std::span<const std::uint8_t> bytes);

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
  // The same for the entries of a journal file, in order: every entry's
  // writes, then the last one's length and the newest `.bif`.
  void Apply(std::span<const TTableJournal> journals);
  // Empties the journal (flushed, so a lost delete leaves an empty one,
  // which counts as torn) and deletes it.
  void Retire();
  // Writes the journal into its open file from the start, cuts the file to
  // its length and flushes it (synced when the database syncs).
  static void WriteInto(TAbstractFile& file, const TTableJournal& journal);
  // Appends the journal as an entry at `end` (the end of the entries before
  // it), cuts the file there and flushes it (synced when the database
  // syncs); the end after it.
  static std::int64_t AppendTo(TAbstractFile& file, std::int64_t end, const TTableJournal& journal);

  enum class TRecovery { None, Applied, Discarded };
  // At open, before anything reads the table's files: the complete entries
  // are applied in order and the journal retired; one without any is
  // deleted. A read-only open cannot apply: it raises for a complete entry
  // (unless the last one is in `.dat` already, as while a writer holds the
  // table open) and leaves the journal alone.
  TRecovery Recover(bool readOnly);

 private:
  // Whether `.dat` holds the entry's writes and length.
  bool LastEntryInPlace(const TTableJournal& journal);

  IDatabaseFiles& files_;
  TFileStoreMode storeMode_;
  std::string tableName_;
};

}  // namespace db
