// Random record changes and BLOB operations on an open table compared with a
// reference model (record id -> fields and BLOB bytes). The table has a
// case-insensitive String index, a descending Float index with nulls, an
// Integer + record-id index and two BLOB fields. After every change: the
// record count, the returned position, the orders around the changed
// entries and the changed values; the full comparison (every record, every
// built order against the order the model gives, every value, the BLOB
// block accounting) after every change of a small table and every 500
// changes of a large one, together with a flush, close and reopen.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cstring>
#include <map>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/storage/table/blob_storage.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/compression/compression.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/score_table.h"
#include "db/storage/support/store_fixture.h"
#include "db/storage/support/engine_fixture.h"

namespace db::testing {
namespace {

constexpr std::size_t kBlobFields = 2;  // Memo, Data
using TValues = std::array<std::vector<std::uint8_t>, kBlobFields>;

using TRow = TScoreRow;

std::string Show(const TRow& r) {
  return std::to_string(r.Id) + " " + r.Name + " " + (r.Score ? rtl::FloatToStr(*r.Score) : "null") + " " +
         std::to_string(r.Num) + " " + std::to_string(r.Note);
}

struct TTableSetup {
  TFileStoreMode Store = fsmDisk;
  std::int32_t CacheSize = 1000;
  std::string Password;  // enciphered when set
  std::uint8_t Compression = clNone;
  std::int32_t BlockSize = 512;
};

const std::vector<std::string>& kIndexNames = kScoreIndexNames;

class TableModelTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    State().MillisecondClock = [this] { return now; };
    State().ErrorNotice = [this](const std::string& message) { notices.push_back(message); };
  }
  void TearDown() override {
    Close();
    database.reset();
    EngineTest::TearDown();
  }

 public:  // the model run drives the fixture
  // A fresh database on a disk folder, a single-file container or in memory.
  void UseStore(TFileStoreMode store) {
    database.reset();
    const std::string name = "db" + std::to_string(++stores);
    TFakeDatabaseConfig c;
    c.OwnStore = store;
    c.Location = store == fsmMemory ? name : dir / name;
    if (store == fsmDisk) std::filesystem::create_directory(c.Location);
    if (store == fsmSingleFile) {
      ASSERT_TRUE(registry.CreatePFS(c.Location, "", usfs::TDatabaseFileMode::dfmNormal, false));
    }
    database = std::make_unique<TFakeDatabase>(registry, c);
    database->SetSyncWrites(false);  // durability is the crash test's subject
  }

  void Create(const TTableSetup& setup) {
    UseStore(setup.Store);
    ASSERT_TRUE(database);
    link.CacheSizeValue = setup.CacheSize;
    link.PasswordValue = setup.Password;
    auto creator = std::make_shared<TUlvoDataManager>("t", *database);
    creator->encryptedSetting = !setup.Password.empty();
    creator->password = setup.Password;
    creator->blobCompressionSetting = setup.Compression;
    creator->blobBlockSizeSetting = setup.BlockSize;
    creator->CreateTable({{"ID", ftAutoInc, 0, false},
                          {"Name", ftString, 12, false},
                          {"Score", ftFloat, 0, false},
                          {"Memo", ftMemo, 0, false},
                          {"Num", ftInteger, 0, false},
                          {"Data", ftBlob, 0, false},
                          {"Note", ftInteger, 0, false}},
                         ScoreIndexDefs(), setup.CacheSize, false);
    creator.reset();
    Open();
  }
  void Open() {
    manager = std::make_shared<TUlvoDataManager>("t", *database);
    ASSERT_EQ(manager->ConnectDataset(link), kOpenOk);
    index = ScoreIndexNumbers(*manager);
    blobField = {Field("Memo"), Field("Data")};
  }
  void Close() {
    if (!manager) return;
    manager->DisconnectDataset(link);
    manager.reset();
  }
  void Reopen() {
    Close();
    ASSERT_TRUE(notices.empty()) << notices.front();
    Open();
  }

