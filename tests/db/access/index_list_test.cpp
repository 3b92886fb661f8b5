// Index list of TUlvoDataset: IndexDefs from the table's index headers,
// switching the current index (by name, number, field list), index-field
// tests and Exists without opening the table.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"

namespace db::testing {
namespace {

// Checks how a dataset lists, selects and describes the indexes of its table. Most tests build the
// small People table with MakePeople, open a dataset on it, switch the index and compare the
// visible order as a short string from Names. The rows are stored so that the orders differ: "cab"
// by record id, "cba" by age, "abc" by name. The last test creates its own tables in a single-file
// and a folder database and asks for their existence through datasets it never opens.
class IndexList : public DatasetTest {
 protected:
  // People (hidden record ids): Name String 10, Age Integer, rows c/1, a/3, b/2;
  // indexes ByAge, ByNameAge (Name; Age descending), ByNameCI (Name case-insensitive).
  void MakePeople(bool autoIndexes = false) {
    CreateTable("People", {Fld("Name", ftString, 10), Fld("Age", ftInteger)},
                {Idx("ByAge", "Age"), Idx("ByNameAge", "Name;Age", 0, "Age"), Idx("ByNameCI", "Name", 0, "", "Name")},
                Options(autoIndexes));
    // The names are unique, so a string of three letters identifies the order completely; ages 1,
    // 3, 2 for c, a, b give "cba" under ByAge.
    AppendRows("People", {{Str("c"), I32(1)}, {Str("a"), I32(3)}, {Str("b"), I32(2)}});
  }
  static TTableOptions Options(bool autoIndexes) {
    TTableOptions options;
    options.AutoIndexes = autoIndexes;
    return options;
  }
  // Names of the visible records in visible order.
  static std::string Names(TUlvoDataset& ds) {
    std::string names;
    // The cast reads the start of the raw record buffer as a C string, so this works only while
    // the first field is a String, as Name is in People.
    for (std::int32_t recNo : ds.VisibleRecords()) names += reinterpret_cast<const char*>(ds.DataManager()->GetRecordBuffer(recNo));
    return names;
  }
};

TEST_F(IndexList, IndexDefsDescribeEveryIndex) {
  MakePeople(true);
  TUlvoDataset& ds = Open("People");
  // MakePeople does not name the hidden id field, so its name is taken from the table header.
  const std::string idName = ds.DataManager()->TableHeader().RecordIdName;
  struct Expected {
    std::string name, fields, caseIns, desc;
    ds::TIndexOptions options;
  };
  // The order matters, because the loop compares by position: the record id index first, then the
  // automatic ones by field, then the declared ones. A String field has two automatic indexes,
  // "@@Name" ignoring case and "@Name", while the Integer field has one. ByNameCI ignores case
  // through its field list, so its options stay empty.
  const std::vector<Expected> expected = {
      {"@" + idName, idName, "", "", {}},  // hidden ids: index 0 is not shown as unique
      {"@@Name", "Name", "Name", "", {ds::ixCaseInsensitive}},
      {"@Name", "Name", "", "", {}},
      {"@Age", "Age", "", "", {}},
      {"ByAge", "Age", "", "", {}},
      {"ByNameAge", "Name;Age", "", "Age", {}},
      {"ByNameCI", "Name", "Name", "", {}},
  };
  // A fatal check, since the loop below indexes IndexDefs up to expected.size().
  ASSERT_EQ(ds.IndexDefs().Count(), static_cast<int>(expected.size()));
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const ds::TIndexDef& def = ds.IndexDefs()[static_cast<int>(i)];
    SCOPED_TRACE(expected[i].name);
    EXPECT_EQ(def.Name, expected[i].name);
    EXPECT_EQ(def.Fields, expected[i].fields);
    EXPECT_EQ(def.CaseInsFields, expected[i].caseIns);
    EXPECT_EQ(def.DescFields, expected[i].desc);
    EXPECT_TRUE(def.Options == expected[i].options);
  }
  // The stored definitions leave out the automatic ones ("@", "$").
  ASSERT_EQ(ds.StoredIndexDefs().Count(), 3);
  EXPECT_EQ(ds.StoredIndexDefs()[0].Name, "ByAge");
  EXPECT_EQ(ds.StoredIndexDefs()[1].DescFields, "Age");

