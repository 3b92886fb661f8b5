// Aggregates over row lists of a memory node: COUNT in its forms, SUM, AVG,
// MIN and MAX with nulls and empty groups, DISTINCT per group, the 64-bit
// integer sums, and the errors of SUM and AVG over strings and of a
// DISTINCT aggregate without argument.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <tuple>
#include <vector>

#include "db/sql/expr/aggregate_node.h"
#include "db/sql/support/expr_eval.h"

namespace db::testing {
namespace {

class Aggregates : public EngineTest {};

// A node with the columns x Integer, f Float, s String(10) and g Integer (a
// group number), and the rows given as (x, f, s, g); -1 stands for null.
std::unique_ptr<TMemoryNode> AggregateRows(const std::vector<std::tuple<int, double, const char*, int>>& rows) {
  auto node = std::make_unique<TMemoryNode>("T");
  node->AddField("x", ftInteger);
  node->AddField("f", ftFloat);
  node->AddField("s", ftString, 10);
  node->AddField("g", ftInteger);
  for (const auto& [x, f, s, g] : rows)
    node->AddRow(MemRow(x < 0 ? ::Null(ftInteger) : ::Int(x), f < 0 ? ::Null(ftFloat) : ::Flt(f),
                       s == nullptr ? ::Null(ftString) : ::Str(s), ::Int(g)));
  return node;
}

// The aggregate `sql` over the rows of `node` whose g is `group` (all rows
// for -1): reset, accumulate each row, value.
std::string Aggregated(const std::string& sql, TMemoryNode& node, TUTblExpression* reuse = nullptr,
                       int group = -1) {
  return ErrorText([&] {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression own(&lexer);
    TUTblExpression& e = reuse != nullptr ? *reuse : own;
    if (reuse == nullptr) {
      e.ParseValue();
      e.Bind(&node);
    }
    e.ResetAggregate();
    for (node.First(); !node.Eof(); node.Next()) {
      TTypedValue g;
      node.GetColumnValue(g, 3, true, true);
      if (group < 0 || AsInteger(g) == group) e.Accumulate();
    }
    return ShowTyped(e.GetValue(nullptr));
  });
}

struct AggregateCase {
  const char* Sql;
  const char* Value;
};

const AggregateCase kAggregateCases[] = {
    {"COUNT(*)", "Integer 5"},
    {"COUNT(x)", "Integer 4"},
    {"COUNT(DISTINCT x)", "Integer 3"},
    {"COUNT DISTINCT (x)", "Integer 3"},
    {"COUNT(s)", "Integer 4"},
    {"COUNT(DISTINCT s)", "Integer 3"},
    {"SUM(x)", "LargeInt 7"},
    {"SUM(DISTINCT x)", "LargeInt 6"},
    {"SUM(f)", "Float 7.5"},
    {"AVG(x)", "Integer 1"},
    {"AVG(f)", "Float 1.875"},
    {"MIN(x)", "Integer 1"},
    {"MIN(DISTINCT x)", "Integer 1"},
    {"MAX(x)", "Integer 3"},
    {"MAX(s)", "String c"},
    {"MIN(s)", "String a"},
    {"SUM(x) * 2 + COUNT(*)", "LargeInt 19"},
    {"SUM(s)", "#2109 Not numeric argument in numeric operator 'sum'"},
    {"AVG(s)", "#2109 Not numeric argument in numeric operator 'avg'"},
};

TEST_F(Aggregates, OverOneGroup) {
  // x: 1, 2, null, 1, 3; f: 1, 2, 0.5, null, 4; s: a, b, b, null, c
  const auto node = AggregateRows(
      {{1, 1.0, "a", 0}, {2, 2.0, "b", 0}, {-1, 0.5, "b", 0}, {1, -1.0, nullptr, 0}, {3, 4.0, "c", 0}});
  for (const AggregateCase& c : kAggregateCases) {
    SCOPED_TRACE(c.Sql);
    EXPECT_EQ(Aggregated(c.Sql, *node), c.Value);
  }
}

TEST_F(Aggregates, AvgOfIntegersDividesAsIntegers) {
  const auto node = AggregateRows({{1, 1.0, "a", 0}, {2, 2.0, "b", 0}});
  EXPECT_EQ(Aggregated("AVG(x)", *node), "Integer 1");
  EXPECT_EQ(Aggregated("AVG(f)", *node), "Float 1.5");
}

TEST_F(Aggregates, EmptyGroupsGiveNullsAndZeroCounts) {
  const auto node = AggregateRows({});
  EXPECT_EQ(Aggregated("COUNT(*)", *node), "Integer 0");
  EXPECT_EQ(Aggregated("COUNT(x)", *node), "Integer 0");
  EXPECT_EQ(Aggregated("SUM(x)", *node), "null LargeInt");
  EXPECT_EQ(Aggregated("SUM(f)", *node), "null Float");
  EXPECT_EQ(Aggregated("AVG(x)", *node), "null Integer");
  EXPECT_EQ(Aggregated("MIN(s)", *node), "null unknown");
  EXPECT_EQ(Aggregated("MAX(x)", *node), "null unknown");
}

TEST_F(Aggregates, EachGroupStartsWithNoValuesSeen) {
  const auto node = AggregateRows({{1, 0, "a", 1}, {2, 0, "a", 1}, {2, 0, "a", 1}, {2, 0, "a", 2}, {5, 0, "a", 2}});
  TUlvoLexer lexer("SUM(DISTINCT x)", nullptr);
  lexer.NextCommand();
  TUTblExpression e(&lexer);
  e.ParseValue();
  e.Bind(node.get());
  EXPECT_EQ(Aggregated("", *node, &e, 1), "LargeInt 3");
  EXPECT_EQ(Aggregated("", *node, &e, 2), "LargeInt 7");
}

TEST_F(Aggregates, IntegerSumsRunInSixtyFourBits) {
  const auto node = AggregateRows({});
  for (int r = 0; r < 100000; ++r) node->AddRow(MemRow(::Int(2000000000), ::Null(ftFloat), ::Null(ftString), ::Int(0)));
  EXPECT_EQ(Aggregated("SUM(x)", *node), "LargeInt 200000000000000");
  EXPECT_EQ(Aggregated("AVG(x)", *node), "Integer 2000000000");
}

TEST_F(Aggregates, DistinctWithoutArgumentRaises76) {
  TUTblExprNodeAggregated count(expr_op::Count, nullptr, true);
  EXPECT_EQ(ErrorText([&] {
              count.ResetAggregate();
              return std::string();
            }),
            "#76 Error - no children in expression node");
}

}  // namespace
}  // namespace db::testing
