// Writing through TUlvoDataset: the checks that refuse a record (and leave
// table and list alone), deletes that make the storage renumber records,
// BLOB values written at post, durability of a returned Post or Delete,
// the SQL engine's direct insert, the SQL filter in the in-place upkeep,
// and a seeded random sequence of changes after which the in-place upkept
// visible list must equal a fresh rebuild and a plain model of the table.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/row_filter.h"
#include "db/access/save_batch.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/values/collation.h"
#include "db/storage/container/check_container.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/index/index_order.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/float_format.h"

namespace db::testing {
namespace {

// Opens the protected editing hooks for the misuse cases.
class TEditDataset : public TUlvoDataset {
 public:
  using TUlvoDataset::TUlvoDataset;
  using TUlvoDataset::InternalAddRecord;
  using TUlvoDataset::InternalDelete;
  using TUlvoDataset::InternalPost;
};

std::int32_t IdAt(TUlvoDataManager& dm, std::int32_t recNo) {
  std::int32_t id = 0;
  std::memcpy(&id, dm.GetRecordBuffer(recNo) + dm.Geometry().RecordDataSize, 4);
  return id;
}

std::vector<std::uint8_t> RecordAt(TUlvoDataManager& dm, std::int32_t recNo) {
  const std::uint8_t* p = dm.GetRecordBuffer(recNo);
  return {p, p + dm.Geometry().RecordSize};
}

// One row of a table Name String(10) (field 0), Val Integer (field 1),
// Note Memo (field 2, "" for null), as the random test's model keeps it.
struct TModelRow {
  std::int32_t Id = 0;
  std::optional<std::string> Name;
  std::optional<std::int32_t> Val;
  std::string Note;
};

std::optional<std::string> NameIn(const TUlvoDataManager& dm, const std::uint8_t* record) {
  if ((record[dm.Geometry().NullBitmapOffset] & 1) != 0) return std::nullopt;
  return std::string(reinterpret_cast<const char*>(record + dm.Geometry().FieldOffsets[0]));
}

std::optional<std::int32_t> ValIn(const TUlvoDataManager& dm, const std::uint8_t* record) {
  if ((record[dm.Geometry().NullBitmapOffset] & 2) != 0) return std::nullopt;
  std::int32_t v = 0;
  std::memcpy(&v, record + dm.Geometry().FieldOffsets[1], 4);
  return v;
}

// An SQL filter: Val is odd, null for a null Val; it reads the record under
// test by its physical number, or (throughFields) through the dataset's
// fields; or it gives an Integer.
class TValIsOdd : public IRowFilter {
 public:
  TTypedValue GetValue(TUlvoDataset& dataset) override {
    TTypedValue v;
    if (integer) {
      SetInteger(v, 1);
      return v;
    }
    std::optional<std::int32_t> val;
    if (throughFields) {
      ds::TField& field = dataset.FieldByName("Val");
      if (!field.IsNull()) val = field.AsInteger();
    } else {
      const std::int32_t rec = dataset.EvaluatingRecNo();
      EXPECT_GE(rec, 0) << "the record under test is a stored one";
      if (rec >= 0) val = ValIn(*dataset.DataManager(), dataset.DataManager()->GetRecordBuffer(rec));
    }
    if (val) {
      SetBoolean(v, *val % 2 != 0);
    } else {
      SetNull(v, ftBoolean);
    }
    return v;
  }
  bool throughFields = false;
  bool integer = false;
};

class Editing : public DatasetTest {
 protected:
  // "T": Name String(10) with a unique index By"Name, Val Integer.
  void MakeUniqueTable() {
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Val", ftInteger)}, {Idx("By\"Name", "Name", ixUnique)});
    AppendRows("T", {{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}});
  }

  // "M": Val Integer and the memos M1, M2; three records with both memos set.
  void MakeMemoTable() {
    CreateTable("M", {Fld("Val", ftInteger), Fld("M1", ftMemo), Fld("M2", ftMemo)});
    AppendRows("M", {{I32(1), Blob("one-1"), Blob("one-2")},
                     {I32(2), Blob("two-1"), Blob("two-2")},
                     {I32(3), Blob("three-1"), Blob("three-2")}});
  }
  // "Val:M1:M2;" for every record of "M", read through a fresh dataset.
  std::string MemoContents() {
    TUlvoDataset& ds = Open("M");
    std::string out;
    for (ds.First(); !ds.Eof(); ds.Next()) {
      out += ds.FieldByName("Val").AsString() + ":" +
             (ds.FieldByName("M1").IsNull() ? "null" : ds.FieldByName("M1").AsString()) + ":" +
             (ds.FieldByName("M2").IsNull() ? "null" : ds.FieldByName("M2").AsString()) + ";";
    }
    ds.Close();
    return out;
  }
  // BLOB rows and records of "M" agree.
  void ExpectOneBlobRowPerRecord() {
    const auto dm = Storage("M");
    TStorageLink link("");
    ASSERT_EQ(dm->ConnectDataset(link), kOpenOk);
    EXPECT_EQ(dm->Blobs().FileHeader().RecordCount, dm->TableHeader().RecordCount);
    dm->DisconnectDataset(link);
  }

  // The dataset's visible list equals a fresh rebuild of `ref` (same table,
  // same index): same records position by position, records with equal
  // keys in any order among themselves.
  void ExpectMatchesRebuild(TUlvoDataset& ds, TUlvoDataset& ref, const std::string& where) {
    ref.RebuildRecordList();
    TUlvoDataManager& dm = *ds.DataManager();
    const std::vector<std::int32_t> got = ds.VisibleRecords();
    const std::vector<std::int32_t> want = ref.VisibleRecords();
    ASSERT_EQ(got.size(), want.size()) << where;
    const std::int32_t index = ds.CurrentIndex();
    if (index == 0) {
      EXPECT_EQ(got, want) << where;
      return;
    }
    const auto n = static_cast<std::int32_t>(dm.Indexes().Header(index).Fields.size());
    for (std::size_t i = 0; i < got.size(); ++i) {
      const auto a = RecordAt(dm, got[i]);
      const auto b = RecordAt(dm, want[i]);
      ASSERT_EQ(ds.CompareKeys(a.data(), b.data(), n, index), 0) << where << " position " << i;
    }
    std::vector<std::int32_t> sortedGot = got, sortedWant = want;
    std::sort(sortedGot.begin(), sortedGot.end());
    std::sort(sortedWant.begin(), sortedWant.end());
    EXPECT_EQ(sortedGot, sortedWant) << where;
  }
};

// --- Checks that refuse a record -------------------------------------------------------

TEST_F(Editing, KeyViolationRefusesAndLeavesTableAndList) {
  MakeUniqueTable();
  const std::string tail = " - key violation.\r\nTable name = \"T\".\r\nUnique index name = \"By\"\"Name\".";
  struct TCase {
    const char* name;
    std::function<void(TUlvoDataset&)> action;
    std::string text;
  };
  const std::vector<TCase> cases = {
      {"post of an insert",
       [](TUlvoDataset& ds) {
         ds.Insert();
         ds.FieldByName("Name").SetAsString("b");
         ds.Post();
       },
       "TUlvoDataSet.InternalPost" + tail},
      {"post of an edit taking another key",
       [](TUlvoDataset& ds) {
         ds.First();
         ds.Edit();
         ds.FieldByName("Name").SetAsString("c");
         ds.Post();
       },
       "TUlvoDataSet.InternalPost" + tail},
      {"AppendRecord", [](TUlvoDataset& ds) { ds.AppendRecord({rtl::Variant("a"), rtl::Variant(9)}); },
       "TUlvoDataSet.InternalAddRecord" + tail},
  };
  for (const TCase& c : cases) {
    TUlvoDataset& ds = Open("T");
    const std::vector<std::int32_t> before = ds.VisibleRecords();
    try {
      c.action(ds);
      ADD_FAILURE() << c.name << ": no error";
    } catch (const ds::EDatabaseError& e) {
      EXPECT_EQ(e.Message(), c.text) << c.name;
    }
    EXPECT_EQ(ds.VisibleRecords(), before) << c.name;
    EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, 3) << c.name;
    ds.Cancel();
    ds.Close();
  }
  // Keeping its own key is no violation.
  TUlvoDataset& ds = Open("T");
  ds.Last();
  ds.Edit();
  ds.FieldByName("Val").SetAsInteger(30);
  ds.Post();
  EXPECT_EQ(ds.FieldByName("Val").AsInteger(), 30);
}

