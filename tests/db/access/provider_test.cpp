// The datasets' answers to a data provider: updates through OnUpdateRecord,
// statements refused while no SQL engine is installed (the database
// released again), and the table's default order, key fields, index
// definitions, parameters as a key range and table name as command text.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/params.h"
#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"

namespace db::testing {
namespace {

// Checks what a TUlvoTable answers when its PS methods are called directly, with small tables
// built afresh in each test. Most tests start from MakeStock, take a dataset from the fixture,
// choose an index or fields before opening where that matters, and compare the answers as plain
// strings. Default order and key fields are tested together because both depend on which indexes
// the dataset can use. ProviderNames turns the visible records into one string, so a range or an
// order shows up as a sequence of letters.
class Provider : public DatasetTest {
 protected:
  // "Stock": Code Integer, Name String(10), Age Integer. Indexes: PK primary
  // on Code, ByName unique, ByAge plain. Rows: 1/c/30, 2/a/10, 3/b/20.
  void MakeStock() {
    // The option bits are 1 for primary and 2 for unique, so PK is both; ByAge passes none and is
    // neither.
    CreateTable("Stock", {Fld("Code", ftInteger), Fld("Name", ftString, 10), Fld("Age", ftInteger)},
                {Idx("PK", "Code", 1 | 2), Idx("ByName", "Name", 2), Idx("ByAge", "Age")});
    // The rows are deliberately unsorted: by Code the names read "cab", by Name or by Age "abc".
    // New rows should keep that difference, or the order checks lose their meaning.
    AppendRows("Stock", {{I32(1), Str("c"), I32(30)}, {I32(2), Str("a"), I32(10)}, {I32(3), Str("b"), I32(20)}});
  }

