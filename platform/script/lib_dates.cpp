// Date and time routines for scripts: the library class with SysUtils' date
// part; DateUtils' own routines come from lib_dateutils.cpp. Results are
// Date values; texts use the program's FormatSettings.
#include "rtl/date_format.h"
#include "rtl/date_utils.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "script/engine.h"
#include "script/imports.h"
#include "script/lib_dateutils.h"

namespace script {

namespace {

// Registers date and time routines that scripts call by name, each as a small lambda around an rtl
// function. A call reads its arguments from the CallContext, passes them to the rtl and hands the
// result back through Ret, or through SetArg for the decoding routines. The lambdas that turn
// dates to text or text to dates ask for the format settings on each call, not when the library is
// set up. Init fills the library and lets DefineDateUtilsRoutines add its group to the same
// object.
const rtl::FormatSettings& Fs() { return rtl::GlobalFormatSettings(); }

// Date parts must fit an int before they reach the rtl encoders.
int Part(CallContext& c, int i) {
  // The value is read as 64 bits and tested before the cast, since 4294967298 cut down to 32 bits
  // would turn into 2, a valid month. The range only makes the cast exact; whether the parts form
  // a real date is left to rtl::EncodeDate.
  const std::int64_t v = c.ArgInt64(i);
  if (v < -100000 || v > 100000) throw rtl::EConvertError(rtl::msg::SDateEncodeError);
  return static_cast<int>(v);
}

class DateUtilsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "DateUtils"; }

  void Init() override {
    DefineMethod("Now", 0, ResultKind::Variant, [](CallContext& c) { Ret(c, Value::Date(rtl::Now())); });
    DefineMethod("Date", 0, ResultKind::Variant, [](CallContext& c) { Ret(c, Value::Date(rtl::Date())); });
    DefineMethod("Time", 0, ResultKind::Variant, [](CallContext& c) { Ret(c, Value::Date(rtl::Time())); });
    DefineMethod("EncodeDate", 3, ResultKind::Variant, [](CallContext& c) {
      Ret(c, Value::Date(rtl::EncodeDate(Part(c, 0), Part(c, 1), Part(c, 2))));
    });
    DefineMethod("EncodeTime", 4, ResultKind::Variant, [](CallContext& c) {
      const auto t = [&](int i) {
        const std::int64_t v = c.ArgInt64(i);
        // One range serves all four parts, so it must leave room for milliseconds up to 999. An
        // hour of 30 therefore passes here and is for rtl::EncodeTime to judge.
        if (v < 0 || v > 1000) throw rtl::EConvertError(rtl::msg::STimeEncodeError);
        return static_cast<int>(v);
      };
      Ret(c, Value::Date(rtl::EncodeTime(t(0), t(1), t(2), t(3))));
    });
    DefineMethod(
        "DecodeDate", 4, ResultKind::None,
        [](CallContext& c) {
          // The date is decoded in full before the first SetArg. The list {1, 2, 3} after the
          // lambda names the arguments written here, and the two must be changed together.
          const rtl::DateParts p = rtl::DecodeDate(c.ArgFloat(0));
          c.SetArg(1, Value(static_cast<std::int64_t>(p.Year)));
          c.SetArg(2, Value(static_cast<std::int64_t>(p.Month)));
          c.SetArg(3, Value(static_cast<std::int64_t>(p.Day)));
        },
        {1, 2, 3});
    DefineMethod(
        "DecodeTime", 5, ResultKind::None,
        [](CallContext& c) {
          const rtl::TimeParts p = rtl::DecodeTime(c.ArgFloat(0));
          c.SetArg(1, Value(static_cast<std::int64_t>(p.Hour)));
          c.SetArg(2, Value(static_cast<std::int64_t>(p.Min)));
          c.SetArg(3, Value(static_cast<std::int64_t>(p.Sec)));
          c.SetArg(4, Value(static_cast<std::int64_t>(p.MSec)));
        },
        {1, 2, 3, 4});
    DefineMethod("DateToStr", 1, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::DateToStr(c.ArgFloat(0), Fs()))); });
    DefineMethod("TimeToStr", 1, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::TimeToStr(c.ArgFloat(0), Fs()))); });
    DefineMethod("DateTimeToStr", 1, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::DateTimeToStr(c.ArgFloat(0), Fs()))); });
    DefineMethod("StrToDate", 1, ResultKind::Variant,
                 [](CallContext& c) { Ret(c, Value::Date(rtl::StrToDate(c.ArgText(0), Fs()))); });
    DefineMethod("StrToTime", 1, ResultKind::Variant,
                 [](CallContext& c) { Ret(c, Value::Date(rtl::StrToTime(c.ArgText(0), Fs()))); });
    DefineMethod("StrToDateTime", 1, ResultKind::Variant,
                 [](CallContext& c) { Ret(c, Value::Date(rtl::StrToDateTime(c.ArgText(0), Fs()))); });
    DefineMethod("FormatDateTime", 2, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::FormatDateTime(c.ArgText(0), c.ArgFloat(1), Fs()))); });
    DefineMethod("DayOfWeek", 1, ResultKind::Integer,
                 [](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(rtl::DayOfWeek(c.ArgFloat(0))))); });
    // The final 1 lets a script leave out the last argument, so ArgCount must be tested before
    // argument 1 is read. IncDay(d) then moves by one day.
    DefineMethod(
        "IncDay", 2, ResultKind::Variant,
        [](CallContext& c) { Ret(c, Value::Date(rtl::IncDay(c.ArgFloat(0), c.ArgCount() > 1 ? c.ArgInt64(1) : 1))); },
        {}, 1);
    DefineMethod(
        "IncMonth", 2, ResultKind::Variant,
        [](CallContext& c) { Ret(c, Value::Date(rtl::IncMonth(c.ArgFloat(0), c.ArgCount() > 1 ? c.ArgInt64(1) : 1))); },
        {}, 1);
    // Passing *this puts these routines in the same library as those above, under the one
    // LibraryName.
    DefineDateUtilsRoutines(*this);
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeDateUtilsLibrary(PascalEngine& engine) {
  return std::make_unique<DateUtilsLibrary>(engine);
}

}  // namespace script
