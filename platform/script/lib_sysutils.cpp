// SysUtils and StrUtils for scripts: text routines, number <-> text with the
// program's FormatSettings, and Format. Format hands each specifier to
// rtl::Format on its own, so scripts format exactly like the program while
// taking their argument list from a run-time array.
#include <limits>

#include "rtl/bool_str.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"
#include "script/engine.h"
#include "script/imports.h"
#include "script/sysutils_routines.h"

namespace script {

namespace {

// Gives scripts text and number routines, most of them thin handlers that convert arguments, call
// an rtl function and return its result. Float conversions and Format read the global format
// settings at each call. Two routines do real work here: ScriptFormat, which walks a format text
// and consumes arguments one by one, and Replace, which searches and copies. Init registers it all
// and finally passes the library to three further definers.
constexpr std::int64_t kReplaceAll = 1;
// The flags are separate bits, so both together make 3 and Replace can test each with a mask.
constexpr std::int64_t kIgnoreCase = 2;

const rtl::FormatSettings& SysFs() { return rtl::GlobalFormatSettings(); }

// Chooses the rtl argument type from the value's kind. Booleans go as integers and dates as their
// raw double; kinds not listed are passed as text.
rtl::FormatArg ToFormatArg(const Value& v) {
  switch (v.Kind()) {
    case ValueKind::Integer:
    case ValueKind::Boolean: return rtl::FormatArg(v.ToInt());
    case ValueKind::Double:
    case ValueKind::Date: return rtl::FormatArg(v.RawDouble());
    default: return rtl::FormatArg(v.ToText());
  }
}

// An array supplies its elements as arguments, an unassigned value supplies none, and any other
// single value counts as a list of one. Surplus arguments are ignored, while a missing one raises
// a format error.
std::string ScriptFormat(const std::string& format, const Value& argValue) {
  std::vector<Value> args;
  if (argValue.Kind() == ValueKind::Array) {
    args = argValue.RawArray().Items;
  } else if (!argValue.IsUnassigned()) {
    args.push_back(argValue);
  }
  // Index of the next unused argument, shared by '*' numbers and values, so both draw from the
  // list in the order they appear in the format.
  std::size_t next = 0;
  auto nextArg = [&]() -> const Value& {
    if (next >= args.size()) throw rtl::FormatError(format);
    return args[next++];
  };
  std::string out;
  std::size_t i = 0;
  const std::size_t n = format.size();
  while (i < n) {
    const char c = format[i++];
    if (c != '%') {
      out += c;
      continue;
    }
    if (i < n && format[i] == '%') {
      out += '%';
      ++i;
      continue;
    }
    // %[index:][-][width][.precision]type, '*' taking an integer argument.
    std::string piece = "%";
    // Looks ahead without moving i, because digits are an index only when a colon follows. In
    // '%1:d' they select an argument; in '%10d' i stays put and takeNumber reads them as the
    // width.
    std::size_t j = i;
    while (j < n && rtl::IsDigit(format[j])) ++j;
    if (j < n && format[j] == ':' && j > i) {
      std::int64_t index = 0;
      for (std::size_t k = i; k < j; ++k) {
        index = index * 10 + (format[k] - '0');
        // Checked after every digit, so a long run of digits is rejected before index can
        // overflow.
        if (index > 1000000) throw rtl::FormatError(format);
      }
      // Indexes count from 0 and later specifiers go on from there: '%1:s %s' with a, b, c gives
      // 'b c'. The index is not copied to piece, as rtl::Format receives a list of one argument.
      next = static_cast<std::size_t>(index);
      i = j + 1;
    }
    auto takeNumber = [&]() {
      if (i < n && format[i] == '*') {
        // Writes the argument's digits in place of '*', so the rtl sees a plain number: '%*d' with
        // 6 and 42 becomes '%6d' applied to 42.
        piece += rtl::IntToStr(nextArg().ToInt());
        ++i;
        return;
      }
      while (i < n && rtl::IsDigit(format[i])) piece += format[i++];
    };
    // Minus, width, precision and type must be read in this order, since each '*' uses up an
    // argument before the value does. '%*.*f' with 8, 2 and 3.14159 becomes '%8.2f' applied to
    // 3.14159.
    if (i < n && format[i] == '-') piece += format[i++];
    takeNumber();
    if (i < n && format[i] == '.') {
      piece += format[i++];
      takeNumber();
    }
    // The text ended before the type letter, as in 'abc%5'.
    if (i >= n) throw rtl::FormatError(format);
    piece += format[i++];
    out += rtl::Format(piece, {ToFormatArg(nextArg())}, SysFs());
  }
  return out;
}

// Copies s to out with matches replaced; start is the position, from 1, of the first character not
// yet copied. For 'aXbX', 'X' to 'YY' and all set: a match at 2 gives 'aYY' and start 3, a match
// at 4 gives 'aYYbYY' and start 5, and nothing is left to append.
std::string Replace(const std::string& s, const std::string& from, const std::string& to, std::int64_t flags) {
  // An empty from has no length to move start past.
  if (from.empty()) return s;
  const bool all = (flags & kReplaceAll) != 0;
  const bool ignoreCase = (flags & kIgnoreCase) != 0;
  std::string out;
  std::size_t start = 1;
  for (;;) {
    const std::size_t p = ignoreCase ? rtl::PosText(from, s, start) : rtl::Pos(from, s, start);
    if (p == 0) break;
    out.append(s, start - 1, p - start);
    out += to;
    // Continues behind the match in s, not in out, so inserted text is not searched again and
    // replacing 'a' by 'aa' ends.
    start = p + from.size();
    if (!all) break;
  }
  if (start - 1 < s.size()) out.append(s, start - 1, std::string::npos);
  return out;
}

// Accepts a set written as an array or a plain number. Elements are joined with OR, so a repeated
// flag does no harm: [1, 2, 2] gives 3 and an empty array 0.
std::int64_t SetFlags(const Value& v) {
  if (v.Kind() != ValueKind::Array) return v.ToInt();
  std::int64_t f = 0;
  for (const Value& x : v.RawArray().Items) f |= x.ToInt();
  return f;
}

class SysUtilsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "SysUtils"; }

