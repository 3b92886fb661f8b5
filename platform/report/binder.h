// MemoBinder: fills memo texts during one preparation. Every [expression]
// of the template is compiled once, on the report's own engine, with a
// name resolver that answers Ds."Field" (a report dataset by user name) and
// the report variables by full name, both ignoring case. A variable's value
// is itself an expression, compiled when first used; one that reaches
// itself is an error naming it. Page#, TotalPages# and Line# are renamed
// before compiling (the engine reads "#" as a character literal).
#pragma once

#include <memory>
#include <set>
#include <string>
#include <vector>

#include "report/memo_text.h"
#include "report/template.h"
#include "script/engine.h"

namespace report {

class Report;
class ReportDataSet;

// The page and row a memo is filled for.
struct BindContext {
  int Page = 1;        // Page#
  int TotalPages = 0;  // TotalPages#
  int Line = 1;        // Line#
};

class MemoBinder {
 public:
  explicit MemoBinder(Report& report);
  ~MemoBinder();
  MemoBinder(const MemoBinder&) = delete;
  MemoBinder& operator=(const MemoBinder&) = delete;

  // Compiles the memo's expressions; returns its handle for Text. Errors
  // name the object and the expression.
  int Compile(const ReportObject& memo);
  // The memo's text with every expression's value (formatted by its Format).
  std::string Text(int handle, const BindContext& context);
  // Whether any compiled expression reads TotalPages#.
  bool UsesTotalPages() const { return usesTotalPages_; }
  // The report datasets the compiled expressions name.
  const std::set<ReportDataSet*>& UsedDataSets() const;

 private:
  class Names;
  struct Piece {
    bool IsExpression = false;
    std::string Text;  // literal, or the expression as written
    std::unique_ptr<script::CompiledExpression> Code;
  };
  struct CompiledMemo {
    std::string Name;
    std::string Format;
    std::vector<Piece> Pieces;
  };
  Report& report_;
  std::unique_ptr<Names> names_;
  std::vector<CompiledMemo> memos_;
  bool usesTotalPages_ = false;
};

// The expression with Page#, TotalPages# and Line# (outside quotes, any
// letter case) renamed to names the resolver answers.
std::string RenameSpecialNames(std::string_view expression, bool& usesTotalPages);

}  // namespace report
