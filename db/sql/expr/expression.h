// TUTblExpression: one compiled SQL expression, a search condition or a
// value, and the handle through which the engine binds, evaluates and
// inspects it. Parsing reads the tokens of the lexer's current statement and
// stops at the first token that does not continue the expression; the
// caller goes on from there. The grammar itself lives in TExprGrammar.
#pragma once

#include <cstdint>
#include <string>

#include "db/sql/expr/expr_node.h"
#include "db/sql/expr/parser.h"

namespace db {

class TUTblExpression : public TUlvoParser {
 public:
  // An empty expression over `lexer` (not owned).
  explicit TUTblExpression(TUlvoLexer* lexer);
  // An expression around a ready tree, without a lexer.
  explicit TUTblExpression(TExprNodePtr root);
  ~TUTblExpression() override;

  TExprNodePtr Root;  // the tree; empty before parsing

  // Not supported for expressions: raises.
  void Parse() override;
  // Parses a search condition at the cursor (1039 when there is no token)
  // and flattens nested AND nodes into the root.
  void ParseCondition();
  // Parses a value expression at the cursor (1039 when there is no token);
  // the root stays empty when none starts there.
  void ParseValue();

  // Whether there is no tree.
  bool IsEmpty() const { return !Root; }
  // Whether the tree is one column reference.
  bool IsField() const;
  // The qualifier and name of that column reference (1062 otherwise).
  void GetFieldReference(std::string& qualifier, std::string& columnName) const;
  // Whether the tree holds an aggregate; false without a tree.
  bool IsAggregate() const;
  // Whether the tree reads no column; false without a tree.
  bool IsConstant() const;
  // The field type of a column of the expression's values.
  TFieldType GetResultType() const;
  // Its data size; 0 without a tree.
  std::int32_t GetResultSize() const;
  // Binds the column references to the columns of `node`.
  void Bind(TColumnSource* node);
  // Evaluates the tree for the current row (of `dataset` when given); the
  // value belongs to the tree and stays valid until the next evaluation.
  // 1070 without a tree.
  const TTypedValue& GetValue(TUlvoDataset* dataset);
  // Starts a new group for every aggregate; nothing without a tree.
  void ResetAggregate();
  // Adds the current row to every aggregate.
  void Accumulate();
  // The expression's SQL text for `node`.
  void GetSQLText(TColumnSource* node, std::string& text) const;
  // Replaces unqualified column names that are select-list aliases.
  void ResolveAliases(const TUTblFields& items);
  // Takes the equalities "column = column" with one column in each of `left`
  // and `right` out of the condition (its top-level AND, or the whole
  // condition): each appends its first column to `leftColumns` and its
  // second to `rightColumns`, as written. The count of pairs taken.
  std::int32_t ExtractJoinColumns(TColumnSource* left, TColumnSource* right, TUTblFields& leftColumns,
                                  TUTblFields& rightColumns);
  // A readable dump of the tree ("" without one).
  std::string DumpTree() const;

  // The lexer's cursor, and going back to one (re-reading the token there).
  std::int32_t SavePosition() const;
  void RestorePosition(std::int32_t position);

 private:
  // 1039 when there is no token at the cursor.
  void StartParse();
  // Replaces AND operands that are AND nodes by their operands, at the end.
  void Flatten();
  TUTblExprNode& RootOrFail() const;
};

}  // namespace db
