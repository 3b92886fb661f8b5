// `.idx` save and load on a disk folder and in a single-file container:
// a load after a save sorts nothing; damaged or stale files lead to a
// rebuild or the default indexes; a save broken at any write leaves a file
// that loads with every user index.
#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <random>

#include "db/storage/values/collation.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/index/index_set.h"
#include "db/storage/support/index_table_fixture.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// Takes index sets through `.idx` files: a table is built in memory, its indexes are saved through
// an open handle, and a second index set over the same table loads them, so names, orders and the
// number of sorts can be compared. The fixture shares one database and one handle, which must be
// closed before the database is reopened or the file is read or replaced by name. Damage is done
// to the raw bytes between save and load; with this record count one order takes 300 * 4 = 1200
// bytes.
constexpr std::int32_t kRecords = 300;

class IndexFileTest : public TableFileTest {
 protected:
  void SetUp() override {
    TableFileTest::SetUp();
    rtl::ResetState();
    InitCollation("de_DE");
  }
  void TearDown() override {
    CloseIdx();
    TableFileTest::TearDown();
  }

  // A table of Name and Age with some nulls, ids not in record order.
  static TMemoryTable MakeTable(double version = kCurrentTableVersion) {
    TMemoryTable table({Field("Name", ftString, 12), Field("Age", ftInteger, 4)}, version);
    // The fixed seed gives the same table on every call, so runs over both stores compare like
    // with like.
    std::mt19937 rng(3);
    for (std::int32_t i = 0; i < kRecords; ++i) {
      // Ids run down from 300 to 1 while record numbers run up, so the @ID order is 299, 298, ...
      // 0 and cannot be mistaken for record order.
      const std::int32_t r = table.Add(kRecords - i);
      table.Set(r, 0, TextBytes(std::string(1, static_cast<char>('A' + rng() % 26)) + "x"));
      table.Set(r, 1, Bytes<std::int32_t>(static_cast<std::int32_t>(rng() % 50)));
      // Records 0, 17, ... 289 lose their Age, 18 in all. The random draw comes first, so nulls do
      // not shift later values.
      if (i % 17 == 0) table.SetNull(r, 1);
    }
    return table;
  }

  // The open `.idx` of the current database (created when missing).
  TIndexFileAccess Access() {
    // Opened once and kept until CloseIdx. A missing file is created here, so a load after a
    // deletion meets an empty file.
    if (!idx) idx = database->OpenFile("t.idx", 0, {.Create = !database->FileExists("t.idx", 0)});
    return TIndexFileAccess{*database, 0, "t.idx", idx};
  }
  void CloseIdx() {
    if (idx && database) database->CloseFile(*idx);
    idx.reset();
  }
  // The same database opened again from its files.
  void Reopen(TFileStoreMode store) {
    // The handle and the old database go first, because the registry that database was built on is
    // replaced next.
    CloseIdx();
    database.reset();
    registry = std::make_unique<TPFSManager>();
    TFakeDatabaseConfig c;
    c.OwnStore = store;
    c.Location = store == fsmSingleFile ? ContainerPath() : Folder();
    database = std::make_unique<TFakeDatabase>(*registry, c);
  }

  // Default indexes, a user index and a temporary one, saved.
  static void AddSample(TTableIndexes& indexes) {
    indexes.CreateDefaultIndexes(true);
    // Placed before ByAgeName, so a save must skip it in the middle of the list: six indexes in
    // memory, five in the file.
    indexes.AddIndex("$_IDX_1", "Age", true, "", "", 0, nullptr);
    indexes.AddIndex("ByAgeName", "Age;Name", true, "", "Name", 0, nullptr);
  }

  static std::vector<std::string> Names(const TTableIndexes& indexes) {
    std::vector<std::string> names;
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) names.push_back(indexes.Header(i).Name);
    return names;
  }
  // Orders by index name.
  static std::map<std::string, std::vector<std::int32_t>> Orders(const TTableIndexes& indexes) {
    std::map<std::string, std::vector<std::int32_t>> orders;
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) orders[indexes.Header(i).Name] = indexes.Order(i).ToVector();
    return orders;
  }

  TFileRef idx;
};

