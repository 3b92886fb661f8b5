// Writing through TUlvoDataset: the checks that refuse a record (and leave
// table and list alone), deletes that make the storage renumber records,
// BLOB values written at post, durability of a returned Post or Delete,
// and a seeded random sequence of changes after which the in-place upkept
// visible list must equal a fresh rebuild.
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/storage/blob_storage.h"
#include "db/storage/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/typed_value.h"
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

// The id of the record the dataset stands on (its bookmark).
std::int32_t CurrentId(TUlvoDataset& ds) {
  const ds::TBookmark b = ds.GetBookmark();
  std::int32_t id = -1;
  if (b.size() >= 4) std::memcpy(&id, b.data(), 4);
  return id;
}

class EditingTest : public DatasetTest {
 protected:
  // "T": Name String(10) with a unique index By"Name, Val Integer.
  void MakeUniqueTable() {
    CreateTable("T", {Fld("Name", ftString, 10), Fld("Val", ftInteger)}, {Idx("By\"Name", "Name", ixUnique)});
    AppendRows("T", {{Str("a"), I32(1)}, {Str("b"), I32(2)}, {Str("c"), I32(3)}});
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

TEST_F(EditingTest, KeyViolationRefusesAndLeavesTableAndList) {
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

TEST_F(EditingTest, RecordIdCollision) {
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

TEST_F(EditingTest, RequiredFieldLeftNull) {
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

TEST_F(EditingTest, MisuseTexts) {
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

TEST_F(EditingTest, FilteredInsertOfARejectedRecord) {
  CreateTable("T", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("a")}, {Str("b")}, {Str("c")}});
  TUlvoDataset& ds = Dataset("T");
  ds.SetIndexName("ByName");
  ds.Open();
  ds.SetFilter("Name <> 'x'");
  ds.Filtered(true);
  ASSERT_EQ(ds.RecordCount(), 3);
  ds.Last();
  ds.Append();
  ds.FieldByName("Name").SetAsString("x");
  ds.Post();
  EXPECT_EQ(ds.VisibleCount(), 3);
  EXPECT_EQ(ds.DataManager()->TableHeader().RecordCount, 4);
  EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter);
  // An edit that the filter rejects drops the entry; the position steps back from the end.
  ds.Last();
  ds.Edit();
  ds.FieldByName("Name").SetAsString("x");
  ds.Post();
  EXPECT_EQ(ds.VisibleCount(), 2);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "b");
}

// --- Deletes ------------------------------------------------------------------------------

TEST_F(EditingTest, DeleteRenumbersTheMovedRecord) {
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

TEST_F(EditingTest, DeleteOfTheOnlyRecord) {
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

class EditingBlobTest : public EditingTest {
 protected:
  void SetUp() override {
    EditingTest::SetUp();
    CreateTable("M", {Fld("Val", ftInteger), Fld("M1", ftMemo), Fld("M2", ftMemo)});
    AppendRows("M", {{I32(1), Blob("one-1"), Blob("one-2")},
                     {I32(2), Blob("two-1"), Blob("two-2")},
                     {I32(3), Blob("three-1"), Blob("three-2")}});
  }
  // "Val:M1:M2;" for every record, read through a fresh dataset.
  std::string Contents() {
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
  // BLOB rows and records agree.
  void ExpectOneBlobRowPerRecord() {
    const auto dm = Storage("M");
    TStorageLink link("");
    ASSERT_EQ(dm->ConnectDataset(link), kOpenOk);
    EXPECT_EQ(dm->Blobs().FileHeader().RecordCount, dm->TableHeader().RecordCount);
    dm->DisconnectDataset(link);
  }
};

TEST_F(EditingBlobTest, PostWritesMemosAndAnEmptyStreamPostsNull) {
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
  EXPECT_EQ(Contents(), "1:null:changed;2:two-1:two-2;3:three-1:three-2;4:four-1:null;");
  ExpectOneBlobRowPerRecord();
}

TEST_F(EditingBlobTest, CancelledInsertKeepsMemos) {
  TUlvoDataset& ds = Open("M");
  ds.Insert();
  ds.FieldByName("M1").SetAsString("never");
  ds.Cancel();
  ds.Last();
  ds.Edit();
  EXPECT_EQ(ds.FieldByName("M1").AsString(), "three-1");
  EXPECT_EQ(ds.FieldByName("M2").AsString(), "three-2");
  ds.FieldByName("Val").SetAsInteger(30);
  ds.Post();
  ds.Close();
  EXPECT_EQ(Contents(), "1:one-1:one-2;2:two-1:two-2;30:three-1:three-2;");
  ExpectOneBlobRowPerRecord();
}

TEST_F(EditingBlobTest, FailedAppendLeavesOneBlobRowPerRecord) {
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
  EXPECT_EQ(Contents(), "2:two-1:two-2;3:three-1:three-2;6:six:null;");
  ExpectOneBlobRowPerRecord();
}

// --- Durability ----------------------------------------------------------------------------------

// A child process opens the table, makes the changes up to step `upTo` and is killed right
// after that step's Post or Delete returned; the parent then reads the table.
TEST_F(EditingTest, PostAndDeleteThatReturnedAreOnDisk) {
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

// --- Visible list against a rebuild -------------------------------------------------------------

std::uint32_t Seed() {
  const char* text = std::getenv("ACCESS_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20261217u;
}

TEST_F(EditingTest, VisibleListMatchesRebuild) {
  const std::uint32_t seed = Seed();
  SCOPED_TRACE("ACCESS_SEED=" + std::to_string(seed));
  CreateTable("T", {Fld("Name", ftString, 10), Fld("Val", ftInteger), Fld("Note", ftMemo)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("b"), I32(1), Blob("n1")}, {Null(), I32(2), Blob("")}, {Str("a"), I32(3), Blob("n3")}});
  const std::vector<std::string> names = {"a", "b", "B", "c", "", "d"};  // "" stands for null
  // Filtered without a condition takes the path of a restricted list too.
  struct TCase {
    std::string index;
    bool filtered;
    std::string filter;
  };
  const std::vector<TCase> cases = {
      {"", false, ""}, {"ByName", false, ""}, {"ByName", true, ""}, {"ByName", true, "Name <> 'b'"}};
  for (const auto& [index, filtered, filter] : cases) {
    SCOPED_TRACE("index '" + index + "'" + (filtered ? " filtered '" + filter + "'" : ""));
    std::mt19937 rng(seed);
    const auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<std::uint32_t>(n)); };
    TUlvoDataset& ds = Dataset("T");
    ds.SetIndexName(index);
    ds.Open();
    ds.SetFilter(filter);
    ds.Filtered(filtered);
    ASSERT_EQ(ds.IsRecordListRestricted(), filtered);
    TUlvoDataset& ref = Dataset("T");
    ref.SetIndexName(index);
    ref.Open();
    ref.SetFilter(filter);
    ref.Filtered(filtered);
    TUlvoDataset& other = Open("T");
    const auto setName = [&](TUlvoDataset& d) {
      const std::string& n = names[static_cast<std::size_t>(pick(static_cast<int>(names.size())))];
      if (n.empty()) {
        d.FieldByName("Name").Clear();
      } else {
        d.FieldByName("Name").SetAsString(n);
      }
    };
    const auto gotoRandom = [&] {
      if (ds.RecordCount() > 0) ds.RecNo(1 + pick(ds.RecordCount()));
    };
    for (int step = 0; step < 200; ++step) {
      const int kind = pick(9);
      std::int32_t posted = -1;  // id of the record a post wrote
      std::int32_t follower = -2;  // id expected current after a delete (-1: none)
      const std::string where = "step " + std::to_string(step) + " kind " + std::to_string(kind);
      switch (kind) {
        case 0:
        case 1: {
          const std::int32_t id = ds.DataManager()->TableHeader().LastAutoInc + 1;
          if (kind == 0) {
            gotoRandom();
            ds.Insert();
          } else {
            ds.Append();
          }
          setName(ds);
          ds.FieldByName("Val").SetAsInteger(step);
          if (pick(2) == 0) ds.FieldByName("Note").SetAsString("note " + std::to_string(step));
          ds.Post();
          posted = id;
          break;
        }
        case 2:
        case 3:
          if (ds.RecordCount() == 0) break;
          gotoRandom();
          posted = CurrentId(ds);
          ds.Edit();
          if (kind == 2) {
            setName(ds);
          } else {
            ds.FieldByName("Val").SetAsInteger(-step);
          }
          ds.Post();
          break;
        case 4: {
          if (ds.RecordCount() == 0) break;
          gotoRandom();
          const std::int32_t pos = ds.CurrentPos();
          const auto& list = ds.VisibleRecords();
          follower = pos + 1 < static_cast<std::int32_t>(list.size())
                         ? IdAt(*ds.DataManager(), list[static_cast<std::size_t>(pos + 1)])
                         : (pos > 0 ? IdAt(*ds.DataManager(), list[static_cast<std::size_t>(pos - 1)]) : -1);
          ds.Delete();
          break;
        }
        case 5:
          ds.Insert();
          setName(ds);
          ds.Cancel();
          break;
        case 6:
          if (ds.RecordCount() == 0) break;
          gotoRandom();
          ds.Edit();
          setName(ds);
          ds.Cancel();
          break;
        case 7:
          other.Append();
          setName(other);
          other.Post();
          break;
        default:
          if (other.RecordCount() == 0) break;
          other.Last();
          other.Delete();
          break;
      }
      if (kind < 7) {
        EXPECT_EQ(ds.ChangeStamp(), ds.DataManager()->TableHeader().ChangeCounter) << where << ": rebuilt";
      }
      ds.RecordCount();  // another dataset's change is seen here
      ExpectMatchesRebuild(ds, ref, where);
      if (posted >= 0 && ds.FindRecordByID(posted) >= 0) {  // current when visible
        EXPECT_EQ(CurrentId(ds), posted) << where;
      }
      if (follower >= -1) {
        EXPECT_EQ(ds.IsEmpty() ? -1 : CurrentId(ds), follower) << where;
      }
      if (::testing::Test::HasFailure()) return;
    }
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

TEST_F(EditingTest, AllTypesRoundTrip) {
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