  std::vector<std::string> names;
  ds.GetIndexNames(names);
  // Unlike the stored definitions, the name list includes the automatic indexes: seven names
  // against three.
  EXPECT_EQ(names.size(), expected.size());
}

TEST_F(IndexList, OwnAutoIncRecordIdIsAUniqueIndexField) {
  CreateTable("Auto", {Fld("Nr", ftAutoInc), Fld("Name", ftString, 10)});
  // The row holds a single cell, for Name; Nr gets no cell here.
  AppendRows("Auto", {{Str("x")}});
  TUlvoDataset& ds = Open("Auto");
  ASSERT_GE(ds.IndexDefs().Count(), 1);
  // With an AutoInc field of its own the table uses Nr as record id, so index 0 carries that name
  // and, unlike a hidden id, is shown as unique.
  EXPECT_EQ(ds.IndexDefs()[0].Name, "@Nr");
  EXPECT_TRUE(ds.IndexDefs()[0].Options.Contains(ds::ixUnique));
  EXPECT_TRUE(ds.StoredIndexDefs().Count() == 0);
  EXPECT_TRUE(ds.GetIsIndexField(ds.FieldByName("Nr")));
  EXPECT_FALSE(ds.GetIsIndexField(ds.FieldByName("Name")));
}

TEST_F(IndexList, OpenIndexSwitchesTheOrder) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  EXPECT_EQ(Names(ds), "cab");  // index 0: record ids
  ds.OpenIndex("byage");        // any letter case
  EXPECT_EQ(ds.CurrentIndex(), ds.IndexDefs().IndexOf("ByAge"));
  EXPECT_EQ(Names(ds), "cba");
  EXPECT_TRUE(ds.GetIsIndexField(ds.FieldByName("Age")));
  // Name belongs to ByNameAge and ByNameCI, yet the answer is false: the test looks at the current
  // index alone.
  EXPECT_FALSE(ds.GetIsIndexField(ds.FieldByName("Name")));
  EXPECT_EQ(ds.CurrentIndexFieldCount(), 1);
  // With an empty name the number selects the index; it counts in the same numbering as IndexDefs.
  ds.OpenIndex("", ds.IndexDefs().IndexOf("ByNameAge"));
  EXPECT_EQ(Names(ds), "abc");
  EXPECT_EQ(ds.CurrentIndexFieldCount(), 2);
  ds.OpenDefaultIndex();
  EXPECT_EQ(ds.CurrentIndex(), 0);
  EXPECT_EQ(Names(ds), "cab");
}

TEST_F(IndexList, CurrentRecordStaysCurrentAcrossAnIndexChange) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  ds.Next();  // "a"
  ds.OpenIndex("ByAge");
  EXPECT_STREQ(reinterpret_cast<const char*>(ds.GetActiveRecordBuffer()), "a");
  // RecNo is the position in the visible order, counted from 1: "a" is second in "cab" and third
  // in "cba".
  EXPECT_EQ(ds.RecNo(), 3);
}

TEST_F(IndexList, OpenIndexErrorsLeaveTheOrderUnchanged) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  ds.OpenIndex("ByAge");
  // ByAge is opened first so that a failed call falling back to index 0 would show up as "cab"
  // instead of "cba".
  const std::int32_t before = ds.CurrentIndex();
  const std::int32_t count = ds.IndexDefs().Count();
  struct Case {
    std::string name;
    std::int32_t number;
    std::string expected;
  };
  // Valid numbers run from 0 to count - 1, so count is the first one past the end.
  const std::vector<Case> cases = {
      {"Missing", -1, "Error in TUlvoDataSet.OpenIndex - index \"Missing\" not found!"},
      {"", count, "Error in TUlvoDataSet.OpenIndex - index number \"" + std::to_string(count) + "\" not found!"},
      {"", -2, "Error in TUlvoDataSet.OpenIndex - index number \"-2\" not found!"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Raised([&] { ds.OpenIndex(c.name, c.number); }), c.expected);
    EXPECT_EQ(ds.CurrentIndex(), before);
    EXPECT_EQ(Names(ds), "cba");
  }
  TUlvoDataset& closed = Dataset("People");
  // ByAge does exist in the table, so the error can come only from the closed state.
  EXPECT_EQ(Raised([&] { closed.OpenIndex("ByAge"); }), "Error in TUlvoDataSet.OpenIndex - table is not opened.");
}

