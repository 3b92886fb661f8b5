// Test support of expressions: a one-line shape of an expression tree, such
// as 21(a,23(22(b),c)) for a - b * c: an operator node as its code with its
// children in brackets, a column as its (qualified) name, a constant as its
// value ('text' for strings, NULL, TRUE, FALSE), LASTAUTOINC as
// LASTAUTOINC(table). And the parse of a text into such a shape, or the
// error the parse raised.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/sql/expr/expr_node.h"
#include "db/sql/expr/expression.h"
#include "db/sql/expr/leaf_nodes.h"
#include "db/sql/lex/lexer.h"
#include "db/storage/support/engine_fixture.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"

namespace db::testing {

inline std::string TreeShape(const TUTblExprNode& node) {
  if (const auto* f = dynamic_cast<const TUTblExprNodeField*>(&node))
    return f->TableName.empty() ? f->FieldName : f->TableName + "." + f->FieldName;
  if (const auto* s = dynamic_cast<const TUTblExprNodeSystem*>(&node))
    return "LASTAUTOINC(" + std::string(s->InMemory ? "MEMORY " : "") + s->TableName +
           (s->Password.empty() ? "" : " PASSWORD " + s->Password) + ")";
  if (const auto* c = dynamic_cast<const TUTblExprNodeConst*>(&node)) {
    const TTypedValue& v = c->Value;
    if (v.IsNull) return "NULL";
    switch (v.FieldType) {
      case ftString: return "'" + AsString(v) + "'";
      case ftBoolean: return AsBoolean(v) ? "TRUE" : "FALSE";
      case ftFloat: return rtl::FloatToStr(AsFloat(v));
      default: {
        TTypedValue copy;
        Assign(v, copy);
        ConvertValue(copy, ftString);
        return AsString(copy);
      }
    }
  }
  std::string text = std::to_string(node.Operator) + "(";
  for (std::size_t i = 0; i < node.Children.size(); ++i) text += (i > 0 ? "," : "") + TreeShape(*node.Children[i]);
  return text + ")";
}

// "#code message" of an engine error (without the code suffix), the
// message of any other error.
inline std::string ErrorText(const std::function<std::string()>& action) {
  try {
    return action();
  } catch (const db::UTblException& e) {
    std::string text = e.what();
    const std::size_t suffix = text.rfind(" - Native error: ");
    if (suffix != std::string::npos) text.resize(suffix);
    return "#" + std::to_string(e.NativeError()) + " " + text;
  } catch (const rtl::Exception& e) {
    return e.what();
  }
}

// Parses the first statement of `sql` as a condition or a value; the tree's
// shape followed by " | " and the text of the token the parse stopped at
// (empty beyond the statement), or the error raised. A value that does not
// start gives "none".
inline std::string ParsedShape(const std::string& sql, bool condition) {
  return ErrorText([&] {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    if (condition)
      e.ParseCondition();
    else
      e.ParseValue();
    std::string rest;
    TToken t;
    if (lexer.CurrentToken(t)) rest = t.Text;
    return (e.Root ? TreeShape(*e.Root) : std::string("none")) + " | " + rest;
  });
}

}  // namespace db::testing
