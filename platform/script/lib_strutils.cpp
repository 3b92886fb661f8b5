// StrUtils for scripts: text routines on Windows-1252 bytes, positions from
// 1, the *Text forms ignoring case with the Windows-1252 case tables of the
// Ansi* routines (rtl/ansi_case.h), as SysUtils' AnsiSameText does. The library
// has its own unit name, so the platform's import order keeps StrUtils
// between Math and DateUtils; the older StrUtils routines (LeftStr, PosEx,
// ...) stay with SysUtils.
#include <algorithm>
#include <limits>

#include "rtl/ansi_case.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"
#include "script/array_args.h"
#include "script/engine.h"
#include "script/imports.h"

namespace script {

namespace {

// Every occurrence of from replaced by to, left to right; an empty from
// leaves s as it is.
std::string ReplaceAll(const std::string& s, const std::string& from, const std::string& to, bool ignoreCase) {
  if (from.empty()) return s;
  std::string out;
  std::size_t start = 1;
  for (;;) {
    const std::size_t p = ignoreCase ? rtl::AnsiPosText(from, s, start) : rtl::Pos(from, s, start);
    if (p == 0) break;
    out.append(s, start - 1, p - start);
    out += to;
    start = p + from.size();
  }
  if (start - 1 < s.size()) out.append(s, start - 1, std::string::npos);
  return out;
}

bool StartsWith(std::string_view sub, std::string_view s, bool ignoreCase) {
  if (sub.size() > s.size()) return false;
  const std::string_view head = s.substr(0, sub.size());
  return ignoreCase ? rtl::AnsiSameText(head, sub) : head == sub;
}

bool EndsWith(std::string_view sub, std::string_view s, bool ignoreCase) {
  if (sub.size() > s.size()) return false;
  const std::string_view tail = s.substr(s.size() - sub.size());
  return ignoreCase ? rtl::AnsiSameText(tail, sub) : tail == sub;
}

// Position of text among the array's elements, from 0; -1 when absent.
std::int64_t IndexOf(const std::string& text, const Value& values, bool ignoreCase) {
  const std::vector<rtl::Variant> items = ArrayVariants(values);
  for (std::size_t k = 0; k < items.size(); ++k) {
    const std::string item = items[k].AsString();
    if (ignoreCase ? rtl::AnsiSameText(item, text) : item == text) return static_cast<std::int64_t>(k);
  }
  return -1;
}

// Parts of s between the delimiter characters, empty parts kept; an empty
// s gives no parts.
std::vector<Value> Split(const std::string& s, const std::string& delimiters) {
  std::vector<Value> parts;
  if (s.empty()) return parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t p = s.find_first_of(delimiters, start);
    parts.emplace_back(s.substr(start, p == std::string::npos ? std::string::npos : p - start));
    if (p == std::string::npos) break;
    start = p + 1;
  }
  return parts;
}

class StrUtilsLibrary : public TatScripterLibrary {
 public:
  using TatScripterLibrary::TatScripterLibrary;
  std::string LibraryName() const override { return "StrUtils"; }

