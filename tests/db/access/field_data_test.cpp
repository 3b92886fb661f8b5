// Field data of TUlvoDataset: values read and written through the
// framework's fields and the SQL engine's typed values, nulls and the
// values that stand for null, values cut to their stored size, field
// numbers out of range, calculated fields, bookmarks by record id and the
// SQL projection with its native errors.
#include <cstring>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/string_list.h"

namespace db::testing {
namespace {

// Fixture shared by the tests below. MakeTable builds the table most of them use, and tests that
// need another shape create their own after calling Database().
class FieldData : public DatasetTest {
 protected:
  // T: Id (record id), Name String(10), Wide WideString(8 bytes), Born Date,
  // Stamp DateTime, Num Integer, Note Memo; indexed descending by Name.
  void MakeTable() {
    // The database has to exist before the table is created in it. Id is auto-incremented, so the
    // rows below give no value for it and their values start at Name.
    Database();
    CreateTable("T",
                {Fld("Id", ftAutoInc), Fld("Name", ftString, 10), Fld("Wide", ftWideString, 8),
                 Fld("Born", ftDate), Fld("Stamp", ftDateTime), Fld("Num", ftInteger), Fld("Note", ftMemo)},
                {Idx("ByName", "Name", ixDescending)});
    // The rows go in as alpha, gamma, beta, so append order differs from both name orders. Opened
    // without an index the cursor walks alpha, gamma, beta; through ByName it walks gamma, beta,
    // alpha. Beta carries the nulls, and its empty Blob also reads back as null.
    ids_ = AppendRows("T", {
        {Str("alpha"), Wide(u"ab"), Date(40000), DateTime(40000.5), I32(10), Blob("first note")},
        {Str("gamma"), Wide(u"cd"), Date(40001), DateTime(40001.5), I32(20), Blob("second note")},
        {Str("beta"), Null(), Null(), Null(), I32(30), Blob("")},
    });
  }
  // Record ids in the order of appending: ids_[0] is alpha, ids_[1] gamma, ids_[2] beta.
  std::vector<std::int32_t> ids_;
};

// Builds a native buffer of exactly size bytes. Shorter text is padded with zeros, longer text is
// cut. Text that fills the buffer leaves no terminating zero, which the cutting test relies on.
std::vector<std::uint8_t> Bytes(const std::string& text, std::size_t size) {
  std::vector<std::uint8_t> b(size, 0);
  std::memcpy(b.data(), text.data(), std::min(size, text.size()));
  return b;
}

// Gives the bytes of a value as they lie in memory, the form in which SetFieldData takes
// fixed-size values such as the Date and DateTime below.
template <class T>
std::vector<std::uint8_t> Native(T value) {
  std::vector<std::uint8_t> b(sizeof value);
  std::memcpy(b.data(), &value, sizeof value);
  return b;
}

// Looks a field up by name in the data manager, not among the dataset's visible fields, so the
// number stays usable while a projection hides or renames the column. GetFieldValue and
// SetFieldValue take this number.
std::int32_t StorageNo(TUlvoDataset& ds, const std::string& name) {
  return ds.DataManager()->InternalGetFieldNo(name, true);
}

// The first two rows are stored with real values, so a null there comes from the value itself. Day
// 0 counts as no date: 43200000.0 ms is noon of day 0 and reads as null, while 86399999.6 ms
// rounds to 86400000 ms, one whole day, and does not. The third row holds true nulls for
// comparison.
TEST_F(FieldData, DayZeroDatesReadAsNullWithTheirBitClear) {
  Database();
  CreateTable("D", {Fld("D", ftDate), Fld("T", ftDateTime)});
  // The rounding of the milliseconds decides the day: 86399999.6 ms is day 1.
  AppendRows("D", {{I32(0), F64(43200000.0)}, {I32(1), F64(86399999.6)}, {Null(), Null()}});
  struct Case {
    bool dateNull, stampNull;
  };
  const std::vector<Case> cases = {{true, true}, {false, false}, {true, true}};
  TUlvoDataset& ds = Open("D");
  // Next() runs in the loop header so that the cursor and the expected row advance together.
  for (std::size_t row = 0; row < cases.size(); ++row, ds.Next()) {
    SCOPED_TRACE(row);
    EXPECT_EQ(ds.FieldByName("D").IsNull(), cases[row].dateNull);
    EXPECT_EQ(ds.FieldByName("T").IsNull(), cases[row].stampNull);
    TTypedValue v;
    // Both ways of reading are covered: the date as a copy (true), the stamp as a reference
    // (false). The nulls must agree with what the framework's fields report.
    ds.GetFieldValue(v, 0, true);
    EXPECT_EQ(v.IsNull, cases[row].dateNull);
    // The type is filled in even when the value is null.
    EXPECT_EQ(v.FieldType, ftDate);
    ds.GetFieldValue(v, 1, false);
    EXPECT_EQ(v.IsNull, cases[row].stampNull);
  }
}

TEST_F(FieldData, EmptyValuesAreStoredAsNull) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  ds.Edit();
  struct Case {
    const char* field;
    std::vector<std::uint8_t> native;
  };
  // The buffers have the field's native size including its terminator: 10 + 1 bytes for Name, 8 +
  // 2 for Wide. 3600000.0 ms is one hour into day 0, so it has no date and becomes null although
  // it is not zero.
  const std::vector<Case> cases = {
      {"Name", std::vector<std::uint8_t>(11, 0)},
      {"Wide", std::vector<std::uint8_t>(10, 0)},
      {"Born", Native<std::int32_t>(0)},
      {"Stamp", Native<double>(3600000.0)},  // a time of day without a date
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.field);
    ds::TField& f = ds.FieldByName(c.field);
    // The cursor stands on alpha, where the four fields have values. Without this check a field
    // that was null from the start would pass the test.
    ASSERT_FALSE(f.IsNull());
    ds.SetFieldData(f, c.native.data());
    EXPECT_TRUE(f.IsNull());
    // With a null buffer GetFieldData copies nothing and only answers whether there is a value.
    EXPECT_FALSE(ds.GetFieldData(f, nullptr));
  }
  // Empty text gives a null number, not 0.
  ds.FieldByName("Num").SetAsString("");
  EXPECT_TRUE(ds.FieldByName("Num").IsNull());
  // Name was made null in the loop, so this write also has to take the null state away again.
  ds.FieldByName("Name").SetAsString("set");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "set");
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "alpha");
}

