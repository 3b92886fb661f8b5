// The visible-record list: the Filter text and its options, the moments it
// is compiled, the SQL filter, DISTINCT, the row limit, the current record
// across a rebuild, the filter event and the SQL engine's own list; key
// ranges: their bounds, key editing and how long a range lasts.
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/row_filter.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"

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

// Txt of the rows of the ranged table, by physical number.
const char* const kRangedTxt[] = {"a1", "a2", "b1", "b2", "b3", "c1", "n5"};

// One bound of a key range: the values typed into the key (unset fields stay
// null), the leading index fields it covers and whether it excludes equal keys.
struct TRangeKey {
  std::optional<std::string> Grp;
  std::optional<std::int32_t> Nr;
  std::int32_t FieldCount = 2;
  bool Exclusive = false;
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

  // R: Grp String 10, Nr Integer, Txt String 10 (kRangedTxt); index GrpNr on "Grp;Nr".
  // Order: 6 (null,5), 0 (A,1), 1 (A,2), 2 (B,1), 3 (B,2), 4 (B,3), 5 (C,1).
  TUlvoDataset& OpenRanged(bool withRows = true) {
    CreateTable("R", {Fld("Grp", ftString, 10), Fld("Nr", ftInteger), Fld("Txt", ftString, 10)},
                {Idx("GrpNr", "Grp;Nr")});
    if (withRows) {
      AppendRows("R", {{Str("A"), I32(1), Str(kRangedTxt[0])},
                       {Str("A"), I32(2), Str(kRangedTxt[1])},
                       {Str("B"), I32(1), Str(kRangedTxt[2])},
                       {Str("B"), I32(2), Str(kRangedTxt[3])},
                       {Str("B"), I32(3), Str(kRangedTxt[4])},
                       {Str("C"), I32(1), Str(kRangedTxt[5])},
                       {Null(), I32(5), Str(kRangedTxt[6])}});
    }
    TUlvoDataset& ds = Open("R");
    ds.OpenIndex("GrpNr");
    return ds;
  }
  // Types the key into the range start (buffer 1) or end (buffer 2); the
  // field count and the exclusive byte have no public property and are set
  // in the key buffer itself.
  static void SetBound(TUlvoDataset& ds, std::int32_t buffer, const TRangeKey& key) {
    if (buffer == 1) {
      ds.SetRangeStart();
    } else {
      ds.SetRangeEnd();
    }
    if (key.Grp) ds.FieldByName("Grp").SetAsString(*key.Grp);
    if (key.Nr) ds.FieldByName("Nr").SetAsInteger(*key.Nr);
    ds.Post();
    ds.KeyBuffers(buffer)->FieldCount = key.FieldCount;
    ds.KeyBuffers(buffer)->Exclusive = key.Exclusive ? 1 : 0;
  }
  static void SetRange(TUlvoDataset& ds, const TRangeKey& start, const TRangeKey& end) {
    SetBound(ds, 1, start);
    SetBound(ds, 2, end);
    ds.ApplyRange();
  }
};

TEST_F(FilterRange, NoRestrictionShowsTheIndexOrder) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  ds.OpenIndex("ByName");
  EXPECT_EQ(ds.VisibleRecords(), IndexOrder(ds));
  EXPECT_EQ(ds.RecordCount(), 5);
}

