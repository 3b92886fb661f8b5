// The operator tree over real tables: a single table read in place with its
// condition, computed columns and their names, column naming, the TOP window
// and ordering on materialised nodes, the shared temporary index, the save
// batch of a large materialisation, and the tree's errors.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "db/access/ulvo_table.h"
#include "db/sql/ops/push_down.h"
#include "db/sql/ops/table_expr_node.h"
#include "db/sql/ops/ops_fixture.h"
#include "db/sql/support/memory_node.h"

namespace db::testing {
namespace {

// Whether `text` is `prefix` followed by one to `maxDigits` decimal digits.
bool TreeIsNumbered(const std::string& text, const std::string& prefix, std::size_t maxDigits) {
  // Searching backwards from position 0 can match only at the very start, so this is a plain
  // prefix test that never scans the rest of the text.
  if (text.rfind(prefix, 0) != 0) return false;
  const std::string digits = text.substr(prefix.size());
  // The digits vary from run to run, so only their shape is tested: with prefix Expr and ten
  // digits, Expr7 passes, while Expr alone, Expr7a and Expr followed by eleven digits fail.
  return !digits.empty() && digits.size() <= maxDigits &&
         digits.find_first_not_of("0123456789") == std::string::npos;
}

class OperatorTree : public OpsTreeTest {
 protected:
  // Items (Name String 10, V Integer, W Float): a 1 10, b 2 null, c 3 30,
  // d 4 40, e 5 50, f 6 60; index ByV on V.
  void SetUp() override {
    OpsTreeTest::SetUp();
    // W has no index while V has one; the ordering test needs both situations. The null W in row b
    // also shows how nulls filter and sort.
    CreateTable("Items", {Fld("Name", ftString, 10), Fld("V", ftInteger), Fld("W", ftFloat)}, {Idx("ByV", "V")});
    AppendRows("Items", {{Str("a"), I32(1), F64(10)},
                         {Str("b"), I32(2), Null()},
                         {Str("c"), I32(3), F64(30)},
                         {Str("d"), I32(4), F64(40)},
                         {Str("e"), I32(5), F64(50)},
                         {Str("f"), I32(6), F64(60)}});
  }

