// TUlvoTable: index selection by name and by fields on an open table (what
// is rebuilt, what a bad name leaves behind), index fields by position, the
// database names, the version text, the table options read from the open
// table, the maintenance calls that open an inactive table for themselves,
// index-building progress, and switching the file store of an open table.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "db/access/access_state.h"
#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"
#include "rtl/rtl_state.h"

namespace db::testing {
namespace {

// The three people are chosen so that each order reads differently: "cab" by record, "abc" by name
// and "cba" by age. One string from Names() therefore tells which index is in use.
class Table : public DatasetTest {
 protected:
  // "People": Name String(10), Age Integer; indexes ByName, ByAge.
  // Rows in record order: c/1, a/3, b/2.
  void MakePeople() {
    CreateTable("People", {Fld("Name", ftString, 10), Fld("Age", ftInteger)},
                {Idx("ByName", "Name"), Idx("ByAge", "Age")});
    AppendRows("People", {{Str("c"), I32(1)}, {Str("a"), I32(3)}, {Str("b"), I32(2)}});
  }

  // The Name of every visible record, in order; the cursor ends on the last.
  static std::string Names(TUlvoDataset& ds, const char* field = "Name") {
    // Walks the dataset itself, so a check of the current record has to come before a call to
    // this.
    std::string names;
    for (ds.First(); !ds.Eof(); ds.Next()) names += ds.FieldByName(field).AsString();
    return names;
  }

  // CurrentIndex() is a position in IndexDefs; 0 is the index on the record id, whose name begins
  // with "@".
  static std::string IndexNameOf(TUlvoDataset& ds) { return ds.IndexDefs()[ds.CurrentIndex()].Name; }