TEST_F(IndexList, IndexNameAndFieldNamesApplyWhenOpening) {
  MakePeople();
  struct Case {
    const char* name;
    std::string indexName, indexFieldNames;
    std::string expectedIndex;
  };
  // "Name" alone fits the start of ByNameAge, whose descending Age does not rule it out here.
  const std::vector<Case> cases = {
      {"index name in other case", "BYNAMEAGE", "", "ByNameAge"},
      {"one field", "", "Age", "ByAge"},
      {"leading fields of a longer index", "", "Name", "ByNameAge"},  // case-sensitive: not ByNameCI
      {"both fields", "", "Name;Age", "ByNameAge"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUlvoDataset& ds = Dataset("People");
    if (!c.indexName.empty()) ds.SetIndexName(c.indexName);
    if (!c.indexFieldNames.empty()) ds.SetIndexFieldNames(c.indexFieldNames);
    ds.Open();
    EXPECT_EQ(ds.IndexDefs()[ds.CurrentIndex()].Name, c.expectedIndex);
    ds.Close();
  }
  TUlvoDataset& reversed = Dataset("People");
  // The setter stands outside Raised because the error is expected from Open. ByNameAge holds both
  // fields, but in the other order, so it does not serve.
  reversed.SetIndexFieldNames("Age;Name");
  EXPECT_EQ(Raised([&] { reversed.Open(); }), "Index for fields \"Age;Name\" does not exist.");
}

TEST_F(IndexList, FindIndexForFieldsRules) {
  MakePeople();
  TUlvoDataset& ds = Open("People");
  struct Case {
    const char* fields;
    const char* desc;
    bool caseSensitive;
    const char* expected;  // "" : none
  };
  // A desc of "*" accepts any mix of directions, while other values must match the index's
  // descending fields. So "Name" with "*" finds ByNameAge, and with "" it does not, even though
  // Age was not asked for. An unknown or empty field list gives no index rather than an error.
  const std::vector<Case> cases = {
      {"Name", "*", true, "ByNameAge"},
      {"Name", "*", false, "ByNameCI"},
      {"Name", "", true, ""},   // ByNameAge has a descending field, ByNameCI ignores case
      {"Name", "", false, "ByNameCI"},  // case-insensitive by its field's flag
      {"Name;Age", "Age", true, "ByNameAge"},
      {"name,age", "Age", true, "ByNameAge"},
      {"Age", "", false, "ByAge"},  // not all strings: case does not matter
      {"Gewicht", "*", true, ""},
      {"", "*", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.fields) + " / " + c.desc);
    const std::int32_t found = ds.FindIndexForFields(c.fields, c.desc, c.caseSensitive);
    // A negative result means none and is turned into "" before it could be used as a subscript.
    EXPECT_EQ(found < 0 ? std::string() : ds.IndexDefs()[found].Name, c.expected);
  }
}

TEST_F(IndexList, ExistsWithAndWithoutADatabaseComponent) {
  Database(TStoreKind::SingleFile, "File");
  Database(TStoreKind::Folder, "Dir");
  for (const char* alias : {"File", "Dir"}) CreateTable("T", {Fld("Name", ftString, 10)}, {}, {}, alias);
  CloseDatabases();  // no component names them any more

  struct Case {
    const char* name;
    std::string databaseName, databaseFileName, table;
    bool expected;
  };
  // A folder is given by its path as database name, a container by its file name with the database
  // name left empty.
  const std::vector<Case> cases = {
      {"single file, table there", "", Path("File.udb"), "T", true},
      {"single file, no such table", "", Path("File.udb"), "U", false},
      {"folder, table there", Path("Dir"), "", "T", true},
      {"folder, no such table", Path("Dir"), "", "U", false},
      {"missing folder", Path("Nowhere"), "", "T", false},
      {"missing container", "", Path("Nowhere.udb"), "T", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TUlvoDataset& ds = Dataset(c.table, c.databaseName);
    if (!c.databaseFileName.empty()) ds.SetDatabaseFileName(c.databaseFileName);
    EXPECT_EQ(ds.GetExists(), c.expected);
    // Asking for existence must not leave the dataset attached to the database used for the check.
    EXPECT_EQ(ds.Database(), nullptr);
  }
  // The temporary databases are gone again: nothing holds the container.
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());

  // With a database component: connected, and closed (opened and closed again).
  TUlvoDatabase& file = Database(TStoreKind::SingleFile, "File");
  // The component is created anew under the same name, and the table made at the top of the test
  // is still found in its container.
  EXPECT_TRUE(Dataset("T", "File").GetExists());
  file.Close();
  EXPECT_TRUE(Dataset("T", "File").GetExists());
  EXPECT_FALSE(Dataset("U", "File").GetExists());
  // Neither the successful nor the failed check after Close may leave the component connected.
  EXPECT_FALSE(file.Connected());
}

}  // namespace
}  // namespace db::testing
