// DateUtils for scripts: thin wrappers over rtl/date_utils.h, grouped by
// shape (a part of a value, units between two values, a value moved by a
// count) so each group is defined by one loop. Counts are read as 64-bit
// integers; the rtl range-checks every result.
#include "script/lib_dateutils.h"

#include <algorithm>
#include <climits>
#include <cstdint>
#include <utility>

#include "rtl/date_utils.h"
#include "rtl/datetime.h"
#include "script/imports.h"

namespace script {

namespace {

// Calendar parts as int: values beyond int stay invalid when clamped.
int Clamped(CallContext& c, int i) {
  // Clamping comes before the cast so that a huge value can't wrap into a plausible one:
  // 4294967298 becomes 2147483647 here, where a bare cast would give 2. Nothing is thrown, which
  // lets IsValidDate and IsValidTime answer False for such input.
  return static_cast<int>(std::clamp<std::int64_t>(c.ArgInt64(i), INT_MIN, INT_MAX));
}

// Widens the int results of the part routines to the 64-bit integer that a script Integer holds,
// so int and 64-bit results share one path.
Value Int(std::int64_t v) { return Value(v); }

}  // namespace

// Adds to a library its caller owns and keeps nothing itself. The tables below are local and gone
// on return, so each lambda must hold its own copy of the function pointer.
void DefineDateUtilsRoutines(TatScripterLibrary& lib) {
  using Part = int (*)(rtl::TDateTime);
  // Every routine here takes one date value, DaysInMonth and DaysInYear included: they get a whole
  // date, not a year and month. A function of another signature can't be put in this table.
  const std::pair<const char*, Part> parts[] = {
      {"YearOf", rtl::YearOf},
      {"MonthOf", rtl::MonthOf},
      {"DayOf", rtl::DayOf},
      {"HourOf", rtl::HourOf},
      {"MinuteOf", rtl::MinuteOf},
      {"SecondOf", rtl::SecondOf},
      {"MilliSecondOf", rtl::MilliSecondOf},
      {"DayOfTheWeek", rtl::DayOfTheWeek},
      {"DayOfTheYear", rtl::DayOfTheYear},
      {"WeekOf", rtl::WeekOf},
      {"DaysInMonth", rtl::DaysInMonth},
      {"DaysInYear", rtl::DaysInYear},
  };
  for (const auto& [name, fn] : parts) {
    // The capture fn = fn copies the pointer out of the loop's structured binding. A capture by
    // reference would dangle once the loop moves on.
    lib.DefineMethod(name, 1, ResultKind::Integer, [fn = fn](CallContext& c) { Ret(c, Int(fn(c.ArgFloat(0)))); });
  }

  using Span = std::int64_t (*)(rtl::TDateTime, rtl::TDateTime);
  // Spans are 64-bit because milliseconds soon outgrow an int: 30 days are 2,592,000,000 ms, above
  // the limit of 2,147,483,647.
  const std::pair<const char*, Span> spans[] = {
      {"DaysBetween", rtl::DaysBetween},       {"HoursBetween", rtl::HoursBetween},
      {"MinutesBetween", rtl::MinutesBetween}, {"SecondsBetween", rtl::SecondsBetween},
      {"MilliSecondsBetween", rtl::MilliSecondsBetween},
  };
  for (const auto& [name, fn] : spans) {
    lib.DefineMethod(name, 2, ResultKind::Integer,
                     [fn = fn](CallContext& c) { Ret(c, Int(fn(c.ArgFloat(0), c.ArgFloat(1)))); });
  }

  // The count is optional and defaults to 1.
  using Inc = rtl::TDateTime (*)(rtl::TDateTime, std::int64_t);
  // IncDay and IncMonth are not in this table because lib_dates.cpp defines them on the same
  // library.
  const std::pair<const char*, Inc> incs[] = {
      {"IncYear", rtl::IncYear},     {"IncWeek", rtl::IncWeek},     {"IncHour", rtl::IncHour},
      {"IncMinute", rtl::IncMinute}, {"IncSecond", rtl::IncSecond}, {"IncMilliSecond", rtl::IncMilliSecond},
  };
  for (const auto& [name, fn] : incs) {
    // The trailing 1 makes the count optional, and argument 1 is read only when ArgCount shows it
    // was passed.
    lib.DefineMethod(
        name, 2, ResultKind::Variant,
        [fn = fn](CallContext& c) { Ret(c, Value::Date(fn(c.ArgFloat(0), c.ArgCount() > 1 ? c.ArgInt64(1) : 1))); }, {}, 1);
  }

  using Bound = rtl::TDateTime (*)(rtl::TDateTime);
  const std::pair<const char*, Bound> bounds[] = {
      {"StartOfTheDay", rtl::StartOfTheDay},     {"EndOfTheDay", rtl::EndOfTheDay},
      {"StartOfTheMonth", rtl::StartOfTheMonth}, {"EndOfTheMonth", rtl::EndOfTheMonth},
      {"StartOfTheYear", rtl::StartOfTheYear},   {"EndOfTheYear", rtl::EndOfTheYear},
  };
  for (const auto& [name, fn] : bounds) {
    lib.DefineMethod(name, 1, ResultKind::Variant, [fn = fn](CallContext& c) { Ret(c, Value::Date(fn(c.ArgFloat(0)))); });
  }

  using Day = rtl::TDateTime (*)();
  // The table holds the functions, not their results. Each script call runs fn again, so Today
  // follows the clock in a long-running program.
  const std::pair<const char*, Day> days[] = {
      {"Today", rtl::Today},
      {"Yesterday", rtl::Yesterday},
      {"Tomorrow", rtl::Tomorrow},
  };
  for (const auto& [name, fn] : days) {
    lib.DefineMethod(name, 0, ResultKind::Variant, [fn = fn](CallContext& c) { Ret(c, Value::Date(fn())); });
  }

  lib.DefineMethod("IsSameDay", 2, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::IsSameDay(c.ArgFloat(0), c.ArgFloat(1)))); });
  lib.DefineMethod("CompareDate", 2, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, Int(rtl::CompareDate(c.ArgFloat(0), c.ArgFloat(1)))); });
  lib.DefineMethod("CompareDateTime", 2, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, Int(rtl::CompareDateTime(c.ArgFloat(0), c.ArgFloat(1)))); });
  // The parts are clamped rather than refused, because a question about validity should end in
  // True or False and not in an exception over size.
  lib.DefineMethod("IsValidDate", 3, ResultKind::Boolean, [](CallContext& c) {
    Ret(c, Value(rtl::IsValidDate(Clamped(c, 0), Clamped(c, 1), Clamped(c, 2))));
  });
  lib.DefineMethod("IsValidTime", 4, ResultKind::Boolean, [](CallContext& c) {
    Ret(c, Value(rtl::IsValidTime(Clamped(c, 0), Clamped(c, 1), Clamped(c, 2), Clamped(c, 3))));
  });
  lib.DefineMethod("DateTimeToUnix", 1, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, Int(rtl::DateTimeToUnix(c.ArgFloat(0)))); });
  // The count is read as 64 bits because Unix seconds pass the 32-bit limit of 2147483647 in
  // January 2038.
  lib.DefineMethod("UnixToDateTime", 1, ResultKind::Variant,
                   [](CallContext& c) { Ret(c, Value::Date(rtl::UnixToDateTime(c.ArgInt64(0)))); });

  // The seven parts run from year down to millisecond, the order DecodeDateTime writes them back
  // in. Oversized parts arrive at the rtl as the int limits, so refusing them is the rtl's task,
  // unlike Part in lib_dates.cpp, which throws by itself.
  lib.DefineMethod("EncodeDateTime", 7, ResultKind::Variant, [](CallContext& c) {
    Ret(c, Value::Date(rtl::EncodeDateTime(Clamped(c, 0), Clamped(c, 1), Clamped(c, 2), Clamped(c, 3),
                                           Clamped(c, 4), Clamped(c, 5), Clamped(c, 6))));
  });
  lib.DefineMethod(
      "DecodeDateTime", 8, ResultKind::None,
      [](CallContext& c) {
        // The value is read once and both halves are decoded from it before any argument is
        // written.
        const double v = c.ArgFloat(0);
        const rtl::DateParts d = rtl::DecodeDate(v);
        const rtl::TimeParts t = rtl::DecodeTime(v);
        const int out[] = {d.Year, d.Month, d.Day, t.Hour, t.Min, t.Sec, t.MSec};
        // Argument 0 is the input, so the outputs are shifted by one: out[0], the year, goes to
        // argument 1 and out[6], the milliseconds, to argument 7. The index list below must name
        // the same seven.
        for (int i = 0; i < 7; ++i) c.SetArg(i + 1, Int(out[i]));
      },
      {1, 2, 3, 4, 5, 6, 7});
}

}  // namespace script
