// TUlvoAO, column side: FindColumns over a two-input tree (names,
// qualifiers, "*", display names, visibility), column names with and
// without following the sources, column values through the source chain
// (copy and reference, hidden columns, LeftNull/RightNull, computed
// columns), types and sizes, the errors 11, 15, 16, 41, 42 and 45, GetDbInfo,
// and a column over a real table.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"
#include "db/sql/ops/ao.h"
#include "db/sql/support/memory_node.h"
#include "db/storage/support/engine_fixture.h"

namespace db::testing {
namespace {

class AoColumns : public EngineTest {};

// The numbers in a list, blank-separated.
std::string AoList(const TdnIntArray& list) {
  std::string text;
  for (std::int32_t i = 0; i < list.Count(); ++i) text += (i > 0 ? " " : "") + std::to_string(list[i]);
  return text;
}

// The text of what `action` gives, or of the error it raises.
std::string AoOutcome(const std::function<std::string()>& action) {
  try {
    return action();
  } catch (const UTblException& e) {
    const std::string& message = e.Message();
    return "#" + std::to_string(e.NativeError()) + " " + message.substr(0, message.find(" - Native error: "));
  } catch (const rtl::Exception& e) {
    return std::string("error ") + e.what();
  }
}

// A join-shaped tree: Left "Orders" alias "o" (id, amount), Right
// "Customers" alias "c" (id, name), each with one row; the top node's
// columns: 0 o.id, 1 c.id, 2 o.amount, 3 c.name (all hidden), 4 the
// computed "total" (visible).
struct AoTree {
  std::unique_ptr<TTestNode> Top;
  TMemoryNode* Orders = nullptr;
  TMemoryNode* Customers = nullptr;
};

AoTree MakeAoTree() {
  auto orders = std::make_unique<TMemoryNode>("Orders", "o");
  orders->AddField("id", ftInteger, 4);
  orders->AddField("amount", ftFloat, 8);
  orders->AddRow(MemRow(::Int(7), ::Flt(2.5)));
  auto customers = std::make_unique<TMemoryNode>("Customers", "c");
  customers->AddField("id", ftInteger, 4);
  customers->AddField("name", ftString, 20);
  customers->AddRow(MemRow(::Int(3), ::Str("Ann")));
  AoTree tree;
  tree.Orders = orders.get();
  tree.Customers = customers.get();
  tree.Top = std::make_unique<TTestNode>(std::move(orders), std::move(customers));
  tree.Top->AddLinkedColumn("id", tree.Orders, 0, true);
  tree.Top->AddLinkedColumn("id", tree.Customers, 0, true);
  tree.Top->AddLinkedColumn("amount", tree.Orders, 1, true);
  tree.Top->AddLinkedColumn("name", tree.Customers, 1, true);
  tree.Top->AddComputedColumn("total", ftFloat, 8);
  return tree;
}

std::string AoHidden(const TUlvoAO& node) {
  std::string flags;
  for (const TUTblFieldLink& link : node.Columns) flags += link.Hidden ? 'h' : 'v';
  return flags;
}

TEST_F(AoColumns, FindColumnsByNameQualifierAndStar) {
  const struct {
    const char* Name;
    const char* Qualifier;
    std::int32_t Count;
    const char* List;
    const char* Hidden;  // visibility of the top node's columns afterwards
  } cases[] = {
      {"id", "", 2, "0 1", "vvhhv"},         // both inputs have an id
      {"ID", "O", 1, "0", "vhhhv"},          // qualifier by alias, ignoring case
      {"id", "customers", 1, "1", "hvhhv"},  // qualifier by table name
      {"name", "o", 0, "", "hhhhv"},         // the qualifier names the other table
      {"name", "x", 0, "", "hhhhv"},
      {"total", "", 1, "4", "hhhhv"},        // the node's own computed column
      {"missing", "", 0, "", "hhhhv"},
      {"*", "", 5, "0 2 4 1 3", "vvvvv"},    // left input and computed first, then the right input
      {"*", "o", 2, "0 2", "vhvhv"},
      {"*", "c", 2, "1 3", "hvhvv"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.Name) + " / " + c.Qualifier);
    AoTree tree = MakeAoTree();
    TdnIntArray list(0, 16, 1024);
    EXPECT_EQ(tree.Top->FindColumns(c.Name, c.Qualifier, true, &list, false), c.Count);
    EXPECT_EQ(AoList(list), c.List);
    EXPECT_EQ(AoHidden(*tree.Top), c.Hidden);
    // The count does not depend on a list being given.
    AoTree again = MakeAoTree();
    EXPECT_EQ(again.Top->FindColumns(c.Name, c.Qualifier, true, nullptr, false), c.Count);
  }
}

TEST_F(AoColumns, FindColumnsUnhidesOnlyWhenAskedAndMatchesDisplayNames) {
  AoTree tree = MakeAoTree();
  TdnIntArray list(0, 16, 1024);
  EXPECT_EQ(tree.Top->FindColumns("id", "", false, &list, false), 2);
  EXPECT_EQ(tree.Top->FindColumns("id", "", true, &list, true), 2);
  EXPECT_EQ(AoHidden(*tree.Top), "hhhhv");

  tree.Top->Columns[3].DisplayName = "customer";
  list.SetCount(0);
  EXPECT_EQ(tree.Top->FindColumns("Customer", "", true, &list, false), 1);
  EXPECT_EQ(AoList(list), "3");

  // A column the inputs found already is not counted twice by its name here.
  list.SetCount(0);
  EXPECT_EQ(tree.Top->FindColumns("name", "", true, &list, false), 1);
  EXPECT_EQ(AoList(list), "3");

  // A grouping node takes "*" without making its columns visible.
  AoTree grouped = MakeAoTree();
  grouped.Top->NeedsLookAhead = true;
  EXPECT_EQ(grouped.Top->FindColumns("*", "", true, nullptr, false), 5);
  EXPECT_EQ(AoHidden(*grouped.Top), "hhhhv");
}

TEST_F(AoColumns, ColumnNamesFollowTheSources) {
  AoTree tree = MakeAoTree();
  tree.Top->Columns[0].Name = "order_id";
  std::string name;
  tree.Top->GetColumnName(0, false, name);
  EXPECT_EQ(name, "order_id");
  tree.Top->GetColumnName(0, true, name);
  EXPECT_EQ(name, "id");
  tree.Top->GetColumnName(4, true, name);  // a computed column is its own source
  EXPECT_EQ(name, "total");
  EXPECT_EQ(AoOutcome([&] {
              tree.Top->GetColumnName(5, false, name);
              return name;
            }),
            "#11 Invalid field number. Table name = '', FieldNo = 5");
  EXPECT_EQ(AoOutcome([&] {
              tree.Orders->GetColumnName(-1, true, name);
              return name;
            }),
            "#11 Invalid field number. Table name = 'Orders', FieldNo = -1");
}

TEST_F(AoColumns, ColumnValuesThroughTheTree) {
  AoTree tree = MakeAoTree();
  tree.Top->ComputeColumn = [](std::int32_t column, TTypedValue& value) { SetFloat(value, column * 10.0); };
  const auto read = [&](std::int32_t column, bool includeHidden = true) {
    return AoOutcome([&] {
      TTypedValue value;
      tree.Top->GetColumnValue(value, column, true, includeHidden);
      return Show(value);
    });
  };
  EXPECT_EQ(read(0), "Integer 7");
  EXPECT_EQ(read(1), "Integer 3");
  EXPECT_EQ(read(3), "String Ann");
  EXPECT_EQ(read(4), "Float 40");
  EXPECT_EQ(read(0, false), "#16 Cannot read hidden field. Table name = '', FieldNo = 0");
  EXPECT_EQ(read(4, false), "Float 40");
  EXPECT_EQ(read(-1), "#41 Invalid field number. Table name = '', FieldNo = -1");
  EXPECT_EQ(read(5), "#41 Invalid field number. Table name = '', FieldNo = 5");

  // A side without a partner row reads null; the other side still reads.
  tree.Top->LeftNull = true;
  EXPECT_EQ(read(0), "null");
  EXPECT_EQ(read(2), "null");
  EXPECT_EQ(read(1), "Integer 3");
  tree.Top->LeftNull = false;
  tree.Top->RightNull = true;
  EXPECT_EQ(read(0), "Integer 7");
  EXPECT_EQ(read(3), "null");

  // A computed column needs an expression; a column needs a source.
  tree.Top->ComputeColumn = nullptr;
  EXPECT_EQ(read(4), "#1070 Cannot get expression value");
  TUTblFieldLink orphan;
  orphan.Name = "orphan";
  tree.Top->AddColumn(orphan);
  EXPECT_EQ(read(5), "#15 Field link is invalid - AO = Dataset = nil. Table name = '', FieldNo = 5");
}

TEST_F(AoColumns, ReferencesPointIntoTheRowAndCopiesOwnTheirData) {
  AoTree tree = MakeAoTree();
  TTypedValue reference;
  tree.Top->GetColumnValue(reference, 3, false, true);
  EXPECT_TRUE(reference.NotOwned);
  TTypedValue again;
  tree.Customers->GetColumnValue(again, 1, false, true);
  EXPECT_EQ(reference.Data, again.Data);  // the same bytes of the row
  TTypedValue copy;
  tree.Top->GetColumnValue(copy, 3, true, true);
  EXPECT_FALSE(copy.NotOwned);
  EXPECT_NE(copy.Data, reference.Data);
  EXPECT_EQ(Show(copy), "String Ann");
}

TEST_F(AoColumns, TypesAndSizes) {
  AoTree tree = MakeAoTree();
  EXPECT_EQ(tree.Top->GetColumnType(2), ftFloat);
  EXPECT_EQ(tree.Top->GetColumnSize(3), 20u);
  EXPECT_EQ(AoOutcome([&] { return std::to_string(tree.Orders->GetColumnType(2)); }),
            "#45 Invalid field number. Table name = 'Orders', FieldNo = 2");
  EXPECT_EQ(AoOutcome([&] { return std::to_string(tree.Orders->GetColumnSize(-1)); }),
            "#42 Invalid field number. Table name = 'Orders', FieldNo = -1");
}

TEST_F(AoColumns, GetDbInfoWalksDownToATableNode) {
  AoTree tree = MakeAoTree();
  tree.Orders->ResultTable->SetSessionName("S1");
  tree.Orders->ResultTable->SetDatabaseName("D1");
  tree.Customers->ResultTable->SetDatabaseName("D2");
  std::string session, database;
  tree.Top->GetDbInfo(session, database);
  EXPECT_EQ(session + "/" + database, "S1/D1");  // Left before Right

  // Only a right input: the walk takes it.
  auto right = std::make_unique<TMemoryNode>("R");
  right->ResultTable->SetDatabaseName("D3");
  TUlvoAO onlyRight(nullptr, std::move(right));
  GetDbInfo(onlyRight, session, database);
  EXPECT_EQ(database, "D3");

  TUlvoAO bare(nullptr, nullptr);
  EXPECT_EQ(AoOutcome([&] {
              GetDbInfo(bare, session, database);
              return database;
            }),
            "error Internal Error: GetDbInfo: can't find TUlvoTable in AOTree");
}

TEST_F(AoColumns, BaseNodeCursorFollowsItsOwnRowsUntilMaterialised) {
  TMemoryNode node;
  node.AddField("x", ftInteger, 4);
  node.AddRow(MemRow(::Int(1)));
  node.AddRow(MemRow(::Int(2)));
  std::string seen;
  for (node.ResultFirst(); !node.ResultEof(); node.ResultNext()) {
    TTypedValue value;
    node.GetColumnValue(value, 0, false, false);
    seen += Show(value) + ";";
  }
  EXPECT_EQ(seen, "Integer 1;Integer 2;");
  EXPECT_EQ(node.ResultRecordCount(), 2);
  TUlvoAO plain(nullptr, nullptr);
  EXPECT_EQ(plain.RecordCount(), 0);
  EXPECT_EQ(plain.ResultRecordCount(), 0);
}

class AoTableColumns : public DatasetTest {};

TEST_F(AoTableColumns, ColumnsOverATableReadItsFields) {
  CreateTable("People", {Fld("Name", ftString, 10), Fld("Age", ftInteger)});
  AppendRows("People", {{Str("Ann"), I32(31)}, {Null(), I32(40)}});
  TUlvoTable& table = Open<TUlvoTable>("People");
  TUlvoAO node(nullptr, nullptr, "People");
  TUTblFieldLink age;
  age.Name = "years";
  age.DataType = ftInteger;
  age.SourceTable = &table;
  age.SourceColumn = 1;
  node.AddColumn(std::move(age));
  TUTblFieldLink name;
  name.Name = "who";
  name.SourceTable = &table;
  name.SourceColumn = 0;
  node.AddColumn(std::move(name));

  std::string text;
  node.GetColumnName(0, false, text);
  EXPECT_EQ(text, "Age");  // the table's field name wins over the link's
  table.First();
  TTypedValue value;
  node.GetColumnValue(value, 0, true, false);
  EXPECT_EQ(Show(value), "Integer 31");
  node.GetColumnValue(value, 1, false, false);
  EXPECT_TRUE(value.NotOwned);
  EXPECT_EQ(Show(value), "String Ann");
  table.Next();
  node.GetColumnValue(value, 1, true, false);
  EXPECT_EQ(Show(value), "null");
  node.LeftNull = true;  // a table column is no input's column
  node.GetColumnValue(value, 0, true, false);
  EXPECT_EQ(Show(value), "Integer 40");
}

}  // namespace
}  // namespace db::testing
