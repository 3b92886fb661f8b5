// The grouping node over a real table: groups in the order of the grouping
// columns (nulls one group, first), aggregates without GROUP BY (one row,
// also over no rows), DISTINCT without effect, the select-list rules (46,
// 48, 49), HAVING placed as node filters (aggregates and computed aliases at
// the grouping node, other conjuncts below it as row filters), WHERE with
// an aggregate left for 1069, and the TOP window over qualifying groups.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/sql/ops/group_by_node.h"
#include "db/sql/ops/ops_fixture.h"
#include "db/sql/ops/push_down.h"

namespace db::testing {
namespace {

class Grouping : public OpsTreeTest {
 protected:
  // Shots (Lvl Integer, Val Integer): (null 1) (1 5) (1 7) (2 3) (3 4)
  // (3 4) (3 9) (null 2) (4 20); groups by Lvl: null 2 rows sum 3, 1: 2
  // rows sum 12, 2: 1 row 3, 3: 3 rows 17, 4: 1 row 20.
  void SetUp() override {
    OpsTreeTest::SetUp();
    CreateTable("Shots", {Fld("Lvl", ftInteger), Fld("Val", ftInteger)});
    AppendRows("Shots", {{Null(), I32(1)},
                         {I32(1), I32(5)},
                         {I32(1), I32(7)},
                         {I32(2), I32(3)},
                         {I32(3), I32(4)},
                         {I32(3), I32(4)},
                         {I32(3), I32(9)},
                         {Null(), I32(2)},
                         {I32(4), I32(20)}});
    CreateTable("Empty", {Fld("Lvl", ftInteger), Fld("Val", ftInteger)});
  }

  // A grouping node over `table` by the named columns.
  static std::unique_ptr<TUlvoAOGroupBy> GroupNode(const std::vector<std::string>& groupBy,
                                                   const std::string& table = "Shots") {
    TUTblFields fields;
    for (const std::string& name : groupBy) fields.Add(OpsColumn(name));
    return std::make_unique<TUlvoAOGroupBy>(OpsTable(table), &fields);
  }

