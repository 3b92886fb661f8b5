// The table's redo journal: its codec refuses every torn or damaged form,
// one that would leave a hole in `.dat` is not applied, and the journal a
// flush leaves when it is stopped is completed by the next open (also when
// it was already applied), ignored when torn, refused by a read-only open,
// and follows its table through delete, create and rename.
// The stopped flushes are taken from real ones: the files are copied at
// each disk write of a change, on a disk folder and in a container.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>

#include "db/storage/table/table_journal.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/support/memory_database.h"
#include "db/storage/support/engine_fixture.h"
#include "db/storage/support/table_crash_fixture.h"

namespace db::testing {
namespace {

TTableJournal SampleJournal() {
  TTableJournal j;
  j.DatWrites.push_back({1000, {1, 2, 3, 4}});
  j.DatWrites.push_back({0, std::vector<std::uint8_t>(300, 7)});
  j.DatSize = 2000;
  j.BifFile = {9, 8, 7};
  return j;
}

TEST(TableJournalCodec, RoundTripAndEveryTornOrDamagedFormRefused) {
  const TTableJournal j = SampleJournal();
  const std::vector<std::uint8_t> bytes = EncodeTableJournal(j);
  const std::optional<TTableJournal> back = DecodeTableJournal(bytes);
  ASSERT_TRUE(back);
  ASSERT_EQ(back->DatWrites.size(), 2u);
  EXPECT_EQ(back->DatWrites[0].Offset, 1000);
  EXPECT_EQ(back->DatWrites[0].Bytes, j.DatWrites[0].Bytes);
  EXPECT_EQ(back->DatWrites[1].Bytes, j.DatWrites[1].Bytes);
  EXPECT_EQ(back->DatSize, 2000);
  EXPECT_EQ(back->BifFile, j.BifFile);
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeTableJournal(std::span(bytes).first(n))) << "cut to " << n << " bytes";
    std::vector<std::uint8_t> damaged = bytes;
    damaged[n] ^= 0x10;
    EXPECT_FALSE(DecodeTableJournal(damaged)) << "byte " << n << " changed";
  }
  std::vector<std::uint8_t> longer = bytes;
  longer.push_back(0);
  EXPECT_FALSE(DecodeTableJournal(longer));
}

std::optional<std::vector<std::uint8_t>> ReadStoreFile(IDatabaseFiles& db, const std::string& name) {
  if (!db.FileExists(name, 0)) return std::nullopt;
  TFileRef f = db.OpenFile(name, 0, {.ReadOnly = true});
  std::vector<std::uint8_t> bytes = ReadWholeFile(*f);
  db.CloseFile(*f);
  return bytes;
}

void WriteStoreFile(IDatabaseFiles& db, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  TFileRef f = db.OpenFile(name, 0, {.Create = true});
  f->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
  f->Flush();
  db.CloseFile(*f);
}