TEST_F(FieldData, LongValuesAreCutToTheStoredSize) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  ds.Edit();
  // Name keeps 10 characters; Wide keeps 8 bytes, which is 4 UTF-16 characters.
  ds::TField& name = ds.FieldByName("Name");
  ds::TField& wide = ds.FieldByName("Wide");
  // Native buffers filled to their last byte: no terminating zero.
  ds.SetFieldData(name, Bytes("ABCDEFGHIJK", 11).data());
  // K sat in the eleventh byte, the place of the terminator, and is dropped.
  EXPECT_EQ(name.AsString(), "ABCDEFGHIJ");
  // The explicit length 10 is needed because the literal holds zero bytes and would otherwise end
  // after "a". It gives five UTF-16 characters; the fifth, e, lies in the terminator's place and
  // is lost.
  ds.SetFieldData(wide, Bytes(std::string("a\0b\0c\0d\0e\0", 10), 10).data());
  EXPECT_EQ(wide.AsString(), "abcd");

  TTypedValue v;
  SetString(v, "0123456789ABCDEF");
  // The same limits hold on the typed value path: 16 characters are cut to 10 here, and the wide
  // text below to 4.
  ds.SetFieldValue(v, StorageNo(ds, "Name"));
  EXPECT_EQ(name.AsString(), "0123456789");
  SetWideString(v, u"wxyz-too-long");
  ds.SetFieldValue(v, StorageNo(ds, "Wide"));
  EXPECT_EQ(wide.AsString(), "wxyz");
  SetString(v, "ab");  // shorter than before: nothing of the old value stays
  ds.SetFieldValue(v, StorageNo(ds, "Name"));
  EXPECT_EQ(name.AsString(), "ab");
  ds.Cancel();
}