  // A table-expression node over Items.
  static std::unique_ptr<TUlvoAOTableExpr> TreeItemsExpr() { return std::make_unique<TUlvoAOTableExpr>(OpsTable("Items")); }
};

// Runs the same tree twice, since the flag given to Execute decides who applies the condition:
// with true the result table carries no filter, with false its rows arrive already filtered.
TEST_F(OperatorTree, AStarQueryReadsItsTableInPlaceWithTheConditionAsRowFilter) {
  for (const bool forCursor : {true, false}) {
    SCOPED_TRACE(forCursor);
    auto root = OpsTable("Items");
    auto where = OpsCondition("V > 2 and W > 35");
    PushDownConditions(*where, *root);
    // Both conjuncts name only columns of this table, so nothing may stay behind in the condition
    // once it has been pushed down.
    EXPECT_TRUE(where->IsEmpty());
    ASSERT_TRUE(root->Filter);
    root->SetSelectList({OpsStar()}, false);
    CheckDuplicateAliases(*root);
    root->Execute(forCursor);
    EXPECT_TRUE(root->Materialized);
    EXPECT_EQ(root->ResultTable->TableName(), "Items");  // no copy was made
    if (forCursor) {
      // The reading query applies the condition itself.
      EXPECT_EQ(root->ResultTable->SqlFilter(), nullptr);
    } else {
      // Row c passes V > 2 but fails W > 35 with its 30, and row b already fails on V, which
      // leaves d, e and f.
      EXPECT_EQ(OpsRows(*root), "Name,V,W | d,4,40; e,5,50; f,6,60");
    }
  }
}

TEST_F(OperatorTree, AnInMemoryTableOfADatabaseOnDiskIsReadFromTheMemoryDatabase) {
  TUlvoTable maker;
  maker.SetDatabaseName("MEMORY");
  maker.SetInMemory(true);
  maker.SetTableName("Mem");
  maker.FieldDefs().Add("K", ds::ftInteger, 0, false);
  maker.CreateTable();
  maker.Open();
  for (int k = 1; k <= 3; ++k) {
    maker.Append();
    maker.Fields()[0].SetAsInteger(k);
    maker.Post();
  }
  Database();  // "DB" is known to the session, but not in memory
  // The node is given DB together with the in-memory flag, and the flag wins: the next check
  // expects its table to be opened from MEMORY, where the maker created it.
  TUlvoAOTable root("Mem", "", "DB", "", "", true, "");
  EXPECT_EQ(root.ResultTable->DatabaseName(), "MEMORY");
  root.SetFilterExpression(OpsCondition("K <> 2"));
  root.Execute(false);
  EXPECT_EQ(OpsRows(root), "K | 1; 3");
}

TEST_F(OperatorTree, SelectedColumnsOfOneTableBecomeItsProjection) {
  auto root = OpsTable("Items", "i");
  root->SetSelectList({OpsColumn("V", "x", "I"), OpsColumn("W", "x"), OpsColumn("Name")}, false);
  root->Execute(true);
  EXPECT_EQ(root->ResultTable->TableName(), "Items");
  EXPECT_EQ(OpsRows(*root), "x,x_1,Name | 1,10,a; 2,null,b; 3,30,c; 4,40,d; 5,50,e; 6,60,f");
}

TEST_F(OperatorTree, ComputedColumnsAreNamedByAliasOrExprAndTwoAliasesStayOneName) {
  auto root = TreeItemsExpr();
  root->SetSelectList({OpsColumn("V", "x"), OpsColumn("W", "x"), OpsComputed("V * 10")}, false);
  // The generated name is read back from the node, because its number is not fixed and the
  // expected row text below needs it. The computed column stands last, after the columns of Items.
  const std::string computed = root->Columns.back().Name;
  EXPECT_TRUE(TreeIsNumbered(computed, "Expr", 10)) << computed;
  // Both columns keep their own names; the alias is their shown name.
  EXPECT_EQ(root->Columns[1].DisplayName, "x");
  // Index 0 is the unselected Name, so V and W sit at 1 and 2. Uniqueness is not enforced here:
  // x_1 shows up only in the field names of the result.
  EXPECT_EQ(root->Columns[2].DisplayName, "x");
  root->SetFilterExpression(OpsCondition("V < 3"));
  root->Execute(true);
  // A computed column cannot be read from Items itself, so the rows go to a separate result table.
  EXPECT_NE(root->ResultTable->TableName(), "Items");
  EXPECT_EQ(OpsRows(*root), "x,x_1," + computed + " | 1,10,10; 2,null,20");
}

TEST_F(OperatorTree, DistinctAppliesToTheSelectedColumnsOfTheResult) {
  auto root = TreeItemsExpr();
  // V / V is 1 in all six rows. Together with Name the rows still differ; selected alone, as
  // below, they collapse into a single row.
  root->SetSelectList({OpsComputed("V / V", "one"), OpsColumn("Name")}, true);
  EXPECT_EQ(root->DistinctFields, "one;Name");
  auto same = TreeItemsExpr();
  same->SetSelectList({OpsComputed("V / V", "one")}, true);
  same->Execute(true);
  EXPECT_EQ(OpsRows(*same), "one | 1");
}

TEST_F(OperatorTree, NameColumnsNamesAfterTheTableFieldAndMakesNamesUnique) {
  auto left = OpsTable("Items", "l");
  auto right = OpsTable("Items", "r");
  // The raw pointers are taken before the nodes are moved into the top node, which then owns them
  // and keeps the pointers valid for the column links.
  TUlvoAO* l = left.get();
  TUlvoAO* r = right.get();
  TTestNode top(std::move(left), std::move(right));
  // The names given here are placeholders that NameColumns replaces: field 0 of either side yields
  // Name and field 1 yields V.
  top.AddLinkedColumn("x", l, 0);
  top.AddLinkedColumn("y", r, 0);
  top.AddLinkedColumn("z", l, 0);
  top.AddLinkedColumn("v", r, 1);
  top.AddLinkedColumn("w", l, 0);
  top.AddComputedColumn("", ftInteger, 0);
  top.NameColumns();
  std::string names;
  for (std::size_t i = 0; i + 1 < top.Columns.size(); ++i) names += top.Columns[i].Name + " ";
  // Each clash appends the next number to the name last tried instead of replacing the suffix: the
  // third Name meets Name and Name_1 and becomes Name_12, the fourth goes on to Name_123.
  EXPECT_EQ(names, "Name Name_1 Name_12 V Name_123 ");
  EXPECT_TRUE(TreeIsNumbered(top.Columns.back().Name, "EXPR", 5)) << top.Columns.back().Name;
}

// The TOP window without ORDER BY counts only the rows the node's filter
// passed; with ORDER BY every row is written, in order, and the window is
// left to the reading query.
TEST_F(OperatorTree, TopWindowAndOrderOnAMaterialisedNode) {
  struct Case {
    std::int32_t Start, Count;
    bool Ordered;
    const char* Rows;
  };
  // The filter leaves V 2 to 5. Start -1 takes the first two of them, start 2 begins at the
  // second, which is V 3, and start 3 asks for five rows but finds only 4 and 5. The ordered case
  // keeps all four although its count is 2.
  const Case cases[] = {
      {-1, 2, false, "V,t | 2,20; 3,30"},
      {2, 2, false, "V,t | 3,30; 4,40"},
      {3, 5, false, "V,t | 4,40; 5,50"},
      {2, 2, true, "V,t | 5,50; 4,40; 3,30; 2,20"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Rows);
    auto root = TreeItemsExpr();
    // Two conditions: both must hold (V 2 to 5).
    root->SetFilterExpression(OpsCondition("V > 1"));
    root->SetFilterExpression(OpsCondition("V < 6"));
    root->SetSelectList({OpsColumn("V"), OpsComputed("V * 10", "t")}, false);
    // Naming t in the second list as well makes the order descending, as the expected rows 50 down
    // to 20 show.
    if (c.Ordered) root->SetOrder("t", "t", "");
    root->SetRowLimit(c.Start, c.Count);
    root->Execute(true);
    EXPECT_EQ(OpsRows(*root), c.Rows);
  }
}

TEST_F(OperatorTree, OrderUsesAnIndexOfExactlyTheFieldsElseOneSharedTemporaryIndex) {
  // The station keeps its table open; the index lives as long as the storage.
  TUlvoTable& held = Open<TUlvoTable>("Items");
  const auto storage = Storage("Items");
  // Taken before any ordering runs, so the final count shows exactly how many indexes the test
  // added.
  const std::int32_t indexesBefore = storage->Indexes().IndexCount();

  auto byV = OpsTable("Items");
  // The lower-case v must still find ByV, whose field is V: index fields are matched without
  // regard to case, and no new index is made.
  byV->SetOrder("v", "", "");
  byV->Execute(true);
  EXPECT_EQ(byV->ResultTable->IndexName(), "ByV");

  std::string firstName;
  // Each pass builds and destroys its own node. The same index name every time proves that the
  // temporary index outlives the node and is found again.
  for (int run = 0; run < 3; ++run) {
    auto root = OpsTable("Items");
    root->SetOrder("W", "W", "");
    root->Execute(false);
    const std::string name = root->ResultTable->IndexName();
    EXPECT_EQ(name.rfind("$_IDX_", 0), 0u) << name;
    if (run == 0) firstName = name;
    EXPECT_EQ(name, firstName);
    // W sorts descending, so the null of row b comes last.
    EXPECT_EQ(OpsRows(*root), "Name,V,W | f,6,60; e,5,50; d,4,40; c,3,30; a,1,10; b,2,null");
  }
  EXPECT_EQ(storage->Indexes().IndexCount(), indexesBefore + 1);
  held.Close();
}

TEST_F(OperatorTree, ALargeMaterialisationKeepsEveryRow) {
  CreateTable("Many", {Fld("N", ftInteger)});
  std::vector<TRow> rows;
  // N runs from 0 to 2499, so the last row must hold M = 2500; a lost or reordered tail would show
  // up in the count or in that value.
  for (int i = 0; i < 2500; ++i) rows.push_back({I32(i)});
  AppendRows("Many", rows);
  auto root = std::make_unique<TUlvoAOTableExpr>(OpsTable("Many"));
  root->SetSelectList({OpsColumn("N"), OpsComputed("N + 1", "M")}, false);
  root->Execute(true);
  TUlvoTable& result = *root->ResultTable;
  result.EndRecordListUpdate(true);
  EXPECT_EQ(result.RecordCount(), 2500);
  result.Last();
  EXPECT_EQ(result.Fields()[1].AsInteger(), 2500);
}

// A table-expression node that hides its first selected column while
// computing a row, so that it is hidden when the columns are pointed at
// the result table.
class OpsHidingNode : public TUlvoAOTableExpr {
 public:
  using TUlvoAOTableExpr::TUlvoAOTableExpr;

