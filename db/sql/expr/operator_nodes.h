// The operator nodes: arithmetic and the numeric functions, comparisons,
// Boolean logic (NOT, AND, OR, IN lists, BETWEEN, LIKE, IS NULL) and CAST.
// Arithmetic leaves the computing to the value routines of the storage
// engine; the nodes add the null rules of SQL and the declared result types.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/expr_node.h"

namespace db {

// Arithmetic, bit operations and the numeric functions (codes 21 to 24,
// 58 to 73).
class TUTblExprNodeArithmetic : public TUTblExprNode {
 public:
  using TUTblExprNode::TUTblExprNode;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeArithmetic"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
};

// A comparison of two operands (codes 1 to 6); null when either is null.
class TUTblExprNodeComparison : public TUTblExprNode {
 public:
  using TUTblExprNode::TUTblExprNode;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeComparison"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  bool IsJoinCondition(TColumnSource* left, TColumnSource* right) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return ftBoolean; }
};

// NOT, AND, OR, [NOT] IN list, [NOT] BETWEEN, [NOT] LIKE, IS [NOT] NULL.
class TUTblExprNodeBoolean : public TUTblExprNode {
 public:
  using TUTblExprNode::TUTblExprNode;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeBoolean"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return ftBoolean; }

 private:
  // Evaluates the positive form of the operator into Value.
  void Evaluate(TUlvoDataset* dataset);
};

// CAST(x AS type).
class TUTblExprNodeCast : public TUTblExprNode {
 public:
  // A cast of `operand` to `targetType`.
  TUTblExprNodeCast(TExprNodePtr operand, TFieldType targetType);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeCast"; }

  TFieldType TargetType;  // the type converted to

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return TargetType; }
};

// The SQL text of a node's child `i` (empty when absent).
std::string ChildSQLText(TUTblExprNode& node, std::size_t i, TColumnSource* source);
// NAME(arg, arg, ...) of the node's children.
std::string FunctionSQLText(TUTblExprNode& node, const std::string& name, TColumnSource* source);

}  // namespace db
