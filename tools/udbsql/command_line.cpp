// Options and --param values. Typed values use the engine's SQL type names;
// numbers are read without locale ("." as decimal separator), dates as ISO
// texts, the way the tool prints them.
#include "command_line.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <limits>
#include <optional>

#include "db/storage/values/typed_value.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/strutils.h"
#include "rtl/variant.h"
#include "script_text.h"

namespace udbsql {
namespace {

// Turns the argument list into a TOptions, with each --param converted to a typed value on the
// spot. ParseCommandLine walks the arguments and hands a --param to AddParameter, which splits it
// into name, type and value, creates the parameter and lets SetValue fill it according to its
// type. The small parsers return nullopt unless the whole text fits their form; SetValue turns
// that into BadValue, whose message quotes the full argument.
[[noreturn]] void BadValue(std::string_view spec, std::string_view why) {
  throw UsageError("bad --param '" + std::string(spec) + "': " + std::string(why));
}

// The number must use up the whole text: "12x" stops at the x, so end differs from last.
// from_chars takes no plus sign and no leading blank, and reports a value beyond 64 bits through
// ec.
std::optional<std::int64_t> ParseInteger(std::string_view text) {
  std::int64_t value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value);
  if (text.empty() || ec != std::errc() || end != last) return std::nullopt;
  return value;
}

// from_chars also reads "inf" and "nan" as numbers, which is why the result must be finite.
// Exponents pass: "1e3" gives 1000.
std::optional<double> ParseFloat(std::string_view text) {
  double value = 0;
  const char* last = text.data() + text.size();
  const auto [end, ec] = std::from_chars(text.data(), last, value);
  if (text.empty() || ec != std::errc() || end != last || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Exactly `count` digits at `pos` of `text`.
std::optional<int> Digits(std::string_view text, std::size_t pos, std::size_t count) {
  // This bounds check lets the date and time parsers ask for digits before they have looked at the
  // length of the text.
  if (pos + count > text.size()) return std::nullopt;
  int value = 0;
  for (std::size_t i = pos; i < pos + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// yyyy-mm-dd
std::optional<rtl::TDateTime> ParseDate(std::string_view text) {
  const auto y = Digits(text, 0, 4), m = Digits(text, 5, 2), d = Digits(text, 8, 2);
  rtl::TDateTime value = 0;
  // The length is tested first, so the separators are read only in a text of ten characters.
  // TryEncodeDate then refuses days the calendar lacks, such as 2023-02-30.
  if (text.size() != 10 || text[4] != '-' || text[7] != '-' || !y || !m || !d) return std::nullopt;
  if (!rtl::TryEncodeDate(*y, *m, *d, value)) return std::nullopt;
  return value;
}

// hh:nn:ss or hh:nn:ss.zzz
std::optional<rtl::TDateTime> ParseTime(std::string_view text) {
  const auto h = Digits(text, 0, 2), n = Digits(text, 3, 2), s = Digits(text, 6, 2);
  // Stays 0 when no milliseconds are given, and becomes nullopt when the three places after the
  // dot are not all digits, which the test of z below catches.
  std::optional<int> z = 0;
  if (text.size() == 12 && text[8] == '.') z = Digits(text, 9, 3);
  else if (text.size() != 8) return std::nullopt;
  rtl::TDateTime value = 0;
  if (text[2] != ':' || text[5] != ':' || !h || !n || !s || !z) return std::nullopt;
  if (!rtl::TryEncodeTime(*h, *n, *s, *z, value)) return std::nullopt;
  return value;
}

// yyyy-mm-dd hh:nn:ss[.zzz]
std::optional<rtl::TDateTime> ParseDateTime(std::string_view text) {
  if (text.size() < 11 || text[10] != ' ') return std::nullopt;
  const auto date = ParseDate(text.substr(0, 10));
  const auto time = ParseTime(text.substr(11));
  if (!date || !time) return std::nullopt;
  // Example: 1899-12-29 06:00:00 is day -1 and time 0.25, stored as -1.25. Adding would give
  // -0.75, which means 18:00 on 1899-12-30.
  return *date < 0 ? *date - *time : *date + *time;  // before 1899-12-30 the time counts down
}

// Relies on param.DataType being set already, since that alone picks the parser; spec is used only
// for messages.
void SetValue(ds::TParam& param, std::string_view spec, std::string_view value) {
  using namespace ds;
  const auto integer = [&](std::int64_t low, std::int64_t high) {
    const auto v = ParseInteger(value);
    // The range is checked on the 64-bit value, before the cast below narrows it: 40000 is refused
    // for ftSmallint instead of wrapping. The ftWord limit of 65535 still fits the 32-bit variant.
    if (!v || *v < low || *v > high) BadValue(spec, "not a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    if (param.DataType == ftLargeint) param.SetValue(rtl::Variant(*v));
    else param.SetValue(rtl::Variant(static_cast<std::int32_t>(*v)));
  };
  const auto moment = [&](std::optional<rtl::TDateTime> v, std::string_view form) {
    if (!v) BadValue(spec, "not a " + std::string(form));
    param.SetValue(rtl::Variant::FromDateTime(*v));
  };
  switch (param.DataType) {
    case ftSmallint: return integer(std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::max());
    case ftWord: return integer(0, std::numeric_limits<std::uint16_t>::max());
    case ftInteger:
    case ftAutoInc: return integer(std::numeric_limits<std::int32_t>::min(), std::numeric_limits<std::int32_t>::max());
    case ftLargeint: return integer(std::numeric_limits<std::int64_t>::min(), std::numeric_limits<std::int64_t>::max());
    case ftFloat:
    case ftCurrency:
    case ftBCD: {
      const auto v = ParseFloat(value);
      if (!v) BadValue(spec, "not a number");
      param.SetValue(rtl::Variant(*v));
      return;
    }
    case ftBoolean:
      if (rtl::SameText(value, "True")) param.SetValue(rtl::Variant(true));
      else if (rtl::SameText(value, "False")) param.SetValue(rtl::Variant(false));
      else BadValue(spec, "not True or False");
      return;
    case ftDate: return moment(ParseDate(value), "date yyyy-mm-dd");
    case ftTime: return moment(ParseTime(value), "time hh:nn:ss[.zzz]");
    case ftDateTime: return moment(ParseDateTime(value), "date-time yyyy-mm-dd hh:nn:ss[.zzz]");
    case ftBlob:
    case ftMemo:
      // Only blob and memo values treat a leading "@" as a file name, and the file's bytes go in
      // undecoded. For other text types "@" is an ordinary character.
      if (!value.empty() && value.front() == '@') {
        param.SetValue(rtl::Variant(ReadInput(std::string(value.substr(1)))));
        return;
      }
      [[fallthrough]];
    default:
      param.SetValue(rtl::Variant(DecodeScript(value)));
      return;
  }
}

}  // namespace

void AddParameter(ds::TParams& params, std::string_view spec) {
  // Only the first "=" splits, and the colon is sought only before it, so values may contain both:
  // "T:TIME=10:30:00" gives name T, type TIME and value 10:30:00.
  const std::size_t equals = spec.find('=');
  const std::string_view head = spec.substr(0, equals);
  const std::size_t colon = head.find(':');
  const std::string_view name = head.substr(0, colon);
  if (name.empty()) BadValue(spec, "no name");
  if (colon == std::string_view::npos && equals == std::string_view::npos) BadValue(spec, "no type and no value");
  ds::TFieldType type = ds::ftString;
  if (colon != std::string_view::npos) {
    const std::string_view typeName = head.substr(colon + 1);
    type = static_cast<ds::TFieldType>(db::FieldTypeBySQLName(typeName));
    if (type == ds::ftUnknown) BadValue(spec, "unknown type '" + std::string(typeName) + "'");
  }
  // The name gets the same decoding as the script text, so that a non-ASCII name is spelled alike
  // in both.
  ds::TParam& param = params.CreateParam(type, DecodeScript(name), ds::ptInput);
  // Without "=" the parameter is a null, marked as bound because it was given on purpose. "X="
  // differs: it is an empty String.
  if (equals == std::string_view::npos) {
    param.Clear();
    param.Bound = true;
    return;
  }
  SetValue(param, spec, spec.substr(equals + 1));
}

TOptions ParseCommandLine(const std::vector<std::string>& args) {
  TOptions options;
  bool storeGiven = false, scriptGiven = false;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    // Moves i past the value, so the loop does not see it as an option. Whatever follows is taken,
    // even if it starts with "-".
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw UsageError(a + " needs a value");
      return args[++i];
    };
    // Repeating the same store option is refused too, not just mixing two kinds.
    const auto store = [&](TStoreKind kind) {
      if (storeGiven) throw UsageError("only one of --db, --folder and --memory may be given");
      storeGiven = true;
      options.Store = kind;
    };
    if (a == "--db") {
      store(TStoreKind::File);
      options.Location = value();
    } else if (a == "--folder") {
      store(TStoreKind::Folder);
      options.Location = value();
      std::error_code ec;
      // With ec given, a path that cannot be examined counts as no folder instead of raising a
      // filesystem error.
      if (!std::filesystem::is_directory(options.Location, ec)) throw UsageError("no folder '" + options.Location + "'");
    } else if (a == "--memory") {
      store(TStoreKind::Memory);
    } else if (a == "--param") {
      AddParameter(options.Params, value());
    } else if (a == "-h" || a == "--help") {
      // Parsing goes on after this, so a bad argument later in the list still raises UsageError.
      options.Help = true;
    } else if (a.size() > 1 && a.front() == '-' && a != "-") {
      throw UsageError("unknown option '" + a + "'");
    } else {
      if (scriptGiven) throw UsageError("more than one script given");
      scriptGiven = true;
      options.Script = a;
    }
  }
  return options;
}

}  // namespace udbsql