  // The Name of every visible record, in order.
  static std::string ProviderNames(TUlvoDataset& data) {
    std::string names;
    // The walk moves the dataset's own cursor and leaves it at Eof; an active range limits which
    // records it meets.
    for (data.First(); !data.Eof(); data.Next()) names += data.FieldByName("Name").AsString();
    return names;
  }
};

TEST_F(Provider, UpdateRecordIsAppliedOnlyWhenTheHandlerSaysSo) {
  MakeStock();
  TUlvoTable& table = Dataset<TUlvoTable>("Stock");
  // A second, unopened dataset stands in for the delta; only its address is compared.
  TUlvoTable& delta = Dataset<TUlvoTable>("Stock");
  EXPECT_FALSE(table.PSUpdateRecord(ds::ukModify, delta)) << "no handler";

  struct TProviderSeen {
    ds::TDataSet* Delta = nullptr;
    ds::TUpdateKind Kind = ds::ukModify;
    // Starts at a value other than the expected uaFail, so the later check passes only if the
    // handler really ran and received uaFail.
    ds::TUpdateAction Initial = ds::uaApplied;
  } seen;
  ds::TUpdateAction answer = ds::uaFail;
  table.OnUpdateRecord = [&](ds::TDataSet& d, ds::TUpdateKind kind, ds::TUpdateAction& action) {
    // The action is recorded before the next line may overwrite it, so Initial holds what the
    // dataset passed in.
    seen = {&d, kind, action};
    if (answer != ds::uaFail) action = answer;
  };
  // With answer at uaFail the handler leaves action alone, so the preset uaFail decides the
  // result.
  EXPECT_FALSE(table.PSUpdateRecord(ds::ukDelete, delta)) << "action left unchanged";
  EXPECT_EQ(seen.Delta, &delta);
  EXPECT_EQ(seen.Kind, ds::ukDelete);
  EXPECT_EQ(seen.Initial, ds::uaFail);
  answer = ds::uaSkip;
  EXPECT_FALSE(table.PSUpdateRecord(ds::ukInsert, delta));
  answer = ds::uaApplied;
  EXPECT_TRUE(table.PSUpdateRecord(ds::ukInsert, delta));
}

TEST_F(Provider, StatementWithoutSqlEngineIsRefusedAndReleasesTheDatabase) {
  MakeStock();
  TUlvoTable& table = Dataset<TUlvoTable>("Stock");
  try {
    table.PSExecuteStatement("DELETE FROM Stock", ds::TParams(), nullptr);
    FAIL() << "no statement runner installed";
  } catch (const ds::EDatabaseError& e) {
    // The single byte FC is the u-umlaut in Windows-1252, so the text is compared in that encoding
    // and not as UTF-8.
    EXPECT_EQ(e.Message(), "Datenmenge kann keine Befehle ausf\xFC" "hren");
  }
  // The table was never opened here, so a remaining flag or database could only come from the
  // refused statement.
  EXPECT_FALSE(table.AnyDBFlag());
  EXPECT_EQ(table.Database(), nullptr);
}

TEST_F(Provider, DefaultOrderFollowsTheSelectionThenPrimaryThenUnique) {
  MakeStock();
  // ByAge is listed before the unique ByName, so an answer that merely took the first index would
  // fail.
  CreateTable("Loose", {Fld("Name", ftString, 10), Fld("Age", ftInteger)},
              {Idx("ByAge", "Age"), Idx("ByName", "Name", 2)});
  CreateTable("Plain", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  struct TProviderOrderCase {
    const char* Table;
    const char* IndexName;
    const char* IndexFieldNames;
    const char* Expected;  // "name:fields", "" for none
  };
  const std::vector<TProviderOrderCase> cases = {
      {"Stock", "ByAge", "", "ByAge:Age"},
      {"Stock", "", "Name", "ByName:Name"},
      {"Stock", "", "", "PK:Code"},           // primary, not the "@" record-id index
      {"Loose", "", "", "ByName:Name"},       // no primary: the first unique one
      {"Loose", "", "Age", "ByAge:Age"},
      {"Plain", "", "", ""},                  // neither primary nor unique
  };
  for (const TProviderOrderCase& c : cases) {
    SCOPED_TRACE(std::string(c.Table) + " " + c.IndexName + " " + c.IndexFieldNames);
    TUlvoTable& table = Dataset<TUlvoTable>(c.Table);
    if (*c.IndexName != '\0') table.SetIndexName(c.IndexName);
    if (*c.IndexFieldNames != '\0') table.SetIndexFieldNames(c.IndexFieldNames);
    table.Open();
    const std::unique_ptr<ds::TIndexDef> order = table.PSGetDefaultOrder();
    // A null order becomes an empty string, which is how the "Plain" case expects no answer.
    EXPECT_EQ(order == nullptr ? std::string() : order->Name + ":" + order->Fields, c.Expected);
  }
}

TEST_F(Provider, DefaultOrderSkipsIndexesOverFieldsTheDatasetLacks) {
  MakeStock();
  TUlvoTable& table = Dataset<TUlvoTable>("Stock");
  table.SetIndexName("ByAge");
  // Persistent fields Name and Age only: PK's Code is no dataset field.
  auto name = std::make_unique<ds::TField>(nullptr, ds::ftString, 10);
  name->SetFieldName("Name");
  table.AddOwnedField(std::move(name));
  auto age = std::make_unique<ds::TField>(nullptr, ds::ftInteger, 0);
  age->SetFieldName("Age");
  table.AddOwnedField(std::move(age));
  table.Open();
  std::unique_ptr<ds::TIndexDef> order = table.PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Name, "ByAge");
  // Selecting PK while the table is open makes both candidates ahead of the unique index, the
  // selection and the primary, depend on the absent Code.
  table.SetIndexName("PK");
  order = table.PSGetDefaultOrder();
  ASSERT_NE(order, nullptr);
  EXPECT_EQ(order->Name, "ByName") << "PK's field is no dataset field, so the unique index answers";
  EXPECT_EQ(table.PSGetKeyFields(), "Name");
}

TEST_F(Provider, KeyFieldsFromFlagsElseFromTheFirstUniqueIndex) {
  MakeStock();
  CreateTable("Plain", {Fld("Name", ftString, 10)}, {Idx("ByName", "Name")});
  TUlvoTable& table = Open<TUlvoTable>("Stock");
  EXPECT_EQ(table.PSGetKeyFields(), "Code");
  // Age is flagged before Name, so the expected "Name;Age" shows that flagging order does not
  // count.
  table.FieldByName("Age").ProviderFlags.Include(ds::pfInKey);
  table.FieldByName("Name").ProviderFlags.Include(ds::pfInKey);
  EXPECT_EQ(table.PSGetKeyFields(), "Name;Age") << "flagged fields, in field order";

  EXPECT_EQ(Open<TUlvoTable>("Plain").PSGetKeyFields(), "");
  // A table that does not exist yields an empty key list instead of an exception.
  TUlvoTable& missing = Dataset<TUlvoTable>("NoSuchTable");
  EXPECT_EQ(missing.PSGetKeyFields(), "");
}

TEST_F(Provider, IndexDefsSelectedByType) {
  MakeStock();
  TUlvoTable& table = Open<TUlvoTable>("Stock");
  const auto names = [&](ds::TIndexOptions types) {
    std::string text;
    for (const ds::TIndexDef& def : table.PSGetIndexDefs(types)) text += def.Name + ";";
    return text;
  };
  EXPECT_EQ(names({ds::ixPrimary}), "PK;");
  // A substring search tolerates further entries, but still requires PK to come directly before
  // ByName.
  EXPECT_EQ(names({ds::ixPrimary, ds::ixUnique}).find("PK;ByName;") != std::string::npos, true);
  EXPECT_EQ(names({}).find("ByAge;") != std::string::npos, true) << "no types: every index";
  EXPECT_EQ(names({ds::ixDescending}), "");
}

TEST_F(Provider, ParamsBecomeAKeyRange) {
  MakeStock();
  TUlvoTable& table = Dataset<TUlvoTable>("Stock");
  table.SetIndexName("ByAge");

  ds::TParams unnamed;
  // A parameter without a name is matched by position, here to Age, the first field of the
  // selected index; 20 leaves only row 3, "b".
  unnamed.CreateParam(ds::ftInteger, "", ds::ptInput).SetAsInteger(20);
  table.PSSetParams(unnamed);
  EXPECT_TRUE(table.Active()) << "the table opens for the range";
  EXPECT_TRUE(table.RangeActive());
  EXPECT_EQ(ProviderNames(table), "b");

  ds::TParams named;
  named.CreateParam(ds::ftInteger, "Age", ds::ptInput).SetAsInteger(30);
  // The new range replaces the previous one: Age 30 gives "c", although 20 was in force before.
  table.PSSetParams(named);
  EXPECT_EQ(ProviderNames(table), "c");

  // An empty parameter list cancels the range, and all rows return in ByAge order: 10, 20, 30
  // reads "abc".
  table.PSSetParams(ds::TParams());
  EXPECT_FALSE(table.RangeActive());
  EXPECT_EQ(ProviderNames(table), "abc");

  ds::TParams unknown;
  unknown.CreateParam(ds::ftInteger, "Nope", ds::ptInput).SetAsInteger(1);
  EXPECT_THROW(table.PSSetParams(unknown), ds::EDatabaseError) << "a named parameter needs its field";
}

TEST_F(Provider, CommandTextIsTheTableName) {
  MakeStock();
  TUlvoTable& table = Dataset<TUlvoTable>("Stock");
  // Empty text leaves the table name as it was.
  table.PSSetCommandText("");
  EXPECT_EQ(table.PSGetTableName(), "Stock");
  // No table "Other" is created, so setting the name must not need the table to exist.
  table.PSSetCommandText("Other");
  EXPECT_EQ(table.PSGetTableName(), "Other");
  EXPECT_EQ(table.TableName(), "Other");
}

}  // namespace
}  // namespace db::testing
