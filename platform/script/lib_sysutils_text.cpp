// SysUtils text routines for scripts over rtl: Windows-1252 case and
// linguistic order (Ansi*), repeating and quoting, line wrapping and breaks,
// delimiter search. Positions count from 1.
#include "rtl/ansi_case.h"
#include "rtl/exceptions.h"
#include "rtl/str_chars.h"
#include "rtl/strutils.h"
#include "rtl/text_lines.h"
#include "script/imports.h"
#include "script/sysutils_routines.h"

namespace script {

namespace {

// Registers script routines that unpack their arguments from a CallContext, hand the work to rtl
// functions and wrap the result in a Value. DefineSysUtilsText fills the library it is given,
// constants first, and the callbacks run later, once per script call. No state is kept between
// calls. The two line break codes below are shared by the script constants and by
// AdjustLineBreaks, so both sides must keep the same numbers.
constexpr std::int64_t kLineBreakLF = 0;
constexpr std::int64_t kLineBreakCRLF = 1;

Value IntValue(std::int64_t v) { return Value(v); }

// The characters of a set argument (['a', ' ']) or of a text.
std::string CharSet(const Value& v) {
  if (v.Kind() != ValueKind::Array) return v.ToText();
  std::string chars;
  for (const Value& x : v.RawArray().Items) {
    // An integer item stands for a character code: 10 adds a line feed, whereas ToText would add
    // the two digits "10". Other items add their whole text.
    chars += x.Kind() == ValueKind::Integer ? std::string(1, static_cast<char>(x.RawInt())) : x.ToText();
  }
  return chars;
}

}  // namespace

void DefineSysUtilsText(TatScripterLibrary& lib) {
  lib.AddConstant("sLineBreak", Value(std::string(rtl::kLineBreak)));
  lib.AddConstant("tlbsLF", Value(kLineBreakLF));
  lib.AddConstant("tlbsCRLF", Value(kLineBreakCRLF));

  lib.DefineMethod("AnsiUpperCase", 1, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::AnsiUpperCase(c.ArgText(0)))); });
  lib.DefineMethod("AnsiLowerCase", 1, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::AnsiLowerCase(c.ArgText(0)))); });
  lib.DefineMethod("AnsiCompareStr", 2, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, IntValue(rtl::AnsiCompareStr(c.ArgText(0), c.ArgText(1)))); });
  lib.DefineMethod("AnsiCompareText", 2, ResultKind::Integer,
                   [](CallContext& c) { Ret(c, IntValue(rtl::AnsiCompareText(c.ArgText(0), c.ArgText(1)))); });
  lib.DefineMethod("AnsiSameText", 2, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::AnsiSameText(c.ArgText(0), c.ArgText(1)))); });
  // Compares the two texts byte by byte, with no case folding or linguistic order.
  lib.DefineMethod("SameStr", 2, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(c.ArgText(0) == c.ArgText(1))); });
  lib.DefineMethod("AnsiPos", 2, ResultKind::Integer, [](CallContext& c) {
    Ret(c, IntValue(static_cast<std::int64_t>(rtl::Pos(c.ArgText(0), c.ArgText(1)))));
  });

  lib.DefineMethod("StringOfChar", 2, ResultKind::Text,
                   [](CallContext& c) {
                     const std::int64_t n = c.ArgInt(1);
                     // Only a positive count is checked, because a negative one cast to unsigned
                     // would become huge: -1 turns into 2^64-1. Zero and negative counts go to
                     // rtl::StringOfChar as they are.
                     if (n > 0) CheckTextLength(static_cast<std::uint64_t>(n));
                     Ret(c, Value(rtl::StringOfChar(c.ArgChar(0), n)));
                   });
  lib.DefineMethod("AnsiQuotedStr", 2, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::AnsiQuotedStr(c.ArgText(0), c.ArgChar(1)))); });
  lib.DefineMethod("AnsiDequotedStr", 2, ResultKind::Text,
                   [](CallContext& c) { Ret(c, Value(rtl::AnsiDequotedStr(c.ArgText(0), c.ArgChar(1)))); });
  lib.DefineMethod("IsDelimiter", 3, ResultKind::Boolean,
                   [](CallContext& c) { Ret(c, Value(rtl::IsDelimiter(c.ArgText(0), c.ArgText(1), c.ArgInt64(2)))); });
  lib.DefineMethod("LastDelimiter", 2, ResultKind::Integer, [](CallContext& c) {
    Ret(c, IntValue(static_cast<std::int64_t>(rtl::LastDelimiter(c.ArgText(0), c.ArgText(1)))));
  });

  // WrapText(Line[, MaxCol]) or WrapText(Line, BreakStr, BreakChars[, MaxCol]).
  lib.DefineMethod(
      "WrapText", 4, ResultKind::Text,
      [](CallContext& c) {
        const std::string line = c.ArgText(0);
        // The argument count picks the form: with two arguments the second is MaxCol, with three
        // or four it is BreakStr. A call can therefore not pass BreakStr without BreakChars.
        if (c.ArgCount() <= 2) {
          const int maxCol = c.ArgCount() == 2 ? c.ArgInt(1) : rtl::kWrapMaxCol;
          return Ret(c, Value(rtl::WrapText(line, rtl::kLineBreak, rtl::kWrapBreakChars, maxCol)));
        }
        const int maxCol = c.ArgCount() > 3 ? c.ArgInt(3) : rtl::kWrapMaxCol;
        // BreakChars may be a set or a plain text; CharSet turns both into one string of
        // characters.
        Ret(c, Value(rtl::WrapText(line, c.ArgText(1), CharSet(c.Arg(2)), maxCol)));
      },
      {}, 3);
  lib.DefineMethod(
      "AdjustLineBreaks", 2, ResultKind::Text,
      [](CallContext& c) {
        const std::int64_t style = c.ArgCount() > 1 ? c.ArgInt64(1) : kLineBreakLF;
        // Must come before the conversion below, which would treat any code other than 1 as LF. A
        // style of 2 raises a range error instead.
        if (style != kLineBreakLF && style != kLineBreakCRLF) throw rtl::RangeError();
        Ret(c, Value(rtl::AdjustLineBreaks(c.ArgText(0), style == kLineBreakCRLF ? rtl::TextLineBreakStyle::tlbsCRLF
                                                                                 : rtl::TextLineBreakStyle::tlbsLF)));
      },
      {}, 1);
}

}  // namespace script
