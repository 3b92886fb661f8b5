// Fuzz target for SQL expressions. Input: SQL text, lexed with one
// parameter of each type (":s", ":i", ":f", ...); every statement is parsed
// as a condition and as a value, each tree is bound to a memory node with a
// column of each type and evaluated once, also as an aggregate over its one
// row, and its type, size, SQL text and dump are taken. Engine and run-time
// library errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "dataset/params.h"
#include "db/sql/expr/expression.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/memory_node.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/collation.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"
#include "sql_fuzz_params.h"

namespace {

using namespace db;

template <class T, void (*Set)(TTypedValue&, T)>
TTypedValue Make(T x) {
  TTypedValue v;
  Set(v, x);
  return v;
}

TTypedValue NullOf(TFieldType type) {
  TTypedValue v;
  SetNull(v, type);
  return v;
}

// The columns: one of each type, and a null Integer.
std::unique_ptr<testing::TMemoryNode> FuzzNode() {
  auto node = std::make_unique<testing::TMemoryNode>("T", "a");
  node->AddField("s", ftString, 20);
  node->AddField("si", ftSmallint);
  node->AddField("i", ftInteger);
  node->AddField("w", ftWord);
  node->AddField("b", ftBoolean);
  node->AddField("f", ftFloat);
  node->AddField("cu", ftCurrency);
  node->AddField("d", ftDate);
  node->AddField("t", ftTime);
  node->AddField("dt", ftDateTime);
  node->AddField("ws", ftWideString, 20);
  node->AddField("li", ftLargeint);
  node->AddField("n", ftInteger);
  const double day = rtl::EncodeDate(2024, 9, 5);
  node->AddRow(testing::MemRow(Make<std::string_view, SetString>("abc"), Make<std::int16_t, SetSmallInt>(-5),
                               Make<std::int32_t, SetInteger>(2147483647), Make<std::uint16_t, SetWord>(65535),
                               Make<bool, SetBoolean>(true), Make<double, SetFloat>(2.5),
                               Make<double, SetCurrency>(1.25), Make<double, SetDate>(day),
                               Make<double, SetTime>(0.75), Make<double, SetDateTime>(day + 0.5),
                               Make<std::u16string_view, SetWideString>(u"w\u00f6"),
                               Make<std::int64_t, SetLargeInt>(INT64_MIN), NullOf(ftInteger)));
  return node;
}


void Exercise(TUTblExpression& e, TColumnSource* node) {
  if (e.IsEmpty()) return;
  e.Bind(node);
  try {
    e.GetValue(nullptr);
  } catch (const rtl::Exception&) {
  }
  try {
    e.ResetAggregate();
    e.Accumulate();
    e.GetValue(nullptr);
  } catch (const rtl::Exception&) {
  }
  try {
    e.GetResultType();
    e.GetResultSize();
    std::string text;
    e.GetSQLText(node, text);
  } catch (const rtl::Exception&) {
  }
  e.DumpTree();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::StartSqlFuzzRun();
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const ds::TParams params = fuzzing::SqlFuzzParams();
  const auto node = FuzzNode();
  try {
    TUlvoLexer lexer(sql, &params);
    while (lexer.NextCommand()) {
      for (const bool condition : {true, false}) {
        TToken token;
        lexer.SetPosition(0, token);
        TUTblExpression e(&lexer);
        try {
          if (condition)
            e.ParseCondition();
          else
            e.ParseValue();
        } catch (const rtl::Exception&) {
          continue;
        }
        try {
          Exercise(e, node.get());
        } catch (const rtl::Exception&) {
        }
      }
    }
  } catch (const rtl::Exception&) {
  }
  return 0;
}