TEST_F(FieldData, FieldNumbersOutOfRangeTouchNothing) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  // Far beyond the record: the null bit is never looked at.
  ds::TField probe(nullptr, ds::ftInteger);
  // The framework's field numbers start at 1 and T has seven fields, so 8 is the first number past
  // the end. -5 covers the negative side.
  for (int fieldNo : {1'000'000, 8, -5}) {
    SCOPED_TRACE(fieldNo);
    probe.SetFieldNo(fieldNo);
    std::int32_t out = 0;
    EXPECT_FALSE(ds.GetFieldData(probe, &out));
    ds.Edit();
    const std::int32_t in = 77;
    ds.SetFieldData(probe, &in);
    // A null pointer means "store null", so both kinds of write are tried: a value and a null.
    ds.SetFieldData(probe, nullptr);
    // Neighbouring fields are compared because a write to a wrong offset would show up there and
    // not in the probe.
    EXPECT_EQ(ds.FieldByName("Num").AsInteger(), 10);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "alpha");
    ds.Cancel();
  }
  TTypedValue v;
  // Unlike the field data calls above, which quietly do nothing, GetFieldValue raises. -2 lies
  // just below -1, the number that stands for the record id and is valid.
  for (int n : {7, 99, -2}) {
    EXPECT_EQ(Raised([&] { ds.GetFieldValue(v, n, true); }),
              "Invalid field number. Table name = 'T', FieldNo = " + std::to_string(n) + " - Native error: 00009");
  }
}

TEST_F(FieldData, WritingWhileBrowsingRaises1085) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  const std::int32_t value = 5;
  // Open leaves the dataset browsing, and without Edit() the write is refused. The check after it
  // shows that the record was not changed before the error was raised.
  EXPECT_EQ(Raised([&] { ds.SetFieldData(ds.FieldByName("Num"), &value); }),
            "Dataset not in edit or insert mode - Native error: 01085");
  EXPECT_EQ(ds.FieldByName("Num").AsInteger(), 10);
}

TEST_F(FieldData, GetFieldValueCopiesOrPointsIntoTheRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  ds.Edit();
  const std::int32_t name = StorageNo(ds, "Name");
  TTypedValue ref;
  // With false the typed value borrows the record's memory: NotOwned is set, and Size is the
  // stored 11 bytes, 10 characters and the terminator.
  ds.GetFieldValue(ref, name, false);
  EXPECT_TRUE(ref.NotOwned);
  EXPECT_EQ(ref.Size, 11);
  TTypedValue copy;
  // With true the value gets memory of its own, so later writes to the record do not reach it.
  ds.GetFieldValue(copy, name, true);
  EXPECT_FALSE(copy.NotOwned);
  EXPECT_EQ(AsString(copy), "alpha");

  ds.FieldByName("Name").SetAsString("delta");
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(ref.Data)), "delta") << "points into the record";
  EXPECT_EQ(AsString(copy), "alpha");
  Clear(ref);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "delta") << "freeing a reference leaves the record";
  ds.Cancel();

  TTypedValue id;
  // Field number -1 addresses the record id, which comes back as ftAutoInc.
  ds.GetFieldValue(id, -1, true);
  EXPECT_EQ(id.FieldType, ftAutoInc);
  EXPECT_EQ(AsInteger(id), ds.FieldByName("Id").AsInteger());
  EXPECT_EQ(AsInteger(id), ids_[0]);
  TTypedValue note;
  ds.GetFieldValue(note, StorageNo(ds, "Note"), false);
  EXPECT_FALSE(note.NotOwned) << "a BLOB value is always owned";
  // The text is built from Data and Size, since a BLOB's length is given by Size and not by a
  // terminating zero.
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(note.Data), static_cast<std::size_t>(note.Size)),
            "first note");
  // No index is set, so the last record is beta, whose empty note reads as null. The memo type is
  // still reported.
  ds.Last();
  ds.GetFieldValue(note, StorageNo(ds, "Note"), true);
  EXPECT_TRUE(note.IsNull);
  EXPECT_EQ(note.FieldType, ftMemo);
}

TEST_F(FieldData, GetFieldValueWithoutTableOrRecordRaises) {
  Database();
  CreateTable("E", {Fld("A", ftInteger)});
  // Dataset only prepares the object and does not open it, so the first read meets a closed
  // dataset. After Open() the table is there but has no rows, and therefore no record buffer.
  // Reading and writing then raise different native errors, 8 and 18.
  TUlvoDataset& ds = Dataset("E");
  TTypedValue v;
  EXPECT_EQ(Raised([&] { ds.GetFieldValue(v, 0, true); }), "TUlvoDataSet.GetFieldValue - DMHandle = nil");
  ds.Open();
  EXPECT_EQ(Raised([&] { ds.GetFieldValue(v, 0, true); }),
            "Record buffer is nil. Table name = 'E'. - Native error: 00008");
  EXPECT_EQ(Raised([&] { ds.SetFieldValue(v, 0); }),
            "Record buffer is nil. Table name = 'E'. - Native error: 00018");
}