// An unrestricted list is read from the index order (no copy) while the
// dataset only reads; its own writes copy it first, so each write leaves
// exactly the order, and another dataset's writes are seen at the next read.
TEST_F(FilterRange, UnrestrictedListUnderWrites) {
  MakeDefault();
  TUlvoDataset& ds = Open("T");
  ds.OpenIndex("ByName");
  const auto walk = [&] {
    std::vector<std::int32_t> walked;
    for (ds.First(); !ds.Eof(); ds.Next()) walked.push_back(ds.PhysRecNoAt(ds.CurrentPos()));
    return walked;
  };
  EXPECT_TRUE(ds.RecordListDeferred());
  EXPECT_EQ(walk(), IndexOrder(ds));
  ds.Last();
  ds.Prior();
  EXPECT_EQ(ds.PhysRecNoAt(ds.CurrentPos()), IndexOrder(ds)[3]);
  EXPECT_TRUE(ds.RecordListDeferred()) << "reads leave the order uncopied";

  // Each write, made right after a rebuild: the list is the new order, and
  // the written record is the current one.
  const struct {
    const char* label;
    std::function<void()> write;
    const char* currentName;  // nullptr: not checked
    int count;
  } writes[] = {
      {"append", [&] {
         ds.Append();
         ds.FieldByName("Name").SetAsString("Aa");
         ds.FieldByName("Nr").SetAsInteger(6);
         ds.Post();
       }, "Aa", 6},
      {"edit that moves the record", [&] {
         ds.First();
         ds.Edit();
         ds.FieldByName("Name").SetAsString("zz");
         ds.Post();
       }, "zz", 6},
      {"delete", [&] {
         ds.Last();
         ds.Delete();
       }, nullptr, 5},
  };
  for (const auto& w : writes) {
    ds.RebuildRecordList();
    ASSERT_TRUE(ds.RecordListDeferred()) << w.label;
    w.write();
    EXPECT_FALSE(ds.RecordListDeferred()) << w.label;
    EXPECT_EQ(ds.VisibleRecords(), IndexOrder(ds)) << w.label;
    EXPECT_EQ(ds.RecordCount(), w.count) << w.label;
    if (w.currentName != nullptr) {
      EXPECT_EQ(ds.FieldByName("Name").AsString(), w.currentName) << w.label;
    }
  }

  // Another dataset's append while this one's list is deferred.
  ds.RebuildRecordList();
  TUlvoDataset& other = Open("T");
  other.Append();
  other.FieldByName("Name").SetAsString("B");
  other.Post();
  EXPECT_EQ(ds.RecordCount(), 6);
  EXPECT_EQ(walk(), IndexOrder(ds));
  EXPECT_EQ(ds.VisibleRecords(), IndexOrder(ds));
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

// --- Key ranges -------------------------------------------------------------------

TEST_F(FilterRange, KeyRangeBounds) {
  TUlvoDataset& ds = OpenRanged();
  const auto grp = [](const char* g, bool exclusive = false) { return TRangeKey{g, {}, 1, exclusive}; };
  const auto key = [](const char* g, std::int32_t nr, bool exclusive = false) { return TRangeKey{g, nr, 2, exclusive}; };
  struct TCase {
    std::string Name;
    TRangeKey Start, End;
    std::vector<std::int32_t> Expected;  // physical numbers in visible order
  } const cases[] = {
      {"one leading field, both inclusive", grp("B"), grp("B"), {2, 3, 4}},
      {"exclusive start skips every equal key", grp("A", true), grp("B"), {2, 3, 4}},
      {"exclusive end skips every equal key", grp("A"), grp("C", true), {0, 1, 2, 3, 4}},
      {"both fields inclusive", key("A", 2), key("B", 2), {1, 2, 3}},
      {"both fields exclusive", key("A", 2, true), key("B", 2, true), {2}},
      {"bounds between stored keys", key("A", 3), key("B", 0), {}},
      {"bounds between stored keys, wider", grp("Aa"), grp("Bb"), {2, 3, 4}},
      {"start after end", grp("C"), grp("A"), {}},
      {"exclusive start equal to the last key", key("C", 1, true), grp("Z"), {}},
      {"start after every record", grp("Z"), grp("Z"), {}},
      {"null bounds take only the nulls", TRangeKey{{}, {}, 1}, TRangeKey{{}, {}, 1}, {6}},
      {"end before every record", TRangeKey{{}, {}, 0}, TRangeKey{{}, 1, 2}, {}},
      {"null start takes the nulls", TRangeKey{{}, {}, 1}, grp("A"), {6, 0, 1}},
      // Two fields with the second unset: it is null, below every Nr.
      {"unset second field is null", key("B", 0), TRangeKey{"B", {}, 2}, {}},
      {"unset second field in the start only", TRangeKey{"B", {}, 2}, grp("B"), {2, 3, 4}},
      {"no field compared: everything", TRangeKey{{}, {}, 0}, TRangeKey{{}, {}, 0}, {6, 0, 1, 2, 3, 4, 5}},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Name);
    SetRange(ds, c.Start, c.End);
    EXPECT_TRUE(ds.RangeActive());
    EXPECT_EQ(ds.VisibleRecords(), c.Expected);
    EXPECT_EQ(ds.RecordCount(), static_cast<int>(c.Expected.size()));
    // ApplyRange goes to the first record of the range.
    if (!c.Expected.empty()) {
      EXPECT_EQ(ds.FieldByName("Txt").AsString(), kRangedTxt[c.Expected[0]]);
    }
  }
}

