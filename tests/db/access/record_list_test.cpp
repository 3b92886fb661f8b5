// The visible-record list: the Filter text and its options, the moments it
// is compiled, the SQL filter, DISTINCT, the row limit, the current record
// across a rebuild, the filter event and the SQL engine's own list.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/row_filter.h"
#include "db/storage/data_manager.h"
#include "db/storage/tbl_exception.h"

namespace db::testing {
namespace {

// An SQL filter: Name = the given text (null Names give null), or a fixed
// Integer value.
class TNameIs : public IRowFilter {
 public:
  explicit TNameIs(std::string name, bool integer = false) : name_(std::move(name)), integer_(integer) {}
  TTypedValue GetValue(TUlvoDataset& dataset) override {
    TTypedValue v;
    ++calls;
    if (integer_) {
      SetInteger(v, 1);
      return v;
    }
    const std::int32_t rec = dataset.EvaluatingRecNo();
    EXPECT_GE(rec, 0);
    const std::uint8_t* record = dataset.DataManager()->GetRecordBuffer(rec);
    if ((record[dataset.DataManager()->Geometry().NullBitmapOffset] & 1) != 0) {
      SetNull(v, ftBoolean);
    } else {
      SetBoolean(v, reinterpret_cast<const char*>(record) == name_);
    }
    return v;
  }
  int calls = 0;

 private:
  std::string name_;
  bool integer_;
};

class FilterRange : public DatasetTest {
 protected:
  // T: Name String 10 (field 0), Nr Integer; index ByName.
  void MakeTable(const std::vector<TRow>& rows) {
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Nr", ftInteger)}, {Idx("ByName", "Name")});
    AppendRows("T", rows);
  }
  void MakeDefault() {
    MakeTable({{Str("Abc"), I32(1)},
               {Str("Ab"), I32(2)},
               {Null(), I32(3)},
               {Str("O'Neil"), I32(4)},
               {Str("ab"), I32(5)}});
  }
  static std::vector<std::int32_t> Sorted(std::vector<std::int32_t> v) {
    std::sort(v.begin(), v.end());
    return v;
  }
  static std::vector<std::int32_t> IndexOrder(TUlvoDataset& ds) {
    ds.PrepareIndex(ds.CurrentIndex());
    std::vector<std::int32_t> order;
    const std::int32_t n = ds.DataManager()->TableHeader().RecordCount;
    for (std::int32_t p = 0; p < n; ++p) order.push_back(ds.DataManager()->Indexes().Order(ds.CurrentIndex()).Item(p));
    return order;
  }
  static std::vector<std::int32_t> Filtered(TUlvoDataset& ds, const std::string& text, ds::TFilterOptions options) {
    ds.Filtered(false);
    ds.SetFilter(text);
    ds.FilterOptions = options;
    ds.Filtered(true);
    return Sorted(ds.VisibleRecords());
  }
};

TEST_F(FilterRange, NoRestrictionShowsTheIndexOrder) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  ds.OpenIndex("ByName");
  EXPECT_EQ(ds.VisibleRecords(), IndexOrder(ds));
  EXPECT_EQ(ds.RecordCount(), 5);
}

TEST_F(FilterRange, FilterTexts) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  using O = ds::TFilterOptions;
  const O exact{ds::foNoPartialCompare};
  const O none{};
  const O ci{ds::foCaseInsensitive};
  struct TCase {
    std::string Text;
    O Options;
    std::vector<std::int32_t> Expected;
  } const cases[] = {
      {"Name = 'Ab'", none, {0, 1}},     // prefix
      {"Name = 'Ab'", exact, {1}},
      {"Name = 'Ab*'", none, {0, 1}},    // a trailing * is dropped
      {"Name = 'ab'", ci, {0, 1, 4}},
      {"Name = ''", none, {2}},          // is null
      {"Name <> ''", none, {0, 1, 3, 4}},
      {"Name = 'O''Neil'", exact, {3}},  // a doubled quote stands for itself
      {"Name is null or Nr >= 4", none, {2, 3, 4}},
      {"not (Nr < 2 or Nr > 3) and Name is not null", none, {1}},
      {"[Nr] = 5", none, {4}},
      {"Name like 'A%'", none, {0, 1}},
      {"Name like 'a%'", ci, {0, 1, 4}},
      {"   ", none, {0, 1, 2, 3, 4}},  // blank: everything
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    EXPECT_EQ(Filtered(ds, c.Text, c.Options), c.Expected);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.Expected.size()));
  }
}

