// The leaves of an expression tree: constants, column references and
// LASTAUTOINC. They are the only nodes that read outside the tree: a column
// reference reads its bound column or a dataset's field, LASTAUTOINC opens
// its table for every evaluation.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/expr_node.h"

namespace db {

// A literal; `Value` holds it.
class TUTblExprNodeConst : public TUTblExprNode {
 public:
  // A constant holding a copy of `value`.
  explicit TUTblExprNodeConst(const TTypedValue& value);
  // A constant taking `value` over.
  explicit TUTblExprNodeConst(TTypedValue&& value);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeConst"; }

  bool IsResolvable(TColumnSource* node) override;
  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
  void DumpTree(std::int32_t level, std::string& text) override;
};

// A column reference, `TableName`.`FieldName` or `FieldName` alone.
class TUTblExprNodeField : public TUTblExprNode {
 public:
  // A reference to `fieldName` under the qualifier `tableName` (may be empty).
  TUTblExprNodeField(std::string fieldName, std::string tableName);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeField"; }

  TColumnSource* Source = nullptr;  // the node bound to, not owned
  std::int32_t ColumnNo = -1;       // the bound column; -1 until bound
  std::string FieldName;            // the column's name
  std::string TableName;            // the qualifier; empty when none

  bool IsResolvable(TColumnSource* node) override;
  void GetSQLText(TColumnSource* node, std::string& text) override;
  // An unqualified name that is the alias of a plain column item becomes
  // that column (the last such item wins); a qualified name stays.
  void ResolveAliases(const TUTblFields& items) override;
  void Bind(TColumnSource* node) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
  bool IsConstant() override { return false; }
  void DumpTree(std::int32_t level, std::string& text) override;
};

// LASTAUTOINC([MEMORY] table [PASSWORD p]): the table's last AutoInc value.
class TUTblExprNodeSystem : public TUTblExprNode {
 public:
  TUTblExprNodeSystem() : TUTblExprNode(expr_op::None) {}
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeSystem"; }

  TColumnSource* Source = nullptr;  // the node bound to (its database), not owned
  std::string TableName;            // the table read
  std::string Password;             // its password
  bool InMemory = false;            // an in-memory table

  void GetSQLText(TColumnSource* node, std::string& text) override;
  void Bind(TColumnSource* node) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return ftInteger; }
  std::int32_t GetResultSize() override { return 0; }
};

}  // namespace db
