// Record changes of an open table and the upkeep of its index orders: the
// returned positions and orders for the cases that matter, the burst rule on
// the injected clock, the delete errors on a damaged order and the test
// fault hook. Random changes against a reference model: table_model_test.cpp.
#include <algorithm>
#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "db/storage/table/data_manager.h"
#include "db/storage/index/index_build.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/score_table.h"
#include "db/storage/support/store_fixture.h"
#include "db/storage/support/engine_fixture.h"

namespace db::testing {
namespace {

using TRow = TScoreRow;

// Runs appends, modifies and deletes against a five-record table on disk and checks what they
// return and what they leave in the index orders. A row is encoded, handed to the data manager
// with the caller's index number, then read back by record number through the orders. An order
// lists record numbers, so tests compare either those numbers or the ids behind them. Time stands
// still unless a test moves the clock, which decides whether changes count as quick. Create or
// Open must run before any helper that reaches the manager, and Close must come before the table
// is created or opened again.
class RecordChangesTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    // The engine reads its milliseconds from the fixture's member, so a test passes time by adding
    // to it and never has to sleep.
    State().MillisecondClock = [this] { return now; };
    std::filesystem::create_directory(dir.path() / "db");
    TFakeDatabaseConfig c;
    c.OwnStore = fsmDisk;
    c.Location = dir / "db";
    database = std::make_unique<TFakeDatabase>(registry, c);
  }
  void TearDown() override {
    // The manager was built on a reference to the database, so it has to be disconnected and
    // released before the database goes.
    Close();
    database.reset();
    EngineTest::TearDown();
  }

 public:  // the case tables below drive the fixture

  // Creates the table and opens it through a dataset.
  void Create(std::int32_t cache = 1000, const std::string& password = "") {
    // The link's cache size and password are set first because Open connects through this same
    // link.
    link.CacheSizeValue = cache;
    link.PasswordValue = password;
    auto creator = std::make_shared<TUlvoDataManager>("t", *database);
    // An empty password means a plain table; any other text turns encryption on for the creating
    // manager.
    creator->encryptedSetting = !password.empty();
    creator->password = password;
    creator->CreateTable({{"ID", ftAutoInc, 0, false},
                          {"Name", ftString, 12, false},
                          {"Score", ftFloat, 0, false},
                          {"Num", ftInteger, 0, false},
                          {"Note", ftInteger, 0, false}},
                         ScoreIndexDefs(), cache, false);
    // The creating manager is released before Open makes a second one, so the tests work on a
    // table that was opened rather than on the object that created it.
    creator.reset();
    Open();
  }
  void Open() {
    manager = std::make_shared<TUlvoDataManager>("t", *database);
    // A failed ASSERT leaves only this helper, not the test that called it, so the index numbers
    // below would then not be refreshed.
    ASSERT_EQ(manager->ConnectDataset(link), kOpenOk);
    index = ScoreIndexNumbers(*manager);
  }
  void Close() {
    // Tests that close the table themselves are closed again by TearDown; the null check makes the
    // second call do nothing.
    if (!manager) return;
    manager->DisconnectDataset(link);
    manager.reset();
  }
  void Reopen() {
    Close();
    Open();
  }

  // --- records ---
  std::vector<std::uint8_t> Encode(const TRow& r) const { return TScoreCodec(*manager).Encode(r); }
  TRow Decode(const std::uint8_t* p) const { return TScoreCodec(*manager).Decode(p); }
  TRow Read(std::int32_t recNo) { return Decode(manager->GetRecordBuffer(recNo)); }
  std::int32_t Count() const { return manager->TableHeader().RecordCount; }