TEST_F(FilterRange, FilterErrors) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  const std::vector<std::int32_t> before = ds.VisibleRecords();
  struct TCase {
    std::string Text;
    std::string Message;  // empty: any error
  } const cases[] = {
      {"Nr like '1%'", "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!"},
      {"Missing = 1", "Error in TUlvoDataManager.InternalGetFieldNo - field \"Missing\" not found!"},
      {"Name = 'abc", ""},
      {"Nr = x1", ""},
      {"Nr = 1.5.5", ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Text);
    ds.Filtered(false);
    ds.SetFilter(c.Text);
    const std::string raised = Raised([&] { ds.Filtered(true); });
    if (c.Message.empty()) {
      EXPECT_NE(raised, "");
    } else {
      EXPECT_EQ(raised, c.Message);
    }
    // Raised before the list is touched.
    EXPECT_EQ(ds.VisibleRecords(), before);
  }
  // A failing text met by a rebuild leaves the list empty; the next
  // rebuild compiles the corrected text.
  ds.SetFilter("Nr = 2");
  ds.Filtered(true);
  ds.SetFilter("Nr = ");
  EXPECT_NE(Raised([&] { ds.Refresh(); }), "");
  EXPECT_EQ(ds.VisibleCount(), 0);
  ds.SetFilter("Nr = 3");
  ds.Refresh();
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{2});
}

TEST_F(FilterRange, WhenFilterAndOptionsTakeEffect) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  EXPECT_EQ(Filtered(ds, "Name = 'ab'", {}), std::vector<std::int32_t>{4});
  // A new text waits for the next rebuild.
  ds.SetFilter("Nr = 1");
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{4});
  ds.Refresh();
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{0});
  // Options alone need Filtered set again.
  ds.SetFilter("Name = 'ab'");
  ds.Refresh();
  ds.FilterOptions = {ds::foCaseInsensitive};
  ds.Refresh();
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{4});
  ds.Filtered(true);
  EXPECT_EQ(Sorted(ds.VisibleRecords()), (std::vector<std::int32_t>{0, 1, 4}));

  // Opened with Filtered and the options already set: compiled with them.
  TUlvoDataset& other = Dataset("T");
  other.SetFilter("Name = 'ab'");
  other.FilterOptions = {ds::foCaseInsensitive};
  other.Filtered(true);
  other.Open();
  EXPECT_EQ(Sorted(other.VisibleRecords()), (std::vector<std::int32_t>{0, 1, 4}));
}

TEST_F(FilterRange, CurrentRecordAcrossRebuild) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  ds.First();
  ds.Next();
  ASSERT_GE(ds.CurrentPos(), 0);
  const std::int32_t current = ds.VisibleRecords()[static_cast<std::size_t>(ds.CurrentPos())];
  // A rebuild keeps the current record when it still passes ...
  ds.RebuildRecordList();
  ASSERT_GE(ds.CurrentPos(), 0);
  EXPECT_EQ(ds.VisibleRecords()[static_cast<std::size_t>(ds.CurrentPos())], current);
  // ... and loses it when it is filtered out.
  ds.SetRowLimit(-1, 0);
  ds.RebuildRecordList();
  EXPECT_EQ(ds.CurrentPos(), -1);
  EXPECT_EQ(ds.VisibleCount(), 0);
}

TEST_F(FilterRange, RowLimit) {
  MakeTable({{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}, {Str("d"), I32(4)}, {Str("e"), I32(5)}});
  TUlvoDataset& ds = Open("T");
  struct TCase {
    std::int32_t FirstRow, MaxRows;
    std::vector<std::int32_t> Expected;
  } const cases[] = {
      {3, 2, {2, 3}}, {0, 2, {0, 1}}, {1, 2, {0, 1}}, {-1, -1, {0, 1, 2, 3, 4}},
      {4, -1, {3, 4}}, {6, 3, {}}, {-1, 0, {}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.FirstRow) + "," + std::to_string(c.MaxRows));
    ds.SetRowLimit(c.FirstRow, c.MaxRows);
    ds.RebuildRecordList();
    EXPECT_EQ(ds.VisibleRecords(), c.Expected);
  }
  // Counted among the filter's matches.
  ds.SetRowLimit(2, 1);
  ds.SetFilter("Nr > 1");
  ds.Filtered(true);
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{2});
}