const std::vector<std::string> kSavedNames = {"@ID", "@@Name", "@Name", "@Age", "ByAgeName"};

TEST_F(IndexFileTest, LoadAfterSaveSortsNothingAndSkipsTemporaryIndexes) {
  for (const TFileStoreMode store : kTableStores) {
   for (const double version : {kCurrentTableVersion, 4.0}) {  // 256- and 21-byte names
    SCOPED_TRACE(std::string(StoreName(store)) + " " + std::to_string(version));
    Database(store);
    TMemoryTable table = MakeTable(version);
    TTableIndexes saved(table);
    AddSample(saved);
    auto access = Access();
    saved.SaveIndexes(access);
    EXPECT_FALSE(database->FileExists("t.idx.new", 0));
    auto expected = Orders(saved);
    expected.erase("$_IDX_1");

    Reopen(store);
    TTableIndexes loaded(table);
    auto again = Access();
    EXPECT_EQ(loaded.LoadIndexes(again), TIndexLoadResult::Loaded);
    // Shows that the orders came from the file; a rebuild would give the same orders and still
    // pass the comparison below.
    EXPECT_EQ(loaded.SortCount(), 0);
    EXPECT_EQ(Names(loaded), kSavedNames);
    EXPECT_EQ(Orders(loaded), expected);
    for (std::int32_t i = 0; i < loaded.IndexCount(); ++i) EXPECT_TRUE(loaded.Built(i));

    // An empty table saves definitions only and loads them back.
    TMemoryTable empty({Field("Name", ftString, 12), Field("Age", ftInteger, 4)}, version);
    TTableIndexes none(empty);
    AddSample(none);
    // Goes over the file that holds 300-record orders, so remains of the longer content must not
    // disturb the reread.
    none.SaveIndexes(again);
    TTableIndexes reread(empty);
    EXPECT_EQ(reread.LoadIndexes(again), TIndexLoadResult::Loaded);
    EXPECT_EQ(Names(reread), kSavedNames);
    CloseIdx();
   }
  }
}