  // Appends one record with a String field through the dataset.
  static void Add(TUlvoDataset& ds, const std::string& name) {
    ds.Append();
    ds.FieldByName("Name").SetAsString(name);
    ds.Post();
  }
};

TEST_F(Table, CurrentIndexNameInAnyCaseRebuildsNothing) {
  MakePeople();
  TUlvoTable& table = Dataset<TUlvoTable>("People");
  table.SetIndexName("ByName");
  table.Open();
  ASSERT_EQ(IndexNameOf(table), "ByName");
  table.First();
  // The middle record is used because a rebuild that fell back to either end of the table would
  // show.
  table.Next();  // on "b"
  const std::int64_t rebuilds = table.RebuildCount();
  // The name is kept as it was typed, so IndexName() returns the new spelling although the index
  // itself is not touched.
  for (const char* name : {"ByName", "BYNAME", "byname"}) {
    SCOPED_TRACE(name);
    table.SetIndexName(name);
    EXPECT_EQ(table.RebuildCount(), rebuilds);
    EXPECT_EQ(table.IndexName(), name);
    EXPECT_EQ(table.FieldByName("Name").AsString(), "b");
  }

  // Another index does rebuild, in its order, on the same record.
  table.SetIndexName("ByAge");
  EXPECT_GT(table.RebuildCount(), rebuilds);
  EXPECT_EQ(IndexNameOf(table), "ByAge");
  // Checked before Names() moves the cursor.
  EXPECT_EQ(table.FieldByName("Name").AsString(), "b");
  EXPECT_EQ(Names(table), "cba");
  // An empty name goes back to index 0, the record order.
  table.SetIndexName("");
  EXPECT_EQ(table.CurrentIndex(), 0);
  EXPECT_EQ(Names(table), "cab");
}

TEST_F(Table, UnknownIndexNameRestoresTheSelection) {
  MakePeople();
  struct Case {
    const char* name;
    std::string indexName, indexFieldNames;
    std::string currentIndex, names;
  };
  const std::vector<Case> cases = {
      {"by name", "ByAge", "", "ByAge", "cba"},
      {"by fields", "", "Name", "ByName", "abc"},
      {"nothing selected", "", "", "@", "cab"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUlvoTable& table = Open<TUlvoTable>("People");
    // At most one of the two selections is made in a case, and the third makes none, so the table
    // stays on index 0.
    if (!c.indexName.empty()) table.SetIndexName(c.indexName);
    if (!c.indexFieldNames.empty()) table.SetIndexFieldNames(c.indexFieldNames);
    table.First();
    const std::int64_t rebuilds = table.RebuildCount();
    // The message reaches the caller, yet the table must come out usable: both selection
    // properties, the index and the browse state are as before.
    EXPECT_EQ(Raised([&] { table.SetIndexName("Missing"); }),
              "Error in TUlvoDataSet.OpenIndex - index \"Missing\" not found!");
    EXPECT_EQ(table.IndexName(), c.indexName);
    EXPECT_EQ(table.IndexFieldNames(), c.indexFieldNames);
    // Only the beginning is compared, as long as the expected text, so "@" matches the record-id
    // index whatever follows in its name.
    EXPECT_EQ(IndexNameOf(table).substr(0, c.currentIndex.size()), c.currentIndex);
    // The count still rises, because returning to the earlier selection builds the record set
    // again.
    EXPECT_GT(table.RebuildCount(), rebuilds);
    EXPECT_EQ(table.State(), ds::dsBrowse);
    EXPECT_EQ(Names(table), c.names);
    table.Close();
  }
}

TEST_F(Table, IndexFieldNamesNeedTheFieldsLeadingInOrder) {
  CreateTable("Messwerte",
              {Fld("Auftragsnr", ftString, 20), Fld("AuftragSuffix", ftString, 5), Fld("Messwertnr", ftInteger)},
              {Idx("Folded", "Auftragsnr", ixCaseInsensitive), Idx("Reversed", "AuftragSuffix;Auftragsnr"),
               Idx("Long", "Auftragsnr;AuftragSuffix;Messwertnr")});
  AppendRows("Messwerte", {{Str("4711"), Str("A"), I32(2)}, {Str("47"), Str("B"), I32(1)}});
  TUlvoTable& table = Open<TUlvoTable>("Messwerte");
  // Starts from a selection by name, so that the first case also shows SetIndexFieldNames clearing
  // IndexName.
  table.SetIndexName("Long");
  struct Case {
    const char* fields;
    std::string index;  // empty: none serves them
  };
  // The fields must be the first ones of an index, without a gap. "Auftragsnr;Messwertnr" fails
  // although both are in Long, because AuftragSuffix stands between them. The case of the letters
  // in a field name doesn't matter.
  const std::vector<Case> cases = {
      {"Auftragsnr;AuftragSuffix", "Long"},
      {"AuftragSuffix;Auftragsnr", "Reversed"},
      {"auftragsnr", "Long"},  // not the case-insensitive one listed first
      {"Auftragsnr;Messwertnr", ""},
      {"Messwertnr", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const std::string text = Raised([&] { table.SetIndexFieldNames(c.fields); });
    // The requested fields stay in the property even when no index serves them; only the index in
    // use falls back to 0.
    EXPECT_EQ(table.IndexFieldNames(), c.fields);
    EXPECT_EQ(table.IndexName(), "");
    if (c.index.empty()) {
      EXPECT_EQ(text, "Index for fields \"" + std::string(c.fields) + "\" does not exist.");
      EXPECT_EQ(table.CurrentIndex(), 0);
    } else {
      EXPECT_EQ(text, "");
      EXPECT_EQ(IndexNameOf(table), c.index);
    }
  }
  // Set again because the last case failed and left the table on index 0.
  table.SetIndexFieldNames("Auftragsnr;AuftragSuffix");
  // "47" comes before "4711", of which it is the beginning, although it was appended second.
  EXPECT_EQ(Names(table, "Auftragsnr"), "474711");
}

TEST_F(Table, IndexFieldByPosition) {
  CreateTable("Orders", {Fld("Nr", ftAutoInc), Fld("Auftragsnr", ftString, 20), Fld("AuftragSuffix", ftString, 5)},
              {Idx("Key", "AuftragSuffix;Auftragsnr")});
  CreateTable("Hidden", {Fld("Auftragsnr", ftString, 20)});
  TUlvoTable& orders = Open<TUlvoTable>("Orders");
  ASSERT_EQ(orders.GetIndexField(0)->FieldName(), "Nr");  // index 0 on the record-id column
  // Index 0 has a single column, so position 1 is already out of range.
  EXPECT_EQ(Raised([&] { orders.GetIndexField(1); }),
            "Error in TUlvoDataSet.GetIndexField - invalid index, index = 1.");
  orders.SetIndexName("Key");
  EXPECT_EQ(orders.GetIndexField(0)->FieldName(), "AuftragSuffix");
  EXPECT_EQ(orders.GetIndexField(1)->FieldName(), "Auftragsnr");
  // These are the positions just outside the two fields of Key, one on either side.
  for (const std::int32_t bad : {-1, 2}) {
    EXPECT_EQ(Raised([&] { orders.GetIndexField(bad); }),
              "Error in TUlvoDataSet.GetIndexField - invalid index, index = " + std::to_string(bad) + ".");
  }

  TUlvoTable& hidden = Open<TUlvoTable>("Hidden");
  EXPECT_EQ(hidden.GetIndexField(0), nullptr) << "a record id no field shows";

  // Persistent fields without AuftragSuffix (storage field 1).
  TUlvoTable& partial = Dataset<TUlvoTable>("Orders");
  auto field = std::make_unique<ds::TField>(nullptr, ds::ftString, 20);
  field->SetFieldName("Auftragsnr");
  // The table takes ownership of the field. As it now has a field of its own, Open does not add
  // the others, and AuftragSuffix is without a field object.
  partial.AddOwnedField(std::move(field));
  partial.SetIndexName("Key");
  partial.Open();
  EXPECT_EQ(partial.GetIndexField(1)->FieldName(), "Auftragsnr");
  // The selected index is fine and the position is valid; what is missing is the field object.
  // FieldNo 1 is AuftragSuffix, as Nr shows the record id and is not counted.
  EXPECT_EQ(Raised([&] { partial.GetIndexField(0); }),
            "Error in TUlvoDataSet.GetIndexField - no such field, FieldNo = 1.");
}

TEST_F(Table, DatabaseNameAndFileNameClearEachOther) {
  MakePeople();
  TUlvoTable& table = Open<TUlvoTable>("People");
  // Even an empty name closes the table, but it leaves the database name in place.
  table.SetDatabaseFileName("");
  EXPECT_FALSE(table.Active()) << "setting a name closes the table";
  EXPECT_EQ(table.DatabaseName(), "DB");
  table.SetDatabaseFileName(Path("DB.udb"));
  EXPECT_EQ(table.DatabaseName(), "");
  EXPECT_EQ(table.DatabaseFileName(), Path("DB.udb"));
  // Opens through the file path alone, as DatabaseName is empty by now.
  table.Open();
  EXPECT_EQ(table.RecordCount(), 3);
  table.SetDatabaseName("");
  EXPECT_EQ(table.DatabaseFileName(), Path("DB.udb")) << "an empty name clears nothing";
  table.SetDatabaseName("DB");
  EXPECT_EQ(table.DatabaseFileName(), "");
  EXPECT_EQ(table.DatabaseName(), "DB");
}

TEST_F(Table, CurrentVersionIgnoresTheDecimalSeparatorAndWrites) {
  TUlvoTable table;
  // A version text formatted with the global settings would now read "6,50 ". The trailing blank
  // belongs to the expected text.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(table.GetCurrentVersion(), "6.50 ");
  table.SetCurrentVersion("1,00");
  EXPECT_EQ(table.GetCurrentVersion(), "6.50 ");
}

TEST_F(Table, AutoIndexesReadTheOpenTable) {
  Database();
  for (const bool made : {false, true}) {
    SCOPED_TRACE(made ? "made with automatic indexes" : "made without");
    const std::string name = made ? "With" : "Without";
    TUlvoTable& maker = Dataset<TUlvoTable>(name);
    maker.FieldDefs().Add("Name", ds::ftString, 10);
    maker.FieldDefs().Add("Age", ds::ftInteger);
    maker.SetAutoIndexes(made);
    maker.CreateTable();

    TUlvoTable& table = Dataset<TUlvoTable>(name);
    // Set to the opposite of what the table was made with, so the value read after Open can't be
    // the property's own.
    table.SetAutoIndexes(!made);
    EXPECT_EQ(table.GetAutoIndexes(), !made) << "closed: the property";
    table.Open();
    EXPECT_EQ(table.GetAutoIndexes(), made) << "open: the table";
    if (made) {
      // The automatic index on a field is named "@@" plus the field name.
      EXPECT_GE(table.IndexDefs().IndexOf("@@Name"), 0);
    }
  }
}

TEST_F(Table, BLOBSettingsComeFromTheOpenTable) {
  Database();
  TUlvoTable& maker = Dataset<TUlvoTable>("Docs");
  maker.FieldDefs().Add("Text", ds::ftMemo);
  maker.SetBLOBBlockSize(1024);
  maker.SetBLOBCompression(clMax);
  maker.CreateTable();

  TUlvoTable& table = Dataset<TUlvoTable>("Docs");
  // A new component reports its own defaults while closed, not what the stored table was made
  // with.
  EXPECT_EQ(table.GetBLOBBlockSize(), 512);
  EXPECT_EQ(table.GetBLOBCompression(), clNone);
  table.Open();
  EXPECT_EQ(table.GetBLOBBlockSize(), 1024);
  EXPECT_EQ(table.GetBLOBCompression(), clMax);
  table.SetBLOBBlockSize(64);
  table.SetBLOBCompression(clFastest);
  // The writes are dropped, not kept for later: after Close the defaults of 512 and clNone are
  // back, not 64 and clFastest.
  EXPECT_EQ(table.GetBLOBBlockSize(), 1024) << "ignored while open";
  table.Close();
  EXPECT_EQ(table.GetBLOBBlockSize(), 512);
  EXPECT_EQ(table.GetBLOBCompression(), clNone);
}

TEST_F(Table, LastAutoIncValueGivesTheNextRecordId) {
  CreateTable("Auto", {Fld("Nr", ftAutoInc), Fld("Name", ftString, 10)});
  AppendRows("Auto", {{Str("a")}});
  TUlvoTable& table = Open<TUlvoTable>("Auto");
  // The setter takes the next record id while the getter returns the last one used, so 100 reads
  // back as 99 and the next record gets 100.
  table.SetLastAutoIncValue(100);
  EXPECT_EQ(table.GetLastAutoIncValue(), 99);
  Add(table, "b");
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 100);
  Add(table, "c");
  EXPECT_EQ(table.FieldByName("Nr").AsInteger(), 101);
}

TEST_F(Table, AddIndexReportsItsProgress) {
  CreateTable("Big", {Fld("Name", ftString, 10)});
  std::vector<TRow> rows;
  // 7 and 150 have no common factor, so this yields each number from 0 to 149 once, in mixed
  // order: 0, 7, 14 and so on, with 4 after 147.
  for (int i = 0; i < 150; ++i) rows.push_back({Str(std::to_string(i * 7 % 150))});
  AppendRows("Big", rows);
  TUlvoTable& table = Dataset<TUlvoTable>("Big");

  std::vector<std::string> seen;
  bool enabledWhileShown = false;
  TAccessHooks& hooks = AccessState().Hooks;
  // These replace the installed hooks completely. The lambdas hold references to locals of this
  // test.
  hooks.IndexProgressBegin = [&](const std::string& name, std::int32_t p) {
    seen.push_back("begin " + name + " " + std::to_string(p));
    enabledWhileShown = enabledWhileShown || !table.ControlsDisabled();
  };
  hooks.IndexProgressStep = [&](std::int32_t p) {
    seen.push_back("step " + std::to_string(p));
    enabledWhileShown = enabledWhileShown || !table.ControlsDisabled();
  };
  hooks.IndexProgressEnd = [&] { seen.push_back("end"); };

  table.AddIndex("ByName", "Name", "", "", {});
  // Four entries are the least that lets seen[1] be a step of its own beside begin, the final
  // "step 100" and end.
  ASSERT_GE(seen.size(), 4u);
  EXPECT_EQ(seen.front(), "begin Big 0");
  EXPECT_EQ(seen[1].substr(0, 5), "step ") << "steps while the keys are read";
  EXPECT_EQ(seen[seen.size() - 2], "step 100");
  EXPECT_EQ(seen.back(), "end");
  // The controls stay disabled at every report and are enabled again afterwards. The table was
  // never opened by the test, so AddIndex has to close it again as well.
  EXPECT_FALSE(enabledWhileShown);
  EXPECT_FALSE(table.ControlsDisabled());
  EXPECT_FALSE(table.Active());

  // With the event assigned, it alone hears of the build.
  seen.clear();
  std::vector<std::string> events;
  table.OnBuildIndexesProgress = [&](TUlvoDataset&, double p, bool start, bool finish) {
    // Steps in between are left out, so the expected list doesn't depend on how often the build
    // reports.
    if (start || finish) events.push_back(std::to_string(static_cast<int>(p)) + (start ? " start" : " finish"));
  };
  table.Open();
  table.AddIndex("ByNameDown", "Name", "", "Name", {});
  EXPECT_TRUE(seen.empty());
  EXPECT_EQ(events, (std::vector<std::string>{"0 start", "100 finish"}));
  EXPECT_TRUE(table.Active());
  table.SetIndexName("ByNameDown");
  table.First();
  // The keys are text and this index runs downwards, so "99" comes first, ahead of "98" and "149".
  EXPECT_EQ(table.FieldByName("Name").AsString(), "99");
}

TEST_F(Table, IndexCallsLeaveActiveAsTheyFoundIt) {
  CreateTable("T", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  AppendRows("T", {{Str("x")}});
  struct Case {
    const char* name;
    bool active;
    std::function<void(TUlvoTable&)> call;
    std::string error;  // part of the error text, empty: none
  };
  // The cases work on the same stored table, so their order counts: "add" creates Second and
  // "delete" needs it to be there.
  const std::vector<Case> cases = {
      {"add with a missing field", false, [](TUlvoTable& t) { t.AddIndex("Bad", "Nope", "", "", {}); }, "01067"},
      {"add with a missing field, open", true, [](TUlvoTable& t) { t.AddIndex("Bad", "Nope", "", "", {}); },
       "01067"},
      {"add an existing name", false, [](TUlvoTable& t) { t.AddIndex("ByName", "Name", "", "", {}); },
       "already exists"},
      {"delete an unknown index", false, [](TUlvoTable& t) { t.DeleteIndex("Nope"); }, "doesn't exist"},
      {"add", false, [](TUlvoTable& t) { t.AddIndex("Second", "Name", "", "", {}); }, ""},
      {"delete", false, [](TUlvoTable& t) { t.DeleteIndex("Second"); }, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUlvoTable& table = Dataset<TUlvoTable>("T");
    if (c.active) table.Open();
    // Raised returns the text of the error, or an empty string if the call went through.
    const std::string text = Raised([&] { c.call(table); });
    if (c.error.empty()) {
      EXPECT_EQ(text, "");
    } else {
      EXPECT_NE(text.find(c.error), std::string::npos) << text;
    }
    EXPECT_EQ(table.Active(), c.active);
    EXPECT_EQ(table.AnyDBFlag(), c.active) << "the database is held only while open";
    table.Close();
  }
  // Nothing holds the table: it can be made anew.
  TUlvoTable& maker = Dataset<TUlvoTable>("T");
  maker.FieldDefs().Add("Other", ds::ftInteger);
  maker.CreateTable();
  maker.Open();
  // The new table has replaced the old one along with its record.
  EXPECT_EQ(maker.RecordCount(), 0);
}

TEST_F(Table, InMemoryOffKeepsTheRows) {
  MakePeople();
  TUlvoTable& table = Open<TUlvoTable>("People");
  table.SetInMemory(true);
  ASSERT_TRUE(table.Active());
  EXPECT_TRUE(table.InMemory());
  EXPECT_EQ(Names(table), "cab") << "the memory copy starts as the stored table";
  // Goes into the memory copy; the stored table gets the record when SetInMemory(false) switches
  // back.
  Add(table, "d");
  table.SetInMemory(false);
  ASSERT_TRUE(table.Active());
  EXPECT_FALSE(table.InMemory());
  EXPECT_EQ(Names(table), "cabd");
  table.Close();

  // A second component reads the table anew, so "d" must have reached the store and not just the
  // first component.
  TUlvoTable& reread = Open<TUlvoTable>("People");
  EXPECT_EQ(Names(reread), "cabd");
}

TEST_F(Table, TemporaryReopensInTheNewMode) {
  CreateTable("T", {Fld("Name", ftString, 10)});
  AppendRows("T", {{Str("disk")}});
  TUlvoTable& maker = Dataset<TUlvoTable>("T");
  // Set before CreateTable, so that a temporary table arises beside the stored one of the same
  // name. Each holds one record whose text tells them apart.
  maker.SetTemporary(true);
  maker.FieldDefs().Add("Name", ds::ftString, 10);
  maker.CreateTable();
  maker.Open();
  Add(maker, "temp");
  maker.Close();

  TUlvoTable& table = Open<TUlvoTable>("T");
  EXPECT_EQ(Names(table), "disk");
  // Changing the mode of an open table reopens it on the other table of that name; no Close or
  // Open is needed.
  table.SetTemporary(true);
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(table.GetStoreMode(), fsmTemporary);
  EXPECT_EQ(Names(table), "temp");
  table.SetTemporary(false);
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(Names(table), "disk");

  table.Close();
  table.SetTemporary(true);
  // The two modes exclude each other in both directions: the one set last wins and clears the
  // other.
  table.SetInMemory(true);
  EXPECT_FALSE(table.Temporary()) << "in memory excludes temporary";
  table.SetTemporary(true);
  EXPECT_FALSE(table.InMemory());
}

}  // namespace
}  // namespace db::testing
