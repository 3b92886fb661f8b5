// Expression nodes: the null and three-valued rules of arithmetic,
// comparisons and Boolean logic as (expression, value) rows over one sample
// row; declared result types and sizes; binding, join conditions and alias
// resolution against operator-tree nodes; LASTAUTOINC on stored, encrypted
// and in-memory tables; DumpTree.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "db/access/dataset_fixture.h"
#include "db/sql/expr/aggregate_node.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/sql/expr/select_list.h"
#include "db/sql/support/expr_eval.h"

namespace db::testing {
namespace {

// The tests check expression nodes from three sides: the value they compute, the type and size
// they declare before any row is read, and the way they find their columns. Most start from SQL
// text that is lexed, parsed, bound to a node and then printed. Others build nodes by hand to
// reach calls such as IsJoinCondition directly. The sample row serves the value and type tables, a
// pair of in-memory inputs with a shared column name serves binding and joins, and real tables are
// created just for LASTAUTOINC, which is why the fixture derives from DatasetTest.
class Nodes : public DatasetTest {
 protected:
  // The base set-up runs first, so de_DE is the collation in force when a test body starts.
  void SetUp() override {
    DatasetTest::SetUp();
    InitCollation("de_DE");
  }
};

// Condition goes to Evaluated and tells whether the text is a condition or a plain value. Value is
// the printed result or the error message.
struct NodeCase {
  const char* Sql;
  bool Condition;
  const char* Value;
};

// The order of operands matters. 5 + n is 5 because a later null is skipped, but n + 5 is null; a
// product or quotient with a null is null of unknown type. AND stops at the first operand that is
// not true, so n = 1 AND FALSE is null while FALSE AND n = 1 is false. OR still looks for a true
// operand after a null. BETWEEN can be false despite a null bound: 5 BETWEEN NULL AND 3 fails on
// the upper bound alone, whereas with 7 the answer depends on the null.
const NodeCase kNodeCases[] = {
    // a null further term is skipped; a null first term stays null
    {"5 + n", false, "Integer 5"},
    {"n + 5", false, "null Integer"},
    {"7 - n", false, "Integer 7"},
    {"n * 5", false, "null unknown"},
    {"5 / n", false, "null unknown"},
    {"'ab' || c", false, "String ab"},
    {"c || 'ab'", false, "null String"},
    {"s + 1", false, "String abc1"},
    {"i + 1.5", false, "Float 8.5"},
    {"-i", false, "Integer -7"},
    {"7 / 2", false, "Integer 3"},
    {"CAST(NULL AS INTEGER)", false, "null Integer"},
    {"CAST(i AS STRING)", false, "String 7"},
    {"CAST(li AS FLOAT)", false, "Float 1099511627776"},
    // comparisons with a null are null
    {"i = NULL", true, "null Boolean"},
    {"i <> NULL", true, "null Boolean"},
    {"NULL = NULL", true, "null Boolean"},
    {"n IS NULL", true, "Boolean true"},
    {"i IS NULL", true, "Boolean false"},
    {"c IS NOT NULL", true, "Boolean false"},
    {"s = 'abc'", true, "Boolean true"},
    {"s > 'abd'", true, "Boolean false"},
    {"i >= 7 AND i <= 7 AND f < 3 AND i > 6.5", true, "Boolean true"},
    // three-valued logic
    {"n = 1 AND FALSE", true, "null Boolean"},
    {"FALSE AND n = 1", true, "Boolean false"},
    {"n = 1 OR TRUE", true, "Boolean true"},
    {"n = 1 OR FALSE", true, "null Boolean"},
    {"NOT (i = NULL)", true, "null Boolean"},
    {"NOT i = 7", true, "Boolean false"},
    // IN lists and BETWEEN
    {"3 IN (1, NULL)", true, "null Boolean"},
    {"1 IN (1, NULL)", true, "Boolean true"},
    {"n IN (1, 2)", true, "null Boolean"},
    {"3 NOT IN (1, NULL)", true, "null Boolean"},
    {"i NOT IN (1, 2)", true, "Boolean true"},
    {"5 BETWEEN NULL AND 3", true, "Boolean false"},
    {"5 BETWEEN NULL AND 7", true, "null Boolean"},
    {"5 BETWEEN 7 AND 3", true, "Boolean false"},
    {"i NOT BETWEEN 1 AND 5", true, "Boolean true"},
    {"n BETWEEN 1 AND 5", true, "null Boolean"},
    // LIKE, case-sensitive, never null
    {"c LIKE '%'", true, "Boolean true"},
    {"'abc' LIKE 'A%'", true, "Boolean false"},
    {"s LIKE 'a_c'", true, "Boolean true"},
    {"s NOT LIKE 'a%'", true, "Boolean false"},
    {"5 LIKE '5'", true, "Boolean true"},
    {"w LIKE '_\xF6%'", true, "Boolean true"},
    {"d LIKE 5", true, "#2114 Not string argument in function 'LIKE'"},
    // errors of the value routines propagate
    {"i = '7'", true, "Boolean true"},
    {"zz = 1", true, "#2108 Field '.zz' not found"},
    {"T.zz", false, "#2108 Field 'T.zz' not found"},
};

TEST_F(Nodes, EdgeExpressionsOverOneRow) {
  const auto node = SampleRowNode();
  for (const NodeCase& c : kNodeCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Evaluated(c.Sql, node.get(), c.Condition), c.Value);
  }
}

// N0 of the statistics queries: COUNT(x) - SUM(y) over a group whose y are
// all null is the count, because a null further term is skipped.
TEST_F(Nodes, N0CountMinusSumOfOnlyNullsIsTheCount) {
  // The three rows are (1, null), (2, null) and (3, null). COUNT gives 3, SUM finds no value and
  // stays null, and the subtraction skips that null.
  TMemoryNode node("M");
  node.AddField("nr", ftInteger);
  node.AddField("hit", ftInteger);
  for (int r = 1; r <= 3; ++r) node.AddRow(MemRow(::Int(r), ::Null(ftInteger)));
  TUlvoLexer lexer("COUNT(M.nr) - SUM(M.hit)", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseValue();
  e.Bind(&node);
  // The order is fixed: Bind first, so that Accumulate can read the columns, then a reset of the
  // totals, then one Accumulate for each row, and GetValue at the end.
  e.ResetAggregate();
  for (node.First(); !node.Eof(); node.Next()) e.Accumulate();
  EXPECT_EQ(ShowTyped(e.GetValue(nullptr)), "Integer 3");
}

// TypeAndSize is what the expression announces for a result column, written as type and size.
// Types without a length show size 0.
struct DeclaredCase {
  const char* Sql;
  const char* TypeAndSize;
};

// The declared type may differ from that of the computed value: 7 / 2 declares Float but evaluates
// to Integer 3, and ROUND(f) declares Integer but yields a LargeInt. Code that uses both must not
// assume they agree. HEX sizes follow the prefix: an Integer needs 8 digits, so "$" gives 10 and
// "0x" gives 11 with one place to spare, and a LargeInt with 16 digits and no prefix gives 17.
const DeclaredCase kDeclaredCases[] = {
    {"7 / 2", "Float 0"},
    {"i + 1", "Integer 0"},
    {"HEX(i, 2)", "String 11"},
    {"HEX(i, 1)", "String 10"},
    {"HEX(li)", "String 17"},
    {"HEX(s)", "String 20"},
    {"s || c", "String 20"},
    {"s || i", "String 21"},
    {"s + i", "String 21"},
    {"w || s", "WideString 40"},
    {"'abc'", "String 3"},
    {"CAST(i AS STRING)", "String 11"},
    {"CAST(f AS VARCHAR)", "String 26"},
    {"CAST(i AS WIDESTRING)", "WideString 22"},
    {"CAST(s AS DATE)", "Date 0"},
    {"MOD(7, 3)", "LargeInt 0"},
    {"POWER(2, 3)", "LargeInt 0"},
    {"POWER(2, 0.5)", "Float 0"},
    {"POWER(f, 2)", "Float 0"},
    {"ROUND(f)", "Integer 0"},
    {"ROUND(f, 1)", "Float 0"},
    {"RANDOM", "Float 0"},
    {"RANDOM(10)", "LargeInt 0"},
    {"CEILING(f)", "Integer 0"},
    {"SIGN(f)", "Integer 0"},
    {"ABS(f)", "Float 0"},
    {"LASTAUTOINC(t)", "Integer 0"},
};

TEST_F(Nodes, DeclaredResultTypesAndSizes) {
  const auto node = SampleRowNode();
  for (const DeclaredCase& c : kDeclaredCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Declared(c.Sql, node.get()), c.TypeAndSize);
  }
  // A comparison declares Boolean.
  TUTblExprNodeComparison equal(expr_op::Equal, std::make_unique<TUTblExprNodeField>("i", ""),
                                std::make_unique<TUTblExprNodeField>("f", ""));
  // The operands are an Integer and a Float column, so the Boolean result type cannot have been
  // taken from either of them.
  equal.Bind(node.get());
  EXPECT_EQ(equal.GetResultType(), ftBoolean);
}

// Two inputs with a column x each, and y in the right one only.
struct NodesJoin {
  // Top owns both inputs. Left and Right merely point into it and are valid as long as Top lives.
  std::unique_ptr<TTestNode> Top;
  TMemoryNode* Left = nullptr;
  TMemoryNode* Right = nullptr;
};

NodesJoin MakeNodesJoin() {
  auto left = std::make_unique<TMemoryNode>("A");
  left->AddField("x", ftInteger);
  left->AddRow(MemRow(::Int(1)));
  auto right = std::make_unique<TMemoryNode>("B");
  right->AddField("x", ftInteger);
  right->AddField("y", ftInteger);
  right->AddRow(MemRow(::Int(2), ::Int(3)));
  NodesJoin j;
  // The raw pointers are taken before the inputs are moved into Top, because afterwards left and
  // right are empty.
  j.Left = left.get();
  j.Right = right.get();
  j.Top = std::make_unique<TTestNode>(std::move(left), std::move(right));
  // The last argument is the column's index within its input. Top thus lists x, x, y, and only the
  // qualifier tells the first two apart.
  j.Top->AddLinkedColumn("x", j.Left, 0);
  j.Top->AddLinkedColumn("x", j.Right, 0);
  j.Top->AddLinkedColumn("y", j.Right, 1);
  return j;
}

// A bare x matches two columns and gets the same error as a name that matches none. The bare y
// works because one input has it: A.x + y is 1 + 3 = 4.
TEST_F(Nodes, BindingNeedsExactlyOneColumn) {
  NodesJoin j = MakeNodesJoin();
  EXPECT_EQ(Evaluated("x", j.Top.get()), "#2108 Field '.x' not found");
  EXPECT_EQ(Evaluated("B.x", j.Top.get()), "Integer 2");
  EXPECT_EQ(Evaluated("A.x + y", j.Top.get()), "Integer 4");
}

TEST_F(Nodes, JoinConditionsNeedOneColumnOnEachSide) {
  NodesJoin j = MakeNodesJoin();
  // "q.name" or "name" as a column reference.
  const auto column = [](const std::string& text) {
    // The node takes the column name first and the qualifier second, the reverse of the written
    // order, so the part after the dot is passed first.
    const std::size_t dot = text.find('.');
    return dot == std::string::npos ? std::make_unique<TUTblExprNodeField>(text, "")
                                    : std::make_unique<TUTblExprNodeField>(text.substr(dot + 1), text.substr(0, dot));
  };
  const auto isJoin = [&](const char* first, const char* second) {
    return ErrorText([&] {
      TUTblExprNodeComparison c(expr_op::Equal, column(first), column(second));
      return std::string(c.IsJoinCondition(j.Left, j.Right) ? "join" : "no join");
    });
  };
  // Either operand may belong to either input; what counts is that each input supplies one. B.y =
  // B.x fails because both columns come from the right. A bare x is found in both inputs and
  // raises an error instead of answering "no join", with 1054 for the first operand and 1055 for
  // the second.
  EXPECT_EQ(isJoin("B.y", "A.x"), "join");
  EXPECT_EQ(isJoin("A.x", "y"), "join");
  EXPECT_EQ(isJoin("B.y", "B.x"), "no join");
  EXPECT_EQ(isJoin("x", "B.y"), "#1054 Ambiguous field reference to 'x'");
  EXPECT_EQ(isJoin("B.y", "x"), "#1055 Ambiguous field reference to 'x'");
  // The columns come from both sides as in the first case, so the operator alone makes this no
  // join condition.
  TUTblExprNodeComparison less(expr_op::Less, column("B.y"), column("A.x"));
  EXPECT_FALSE(less.IsJoinCondition(j.Left, j.Right));
}

// Only an unqualified name is a select-list alias: with "c.id AS id", the
// condition "o.id IS NULL" still reads the orders' id.
TEST_F(Nodes, OnlyUnqualifiedNamesResolveToAliases) {
  TUTblFields items;
  TUTblSelectListItem item;
  item.TableName = "c";
  item.FieldName = "id";
  // The alias differs in case from the id in the condition, so the lookup must ignore case.
  item.Alias = "ID";
  items.Add(item);
  TUTblSelectListItem computed;
  computed.IsExpression = true;
  computed.Alias = "total";
  items.Add(computed);
  TUlvoLexer lexer("o.id IS NULL AND id = 1 AND total = 2 AND Id2 = 3", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseCondition();
  e.ResolveAliases(items);
  // In the shape, 8 is AND, 17 is IS NULL and 1 is equality, and the trailing numbers are the
  // constants from the text. The bare id became c.id, o.id kept its qualifier, total has no field
  // to put in its place, and Id2 shows that a longer name does not match by its beginning.
  EXPECT_EQ(TreeShape(*e.Root), "8(17(o.id),1(c.id,1),1(total,2),1(Id2,3))");
}

TEST_F(Nodes, DumpTreeShowsOneNodePerLine) {
  const auto dump = [](const char* sql) {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    e.ParseValue();
    return e.DumpTree();
  };
  // Each level indents by two blanks and each line ends in CR LF, also the last one.
  EXPECT_EQ(dump("SUM(t.a) * 2"),
            "(*) TUTblExprNodeArithmetic\r\n"
            "  (SUM)   <group function>\r\n"
            "    (t.a)  [field]\r\n"
            "  (2)  Integer  <const>\r\n");
  EXPECT_EQ(dump("UPPER(s) || 'x' || (-b)"),
            "(||)   <string function>\r\n"
            "  (UPPER)   <string function>\r\n"
            "    (s)  [field]\r\n"
            "  (x)  String  <const>\r\n"
            "  (-) TUTblExprNodeArithmetic\r\n"
            "    (b)  [field]\r\n");
}

TEST_F(Nodes, SQLTextReadsLikeTheCondition) {
  const auto node = SampleRowNode();
  TUlvoLexer lexer("i + 2 - f > 1 AND s LIKE 'a''%' OR n IN (1, 2) AND NOT c IS NULL", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseCondition();
  std::string text;
  e.GetSQLText(node.get(), text);
  // The parser stores "- f" as the addition of a negated f, so the text must turn that back into a
  // subtraction. The quote inside the LIKE pattern has to be doubled again, or the result would
  // not parse.
  EXPECT_EQ(text, "i + 2 - f > 1 AND s LIKE 'a''%' OR n IN (1, 2) AND NOT c IS NULL");
  EXPECT_EQ(ErrorText([&] {
              TUTblExprNodeField f("zz", "");
              f.GetSQLText(node.get(), text);
              return text;
            }),
            "#1052 Field 'zz' not found");
}

TEST_F(Nodes, ExpressionWithoutTree) {
  // A null root is a legal state: the queries answer with false or 0, while reading a value or a
  // field reference raises an error.
  TUTblExpression e(TExprNodePtr{});
  EXPECT_TRUE(e.IsEmpty());
  EXPECT_FALSE(e.IsAggregate());
  EXPECT_FALSE(e.IsConstant());
  EXPECT_EQ(e.GetResultSize(), 0);
  EXPECT_EQ(ErrorText([&] { return ShowTyped(e.GetValue(nullptr)); }), "#1070 Cannot get expression value");
  std::string q;
  std::string n;
  EXPECT_EQ(ErrorText([&] {
              e.GetFieldReference(q, n);
              return n;
            }),
            "#1062 Node is not field");
  TUTblExpression field(std::make_unique<TUTblExprNodeField>("x", "t"));
  // The qualifier comes back first and the name second, although the node's constructor takes them
  // the other way round.
  field.GetFieldReference(q, n);
  EXPECT_EQ(q + "." + n, "t.x");
  EXPECT_TRUE(field.IsField());
  EXPECT_FALSE(field.IsConstant());
}

TEST_F(Nodes, LastAutoIncReadsStoredEncryptedAndMemoryTables) {
  Database();
  CreateTable("Auto", {Fld("Name", ftString, 10)});
  AppendRows("Auto", {{Str("a")}, {Str("b")}, {Str("c")}});
  TTableOptions encrypted;
  encrypted.Password = "pw";
  CreateTable("Enc", {Fld("Name", ftString, 10)}, {}, encrypted);
  AppendRows("Enc", {{Str("a")}, {Str("b")}}, "pw");
  TUlvoDataset& memory = Dataset("Mem");
  memory.SetInMemory(true);
  memory.FieldDefs().Add("Name", ds::ftString, 10);
  memory.InternalCreateTable();
  memory.Open();
  TUlvoDataManager& m = *memory.DataManager();
  for (int r = 0; r < 5; ++r) {
    // Records are appended below the dataset level, so the number is passed in by hand. It is read
    // from the header in each pass; after five appends the last number is 5, which shows that
    // AppendRecord moves the header on.
    const std::vector<std::uint8_t> record = EncodeRow(m, {Str("x")}, m.TableHeader().LastAutoInc + 1);
    m.AppendRecord(record.data(), 0);
  }
  // One open dataset serves all four expressions. The table to look up comes from the SQL text,
  // not from this dataset.
  TUlvoDataset& any = Open("Auto");
  const auto last = [&](const char* sql) {
    return ErrorText([&] {
      TUlvoLexer lexer(sql, nullptr);
      lexer.NextCommand();
      TUTblExpression e(&lexer);
      e.ParseValue();
      return ShowTyped(e.GetValue(&any));
    });
  };
  EXPECT_EQ(last("LASTAUTOINC(Auto)"), "Integer 3");
  EXPECT_EQ(last("LASTAUTOINC(Enc PASSWORD pw)"), "Integer 2");
  EXPECT_EQ(last("LASTAUTOINC(MEMORY Mem)"), "Integer 5");
  // The check leaves open what a wrong password returns and demands just that it is not the stored
  // number.
  EXPECT_NE(last("LASTAUTOINC(Enc PASSWORD wrong)"), "Integer 2");
}

}  // namespace
}  // namespace db::testing