TEST_F(IndexFileTest, DamagedOrStaleFilesRebuildOrFallBackToDefaults) {
  const std::vector<std::string> plainDefault = {"@ID"};
  const std::vector<std::string> autoDefaults = {"@ID", "@@Name", "@Name", "@Age"};
  // Saved file: 16-byte header, 5 definitions, 5 orders of kRecords numbers.
  const std::size_t ordersBytes = 5u * kRecords * 4;
  // 256 + 4 + 8 + 2 + 3 = 273 bytes. The first key field number starts 260 bytes in, where the
  // field number cases write.
  const std::size_t lastDefinition = 256 + 4 + 2 * 4 + 2 + 3;  // ByAgeName: two key fields
  struct Case {
    const char* what;
    // Gets the table too, because a file also turns stale when the table's counter moves on and no
    // byte changes.
    std::function<void(std::vector<std::uint8_t>& file, TMemoryTable& table)> damage;
    TIndexLoadResult result;
    std::vector<std::string> names;
    bool rewritten;  // the file was saved again at load
  };
  auto putI32 = [](std::vector<std::uint8_t>& f, std::size_t at, std::int32_t v) {
    const auto b = Int32Bytes(v);
    std::copy(b.begin(), b.end(), f.begin() + static_cast<std::ptrdiff_t>(at));
  };
  // The place of the damage decides the result. A short header or an IndexCount that is not
  // positive leaves only @ID; a bad definition brings back the four automatic indexes; in both
  // cases the file is saved again. When the definitions read well and only the orders are stale or
  // wrong, every index is kept and sorted anew, and the file stays as it was. Field numbers 2 and
  // -2 are the nearest bad values: the table has fields 0 and 1, and -1 stands for the record id.
  const std::vector<Case> cases = {
      {"stale change counter", [](auto&, auto& t) { ++t.MutableHeader().ChangeCounter; }, TIndexLoadResult::Rebuilt,
       kSavedNames, false},
      {"IndexCount 0", [&](auto& f, auto&) { putI32(f, 4, 0); }, TIndexLoadResult::Defaults, plainDefault, true},
      {"negative IndexCount", [&](auto& f, auto&) { putI32(f, 4, -3); }, TIndexLoadResult::Defaults, plainDefault,
       true},
      {"header cut short", [](auto& f, auto&) { f.resize(15); }, TIndexLoadResult::Defaults, plainDefault, true},
      {"field number out of range",
       [&](auto& f, auto&) { putI32(f, f.size() - ordersBytes - lastDefinition + 256 + 4, 2); },
       TIndexLoadResult::Defaults, autoDefaults, true},
      {"field number below -1",
       [&](auto& f, auto&) { putI32(f, f.size() - ordersBytes - lastDefinition + 256 + 4, -2); },
       TIndexLoadResult::Defaults, autoDefaults, true},
      {"definitions cut short", [&](auto& f, auto&) { f.resize(f.size() - ordersBytes - 10); },
       TIndexLoadResult::Defaults, autoDefaults, true},
      {"repeated number in an order",
       [&](auto& f, auto&) {
         const std::size_t at = f.size() - ordersBytes + 4 * kRecords;  // second order
         // The first number now fills the second place too, so one record appears twice and
         // another is gone while the count stays right.
         std::copy_n(f.begin() + static_cast<std::ptrdiff_t>(at), 4, f.begin() + static_cast<std::ptrdiff_t>(at + 4));
       },
       TIndexLoadResult::Rebuilt, kSavedNames, false},
      {"number outside the table", [&](auto& f, auto&) { putI32(f, f.size() - 4, kRecords); },
       TIndexLoadResult::Rebuilt, kSavedNames, false},
      {"order out of sort",
       [&](auto& f, auto&) {
         // Records 299 and 298, with ids 1 and 2, change places. Each record still appears once,
         // so only comparing keys can find the error.
         const std::size_t at = f.size() - ordersBytes;  // @ID order: swap its first two
         std::swap_ranges(f.begin() + static_cast<std::ptrdiff_t>(at), f.begin() + static_cast<std::ptrdiff_t>(at + 4),
                          f.begin() + static_cast<std::ptrdiff_t>(at + 4));
       },
       TIndexLoadResult::Rebuilt, kSavedNames, false},
      {"orders cut short", [&](auto& f, auto&) { f.resize(f.size() - 4); }, TIndexLoadResult::Rebuilt, kSavedNames,
       false},
  };
  for (const TFileStoreMode store : kTableStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.what);
      Database(store);
      TMemoryTable table = MakeTable();
      TTableIndexes saved(table);
      AddSample(saved);
      {
        auto access = Access();
        saved.SaveIndexes(access);
      }
      CloseIdx();
      std::vector<std::uint8_t> bytes = ReadFile(*database, "t.idx");
      c.damage(bytes, table);
      WriteFile(*database, "t.idx", bytes);

      TTableIndexes loaded(table);
      auto access = Access();
      EXPECT_EQ(loaded.LoadIndexes(access), c.result);
      EXPECT_EQ(Names(loaded), c.names);
      // Every order is the one a fresh build gives.
      TTableIndexes fresh(table);
      for (std::int32_t i = 0; i < loaded.IndexCount(); ++i) {
        const IndexHeaderType& h = loaded.Header(i);
        EXPECT_TRUE(loaded.Built(i));
        TIndexOrder order;
        // Sorted straight from the loaded header, so a wrongly kept order shows even when the
        // result and the names are right.
        BuildIndex(h, table, order, false);
        EXPECT_EQ(loaded.Order(i).ToVector(), order.ToVector()) << h.Name;
      }
      CloseIdx();
      // Compared with the damaged bytes, not with the first save: a difference means that the load
      // wrote the file.
      const bool rewritten = ReadFile(*database, "t.idx") != bytes;
      EXPECT_EQ(rewritten, c.rewritten);
      if (c.rewritten) {  // the defaults were saved and now load as they are
        TTableIndexes reread(table);
        auto again = Access();
        EXPECT_EQ(reread.LoadIndexes(again), TIndexLoadResult::Loaded);
        EXPECT_EQ(reread.SortCount(), 0);
        CloseIdx();
      }
    }
  }
}

