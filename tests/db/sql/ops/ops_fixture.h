// Test support of the operator tree over real tables: a DatasetTest whose
// helpers parse conditions and values (keeping their lexers), make table
// nodes on the database "DB", build select-list items, and show a root's
// result table as text.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_table.h"
#include "db/sql/expr/expression.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/ops/ao.h"
#include "db/sql/ops/table_node.h"
#include "db/sql/support/tree_shape.h"

namespace db::testing {

class OpsTreeTest : public DatasetTest {
 protected:
  // `sql` parsed as a search condition / a value expression.
  TExpressionPtr OpsCondition(const std::string& sql) { return OpsParse(sql, true); }
  TExpressionPtr OpsValue(const std::string& sql) { return OpsParse(sql, false); }

  // A table node on `table` of the database "DB".
  static std::unique_ptr<TUlvoAOTable> OpsTable(const std::string& table, const std::string& alias = "") {
    return std::make_unique<TUlvoAOTable>(table, alias, "DB", "", "", false, "");
  }

  // Select-list items: a column, an expression, a star.
  static TUTblSelectListItem OpsColumn(const std::string& name, const std::string& alias = "",
                                       const std::string& qualifier = "") {
    TUTblSelectListItem item;
    item.FieldName = name;
    item.Alias = alias;
    item.TableName = qualifier;
    return item;
  }
  TUTblSelectListItem OpsComputed(const std::string& sql, const std::string& alias = "") {
    TUTblSelectListItem item;
    item.IsExpression = true;
    item.Expression = OpsValue(sql);
    item.Alias = alias;
    return item;
  }
  static TUTblSelectListItem OpsStar(const std::string& qualifier = "") {
    TUTblSelectListItem item;
    item.AllColumns = true;
    item.FieldName = "*";
    item.TableName = qualifier;
    return item;
  }

  // The root's result table as the reading query sees it: the shown field
  // names ("," separated), " | ", then the rows ("," between values, "; "
  // between rows, "null" for nulls).
  static std::string OpsRows(TUlvoAO& root) {
    TUlvoTable& table = *root.ResultTable;
    table.EndRecordListUpdate(true);
    std::string text;
    for (int i = 0; i < table.Fields().Count(); ++i) text += (i > 0 ? "," : "") + table.Fields()[i].FieldName();
    text += " |";
    bool firstRow = true;
    for (table.First(); !table.Eof(); table.Next()) {
      text += firstRow ? " " : "; ";
      firstRow = false;
      for (int i = 0; i < table.Fields().Count(); ++i) {
        const ds::TField& field = table.Fields()[i];
        text += (i > 0 ? "," : "") + (field.IsNull() ? std::string("null") : field.AsString());
      }
    }
    return text;
  }

 private:
  TExpressionPtr OpsParse(const std::string& sql, bool condition) {
    lexers_.push_back(std::make_unique<TUlvoLexer>(sql, nullptr));
    lexers_.back()->NextCommand();
    auto expression = std::make_shared<TUTblExpression>(lexers_.back().get());
    if (condition) {
      expression->ParseCondition();
    } else {
      expression->ParseValue();
    }
    return expression;
  }

  std::vector<std::unique_ptr<TUlvoLexer>> lexers_;
};

}  // namespace db::testing