TEST_F(Editing, RecordIdCollision) {
  CreateTable("T", {Fld("Name", ftString, 10)});
  AppendRows("T", {{Str("a")}, {Str("b")}});
  TUlvoDataset& ds = Open("T");
  // A post takes the next id when another writer took the new record's id.
  ds.Insert();
  ds.FieldByName("Name").SetAsString("mine");
  AppendRows("T", {{Str("theirs")}});  // takes id 3, the id of the insert
  ds.Post();
  EXPECT_EQ(CurrentId(ds), 4);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "mine");
  EXPECT_EQ(ds.RecordCount(), 4);

  // AppendRecord refuses the same collision.
  ds.FieldByName("Name").OnChange = [this](ds::TField&) { AppendRows("T", {{Str("race")}}); };
  try {
    ds.AppendRecord({rtl::Variant("late")});
    ADD_FAILURE() << "no error";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(),
              "TUlvoDataSet.InternalAddRecord - key violation.\r\nTable name = \"T\".\r\nUnique index name = \"" +
                  ds.DataManager()->Indexes().Header(0).Name + "\".");
  }
  ds.FieldByName("Name").OnChange = nullptr;
  EXPECT_EQ(ds.RecordCount(), 5);  // the racing row only
}

TEST_F(Editing, RequiredFieldLeftNull) {
  CreateTable("T", {Fld("Name", ftString, 10, true), Fld("Val", ftInteger)});
  AppendRows("T", {{Str("a"), I32(1)}});
  TUlvoDataset& ds = Open("T");
  const std::vector<std::pair<std::function<void()>, std::string>> cases = {
      {[&] {
         ds.Insert();
         ds.FieldByName("Val").SetAsInteger(2);
         ds.Post();
       },
       "Feld 'Name' muss einen Wert haben"},  // the framework's check comes first
      {[&] { ds.AppendRecord({rtl::Variant(), rtl::Variant(3)}); }, "Field 'Name' must have a value"},
  };
  for (const auto& [action, text] : cases) {
    EXPECT_EQ(Raised(action), text);
    ds.Cancel();
    EXPECT_EQ(ds.RecordCount(), 1);
    EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, 1);
  }
}

TEST_F(Editing, MisuseTexts) {
  CreateTable("T", {Fld("Name", ftString, 10)});
  TEditDataset& ds = Open<TEditDataset>("T");
  EXPECT_EQ(Raised([&] { ds.InternalDelete(); }), "Error in TUlvoDataSet.InternalDelete - no records in table.");
  EXPECT_EQ(Raised([&] { ds.InternalAddRecord(nullptr, true); }),
            "Error in TUlvoDataSet.InternalAddRecord - 0 pointer to Buffer.");
  EXPECT_EQ(Raised([&] { ds.InternalPost(); }), "Error in TUlvoDataSet.InternalPost - invalid state.");
  ds.Close();
  ds.SetReadOnly(true);
  ds.Open();
  EXPECT_FALSE(ds.CanModify());
  EXPECT_EQ(Raised([&] { ds.InternalPost(); }), "Error in TUlvoDataSet.InternalPost - table is read only.");
  EXPECT_EQ(Raised([&] { ds.InternalDelete(); }), "Error in TUlvoDataSet.InternalDelete - table is read only.");
}

// A record that the filter, or the key range, rejects: inserted, it is
// stored but not listed; edited out, its entry goes and the position steps
// back from the end.
TEST_F(Editing, FilteredInsertOfARejectedRecord) {
  CreateTable("T", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("a")}, {Str("b")}, {Str("c")}});
  const std::vector<std::pair<const char*, std::function<void(TUlvoDataset&)>>> restrictions = {
      {"filter",
       [](TUlvoDataset& ds) {
         ds.SetFilter("Name <> 'x'");
         ds.Filtered(true);
       }},
      {"key range",
       [](TUlvoDataset& ds) {
         ds.SetRangeStart();
         ds.FieldByName("Name").SetAsString("a");
         ds.Post();
         ds.SetRangeEnd();
         ds.FieldByName("Name").SetAsString("c");
         ds.Post();
         ds.ApplyRange();
       }},
  };
  for (const auto& [name, restrict] : restrictions) {
    SCOPED_TRACE(name);
    TUlvoDataset& ds = Dataset("T");
    ds.SetIndexName("ByName");
    ds.Open();
    restrict(ds);
    ASSERT_EQ(ds.RecordCount(), 3);
    const std::int32_t stored = ds.DataManager()->TableHeader().RecordCount;
    ds.Last();
    ds.Append();
    ds.FieldByName("Name").SetAsString("x");
    ds.Post();
    EXPECT_EQ(ds.VisibleCount(), 3);
    EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, stored + 1);
    EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter);
    ds.Last();
    ds.Edit();
    ds.FieldByName("Name").SetAsString("x");
    ds.Post();
    EXPECT_EQ(ds.VisibleCount(), 2);
    EXPECT_EQ(ds.CurrentPos(), 1);
    EXPECT_EQ(ds.FieldByName("Name").AsString(), "b");
    ds.Close();
    AppendRows("T", {{Str("c")}});
  }
}

// --- The SQL engine's direct insert ----------------------------------------------------------------

TEST_F(Editing, DirectInsert) {
  CreateTable("T", {Fld("Name", ftString, 10, true), Fld("Val", ftInteger), Fld("Note", ftMemo)},
              {Idx("ByName", "Name")});
  AppendRows("T", {{Str("b"), I32(1), Blob("memo b")}});
  TUlvoDataset& ds = Dataset("T");
  ds.SetIndexName("ByName");
  ds.Open();
  ASSERT_EQ(ds.FieldByName("Note").AsString(), "memo b");  // a memo read while browsing
  std::vector<std::string> events;
  const auto record = [&events](const char* name) {
    return [&events, name](ds::TDataSet&) { events.push_back(name); };
  };
  ds.BeforeInsert = record("BeforeInsert");
  ds.AfterInsert = record("AfterInsert");
  ds.OnNewRecord = record("OnNewRecord");
  ds.BeforePost = record("BeforePost");
  ds.AfterPost = record("AfterPost");
  ds.BeforeScroll = record("BeforeScroll");
  ds.AfterScroll = record("AfterScroll");
  // A String value; for the memo (field 2) its bytes without the terminating zero.
  const auto put = [&](std::int32_t fieldNo, const std::string& text) {
    TTypedValue value;
    SetString(value, text);
    if (fieldNo == 2) value.Size = static_cast<std::int32_t>(text.size());
    ds.SetFieldValue(value, fieldNo);
  };

  ds.BeginDirectInsert();
  EXPECT_EQ(ds.State(), ds::dsInsert);
  EXPECT_TRUE(ds.DirectInsertOpen());
  // Reads and writes go to the new record, not to the record shown.
  EXPECT_TRUE(ds.FieldByName("Name").IsNull());
  put(0, "a");
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "a");
  ds.PostDirectInsert();
  EXPECT_EQ(ds.State(), ds::dsBrowse);
  EXPECT_FALSE(ds.DirectInsertOpen());
  // Kept in place, at its place in the index: current, and found again by its id.
  EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter);
  EXPECT_EQ(ds.VisibleCount(), 2);
  EXPECT_EQ(ds.CurrentPos(), 0);
  EXPECT_EQ(IdAt(*ds.DataManager(), ds.VisibleRecords()[0]), 2);

  ds.BeginDirectInsert();
  put(0, "c");
  put(2, "direct memo");
  ds.PostDirectInsert();
  EXPECT_EQ(events, std::vector<std::string>{}) << "a direct insert sends no dataset events";

  // A required field left null: the engine's text (the framework's check is
  // not asked); the direct insert stays open until it is cancelled.
  ds.BeginDirectInsert();
  put(1, "7");
  EXPECT_EQ(Raised([&] { ds.PostDirectInsert(); }), "Field 'Name' must have a value");
  EXPECT_TRUE(ds.DirectInsertOpen());
  ds.Cancel();
  EXPECT_FALSE(ds.DirectInsertOpen());
  EXPECT_EQ(ds.State(), ds::dsBrowse);
  EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, 3);

  // Each new record has the next id and nulls where nothing was set; the
  // memo read while browsing went into neither.
  TUlvoDataset& reader = Open("T");
  std::string rows;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    rows += std::to_string(CurrentId(reader)) + ":" + reader.FieldByName("Name").AsString() + ":" +
            (reader.FieldByName("Val").IsNull() ? "null" : reader.FieldByName("Val").AsString()) + ":" +
            (reader.FieldByName("Note").IsNull() ? "null" : reader.FieldByName("Note").AsString()) + ";";
  }
  EXPECT_EQ(rows, "1:b:1:memo b;2:a:null:null;3:c:null:direct memo;");
}