TEST_F(FieldData, SetFieldValueWritesTheRecordAndTheRecordId) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  ds.Edit();
  TTypedValue v;
  SetInteger(v, 4711);
  ds.SetFieldValue(v, StorageNo(ds, "Num"));
  EXPECT_EQ(ds.FieldByName("Num").AsInteger(), 4711);
  // SetNull carries the type along, so a null can be written to the field like any other integer
  // value.
  SetNull(v, ftInteger);
  ds.SetFieldValue(v, StorageNo(ds, "Num"));
  EXPECT_TRUE(ds.FieldByName("Num").IsNull());
  // An id above the last one makes it the next record's id.
  SetInteger(v, 500);
  ds.SetFieldValue(v, -1);
  EXPECT_EQ(ds.FieldByName("Id").AsInteger(), 500);
  // The last value is one below the new id: the next number handed out after 499 is 500, the id
  // just assigned.
  EXPECT_EQ(ds.GetLastAutoIncValue(), 499);
  ds.Cancel();
}

TEST_F(FieldData, CalculatedFieldsLiveAfterTheStoredRecord) {
  MakeTable();
  TUlvoDataset& ds = Dataset("T");
  // The fields are made by hand and attached before Open(), so that the dataset can reserve room
  // for the two calculated ones when it works out its record size.
  ds::TField num(nullptr, ds::ftInteger);
  num.SetFieldName("Num");
  num.SetDataSet(&ds);
  ds::TField label(nullptr, ds::ftString, 12);
  label.SetFieldName("Label");
  label.FieldKind = ds::fkCalculated;
  label.SetDataSet(&ds);
  ds::TField twice(nullptr, ds::ftInteger);
  twice.SetFieldName("Twice");
  twice.FieldKind = ds::fkCalculated;
  twice.SetDataSet(&ds);
  // The label is deliberately left unset for Num 20. A value left over from the record before,
  // "n10", would then show up in the second row.
  ds.OnCalcFields = [&](ds::TDataSet&) {
    twice.SetAsInteger(num.AsInteger() * 2);
    if (num.AsInteger() != 20) label.SetAsString("n" + num.AsString());
  };
  ds.Open();
  // The calculated part adds 8 + 14 + 5 = 27 bytes to the stored record. Label takes 12
  // characters, a terminator and one more byte; Twice takes 4 bytes and one more.
  EXPECT_EQ(ds.RecordSize(), ds.StoredRecordSize() + 8 + (13 + 1) + (4 + 1));
  std::vector<std::string> seen;
  for (ds.First(); !ds.Eof(); ds.Next()) {
    EXPECT_EQ(twice.AsInteger(), num.AsInteger() * 2);
    seen.push_back(label.IsNull() ? "null" : label.AsString());
  }
  EXPECT_EQ(seen, (std::vector<std::string>{"n10", "null", "n30"})) << "cleared for every record";
  // Closed while the fields and the variables captured by the callback, all locals of this test,
  // still exist.
  ds.Close();
}

// --- bookmarks ------------------------------------------------------------------

TEST_F(FieldData, CompareBookmarksFollowsTheVisibleOrder) {
  MakeTable();
  TUlvoDataset& ds = Dataset("T");
  // The index is chosen before opening, so the first record is gamma and the bookmarks below are
  // taken in index order.
  ds.SetIndexName("ByName");
  ds.Open();
  const ds::TBookmark gamma = ds.GetBookmark();  // id 2, first in the descending order
  ds.Next();
  const ds::TBookmark beta = ds.GetBookmark();   // id 3
  ds.Next();
  const ds::TBookmark alpha = ds.GetBookmark();  // id 1
  struct Case {
    ds::TBookmark a, b;
    int expected;
  };
  // An empty bookmark sorts after a real one, and two empty ones are equal. Alpha against gamma
  // gives 1 although its id is the smaller, 1 against 2, because the position in the index counts
  // and not the id.
  const std::vector<Case> cases = {
      {gamma, {}, -1}, {{}, gamma, 1}, {{}, {}, 0}, {beta, beta, 0},
      {gamma, beta, -1}, {beta, gamma, 1}, {alpha, gamma, 1}, {gamma, alpha, -1},
  };
  for (std::size_t i = 0; i < cases.size(); ++i) {
    EXPECT_EQ(ds.CompareBookmarks(cases[i].a, cases[i].b), cases[i].expected) << "case " << i;
  }
  ds.GotoBookmark(alpha);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "alpha");
  ds.GotoBookmark(gamma);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "gamma");
}

