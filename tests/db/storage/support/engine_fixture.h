// Test support of the storage engine: a fixture with fresh run-time and
// engine state (pinned collation locale, "C" number and date formats), and
// a one-line rendering of a value or of the error an action raised, so that
// tables of cases can state expected results as text.
#pragma once

#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/storage/values/collation.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "db/storage/values/typed_value.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

class EngineTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    db::ResetState();
    db::InitCollation("de_DE");
  }
  void TearDown() override {
    db::ResetState();
    rtl::ResetState();
  }
};

// The same with the single-file containers' state fresh too.
class EngineAndContainerTest : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    usfs::ResetState();
  }
  void TearDown() override {
    usfs::ResetState();
    EngineTest::TearDown();
  }
};

// "null" or "<type name> <value>"; dates as their date-time number.
inline std::string Show(const db::TTypedValue& v) {
  using namespace db;
  if (v.IsNull) return "null";
  std::string text;
  switch (v.FieldType) {
    case ftString:
    case ftMemo:
    case ftFmtMemo: text = AsString(v); break;
    case ftWideString: text = rtl::utf16ToCp1252(AsWideString(v)); break;
    case ftSmallint: text = rtl::IntToStr(AsSmallInt(v)); break;
    case ftWord: text = rtl::IntToStr(AsWord(v)); break;
    case ftInteger:
    case ftAutoInc: text = rtl::IntToStr(AsInteger(v)); break;
    case ftLargeint: text = rtl::IntToStr(AsLargeInt(v)); break;
    case ftBoolean: text = AsBoolean(v) ? "true" : "false"; break;
    case ftFloat:
    case ftCurrency: text = rtl::FloatToStr(AsFloat(v)); break;
    case ftDate:
    case ftTime:
    case ftDateTime: text = rtl::FloatToStr(AsDateTime(v)); break;
    default: text = "?"; break;
  }
  const std::string name = v.FieldType == ftMemo      ? "Memo"
                           : v.FieldType == ftFmtMemo ? "FmtMemo"
                                                      : FieldTypeName(v.FieldType);
  return name + " " + text;
}

// Runs `action`; its result text, or the error it raised: "#2093" for an
// engine error, the class name for the run-time library's errors.
inline std::string Outcome(const std::function<std::string()>& action) {
  try {
    return action();
  } catch (const db::UTblException& e) {
    return "#" + std::to_string(e.NativeError());
  } catch (const rtl::EIntOverflow&) {
    return "EIntOverflow";
  } catch (const rtl::EDivByZero&) {
    return "EDivByZero";
  } catch (const rtl::EZeroDivide&) {
    return "EZeroDivide";
  } catch (const rtl::EOverflow&) {
    return "EOverflow";
  } catch (const rtl::EInvalidOp&) {
    return "EInvalidOp";
  } catch (const rtl::EConvertError&) {
    return "EConvertError";
  }
}

// Value makers for the tables.
template <auto Setter, typename T>
db::TTypedValue MakeValue(T x) {
  db::TTypedValue v;
  Setter(v, x);
  return v;
}
inline db::TTypedValue Int(std::int32_t x) { return MakeValue<db::SetInteger, std::int32_t>(x); }
inline db::TTypedValue Small(std::int16_t x) { return MakeValue<db::SetSmallInt, std::int16_t>(x); }
inline db::TTypedValue Word(std::uint16_t x) { return MakeValue<db::SetWord, std::uint16_t>(x); }
inline db::TTypedValue Large(std::int64_t x) { return MakeValue<db::SetLargeInt, std::int64_t>(x); }
inline db::TTypedValue Bool(bool x) { return MakeValue<db::SetBoolean, bool>(x); }
inline db::TTypedValue Flt(double x) { return MakeValue<db::SetFloat, double>(x); }
inline db::TTypedValue Cur(double x) { return MakeValue<db::SetCurrency, double>(x); }
inline db::TTypedValue Str(std::string_view x) { return MakeValue<db::SetString, std::string_view>(x); }
inline db::TTypedValue Wide(std::u16string_view x) { return MakeValue<db::SetWideString, std::u16string_view>(x); }
inline db::TTypedValue DateV(double x) { return MakeValue<db::SetDate, double>(x); }
inline db::TTypedValue TimeV(double x) { return MakeValue<db::SetTime, double>(x); }
inline db::TTypedValue DateTimeV(double x) { return MakeValue<db::SetDateTime, double>(x); }
inline db::TTypedValue Null(db::TFieldType t) {
  db::TTypedValue v;
  db::SetNull(v, t);
  return v;
}
inline db::TTypedValue Auto(std::int32_t x) {
  db::TTypedValue v = Int(x);
  v.FieldType = db::ftAutoInc;
  return v;
}
// A value of a text-block type (Memo, Blob, ...) holding `bytes` without a zero.
inline db::TTypedValue BlockV(db::TFieldType t, std::string_view bytes) {
  db::TTypedValue v = Str(bytes);
  v.FieldType = t;
  v.Size = static_cast<std::int32_t>(bytes.size());
  return v;
}
