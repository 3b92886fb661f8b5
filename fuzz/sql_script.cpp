// Fuzz target for SQL scripts. Input: a script of statements separated by
// ";", parsed by the statement-script processor with one parameter of each
// type (":s", ":i", ":f", ...): the lexer, every statement's parser and the
// expressions inside run; nothing is executed. Engine and run-time library
// errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/params.h"
#include "db/sql/stmt/script_processor.h"
#include "db/storage/values/collation.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"

namespace {

ds::TParams ScriptFuzzParams() {
  ds::TParams params;
  const auto add = [&](const char* name, ds::TFieldType type, const rtl::Variant& value) {
    ds::TParam& p = params.CreateParam(type, name, ds::ptInput);
    p.SetValue(value);
    p.DataType = type;
  };
  add("s", ds::ftString, rtl::Variant(std::string("x'; DROP TABLE t")));
  add("si", ds::ftSmallint, rtl::Variant(-3));
  add("i", ds::ftInteger, rtl::Variant(7));
  add("w", ds::ftWord, rtl::Variant(65535));
  add("ai", ds::ftAutoInc, rtl::Variant(3));
  add("li", ds::ftLargeint, rtl::Variant(std::int64_t{1} << 40));
  add("f", ds::ftFloat, rtl::Variant(0.1));
  add("cu", ds::ftCurrency, rtl::Variant(2.5));
  add("bcd", ds::ftBCD, rtl::Variant(-1.5));
  add("b", ds::ftBoolean, rtl::Variant(true));
  add("d", ds::ftDate, rtl::Variant::FromDateTime(45540));
  add("t", ds::ftTime, rtl::Variant::FromDateTime(0.25));
  add("dt", ds::ftDateTime, rtl::Variant::FromDateTime(45540.5));
  add("ws", ds::ftWideString, rtl::Variant(std::string("w\xF6")));
  add("m", ds::ftMemo, rtl::Variant(std::string("SELECT;")));
  add("fm", ds::ftFmtMemo, rtl::Variant(std::string("x")));
  add("g", ds::ftGraphic, rtl::Variant(std::string("\x89PNG", 4)));
  add("bl", ds::ftBlob, rtl::Variant(std::string("a\0b", 3)));
  add("eb", ds::ftBlob, rtl::Variant(std::string()));
  add("by", ds::ftBytes, rtl::Variant(std::string("SELECT")));
  add("u", ds::ftUnknown, rtl::Variant(std::string("i")));
  params.CreateParam(ds::ftInteger, "none", ds::ptInput);
  return params;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const bool initialised = [] {
    db::InitCollation("de_DE");
    return true;
  }();
  (void)initialised;
  rtl::ResetState();
  rtl::State().Clock = [] { return 45540.5; };
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const ds::TParams params = ScriptFuzzParams();
  try {
    db::TSQLScriptProcessor processor(sql, &params);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