TEST_F(FieldData, BookmarkOfADeletedRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  const ds::TBookmark first = ds.GetBookmark();  // alpha
  ds.Next();
  const ds::TBookmark second = ds.GetBookmark();  // gamma
  ASSERT_TRUE(ds.BookmarkValid(first));
  // The row is deleted in the table itself and not through ds, which therefore still holds a
  // bookmark to a record id that is gone.
  DeleteRow("T", PhysRecNoOf("T", ids_[0]));
  EXPECT_FALSE(ds.BookmarkValid(first));
  EXPECT_TRUE(ds.BookmarkValid(second));
  EXPECT_FALSE(ds.BookmarkValid({}));
  // Only the fact that an error is raised matters here, not its text. Afterwards the dataset
  // stands on no record, position -1.
  EXPECT_NE(Raised([&] { ds.GotoBookmark(first); }), "");
  EXPECT_EQ(ds.CurrentPos(), -1);
  // A failed jump must not leave the dataset unusable: the next valid bookmark positions it again.
  ds.GotoBookmark(second);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "gamma");
  EXPECT_EQ(ds.FieldByName("Id").AsInteger(), ids_[1]);
}

// The framework's bookmark hooks reached directly.
class TBookmarkProbe : public TUlvoDataset {
 public:
  using TUlvoDataset::GetBookmarkData;
  using TUlvoDataset::GetBookmarkFlag;
  using TUlvoDataset::InternalGotoBookmark;
  using TUlvoDataset::SetBookmarkData;
  using TUlvoDataset::SetBookmarkFlag;
};

TEST_F(FieldData, BookmarkHooksRefuseMissingPointers) {
  MakeTable();
  // The probe is created here and not by the fixture's Dataset, so database and table names have
  // to be set by hand before it can open.
  TBookmarkProbe ds;
  ds.SetDatabaseName("DB");
  ds.SetTableName("T");
  ds.Open();
  // Sized to the whole record, so that what the hooks keep beside the stored fields fits into it.
  std::vector<std::uint8_t> buffer(static_cast<std::size_t>(ds.RecordSize()), 0);
  std::uint8_t data[8] = {};
  ds.SetBookmarkData(buffer.data(), nullptr);  // no bookmark: nothing happens
  // Each action leaves out exactly one pointer, so the message shows which check fired. A missing
  // Data pointer is an error when reading a bookmark, whereas the call above shows that it is
  // ignored when setting one.
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] { ds.GetBookmarkData(buffer.data(), nullptr); }, "Error in TUlvoDataSet.GetBookmarkData - 0 pointer Data"},
      {[&] { ds.GetBookmarkData(nullptr, data); }, "Error in TUlvoDataSet.GetBookmarkData - 0 pointer Buffer"},
      {[&] { ds.SetBookmarkData(nullptr, data); }, "Error in TUlvoDataSet.SetBookmarkData - 0 pointer to Buffer."},
      {[&] { ds.GetBookmarkFlag(nullptr); }, "Error in TUlvoDataSet.GetBookmarkFlag - 0 pointer Buffer"},
      {[&] { ds.SetBookmarkFlag(nullptr, ds::bfEOF); }, "Error in TUlvoDataSet.SetBookmarkFlag - 0 pointer Buffer"},
      {[&] { ds.InternalGotoBookmark(nullptr); }, "Error in TUlvoDataSet.InternalGoToBookmark - 0 pointer Bookmark"},
  };
  for (const auto& [action, text] : cases) EXPECT_EQ(Raised(action), text);
  // With a real buffer the flag can be read back as it was set, so the refusals above come from
  // the missing pointers alone.
  ds.SetBookmarkFlag(buffer.data(), ds::bfInserted);
  EXPECT_EQ(ds.GetBookmarkFlag(buffer.data()), ds::bfInserted);
  ds.Close();
}