  // The encoded bytes are a temporary that lives until the call returns, which is long enough for
  // the manager to read them.
  std::int32_t Append(const TRow& r, std::int32_t indexNo) { return manager->AppendRecord(Encode(r).data(), indexNo); }
  std::int32_t Modify(const TRow& r, std::int32_t indexNo, std::int32_t recNo) {
    return manager->ModifyRecord(Encode(r).data(), indexNo, recNo);
  }
  // Record number of the record with this id.
  std::int32_t RecNoOf(std::int32_t id) {
    for (std::int32_t n = 0; n < Count(); ++n) {
      if (Read(n).Id == id) return n;
    }
    return -1;
  }
  // The ids along an order.
  std::vector<std::int32_t> Ids(const char* name) {
    // Translates record numbers to ids, which stay with a row when a delete gives it another
    // record number.
    std::vector<std::int32_t> ids;
    for (std::int32_t n : manager->Indexes().Order(index[name]).ToVector()) ids.push_back(Read(n).Id);
    return ids;
  }
  // Raw record numbers of every order, by index number. Comparing two of these snapshots shows any
  // moved, lost or renumbered entry, even where the ids would look the same.
  std::vector<std::vector<std::int32_t>> AllOrders() const {
    std::vector<std::vector<std::int32_t>> orders;
    for (std::int32_t i = 0; i < manager->Indexes().IndexCount(); ++i) {
      orders.push_back(manager->Indexes().Order(i).ToVector());
    }
    return orders;
  }
  // Every built order holds each record once, sorted.
  void ExpectBuiltOrdersSorted() {
    const TTableIndexes& indexes = manager->Indexes();
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) {
      // An order dropped by the burst rule has nothing to check until it is built again, so tests
      // that need all orders must assert Built separately.
      if (!indexes.Built(i)) continue;
      EXPECT_TRUE(IsSortedPermutation(indexes.Header(i), *manager, indexes.Order(i))) << indexes.Header(i).Name;
    }
  }
  void AppendAll(const std::vector<TRow>& rows) {
    // In an empty table the rows get record numbers equal to their places in the list, so kFive[n]
    // is record n and has id n + 1. The tests count on this.
    for (const TRow& r : rows) Append(r, 0);
  }

  ScratchDir dir;
  TPFSManager registry;
  std::unique_ptr<TFakeDatabase> database;
  TFakeDatasetLink link;
  std::shared_ptr<TUlvoDataManager> manager;
  std::map<std::string, std::int32_t> index;
  // In milliseconds. All rows of one AppendAll are written at the same instant.
  std::int64_t now = 1'000'000;
};

// Five records; ByName: 2 4 3 1 5, ByScore (descending, null last): 1 5 4 2 3,
// ByNum (Num, then id): 1 3 5 2 4.
const std::vector<TRow> kFive = {
    {1, "delta", 4.0, 10, 0}, {2, "Alpha", 1.0, 20, 0}, {3, "charlie", std::nullopt, 10, 0},
    {4, "bravo", 2.0, 30, 0}, {5, "echo", 3.0, 10, 0},
};