TEST_F(FilterRange, KeyRangeOnEmptyTable) {
  TUlvoDataset& ds = OpenRanged(false);
  SetRange(ds, TRangeKey{{}, {}, 0}, TRangeKey{{}, {}, 0});
  EXPECT_EQ(ds.VisibleCount(), 0);
  EXPECT_TRUE(ds.Eof());
}

TEST_F(FilterRange, KeyEditingGoesToTheKeyBuffer) {
  TUlvoDataset& ds = OpenRanged();
  ds.First();
  ASSERT_EQ(ds.FieldByName("Txt").AsString(), "n5");
  ds.SetRangeStart();
  EXPECT_EQ(ds.State(), ds::dsSetKey);
  // The key buffer was cleared: its fields read null, not the active record's.
  EXPECT_TRUE(ds.FieldByName("Nr").IsNull());
  ds.FieldByName("Grp").SetAsString("B");
  EXPECT_EQ(ds.FieldByName("Grp").AsString(), "B");
  // A field outside the current index: native 1086, the key keeps its values.
  try {
    ds.FieldByName("Txt").SetAsString("x");
    FAIL() << "no error";
  } catch (const UTblException& e) {
    EXPECT_EQ(e.NativeError(), 1086);
    EXPECT_NE(e.Message().find("Field 'Txt' is not indexed and cannot be modified"), std::string::npos);
  }
  EXPECT_EQ(ds.State(), ds::dsSetKey);
  ds.Post();
  EXPECT_EQ(ds.State(), ds::dsBrowse);
  EXPECT_EQ(ds.KeyBuffers(1)->Modified, 1);
  EXPECT_EQ(ds.FieldByName("Txt").AsString(), "n5");  // the active record again
  EXPECT_FALSE(ds.RangeActive());                       // not applied yet

  // A key edit without a change posts Modified 0; navigation ends a key edit too.
  ds.SetRangeEnd();
  ds.First();
  EXPECT_EQ(ds.State(), ds::dsBrowse);
  EXPECT_EQ(ds.KeyBuffers(2)->Modified, 0);

  // The record-id column belongs to index 0 only.
  ds.OpenDefaultIndex();
  ds.SetKey();
  EXPECT_THROW(ds.FieldByName("Grp").SetAsString("A"), UTblException);
  ds.Post();
}

TEST_F(FilterRange, KeyRangeLastsUntilCancelDefaultIndexOrReopen) {
  TUlvoDataset& ds = OpenRanged();
  const std::vector<std::int32_t> groupB{2, 3, 4};
  const auto applyB = [&] { SetRange(ds, TRangeKey{"B", {}, 1}, TRangeKey{"B", {}, 1}); };

  applyB();
  ds.Refresh();
  EXPECT_EQ(ds.VisibleRecords(), groupB);
  // Together with a filter both hold, and the range survives the filter going.
  ds.SetFilter("Nr >= 2");
  ds.Filtered(true);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{3, 4}));
  ds.Filtered(false);
  EXPECT_EQ(ds.VisibleRecords(), groupB);
  // A change through another dataset rebuilds the list within the range.
  AppendRows("R", {{Str("B"), I32(9), Str("b9")}, {Str("D"), I32(1), Str("d1")}});
  EXPECT_EQ(ds.RecordCount(), 4);
  EXPECT_EQ(ds.VisibleRecords(), (std::vector<std::int32_t>{2, 3, 4, 7}));

  // CancelRange shows everything and keeps the current record.
  ds.Last();
  ASSERT_EQ(ds.FieldByName("Txt").AsString(), "b9");
  ds.CancelRange();
  EXPECT_FALSE(ds.RangeActive());
  EXPECT_EQ(ds.RecordCount(), 9);
  EXPECT_EQ(ds.FieldByName("Txt").AsString(), "b9");

  applyB();
  ds.OpenDefaultIndex();
  EXPECT_FALSE(ds.RangeActive());
  EXPECT_EQ(ds.RecordCount(), 9);

  ds.OpenIndex("GrpNr");
  applyB();
  ds.Close();
  ds.Open();
  EXPECT_FALSE(ds.RangeActive());
  EXPECT_EQ(ds.RecordCount(), 9);
}

}  // namespace
}  // namespace db::testing
