// TUTblExprNodeDateFunction: the current date and time, TODATE, TOSTRING and
// the date and time parts (YEAR ... MSECOND). TODATE and TOSTRING own the
// formatter of the format written in the statement; the parts use the
// English day and month names whatever the locale.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "db/sql/expr/expr_node.h"

namespace db {

class TDateFormater;

class TUTblExprNodeDateFunction : public TUTblExprNode {
 public:
  // Date function `op` (41 to 57) of `argument` (none for 41 to 43).
  TUTblExprNodeDateFunction(TExprOperator op, TExprNodePtr argument);
  // TODATE or TOSTRING of `argument` with the format `format`.
  TUTblExprNodeDateFunction(TExprOperator op, TExprNodePtr argument, const std::string& format);
  ~TUTblExprNodeDateFunction() override;
  TExprNodePtr Clone() const override;
  const char* ClassName() const override { return "TUTblExprNodeDateFunction"; }

  std::unique_ptr<TDateFormater> Formatter;  // TODATE and TOSTRING only
  std::string Format;                        // the format the formatter was made from

  void GetSQLText(TColumnSource* node, std::string& text) override;
  const TTypedValue& GetValue(TUlvoDataset* dataset) override;
  std::int32_t GetResultSize() override;
  TFieldType GetResultType() override;
};

}  // namespace db