// A journal is applied only when it sets every byte of `.dat` below its
// length; one that would leave a hole (a damaged length or offset) raises
// and writes nothing, so it costs no more than the journal holds.
TEST(TableJournalApply, LengthMustBeCoveredByTheFileOrTheWrites) {
  constexpr std::int64_t kHole = 64 << 20;
  struct Case {
    const char* What;
    std::vector<TTableJournal::TWrite> Writes;
    std::int64_t DatSize;
    bool Applies;
    std::int64_t SizeAfter;
  };
  const std::vector<std::uint8_t> four(4, 7);
  const Case cases[] = {
      {"rewrite in place", {{10, four}}, 100, true, 100},
      {"append at the end", {{100, four}, {104, four}}, 108, true, 108},
      {"writes in any order", {{104, four}, {100, four}}, 108, true, 108},
      {"cut, writes past the new length dropped", {{90, four}, {200, four}}, 92, true, 92},
      {"length beyond the file and every write", {{100, four}}, 100 + kHole, false, 100},
      {"write far past the end", {{kHole, four}}, kHole + 4, false, 100},
      {"gap between appended writes", {{100, four}, {108, four}}, 112, false, 100},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    auto fs = std::make_shared<TMemoryPlainFileSystem>("journal");
    TMemoryDatabase database(fs);
    WriteStoreFile(database, "T.dat", std::vector<std::uint8_t>(100, 1));
    TTableJournal journal;
    journal.DatWrites = c.Writes;
    journal.DatSize = c.DatSize;
    journal.BifFile = {9};
    TTableJournalFile file(database, 0, "T");
    file.Write(journal);
    if (c.Applies) {
      EXPECT_EQ(file.Recover(false), TTableJournalFile::TRecovery::Applied);
      EXPECT_FALSE(file.Exists());
      EXPECT_TRUE(database.FileExists("T.bif", 0));
    } else {
      EXPECT_NE(Raised([&] { file.Recover(false); }).find("Table is corrupted"), std::string::npos);
      EXPECT_TRUE(file.Exists());
      EXPECT_FALSE(database.FileExists("T.bif", 0));
    }
    const std::vector<std::uint8_t> dat = *ReadStoreFile(database, "T.dat");
    EXPECT_EQ(static_cast<std::int64_t>(dat.size()), c.SizeAfter);
  }
}

// A journal file holds entries one after another: each complete one counts,
// up to the first torn one or the first whose commit mark (checksum) is
// damaged; what follows that is never applied.
TEST(TableJournalCodec, EntriesCountUpToTheFirstTornOrDamagedOne) {
  TTableJournal second;
  second.DatWrites.push_back({40, {5, 5}});
  second.DatSize = 1000;
  const std::vector<std::uint8_t> first = EncodeTableJournal(SampleJournal());
  std::vector<std::uint8_t> bytes = first;
  const std::vector<std::uint8_t> tail = EncodeTableJournal(second);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  ASSERT_EQ(DecodeTableJournals(bytes).size(), 2u);
  EXPECT_EQ(DecodeTableJournals(bytes)[1].DatWrites[0].Offset, 40);
  for (std::size_t n = first.size(); n < bytes.size(); ++n) {
    EXPECT_EQ(DecodeTableJournals(std::span(bytes).first(n)).size(), 1u) << "cut to " << n << " bytes";
    std::vector<std::uint8_t> damaged = bytes;
    damaged[n] ^= 0x10;
    EXPECT_EQ(DecodeTableJournals(damaged).size(), 1u) << "byte " << n << " changed";
  }
  for (const std::size_t n : {std::size_t{0}, first.size() / 2, first.size() - 1}) {
    std::vector<std::uint8_t> damaged = bytes;
    damaged[n] ^= 0x10;
    EXPECT_TRUE(DecodeTableJournals(damaged).empty()) << "byte " << n << " changed";
  }
}

// Entries are applied in order, and only the last one's length counts: an
// earlier entry's cut does not drop bytes that the file holds for a later
// one (records a statement wrote beyond the committed count before its
// entry). The newest `.bif` of the entries is the one written.
TEST(TableJournalApply, EntriesInOrderWithTheLastLength) {
  auto fs = std::make_shared<TMemoryPlainFileSystem>("journal");
  TMemoryDatabase database(fs);
  WriteStoreFile(database, "T.dat", std::vector<std::uint8_t>(100, 1));
  TTableJournal cut, grow;
  cut.DatWrites = {{10, std::vector<std::uint8_t>(4, 7)}};
  cut.DatSize = 50;
  cut.BifFile = {1};
  grow.DatWrites = {{12, std::vector<std::uint8_t>(4, 8)}, {96, std::vector<std::uint8_t>(8, 9)}};
  grow.DatSize = 104;
  grow.BifFile = {2};
  std::vector<std::uint8_t> bytes = EncodeTableJournal(cut);
  const std::vector<std::uint8_t> tail = EncodeTableJournal(grow);
  bytes.insert(bytes.end(), tail.begin(), tail.end());
  bytes.push_back('T');  // a torn third entry
  WriteStoreFile(database, "T.jnl", bytes);
  TTableJournalFile file(database, 0, "T");
  EXPECT_EQ(file.Recover(false), TTableJournalFile::TRecovery::Applied);
  EXPECT_FALSE(file.Exists());
  std::vector<std::uint8_t> expected(104, 1);
  std::fill(expected.begin() + 10, expected.begin() + 12, 7);
  std::fill(expected.begin() + 12, expected.begin() + 16, 8);
  std::fill(expected.begin() + 96, expected.end(), 9);
  EXPECT_EQ(*ReadStoreFile(database, "T.dat"), expected);
  EXPECT_EQ(*ReadStoreFile(database, "T.bif"), std::vector<std::uint8_t>{2});
}

