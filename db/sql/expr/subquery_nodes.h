// Sub-query nodes: a scalar (SELECT ...), x [NOT] IN (SELECT ...) and
// [NOT] EXISTS (SELECT ...). Each keeps the tokens between its brackets and
// runs them as an independent query over the database of the dataset it is
// evaluated for, or else of the operator tree it is bound to; it sees no
// column of the outer statement. The query component lives above expr/, so
// the node asks a TSubQueryFactory (the outer query, or the bound tree on
// its behalf) to make the query.
//
// States: not opened (no Query) --first evaluation--> scalar and EXISTS:
// finished (value kept, Query closed); IN: open (Query probed per row). A
// failed opening, and a scalar without exactly one row, return to not opened.
#pragma once

#include <cstdint>
#include <memory>
#include <set>
#include <string>

#include "db/sql/expr/expr_node.h"
#include "db/sql/lex/token.h"

namespace db {

class TSubQueryFactory {
 public:
  virtual ~TSubQueryFactory() = default;
  // A closed query that runs `statement` (one SELECT's tokens, parameters in
  // place); `sqlText` is its text for messages.
  virtual std::unique_ptr<TUlvoDataset> MakeSubQuery(const TSQLCommand& statement, const std::string& sqlText) = 0;
};

// (SELECT ...): the one value of a query with one row.
class TUTblExprNodeSubQuery : public TUTblExprNode {
 public:
  // A sub-query of `statement`'s tokens; `sqlText` is their text rebuilt.
  TUTblExprNodeSubQuery(TSQLCommand statement, std::string sqlText);
  ~TUTblExprNodeSubQuery() override;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeSubQuery"; }

  std::string SQLText;                  // the sub-query's text, for messages and dumps
  TSQLCommand Statement;                // its tokens, run as they are
  std::unique_ptr<TUlvoDataset> Query;  // none until the first evaluation
  bool Negated = false;                 // NOT IN, NOT EXISTS
  TUTblExprNode* Operand = nullptr;     // IN: the tested value (child 0); none otherwise
  TColumnSource* Source = nullptr;      // the tree bound to, not owned

  void GetSQLText(TColumnSource* node, std::string& text) override;
  void Bind(TColumnSource* node) override;
  // Runs the query on the first call (56 without rows, 57 with several) and
  // hands out its first column's value from then on.
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  // The type and size of the query's first column; the query runs when
  // they are first asked.
  TFieldType GetResultType() override;
  std::int32_t GetResultSize() override;
  void DumpTree(std::int32_t level, std::string& text) override;

 protected:
  // Makes and opens the query for `dataset` (or the bound tree); raises
  // `nilCode` when there is neither. On failure nothing is kept.
  std::unique_ptr<TUlvoDataset> OpenQuery(TUlvoDataset* dataset, std::int32_t nilCode);
  // Copies the fields of this node into `copy`.
  void CopySubQuery(TUTblExprNodeSubQuery& copy) const;

 private:
  bool done_ = false;  // the value is final
  TFieldType type_ = ftUnknown;
  std::int32_t size_ = 0;
};

// x [NOT] IN (SELECT ...): whether x is among the first column's values;
// null for a null x.
class TUTblExprNodeSubQueryIN : public TUTblExprNodeSubQuery {
 public:
  // `operand` becomes the only child.
  TUTblExprNodeSubQueryIN(TSQLCommand statement, std::string sqlText, TExprNodePtr operand, bool negated);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeSubQueryIN"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  // Opens the query once and looks the operand's value up in its first
  // column by a key search (see PrepareProbe); null for a null operand.
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return ftBoolean; }
  std::int32_t GetResultSize() override { return 0; }
  // The sub-query's line, then the operand below it.
  void DumpTree(std::int32_t level, std::string& text) override;

 private:
  struct TProbeValue {
    mutable TTypedValue V;  // CompareValues takes its operands unconst
  };
  struct TProbeOrder {
    bool operator()(const TProbeValue& a, const TProbeValue& b) const;
  };
  // Makes every probe a key search: an index of the query serving the first
  // column, else a temporary one on a result table of its own. A base table
  // is shared with other open cursors (the outer statement may be reading
  // it), so its index list stays untouched: its first column's values are
  // copied into `values_` instead, in one pass.
  void PrepareProbe(TUlvoDataset& query);
  // Whether `tested` is among the first column's values.
  bool Probe(const TTypedValue& tested);

  std::string keyField_;              // the query's first field, looked up by Locate
  TFieldType keyType_ = ftUnknown;    // its type
  bool useValues_ = false;            // probes search values_ instead of the query
  std::set<TProbeValue, TProbeOrder> values_;
};

// [NOT] EXISTS (SELECT ...): whether the query has a row.
class TUTblExprNodeSubQueryExists : public TUTblExprNodeSubQuery {
 public:
  TUTblExprNodeSubQueryExists(TSQLCommand statement, std::string sqlText, bool negated);
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeSubQueryExists"; }

  void GetSQLText(TColumnSource* node, std::string& text) override;
  // Runs the query on the first call and keeps the answer.
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  TFieldType GetResultType() override { return ftBoolean; }
  std::int32_t GetResultSize() override { return 0; }

 private:
  bool done_ = false;
};

// The text of a sub-query's tokens: blanks between tokens but around ".",
// bracketed names in "[...]", quoted texts in single quotes (embedded ones
// doubled).
std::string SubQueryText(const TSQLCommand& statement);

}  // namespace db
