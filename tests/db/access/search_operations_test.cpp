// Search operations of TUlvoDataset: one condition through an index and by
// a scan (the same record set either way), the order and edge cases of the
// index path, LIKE on text and memo fields, the single-record test, and
// Locate's engine with typed key values.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/search/search_operation.h"
#include "rtl/date_format.h"
#include "rtl/float_format.h"

namespace db::testing {
namespace {

// The options are bits that tests OR together. They go to Op, which reads only the exact bit, and
// again to the search itself.
constexpr std::uint8_t kCI = kSearchCaseInsensitive;
// A set bit turns prefix comparison off, so options 0 mean a case-sensitive search in which a text
// value may match as a prefix.
constexpr std::uint8_t kExact = kSearchNoPartialCompare;

// Shared helpers: Op compiles a condition for one dataset, Matched runs it, and Sorted makes
// results in different orders comparable. Expected values are record numbers counted from 0 in
// append order.
class Search : public DatasetTest {
 protected:
  // S String 10, N Integer, F Float, DT DateTime, W WideString 20 (10 chars).
  std::vector<FieldDef> Fields() {
    return {Fld("S", ftString, 10), Fld("N", ftInteger), Fld("F", ftFloat), Fld("DT", ftDateTime),
            Fld("W", ftWideString, 20)};
  }
  // The tests name these rows by position, so a new row belongs at the end and the loops up to 8
  // must follow. Record 2 is null throughout, record 6 is null in the texts and F but has an N,
  // and records 0 and 7 differ in S and W only by case. N = 5 repeats in records 0, 3 and 7.
  std::vector<TRow> Rows() {
    return {
        {Str("Abc"), I32(5), F64(1.5), DateTime(45000.25), Wide(u"Abc")},
        {Str("abd"), I32(7), F64(-2.0), DateTime(45001.0), Wide(u"abd")},
        {Null(), Null(), Null(), Null(), Null()},
        {Str("Ab"), I32(5), F64(1.5), DateTime(45000.25), Wide(u"Ab")},
        {Str("M"), I32(10), F64(3.25), DateTime(45002.5), Wide(u"M")},
        {Str("zz"), I32(-3), F64(0.0), DateTime(44000.0), Wide(u"zz")},
        {Null(), I32(7), Null(), DateTime(45001.0), Null()},
        {Str("abc"), I32(5), F64(1.5), Null(), Wide(u"abc")},
    };
  }
  // "I": the fields with indexes (case-sensitive and case-insensitive on
  // the texts); "P": the same rows without indexes.
  void MakeTables() {
    // S and W need two indexes each because an index search without case does not accept the
    // case-sensitive one.
    CreateTable("I", Fields(),
                {Idx("ByS", "S"), Idx("BySCI", "S", 0, "", "S"), Idx("ByN", "N"), Idx("ByF", "F"),
                 Idx("ByDT", "DT"), Idx("ByW", "W"), Idx("ByWCI", "W", 0, "", "W")});
    CreateTable("P", Fields());
    AppendRows("I", Rows());
    // The same rows in the same order give both tables the same record numbers, which
    // IndexAndScanAgree compares directly.
    AppendRows("P", Rows());
  }