// --- The SQL filter in the upkeep ------------------------------------------------------------------

// While IsRecordVisible evaluates the SQL filter, the dataset's field reads
// show the record under test (here a Locate candidate, not the current
// record); a result that is not Boolean is native error 1071.
TEST_F(Editing, SqlFilterOfASingleRecord) {
  CreateTable("T", {Fld("Name", ftString, 10), Fld("Val", ftInteger)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}});
  TUlvoDataset& ds = Open("T");
  TValIsOdd filter;
  ds.SetFilterExpression(&filter);
  ds.RebuildRecordList();  // read by number
  ASSERT_EQ(ds.VisibleCount(), 2);
  ds.First();
  ASSERT_EQ(ds.FieldByName("Val").AsInteger(), 1);
  filter.throughFields = true;
  EXPECT_FALSE(ds.Locate("Name", {rtl::Variant("b")}, {}));
  EXPECT_TRUE(ds.Locate("Name", {rtl::Variant("c")}, {}));
  EXPECT_EQ(ds.FieldByName("Val").AsInteger(), 3);
  EXPECT_EQ(ds.EvaluatingRecNo(), -1);

  // Inserting: the record is stored before its visibility is asked; the
  // failed post takes it back, so a list without the filter lacks it.
  filter.integer = true;
  ds.Append();
  ds.FieldByName("Name").SetAsString("d");
  ds.FieldByName("Val").SetAsInteger(5);
  try {
    ds.Post();
    ADD_FAILURE() << "no error";
  } catch (const UTblException& e) {
    EXPECT_EQ(e.NativeError(), 1071);
    EXPECT_NE(e.Message().find("Filter expression should be Boolean. Filter type = 3"), std::string::npos)
        << e.Message();
  }
  EXPECT_EQ(ds.EvaluatingRecNo(), -1);
  ds.SetFilterExpression(nullptr);
  ds.Cancel();
  EXPECT_EQ(ds.VisibleCount(), 3);
}

// --- Deletes ------------------------------------------------------------------------------

TEST_F(Editing, DeleteRenumbersTheMovedRecord) {
  CreateTable("T", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("d")}, {Str("b")}, {Str("e")}, {Str("a")}, {Str("c")}});
  for (const std::string index : {"", "ByName"}) {
    // Delete the record at physical number 1 ("b"): "c" (the last) takes number 1.
    TUlvoDataset& ds = Dataset("T");
    ds.SetIndexName(index);
    ds.Open();
    TUlvoDataset& ref = Dataset("T");
    ref.SetIndexName(index);
    ref.Open();
    for (ds.First(); ds.FieldByName("Name").AsString() != "b"; ds.Next()) ASSERT_FALSE(ds.Eof());
    ds.Delete();
    EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter) << "kept in place, not rebuilt";
    ExpectMatchesRebuild(ds, ref, index);
    std::string names;
    for (ds.First(); !ds.Eof(); ds.Next()) names += ds.FieldByName("Name").AsString();
    EXPECT_EQ(names, index.empty() ? "deac" : "acde");
    ds.Close();
    ref.Close();
    AppendRows("T", {{Str("b")}});
  }
}

TEST_F(Editing, DeleteOfTheOnlyRecord) {
  CreateTable("T", {Fld("Name", ftString, 10)});
  AppendRows("T", {{Str("a")}});
  TUlvoDataset& ds = Open("T");
  ds.Delete();
  EXPECT_EQ(ds.VisibleCount(), 0);
  EXPECT_EQ(ds.CurrentPos(), -1);
  EXPECT_TRUE(ds.IsEmpty());
  EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, 0);
}

// --- BLOB values ------------------------------------------------------------------------------

TEST_F(Editing, PostWritesMemosAndAnEmptyStreamPostsNull) {
  MakeMemoTable();
  TUlvoDataset& ds = Open("M");
  ds.Append();
  ds.FieldByName("Val").SetAsInteger(4);
  ds.FieldByName("M1").SetAsString("four-1");
  ds.FieldByName("M2").SetAsString("");
  ds.Post();
  ds.First();
  ds.Edit();
  ds.FieldByName("M1").SetAsString("");
  ds.FieldByName("M2").SetAsString("changed");
  ds.Post();
  ds.Close();
  EXPECT_EQ(MemoContents(), "1:null:changed;2:two-1:two-2;3:three-1:three-2;4:four-1:null;");
  ExpectOneBlobRowPerRecord();
}

// A memo read while browsing belongs to that record: a new record posted
// after it carries none of it.
TEST_F(Editing, InsertAfterReadingAMemoPostsNoMemo) {
  MakeMemoTable();
  TUlvoDataset& ds = Open("M");
  ds.First();
  ASSERT_EQ(ds.FieldByName("M1").AsString(), "one-1");
  ds.Append();
  ds.FieldByName("Val").SetAsInteger(4);
  ds.Post();
  ds.Close();
  EXPECT_EQ(MemoContents(), "1:one-1:one-2;2:two-1:two-2;3:three-1:three-2;4:null:null;");
}

// A cancelled insert must not leave the dataset "appending": the edit posted
// next writes its read memos back to its own record, not to the number a new
// record would get.
TEST_F(Editing, CancelledInsertKeepsMemos) {
  MakeMemoTable();
  TUlvoDataset& ds = Open("M");
  ds.Insert();
  ds.FieldByName("M1").SetAsString("never");
  ds.Cancel();
  ds.First();
  ds.Next();
  ds.Edit();
  EXPECT_EQ(ds.FieldByName("M1").AsString(), "two-1");
  EXPECT_EQ(ds.FieldByName("M2").AsString(), "two-2");
  ds.FieldByName("Val").SetAsInteger(20);
  ds.Post();
  ds.Close();
  EXPECT_EQ(MemoContents(), "1:one-1:one-2;20:two-1:two-2;3:three-1:three-2;");
  ExpectOneBlobRowPerRecord();
  CloseDatabases();
  const usfs::TCheckResult check = usfs::CheckContainer(Path("DB.udb"), "");
  for (const std::string& fault : check.Faults) ADD_FAILURE() << "container: " << fault;
}

// A Post, AppendRecord or Delete that fails after it began to change the storage (here: the SQL filter
// raising on the record once the BLOB value and the record were handed over) leaves no part of the
// change, neither in the open table nor after the reopen.
TEST_F(Editing, ChangeFailingHalfWayLeavesNoTrace) {
  struct TCase {
    const char* name;
    std::function<void(TUlvoDataset&)> change;
  };
  const std::vector<TCase> cases = {
      {"edit",
       [](TUlvoDataset& ds) {
         ds.First();
         ds.Edit();
         ds.FieldByName("Val").SetAsInteger(5);
         ds.FieldByName("M1").SetAsString("changed");
         ds.Post();
       }},
      {"insert",
       [](TUlvoDataset& ds) {
         ds.Append();
         ds.FieldByName("Val").SetAsInteger(7);
         ds.FieldByName("M1").SetAsString("added");
         ds.Post();
       }},
      {"AppendRecord", [](TUlvoDataset& ds) { ds.AppendRecord({rtl::Variant(9), rtl::Variant("added")}); }},
      {"delete",
       [](TUlvoDataset& ds) {
         ds.First();
         ds.Delete();
       }},
  };
  const std::string original = "1:one-1:one-2;2:two-1:two-2;3:three-1:three-2;";
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    Database();
    MakeMemoTable();
    TValIsOdd filter;
    TUlvoDataset& ds = Dataset("M");
    ds.SetFilterExpression(&filter);
    ds.Open();
    filter.integer = true;  // the filter now raises: an Integer is no condition
    EXPECT_NE(Raised([&] { c.change(ds); }), "");
    filter.integer = false;
    if (ds.State() != ds::dsBrowse) ds.Cancel();
    ds.Close();
    EXPECT_EQ(MemoContents(), original);
    ExpectOneBlobRowPerRecord();
    CloseDatabases();
    Database();
    EXPECT_EQ(MemoContents(), original);
    CloseDatabases();
    std::filesystem::remove(Path("DB.udb"));
  }
}

