// The SQL filter of a rebuild: what its field reads see, and which records
// it is evaluated on when it reports equalities an index can serve.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/row_filter.h"
#include "db/storage/values/tbl_exception.h"

namespace db::testing {
namespace {

// An SQL filter "Nr > limit" that reads Nr (storage field 1) through
// GetFieldValue and notes, per evaluated record, the value it read.
class TSqlFilterReadsNr : public IRowFilter {
 public:
  explicit TSqlFilterReadsNr(std::int32_t limit) : limit_(limit) {}
  TTypedValue GetValue(TUlvoDataset& dataset) override {
    TTypedValue nr;
    dataset.GetFieldValue(nr, 1, false);
    TTypedValue v;
    if (nr.IsNull) {
      SetNull(v, ftBoolean);
    } else {
      Seen[dataset.EvaluatingRecNo()] = AsInteger(nr);
      SetBoolean(v, AsInteger(nr) > limit_);
    }
    return v;
  }
  std::map<std::int32_t, std::int32_t> Seen;  // physical record -> Nr read

 private:
  std::int32_t limit_;
};

class SqlFilterReads : public DatasetTest {};

TEST_F(SqlFilterReads, FieldReadsOfARebuildSeeTheEvaluatedRecord) {
  CreateTable("T", {Fld("Name", ftString, 10), Fld("Nr", ftInteger)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("d"), I32(40)}, {Str("a"), I32(10)}, {Str("c"), I32(30)}, {Null(), Null()},
                   {Str("b"), I32(20)}});
  const std::map<std::int32_t, std::int32_t> stored = {{0, 40}, {1, 10}, {2, 30}, {4, 20}};

  // While the dataset opens: no active record exists yet.
  TSqlFilterReadsNr over15(15);
  TUlvoDataset& ds = Dataset("T");
  ds.SetFilterExpression(&over15);
  ds.Open();
  EXPECT_EQ(over15.Seen, stored);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{0, 2, 4}));

  // On an open dataset standing on a record: the reads do not see it.
  ds.OpenIndex("ByName");
  ds.Last();
  ASSERT_EQ(ds.FieldByName("Nr").AsInteger(), 40);
  TSqlFilterReadsNr over25(25);
  ds.SetFilterExpression(&over25);
  ds.RebuildRecordList();
  EXPECT_EQ(over25.Seen, stored);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{2, 0}));
  // Afterwards reads show the current record again.
  TTypedValue nr;
  ds.GetFieldValue(nr, 1, true);
  EXPECT_EQ(AsInteger(nr), 40);

  // A record changed through another dataset is read afresh, not from an
  // earlier rebuild's copy.
  TUlvoDataset& other = Open("T");
  other.OpenIndex("ByName");
  other.First();
  other.Next();  // after the null Name
  other.Edit();
  other.FieldByName("Nr").SetAsInteger(50);  // "a", record 1
  other.Post();
  over25.Seen.clear();
  ds.RebuildRecordList();
  EXPECT_EQ(over25.Seen.at(1), 50);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{1, 2, 0}));
}


// --- Candidates from the equalities the filter reports ---------------------------------

// One shot of the ranged table, as stored: Ord Integer (field 0; null every
// 97th row), Lvl Integer (field 1), Name String 10 (field 2; case variants),
// Val Float (field 3).
struct TSqlFilterShot {
  std::optional<std::int32_t> Ord;
  std::int32_t Lvl;
  std::string Name;
  double Val;
  std::int32_t Id;  // record id
};

// One conjunct "field = constant" of the fake filter; make fills the constant.
struct TSqlFilterTerm {
  std::int32_t FieldNo;
  std::function<void(TTypedValue&)> make;
};

double SqlFilterNumber(const TTypedValue& v) {
  switch (v.FieldType) {
    case ftSmallint: { std::int16_t x; std::memcpy(&x, v.Data, 2); return x; }
    case ftWord: { std::uint16_t x; std::memcpy(&x, v.Data, 2); return x; }
    case ftInteger:
    case ftAutoInc: { std::int32_t x; std::memcpy(&x, v.Data, 4); return x; }
    case ftLargeint: { std::int64_t x; std::memcpy(&x, v.Data, 8); return static_cast<double>(x); }
    default: { double x; std::memcpy(&x, v.Data, 8); return x; }
  }
}

