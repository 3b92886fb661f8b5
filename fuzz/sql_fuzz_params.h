// What the SQL fuzz targets share: a parameter list with one parameter of
// each type (texts that look like code among them) and the start of a run
// (collation once, then a fresh run-time state and a fixed clock).
#pragma once

#include <cstdint>
#include <string>

#include "dataset/params.h"
#include "db/storage/values/collation.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"

namespace fuzzing {

inline ds::TParams SqlFuzzParams() {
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

inline void StartSqlFuzzRun() {
  static const bool initialised = [] {
    db::InitCollation("de_DE");
    return true;
  }();
  (void)initialised;
  rtl::ResetState();
  rtl::State().Clock = [] { return 45540.5; };
}

}  // namespace fuzzing