// A post that fails half-way inside a save batch drops the batch's unsaved rows with it: the batch
// says so at its end instead of reporting them saved; a failure in a fresh group loses nothing.
TEST_F(Editing, SaveBatchReportsRowsAFailedPostDropped) {
  for (const bool afterARow : {true, false}) {
    SCOPED_TRACE(afterARow ? "a row waits" : "nothing waits");
    Database();
    MakeMemoTable();
    TValIsOdd filter;
    TUlvoDataset& ds = Dataset("M");
    ds.SetFilterExpression(&filter);
    ds.Open();
    {
      TSaveBatch batch(*ds.DataManager());
      if (afterARow) {
        ds.AppendRecord({rtl::Variant(5), rtl::Variant("five")});
        batch.RowDone();
      }
      filter.integer = true;
      EXPECT_NE(Raised([&] { ds.AppendRecord({rtl::Variant(7), rtl::Variant("seven")}); }), "");
      filter.integer = false;
      ds.AppendRecord({rtl::Variant(9), rtl::Variant("nine")});
      batch.RowDone();
      EXPECT_EQ(Raised([&] { batch.Finish(); }),
                afterARow ? "Error in TSaveBatch - a failed post dropped rows of table \"M\" that were not saved yet."
                          : "");
    }
    ds.Close();
    CloseDatabases();
    Database();
    std::string vals;
    TUlvoDataset& reader = Open("M");
    for (reader.First(); !reader.Eof(); reader.Next()) vals += reader.FieldByName("Val").AsString() + ";";
    reader.Close();
    // The row of the group after the failure is saved either way; 7 never.
    EXPECT_EQ(vals, "1;2;3;9;");
    CloseDatabases();
    std::filesystem::remove(Path("DB.udb"));
  }
}

TEST_F(Editing, BlobRowOnFailedAppend) {
  MakeMemoTable();
  TUlvoDataset& ds = Open("M");
  db::State().AppendRecordFault = [] { throw rtl::Exception("append failed"); };
  ds.Append();
  ds.FieldByName("Val").SetAsInteger(4);
  ds.FieldByName("M1").SetAsString("lost");
  EXPECT_EQ(Raised([&] { ds.Post(); }), "append failed");
  EXPECT_EQ(Raised([&] { ds.AppendRecord({rtl::Variant(5), rtl::Variant("x")}); }), "append failed");
  db::State().AppendRecordFault = nullptr;
  ds.Cancel();
  EXPECT_EQ(ds.RecordCount(), 3);
  ds.First();
  ds.Delete();  // a delete after the failures moves the right row
  ds.Append();
  ds.FieldByName("Val").SetAsInteger(6);
  ds.FieldByName("M1").SetAsString("six");
  ds.Post();
  ds.Close();
  EXPECT_EQ(MemoContents(), "2:two-1:two-2;3:three-1:three-2;6:six:null;");
  ExpectOneBlobRowPerRecord();
}

// --- Durability ----------------------------------------------------------------------------------

// A child process opens the table, makes the changes up to step `upTo` and is killed right
// after that step's Post or Delete returned; the parent then reads the table.
TEST_F(Editing, PostIsDurable) {
  const std::vector<std::string> expected = {"a1;b2;", "a1;b20;", "b20;", "b20;c3;"};
  for (std::size_t upTo = 0; upTo < expected.size(); ++upTo) {
    const std::string alias = "D" + std::to_string(upTo);
    Database(TStoreKind::SingleFile, alias);
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Val", ftInteger)}, {}, {}, alias);
    AppendRows("T", {{Str("a"), I32(1)}}, "", alias);
    CloseDatabases();
    const pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      try {
        Database(TStoreKind::SingleFile, alias);
        TUlvoDataset& ds = Open("T", alias);
        const std::vector<std::function<void()>> steps = {
            [&] {
              ds.Append();
              ds.FieldByName("Name").SetAsString("b");
              ds.FieldByName("Val").SetAsInteger(2);
              ds.Post();
            },
            [&] {
              ds.Last();
              ds.Edit();
              ds.FieldByName("Val").SetAsInteger(20);
              ds.Post();
            },
            [&] {
              ds.First();
              ds.Delete();
            },
            [&] {
              ds.Append();
              ds.FieldByName("Name").SetAsString("c");
              ds.FieldByName("Val").SetAsInteger(3);
              ds.Post();
            },
        };
        for (std::size_t i = 0; i <= upTo; ++i) steps[i]();
      } catch (...) {
        _exit(3);
      }
      kill(getpid(), SIGKILL);
      _exit(4);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) << "step " << upTo << " status " << status;
    Database(TStoreKind::SingleFile, alias);
    TUlvoDataset& ds = Open("T", alias);
    std::string rows;
    for (ds.First(); !ds.Eof(); ds.Next())
      rows += ds.FieldByName("Name").AsString() + ds.FieldByName("Val").AsString() + ";";
    EXPECT_EQ(rows, expected[upTo]) << "killed after step " << upTo;
    ds.Close();
  }
}

// A write fault from the k-th write on: once, or every write from it on until
// the object goes, as on a full disk.
class TWriteFaultFrom {
 public:
  TWriteFaultFrom(std::int64_t k, bool diskStaysFull)
      : firstFailing_(usfs::State().WriteFault.WriteCount + k) {
    usfs::State().WriteFault.FailAt = firstFailing_;
    if (diskStaysFull) {
      usfs::State().BeforeWrite = [first = firstFailing_](std::int64_t n) {
        if (n > first) usfs::State().WriteFault.FailAt = n;
      };
    }
  }
  TWriteFaultFrom(const TWriteFaultFrom&) = delete;
  TWriteFaultFrom& operator=(const TWriteFaultFrom&) = delete;
  ~TWriteFaultFrom() {
    usfs::State().WriteFault.FailAt = 0;
    usfs::State().BeforeWrite = nullptr;
  }
  // Whether the writes reached the failing one.
  bool Hit() const { return usfs::State().WriteFault.WriteCount >= firstFailing_; }

 private:
  std::int64_t firstFailing_;
};

// Post, and Cancel when it raised; true when Post returned.
bool PostOrCancel(TUlvoDataset& ds) {
  try {
    ds.Post();
    return true;
  } catch (const rtl::Exception&) {
    ds.Cancel();
    return false;
  }
}

// Every fault the container check finds, as a test failure.
void ExpectContainerClean(const std::string& file, const std::string& label) {
  const usfs::TCheckResult check = usfs::CheckContainer(file, "");
  for (const std::string& fault : check.Faults) ADD_FAILURE() << label << ": " << fault;
}

