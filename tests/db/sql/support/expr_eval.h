// Test support of expressions: a row of sample columns in a memory node and
// the evaluation of an SQL text against it, shown as "<type> <value>" or
// "null <type>", or as the error it raised.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "db/sql/expr/expression.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/memory_node.h"
#include "db/sql/support/tree_shape.h"
#include "rtl/datetime.h"

namespace db::testing {

// Sample columns: n Integer null, c String(10) null, i Integer 7,
// s String(10) 'abc', f Float 2.5, fn Float null, d Date 2024-09-01 (a
// Sunday) 13:45 as DateTime dt, w WideString 'äöü', li LargeInt 2^40, bo
// Boolean true.
inline std::unique_ptr<TMemoryNode> SampleRowNode() {
  auto node = std::make_unique<TMemoryNode>("T");
  node->AddField("n", ftInteger);
  node->AddField("c", ftString, 10);
  node->AddField("i", ftInteger);
  node->AddField("s", ftString, 10);
  node->AddField("f", ftFloat);
  node->AddField("fn", ftFloat);
  node->AddField("d", ftDate);
  node->AddField("dt", ftDateTime);
  node->AddField("w", ftWideString, 10);
  node->AddField("li", ftLargeint);
  node->AddField("bo", ftBoolean);
  const double day = rtl::EncodeDate(2024, 9, 1);
  node->AddRow(MemRow(::Null(ftInteger), ::Null(ftString), ::Int(7), ::Str("abc"), ::Flt(2.5), ::Null(ftFloat),
                      ::DateV(day), ::DateTimeV(day + rtl::EncodeTime(13, 45, 30, 250)), ::Wide(u"\u00e4\u00f6\u00fc"),
                      ::Large(std::int64_t{1} << 40), ::Bool(true)));
  return node;
}

// "null <type>" or "<type> <value>".
inline std::string ShowTyped(const TTypedValue& v) {
  return v.IsNull ? "null " + FieldTypeName(v.FieldType) : Show(v);
}

// Parses `sql` (a condition or a value), binds it to `node` and evaluates
// it once; the value shown, or the error raised.
inline std::string Evaluated(const std::string& sql, TColumnSource* node, bool condition = false) {
  return ErrorText([&] {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    if (condition)
      e.ParseCondition();
    else
      e.ParseValue();
    if (e.IsEmpty()) return std::string("none");
    e.Bind(node);
    return ShowTyped(e.GetValue(nullptr));
  });
}

// The declared result type and size of `sql` bound to `node`.
inline std::string Declared(const std::string& sql, TColumnSource* node) {
  return ErrorText([&] {
    TUlvoLexer lexer(sql, nullptr);
    lexer.NextCommand();
    TUTblExpression e(&lexer);
    e.ParseValue();
    e.Bind(node);
    return FieldTypeName(e.GetResultType()) + " " + std::to_string(e.GetResultSize());
  });
}

}  // namespace db::testing
