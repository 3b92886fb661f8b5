// Key comparison per field type, nulls, direction and case, on raw records
// and on the compact keys the sort uses (both must agree).
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <optional>

#include "db/storage/index/key_compare.h"
#include "db/storage/support/engine_fixture.h"
#include "db/storage/support/index_table_fixture.h"

namespace db::testing {
namespace {

class KeyCompareTest : public EngineTest {};

// Builds an index header over one field. Each flag list is a single byte here, with bit 0 standing
// for that field. The stored bit means ascending, so descending = true gives 0, while the case bit
// is set when case is ignored. Field -1 orders by the record id instead of a field.
IndexHeaderType OneFieldIndex(std::int32_t field, bool descending, bool caseInsensitive) {
  IndexHeaderType index;
  index.Name = "k";
  index.Fields = {field};
  index.AscendingFlags = {static_cast<std::uint8_t>(descending ? 0 : 1)};
  index.CaseFlags = {static_cast<std::uint8_t>(caseInsensitive ? 1 : 0)};
  return index;
}

// Reduces a comparison result to -1, 0 or 1, so that results of different magnitude can be checked
// against one expected sign and its negation.
int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

using Value = std::optional<std::vector<std::uint8_t>>;  // nullopt = null

// `expected` is the sign of a compared with b after direction and case are applied; comparing b
// with a must give its negation.
struct Case {
  const char* what;
  TFieldType type;
  std::int32_t size;
  Value a, b;
  bool descending, caseInsensitive;
  int expected;
};

TEST_F(KeyCompareTest, FieldTypesNullsDirectionAndCase) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const double inf = std::numeric_limits<double>::infinity();
  // Several rows separate the rule from a plain byte compare. 0xE4 lies above 'b' (0x62), yet
  // "\xE4z" sorts first because text is collated. 0xFFFF as a word is 65535, not -1. -nan differs
  // from nan in its sign bit but ties with it. Datetimes round to the nearest whole number: 6.3e10
  // + 0.4 ties with 6.3e10, + 0.6 sorts above it. 1e19 and 1e300 both exceed the int64 maximum of
  // about 9.2e18 and tie. Null stays below even INT32_MIN, so it needs a state of its own in the
  // key.
  const Case cases[] = {
      {"string", ftString, 10, TextBytes("abc"), TextBytes("abd"), false, false, -1},
      {"string filling its field", ftString, 3, TextBytes("abd"), TextBytes("abc"), false, false, 1},
      {"string ignoring case", ftString, 10, TextBytes("ABC"), TextBytes("abc"), false, true, 0},
      {"string ignoring case, order", ftString, 10, TextBytes("B"), TextBytes("a"), false, true, 1},
      {"string umlaut collated", ftString, 10, TextBytes("\xE4" "z"), TextBytes("b"), false, false, -1},
      {"wide umlaut collated", ftWideString, 20, WideBytes(u"\u00e4z"), WideBytes(u"b"), false, false, -1},
      {"wide ignoring case", ftWideString, 20, WideBytes(u"ABC"), WideBytes(u"abc"), false, true, 0},
      {"wide with case", ftWideString, 20, WideBytes(u"ABC"), WideBytes(u"abc"), false, false, 1},
      {"smallint signed", ftSmallint, 2, Bytes<std::int16_t>(-1), Bytes<std::int16_t>(1), false, false, -1},
      {"word unsigned", ftWord, 2, Bytes<std::uint16_t>(0xFFFF), Bytes<std::uint16_t>(1), false, false, 1},
      {"integer", ftInteger, 4, Bytes<std::int32_t>(INT32_MIN), Bytes<std::int32_t>(0), false, false, -1},
      {"largeint", ftLargeint, 8, Bytes<std::int64_t>(-(std::int64_t{1} << 40)), Bytes<std::int64_t>(5), false,
       false, -1},
      {"boolean false below true", ftBoolean, 2, Bytes<std::uint16_t>(0), Bytes<std::uint16_t>(1), false, false, -1},
      {"boolean any non-zero is true", ftBoolean, 2, Bytes<std::uint16_t>(1), Bytes<std::uint16_t>(2), false, false,
       0},
      {"float exact", ftFloat, 8, Bytes(1e-300), Bytes(0.0), false, false, 1},
      {"float signed zeros", ftFloat, 8, Bytes(-0.0), Bytes(0.0), false, false, 0},
      {"float NaN below -inf", ftFloat, 8, Bytes(nan), Bytes(-inf), false, false, -1},
      {"float NaN equals NaN", ftFloat, 8, Bytes(nan), Bytes(-nan), false, false, 0},
      {"currency", ftCurrency, 8, Bytes(2.5), Bytes(2.25), false, false, 1},
      {"bcd always equal", ftBCD, 8, Bytes(1.0), Bytes(2.0), false, false, 0},
      {"date 0 counts as day 1", ftDate, 8, Bytes<std::int64_t>(0), Bytes<std::int64_t>(1), false, false, 0},
      {"date negative counts as day 1", ftDate, 8, Bytes<std::int64_t>(-5), Bytes<std::int64_t>(1), false, false, 0},
      {"date", ftDate, 8, Bytes<std::int64_t>(2), Bytes<std::int64_t>(1), false, false, 1},
      {"time signed", ftTime, 8, Bytes<std::int64_t>(-1), Bytes<std::int64_t>(0), false, false, -1},
      {"datetime within a millisecond", ftDateTime, 8, Bytes(6.3e10 + 0.4), Bytes(6.3e10), false, false, 0},
      {"datetime next millisecond", ftDateTime, 8, Bytes(6.3e10 + 0.6), Bytes(6.3e10), false, false, 1},
      {"datetime NaN lowest", ftDateTime, 8, Bytes(nan), Bytes(-1e300), false, false, -1},
      {"datetime beyond int64", ftDateTime, 8, Bytes(1e300), Bytes(1e19), false, false, 0},
      {"null below a value", ftInteger, 4, std::nullopt, Bytes<std::int32_t>(INT32_MIN), false, false, -1},
      {"null last when descending", ftInteger, 4, std::nullopt, Bytes<std::int32_t>(INT32_MIN), true, false, 1},
      {"both null", ftString, 4, std::nullopt, std::nullopt, false, false, 0},
      {"descending reverses", ftInteger, 4, Bytes<std::int32_t>(1), Bytes<std::int32_t>(2), true, false, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Pad puts the key behind another field, so a compare that ignored the field's offset would
    // read 99 from both records and report a tie.
    TMemoryTable table({Field("Pad", ftInteger, 4), Field("K", c.type, c.size)});
    // Records are added in the order a, b, so below Record(0) holds a and Record(1) holds b.
    for (const Value* v : {&c.a, &c.b}) {
      const std::int32_t r = table.Add(1);  // equal ids: only the key decides
      table.Set(r, 0, Bytes<std::int32_t>(99));
      if (*v) {
        table.Set(r, 1, **v);
      } else {
        table.SetNull(r, 1);
      }
    }
    const IndexHeaderType index = OneFieldIndex(1, c.descending, c.caseInsensitive);
    EXPECT_EQ(Sign(CompareRecords(index, table.FieldHeaders(), table.Geometry(), table.Record(0), table.Record(1), 1)),
              c.expected);
    EXPECT_EQ(Sign(CompareRecords(index, table.FieldHeaders(), table.Geometry(), table.Record(1), table.Record(0), 1)),
              -c.expected);
    // Extracted keys have the extractor's own layout, so they are compared through its
    // Comparator() and not through one made for raw records. Each buffer must hold KeySize()
    // bytes.
    const TKeyExtractor extractor(index, table.FieldHeaders(), table.Geometry());
    std::vector<std::uint8_t> ka(static_cast<std::size_t>(extractor.KeySize()));
    std::vector<std::uint8_t> kb(ka.size());
    extractor.Extract(table.Record(0), ka.data());
    extractor.Extract(table.Record(1), kb.data());
    // CompareWithId falls back on the record id when the keys tie. Both ids are 1, so rows that
    // expect 0 still get 0.
    EXPECT_EQ(Sign(extractor.Comparator().CompareWithId(ka.data(), kb.data())), c.expected);
  }
}

TEST_F(KeyCompareTest, RecordIdIsUnsignedAscendingAndBreaksTies) {
  TMemoryTable table({Field("A", ftInteger, 4), Field("B", ftInteger, 4)});
  table.Add(-1);  // 0xFFFFFFFF: above every positive id
  table.Add(1);
  // Both the field's flag and DescendingAll ask for descending order, yet the id must still
  // ascend: 0xFFFFFFFF comes out above 1. A signed compare would fail here, since it puts -1 below
  // 1.
  IndexHeaderType byId = OneFieldIndex(-1, true, false);
  byId.DescendingAll = 1;
  const auto raw = TKeyComparator::ForRecords(byId, table.FieldHeaders(), table.Geometry());
  EXPECT_GT(raw.Compare(table.Record(0), table.Record(1), 1), 0);

  // Equal keys: only the first n fields count; the order's rule adds the id.
  IndexHeaderType two = OneFieldIndex(0, false, false);
  two.Fields = {0, 1};
  // 3 is binary 11, one bit per index field, so A and B both ascend.
  two.AscendingFlags = {3};
  two.CaseFlags = {0};
  table.Set(0, 1, Bytes<std::int32_t>(5));
  table.Set(1, 1, Bytes<std::int32_t>(6));
  const auto keys = TKeyComparator::ForRecords(two, table.FieldHeaders(), table.Geometry());
  EXPECT_EQ(keys.Compare(table.Record(0), table.Record(1), 1), 0);
  // With n = 1 only A counts and the records tie; n = 2 brings in B, where 5 is below 6.
  EXPECT_LT(keys.Compare(table.Record(0), table.Record(1), 2), 0);
  table.Set(1, 1, Bytes<std::int32_t>(5));
  EXPECT_EQ(keys.Compare(table.Record(0), table.Record(1), 2), 0);
  // The keys are equal now, so the ids decide: 0xFFFFFFFF against 1 gives a positive result.
  EXPECT_GT(keys.CompareWithId(table.Record(0), table.Record(1)), 0);
}

}  // namespace
}  // namespace db::testing