  // --- records ---
  const TRecordGeometry& Geometry() const { return manager->Geometry(); }
  std::int32_t Field(const char* name) const { return manager->InternalGetFieldNo(name, true); }
  std::vector<std::uint8_t> Encode(const TRow& r) const { return TScoreCodec(*manager).Encode(r); }
  TRow Decode(const std::uint8_t* p) const { return TScoreCodec(*manager).Decode(p); }
  TRow Read(std::int32_t recNo) { return Decode(manager->GetRecordBuffer(recNo)); }
  std::vector<std::uint8_t> Buffer(std::int32_t recNo) {
    const std::uint8_t* p = manager->GetRecordBuffer(recNo);
    return std::vector<std::uint8_t>(p, p + Geometry().RecordSize);
  }
  std::int32_t Count() const { return manager->TableHeader().RecordCount; }
  std::int32_t Append(const TRow& r, std::int32_t indexNo) { return manager->AppendRecord(Encode(r).data(), indexNo); }
  std::int32_t Modify(const TRow& r, std::int32_t indexNo, std::int32_t recNo) {
    return manager->ModifyRecord(Encode(r).data(), indexNo, recNo);
  }
  // The ids along an order.
  std::vector<std::int32_t> Ids(std::int32_t indexNo) {
    std::vector<std::int32_t> ids;
    for (std::int32_t n : manager->Indexes().Order(indexNo).ToVector()) ids.push_back(Read(n).Id);
    return ids;
  }

  // --- BLOB values (f: 0 Memo, 1 Data) ---
  void WriteValue(std::size_t f, std::int32_t recNo, const std::vector<std::uint8_t>& bytes) {
    TMemoryByteStream s(bytes);
    manager->WriteBLOBValue(&s, blobField[f], recNo);
  }
  std::vector<std::uint8_t> ReadValue(std::size_t f, std::int32_t recNo) {
    TMemoryByteStream s;
    manager->ReadBLOBValue(&s, blobField[f], recNo);
    return s.Bytes();
  }

  ScratchDir dir;
  TPFSManager registry;
  std::unique_ptr<TFakeDatabase> database;
  TFakeDatasetLink link;
  std::shared_ptr<TUlvoDataManager> manager;
  std::map<std::string, std::int32_t> index;
  std::array<std::int32_t, kBlobFields> blobField{};
  std::vector<std::string> notices;
  std::int64_t now = 1'000'000;
  int stores = 0;
};

struct TRunSetup {
  std::uint32_t Seed = 1;
  std::int32_t TargetCount = 8;     // appends stop at this many records
  bool FullChecks = true;           // the full comparison after every change
  std::uint32_t BracketOneIn = 2;   // a change is posted in an auto-save bracket one time in N
  std::uint32_t MaxValue = 1500;    // bytes of the largest random value
  std::uint32_t QuickStep = 30;     // ms between quick changes: up to this
  std::uint32_t PauseOneIn = 10;    // outside bursts, a pause one change in N (0: never)
};

class ModelRun {
 public:
  ModelRun(TableModelTest& t, const TRunSetup& setup) : t_(t), setup_(setup), random_(setup.Seed) {}

  void Run(std::int32_t operations) {
    for (std::int32_t op = 1; op <= operations; ++op) {
      Step(op);
      if (!::testing::Test::HasFailure()) {
        if (setup_.FullChecks || op % 500 == 0) {
          CheckAll();
        } else {
          CheckSample();
        }
      }
      const char* where = "";
      if (!::testing::Test::HasFailure() && op % 500 == 0) {
        where = ", after the flush";
        t_.manager->FlushBuffers();
        CheckBlocks();
        if (!::testing::Test::HasFailure()) {
          where = ", after the reopen";
          t_.Reopen();
          if (!::testing::Test::HasFailure()) CheckAll();
          // Orders kept at close were saved sorted and are taken as they are.
          if (setup_.TargetCount > TTableIndexes::kSmallTableLimit) {
            EXPECT_EQ(t_.manager->Indexes().SortCount(), 0);
          }
        }
      }
      if (::testing::Test::HasFailure()) {
        ADD_FAILURE() << "operation " << op << " (" << last_ << ")" << where;
        return;
      }
    }
  }

  // Appends `count` records (some with values) in one bracket.
  void Load(std::int32_t count) {
    t_.manager->DisableAutoSave();
    for (std::int32_t n = 0; n < count; ++n) {
      TEntry e;
      e.Row.Id = nextId_++;
      e.Row.Name = std::string(1, static_cast<char>('a' + n % 26));
      if (n % 7 != 0) e.Row.Score = n % 100;
      e.Row.Num = n % 1000;
      if (n % 5 == 0) e.Values[0] = RandomValue();
      if (n % 11 == 0) e.Values[1] = RandomValue();
      Post(e, 0);
    }
    t_.manager->EnableAutoSave(true);
  }