class TableJournalTest : public EngineAndContainerTest, public ::testing::WithParamInterface<TFileStoreMode> {
 protected:
  // Four records, then `change` with the files copied at each of its writes;
  // keeps the copies where the journal is complete: the first (nothing
  // applied yet) and the last (everything applied, not yet deleted).
  void StopInJournal(const TCrashChange& change) {
    table.Create();
    ASSERT_EQ(table.Open(), kOpenOk);
    for (std::int32_t id = 1; id <= 4; ++id) {
      TCrashChange c;
      c.Row = {id, "n" + std::to_string(id), id, 700u * static_cast<std::uint32_t>(id), static_cast<std::uint32_t>(id)};
      table.Apply(c);
      ApplyChange(before, c);
    }
    after = before;
    ApplyChange(after, change);
    std::vector<TTableFiles> copies;
    usfs::State().BeforeWrite = [&](std::int64_t) { copies.push_back(SnapshotFiles(table)); };
    table.Apply(change);
    usfs::State().BeforeWrite = nullptr;
    table.Release();
    for (const TTableFiles& files : copies) {
      RestoreFiles(files, table);
      const auto bytes = ReadStoreFile(table.Database(), "t.jnl");
      table.Release();
      if (!bytes || !DecodeTableJournal(*bytes)) continue;
      if (!committed) committed = files;
      applied = files;
    }
    ASSERT_TRUE(committed) << "the change wrote no journal";
  }

  // The table holds exactly `model` (fields and Notes).
  void ExpectHolds(const TCrashModel& model) {
    ASSERT_EQ(table.Open(), kOpenOk);
    ASSERT_EQ(static_cast<std::size_t>(table.Count()), model.size());
    for (std::int32_t n = 0; n < table.Count(); ++n) {
      const TCrashRow r = table.Read(n);
      SCOPED_TRACE("record " + std::to_string(r.Id));
      ASSERT_TRUE(model.count(r.Id));
      const TCrashRow& m = model.at(r.Id);
      EXPECT_EQ(r.Name, m.Name);
      EXPECT_EQ(r.Num, m.Num);
      EXPECT_EQ(table.ReadNotes(n), NotesBytes(m.NotesSize, m.NotesSeed));
    }
    table.Release();
  }

  bool JournalExists(const std::string& name = "t.jnl") {
    const bool exists = table.Database().FileExists(name, 0);
    table.Release();
    return exists;
  }

  ScratchDir dir;
  TCrashTable table{GetParam(), dir / "db", dir / "tables.udb"};
  TCrashModel before, after;
  std::optional<TTableFiles> committed, applied;
};

// The two changes that rewrite committed records and change `.bif`.
TCrashChange ModifyWithNotes() {
  TCrashChange c;
  c.Kind = TCrashChange::Modify;
  c.Row = {2, "neu", 9, 1500, 77};
  return c;
}
TCrashChange DeleteLast() {
  TCrashChange c;
  c.Kind = TCrashChange::Delete;
  c.Row.Id = 4;
  return c;
}
TCrashChange DeleteMovingLast() {
  TCrashChange c;
  c.Kind = TCrashChange::Delete;
  c.Row.Id = 1;
  c.Caller = "ByNum";
  return c;
}