  void Init() override {
    DefineMethod("DupeString", 2, ResultKind::Text, [](CallContext& c) {
      const std::string s = c.ArgText(0);
      const std::int64_t n = c.ArgInt64(1);
      if (n <= 0 || s.empty()) return Ret(c, Value(std::string()));
      if (static_cast<std::uint64_t>(n) > kMaxTextLength / s.size()) CheckTextLength(kMaxTextLength + 1);
      std::string out;
      out.reserve(s.size() * static_cast<std::size_t>(n));
      for (std::int64_t k = 0; k < n; ++k) out += s;
      Ret(c, Value(std::move(out)));
    });
    DefineMethod("ReverseString", 1, ResultKind::Text, [](CallContext& c) {
      const std::string s = c.ArgText(0);
      Ret(c, Value(std::string(s.rbegin(), s.rend())));
    });
    // The kind of the true value picks the form: text, integer (when the
    // false value is an integer or left out) or float; the false value
    // left out is '' or 0.
    DefineMethod(
        "IfThen", 3, ResultKind::Variant,
        [](CallContext& c) {
          const bool cond = c.ArgBool(0);
          const bool hasFalse = c.ArgCount() > 2;
          const ValueKind kind = c.Arg(1).Kind();
          if (kind == ValueKind::String) return Ret(c, Value(cond ? c.ArgText(1) : c.ArgText(2)));
          if (kind == ValueKind::Integer && (!hasFalse || c.Arg(2).Kind() == ValueKind::Integer)) {
            return Ret(c, Value(cond ? c.ArgInt64(1) : c.ArgInt64(2)));
          }
          const double t = c.ArgFloat(1);
          const double f = c.ArgFloat(2);
          Ret(c, Value(cond ? t : f));
        },
        {}, 1);
    auto replace = [this](const char* name, bool ignoreCase) {
      DefineMethod(name, 3, ResultKind::Text, [ignoreCase](CallContext& c) {
        Ret(c, Value(ReplaceAll(c.ArgText(0), c.ArgText(1), c.ArgText(2), ignoreCase)));
      });
    };
    replace("AnsiReplaceStr", false);
    replace("AnsiReplaceText", true);
    // (ASubText, AText): an empty ASubText starts and ends every text.
    auto test = [this](const char* name, bool (*fn)(std::string_view, std::string_view, bool), bool ignoreCase) {
      DefineMethod(name, 2, ResultKind::Boolean, [fn, ignoreCase](CallContext& c) {
        Ret(c, Value(fn(c.ArgText(0), c.ArgText(1), ignoreCase)));
      });
    };
    test("AnsiStartsStr", StartsWith, false);
    test("AnsiStartsText", StartsWith, true);
    test("AnsiEndsStr", EndsWith, false);
    test("AnsiEndsText", EndsWith, true);
    // (AText, ASubText): an empty ASubText is contained nowhere.
    DefineMethod("AnsiContainsStr", 2, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(rtl::Pos(c.ArgText(1), c.ArgText(0)) > 0)); });
    DefineMethod("AnsiContainsText", 2, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(rtl::AnsiPosText(c.ArgText(1), c.ArgText(0)) > 0)); });
    DefineMethod("AnsiMatchStr", 2, ResultKind::Boolean,
                 [](CallContext& c) { Ret(c, Value(IndexOf(c.ArgText(0), c.Arg(1), false) >= 0)); });
    DefineMethod("AnsiIndexStr", 2, ResultKind::Integer,
                 [](CallContext& c) { Ret(c, Value(IndexOf(c.ArgText(0), c.Arg(1), false))); });
    DefineMethod("AnsiIndexText", 2, ResultKind::Integer,
                 [](CallContext& c) { Ret(c, Value(IndexOf(c.ArgText(0), c.Arg(1), true))); });
    DefineMethod("MidStr", 3, ResultKind::Text,
                 [](CallContext& c) { Ret(c, Value(rtl::Copy(c.ArgText(0), c.ArgInt64(1), c.ArgInt64(2)))); });
    // Replaces ALength characters from AStart (from 1) by ASubText; both
    // counts are unsigned on the platform, so negative ones are range errors.
    DefineMethod("StuffString", 4, ResultKind::Text, [](CallContext& c) {
      const std::string s = c.ArgText(0);
      const std::int64_t start = c.ArgInt64(1), length = c.ArgInt64(2);
      if (start < 0 || length < 0) throw rtl::RangeError();
      const std::int64_t size = static_cast<std::int64_t>(s.size());
      const std::int64_t rest = std::min(start, size + 1) + std::min(length, size + 1);
      Ret(c, Value(rtl::Copy(s, 1, start - 1) + c.ArgText(3) + rtl::Copy(s, rest, size)));
    });
    DefineMethod("SplitString", 2, ResultKind::Variant,
                 [](CallContext& c) { Ret(c, MakeArrayValue(Split(c.ArgText(0), c.ArgText(1)))); });
  }
};

}  // namespace

std::unique_ptr<TatScripterLibrary> MakeStrUtilsLibrary(PascalEngine& engine) {
  return std::make_unique<StrUtilsLibrary>(engine);
}

}  // namespace script