 protected:
  // SelectList holds positions in Columns, so its first entry leads to the selected V. The base
  // call still computes the value, which lets the row be written and the error appear only at the
  // later step.
  void GetExpressionValue(const TUTblFieldLink& link, TTypedValue& value) override {
    Columns[static_cast<std::size_t>(SelectList[0])].Hidden = true;
    TUlvoAOTableExpr::GetExpressionValue(link, value);
  }
};

TEST_F(OperatorTree, Errors) {
  struct Case {
    const char* Expected;
    std::function<std::string()> Run;
  };
  // Returned only when nothing was raised, so a missing error shows up as the text done in place
  // of the expected message.
  const auto done = [] { return std::string("done"); };
  const Case cases[] = {
      {"#4 Cannot open table 'Nope'. DatabaseName = DB, DatabaseFileName = , InMemory = 0.",
       [&] {
         OpsTable("Nope");
         return done();
       }},
      {"#14 Invalid table name. Table name = 'ITEMS', alias = 'I', invalid table name = 'ZZ'",
       [&] {
         OpsTable("Items", "i")->SetSelectList({OpsColumn("V"), OpsColumn("W", "", "zz")}, false);
         return done();
       }},
      {"#17 Cannot set index - result dataset does not exists.",
       [&] {
         auto node = TreeItemsExpr();
         // Without a result table there is nothing to put an index on, which is the state
         // ApplyOrder has to report.
         node->ResultTable.reset();
         node->SetOrder("V", "", "");
         node->ApplyOrder();
         return done();
       }},
      {"#24 Field is hidden. FieldName = 'Name', DisplayName = '', j = 0",
       [&] {
         auto node = TreeItemsExpr();
         // Position 0 is appended directly, bypassing SetSelectList, so the column is listed while
         // still hidden and without a display name; Execute rejects it.
         node->SelectList.Append(0);
         node->Execute(true);
         return done();
       }},
      {"#31 Field is hidden. FieldName = 'V', DisplayName = 'V', j = 0",
       [&] {
         OpsHidingNode node(OpsTable("Items"));
         // V is visible when selected and becomes hidden only while c is computed, so this reaches
         // error 31 and not the earlier check behind error 24.
         node.SetSelectList({OpsColumn("V"), OpsComputed("V + 1", "c")}, false);
         node.Execute(true);
         return done();
       }},
      {"#33 Field 'Nope' not found",
       [&] {
         OpsTable("Items")->SetSelectList({OpsColumn("V"), OpsColumn("Nope")}, false);
         return done();
       }},
      {"#47 Filter expression should be Boolean. Filter type = 3",
       [&] {
         auto node = TreeItemsExpr();
         node->SetFilterExpression(OpsValue("V + 1"));
         node->Execute(true);
         return done();
       }},
      {"#1093 Duplicate table pseudonym 'X'",
       [&] {
         // The aliases differ only in case and still count as duplicates; the message shows them
         // in upper case.
         TUlvoAO top(OpsTable("Items", "x"), OpsTable("Items", "X"));
         CheckDuplicateAliases(top);
         return done();
       }},
      {"#1069 Search condition 'x.Nope = 1' is not applicable",
       [&] {
         // The conjuncts are handled separately: V > 1 moves to the table's filter, while the one
         // with the unknown column stays behind and is the only one named in the error.
         auto where = OpsCondition("x.Nope = 1 and V > 1");
         auto root = OpsTable("Items");
         PushDownConditions(*where, *root);
         EXPECT_TRUE(root->Filter);
         CheckConditionResolved(*where, *root);
         return done();
       }},
  };
  for (const Case& c : cases) EXPECT_EQ(ErrorText(c.Run), c.Expected);
}

}  // namespace
}  // namespace db::testing