TEST_F(RecordChangesTest, ChangesReturnPositionsAndKeepOrdersSorted) {
  struct TCase {
    const char* What;
    const char* Index;  // the caller's index
    std::function<std::int32_t(RecordChangesTest&, std::int32_t)> Change;
    // For an append or modify a position in the caller's order; for a delete the position the last
    // record had there, or 0 if it was the deleted one.
    std::int32_t Result;
    std::vector<std::int32_t> Ids;  // ids along the caller's order afterwards
    bool OrdersUnchanged = false;   // every order exactly as before
  };
  // A modify returns the insertion point counted while the old entry is still in place. Moving id
  // 2 from first to last among five gives 5, though it ends at position 4; moving id 5 from last
  // to first gives 0, where it also ends. Deletes likewise report the position before the removal:
  // id 5 is found at 4 in ByName and stands at 3 once id 3 is gone.
  const std::vector<TCase> cases = {
      {"append with a key equal to a smaller id's lands after it", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.Append({6, "ALPHA", 5.0, 40, 0}, i); }, 1,
       {2, 6, 4, 3, 1, 5}},
      {"append with a key equal to a larger id's lands before it", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.Append({0, "Bravo", 5.0, 40, 0}, i); }, 1,
       {2, 0, 4, 3, 1, 5}},
      {"appends with equal other keys follow by id", "ByNum",
       [](RecordChangesTest& t, std::int32_t i) {
         // Id 7 goes in first, behind 1, 3 and 5 at position 3. Id 6 then takes position 3 and
         // pushes it back, although id 6 has the higher record number: ties follow the id, not the
         // order of arrival.
         t.Append({7, "x", 1.0, 10, 0}, i);
         return t.Append({6, "y", 1.0, 10, 0}, i);
       },
       3, {1, 3, 5, 6, 7, 2, 4}},
      {"append of a null sorts last in the descending order", "ByScore",
       [](RecordChangesTest& t, std::int32_t i) { return t.Append({6, "f", std::nullopt, 0, 0}, i); }, 5,
       {1, 5, 4, 2, 3, 6}},
      {"modify without a key change keeps the position", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({3, "charlie", std::nullopt, 10, 99}, i, 2); }, 2,
       {2, 4, 3, 1, 5}, true},
      {"modify from smallest to largest key", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({2, "zulu", 1.0, 20, 0}, i, 1); }, 5,
       {4, 3, 1, 5, 2}},
      {"modify from largest to smallest key", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({5, "aaa", 3.0, 10, 0}, i, 4); }, 0,
       {5, 2, 4, 3, 1}},
      {"modify two places towards the end", "ByNum",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({1, "delta", 4.0, 15, 0}, i, 0); }, 3,
       {3, 5, 1, 2, 4}},
      {"modify inside its neighbours returns the insertion point behind it", "ByScore",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({5, "echo", 2.5, 10, 0}, i, 4); }, 2,
       {1, 5, 4, 2, 3}},
      {"modify to a null score lands before the null of a larger id", "ByScore",
       [](RecordChangesTest& t, std::int32_t i) { return t.Modify({1, "delta", std::nullopt, 10, 0}, i, 0); }, 4,
       {5, 4, 2, 1, 3}},
      {"delete record 2 of 5 returns the last record's old position", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.manager->dnDeleteRecord(i, 2); }, 4, {2, 4, 1, 5}},
      {"delete record 0 in another index", "ByScore",
       [](RecordChangesTest& t, std::int32_t i) { return t.manager->dnDeleteRecord(i, 0); }, 1, {5, 4, 2, 3}},
      {"delete of the last record returns 0", "ByName",
       [](RecordChangesTest& t, std::int32_t i) { return t.manager->dnDeleteRecord(i, 4); }, 0, {2, 4, 3, 1}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    Create();
    AppendAll(kFive);
    const auto before = AllOrders();
    now += 5000;  // after a pause: every built order is kept
    const std::int32_t result = c.Change(*this, index[c.Index]);
    EXPECT_EQ(result, c.Result);
    EXPECT_EQ(Ids(c.Index), c.Ids);
    for (std::int32_t i = 0; i < manager->Indexes().IndexCount(); ++i) EXPECT_TRUE(manager->Indexes().Built(i));
    ExpectBuiltOrdersSorted();
    if (c.OrdersUnchanged) {
      // Only Note differs in this case, so not even the orders other than the caller's may change.
      EXPECT_EQ(AllOrders(), before);
    }
    // The next case creates table t afresh, so this case's manager has to let go of it first.
    Close();
  }
}

TEST_F(RecordChangesTest, DeleteMovesTheLastRecordIntoTheFreedNumber) {
  Create();
  AppendAll(kFive);
  manager->dnDeleteRecord(index["ByName"], 2);
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Read(2), kFive[4]);
  EXPECT_EQ(Read(0), kFive[0]);
  // With four records left the valid numbers are 0 to 3. An entry still holding 4 in any order,
  // not just the caller's, would point past the end.
  for (const char* name : {"@ID", "ByName", "ByScore", "ByNum"}) {
    const auto numbers = manager->Indexes().Order(index[name]).ToVector();
    EXPECT_EQ(std::count(numbers.begin(), numbers.end(), 4), 0) << name;
  }
  // After the flush and reopen a new manager reads the table, so the move must have reached the
  // store and not only the cache.
  manager->FlushBuffers();
  Reopen();
  ASSERT_EQ(Count(), 4);
  EXPECT_EQ(Read(2), kFive[4]);
  EXPECT_EQ(Read(3), kFive[3]);
}

TEST_F(RecordChangesTest, LastAutoIncAndChangeCounterFollowTheChanges) {
  Create();
  const std::int32_t counter = manager->TableHeader().ChangeCounter;
  Append({7, "a", 1.0, 1, 0}, 0);
  Append({3, "b", 1.0, 1, 0}, 0);
  // The later, smaller id 3 must not lower the value; the modify below raises it, as an append
  // would.
  EXPECT_EQ(manager->TableHeader().LastAutoInc, 7);
  Modify({9, "b", 1.0, 1, 0}, 0, 1);
  EXPECT_EQ(manager->TableHeader().LastAutoInc, 9);
  manager->dnDeleteRecord(0, 0);
  // Two appends, one modify and one delete, each counted once.
  EXPECT_EQ(manager->TableHeader().ChangeCounter, counter + 4);
}