  // The rows of a grouped query with the statement's calling order: select
  // list, HAVING, then Execute; or the error raised.
  std::string GroupRows(TUlvoAOGroupBy& root, const std::vector<TUTblSelectListItem>& items,
                        const std::string& having = "", bool distinct = false) {
    return ErrorText([&] {
      root.SetSelectList(items, distinct);
      if (!having.empty()) {
        auto condition = OpsCondition(having);
        PushDownHaving(*condition, root);
        CheckConditionResolved(*condition, root);
      }
      root.Execute(true);
      return OpsRows(root);
    });
  }
};

TEST_F(Grouping, GroupsFollowTheGroupingColumnsWithNullsAsOneGroupFirst) {
  auto root = GroupNode({"Lvl"});
  EXPECT_EQ(GroupRows(*root, {OpsColumn("Lvl"), OpsComputed("COUNT(*)", "n"), OpsComputed("SUM(Val)", "s"),
                              OpsComputed("MAX(Val)", "m")}),
            "Lvl,n,s,m | null,2,3,2; 1,2,12,7; 2,1,3,3; 3,3,17,9; 4,1,20,20");
}

TEST_F(Grouping, AggregatesWithoutGroupByGiveOneRowAlsoOverNoRows) {
  auto all = GroupNode({});
  EXPECT_EQ(GroupRows(*all, {OpsComputed("COUNT(*)", "n"), OpsComputed("SUM(Val)", "s")}), "n,s | 9,55");
  auto none = GroupNode({}, "Empty");
  EXPECT_EQ(GroupRows(*none, {OpsComputed("COUNT(*)", "n")}), "n | 0");
}

TEST_F(Grouping, DistinctKeepsEveryGroupRow) {
  auto root = GroupNode({"Lvl", "Val"});
  EXPECT_EQ(GroupRows(*root, {OpsColumn("Lvl")}, "", true), "Lvl | null; null; 1; 1; 2; 3; 3; 4");
}

TEST_F(Grouping, InputConditionsAreSeenByBothCursors) {
  auto root = GroupNode({"Lvl"});
  root->Left->SetFilterExpression(OpsCondition("Val > 3"));
  EXPECT_EQ(GroupRows(*root, {OpsColumn("Lvl"), OpsComputed("COUNT(*)", "n")}), "Lvl,n | 1,2; 3,3; 4,1");
}

TEST_F(Grouping, SelectListAndGroupByErrors) {
  struct Case {
    std::vector<std::string> GroupBy;
    std::vector<std::string> Plain;  // plain columns selected before COUNT(*)
    const char* Expected;
  };
  const Case cases[] = {
      {{}, {"Lvl"}, "#49 Field is not included in GROUP BY list. Table name = '', Field name = 'Lvl', FieldNo = 0, Found field name = 'Lvl'"},
      {{"Lvl"}, {"Lvl", "Val"}, "#49 Field is not included in GROUP BY list. Table name = '', Field name = 'Val', FieldNo = 1, Found field name = 'Val'"},
      {{"Lvl"}, {"Nope"}, "#48 Field not found. Table name = '', Field name = 'Nope'"},
  };
  for (const Case& c : cases) {
    auto root = GroupNode(c.GroupBy);
    std::vector<TUTblSelectListItem> items;
    for (const std::string& name : c.Plain) items.push_back(OpsColumn(name));
    items.push_back(OpsComputed("COUNT(*)"));
    EXPECT_EQ(GroupRows(*root, items), c.Expected);
  }
  EXPECT_EQ(ErrorText([&] {
              GroupNode({"Lvl", "Nope"});
              return std::string("made");
            }),
            "#46 Invalid field. Table name = '', FieldName = 'Nope', i = 1, FieldExists = 0");
}

// HAVING after the select list: what holds an aggregate or names a computed
// column is the grouping node's filter, accumulated per group; the rest
// filters the rows below it.
TEST_F(Grouping, HavingConjunctsGoWhereTheyCanBeEvaluated) {
  struct Case {
    const char* Having;
    bool FilterAtGroup;
    bool FilterBelow;
    const char* Rows;
  };
  const Case cases[] = {
      {"COUNT(*) > 1", true, false, "Lvl,total | null,3; 1,12; 3,17"},
      {"SUM(Val) > 10", true, false, "Lvl,total | 1,12; 3,17; 4,20"},
      {"total > 10", true, false, "Lvl,total | 1,12; 3,17; 4,20"},
      {"Lvl > 1", false, true, "Lvl,total | 2,3; 3,17; 4,20"},
      {"Val > 4", false, true, "Lvl,total | 1,12; 3,9; 4,20"},
      {"Lvl > 1 and COUNT(*) > 1", true, true, "Lvl,total | 3,17"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.Having);
    auto root = GroupNode({"Lvl"});
    TUlvoAO* input = root->Left.get();
    root->SetSelectList({OpsColumn("Lvl"), OpsComputed("SUM(Val)", "total")}, false);
    auto having = OpsCondition(c.Having);
    PushDownHaving(*having, *root);
    EXPECT_TRUE(having->IsEmpty());
    EXPECT_EQ(static_cast<bool>(root->Filter), c.FilterAtGroup);
    EXPECT_EQ(static_cast<bool>(input->Filter), c.FilterBelow);
    root->Execute(true);
    EXPECT_EQ(OpsRows(*root), c.Rows);
  }
}

TEST_F(Grouping, AnAggregateInWhereIsNotApplicable) {
  auto root = GroupNode({"Lvl"});
  root->SetSelectList({OpsColumn("Lvl"), OpsComputed("SUM(Val)", "total")}, false);
  for (const char* where : {"SUM(Val) > 1", "total > 1"}) {
    auto condition = OpsCondition(where);
    PushDownConditions(*condition, *root);
    EXPECT_FALSE(condition->IsEmpty()) << where;
    EXPECT_EQ(ErrorText([&] {
                CheckConditionResolved(*condition, *root);
                return std::string("resolved");
              }).substr(0, 5),
              "#1069")
        << where;
  }
  EXPECT_FALSE(root->Filter);
  EXPECT_FALSE(root->Left->Filter);
}

TEST_F(Grouping, TopWindowCountsQualifyingGroups) {
  auto root = GroupNode({"Lvl"});
  root->SetRowLimit(2, 2);
  EXPECT_EQ(GroupRows(*root, {OpsColumn("Lvl"), OpsComputed("COUNT(*)", "n")}, "COUNT(*) > 1"),
            "Lvl,n | 1,2; 3,3");
}

}  // namespace
}  // namespace db::testing
