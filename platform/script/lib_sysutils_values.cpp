// SysUtils conversions for scripts that the core library lacks: the Try
// forms with by-reference results, the Def forms, booleans and currency as
// text, plus IsLeapYear and Sleep. Texts are read with the program's
// FormatSettings.
#include <chrono>
#include <thread>

#include "rtl/bool_str.h"
#include "rtl/date_format.h"
#include "rtl/datetime.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "script/errors.h"
#include "script/imports.h"
#include "script/sysutils_routines.h"

namespace script {

namespace {

// Registers conversions whose outcome a script can test or replace by a default, plus a few plain
// ones and a sleep that can be stopped. Text parsing goes through rtl functions that report
// failure as a bool, except StrToBool. The callbacks that need number, date or boolean formats
// fetch the global settings through ValueFs at each call, so a later change of those settings
// takes effect.
const rtl::FormatSettings& ValueFs() { return rtl::GlobalFormatSettings(); }

}  // namespace

void DefineSysUtilsValues(TatScripterLibrary& lib) {
  lib.DefineMethod("StrToInt64Def", 2, ResultKind::Integer, [](CallContext& c) {
    std::int64_t v = 0;
    // The default is converted only when the text fails to parse, so a bad default goes unnoticed
    // while the text is good.
    Ret(c, rtl::TryStrToInt64(c.ArgText(0), v) ? Value(v) : Value(c.ArgInt64(1)));
  });
  lib.DefineMethod(
      "TryStrToInt", 2, ResultKind::Boolean,
      [](CallContext& c) {
        std::int32_t v = 0;
        const bool ok = rtl::TryStrToInt(c.ArgText(0), v);
        // On failure the argument keeps the value it came with, and the write-back after the call
        // stores that same value.
        if (ok) c.SetArg(1, Value(static_cast<std::int64_t>(v)));
        Ret(c, Value(ok));
      },
      {1});
  lib.DefineMethod(
      "TryStrToFloat", 2, ResultKind::Boolean,
      [](CallContext& c) {
        double v = 0;
        const bool ok = rtl::TryStrToFloat(c.ArgText(0), v, ValueFs());
        if (ok) c.SetArg(1, Value(v));
        Ret(c, Value(ok));
      },
      {1});
  lib.DefineMethod(
      "TryStrToDate", 2, ResultKind::Boolean,
      [](CallContext& c) {
        rtl::TDateTime v = 0;
        const bool ok = rtl::TryStrToDate(c.ArgText(0), v, ValueFs());
        // Value::Date keeps the date kind; a plain Value(v) would hand the script a double.
        if (ok) c.SetArg(1, Value::Date(v));
        Ret(c, Value(ok));
      },
      {1});
  lib.DefineMethod("StrToBool", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::StrToBool(c.ArgText(0), ValueFs()))); });
  lib.DefineMethod("StrToBoolDef", 2, ResultKind::Boolean, [](CallContext& c) {
    bool b = false;
    Ret(c, Value(rtl::TryStrToBool(c.ArgText(0), b, ValueFs()) ? b : c.ArgBool(1)));
  });
  lib.DefineMethod("CurrToStr", 1, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::CurrToStr(c.ArgFloat(0), ValueFs()))); });
  // ArgWord keeps the low 16 bits, so 67536 is tested as year 2000.
  lib.DefineMethod("IsLeapYear", 1, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::IsLeapYear(c.ArgWord(0)))); });
  // In slices, so a stop request or the host's poll is not kept waiting.
  lib.DefineMethod("Sleep", 1, ResultKind::None, [](CallContext& c) {
    using std::chrono::steady_clock;
    const std::int64_t ms = c.ArgInt(0);
    if (ms <= 0) return;
    // A fixed end time on the steady clock keeps late wake-ups from adding up over the slices.
    const steady_clock::time_point end = steady_clock::now() + std::chrono::milliseconds(ms);
    for (;;) {
      // Polling and the stop test come before the time test, so even a 1 ms sleep does both at
      // least once.
      c.Engine().Poll();
      if (c.Engine().StopRequested()) throw EScriptStopped(0, 0, "");
      const steady_clock::time_point now = steady_clock::now();
      if (now >= end) return;
      // A sleep of 120 ms is cut into about 50, 50 and 20 ms.
      std::this_thread::sleep_for(std::min<steady_clock::duration>(end - now, std::chrono::milliseconds(50)));
    }
  });
}

}  // namespace script