TEST_P(TableJournalTest, CompleteJournalAppliedAgainTornOneIgnored) {
  for (const TCrashChange& change : {ModifyWithNotes(), DeleteLast(), DeleteMovingLast()}) {
    SCOPED_TRACE(std::to_string(change.Kind) + " of " + std::to_string(change.Row.Id));
    before.clear();
    committed.reset();
    applied.reset();
    StopInJournal(change);
    if (HasFatalFailure()) return;

    RestoreFiles(*committed, table);
    ExpectHolds(after);
    EXPECT_FALSE(JournalExists());

    RestoreFiles(*applied, table);
    ExpectHolds(after);
    EXPECT_FALSE(JournalExists());

    // Cut by one byte: never committed, so nothing of it is applied.
    RestoreFiles(*committed, table);
    std::vector<std::uint8_t> bytes = *ReadStoreFile(table.Database(), "t.jnl");
    bytes.pop_back();
    WriteStoreFile(table.Database(), "t.jnl", bytes);
    table.Release();
    ExpectHolds(before);
    EXPECT_FALSE(JournalExists());
  }
}

TEST_P(TableJournalTest, ReadOnlyOpenRefusesToSkipACompleteJournal) {
  StopInJournal(ModifyWithNotes());
  if (HasFatalFailure()) return;
  RestoreFiles(*committed, table);
  table.Link().ReadOnlyValue = true;
  try {
    table.Open();
    ADD_FAILURE() << "opened";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(),
              "TUlvoDataManager.Open - table \"t\" holds changes that were not completed; open it once for "
              "writing to complete them.");
  }
  table.Release();
  EXPECT_TRUE(JournalExists());
  table.Link().ReadOnlyValue = false;
  ExpectHolds(after);
}

// The journal as a writer that holds the table open keeps it: its entries
// are in `.dat` already, so a read-only open reads them there and leaves
// the journal to the writer.
TEST_P(TableJournalTest, ReadOnlyOpenBesideAWriterReadsTheEntriesInPlace) {
  StopInJournal(ModifyWithNotes());
  if (HasFatalFailure()) return;
  RestoreFiles(*committed, table);
  const std::vector<TTableJournal> entries = DecodeTableJournals(*ReadStoreFile(table.Database(), "t.jnl"));
  ASSERT_EQ(entries.size(), 1u);
  TTableJournalFile(table.Database(), GetParam(), "t").Apply(entries);
  table.Release();
  table.Link().ReadOnlyValue = true;
  ExpectHolds(after);
  EXPECT_TRUE(JournalExists());
  table.Link().ReadOnlyValue = false;
  ExpectHolds(after);
  EXPECT_FALSE(JournalExists());
}

TEST_P(TableJournalTest, JournalFollowsItsTable) {
  StopInJournal(ModifyWithNotes());
  if (HasFatalFailure()) return;

  // Renamed with its table, and completed under the table's name.
  RestoreFiles(*committed, table);
  TUlvoDataManager("t", table.Database()).RenameTable("u");
  EXPECT_FALSE(table.Database().FileExists("t.jnl", 0));
  EXPECT_TRUE(table.Database().FileExists("u.jnl", 0));
  TUlvoDataManager("u", table.Database()).RenameTable("t");
  table.Release();
  ExpectHolds(after);

  // Deleted with its table; a journal left under the name of a new table
  // is dropped when that table is made.
  RestoreFiles(*committed, table);
  const std::vector<std::uint8_t> journal = *ReadStoreFile(table.Database(), "t.jnl");
  TUlvoDataManager("t", table.Database()).DeleteTable();
  EXPECT_FALSE(table.Database().FileExists("t.jnl", 0));
  EXPECT_FALSE(table.Database().FileExists("t.dat", 0));
  WriteStoreFile(table.Database(), "t.jnl", journal);
  table.MakeTable();
  EXPECT_FALSE(JournalExists());
  ExpectHolds({});
}

INSTANTIATE_TEST_SUITE_P(Stores, TableJournalTest, ::testing::Values(fsmDisk, fsmSingleFile),
                         [](const auto& info) { return std::string(StoreName(info.param)); });

}  // namespace
}  // namespace db::testing
