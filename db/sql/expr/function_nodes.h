// The string functions (concatenation, UPPER, LOWER, TRIM, LTRIM, RTRIM,
// LENGTH, POS, SUBSTRING) and ISNULL. They work on the engine's
// Windows-1252 texts, or on wide texts where an operand is a WideString.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/expr_node.h"

namespace db {

// Concatenation (26) and the string functions 27 to 34.
class TUTblExprNodeStringFunction : public TUTblExprNode {
 public:
  using TUTblExprNode::TUTblExprNode;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeStringFunction"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
  void DumpTree(std::int32_t level, std::string& text) override;
};

// ISNULL(x): whether x is null; ISNULL(x, y): x, or y where x is null.
class TUTblExprNodeIsNullFunction : public TUTblExprNode {
 public:
  using TUTblExprNode::TUTblExprNode;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeIsNullFunction"; }

  TFieldType FirstType = ftUnknown;   // result type of x, once looked up
  TFieldType SecondType = ftUnknown;  // result type of y, once looked up

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
};

}  // namespace db
