// Database errors and the native date forms shared by fields and datasets.
#include "dataset/db_common.h"

#include <cmath>

#include "dataset/component.h"
#include "rtl/datetime.h"
#include "rtl/strutils.h"
#include "rtl/variant.h"

namespace ds {

namespace {
// Raises the framework's database errors and converts dates between the platform's day count, with
// the time of day as a fraction, and the native day and millisecond forms. The three conversions
// to native share one split step, which checks the range and settles rounding before any offset is
// added. The way back tests its input or its result, so out-of-range numbers raise instead of
// yielding a date. No state is kept between calls.
constexpr double kDateDelta = 693594.0;  // days from 0001-01-01 (day 1) to 1899-12-30
constexpr double kMSecsPerDay = 86400000.0;

// The finite test must stay: comparisons with NaN are false, so the two range tests alone would
// let NaN through.
void CheckDateTime(rtl::TDateTime value) {
  if (!std::isfinite(value) || value < rtl::MinDateTime || value >= rtl::MaxDateTime + 1.0)
    throw rtl::InvalidDateTime(rtl::Variant(value).AsString());
}
}  // namespace

void DatabaseError(std::string_view message, const TComponent* component) {
  if (component != nullptr && !component->Name().empty())
    throw EDatabaseError(component->Name() + ": " + std::string(message));
  throw EDatabaseError(std::string(message));
}

std::string FormatMessage(std::string_view format, std::initializer_list<std::string> args) {
  std::string out;
  auto next = args.begin();
  for (std::size_t i = 0; i < format.size(); ++i) {
    // The length test stops a lone '%' at the end from reading past the text; it is copied as it
    // stands, as is "%d".
    if (format[i] == '%' && i + 1 < format.size() && format[i + 1] == 's') {
      // Arguments are appended without being scanned, so a "%s" inside a field name stays literal.
      if (next != args.end()) out += *next++;
      ++i;
    } else {
      out += format[i];
    }
  }
  return out;
}

void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string> args,
                      const TComponent* component) {
  DatabaseError(FormatMessage(format, args), component);
}

std::string FieldTypeName(TFieldType type) {
  switch (type) {
    case ftString: return "String";
    case ftSmallint: return "Smallint";
    case ftInteger: return "Integer";
    case ftWord: return "Word";
    case ftBoolean: return "Boolean";
    case ftFloat: return "Float";
    case ftCurrency: return "Currency";
    case ftBCD: return "BCD";
    case ftDate: return "Date";
    case ftTime: return "Time";
    case ftDateTime: return "DateTime";
    case ftBytes: return "Bytes";
    case ftVarBytes: return "VarBytes";
    case ftAutoInc: return "AutoInc";
    case ftBlob: return "Blob";
    case ftMemo: return "Memo";
    case ftGraphic: return "Graphic";
    case ftFmtMemo: return "FmtMemo";
    case ftWideString: return "WideString";
    case ftLargeint: return "Largeint";
    default: return "Unknown";
  }
}

namespace {
// Whole days (toward zero) and milliseconds of the time of day.
void SplitDateTime(rtl::TDateTime value, double& days, double& msecs) {
  CheckDateTime(value);
  days = std::trunc(value);
  // The fraction counts away from zero: -1.25 gives day -1 and 21600000 ms, which is 06:00.
  msecs = std::round(std::fabs(value - days) * kMSecsPerDay);
  if (msecs >= kMSecsPerDay) {
    msecs -= kMSecsPerDay;
    // The sign comes from value, because days is zero for -0.9999999999; that input rounds up to
    // 24:00 and must become day -1, not 1.
    days += value < 0 ? -1.0 : 1.0;
  }
}
}  // namespace

std::int32_t DateTimeToNativeDate(rtl::TDateTime value) {
  double days = 0, msecs = 0;
  SplitDateTime(value, days, msecs);
  return static_cast<std::int32_t>(days + kDateDelta);
}

std::int32_t DateTimeToNativeTime(rtl::TDateTime value) {
  double days = 0, msecs = 0;
  SplitDateTime(value, days, msecs);
  return static_cast<std::int32_t>(msecs);
}

double DateTimeToNativeDateTime(rtl::TDateTime value) {
  double days = 0, msecs = 0;
  SplitDateTime(value, days, msecs);
  // The largest result is about 3.2e14, which a double holds exactly to the millisecond.
  return (days + kDateDelta) * kMSecsPerDay + msecs;
}

rtl::TDateTime NativeDateToDateTime(std::int32_t days) {
  double value = static_cast<double>(days) - kDateDelta;
  CheckDateTime(value);
  return value;
}

rtl::TDateTime NativeTimeToDateTime(std::int32_t msecs) {
  if (msecs < 0 || msecs >= 86400000) throw rtl::InvalidTime(rtl::IntToStr(msecs));
  return msecs / kMSecsPerDay;
}

rtl::TDateTime NativeDateTimeToDateTime(double msecs) {
  if (!std::isfinite(msecs) || msecs < 0) throw rtl::InvalidDateTime(rtl::Variant(msecs).AsString());
  double days = std::trunc(msecs / kMSecsPerDay);
  double time = (msecs - days * kMSecsPerDay) / kMSecsPerDay;
  double date = days - kDateDelta;
  // Before day 0 the time is subtracted to match the split: day 693593 at 06:00 gives -1 and 0.25,
  // hence -1.25.
  rtl::TDateTime value = date >= 0 ? date + time : date - time;
  CheckDateTime(value);
  return value;
}

}  // namespace ds