// An edit of a record with a Memo whose writes break at the k-th write, for k = 1, 2, ... until the
// edit needs fewer writes: the fault hits once, or every write from the k-th on fails until the
// table is closed, as on a full disk. After the database is opened again the record is the old one
// when Post raised and the new one when it returned, never a mix; the other record keeps its
// values, and a container passes its check. `.bdf` keeps its length when Post raised.
TEST_F(Editing, PostBrokenAtEachWriteLeavesOldOrNew) {
  const std::string newNote(3000, 'n');
  for (const TStoreKind kind : {TStoreKind::Folder, TStoreKind::SingleFile}) {
    for (const bool diskStaysFull : {false, true}) {
      bool faultHit = true;
      for (std::int64_t k = 1; faultHit; ++k) {
        ASSERT_LT(k, 200);
        const std::string alias = std::string(kind == TStoreKind::Folder ? "F" : "C") +
                                  (diskStaysFull ? "full" : "once") + std::to_string(k);
        const auto openDatabase = [&] {
          TUlvoDatabase& database = Database(kind, alias);
          database.Close();
          database.SetSyncWrites(false);  // the faults need no disk syncs
          database.Open();
        };
        openDatabase();
        CreateTable("E", {Fld("Name", ftString, 10), Fld("Note", ftMemo)}, {Idx("ByName", "Name")}, {}, alias);
        AppendRows("E", {{Str("old"), Blob("old note")}, {Str("other"), Blob("other note")}}, "", alias);
        TUlvoDataset& ds = Open("E", alias);
        ds.First();
        ds.Edit();
        ds.FieldByName("Name").SetAsString("new");
        ds.FieldByName("Note").SetAsString(newNote);
        const std::int64_t bdfSize = ds.DataManager()->BdfFile()->GetSize();
        bool posted = false;
        {
          const TWriteFaultFrom fault(k, diskStaysFull);
          posted = PostOrCancel(ds);
          faultHit = fault.Hit();
          // Blocks the failed edit appended to `.bdf` are given back (unless the disk refuses even that).
          if (!posted && !diskStaysFull) {
            EXPECT_EQ(ds.DataManager()->BdfFile()->GetSize(), bdfSize) << alias;
          }
          // The open table reads as it will after the reopen.
          EXPECT_EQ(ds.RecordCount(), 2) << alias;
          EXPECT_TRUE(ds.Locate("Name", {rtl::Variant(posted ? "new" : "old")}, {})) << alias;
          EXPECT_EQ(ds.FieldByName("Note").AsString(), posted ? newNote : "old note") << alias;
          ds.Close();
          CloseDatabases();
        }
        // With the disk writable again, closing applied a journal the Post could not.
        if (kind == TStoreKind::Folder && !diskStaysFull) {
          EXPECT_FALSE(std::filesystem::exists(Path(alias) + "/E.jnl")) << alias;
        }
        openDatabase();
        TUlvoDataset& reader = Open("E", alias);
        std::string rows;
        for (reader.First(); !reader.Eof(); reader.Next()) {
          const std::string note = reader.FieldByName("Note").AsString();
          rows += reader.FieldByName("Name").AsString() + ":" + (note == newNote ? "new note" : note) + ";";
        }
        reader.Close();
        CloseDatabases();
        EXPECT_EQ(rows, posted ? "new:new note;other:other note;" : "old:old note;other:other note;")
            << alias << (posted ? ": Post returned" : ": Post raised");
        if (kind == TStoreKind::SingleFile) ExpectContainerClean(Path(alias + ".udb"), alias);
      }
    }
  }
}

// An edit that changes no BLOB rewrites its record in place; broken at each of its writes in turn (once,
// or with the disk staying full until the table is closed) the record is, after the reopen, the old one
// when Post raised and the new one when it returned, and the index walks the records in key order. The
// edit moves the record's key from the first place of the index to the last; with and without a Memo
// field the table has.
TEST_F(Editing, InPlaceEditBrokenAtEachWriteLeavesOldOrNew) {
  for (const TStoreKind kind : {TStoreKind::Folder, TStoreKind::SingleFile}) {
    for (const bool memo : {false, true}) {
      for (const bool diskStaysFull : {false, true}) {
        bool faultHit = true;
        for (std::int64_t k = 1; faultHit; ++k) {
          ASSERT_LT(k, 200);
          const std::string alias = std::string(kind == TStoreKind::Folder ? "F" : "C") + (memo ? "memo" : "") +
                                    (diskStaysFull ? "full" : "once") + std::to_string(k);
          const auto openDatabase = [&] {
            TUlvoDatabase& database = Database(kind, alias);
            database.Close();
            database.SetSyncWrites(false);  // the faults need no disk syncs
            database.Open();
          };
          openDatabase();
          std::vector<FieldDef> fields = {Fld("Name", ftString, 10), Fld("Nr", ftInteger)};
          std::vector<TRow> rows = {{Str("b"), I32(1)}, {Str("d"), I32(2)}, {Str("f"), I32(3)}};
          if (memo) {
            fields.push_back(Fld("Note", ftMemo));
            for (TRow& row : rows) row.push_back(Blob("note"));
          }
          CreateTable("P", fields, {Idx("ByName", "Name")}, {}, alias);
          AppendRows("P", rows, "", alias);
          TUlvoDataset& ds = Open("P", alias);
          ds.First();
          ds.Edit();
          ds.FieldByName("Name").SetAsString("x");
          ds.FieldByName("Nr").SetAsInteger(10);
          bool posted = false;
          {
            const TWriteFaultFrom fault(k, diskStaysFull);
            posted = PostOrCancel(ds);
            faultHit = fault.Hit();
            EXPECT_EQ(ds.RecordCount(), 3) << alias;
            EXPECT_EQ(ds.Locate("Name", {rtl::Variant("x")}, {}), posted) << alias;
            ds.Close();
            CloseDatabases();
          }
          if (kind == TStoreKind::Folder && !diskStaysFull) {
            EXPECT_FALSE(std::filesystem::exists(Path(alias) + "/P.jnl")) << alias;
          }
          openDatabase();
          std::string stored, byName;
          TUlvoDataset& scan = Open("P", alias);
          for (scan.First(); !scan.Eof(); scan.Next())
            stored += scan.FieldByName("Name").AsString() + scan.FieldByName("Nr").AsString() + ";";
          scan.Close();
          TUlvoDataset& indexed = Dataset("P", alias);
          indexed.SetIndexName("ByName");
          indexed.Open();
          for (indexed.First(); !indexed.Eof(); indexed.Next()) byName += indexed.FieldByName("Name").AsString();
          indexed.Close();
          CloseDatabases();
          EXPECT_EQ(stored, posted ? "x10;d2;f3;" : "b1;d2;f3;") << alias << (posted ? ": Post returned" : ": Post raised");
          EXPECT_EQ(byName, posted ? "dfx" : "bdf") << alias;
          if (kind == TStoreKind::SingleFile) ExpectContainerClean(Path(alias + ".udb"), alias);
        }
      }
    }
  }
}

// A sync to disk that fails decides by the commit point too: an edit's journal is not committed, so
// the Post raises the system's reason and the record stays old; an append has its header written when
// the `.dat` sync fails, so the Post returns, the failure goes to the error-notice hook and the record
// is there after the reopen.
TEST_F(Editing, FailedSyncDecidesByTheCommitPoint) {
  struct TCase {
    const char* name;
    std::function<void(TUlvoDataset&)> change;
    bool returns;
    const char* rows;  // after the reopen
  };
  const std::vector<TCase> cases = {
      {"edit",
       [](TUlvoDataset& ds) {
         ds.First();
         ds.Edit();
         ds.FieldByName("Name").SetAsString("x");
         ds.Post();
       },
       false, "b;d;"},
      {"append", [](TUlvoDataset& ds) { ds.AppendRecord({rtl::Variant("e")}); }, true, "b;d;e;"},
  };
  for (const TStoreKind kind : {TStoreKind::Folder, TStoreKind::SingleFile}) {
    for (const TCase& c : cases) {
      const std::string alias = std::string(kind == TStoreKind::Folder ? "F" : "C") + c.name;
      SCOPED_TRACE(alias);
      Database(kind, alias);
      CreateTable("S", {Fld("Name", ftString, 10)}, {}, {}, alias);
      AppendRows("S", {{Str("b")}, {Str("d")}}, "", alias);
      TUlvoDataset& ds = Open("S", alias);
      std::string notice;
      db::State().ErrorNotice = [&](const std::string& message) { notice += message; };
      usfs::State().WriteFault.SyncError = EIO;
      const std::string raised = Raised([&] { c.change(ds); });
      usfs::State().WriteFault.SyncError = 0;
      db::State().ErrorNotice = nullptr;
      if (ds.State() != ds::dsBrowse) ds.Cancel();
      EXPECT_EQ(raised.empty(), c.returns) << raised;
      EXPECT_TRUE((c.returns ? notice : raised).ends_with(" to disk (Input/output error)")) << raised << notice;
      ds.Close();
      CloseDatabases();
      Database(kind, alias);
      std::string rows;
      TUlvoDataset& reader = Open("S", alias);
      for (reader.First(); !reader.Eof(); reader.Next()) rows += reader.FieldByName("Name").AsString() + ";";
      reader.Close();
      CloseDatabases();
      EXPECT_EQ(rows, c.rows);
    }
  }
}