TEST_F(RecordChangesTest, BurstOfQuickChangesInASmallTableDropsTheOtherOrders) {
  Create();
  AppendAll(kFive);
  const std::int32_t caller = index["ByNum"];
  // Num cycles through 10, 20 and 30, so each change after the first gives record 0 a new key in
  // the caller's order.
  auto change = [&](std::int32_t k) { Modify({1, "delta", 4.0, 10 + k % 3 * 10, 0}, caller, 0); };
  auto allBuilt = [&] {
    for (std::int32_t i = 0; i < manager->Indexes().IndexCount(); ++i) {
      if (!manager->Indexes().Built(i)) return false;
    }
    return true;
  };
  // The pause ends the run of quick appends above. If they still counted, the orders would be
  // dropped before the hundredth change below.
  now += 5000;
  change(0);  // first change after a pause
  // Gaps of 999 ms still count as quick, and a hundred such changes are tolerated; the next one
  // drops the orders. Together they span over 100 seconds, so it is the gap between changes that
  // matters, not the total time.
  for (std::int32_t k = 1; k <= 100; ++k) {
    now += 999;
    change(k);
    ASSERT_TRUE(allBuilt()) << "quick change " << k;
  }
  now += 999;
  change(101);
  // The caller's order survives because it is the one in use; all others must be gone.
  for (std::int32_t i = 0; i < manager->Indexes().IndexCount(); ++i) {
    EXPECT_EQ(manager->Indexes().Built(i), i == caller) << manager->Indexes().Header(i).Name;
  }
  ExpectBuiltOrdersSorted();
  // A dropped order is rebuilt on its next use.
  manager->Indexes().PrepareIndex(index["ByName"], 0);
  ExpectBuiltOrdersSorted();
  EXPECT_EQ(Ids("ByName"), (std::vector<std::int32_t>{2, 4, 3, 1, 5}));

  // Above the small-table limit every order is built and kept.
  AppendAll({{6, "f", 1.0, 1, 0}, {7, "g", 1.0, 1, 0}, {8, "h", 1.0, 1, 0}, {9, "i", 1.0, 1, 0},
             {10, "j", 1.0, 1, 0}, {11, "k", 1.0, 1, 0}});
  // With 11 records, 150 changes 1 ms apart go well past the count that dropped orders at five.
  // ByScore was dropped above and never prepared by the test, so the changes themselves must have
  // built it again.
  for (std::int32_t k = 0; k < 150; ++k) {
    now += 1;
    change(k);
  }
  EXPECT_TRUE(allBuilt());
  ExpectBuiltOrdersSorted();
}

