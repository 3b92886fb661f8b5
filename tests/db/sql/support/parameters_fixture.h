// The fixture of the Parameters tests: parameter lists, the tokens the
// lexer makes of a text with them, and a text parsed with them against the
// sample row. One class for the lexer's and the parser's cases, so they form
// one test group.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "dataset/params.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/expr_eval.h"
#include "db/sql/support/token_dump.h"
#include "rtl/variant.h"

namespace db::testing {

class Parameters : public EngineTest {
 protected:
  // The list with one parameter "p" of that type holding `value` (none: no value).
  static ds::TParams ParamList(ds::TFieldType type, const rtl::Variant* value) {
    ds::TParams params;
    ds::TParam& p = params.CreateParam(type, "p", ds::ptInput);
    if (value != nullptr) p.SetValue(*value);
    p.DataType = type;  // untyped stays untyped
    return params;
  }
  // The tokens of `sql` with that list.
  static std::string ParamDump(const std::string& sql, const ds::TParams& params) {
    return LexDump(sql, false, &params);
  }

  // Adds a parameter of that type and value.
  void Add(const char* name, ds::TFieldType type, const rtl::Variant& value) {
    ds::TParam& p = params_.CreateParam(type, name, ds::ptInput);
    p.SetValue(value);
    p.DataType = type;
  }
  // The tree of `sql` parsed with the parameters, bound to the sample row
  // and evaluated: "shape = value", or the error.
  std::string Parsed(const std::string& sql, bool condition) {
    return ErrorText([&] {
      TUlvoLexer lexer(sql, &params_);
      lexer.NextCommand();
      TUTblExpression e(&lexer);
      if (condition)
        e.ParseCondition();
      else
        e.ParseValue();
      if (e.IsEmpty()) return std::string("none");
      e.Bind(node_.get());
      return TreeShape(*e.Root) + " = " + ShowTyped(e.GetValue(nullptr));
    });
  }

  // Only the value part of Parsed.
  std::string ValueOf(const std::string& sql, bool condition) {
    const std::string text = Parsed(sql, condition);
    const std::size_t at = text.rfind(" = ");
    return at == std::string::npos ? text : text.substr(at + 3);
  }

  ds::TParams params_;
  std::unique_ptr<TMemoryNode> node_ = SampleRowNode();
};

}  // namespace db::testing