// A fake SQL filter: the AND of its terms, each read through GetFieldValue
// and compared as SQL would (a null operand gives null; texts exactly);
// reports the terms as equalities unless told not to, and counts evaluations.
class TSqlFilterTerms : public IRowFilter {
 public:
  explicit TSqlFilterTerms(std::vector<TSqlFilterTerm> terms) : terms_(std::move(terms)) {}
  TTypedValue GetValue(TUlvoDataset& dataset) override {
    ++Evaluations;
    TTypedValue result;
    if (NonBooleanUnless && !NonBooleanUnless(dataset)) {
      SetInteger(result, 1);
      return result;
    }
    bool all = true;
    for (const TSqlFilterTerm& t : terms_) {
      TTypedValue field, constant;
      dataset.GetFieldValue(field, t.FieldNo, false);
      t.make(constant);
      if (field.IsNull || constant.IsNull) {
        SetNull(result, ftBoolean);
        return result;
      }
      if (IsStringType(field.FieldType)) {
        all = all && AsString(field) == AsString(constant);
      } else {
        all = all && SqlFilterNumber(field) == SqlFilterNumber(constant);
      }
    }
    SetBoolean(result, all);
    return result;
  }
  std::vector<TColumnEquality> Equalities(TUlvoDataset&) override {
    std::vector<TColumnEquality> list;
    if (!Report) return list;
    for (const TSqlFilterTerm& t : terms_) {
      TColumnEquality e;
      e.FieldNo = t.FieldNo;
      t.make(e.Value);
      list.push_back(std::move(e));
    }
    return list;
  }
  bool Report = true;
  int Evaluations = 0;
  // When set: records it rejects make the value non-Boolean.
  std::function<bool(TUlvoDataset&)> NonBooleanUnless;

 private:
  std::vector<TSqlFilterTerm> terms_;
};

TSqlFilterTerm SqlFilterInt(std::int32_t fieldNo, std::int32_t value) {
  return {fieldNo, [value](TTypedValue& v) { SetInteger(v, value); }};
}
TSqlFilterTerm SqlFilterText(std::int32_t fieldNo, std::string value) {
  return {fieldNo, [value](TTypedValue& v) { SetString(v, value); }};
}

class SqlFilterRanges : public DatasetTest {
 protected:
  static constexpr int kShots = 4000;
  // Shots: indexes ByOrd (Ord), ByOrdLvl (Ord;Lvl), ByName (Name,
  // case-insensitive), ByVal (Val); none led by Lvl.
  TUlvoDataset& OpenShots() {
    CreateTable("Shots", {Fld("Ord", ftInteger), Fld("Lvl", ftInteger), Fld("Name", ftString, 10), Fld("Val", ftFloat)},
                {Idx("ByOrd", "Ord"), Idx("ByOrdLvl", "Ord;Lvl"), Idx("ByName", "Name", 0, "", "Name"),
                 Idx("ByVal", "Val")});
    const char* const names[] = {"ab", "AB", "Ab", "cd", "CD", "x"};
    std::vector<TRow> rows;
    for (int i = 0; i < kShots; ++i) {
      TSqlFilterShot shot{i % 97 == 0 ? std::nullopt : std::optional<std::int32_t>(i % 40), (i / 40) % 5,
                          names[(i / 7) % 6], static_cast<double>(i), 0};
      rows.push_back({shot.Ord ? I32(*shot.Ord) : Null(), I32(shot.Lvl), Str(shot.Name), F64(shot.Val)});
      shots.push_back(shot);
    }
    const std::vector<std::int32_t> ids = AppendRows("Shots", rows);
    for (int i = 0; i < kShots; ++i) shots[static_cast<std::size_t>(i)].Id = ids[static_cast<std::size_t>(i)];
    return Open("Shots");
  }
  // How many shots satisfy the predicate.
  int Count(const std::function<bool(const TSqlFilterShot&)>& predicate) const {
    int n = 0;
    for (const TSqlFilterShot& s : shots) n += predicate(s) ? 1 : 0;
    return n;
  }
  // The visible list with the filter reporting its equalities and with a
  // full pass (the same filter reporting none); the evaluations of the first.
  static int ListsAgree(TUlvoDataset& ds, TSqlFilterTerms& filter, std::vector<std::int32_t>* list = nullptr) {
    ds.SetFilterExpression(&filter);
    filter.Report = true;
    filter.Evaluations = 0;
    ds.RebuildRecordList();
    const std::vector<std::int32_t> ranged = ds.VisibleRecords();
    const int evaluations = filter.Evaluations;
    filter.Report = false;
    filter.Evaluations = 0;
    ds.RebuildRecordList();
    EXPECT_EQ(ranged, ds.VisibleRecords());
    if (list != nullptr) *list = ranged;
    ds.SetFilterExpression(nullptr);
    return evaluations;
  }
  std::vector<TSqlFilterShot> shots;
};