  void Init() override {
    auto text1 = [this](const char* name, std::string (*fn)(std::string_view)) {
      DefineMethod(name, 1, ResultKind::Text, [fn](CallContext& c) { Ret(c, Value(fn(c.ArgText(0)))); });
    };
    text1("UpperCase", rtl::UpperCase);
    text1("LowerCase", rtl::LowerCase);
    text1("Trim", rtl::Trim);
    text1("TrimLeft", rtl::TrimLeft);
    text1("TrimRight", rtl::TrimRight);
    DefineMethod("QuotedStr", 1, ResultKind::Text, [](CallContext& c) {
      std::string r = "'";
      for (char ch : c.ArgText(0)) {
        r += ch;
        // Quotes inside the text are doubled: it's becomes 'it''s'.
        if (ch == '\'') r += '\'';
      }
      Ret(c, Value(r + "'"));
    });
    DefineMethod("CompareText", 2, ResultKind::Integer, [](CallContext& c) {
      Ret(c, Value(static_cast<std::int64_t>(rtl::CompareText(c.ArgText(0), c.ArgText(1)))));
    });
    DefineMethod("CompareStr", 2, ResultKind::Integer, [](CallContext& c) {
      Ret(c, Value(static_cast<std::int64_t>(rtl::CompareStr(c.ArgText(0), c.ArgText(1)))));
    });
    DefineMethod("SameText", 2, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(rtl::SameText(c.ArgText(0), c.ArgText(1)))); });
    AddConstant("rfReplaceAll", Value(kReplaceAll));
    AddConstant("rfIgnoreCase", Value(kIgnoreCase));
    DefineMethod("StringReplace", 4, ResultKind::Text, [](CallContext& c) {
      Ret(c, Value(Replace(c.ArgText(0), c.ArgText(1), c.ArgText(2), SetFlags(c.Arg(3)))));
    });
    DefineMethod(
        "PosEx", 3, ResultKind::Integer,
        [](CallContext& c) {
          const std::int64_t offset = c.ArgCount() > 2 ? c.ArgInt64(2) : 1;
          // Must come before the cast to size_t, where a negative offset would become a huge
          // position.
          if (offset < 1) return Ret(c, Value(std::int64_t{0}));
          Ret(c, Value(static_cast<std::int64_t>(rtl::Pos(c.ArgText(0), c.ArgText(1), static_cast<std::size_t>(offset)))));
        },
        {}, 1);
    DefineMethod("LeftStr", 2, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::Copy(c.ArgText(0), 1, c.ArgInt64(1)))); });
    DefineMethod("RightStr", 2, ResultKind::Text, [](CallContext& c) {
      const std::string s = c.ArgText(0);
      // The clamp keeps the subtraction below from wrapping around: for 'abc', 10 becomes 3 and
      // gives the whole text, -1 becomes 0 and gives an empty one.
      const std::int64_t n = std::clamp<std::int64_t>(c.ArgInt64(1), 0, static_cast<std::int64_t>(s.size()));
      Ret(c, Value(s.substr(s.size() - static_cast<std::size_t>(n))));
    });
    DefineMethod("IntToStr", 1, ResultKind::Text, [](CallContext& c) { Ret(c, Value(rtl::IntToStr(c.ArgInt64(0)))); });
    DefineMethod("IntToHex", 2, ResultKind::Text, [](CallContext& c) {
      // A value in Integer range shows its 32-bit form: IntToHex(-1, 2) is 'FFFFFFFF'.
      const std::int64_t v = c.ArgInt64(0);
      // Only negative values need narrowing, as others have the same digits in both widths. Going
      // through uint32 turns -1 into 4294967295; a value below the 32-bit range, such as
      // -2147483649, keeps its 64-bit form.
      const bool int32 = v >= std::numeric_limits<std::int32_t>::min() && v < 0;
      Ret(c, Value(rtl::IntToHex(int32 ? static_cast<std::int64_t>(static_cast<std::uint32_t>(v)) : v,
                                 std::clamp(c.ArgInt(1), 0, 32))));
    });
    DefineMethod("StrToInt", 1, ResultKind::Integer,
                 [](CallContext& c) { Ret(c, Value(static_cast<std::int64_t>(rtl::StrToInt(c.ArgText(0))))); });
    DefineMethod("StrToInt64", 1, ResultKind::Integer,
                 [](CallContext& c) { Ret(c, Value(rtl::StrToInt64(c.ArgText(0)))); });
    DefineMethod("StrToIntDef", 2, ResultKind::Integer, [](CallContext& c) {
      std::int32_t v = 0;
      // The default is read just when parsing fails, and may itself be wider than 32 bits.
      Ret(c, rtl::TryStrToInt(c.ArgText(0), v) ? Value(static_cast<std::int64_t>(v)) : Value(c.ArgInt64(1)));
    });
    DefineMethod("StrToFloat", 1, ResultKind::Float,
                 [](CallContext& c) { Ret(c, Value(rtl::StrToFloat(c.ArgText(0), SysFs()))); });
    DefineMethod("StrToFloatDef", 2, ResultKind::Float, [](CallContext& c) {
      double v = 0;
      Ret(c, Value(rtl::TryStrToFloat(c.ArgText(0), v, SysFs()) ? v : c.ArgFloat(1)));
    });
    DefineMethod("FloatToStr", 1, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::FloatToStr(c.ArgFloat(0), SysFs()))); });
    // FloatToStrF casts these numbers straight to rtl::TFloatFormat, so they must match that
    // enum's values, and its check for 0 to 4 must cover them all.
    AddConstant("ffGeneral", Value(std::int64_t{0}));
    AddConstant("ffExponent", Value(std::int64_t{1}));
    AddConstant("ffFixed", Value(std::int64_t{2}));
    AddConstant("ffNumber", Value(std::int64_t{3}));
    AddConstant("ffCurrency", Value(std::int64_t{4}));
    DefineMethod("FloatToStrF", 4, ResultKind::Text, [](CallContext& c) {
      const std::int64_t f = c.ArgInt64(1);
      if (f < 0 || f > 4) throw rtl::RangeError();
      // An unknown format is an error above, but precision and digits are pulled into range:
      // precision 0 counts as 1 and 25 as 18.
      Ret(c, Value(rtl::FloatToStrF(c.ArgFloat(0), static_cast<rtl::TFloatFormat>(f), std::clamp(c.ArgInt(2), 1, 18),
                                    std::clamp(c.ArgInt(3), 0, 18), SysFs())));
    });
    DefineMethod("FormatFloat", 2, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::FormatFloat(c.ArgText(0), c.ArgFloat(1), SysFs()))); });
    DefineMethod("Format", 2, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(ScriptFormat(c.ArgText(0), c.Arg(1)))); });
    DefineMethod("BoolToStr", 2, ResultKind::Text, [](CallContext& c) {
      // The count is tested first, so the optional second argument is not read when left out; it
      // then counts as false.
      Ret(c, Value(rtl::BoolToStr(c.ArgBool(0), c.ArgCount() > 1 && c.ArgBool(1))));
    }, {}, 1);
    DefineSysUtilsText(*this);
    DefineSysUtilsValues(*this);
    DefineFileRoutines(*this);
  }
};

}  // namespace

// The class is local to this file, so other code creates it through this function and owns the
// result.
std::unique_ptr<TatScripterLibrary> MakeSysUtilsLibrary(PascalEngine& engine) {
  return std::make_unique<SysUtilsLibrary>(engine);
}

}  // namespace script