TEST_F(FilterRange, Distinct) {
  MakeTable({{Str("A"), I32(1)}, {Str("A"), I32(2)}, {Str("B"), I32(3)}, {Null(), I32(4)}, {Null(), I32(5)}});
  TUlvoDataset& ds = Open("T");
  ds.SetDistinctFields("Name");
  ASSERT_GE(ds.VisibleCount(), 0);
  EXPECT_EQ(ds.VisibleCount(), 3);
  // Each kept record is the first of its group in the DISTINCT index.
  const std::int32_t index = ds.FindIndexForFields("Name", "", true);
  ds.PrepareIndex(index);
  std::vector<std::int32_t> firsts;
  std::vector<std::int32_t> order;
  for (std::int32_t p = 0; p < 5; ++p) order.push_back(ds.DataManager()->Indexes().Order(index).Item(p));
  for (std::size_t p = 0; p < order.size(); ++p) {
    if (p == 0 || ds.CompareKeys(ds.DataManager()->GetRecordBuffer(order[p - 1]),
                                 ds.DataManager()->GetRecordBuffer(order[p]), 1, index) != 0) {
      firsts.push_back(order[p]);
    }
  }
  EXPECT_EQ(Sorted(ds.VisibleRecords()), Sorted(firsts));

  // Without a fitting index a temporary one is made.
  ds.SetDistinctFields("Nr;Name");
  EXPECT_EQ(ds.VisibleCount(), 5);
  EXPECT_GE(ds.FindIndexForFields("Nr;Name", "", true), 0);
}

TEST_F(FilterRange, SqlFilter) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  TNameIs ab("Ab");
  ds.SetFilterExpression(&ab);
  ds.RebuildRecordList();
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{1});
  EXPECT_EQ(ab.calls, 5);  // every record, whatever the other restrictions
  EXPECT_EQ(ds.EvaluatingRecNo(), -1);
  // Together with the filter: both must hold.
  ds.SetFilter("Nr > 1");
  ds.Filtered(true);
  EXPECT_EQ(ds.VisibleRecords(), std::vector<std::int32_t>{1});
  ds.SetFilter("Nr > 2");
  ds.Refresh();
  EXPECT_EQ(ds.VisibleCount(), 0);

  TNameIs integer("", true);
  ds.SetFilterExpression(&integer);
  try {
    ds.RebuildRecordList();
    FAIL() << "no error";
  } catch (const UTblException& e) {
    EXPECT_EQ(e.NativeError(), 54);
    EXPECT_NE(e.Message().find("Filter expression should be Boolean. Filter type = 3"), std::string::npos);
  }
  EXPECT_EQ(ds.EvaluatingRecNo(), -1);
  ds.SetFilterExpression(nullptr);
  ds.Filtered(false);
  EXPECT_EQ(ds.VisibleCount(), 5);
}

TEST_F(FilterRange, FilterEventIsNotPartOfTheList) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  ds.OnFilterRecord = [](ds::TDataSet& d, bool& accept) { accept = d.FieldByName("Nr").AsInteger() != 3; };
  ds.Filtered(true);
  EXPECT_EQ(ds.RecordCount(), 5);
  int walked = 0;
  for (ds.First(); !ds.Eof(); ds.Next()) ++walked;
  EXPECT_EQ(walked, 4);
}

TEST_F(FilterRange, DatasetRecordListFromTheSqlEngine) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  const std::int32_t pos = ds.CurrentPos();
  const std::int32_t stamp = ds.ChangeStamp();
  ds.SetDatasetRecordList({4, 0});
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{4, 0}));
  EXPECT_EQ(ds.CurrentPos(), pos);
  EXPECT_EQ(ds.ChangeStamp(), stamp);
}

}  // namespace
}  // namespace db::testing