TEST_F(SqlFilterRanges, EvaluatedOnlyOnTheKeyRangeOfAFittingIndex) {
  TUlvoDataset& ds = OpenShots();
  const auto ord7 = [](const TSqlFilterShot& s) { return s.Ord == 7; };
  const auto lvl2 = [](const TSqlFilterShot& s) { return s.Lvl == 2; };
  const struct {
    const char* label;
    std::vector<TSqlFilterTerm> terms;
    int evaluations;  // with the equalities reported
    int visible;
  } cases[] = {
      {"indexed equality", {SqlFilterInt(0, 7)}, Count(ord7), Count(ord7)},
      {"no index led by the column: full pass", {SqlFilterInt(1, 2)}, kShots, Count(lvl2)},
      {"two equalities, the index on both",
       {SqlFilterInt(1, 2), SqlFilterInt(0, 7)},
       Count([&](const TSqlFilterShot& s) { return ord7(s) && lvl2(s); }),
       Count([&](const TSqlFilterShot& s) { return ord7(s) && lvl2(s); })},
      {"no record has the value", {SqlFilterInt(0, 40)}, 0, 0},
      {"a null constant never holds", {{0, [](TTypedValue& v) { SetNull(v, ftInteger); }}}, 0, 0},
      {"case-insensitive index: every case variant is a candidate",
       {SqlFilterText(2, "Ab")},
       Count([](const TSqlFilterShot& s) { return s.Name == "ab" || s.Name == "AB" || s.Name == "Ab"; }),
       Count([](const TSqlFilterShot& s) { return s.Name == "Ab"; })},
      {"SmallInt constant in an Integer column",
       {{0, [](TTypedValue& v) { SetSmallInt(v, 7); }}}, Count(ord7), Count(ord7)},
      {"whole Float constant in an Integer column",
       {{0, [](TTypedValue& v) { SetFloat(v, 7.0); }}}, Count(ord7), Count(ord7)},
      {"Integer constant in a Float column",
       {{3, [](TTypedValue& v) { SetInteger(v, 1234); }}}, 1, 1},
      {"fractional Float in an Integer column: no range",
       {{0, [](TTypedValue& v) { SetFloat(v, 7.5); }}}, kShots, 0},
      {"LargeInt beyond the Integer column: no range",
       {{0, [](TTypedValue& v) { SetLargeInt(v, std::int64_t{1} << 40); }}}, kShots, 0},
      {"text longer than the column: no range", {SqlFilterText(2, "abcdefghijk")}, kShots, 0},
      {"record id through the id index",
       {{-1, [this](TTypedValue& v) { SetInteger(v, shots[123].Id); }}}, 1, 1},
  };
  for (const auto& c : cases) {
    TSqlFilterTerms filter(c.terms);
    std::vector<std::int32_t> list;
    EXPECT_EQ(ListsAgree(ds, filter, &list), c.evaluations) << c.label;
    EXPECT_EQ(static_cast<int>(list.size()), c.visible) << c.label;
    EXPECT_EQ(filter.Evaluations, kShots) << c.label << ": the full pass";
  }
}

TEST_F(SqlFilterRanges, OtherRestrictionsNarrowTheCandidates) {
  TUlvoDataset& ds = OpenShots();
  const auto ord7 = [](const TSqlFilterShot& s) { return s.Ord == 7; };
  TSqlFilterTerms filter({SqlFilterInt(0, 7)});

  // The Filter text: only the candidates it kept are evaluated.
  ds.SetFilter("Lvl = 1");
  ds.Filtered(true);
  EXPECT_EQ(ListsAgree(ds, filter), Count([&](const TSqlFilterShot& s) { return ord7(s) && s.Lvl == 1; }));
  ds.Filtered(false);

  // A key range on the current index (Val 1000 to 2999).
  ds.OpenIndex("ByVal");
  for (const auto& [buffer, value] : {std::pair{1, 1000.0}, std::pair{2, 2999.0}}) {
    if (buffer == 1) {
      ds.SetRangeStart();
    } else {
      ds.SetRangeEnd();
    }
    ds.FieldByName("Val").SetAsFloat(value);
    ds.Post();
    ds.KeyBuffers(buffer)->FieldCount = 1;
  }
  ds.ApplyRange();
  std::vector<std::int32_t> list;
  EXPECT_EQ(ListsAgree(ds, filter, &list),
            Count([&](const TSqlFilterShot& s) { return ord7(s) && s.Val >= 1000 && s.Val <= 2999; }));
  EXPECT_EQ(static_cast<int>(list.size()), 50);
  // DISTINCT compares records outside the range too: all candidates run.
  ds.SetDistinctFields("Lvl");
  EXPECT_EQ(ListsAgree(ds, filter), Count(ord7));
  ds.SetDistinctFields("");
  ds.CancelRange();

  // The row limit under another order.
  ds.OpenIndex("ByName");
  ds.SetRowLimit(3, 10);
  EXPECT_EQ(ListsAgree(ds, filter, &list), Count(ord7));
  EXPECT_EQ(list.size(), 10u);
  ds.SetRowLimit(-1, -1);

  // An error only a non-candidate would raise is not raised.
  filter.NonBooleanUnless = [](TUlvoDataset& d) {
    TTypedValue ord;
    d.GetFieldValue(ord, 0, false);
    return !ord.IsNull && AsInteger(ord) == 7;
  };
  filter.Report = true;
  ds.SetFilterExpression(&filter);
  ds.RebuildRecordList();
  EXPECT_EQ(ds.VisibleCount(), Count(ord7));
  filter.Report = false;
  try {
    ds.RebuildRecordList();
    ADD_FAILURE() << "the full pass reads every record";
  } catch (const UTblException& e) {
    EXPECT_EQ(e.NativeError(), 54);
  }
  ds.SetFilterExpression(nullptr);
}

}  // namespace
}  // namespace db::testing