TEST_F(RecordChangesTest, DeleteOfARecordMissingFromAnOrderRaisesAndChangesNothing) {
  struct TCase {
    // -1 leaves the order intact; those cases pass a record number outside 0 to 4 instead.
    std::int32_t Damaged;  // the record whose entry in ByName is overwritten
    std::int32_t RecNo;
    std::string Text;
  };
  // A delete needs two entries in each order: that of the deleted record and that of the last
  // record, which must be renumbered. The first case loses the former, the second the latter, and
  // the message tells which.
  const std::vector<TCase> cases = {
      {1, 1, "TUlvoDataManager.dnDeleteRecord - invalid record Number, recPos = 1"},
      {4, 1, "TUlvoDataManager.dnDeleteRecord - invalid record Number, last = 4"},
      {-1, 5, "TUlvoDataManager.dnDeleteRecord - invalid record Number, recPos = 5"},
      {-1, -1, "TUlvoDataManager.dnDeleteRecord - invalid record Number, recPos = -1"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    Create();
    AppendAll(kFive);
    TIndexOrder& order = manager->Indexes().Order(index["ByName"]);
    if (c.Damaged >= 0) {
      const auto numbers = order.ToVector();
      const auto at = std::find(numbers.begin(), numbers.end(), c.Damaged) - numbers.begin();
      // Overwrites the entry with another valid record number, so the order keeps its length but
      // holds one record twice and the damaged one not at all.
      order.SetItem(static_cast<std::int32_t>(at), c.Damaged == 0 ? 1 : 0);
    }
    // Taken after the damage, so the comparison below shows only what the failed delete did.
    const auto orders = AllOrders();
    const std::int32_t counter = manager->TableHeader().ChangeCounter;
    now += 5000;
    EXPECT_EQ(Raised([&] { manager->dnDeleteRecord(index["ByName"], c.RecNo); }), c.Text);
    EXPECT_EQ(Count(), 5);
    EXPECT_EQ(AllOrders(), orders);
    // A failed delete may raise the counter by one, but no more.
    EXPECT_LE(manager->TableHeader().ChangeCounter, counter + 1);
    for (std::int32_t n = 0; n < 5; ++n) EXPECT_EQ(Read(n), kFive[static_cast<std::size_t>(n)]);
    Close();
  }
}

TEST_F(RecordChangesTest, EqualEntriesWithTheSameIdAreEachFound) {
  Create();
  AppendAll(kFive);
  // Neither key nor id tells these six apart, so a lookup must go on through the equal entries
  // until the record number matches.
  for (std::int32_t k = 0; k < 6; ++k) Append({7, "same", 1.0, 1, 0}, 0);  // records 5..10, all equal
  for (const char* name : {"@ID", "ByName", "ByScore", "ByNum"}) {
    const TIndexOrder& order = manager->Indexes().Order(index[name]);
    for (std::int32_t recNo = 0; recNo < Count(); ++recNo) {
      const std::int32_t at = manager->FindRecordPosition(index[name], recNo, -1);
      ASSERT_GE(at, 0) << name << " " << recNo;
      EXPECT_EQ(order.Item(at), recNo) << name;
    }
    // Here 0 as the last argument must make the lookup fail, while -1 above finds every record.
    // Record 4 (id 5) is not first in these orders; in ByScore it stands at position 1.
    EXPECT_EQ(manager->FindRecordPosition(index[name], 4, 0), -1);
  }
  // Record 10 moves into number 7, then record 9 into number 5. Deleted and moved rows are equal
  // twins, so picking the wrong entry would leave a number twice or one past the end. Four rows
  // with id 7 remain.
  manager->dnDeleteRecord(index["ByName"], 7);
  manager->dnDeleteRecord(index["ByName"], 5);
  EXPECT_EQ(Count(), 9);
  ExpectBuiltOrdersSorted();
  EXPECT_EQ(Ids("ByNum"), (std::vector<std::int32_t>{7, 7, 7, 7, 1, 3, 5, 2, 4}));
}

TEST_F(RecordChangesTest, ChangesAfterIndexesAreDeletedAndAddedUseTheCurrentDefinitions) {
  Create();
  AppendAll(kFive);  // every index's comparison is in use
  // The fixture's index numbers date from Open and are not refreshed after the delete and add
  // below, so the changes here pass index 0.
  TTableIndexes& indexes = manager->Indexes();
  indexes.DeleteIndex("ByName", true, nullptr);
  indexes.AddIndex("ByNote", "Note", true, "", "", ixDescending, nullptr);
  now += 5000;
  Append({6, "foxtrot", 0.5, 5, 7}, 0);
  Modify({2, "Alpha", 9.0, 40, 3}, 0, 1);
  // The row with id 6, appended last, moves into number 0, so the new ByNote order must renumber
  // its entry too.
  manager->dnDeleteRecord(0, 0);
  for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) EXPECT_TRUE(indexes.Built(i));
  ExpectBuiltOrdersSorted();
}

TEST_F(RecordChangesTest, AppendFaultHookFailsTheAppendBeforeAnyChange) {
  Create();
  AppendAll(kFive);
  // A copy, so it keeps the values from before the failed append.
  const TTableHeader header = manager->TableHeader();
  const auto orders = AllOrders();
  State().AppendRecordFault = [] { throw rtl::Exception("injected"); };
  EXPECT_EQ(Raised([&] { Append({9, "zz", 1.0, 1, 0}, 1); }), "injected");
  EXPECT_EQ(Count(), 5);
  // Id 9 would have raised this from 5, so an unchanged value shows that the hook fires before the
  // header is touched.
  EXPECT_EQ(manager->TableHeader().LastAutoInc, header.LastAutoInc);
  EXPECT_EQ(manager->TableHeader().ChangeCounter, header.ChangeCounter);
  EXPECT_EQ(AllOrders(), orders);
  State().AppendRecordFault = nullptr;
  // With the hook cleared the same row goes in normally; "zz" sorts behind "echo", at position 5.
  EXPECT_EQ(Append({9, "zz", 1.0, 1, 0}, index["ByName"]), 5);
  EXPECT_EQ(Count(), 6);
}

}  // namespace
}  // namespace db::testing