// --- The visible list of a large table -----------------------------------------------------------

// A rebuild finds few matches of a large table without walking its whole
// index order; the list must still be that order's, equal keys in the order
// of their record ids as the index keeps them, with the row limit counted
// in it.
TEST_F(Editing, FewMatchesOfALargeTableInIndexOrder) {
  constexpr std::int32_t kRows = 3000;
  CreateTable("L", {Fld("Name", ftString, 10), Fld("Nr", ftInteger)}, {Idx("ByName", "Name")});
  WithTable("L", "", "DB", [&](TUlvoDataManager& m) {
    m.DisableAutoSave();
    for (std::int32_t i = 0; i < kRows; ++i) {
      // Seven names over the rows, every 50th null: long runs of equal keys.
      const TRow row = {i % 50 == 0 ? Null() : Str(std::string(1, static_cast<char>('a' + i % 7))), I32(i % 500)};
      const std::vector<std::uint8_t> record = EncodeRow(m, row, i + 1);
      m.AppendRecord(record.data(), 0);
    }
    m.EnableAutoSave(true);
  });
  struct TCase {
    const char* filter;
    std::int32_t nr;        // the filter takes Nr = nr, or Nr < -nr when negative
    std::int32_t firstRow;  // row limit
    std::int32_t maxRows;
  };
  const std::vector<TCase> cases = {
      {"Nr = 7", 7, -1, -1},      // 6 matches: sorted
      {"Nr = 7", 7, 2, 3},
      {"Nr = 0", 0, -1, -1},      // all with a null name
      {"Nr < 30", -30, -1, -1},   // 180 matches: walked
      {"Nr < 30", -30, 40, 5},
      {"Nr = 9999", 9999, -1, -1},
  };
  for (const std::string index : {"", "ByName"}) {
    TUlvoDataset& ds = Dataset("L");
    ds.SetIndexName(index);
    ds.Open();
    TUlvoDataManager& dm = *ds.DataManager();
    for (const TCase& c : cases) {
      SCOPED_TRACE(std::string(c.filter) + " index '" + index + "' limit " + std::to_string(c.firstRow) + "," +
                   std::to_string(c.maxRows));
      ds.SetRowLimit(c.firstRow, c.maxRows);
      ds.Filtered(false);
      ds.SetFilter(c.filter);
      ds.Filtered(true);
      std::vector<std::int32_t> expected;
      std::int32_t matched = 0;
      const TIndexOrder& order = dm.Indexes().Order(ds.CurrentIndex());
      for (std::int32_t p = 0; p < order.Count(); ++p) {
        const std::int32_t rec = order.Item(p);
        std::int32_t nr = 0;
        std::memcpy(&nr, dm.GetRecordBuffer(rec) + dm.Geometry().FieldOffsets[1], 4);
        if (c.nr >= 0 ? nr != c.nr : nr >= -c.nr) continue;
        ++matched;
        if (c.firstRow >= 0 && matched < c.firstRow) continue;
        if (c.maxRows >= 0 && static_cast<std::int32_t>(expected.size()) >= c.maxRows) break;
        expected.push_back(rec);
      }
      EXPECT_EQ(ds.VisibleRecords(), expected);
    }
    ds.Close();
  }
}

// --- Visible list against a rebuild and a model ------------------------------------------------

enum class TRestriction { kNone, kBlankFilter, kFilter, kFilterCaseInsensitive, kKeyRange, kSqlFilter };

// The random test's filter and key range.
constexpr const char* kRandomFilter = "Name = 'b' or Name > 'c' and Val < 0";
constexpr const char* kRangeStart = "b";
constexpr const char* kRangeEnd = "c";

// Whether a row passes the restriction, by the rules of the filter language
// and of key ranges written out: a quoted value compares as a prefix of the
// stored text, nulls sort before every value, range bounds are inclusive.
bool ModelVisible(const TModelRow& row, TRestriction restriction) {
  const auto prefixCompare = [&](const std::string& value, bool caseInsensitive) {
    const std::string head = row.Name->substr(0, value.size());
    return caseInsensitive ? CollatedStrIComp(head, value) : CollatedStrComp(head, value);
  };
  switch (restriction) {
    case TRestriction::kFilter:
    case TRestriction::kFilterCaseInsensitive: {
      const bool ci = restriction == TRestriction::kFilterCaseInsensitive;
      const bool isB = row.Name && prefixCompare("b", ci) == 0;
      const bool afterC = row.Name && prefixCompare("c", ci) > 0;
      const bool negative = !row.Val || *row.Val < 0;
      return isB || (afterC && negative);
    }
    case TRestriction::kKeyRange:
      return row.Name && CollatedStrComp(*row.Name, kRangeStart) >= 0 && CollatedStrComp(*row.Name, kRangeEnd) <= 0;
    case TRestriction::kSqlFilter:
      return row.Val && *row.Val % 2 != 0;
    default:
      return true;
  }
}

// Name order of index ByName: nulls first, then the engine's collation.
int CompareNames(const std::optional<std::string>& a, const std::optional<std::string>& b) {
  if (!a || !b) return a ? 1 : (b ? -1 : 0);
  return CollatedStrComp(*a, *b);
}

// The model's visible rows in the dataset's order (index 0: by id).
std::vector<TModelRow> Expected(const std::vector<TModelRow>& rows, TRestriction restriction, bool byName) {
  std::vector<TModelRow> out;
  for (const TModelRow& row : rows) {
    if (ModelVisible(row, restriction)) out.push_back(row);
  }
  std::stable_sort(out.begin(), out.end(), [&](const TModelRow& a, const TModelRow& b) {
    return byName ? CompareNames(a.Name, b.Name) < 0 : a.Id < b.Id;
  });
  return out;
}

// The visible records hold the model's visible rows with their values,
// position by position up to the order among equal names.
void ExpectMatchesModel(TUlvoDataset& ds, const std::vector<TModelRow>& expected, bool byName,
                        const std::string& where) {
  TUlvoDataManager& dm = *ds.DataManager();
  const std::vector<std::int32_t>& got = ds.VisibleRecords();
  ASSERT_EQ(got.size(), expected.size()) << where << ": visible count against the model";
  std::map<std::int32_t, const TModelRow*> byId;
  for (const TModelRow& row : expected) byId[row.Id] = &row;
  for (std::size_t i = 0; i < got.size(); ++i) {
    const std::uint8_t* record = dm.GetRecordBuffer(got[i]);
    const std::int32_t id = IdAt(dm, got[i]);
    const auto it = byId.find(id);
    ASSERT_NE(it, byId.end()) << where << ": position " << i << " holds id " << id << ", not expected";
    EXPECT_EQ(NameIn(dm, record), it->second->Name) << where << " id " << id;
    EXPECT_EQ(ValIn(dm, record), it->second->Val) << where << " id " << id;
    if (byName) {
      ASSERT_EQ(CompareNames(NameIn(dm, record), expected[i].Name), 0) << where << ": order at position " << i;
    } else {
      ASSERT_EQ(id, expected[i].Id) << where << ": order at position " << i;
    }
    byId.erase(it);
  }
}

// Every record of the table, Note included, read through `reader`
// (unrestricted) equals the model.
void ExpectTableMatchesModel(TUlvoDataset& reader, const std::vector<TModelRow>& rows, const std::string& where) {
  std::map<std::int32_t, TModelRow> read;
  for (reader.First(); !reader.Eof(); reader.Next()) {
    TModelRow row;
    row.Id = CurrentId(reader);
    if (!reader.FieldByName("Name").IsNull()) row.Name = reader.FieldByName("Name").AsString();
    if (!reader.FieldByName("Val").IsNull()) row.Val = reader.FieldByName("Val").AsInteger();
    row.Note = reader.FieldByName("Note").AsString();
    read[row.Id] = row;
  }
  ASSERT_EQ(read.size(), rows.size()) << where;
  for (const TModelRow& row : rows) {
    const auto it = read.find(row.Id);
    ASSERT_NE(it, read.end()) << where << ": id " << row.Id << " missing";
    EXPECT_EQ(it->second.Name, row.Name) << where << " id " << row.Id;
    EXPECT_EQ(it->second.Val, row.Val) << where << " id " << row.Id;
    EXPECT_EQ(it->second.Note, row.Note) << where << " id " << row.Id;
  }
}