// --- the SQL projection ---------------------------------------------------------

rtl::TStringList List(const std::vector<std::string>& items) {
  rtl::TStringList list;
  for (const std::string& s : items) list.Add(s);
  return list;
}

TEST_F(FieldData, ProjectionNamesAndMapsItsColumns) {
  MakeTable();
  TUlvoDataset& ds = Dataset("T");
  // The second list holds the labels, and an empty entry keeps the name as it is written in the
  // first list. Repeated names are matched without regard to case and numbered: "num" stays, "Num"
  // becomes Num_1 and "NUM" becomes NUM_2. The last argument false applies the projection at once.
  ds.SetVisibleFields(List({"num", "Name", "Num", "NUM", "Id"}), List({"", "Label", "", "", ""}), false);
  ASSERT_TRUE(ds.Active()) << "a closed dataset opens to know its fields";
  ASSERT_TRUE(ds.FieldMapActive());
  std::vector<std::string> names;
  for (ds::TField* f : ds.Fields()) names.push_back(f->FieldName());
  EXPECT_EQ(names, (std::vector<std::string>{"num", "Label", "Num_1", "NUM_2", "Id"}));
  const std::int32_t num = StorageNo(ds, "Num");
  // The map leads from the visible column to the storage number. The three Num columns share one
  // number, and Id is mapped to -1, the record id.
  EXPECT_EQ(ds.FieldMap(), (std::vector<std::int32_t>{num, StorageNo(ds, "Name"), num, num, -1}));
  EXPECT_EQ(ds.FieldByName("Num_1").AsInteger(), 10);
  EXPECT_EQ(ds.FieldByName("Label").AsString(), "alpha");
  EXPECT_EQ(ds.FieldByName("Id").AsInteger(), ids_[0]);
  TTypedValue v;
  // The number is a visible position counted from 0, not a storage number: column 1 is Label,
  // which leads to Name. With five columns, 5 is the first invalid position.
  ds.GetVisibleFieldValue(v, 1, true);
  EXPECT_EQ(AsString(v), "alpha");
  ds.GetVisibleFieldValue(v, 4, true);
  EXPECT_EQ(AsInteger(v), ids_[0]);
  EXPECT_EQ(Raised([&] { ds.GetVisibleFieldValue(v, 5, true); }),
            "Invalid field number. Table name = 'T', FieldNo = 5 - Native error: 00009");

  // Closing drops the projection; the stored lists bring it back.
  ds.Close();
  ds.Open();
  EXPECT_FALSE(ds.FieldMapActive());
  EXPECT_EQ(ds.Fields().Count(), 7);
  ds.ReapplyVisibleFields();
  EXPECT_EQ(ds.Fields().Count(), 5);
  EXPECT_EQ(ds.FieldByName("NUM_2").AsInteger(), 10);
}

TEST_F(FieldData, ProjectionStoreOnlyAndUnknownNames) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  // Num alone would be valid, but one unknown name refuses the whole list, and the columns stay as
  // they were.
  EXPECT_EQ(Raised([&] { ds.SetVisibleFields(List({"Num", "Nope"}), List({}), false); }),
            "Field not found. Table name = 'T', Field name = 'Nope' - Native error: 00013");
  EXPECT_FALSE(ds.FieldMapActive());
  EXPECT_EQ(ds.Fields().Count(), 7) << "a refused projection leaves the columns";
  EXPECT_EQ(ds.FieldByName("Num").AsInteger(), 10);
  // With true the lists are only stored. The seven columns stay until ReapplyVisibleFields puts
  // the two Note columns in their place.
  ds.SetVisibleFields(List({"Note", "Note"}), List({}), true);
  EXPECT_FALSE(ds.FieldMapActive());
  EXPECT_EQ(ds.Fields().Count(), 7);
  ds.ReapplyVisibleFields();
  EXPECT_EQ(ds.Fields().Count(), 2);
  EXPECT_EQ(ds.FieldByName("Note_1").AsString(), "first note");
}