TEST_F(IndexFileTest, FallBackToDefaultsTellsWhichIndexesAreLost) {
  // Saved: the four automatic "@" indexes, then "Unique" and "ByAge" (one key field).
  const std::size_t ordersBytes = 6u * kRecords * 4;
  const std::size_t byAgeDefinition = 256 + 4 + 4 + 2 + 3;
  const std::string head =
      "Index file \"t.idx\" of table \"t\" is damaged or missing: the default indexes replace its indexes";
  struct Case {
    const char* what;
    std::function<void(TTableIndexes&)> beforeSave;           // may be empty
    std::function<void(std::vector<std::uint8_t>&)> damage;  // may be empty
    bool remove;                                             // the file is deleted
    std::string notice;                                      // "" for none
  };
  // Cutting 10 bytes off the last definition leaves "Unique" readable, so the notice names it and
  // counts "ByAge" as unread. Cutting 269 bytes more reaches into "Unique", and neither can be
  // named. The automatic indexes are not reported as lost, since the defaults bring them back.
  // Stale orders lose no definition and stay silent.
  const std::vector<Case> cases = {
      {"last definition cut", {}, [&](auto& f) { f.resize(f.size() - ordersBytes - 10); }, false,
       head + "; lost: \"Unique\" (unique); uniqueness is no longer enforced; 1 more could not be read"},
      {"unique definition cut", {}, [&](auto& f) { f.resize(f.size() - ordersBytes - byAgeDefinition - 10); },
       false, head + "; 2 more could not be read"},
      {"header cut short", {}, [](auto& f) { f.resize(15); }, false,
       head + "; its index definitions could not be read"},
      {"file missing", {}, {}, true, head + "; its index definitions could not be read"},
      {"stale orders only", {}, [](auto& f) { ++f[0]; }, false, ""},
      {"only a temporary index saved",
       [](TTableIndexes& indexes) {
         // Added last, so it is the one left when the loop has deleted from the front. The loop
         // stops at one because the last index cannot be deleted. No user index was saved, so
         // nothing is reported lost.
         indexes.AddIndex("$_IDX_1", "Age", true, "", "", 0, nullptr);
         while (indexes.IndexCount() > 1) indexes.DeleteIndex(indexes.Header(0).Name, true, nullptr);
       },
       {}, false, ""},
  };
  std::vector<std::string> notices;
  State().ErrorNotice = [&](const std::string& message) { notices.push_back(message); };
  for (const TFileStoreMode store : kTableStores) {
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.what);
      Database(store);
      TMemoryTable table = MakeTable();
      TTableIndexes saved(table);
      saved.CreateDefaultIndexes(true);
      saved.AddIndex("Unique", "Name;Age", true, "", "", ixUnique, nullptr);
      saved.AddIndex("ByAge", "Age", true, "", "", 0, nullptr);
      if (c.beforeSave) c.beforeSave(saved);
      {
        auto access = Access();
        saved.SaveIndexes(access);
      }
      CloseIdx();
      if (c.damage) {
        std::vector<std::uint8_t> bytes = ReadFile(*database, "t.idx");
        c.damage(bytes);
        WriteFile(*database, "t.idx", bytes);
      }
      if (c.remove) {
        ASSERT_TRUE(database->DeleteFile("t.idx", 0));
      }

      notices.clear();
      TTableIndexes loaded(table);
      auto access = Access();
      loaded.LoadIndexes(access);
      EXPECT_EQ(notices, c.notice.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.notice});
      CloseIdx();
    }
  }
  // The handler refers to `notices`, which dies with this test.
  State().ErrorNotice = nullptr;
}