void ApplyRestriction(TUlvoDataset& d, TRestriction restriction, IRowFilter* sqlFilter) {
  switch (restriction) {
    case TRestriction::kBlankFilter:
      d.Filtered(true);
      break;
    case TRestriction::kFilter:
    case TRestriction::kFilterCaseInsensitive:
      d.SetFilter(kRandomFilter);
      d.FilterOptions = {};
      if (restriction == TRestriction::kFilterCaseInsensitive) d.FilterOptions.Include(ds::foCaseInsensitive);
      d.Filtered(true);
      break;
    case TRestriction::kKeyRange:
      d.SetRangeStart();
      d.FieldByName("Name").SetAsString(kRangeStart);
      d.Post();
      d.SetRangeEnd();
      d.FieldByName("Name").SetAsString(kRangeEnd);
      d.Post();
      d.ApplyRange();
      break;
    case TRestriction::kSqlFilter:
      d.SetFilterExpression(sqlFilter);
      d.RebuildRecordList();
      break;
    default:
      break;
  }
}

// Inserts, appends, edits of the key and of other fields, deletes, cancelled
// inserts and edits, and posts through a second dataset, in a seeded random
// order, under each restriction; after every step the list kept in place
// equals a fresh rebuild and the model, a post leaves its record current
// when it is visible, a delete the record that followed (or the new last),
// and saved bookmarks still reach their records.
TEST_F(Editing, VisibleListMatchesRebuild) {
  const std::uint32_t seed = AccessSeed();
  SCOPED_TRACE("ACCESS_SEED=" + std::to_string(seed));
  constexpr int kSteps = 2000;
  constexpr std::size_t kMaxRows = 40;
  TUlvoDatabase& database = Database();
  database.Close();
  database.SetSyncWrites(false);  // durability has its own test; this one runs long
  database.Open();
  CreateTable("R", {Fld("Name", ftString, 10), Fld("Val", ftInteger), Fld("Note", ftMemo)}, {Idx("ByName", "Name")});
  const std::vector<std::int32_t> firstIds =
      AppendRows("R", {{Str("b"), I32(1), Blob("n1")}, {Null(), I32(2), Blob("")}, {Str("a"), Null(), Blob("n3")}});
  const std::vector<TModelRow> firstRows = {
      {firstIds[0], "b", 1, "n1"}, {firstIds[1], std::nullopt, 2, ""}, {firstIds[2], "a", std::nullopt, "n3"}};
  // Names with duplicates, cases and prefixes around the filter's and the range's bounds.
  const std::vector<std::optional<std::string>> names = {"a", "b", "B", "ba", "bz", "c", "C", "cc", "d", std::nullopt};
  struct TCase {
    const char* name;
    std::string index;
    TRestriction restriction;
  };
  const std::vector<TCase> cases = {
      {"index 0, none", "", TRestriction::kNone},
      {"ByName, none", "ByName", TRestriction::kNone},
      {"ByName, Filtered with a blank filter", "ByName", TRestriction::kBlankFilter},
      {"ByName, filter", "ByName", TRestriction::kFilter},
      {"ByName, filter ignoring case", "ByName", TRestriction::kFilterCaseInsensitive},
      {"ByName, key range", "ByName", TRestriction::kKeyRange},
      {"ByName, SQL filter", "ByName", TRestriction::kSqlFilter},
  };
  std::vector<TModelRow> rows = firstRows;
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.name);
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    const bool byName = !c.index.empty();
    TValIsOdd sqlFilter;
    TUlvoDataset& ds = Dataset("R");
    ds.SetIndexName(c.index);
    ds.Open();
    ApplyRestriction(ds, c.restriction, &sqlFilter);
    ASSERT_EQ(ds.IsRecordListRestricted(), c.restriction != TRestriction::kNone);
    TUlvoDataset& ref = Dataset("R");
    ref.SetIndexName(c.index);
    ref.Open();
    ApplyRestriction(ref, c.restriction, &sqlFilter);
    TUlvoDataset& other = Open("R");
    ExpectMatchesModel(ds, Expected(rows, c.restriction, byName), byName, "start");

    const auto modelRow = [&](std::int32_t id) -> TModelRow* {
      for (TModelRow& row : rows) {
        if (row.Id == id) return &row;
      }
      return nullptr;
    };
    const auto setName = [&](TUlvoDataset& d, TModelRow& row) {
      row.Name = names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
      if (row.Name) {
        d.FieldByName("Name").SetAsString(*row.Name);
      } else {
        d.FieldByName("Name").Clear();
      }
    };
    const auto setVal = [&](TUlvoDataset& d, TModelRow& row, int step) {
      const int choice = pick(6);
      row.Val = choice == 0 ? std::nullopt : std::optional<std::int32_t>(choice < 3 ? step : -step);
      if (row.Val) {
        d.FieldByName("Val").SetAsInteger(*row.Val);
      } else {
        d.FieldByName("Val").Clear();
      }
    };
    const auto setNote = [&](TUlvoDataset& d, TModelRow& row, int step) {
      row.Note = pick(3) == 0 ? "" : "note " + std::to_string(step);
      d.FieldByName("Note").SetAsString(row.Note);
    };
    // The record is read afresh (First, then RecNo, which does nothing when
    // it names the record at hand): an edit posts the whole record buffer,
    // so one read before the other dataset's last change would undo it.
    const auto gotoRandom = [&](TUlvoDataset& d) {
      if (d.RecordCount() == 0) return;
      d.First();
      d.RecNo(1 + pick(d.RecordCount()));
    };
    std::vector<std::pair<ds::TBookmark, std::int32_t>> saved;  // bookmark, id

    for (int step = 0; step < kSteps; ++step) {
      int kind = pick(10);
      if (rows.size() >= kMaxRows && (kind == 0 || kind == 1 || kind == 7)) kind = 9;
      std::int32_t posted = -1;    // id of the record a post of ds wrote
      std::int32_t follower = -2;  // id expected current after a delete of ds (-1: none)
      const std::string where = "step " + std::to_string(step) + " kind " + std::to_string(kind);
      switch (kind) {
        case 0:
        case 1: {  // insert, append
          TModelRow row;
          row.Id = ds.DataManager()->TableHeader().LastAutoInc + 1;
          if (kind == 0) {
            gotoRandom(ds);
            ds.Insert();
          } else {
            ds.Append();
          }
          setName(ds, row);
          setVal(ds, row, step);
          if (pick(2) == 0) setNote(ds, row, step);
          ds.Post();
          rows.push_back(row);
          posted = row.Id;
          break;
        }
        case 2:
        case 3: {  // edit of the key, of the other fields
          if (ds.RecordCount() == 0) break;
          gotoRandom(ds);
          posted = CurrentId(ds);
          TModelRow* row = modelRow(posted);
          ASSERT_NE(row, nullptr) << where << ": current id " << posted;
          ds.Edit();
          if (kind == 2) {
            setName(ds, *row);
          } else {
            setVal(ds, *row, step);
            if (pick(2) == 0) setNote(ds, *row, step);
          }
          ds.Post();
          break;
        }
        case 4: {  // delete
          if (ds.RecordCount() == 0) break;
          gotoRandom(ds);
          const std::int32_t pos = ds.CurrentPos();
          const std::vector<std::int32_t>& list = ds.VisibleRecords();
          const auto at = [&](std::int32_t p) { return IdAt(*ds.DataManager(), list[static_cast<std::size_t>(p)]); };
          follower = pos + 1 < static_cast<std::int32_t>(list.size()) ? at(pos + 1) : (pos > 0 ? at(pos - 1) : -1);
          const std::int32_t id = CurrentId(ds);
          ds.Delete();
          std::erase_if(rows, [&](const TModelRow& r) { return r.Id == id; });
          break;
        }
        case 5: {  // insert given up
          TModelRow scratch;
          ds.Insert();
          setName(ds, scratch);
          setNote(ds, scratch, step);
          ds.Cancel();
          break;
        }
        case 6: {  // edit given up
          if (ds.RecordCount() == 0) break;
          gotoRandom(ds);
          TModelRow scratch;
          ds.Edit();
          setName(ds, scratch);
          setVal(ds, scratch, step);
          ds.Cancel();
          break;
        }
        case 7: {  // append through the second dataset
          TModelRow row;
          row.Id = other.DataManager()->TableHeader().LastAutoInc + 1;
          other.Append();
          setName(other, row);
          setVal(other, row, step);
          other.Post();
          rows.push_back(row);
          break;
        }
        case 8: {  // edit through the second dataset
          if (other.RecordCount() == 0) break;
          gotoRandom(other);
          TModelRow* row = modelRow(CurrentId(other));
          ASSERT_NE(row, nullptr) << where;
          other.Edit();
          if (pick(2) == 0) {
            setName(other, *row);
          } else {
            setVal(other, *row, step);
          }
          other.Post();
          break;
        }
        default: {  // delete through the second dataset
          if (other.RecordCount() == 0) break;
          gotoRandom(other);
          const std::int32_t id = CurrentId(other);
          other.Delete();
          std::erase_if(rows, [&](const TModelRow& r) { return r.Id == id; });
          break;
        }
      }
      if (kind < 7) {
        EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter) << where << ": rebuilt";
      }
      ds.RecordCount();  // another dataset's change is seen here
      ExpectMatchesRebuild(ds, ref, where);
      ExpectMatchesModel(ds, Expected(rows, c.restriction, byName), byName, where);
      if (posted >= 0 && ModelVisible(*modelRow(posted), c.restriction)) {
        EXPECT_EQ(CurrentId(ds), posted) << where << ": the posted record is current";
      }
      if (follower >= -1) {
        EXPECT_EQ(ds.IsEmpty() ? -1 : CurrentId(ds), follower) << where << ": current after the delete";
      }
      if (step % 25 == 0 && !ds.IsEmpty()) {
        if (saved.size() == 4) saved.erase(saved.begin());
        saved.emplace_back(ds.GetBookmark(), CurrentId(ds));
      }
      // A window left empty while another dataset's change filled the list
      // takes no bookmark (Bof and Eof): a move fills it first.
      if (!saved.empty() && ds.IsEmpty() && ds.RecordCount() > 0) ds.First();
      for (const auto& [bookmark, id] : saved) {
        const TModelRow* row = modelRow(id);
        const bool visible = row != nullptr && ModelVisible(*row, c.restriction);
        ASSERT_EQ(ds.BookmarkValid(bookmark), visible) << where << ": bookmark of id " << id;
        if (!visible) continue;
        ds.GotoBookmark(bookmark);
        EXPECT_EQ(CurrentId(ds), id) << where << ": bookmark of id " << id;
      }
      if (step % 250 == 0) ExpectTableMatchesModel(other, rows, where);
      if (::testing::Test::HasFailure()) return;
    }
    ExpectTableMatchesModel(other, rows, "end");
    ds.Close();
    ref.Close();
    other.Close();
  }
}

