// Index definitions, adding and deleting, default indexes, progress reports
// and the orders built for every indexable field type against a model.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <numeric>
#include <random>

#include "db/storage/index/index_set.h"
#include "db/storage/support/engine_fixture.h"
#include "db/storage/support/index_table_fixture.h"

namespace db::testing {
namespace {

// Builds indexes over small in-memory tables and checks the definitions, the error texts and the
// resulting orders of record numbers. Each test fills a table first and then adds indexes through
// an index set bound to it, since the orders are built from the records present at that time. The
// last test sorts 20000 records for each indexable type and compares the result with a model
// sorted by simple rules: nulls before values, then the key, then the unsigned record id.
class IndexSetTest : public EngineTest {};

std::vector<TFieldHeader> PersonFields() {
  return {Field("Name", ftString, 20), Field("Age", ftInteger, 4), Field("Photo", ftBlob, 0)};
}

std::vector<std::string> Names(const TTableIndexes& indexes) {
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) names.push_back(indexes.Header(i).Name);
  return names;
}

TEST_F(IndexSetTest, DefinitionErrorTexts) {
  const std::string add = "Error in TUlvoDataManager.InternalAddIndex - ";
  const std::string del = "Error in TUlvoDataManager.DeleteIndex - ";
  struct Case {
    const char* what;
    double version;
    std::function<void(TTableIndexes&, TMemoryTable&)> action;
    std::string expected;
  };
  // Each entry must fail with exactly this text. One text serves both name limits, 255 characters
  // and, at version 4.0, 20. " ; " holds separators but no field, so it counts as an empty list,
  // and "@name" clashes with the automatic "@Name" because names are compared without case.
  const std::vector<Case> cases = {
      {"empty name", kCurrentTableVersion, [](auto& x, auto&) { x.AddIndex("", "Name", true, "", "", 0, nullptr); },
       add + "name is empty."},
      {"name over 255", kCurrentTableVersion,
       [](auto& x, auto&) { x.InternalAddIndex(std::string(256, 'n'), {"Name"}, false, false, 0, {"no"}, {"up"}); },
       add + "name length > .253"},
      {"name over 20 in an old table", 4.0,
       [](auto& x, auto&) { x.AddIndex(std::string(21, 'n'), "Name", true, "", "", 0, nullptr); },
       add + "name length > .253"},
      {"no key fields", kCurrentTableVersion, [](auto& x, auto&) { x.AddIndex("i", " ; ", true, "", "", 0, nullptr); },
       add + "empty field name list"},
      {"no order texts", kCurrentTableVersion,
       [](auto& x, auto&) { x.InternalAddIndex("i", {"Name"}, false, false, 0, {"no"}, {}); },
       add + "empty sort orders list"},
      {"name taken in another case", kCurrentTableVersion,
       [](auto& x, auto&) { x.AddIndex("@name", "Age", true, "", "", 0, nullptr); },
       add + "index \"@name\" already exists!"},
      {"unknown field", kCurrentTableVersion,
       [](auto& x, auto&) { x.AddIndex("i", "Age;Nope", true, "", "", 0, nullptr); },
       "Cannot add index. Field 'Nope' not found - Native error: 01067"},
      {"BLOB key", kCurrentTableVersion, [](auto& x, auto&) { x.AddIndex("i", "Photo", true, "", "", 0, nullptr); },
       add + "unsupported field type!"},
      {"delete on a closed table", kCurrentTableVersion,
       [](auto& x, auto& t) {
         // Closed only inside the action, after the default indexes were made; every case has its
         // own table, so no later case sees it.
         t.Open = false;
         x.DeleteIndex("@Name", true, nullptr);
       },
       del + "table is not opened."},
      {"delete without a name", kCurrentTableVersion, [](auto& x, auto&) { x.DeleteIndex("", true, nullptr); },
       del + "name is empty."},
      {"delete an unknown index", kCurrentTableVersion, [](auto& x, auto&) { x.DeleteIndex("zz", true, nullptr); },
       del + "index \"zz\" doesn't exist!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TMemoryTable table(PersonFields(), c.version);
    table.Add(1);
    TTableIndexes indexes(table);
    indexes.CreateDefaultIndexes(true);
    const auto before = Names(indexes);
    EXPECT_EQ(Raised([&] { c.action(indexes, table); }), c.expected);
    EXPECT_EQ(Names(indexes), before);  // a failed call changes nothing
  }
}

TEST_F(IndexSetTest, LastIndexCannotBeDeleted) {
  TMemoryTable table(PersonFields());
  TTableIndexes indexes(table);
  indexes.CreateDefaultIndexes(false);
  // "@id" finds "@ID" without regard to case, so the error is about the last index and not about
  // an unknown name.
  EXPECT_EQ(Raised([&] { indexes.DeleteIndex("@id", true, nullptr); }),
            "TUlvoDataManager.DeleteIndex - last index deleted!");
  EXPECT_EQ(Names(indexes), std::vector<std::string>{"@ID"});
}

TEST_F(IndexSetTest, DefaultIndexesAndDeletingMovesLaterOrders) {
  TMemoryTable table(PersonFields());
  for (int i = 0; i < 3; ++i) {
    // Records 0, 1, 2 get ids 10, 9, 8, names c, b, a and ages 0, 1, 2. By id or name the order is
    // 2, 1, 0, by age 0, 1, 2, so orders that get mixed up show.
    const std::int32_t r = table.Add(10 - i);
    table.Set(r, 0, TextBytes(std::string(1, static_cast<char>('c' - i))));
    table.Set(r, 1, Bytes<std::int32_t>(i));
  }
  TTableIndexes indexes(table);
  indexes.CreateDefaultIndexes(true);
  EXPECT_EQ(Names(indexes), (std::vector<std::string>{"@ID", "@@Name", "@Name", "@Age"}));
  EXPECT_EQ(indexes.Header(0).Options, ixUnique);
  EXPECT_EQ(indexes.Header(1).Options, ixCaseInsensitive);
  // Field number -1 stands for the record id, which is not among the table's fields.
  EXPECT_EQ(indexes.Header(0).Fields, std::vector<std::int32_t>{-1});
  EXPECT_EQ(indexes.Order(0).ToVector(), (std::vector<std::int32_t>{2, 1, 0}));
  EXPECT_EQ(indexes.Order(3).ToVector(), (std::vector<std::int32_t>{0, 1, 2}));
  // Returns the position the index had. @Age then moves from 3 to 2 and must bring its order
  // along; the deleted @Name order was 2, 1, 0.
  EXPECT_EQ(indexes.DeleteIndex("@NAME", true, nullptr), 2);
  EXPECT_EQ(Names(indexes), (std::vector<std::string>{"@ID", "@@Name", "@Age"}));
  EXPECT_EQ(indexes.Order(2).ToVector(), (std::vector<std::int32_t>{0, 1, 2}));
  EXPECT_TRUE(indexes.Built(2));
}

TEST_F(IndexSetTest, CaseBitOnlyForTextFieldsAndIdStaysAscending) {
  TMemoryTable table({Field("Name", ftString, 20), Field("Age", ftInteger, 4), Field("W", ftWideString, 20)});
  for (std::int32_t id : {3, -7, 1}) table.Add(id);  // -7 is above 3 unsigned
  TTableIndexes indexes(table);
  indexes.AddIndex("ci", "Name;Age,W", true, "name,AGE;w", "", 0, nullptr);
  // Bit i belongs to key field i. All three were asked for, but Age is a number, so only bits 0
  // and 2 are set. The call also mixes ";" and "," as separators.
  EXPECT_EQ(indexes.Header(0).CaseFlags, std::vector<std::uint8_t>{0b101});
  indexes.AddIndex("down", "Age;ID", true, "", "", ixDescending, nullptr);
  // A clear bit means descending. Age, bit 0, is cleared, while the id keeps bit 1 set although
  // the whole index was asked to descend.
  EXPECT_EQ(indexes.Header(1).AscendingFlags, std::vector<std::uint8_t>{0xFE});  // unused bits stay set
  EXPECT_EQ(indexes.Header(1).DescendingAll, 1);
  indexes.AddIndex("ids", "id", true, "", "", ixDescending, nullptr);
  // Read as unsigned, -7 is 4294967289, so the ids run 1, 3, -7, in records 2, 0, 1. The
  // descending option does not turn an id key around.
  EXPECT_EQ(indexes.Order(2).ToVector(), (std::vector<std::int32_t>{2, 0, 1}));
}

TEST_F(IndexSetTest, NullsFirstAscendingLastDescending) {
  TMemoryTable table({Field("V", ftInteger, 4)});
  for (std::int32_t i = 0; i < 4; ++i) {
    const std::int32_t r = table.Add(i + 1);
    table.Set(r, 0, Bytes<std::int32_t>(i * 10));
  }
  // Leaves 0, 10, null, 30. Ascending gives records 2, 0, 1, 3; descending turns the whole order
  // around, null included.
  table.SetNull(2, 0);
  TTableIndexes indexes(table);
  indexes.AddIndex("up", "V", true, "", "", 0, nullptr);
  indexes.AddIndex("down", "V", true, "", "V", 0, nullptr);
  EXPECT_EQ(indexes.Order(0).ToVector(), (std::vector<std::int32_t>{2, 0, 1, 3}));
  EXPECT_EQ(indexes.Order(1).ToVector(), (std::vector<std::int32_t>{3, 1, 0, 2}));
}

TEST_F(IndexSetTest, ProgressOnlyWhenNotSilent) {
  TMemoryTable table({Field("V", ftInteger, 4)});
  for (std::int32_t i = 0; i < 500; ++i) table.Set(table.Add(i), 0, Bytes<std::int32_t>(-i));
  TTableIndexes indexes(table);
  indexes.AddIndex("quiet", "V", true, "", "", 0, nullptr);
  // A new index set builds silently until told otherwise.
  EXPECT_TRUE(table.Reports.empty());
  indexes.SetSilentIndexBuild(false);
  indexes.AddIndex("loud", "V", true, "", "", ixDescending, nullptr);
  ASSERT_GE(table.Reports.size(), 3u);
  EXPECT_EQ(table.Reports.front(), std::make_tuple(true, false, 0));
  EXPECT_EQ(table.Reports.back(), std::make_tuple(false, true, 100));
  // Skips the first and the last report, which alone carry the start and finish marks; those
  // between must stay below 100.
  for (std::size_t i = 1; i + 1 < table.Reports.size(); ++i) {
    const auto [start, finish, percent] = table.Reports[i];
    EXPECT_FALSE(start || finish);
    EXPECT_TRUE(percent >= 0 && percent < 100);
  }
}

TEST_F(IndexSetTest, AutoIndexGetsAFreshTemporaryName) {
  TMemoryTable table(PersonFields());
  table.Add(1);
  TTableIndexes indexes(table);
  const std::string first = indexes.CreateAutoIndex("Age", "", "");
  const std::string second = indexes.CreateAutoIndex("Age", "Age", "");
  // A search backwards from position 0 can only match at the start, so this tests the prefix.
  EXPECT_EQ(first.rfind("$_IDX_", 0), 0u);
  EXPECT_NE(first, second);
  EXPECT_EQ(Names(indexes), (std::vector<std::string>{first, second}));
  // The second argument names the descending fields, so the bit of Age is clear here.
  EXPECT_EQ(indexes.Header(1).AscendingFlags, std::vector<std::uint8_t>{0xFE});
}

TEST_F(IndexSetTest, SmallTablesStopMaintainingDuringABurst) {
  std::int64_t now = 5000;
  // The test moves time by hand through `now`, which the clock reads by reference.
  db::State().MillisecondClock = [&] { return now; };
  TMemoryTable table(PersonFields());
  TTableIndexes indexes(table);
  // Runs limit + 1 times, so the call after the loop is the first one past the limit while the
  // clock stands still.
  for (int i = 0; i <= TTableIndexes::kChangeBurstLimit; ++i) ASSERT_TRUE(indexes.MaintainAllIndexes()) << i;
  EXPECT_FALSE(indexes.MaintainAllIndexes());
  now += TTableIndexes::kChangeBurstInterval - 1;
  EXPECT_FALSE(indexes.MaintainAllIndexes());  // still less than a second after the last change
  for (int i = 0; i <= TTableIndexes::kSmallTableLimit; ++i) table.Add(i);
  EXPECT_TRUE(indexes.MaintainAllIndexes());  // above the small-table limit: always
  // Sets only the count in the header, back to the limit itself, which still counts as small; the
  // next answer therefore depends on the pause and not on the size.
  table.MutableHeader().RecordCount = TTableIndexes::kSmallTableLimit;
  now += TTableIndexes::kChangeBurstInterval;
  EXPECT_TRUE(indexes.MaintainAllIndexes());  // a pause of a second ends the burst
  EXPECT_TRUE(indexes.MaintainAllIndexes());
}

// One indexable type: its field and the stored form of a model key.
struct TypeCase {
  const char* what;
  TFieldHeader field;
  std::function<std::vector<std::uint8_t>(std::int32_t)> encode;  // key 0..999
  // Gets the same model key as `encode`. It differs from the key itself where several stored
  // values count as equal or are not compared.
  std::function<std::int64_t(std::int32_t)> orderKey;             // what the order must follow
};

TEST_F(IndexSetTest, EveryIndexableTypeSortsTwentyThousandRecords) {
  auto same = [](std::int32_t k) { return std::int64_t{k}; };
  // Pads to five digits, 42 to "00042", so that text order agrees with number order.
  auto digits = [](std::int32_t k) {
    std::string s = std::to_string(k);
    return std::string(5 - s.size(), '0') + s;
  };
  // The encodings reach past easy values: Word goes up to 59940, beyond the signed 16-bit range,
  // and LargeInt needs more than 32 bits. Integer stays inside int32, from -999999999 to
  // 998000001. Any nonzero Boolean is true, so 7 stands for true and the key is k % 2. BCD values
  // are not told apart, so present records follow their ids. Dates below 1 count as 1, which makes
  // k = 0 to 11 equal.
  const std::vector<TypeCase> cases = {
      {"String", Field("K", ftString, 8), [&](std::int32_t k) { return TextBytes(digits(k)); }, same},
      {"WideString", Field("K", ftWideString, 16),
       [&](std::int32_t k) {
         const std::string s = digits(k);
         return WideBytes(std::u16string(s.begin(), s.end()));
       },
       same},
      {"SmallInt", Field("K", ftSmallint, 2), [](std::int32_t k) { return Bytes(static_cast<std::int16_t>(k - 500)); },
       same},
      {"Integer", Field("K", ftInteger, 4), [](std::int32_t k) { return Bytes<std::int32_t>(k * 2000000 - 999999999); },
       same},
      {"Word", Field("K", ftWord, 2), [](std::int32_t k) { return Bytes(static_cast<std::uint16_t>(k * 60)); }, same},
      {"LargeInt", Field("K", ftLargeint, 8),
       [](std::int32_t k) { return Bytes<std::int64_t>((std::int64_t{k} - 500) << 40); }, same},
      {"Boolean", Field("K", ftBoolean, 2), [](std::int32_t k) { return Bytes<std::uint16_t>(k % 2 == 0 ? 0 : 7); },
       [](std::int32_t k) { return std::int64_t{k % 2}; }},
      {"Float", Field("K", ftFloat, 8), [](std::int32_t k) { return Bytes((k - 500.5) / 3.0); }, same},
      {"Currency", Field("K", ftCurrency, 8), [](std::int32_t k) { return Bytes(k * 0.01 - 5.0); }, same},
      {"BCD", Field("K", ftBCD, 8), [](std::int32_t k) { return Bytes(double(k)); },
       [](std::int32_t) { return std::int64_t{0}; }},
      {"Date", Field("K", ftDate, 8), [](std::int32_t k) { return Bytes<std::int32_t>(k - 10); },
       [](std::int32_t k) { return std::int64_t{std::max(k - 10, 1)}; }},
      {"Time", Field("K", ftTime, 8), [](std::int32_t k) { return Bytes<std::int32_t>(k * 1000 - 300000); }, same},
      {"DateTime", Field("K", ftDateTime, 8), [](std::int32_t k) { return Bytes(6.3e10 + k * 1000.0 + 0.3); },
       same},
  };
  constexpr std::int32_t kRecords = 20000;
  std::mt19937 rng(7);
  std::vector<std::uint32_t> ids(kRecords);
  // The first 4096 ids are positive as int32 and the other 15904 negative, so comparing ids as
  // signed numbers would break the order among equal keys.
  std::iota(ids.begin(), ids.end(), 0x7FFFF000u);  // crosses the sign bit of int32
  std::shuffle(ids.begin(), ids.end(), rng);
  for (const TypeCase& c : cases) {
    SCOPED_TRACE(c.what);
    // A field in front makes the key field number 1, so reading the first field by mistake shows.
    TMemoryTable table({Field("Pad", ftString, 3), c.field});
    struct Model {
      bool present;
      std::int64_t key;
      std::uint32_t id;
      std::int32_t recNo;
    };
    std::vector<Model> model;
    for (std::int32_t i = 0; i < kRecords; ++i) {
      const std::int32_t r = table.Add(static_cast<std::int32_t>(ids[static_cast<std::size_t>(i)]));
      // 1000 keys over 20000 records give about 20 records a key, so the order among equal keys is
      // tested too.
      const auto k = static_cast<std::int32_t>(rng() % 1000);
      const bool isNull = rng() % 20 == 0;
      if (isNull) {
        table.SetNull(r, 1);
      } else {
        table.Set(r, 1, c.encode(k));
      }
      // Nulls share key 0, so they compare equal to each other and fall through to the id.
      model.push_back({!isNull, isNull ? 0 : c.orderKey(k), ids[static_cast<std::size_t>(i)], r});
    }
    for (const bool descending : {false, true}) {
      std::vector<Model> expected = model;
      std::sort(expected.begin(), expected.end(), [&](const Model& a, const Model& b) {
        if (a.present != b.present || a.key != b.key) {
          // A null is less than any value. Turning the result around for descending is sound
          // because this branch is reached only when the two differ.
          const bool less = a.present != b.present ? !a.present : a.key < b.key;
          return descending ? !less : less;
        }
        // Outside the descending switch: equal keys follow ascending ids in both directions.
        return a.id < b.id;
      });
      std::vector<std::int32_t> want;
      for (const auto& m : expected) want.push_back(m.recNo);
      TTableIndexes indexes(table);
      indexes.AddIndex("K", "K", true, "", "", descending ? ixDescending : 0, nullptr);
      EXPECT_EQ(indexes.Order(0).ToVector(), want) << (descending ? "descending" : "ascending");
    }
  }
}

}  // namespace
}  // namespace db::testing