  // Every record, every built order, every value and the block accounting.
  void CheckAll() {
    CheckRecords();
    if (::testing::Test::HasFailure()) return;
    CheckOrders();
    CheckValues();
    CheckBlocks();
  }

  // Changes that found an order dropped by the burst rule.
  std::int32_t DroppedSteps() const { return dropped_; }

 private:
  struct TEntry {
    TRow Row;
    TValues Values;
  };
  enum TKind { kAppend, kModifyKey, kModifySame, kDelete, kWriteValue, kEmptyValue, kKinds };

  std::uint32_t Pick(std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random_); }

  TRow RandomRow(std::int32_t id) {
    static const char* kNames[] = {"anna", "Anna", "ANNA", "bert", "Bert", "carl", "dora", "emil", ""};
    TRow r;
    r.Id = id;
    r.Name = kNames[Pick(9)];
    if (Pick(5) != 0) r.Score = static_cast<double>(Pick(7)) / 2;
    r.Num = static_cast<std::int32_t>(Pick(6));
    r.Note = static_cast<std::int32_t>(Pick(1000));
    return r;
  }
  // Runs of equal bytes (so compression has work), sizes around the block edges now and then.
  std::vector<std::uint8_t> RandomValue() {
    const std::uint32_t edges[] = {1, 63, 64, 65, 511, 512, 513};
    const std::uint32_t size = Pick(4) == 0 ? edges[Pick(7)] : 1 + Pick(setup_.MaxValue);
    std::vector<std::uint8_t> v(size);
    auto c = static_cast<std::uint8_t>(Pick(256));
    for (std::uint8_t& b : v) {
      if (Pick(6) == 0) c = static_cast<std::uint8_t>(Pick(256));
      b = c;
    }
    return v;
  }

  // Quick changes; in every other stretch of 250 a pause now and then, so
  // that bursts of more than 100 quick changes come and go. A pause also
  // makes the write log due.
  void AdvanceClock(std::int32_t op) {
    const bool burst = op / 250 % 2 == 1;
    const bool pause = !burst && setup_.PauseOneIn > 0 && Pick(setup_.PauseOneIn) == 0;
    t_.now += pause ? 1500 : Pick(setup_.QuickStep);
  }

  // As the dataset posts an append: the record, its BLOB row, its values.
  std::int32_t Post(const TEntry& e, std::int32_t caller) {
    const std::int32_t recNo = t_.Count();
    const std::int32_t at = t_.Append(e.Row, caller);
    t_.manager->dnAddBLOBRecord();
    for (std::size_t f = 0; f < kBlobFields; ++f) {
      if (!e.Values[f].empty()) t_.WriteValue(f, recNo, e.Values[f]);
    }
    model_[e.Row.Id] = e;
    return at;
  }

  // Position of recNo in every built order (-1 for the others).
  std::vector<std::int32_t> Positions(std::int32_t recNo) {
    std::vector<std::int32_t> at(static_cast<std::size_t>(t_.manager->Indexes().IndexCount()), -1);
    for (std::int32_t i = 0; i < t_.manager->Indexes().IndexCount(); ++i) {
      if (t_.manager->Indexes().Built(i)) at[static_cast<std::size_t>(i)] = t_.manager->FindRecordPosition(i, recNo, -1);
    }
    return at;
  }

  void Step(std::int32_t op) {
    AdvanceClock(op);
    TTableIndexes& indexes = t_.manager->Indexes();
    const std::int32_t count = t_.Count();
    const std::int32_t caller = t_.index[kIndexNames[Pick(4)]];
    indexes.PrepareIndex(caller, 0);  // as a dataset does for its current index
    const TIndexOrder& order = indexes.Order(caller);
    std::uint32_t kind = kAppend;
    if (count > 0) kind = count < setup_.TargetCount ? Pick(kKinds) : 1 + Pick(kKinds - 1);
    const bool bracket = Pick(setup_.BracketOneIn) == 0;
    const auto recNo = static_cast<std::int32_t>(count == 0 ? 0 : Pick(static_cast<std::uint32_t>(count)));
    const std::size_t f = Pick(kBlobFields);
    touched_.clear();
    left_.clear();
    if (bracket) t_.manager->DisableAutoSave();
    switch (kind) {
      case kAppend: {
        TEntry e{RandomRow(nextId_++), {}};
        for (auto& v : e.Values) {
          if (Pick(2) == 0) v = RandomValue();
        }
        last_ = "append " + Show(e.Row);
        const std::int32_t at = Post(e, caller);
        ASSERT_EQ(t_.Count(), count + 1);
        ASSERT_EQ(order.Item(at), count) << "returned position";
        touched_.push_back(count);
        break;
      }
      case kModifyKey:
      case kModifySame: {
        const TRow old = t_.Read(recNo);
        TRow r = kind == kModifyKey ? RandomRow(old.Id) : old;
        r.Note = static_cast<std::int32_t>(Pick(1000));
        last_ = "modify " + Show(old) + " to " + Show(r);
        left_ = Positions(recNo);
        const std::int32_t from = t_.manager->FindRecordPosition(caller, recNo, -1);
        const std::int32_t to = t_.Modify(r, caller, recNo);
        model_[r.Id].Row = r;
        ASSERT_EQ(t_.Count(), count);
        if (kind == kModifySame) {
          ASSERT_EQ(to, from) << "returned position";
        }
        ASSERT_EQ(order.Item(to > from ? to - 1 : to), recNo) << "returned position";
        touched_.push_back(recNo);
        break;
      }
      case kDelete: {
        const std::int32_t lastNo = count - 1;
        const TRow gone = t_.Read(recNo);
        last_ = "delete " + Show(gone);
        left_ = Positions(recNo);
        const std::int32_t lastAt = recNo < lastNo ? t_.manager->FindRecordPosition(caller, lastNo, -1) : 0;
        ASSERT_EQ(t_.manager->dnDeleteRecord(caller, recNo), lastAt) << "returned position";
        t_.manager->DeleteBLOBRecord(recNo);
        model_.erase(gone.Id);
        ASSERT_EQ(t_.Count(), lastNo);
        if (recNo < lastNo) touched_.push_back(recNo);  // the last record, moved here
        break;
      }
      case kWriteValue: {
        const std::int32_t id = t_.Read(recNo).Id;
        std::vector<std::uint8_t> v = RandomValue();
        last_ = "write " + std::to_string(v.size()) + " bytes to field " + std::to_string(f) + " of " +
                std::to_string(id);
        t_.WriteValue(f, recNo, v);
        model_[id].Values[f] = std::move(v);
        touched_.push_back(recNo);
        break;
      }
      case kEmptyValue: {
        const std::int32_t id = t_.Read(recNo).Id;
        const bool byDelete = Pick(2) == 0;
        last_ = std::string(byDelete ? "delete" : "empty write") + " of field " + std::to_string(f) + " of " +
                std::to_string(id);
        if (byDelete) {
          t_.manager->DeleteBLOBValue(t_.blobField[f], recNo);
        } else {
          t_.WriteValue(f, recNo, {});
        }
        model_[id].Values[f].clear();
        touched_.push_back(recNo);
        break;
      }
      default: FAIL();
    }
    if (bracket) t_.manager->EnableAutoSave(true);
    ASSERT_EQ(order.Count(), t_.Count());
    bool allBuilt = true;
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) allBuilt = allBuilt && indexes.Built(i);
    if (!allBuilt) ++dropped_;
    if (setup_.TargetCount > TTableIndexes::kSmallTableLimit) {
      ASSERT_TRUE(allBuilt) << "every order is kept above the small-table limit";
    }
    CheckAround();
  }

  // In every built order the entries next to the changed records and next
  // to the places records left are in order.
  void CheckAround() {
    TTableIndexes& indexes = t_.manager->Indexes();
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) {
      if (!indexes.Built(i)) continue;
      const TIndexOrder& order = indexes.Order(i);
      std::vector<std::int32_t> centres;
      for (std::int32_t recNo : touched_) {
        const std::int32_t at = t_.manager->FindRecordPosition(i, recNo, -1);
        ASSERT_GE(at, 0) << indexes.Header(i).Name << " lost record " << recNo;
        centres.push_back(at);
      }
      if (static_cast<std::size_t>(i) < left_.size() && left_[static_cast<std::size_t>(i)] >= 0) {
        centres.push_back(left_[static_cast<std::size_t>(i)]);
      }
      for (std::int32_t centre : centres) {
        const std::int32_t from = std::max(centre - 2, 0);
        const std::int32_t to = std::min(centre + 2, order.Count() - 1);
        for (std::int32_t p = from; p < to; ++p) {
          const std::vector<std::uint8_t> a = t_.Buffer(order.Item(p));
          const std::vector<std::uint8_t> b = t_.Buffer(order.Item(p + 1));
          ASSERT_LT(indexes.Comparator(i).CompareWithId(a.data(), b.data()), 0)
              << indexes.Header(i).Name << " out of order at " << p;
        }
      }
    }
  }

  void CheckRecords() {
    ASSERT_EQ(t_.Count(), static_cast<std::int32_t>(model_.size()));
    std::map<std::int32_t, TRow> seen;
    for (std::int32_t n = 0; n < t_.Count(); ++n) {
      const TRow r = t_.Read(n);
      ASSERT_TRUE(seen.emplace(r.Id, r).second) << "id twice: " << r.Id;
      const auto it = model_.find(r.Id);
      ASSERT_TRUE(it != model_.end()) << "unknown record " << Show(r);
      ASSERT_EQ(r, it->second.Row) << "record " << n;
    }
  }

  // The ids of the model's records in the order of kIndexNames[which].
  std::vector<std::int32_t> ExpectedIds(std::size_t which) const {
    struct TKey {
      std::string Name;  // lower case
      const TRow* Row;
    };
    std::vector<TKey> keys;
    for (const auto& [id, e] : model_) {
      TKey k{e.Row.Name, &e.Row};
      for (char& c : k.Name) c = static_cast<char>(c >= 'A' && c <= 'Z' ? c - 'A' + 'a' : c);
      keys.push_back(std::move(k));
    }
    std::sort(keys.begin(), keys.end(), [&](const TKey& ka, const TKey& kb) {
      const TRow* a = ka.Row;
      const TRow* b = kb.Row;
      if (which == 1 && ka.Name != kb.Name) return ka.Name < kb.Name;
      if (which == 2 && a->Score != b->Score) {
        if (!a->Score || !b->Score) return b->Score == std::nullopt;  // nulls last
        return *a->Score > *b->Score;
      }
      if (which == 3 && a->Num != b->Num) return a->Num < b->Num;
      return a->Id < b->Id;
    });
    std::vector<std::int32_t> ids;
    for (const TKey& k : keys) ids.push_back(k.Row->Id);
    return ids;
  }

  void CheckOrders() {
    TTableIndexes& indexes = t_.manager->Indexes();
    for (std::size_t which = 0; which < std::size(kIndexNames); ++which) {
      const std::int32_t i = t_.index[kIndexNames[which]];
      if (!indexes.Built(i)) continue;
      ASSERT_EQ(t_.Ids(i), ExpectedIds(which)) << kIndexNames[which];
    }
  }

  void CheckValue(std::int32_t recNo) {
    const std::int32_t id = t_.Read(recNo).Id;
    for (std::size_t f = 0; f < kBlobFields; ++f) {
      ASSERT_EQ(t_.ReadValue(f, recNo), model_[id].Values[f]) << "field " << f << " of record " << id;
    }
  }
  void CheckValues() {
    for (std::int32_t n = 0; n < t_.Count(); ++n) {
      CheckValue(n);
      if (::testing::Test::HasFailure()) return;
    }
  }
  // The changed records' values and a few others.
  void CheckSample() {
    for (std::int32_t recNo : touched_) CheckValue(recNo);
    for (int k = 0; k < 4 && t_.Count() > 0; ++k) CheckValue(static_cast<std::int32_t>(Pick(static_cast<std::uint32_t>(t_.Count()))));
  }

  // Every block below the end of `.bdf` belongs to exactly one value, the
  // free list or the extents waiting for the next save: none lost, none shared.
  void CheckBlocks() {
    const TBlobStorage& blobs = t_.manager->Blobs();
    ASSERT_EQ(blobs.FileHeader().RecordCount, t_.Count());
    std::vector<BLOBExtent> all(blobs.PendingParts());
    all.insert(all.end(), blobs.FreeParts().Items(), blobs.FreeParts().Items() + blobs.FreeParts().Count());
    for (std::int32_t row = 0; row < blobs.Headers().Count(); ++row) {
      const std::vector<BLOBExtent>& parts = blobs.Headers().Parts(row);
      all.insert(all.end(), parts.begin(), parts.end());
    }
    std::sort(all.begin(), all.end(), [](const BLOBExtent& a, const BLOBExtent& b) { return a.FirstBlock < b.FirstBlock; });
    std::int64_t next = 0;
    for (const BLOBExtent& e : all) {
      ASSERT_GT(e.BlockCount, 0);
      ASSERT_EQ(e.FirstBlock, next) << (e.FirstBlock < next ? "block used twice" : "block lost") << ShowBlocks();
      next += e.BlockCount;
    }
    ASSERT_EQ(next, blobs.Headers().EndBlock) << ShowBlocks();
  }
  // The extents of the rows, the free list and the pending list.
  std::string ShowBlocks() {
    const TBlobStorage& blobs = t_.manager->Blobs();
    auto show = [](const BLOBExtent* e, std::size_t n) {
      std::string s;
      for (std::size_t i = 0; i < n; ++i) s += " " + std::to_string(e[i].FirstBlock) + "+" + std::to_string(e[i].BlockCount);
      return s;
    };
    std::string s = "\nrows:";
    for (std::int32_t row = 0; row < blobs.Headers().Count(); ++row) {
      const std::vector<BLOBExtent>& parts = blobs.Headers().Parts(row);
      s += " [" + show(parts.data(), parts.size()) + " ]";
    }
    s += "\nfree:" + show(blobs.FreeParts().Items(), static_cast<std::size_t>(blobs.FreeParts().Count()));
    s += "\npending:" + show(blobs.PendingParts().data(), blobs.PendingParts().size());
    return s + "\nend block " + std::to_string(blobs.Headers().EndBlock);
  }

  TableModelTest& t_;
  TRunSetup setup_;
  std::mt19937 random_;
  std::map<std::int32_t, TEntry> model_;
  std::int32_t nextId_ = 1;
  std::vector<std::int32_t> touched_;  // record numbers changed by the last step
  std::vector<std::int32_t> left_;     // per order, where the last step's record was before
  std::string last_;                   // the last step, for failure messages
  std::int32_t dropped_ = 0;
};