  // A compiled condition as the search parser makes it: a quoted value is
  // partial unless the options hold the exact bit.
  static TSearchOperation Op(TUlvoDataset& ds, const std::string& field, std::uint8_t op, const std::string& text,
                             std::uint8_t options = 0) {
    TSearchOperation o;
    o.FieldName = field;
    // The field number is looked up in this dataset's table, so a condition belongs to the dataset
    // it was compiled for.
    o.FieldNo = ds.DataManager()->InternalGetFieldNo(field, true);
    o.Operator = op;
    o.Partial = (options & kExact) == 0 ? 1 : 0;
    // This comes last because it takes the field number and operator set above. It raises when the
    // operator does not suit the field type, as LIKE on an Integer does.
    ds.PrepareValueBuffer(o.FieldNo, o.Operator, o.ValueBuffer, text);
    return o;
  }
  // Mode 0 collects all matches, 1 is for the count and 2 stops at the first. An index search
  // returns records in key order, a scan in physical order.
  static std::vector<std::int32_t> Matched(TUlvoDataset& ds, const TSearchOperation& o, std::uint8_t options,
                                           std::uint8_t mode = 0) {
    // No vector size equals -1, so a search that leaves the count untouched fails the check below.
    std::int32_t count = -1;
    std::vector<std::int32_t> records;
    ds.GetMatchedRecordsArray(o, options, count, records, mode);
    EXPECT_EQ(count, static_cast<std::int32_t>(records.size()));
    return records;
  }
  static std::vector<std::int32_t> Sorted(std::vector<std::int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
};

// Runs each combination of value, operator and options three ways: through an index, by a scan,
// and record by record. For S alone that is 7 values x 8 operators x 4 option sets = 224
// conditions.
TEST_F(Search, IndexAndScanAgree) {
  MakeTables();
  TUlvoDataset& indexed = Open("I");
  TUlvoDataset& plain = Open("P");
  struct TFieldCase {
    std::string Field;
    std::vector<std::string> Values;  // below, equal, between, above, '', prefix
    std::vector<std::uint8_t> Options;
  };
  // For DT the middle values are placed against the rows: 45000.25 equals records 0 and 3, while
  // 45000.75 falls between them and the 45001.0 of records 1 and 6.
  const std::vector<TFieldCase> cases = {
      {"S", {"A", "Abc", "Abcd", "zzz", "", "ab", "M"}, {0, kCI, kExact, kCI | kExact}},
      {"W", {"A", "Abc", "Abcd", "zzz", "", "ab", "M"}, {0, kCI, kExact, kCI | kExact}},
      {"N", {"-10", "5", "6", "100", ""}, {0, kExact}},
      {"F", {"-5", rtl::FloatToStr(1.5), "2", "99", ""}, {0, kExact}},
      {"DT",
       {rtl::DateTimeToStr(100.0), rtl::DateTimeToStr(45000.25), rtl::DateTimeToStr(45000.75),
        rtl::DateTimeToStr(60000.0), ""},
       {0}},
  };
  const std::uint8_t ops[] = {soEqual, soNotEqual, soLessEqual, soGreaterEqual, soLess, soGreater, soIsNull,
                              soIsNotNull};
  for (const TFieldCase& c : cases) {
    for (const std::string& value : c.Values) {
      for (const std::uint8_t op : ops) {
        for (const std::uint8_t options : c.Options) {
          SCOPED_TRACE(c.Field + " op " + std::to_string(op) + " '" + value + "' options " + std::to_string(options));
          const TSearchOperation a = Op(indexed, c.Field, op, value, options);
          const TSearchOperation b = Op(plain, c.Field, op, value, options);
          ASSERT_GE(indexed.FindIndexForFields(c.Field, "", (options & kCI) == 0), 0);
          ASSERT_EQ(plain.FindIndexForFields(c.Field, "", (options & kCI) == 0), -1);
          const std::vector<std::int32_t> viaIndex = Matched(indexed, a, options);
          // Only the index result is sorted. The scan must already deliver ascending record
          // numbers, so this checks its order as well.
          EXPECT_EQ(Sorted(viaIndex), Matched(plain, b, options));
          // The single-record test agrees with both.
          std::vector<std::int32_t> single;
          for (std::int32_t r = 0; r < 8; ++r) {
            if (indexed.IsRecordMatches(a, options, indexed.DataManager()->GetRecordBuffer(r))) single.push_back(r);
          }
          EXPECT_EQ(Sorted(viaIndex), single);
        }
      }
    }
  }
}

TEST_F(Search, IndexPathOrderAndEdges) {
  MakeTables();
  TUlvoDataset& ds = Open("I");
  const std::int32_t byS = ds.FindIndexForFields("S", "", true);
  // The test reads the index's order directly below, so the index is prepared before that.
  ds.PrepareIndex(byS);
  std::vector<std::int32_t> order;
  for (std::int32_t p = 0; p < 8; ++p) order.push_back(ds.DataManager()->Indexes().Order(byS).Item(p));
  // Record 4 holds M: "< 'M'" gives the records before it in index order,
  // the nulls (2, 6) first; "> 'M'" those after it, no null.
  const auto m = std::find(order.begin(), order.end(), 4);
  // The index order is the expected result itself, so a correct set in the wrong order fails too.
  const std::vector<std::int32_t> less = Matched(ds, Op(ds, "S", soLess, "M", kExact), kExact);
  EXPECT_EQ(less, std::vector<std::int32_t>(order.begin(), m));
  ASSERT_GE(less.size(), 2u);
  // Sorted because the order of the two nulls among themselves is not part of the expectation.
  EXPECT_EQ(Sorted({less[0], less[1]}), (std::vector<std::int32_t>{2, 6}));
  // Starting at m + 1 leaves out record 4 itself, since the comparison is strict.
  EXPECT_EQ(Matched(ds, Op(ds, "S", soGreater, "M", kExact), kExact), std::vector<std::int32_t>(m + 1, order.end()));
  // Prefix: 'Ab' without the exact bit also takes Abc (and abc/abd without case).
  EXPECT_EQ(Sorted(Matched(ds, Op(ds, "S", soEqual, "Ab"), 0)), (std::vector<std::int32_t>{0, 3}));
  EXPECT_EQ(Matched(ds, Op(ds, "S", soEqual, "Ab", kExact), kExact), std::vector<std::int32_t>{3});
  EXPECT_EQ(Sorted(Matched(ds, Op(ds, "S", soEqual, "Ab", kCI), kCI)), (std::vector<std::int32_t>{0, 1, 3, 7}));
  // '' compiles as a null comparison.
  EXPECT_EQ(Sorted(Matched(ds, Op(ds, "S", soEqual, ""), 0)), (std::vector<std::int32_t>{2, 6}));
  // Eight rows less the two with a null S leave 6.
  EXPECT_EQ(Matched(ds, Op(ds, "S", soNotEqual, ""), 0).size(), 6u);
  // Modes: count only sizes, first only takes the first in index order.
  const TSearchOperation five = Op(ds, "N", soEqual, "5");
  // Records 0, 3 and 7 hold 5. Only the size is checked in this mode, not the contents.
  EXPECT_EQ(Matched(ds, five, 0, 1).size(), 3u);
  const std::vector<std::int32_t> first = Matched(ds, five, 0, 2);
  ASSERT_EQ(first.size(), 1u);
  EXPECT_EQ(first[0], Matched(ds, five, 0)[0]);
  // LIKE never reaches the index search.
  TSearchOperation like = Op(ds, "S", soLike, "A%");
  // Compiling the LIKE condition succeeds; the error comes from running it through
  // GetMatchedRecordsArray.
  EXPECT_EQ(Raised([&] { Matched(ds, like, 0); }),
            "TUlvoDataSet.GetMatchedRecordsArray - Like operator is not supported in GetMatchedRecordsArray procedure.");
  // Only the operator is overwritten, so the field number and value buffer stay valid and the
  // error can come from nothing but the operator.
  like.Operator = 10;
  EXPECT_EQ(Raised([&] { ds.IsRecordMatches(like, 0, ds.DataManager()->GetRecordBuffer(0)); }),
            "TUlvoDataSet.IsRecordMatches - Unsupported search operation in TUlvoDataSet.IsRecordMatches");
}

// The two extremes of "not equal" on an index: the equal keys fill all of it, or there are none.
TEST_F(Search, NotEqualOverWholeTable) {
  CreateTable("T", {Fld("N", ftInteger)}, {Idx("ByN", "N")});
  AppendRows("T", {{I32(5)}, {I32(5)}, {I32(5)}});
  TUlvoDataset& ds = Open("T");
  EXPECT_TRUE(Matched(ds, Op(ds, "N", soNotEqual, "5"), 0).empty());
  const std::int32_t byN = ds.FindIndexForFields("N", "", true);
  std::vector<std::int32_t> order;
  for (std::int32_t p = 0; p < 3; ++p) order.push_back(ds.DataManager()->Indexes().Order(byN).Item(p));
  // No key is 4, so nothing is left out, and the unsorted comparison requires all three records in
  // index order.
  EXPECT_EQ(Matched(ds, Op(ds, "N", soNotEqual, "4"), 0), order);
}

TEST_F(Search, EmptyTableMatchesNothing) {
  CreateTable("E", {Fld("S", ftString, 10), Fld("M", ftMemo)}, {Idx("ByS", "S")});
  TUlvoDataset& ds = Open("E");
  // One bit per record, so an empty table takes an array of size 0, and it must still be 0 after
  // every operator.
  TBitsArray matches(0);
  for (const auto& [field, op, text] : std::vector<std::tuple<std::string, std::uint8_t, std::string>>{
           {"S", soEqual, "x"}, {"S", soNotEqual, "x"}, {"S", soLike, "%"}, {"M", soNotLike, "x"}}) {
    const TSearchOperation o = Op(ds, field, op, text);
    ds.MatchSearchOperation(o, 0, matches);
    // LIKE and NOT LIKE raise in GetMatchedRecordsArray, so they are run only through
    // MatchSearchOperation.
    if (op != soLike && op != soNotLike) {
      EXPECT_TRUE(Matched(ds, o, 0).empty());
    }
  }
  EXPECT_EQ(matches.Size(), 0);
}

TEST_F(Search, CaseInsensitiveSearchScansWithoutCaseInsensitiveIndex) {
  CreateTable("T", {Fld("S", ftString, 10)}, {Idx("ByS", "S")});
  // The append order differs from the key order, so the result's order shows which path the search
  // took.
  AppendRows("T", {{Str("b")}, {Str("A")}, {Str("a")}, {Str("B")}});
  TUlvoDataset& ds = Open("T");
  EXPECT_EQ(ds.FindIndexForFields("S", "", false), -1);
  // A scan gives physical order; the index would give A, a first.
  EXPECT_EQ(Matched(ds, Op(ds, "S", soGreaterEqual, "a", kExact | kCI), kExact | kCI),
            (std::vector<std::int32_t>{0, 1, 2, 3}));
  EXPECT_EQ(Matched(ds, Op(ds, "S", soEqual, "B", kExact | kCI), kExact | kCI), (std::vector<std::int32_t>{0, 3}));
}

TEST_F(Search, LikeOnTextAndMemo) {
  CreateTable("L", {Fld("S", ftString, 10), Fld("W", ftWideString, 20), Fld("M", ftMemo), Fld("N", ftInteger)});
  AppendRows("L", {{Str("Apfel"), Wide(u"Apfel"), Blob("rote Birne"), I32(1)},
                   {Str("birne"), Wide(u"birne"), Blob("gelber Apfel"), I32(2)},
                   {Null(), Null(), Null(), I32(3)}});
  TUlvoDataset& ds = Open("L");
  struct TCase {
    std::string Field;
    std::uint8_t Op;
    std::string Pattern;
    std::uint8_t Options;
    // A null satisfies neither LIKE nor NOT LIKE: S not like 'Ap%' gives record 1 but not record
    // 2, and W not like '%e%' gives nothing, as both Apfel and birne contain an e.
    std::vector<std::int32_t> Expected;
  } const cases[] = {
      {"S", soLike, "Ap%", 0, {0}},         {"S", soLike, "ap%", 0, {}},
      {"S", soLike, "ap%", kCI, {0}},       {"S", soNotLike, "Ap%", 0, {1}},
      {"W", soLike, "_irne", 0, {1}},       {"W", soNotLike, "%e%", 0, {}},
      {"M", soLike, "%Apfel", 0, {1}},      {"M", soLike, "%birne", kCI, {0}},
      {"M", soNotLike, "%Apfel", 0, {0}},  // the null memo satisfies neither
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Field + " " + c.Pattern);
    const TSearchOperation o = Op(ds, c.Field, c.Op, c.Pattern);
    // A new array for each case, so no mark from the case before can remain.
    TBitsArray matches(3);
    ds.MatchSearchOperation(o, c.Options, matches);
    std::vector<std::int32_t> marked, single;
    for (std::int32_t r = 0; r < 3; ++r) {
      if (matches.GetValue(r) != 0) marked.push_back(r);
      if (ds.IsRecordMatches(o, c.Options, ds.DataManager()->GetRecordBuffer(r))) single.push_back(r);
    }
    EXPECT_EQ(marked, c.Expected);
    EXPECT_EQ(single, c.Expected);
  }
  // Here the error comes already while the condition is compiled, before any record is looked at.
  EXPECT_EQ(Raised([&] { Op(ds, "N", soLike, "1%"); }),
            "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!");
}

TEST_F(Search, SingleRecordPrefixFollowsPartialFlag) {
  CreateTable("T", {Fld("S", ftString, 10)});
  AppendRows("T", {{Str("Abc")}});
  TUlvoDataset& ds = Open("T");
  // Without options Op sets Partial to 1, so Ab may match the start of Abc.
  TSearchOperation o = Op(ds, "S", soEqual, "Ab");
  const std::uint8_t* rec = ds.DataManager()->GetRecordBuffer(0);
  EXPECT_TRUE(ds.IsRecordMatches(o, kExact, rec));  // Partial decides, not the options
  o.Partial = 0;
  // Options 0 would allow a prefix, yet with Partial at 0 the record no longer matches.
  EXPECT_FALSE(ds.IsRecordMatches(o, 0, rec));
}

TEST_F(Search, LocateDrivesByIndexedFieldAndHonoursOptions) {
  CreateTable("T", {Fld("S", ftString, 10), Fld("N", ftInteger)}, {Idx("ByS", "S")});
  AppendRows("T", {{Str("Abc"), I32(1)}, {Str("Abc"), I32(2)}, {Str("Xy"), I32(2)}, {Str("ab"), I32(3)}});
  TUlvoDataset& ds = Open("T");
  const std::uint8_t exact = kExact;
  using V = rtl::Variant;
  // S alone fits records 0 and 1; N = 2 rules out record 0. The result is a record number, or -1
  // when nothing fits.
  EXPECT_EQ(ds.PrepareAndLocate("S;N", {V("Abc"), V(2)}, exact, soEqual), 1);
  EXPECT_EQ(ds.PrepareAndLocate("N", {V(2)}, exact, soEqual), 1);  // no index: visible order
  // Each key value must fit the same record: Xy is only in record 2, whose N is 2.
  EXPECT_EQ(ds.PrepareAndLocate("S;N", {V("Xy"), V(1)}, exact, soEqual), -1);
  EXPECT_EQ(ds.PrepareAndLocate("S;N", {V("Abc"), V::Null()}, exact, soEqual), -1);
  // loPartialKey: Ab finds Abc; without it it does not.
  EXPECT_EQ(ds.PrepareAndLocate("S", {V("Ab")}, 0, soEqual), 0);
  EXPECT_EQ(ds.PrepareAndLocate("S", {V("Ab")}, exact, soEqual), -1);
  // ByS is case-sensitive, so this search has no index to use and still finds ab in record 3.
  EXPECT_EQ(ds.PrepareAndLocate("S", {V("AB")}, kCI | exact, soEqual), 3);
  // Only records visible under the filter are candidates.
  ds.SetFilter("N > 1");
  ds.Filtered(true);
  // The filter hides record 0, which an unfiltered search for Abc would give, so record 1 comes
  // first. N = 1 exists only in record 0 and is therefore not found next.
  EXPECT_EQ(ds.PrepareAndLocate("S", {V("Abc")}, exact, soEqual), 1);
  EXPECT_EQ(ds.PrepareAndLocate("N", {V(1)}, exact, soEqual), -1);
  ds.Filtered(false);
  // An unassigned variant is an error, unlike the Null variant above, which is accepted and simply
  // finds nothing.
  EXPECT_EQ(Raised([&] { ds.PrepareAndLocate("S", {V()}, exact, soEqual); }),
            "TUlvoDataset.PrepareAndLocate - Unsupported variant type 0");
  EXPECT_EQ(Raised([&] { ds.PrepareAndLocate("Q", {V(1)}, exact, soEqual); }),
            "Error in TUlvoDataManager.InternalGetFieldNo - field \"Q\" not found!");
}

TEST_F(Search, LocateManyCandidatesTakesFirstVisible) {
  CreateTable("T", {Fld("S", ftString, 10), Fld("N", ftInteger)}, {Idx("ByN", "N")});
  std::vector<TRow> rows;
  // N is 0 for i = 0, 3, ... 27, ten rows; the odd ones among them, 3, 9, 15, 21 and 27, hold y.
  for (int i = 0; i < 30; ++i) rows.push_back({Str(i % 2 == 0 ? "x" : "y"), I32(i % 3)});
  AppendRows("T", rows);
  TUlvoDataset& ds = Open("T");
  // Makes ByN the visible order, and the expected record is the first match in that order.
  ds.OpenIndex("ByN");
  // N = 0 matches 10 records (more than 9), S = 'y' half of them.
  const std::int32_t r = ds.PrepareAndLocate("N;S", {rtl::Variant(0), rtl::Variant("y")}, kExact, soEqual);
  ASSERT_GE(r, 0);
  // Finds the expected record independently, by walking the visible records and reading the raw
  // buffers up to the first match.
  for (const std::int32_t v : ds.VisibleRecords()) {
    const std::uint8_t* rec = ds.DataManager()->GetRecordBuffer(v);
    std::int32_t n = 0;
    // N is the second field, hence offset 1 in the list. S starts the record, so rec[0] is its
    // first character.
    std::memcpy(&n, rec + ds.DataManager()->Geometry().FieldOffsets[1], 4);
    if (n == 0 && rec[0] == 'y') {
      EXPECT_EQ(v, r);
      break;
    }
  }
}

TEST_F(Search, TypedLocateValues) {
  CreateTable("T", {Fld("F", ftFloat), Fld("DT", ftDateTime), Fld("N", ftInteger)},
              {Idx("ByF", "F"), Idx("ByDT", "DT")});
  // In doubles 0.1 + 0.2 is slightly more than 0.3, so the two rows differ only in the last digits
  // and a key rounded through short text could not tell them apart.
  const double sum = 0.1 + 0.2;
  // Noon plus 345 ms on day 45000. The other row holds noon exactly, so a value cut to whole
  // seconds would find the wrong record.
  const rtl::TDateTime withMs = 45000.0 + (12 * 3600000.0 + 345) / 86400000.0;
  AppendRows("T", {{F64(0.3), DateTime(45000.5), I32(7)}, {F64(sum), DateTime(withMs), I32(8)}});
  TUlvoDataset& ds = Open("T");
  using V = rtl::Variant;
  EXPECT_EQ(ds.PrepareAndLocate("F", {V(sum)}, kExact, soEqual), 1);
  EXPECT_EQ(ds.PrepareAndLocate("F", {V(0.3)}, kExact, soEqual), 0);
  EXPECT_EQ(ds.PrepareAndLocate("DT", {V::FromDateTime(withMs)}, kExact, soEqual), 1);
  // Integer fields go through the text: "8" and 8.0 find, 7.5 does not convert.
  EXPECT_EQ(ds.PrepareAndLocate("N", {V("8")}, kExact, soEqual), 1);
  EXPECT_EQ(ds.PrepareAndLocate("N", {V(8.0)}, kExact, soEqual), 1);
  // Only the fact that an error is raised is checked, not its text.
  EXPECT_NE(Raised([&] { ds.PrepareAndLocate("N", {V(7.5)}, kExact, soEqual); }), "");
}

}  // namespace
}  // namespace db::testing