// --- Every creatable type through Insert, Edit and Post -----------------------------------------

// Sets field `type` of the record being edited to value set `v` (0 or 1).
void SetValue(TUlvoDataset& ds, const TFieldTypeInfo& type, int v) {
  ds::TField* field = ds.FindField(std::string("F_") + type.SQLName);
  switch (type.Code) {
    case ftString: field->SetAsString(v == 0 ? "abc" : "M\xFC" "ller"); break;
    case ftWideString: field->SetAsString(v == 0 ? "W\xFC" "1" : "x"); break;
    case ftInteger: field->SetAsInteger(v == 0 ? -7 : 2147483647); break;
    case ftSmallint: field->SetAsInteger(v == 0 ? -32768 : 5); break;
    case ftWord: field->SetAsInteger(v == 0 ? 65535 : 0); break;
    case ftLargeint: field->SetAsLargeInt(v == 0 ? (std::int64_t{1} << 40) : -3); break;
    case ftBoolean: field->SetAsBoolean(v == 0); break;
    case ftFloat: field->SetAsFloat(v == 0 ? 0.1 + 0.2 : -1e300); break;
    case ftCurrency: field->SetAsFloat(v == 0 ? 1.25 : -0.5); break;
    case ftDate: field->SetAsDateTime(v == 0 ? 45000 : 2); break;
    case ftTime: field->SetAsDateTime(v == 0 ? 0.5 : 0.25); break;
    case ftDateTime: field->SetAsDateTime(v == 0 ? 45000.25 : 36526.75); break;
    case ftBytes: field->SetAsString(v == 0 ? "ab" : "xyz"); break;
    case ftMemo: field->SetAsString(v == 0 ? "memo" : std::string(3000, 'm')); break;
    case ftFmtMemo: field->SetAsString(v == 0 ? "{\\rtf1 a}" : "{\\rtf1 b}"); break;
    case ftBlob: field->SetAsString(v == 0 ? std::string("\0\x01\xFF", 3) : std::string(700, '\x7F')); break;
    case ftGraphic: field->SetAsString(v == 0 ? "GIF89a-one" : "GIF89a-two"); break;
    case ftBCD: {
      TTypedValue value;
      SetFloat(value, v == 0 ? 12.5 : -0.25);
      ds.SetFieldValue(value, ds.DataManager()->InternalGetFieldNo("F_BCD", true));
      break;
    }
    default: break;
  }
}

// Every stored value of the current record as text (BCD through GetFieldValue).
std::map<std::string, std::string> Values(TUlvoDataset& ds) {
  std::map<std::string, std::string> out;
  for (const TFieldTypeInfo& type : FieldTypeTable()) {
    const std::string name = std::string("F_") + type.SQLName;
    if (type.Code == ftAutoInc) continue;
    if (type.Code == ftBCD) {
      TTypedValue value;
      ds.GetFieldValue(value, ds.DataManager()->InternalGetFieldNo(name, true), true);
      double stored = 0;  // BCD keeps a double
      if (!value.IsNull && value.Size >= 8) std::memcpy(&stored, value.Data, 8);
      out[name] = value.IsNull ? "null" : rtl::FloatToStr(stored);
      continue;
    }
    ds::TField& field = ds.FieldByName(name);
    out[name] = field.IsNull() ? "null" : field.AsString();
  }
  return out;
}

TEST_F(Editing, AllTypesRoundTrip) {
  std::vector<FieldDef> fields;
  for (const TFieldTypeInfo& type : FieldTypeTable()) {
    const std::int32_t size = type.Code == ftString ? 20 : type.Code == ftWideString ? 20 : type.Code == ftBytes ? 6 : 0;
    fields.push_back(Fld(std::string("F_") + type.SQLName, type.Code, size));
  }
  ASSERT_EQ(fields.size(), 19u);
  CreateTable("T", fields);
  const auto readAll = [&] {
    TUlvoDataset& reader = Open("T");
    std::vector<std::map<std::string, std::string>> rows;
    for (reader.First(); !reader.Eof(); reader.Next()) rows.push_back(Values(reader));
    reader.Close();
    return rows;
  };
  TUlvoDataset& ds = Open("T");
  std::vector<std::map<std::string, std::string>> expected;
  for (int v = 0; v < 2; ++v) {
    ds.Append();
    for (const TFieldTypeInfo& type : FieldTypeTable()) SetValue(ds, type, v);
    expected.push_back(Values(ds));
    ds.Post();
    EXPECT_EQ(Values(ds), expected.back()) << "after the post";
  }
  EXPECT_EQ(readAll(), expected) << "through a second dataset";
  // Edited: every value swapped; '' reads as null.
  ds.First();
  ds.Edit();
  for (const TFieldTypeInfo& type : FieldTypeTable()) SetValue(ds, type, 1);
  ds.FieldByName("F_STRING").SetAsString("");
  expected[0] = Values(ds);
  EXPECT_EQ(expected[0]["F_STRING"], "null");
  ds.Post();
  ds.Close();
  CloseDatabases();
  Database();
  EXPECT_EQ(readAll(), expected) << "after closing and reopening";
}

}  // namespace
}  // namespace db::testing