TEST_F(TableModelTest, SmallTableUnderTheBurstRule) {
  struct TCase {
    const char* What;
    TTableSetup Table;
  };
  const TCase cases[] = {
      {"plain, on disk",
       {.Store = fsmDisk, .CacheSize = 1000, .Password = "", .Compression = clNone, .BlockSize = 64}},
      {"enciphered and compressed, in a container",
       {.Store = fsmSingleFile, .CacheSize = 1000, .Password = "s3cret", .Compression = clFastest, .BlockSize = 64}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.What);
    ASSERT_NO_FATAL_FAILURE(Create(c.Table));
    ModelRun run(*this, {.Seed = 13, .TargetCount = 8, .FullChecks = true, .BracketOneIn = 10, .MaxValue = 1500,
                         .QuickStep = 30, .PauseOneIn = 10});
    run.Run(5000);
    EXPECT_GT(run.DroppedSteps(), 0) << "the burst rule never dropped an order";
    Close();
    EXPECT_TRUE(notices.empty());
    if (HasFailure()) return;
  }
}

TEST_F(TableModelTest, LargeTableWithASmallCache) {
  // A cache of a fifth of the table; the write log is due every hundred changes or so.
  State().AvailableMemory = [] { return std::uint64_t{3} << 19; };
  ASSERT_NO_FATAL_FAILURE(
      Create({.Store = fsmMemory, .CacheSize = 30, .Password = "", .Compression = clNone, .BlockSize = 512}));
  // Few pauses and brackets: every commit rewrites the whole `.bif` image.
  ModelRun run(*this, {.Seed = 29, .TargetCount = 50000, .FullChecks = false, .BracketOneIn = 500, .MaxValue = 200,
                       .QuickStep = 5, .PauseOneIn = 0});
  run.Load(50000);
  run.CheckAll();
  run.Run(5000);
}

}  // namespace
}  // namespace db::testing