TEST_F(IndexFileTest, ReadOnlyTableKeepsAnUnreadableFile) {
  Database(fsmDisk);
  TMemoryTable table = MakeTable();
  table.IsReadOnly = true;
  // Shorter than the 16-byte header, so the load falls back to defaults; for a writable table it
  // would also rewrite the file.
  WriteFile(*database, "t.idx", {1, 2, 3});
  WriteFile(*database, "t.idx.new", {4});
  TTableIndexes loaded(table);
  auto access = Access();
  EXPECT_EQ(loaded.LoadIndexes(access), TIndexLoadResult::Defaults);
  CloseIdx();
  EXPECT_EQ(ReadFile(*database, "t.idx"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_TRUE(database->FileExists("t.idx.new", 0));
}

TEST_F(IndexFileTest, SaveIfChangedWritesOnlyForAnotherCounter) {
  Database(fsmDisk);
  TMemoryTable table = MakeTable();
  TTableIndexes indexes(table);
  AddSample(indexes);
  auto access = Access();
  indexes.SaveIndexesIfChanged(access);  // an empty file counts as -1
  const std::string first = Content(*idx);
  ASSERT_FALSE(first.empty());
  // Changes the definitions but not the change counter, so the next call writes nothing and the
  // file still lists ByAgeName.
  indexes.DeleteIndex("ByAgeName", true, nullptr);
  indexes.SaveIndexesIfChanged(access);
  EXPECT_EQ(Content(*idx), first);
  ++table.MutableHeader().ChangeCounter;
  indexes.SaveIndexesIfChanged(access);
  EXPECT_NE(Content(*idx), first);
}

TEST_F(IndexFileTest, SaveBrokenAtAnyWriteLeavesEveryUserIndex) {
  for (const TFileStoreMode store : kTableStores) {
    SCOPED_TRACE(StoreName(store));
    std::int64_t writes = 0;
    // Round 0 saves unbroken and counts the writes; each later round breaks one of them. If a save
    // takes 7 writes, k runs from 0 to 7.
    for (std::int64_t k = 0; k == 0 || k <= writes; ++k) {
      SCOPED_TRACE("write " + std::to_string(k));
      Database(store);
      TMemoryTable table = MakeTable();
      {
        TTableIndexes indexes(table);
        AddSample(indexes);
        auto access = Access();
        indexes.SaveIndexes(access);
        // Tells the two saves apart at load: five names mean the old file survived, six mean the
        // new one took its place.
        indexes.AddIndex("Second", "Name", true, "Name", "", 0, nullptr);
        auto& hook = usfs::State().WriteFault;
        const std::int64_t before = hook.WriteCount;
        // Earlier writes are already counted, so the failing one is set relative to them: with 40
        // before, k = 3 breaks write 43. Zero turns the fault off.
        hook.FailAt = k == 0 ? 0 : before + k;
        bool failed = false;
        try {
          indexes.SaveIndexes(access);
        } catch (const std::exception&) {
          failed = true;
        }
        hook.FailAt = 0;
        if (k == 0) writes = hook.WriteCount - before;  // the unbroken save counts the writes
        EXPECT_EQ(failed, k != 0) << "a broken write must raise";
      }
      Reopen(store);
      TTableIndexes loaded(table);
      auto access = Access();
      // The table's counter did not change between the two saves, so either file matches it and no
      // sort is needed.
      EXPECT_EQ(loaded.LoadIndexes(access), TIndexLoadResult::Loaded);
      EXPECT_EQ(loaded.SortCount(), 0);
      EXPECT_FALSE(database->FileExists("t.idx.new", 0));
      const auto names = Names(loaded);
      EXPECT_TRUE(names == kSavedNames || names.size() == kSavedNames.size() + 1) << names.size();
      EXPECT_EQ(std::vector<std::string>(names.begin(), names.begin() + 5), kSavedNames);
      CloseIdx();
    }
    // With no writes counted, only round 0 would run and no broken save would be tried.
    EXPECT_GT(writes, 0);
  }
}

}  // namespace
}  // namespace db::testing