// A dataset whose open and close run work of their own (as a query runs its
// SQL): counts how often that work runs.
class TFieldDataCountingOpens : public TUlvoDataset {
 public:
  using TUlvoDataset::TUlvoDataset;
  int FullOpens = 0;
  int FullCloses = 0;

 protected:
  // The count is raised before the inherited step, so an open that fails there would be counted
  // too.
  void InternalOpen() override {
    ++FullOpens;
    TUlvoDataset::InternalOpen();
  }
  void InternalClose() override {
    ++FullCloses;
    TUlvoDataset::InternalClose();
  }
};

std::vector<std::string> FieldDataNames(TUlvoDataset& ds) {
  std::vector<std::string> names;
  for (ds::TField* f : ds.Fields()) names.push_back(f->FieldName());
  return names;
}

TEST_F(FieldData, ProjectionOfAnOpenDatasetCyclesOnlyTheCoreCursor) {
  MakeTable();
  auto& ds = Dataset<TFieldDataCountingOpens>("T");
  // Closed: the dataset opens in full once to know its fields.
  ds.SetVisibleFields(List({"Num", "Name"}), List({"N", ""}), false);
  EXPECT_EQ(ds.FullOpens, 1);
  EXPECT_EQ(ds.FullCloses, 0);
  EXPECT_EQ(FieldDataNames(ds), (std::vector<std::string>{"N", "Name"}));

  // Moves off the first record, so that the later check for "first note" can tell a restarted
  // cursor from one that kept its place on gamma.
  ds.Next();
  int afterOpen = 0;
  // Set after the first opening, so only the three reopenings in the loop are counted.
  ds.AfterOpen = [&](ds::TDataSet&) { ++afterOpen; };
  for (const auto& [names, expected] :
       std::vector<std::pair<std::vector<std::string>, std::vector<std::string>>>{
           {{"Name", "Id", "Num"}, {"Name", "Id", "Num"}}, {{"Num"}, {"Num"}}, {{"Note", "Note"}, {"Note", "Note_1"}}}) {
    ds.SetVisibleFields(List(names), List({}), false);
    // The count stays at 1 from the first projection: changing the columns of an open dataset must
    // not run the overridden InternalOpen or InternalClose again, as that would repeat the
    // dataset's own work.
    EXPECT_EQ(ds.FullOpens, 1) << names[0];
    EXPECT_EQ(ds.FullCloses, 0) << names[0];
    EXPECT_TRUE(ds.Active());
    EXPECT_EQ(FieldDataNames(ds), expected);
    EXPECT_EQ(ds.FieldMap().size(), expected.size());
  }
  // One AfterOpen for each of the three projections, although FullOpens did not move.
  EXPECT_EQ(afterOpen, 3) << "the framework reopens";
  EXPECT_EQ(ds.FieldByName("Note_1").AsString(), "first note") << "the cursor starts over";
  ds.SetVisibleFields(List({"Num", "Name"}), List({}), false);
  EXPECT_EQ(ds.FieldByName("Num").AsInteger(), 10);
  ds.Next();
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "gamma");

  // A plain close and open run the dataset's own steps again.
  ds.Close();
  EXPECT_EQ(ds.FullCloses, 1);
  ds.Open();
  EXPECT_EQ(ds.FullOpens, 2);
  // The projection went away with the close, so all seven fields are back.
  EXPECT_EQ(ds.Fields().Count(), 7);
}

TEST_F(FieldData, SetFieldValueOutsideTheProjectionRaisesNative9) {
  MakeTable();
  TUlvoDataset& ds = Open("T");
  ds.SetVisibleFields(List({"Num"}), List({"N"}), false);
  ds.Edit();
  TTypedValue v;
  SetString(v, "x");
  // This is a valid storage number in the table. It is refused only because Name is not among the
  // projected columns.
  const std::int32_t name = StorageNo(ds, "Name");
  EXPECT_EQ(Raised([&] { ds.SetFieldValue(v, name); }),
            "Invalid field number. Table name = 'T', FieldNo = " + std::to_string(name) + " - Native error: 00009");
  SetInteger(v, 99);
  // Num is projected, so the write goes through. It is addressed by its storage number and read
  // back under its label N.
  ds.SetFieldValue(v, StorageNo(ds, "Num"));
  EXPECT_EQ(ds.FieldByName("N").AsInteger(), 99);
  ds.Cancel();
}

}  // namespace
}  // namespace db::testing
