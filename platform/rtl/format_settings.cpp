// FormatSettings from a POSIX locale. The locale is opened with newlocale()
// and read with nl_langinfo_l(), so the process locale is never touched.
// Texts come in the locale's codeset and are converted to Windows-1252:
// UTF-8 directly, other codesets through iconv.
#include "rtl/format_settings.h"

#include <iconv.h>
#include <langinfo.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <memory>
#include <type_traits>
#include <vector>

#include "rtl/encoding.h"
#include "rtl/strutils.h"

namespace rtl {

namespace {

// One strftime conversion (`conv` set) or a run of literal text.
struct PosixToken {
  char conv = 0;
  bool noPad = false;  // "%-d": no leading zero
  std::string literal;
};

void Tokenize(std::string_view fmt, std::vector<PosixToken>& out, int depth = 0) {
  std::size_t i = 0;
  while (i < fmt.size()) {
    if (fmt[i] != '%') {
      if (out.empty() || out.back().conv != 0) out.push_back(PosixToken{});
      out.back().literal.push_back(fmt[i++]);
      continue;
    }
    ++i;
    bool noPad = false;
    // glibc flags, field width and the E/O modifiers.
    while (i < fmt.size() && (fmt[i] == '-' || fmt[i] == '_' || fmt[i] == '0' || fmt[i] == '^' ||
                              fmt[i] == '#' || IsDigit(fmt[i]) || fmt[i] == 'E' || fmt[i] == 'O')) {
      if (fmt[i] == '-') noPad = true;
      ++i;
    }
    if (i >= fmt.size()) break;
    const char conv = fmt[i++];
    const char* expansion = nullptr;
    switch (conv) {
      case 'D': expansion = "%m/%d/%y"; break;
      case 'F': expansion = "%Y-%m-%d"; break;
      case 'T': expansion = "%H:%M:%S"; break;
      case 'R': expansion = "%H:%M"; break;
      case 'r': expansion = "%I:%M:%S %p"; break;
      default: break;
    }
    if (expansion != nullptr) {
      if (depth == 0) Tokenize(expansion, out, 1);
    } else if (conv == '%') {
      if (out.empty() || out.back().conv != 0) out.push_back(PosixToken{});
      out.back().literal.push_back('%');
    } else {
      out.push_back(PosixToken{conv, noPad, {}});
    }
  }
}

// The separator a literal run stands for: one character after dropping
// blanks, not a letter, quote or '?' (a character the conversion lost).
bool SeparatorOf(const std::string& literal, char& sep) {
  const std::string t = Trim(literal);
  if (t.size() != 1) return false;
  const char c = t[0];
  if (IsAsciiLetter(c) || c == '"' || c == '\'' || c == '?') return false;
  sep = c;
  return true;
}

// Converts texts of one codeset to Windows-1252.
class Cp1252Converter {
 public:
  explicit Cp1252Converter(const char* codeset) {
    const std::string name = codeset != nullptr ? codeset : "";
    utf8_ = SameText(name, "UTF-8") || SameText(name, "UTF8");
    if (!utf8_ && !name.empty()) {
      iconv_t cd = iconv_open("UTF-8", name.c_str());
      if (cd != reinterpret_cast<iconv_t>(-1)) cd_.reset(cd);
    }
  }

  std::string operator()(const char* text) const {
    const std::string_view s = text != nullptr ? text : "";
    if (utf8_) return utf8ToCp1252(s);
    bool ascii = true;
    for (char c : s) ascii = ascii && static_cast<unsigned char>(c) < 0x80;
    if (ascii) return std::string(s);
    if (!cd_) return Unknown(s);
    return utf8ToCp1252(ToUtf8(s));
  }

 private:
  struct IconvClose {
    void operator()(iconv_t cd) const { iconv_close(cd); }
  };

  // Without a converter only ASCII survives.
  static std::string Unknown(std::string_view s) {
    std::string r(s);
    for (char& c : r)
      if (static_cast<unsigned char>(c) >= 0x80) c = '?';
    return r;
  }

  std::string ToUtf8(std::string_view s) const {
    iconv(cd_.get(), nullptr, nullptr, nullptr, nullptr);
    std::string in(s);
    std::string out(4 * s.size() + 16, '\0');
    char* inPtr = in.data();
    std::size_t inLeft = in.size();
    char* outPtr = out.data();
    std::size_t outLeft = out.size();
    while (inLeft > 0) {
      if (iconv(cd_.get(), &inPtr, &inLeft, &outPtr, &outLeft) != static_cast<std::size_t>(-1)) break;
      if (errno == E2BIG) {
        const std::size_t used = static_cast<std::size_t>(outPtr - out.data());
        out.resize(out.size() * 2);
        outPtr = out.data() + used;
        outLeft = out.size() - used;
        continue;
      }
      // An invalid or cut-off sequence: one '?' for its first byte.
      if (outLeft == 0) break;
      *outPtr++ = '?';
      --outLeft;
      ++inPtr;
      --inLeft;
    }
    out.resize(static_cast<std::size_t>(outPtr - out.data()));
    return out;
  }

  bool utf8_ = false;
  std::unique_ptr<std::remove_pointer_t<iconv_t>, IconvClose> cd_;
};

struct FreeLocale {
  void operator()(locale_t loc) const { freelocale(loc); }
};

// One Windows-1252 character that `raw` converts to, not one the conversion lost.
bool OneChar(const char* raw, const Cp1252Converter& conv, char& c) {
  const std::string t = conv(raw);
  if (t.size() != 1 || (t[0] == '?' && std::string_view(raw) != "?")) return false;
  c = t[0];
  return true;
}

// A one-byte numeric item of nl_langinfo (CHAR_MAX when the locale has none).
int NumericItem(nl_item item, locale_t l) {
  const char* v = nl_langinfo_l(item, l);
  return v != nullptr ? static_cast<unsigned char>(v[0]) : CHAR_MAX;
}

// The platform's currency layouts from the POSIX monetary items.
void ApplyMonetary(locale_t l, const Cp1252Converter& conv, FormatSettings& fs) {
  std::string symbol = conv(nl_langinfo_l(CURRENCY_SYMBOL, l));
  if (symbol.empty()) return;
  fs.CurrencyString = std::move(symbol);
  const bool before = NumericItem(P_CS_PRECEDES, l) == 1;
  const bool space = NumericItem(P_SEP_BY_SPACE, l) == 1;
  fs.CurrencyFormat = (before ? 0 : 1) + (space ? 2 : 0);
  // Rows: symbol before without space, after without, before with, after with;
  // columns: POSIX sign position 0 (parentheses) to 4.
  static constexpr int kNeg[4][5] = {{0, 1, 3, 1, 2}, {4, 5, 7, 6, 7}, {14, 9, 11, 9, 12}, {15, 8, 10, 13, 10}};
  const bool negBefore = NumericItem(N_CS_PRECEDES, l) == 1;
  const bool negSpace = NumericItem(N_SEP_BY_SPACE, l) == 1;
  int position = NumericItem(N_SIGN_POSN, l);
  if (position < 0 || position > 4) position = 1;
  fs.NegCurrFormat = kNeg[(negBefore ? 0 : 1) + (negSpace ? 2 : 0)][position];
}

}  // namespace

void ApplyPosixDateFormat(std::string_view dateFormat, FormatSettings& fs) {
  std::vector<PosixToken> tokens;
  Tokenize(dateFormat, tokens);
  std::string parts[3];       // the specifiers in the order found
  bool seen[3] = {};          // day, month, year
  std::size_t count = 0;
  std::string between;        // literal text between the first two fields
  for (const PosixToken& t : tokens) {
    if (t.conv == 0) {
      if (count == 1) between += t.literal;
      continue;
    }
    int kind = 0;
    std::string spec;
    switch (t.conv) {
      case 'd': kind = 0; spec = t.noPad ? "d" : "dd"; break;
      case 'e': kind = 0; spec = "d"; break;
      case 'm': kind = 1; spec = t.noPad ? "M" : "MM"; break;
      case 'y': kind = 2; spec = "yy"; break;
      case 'Y': kind = 2; spec = "yyyy"; break;
      default: return;  // names, weekdays, times: no numeric short date
    }
    if (seen[kind] || count == 3) return;
    seen[kind] = true;
    parts[count++] = spec;
  }
  if (count != 3) return;
  char sep = '/';
  if (!SeparatorOf(between, sep)) sep = '/';
  const std::string join(1, sep);
  fs.ShortDateFormat = parts[0] + join + parts[1] + join + parts[2];
  fs.DateSeparator = sep;
}

void ApplyPosixTimeFormat(std::string_view timeFormat, FormatSettings& fs) {
  std::vector<PosixToken> tokens;
  Tokenize(timeFormat, tokens);
  fs.TimeSeparator = ':';
  int fields = 0;
  for (const PosixToken& t : tokens) {
    if (t.conv != 0) {
      if (++fields == 2) return;
    } else if (fields == 1) {
      char sep = 0;
      if (SeparatorOf(t.literal, sep)) fs.TimeSeparator = sep;
      return;
    }
  }
}

FormatSettings FormatSettingsFromLocale(const char* localeName) {
  FormatSettings fs;
  if (localeName == nullptr) return fs;
  std::unique_ptr<std::remove_pointer_t<locale_t>, FreeLocale> loc(
      newlocale(LC_CTYPE_MASK | LC_NUMERIC_MASK | LC_TIME_MASK | LC_MONETARY_MASK, localeName, static_cast<locale_t>(nullptr)));
  if (!loc) return fs;
  locale_t l = loc.get();
  const Cp1252Converter conv(nl_langinfo_l(CODESET, l));

  char c = 0;
  fs.DecimalSeparator = OneChar(nl_langinfo_l(RADIXCHAR, l), conv, c) ? c : '.';
  fs.ThousandSeparator = OneChar(nl_langinfo_l(THOUSEP, l), conv, c) ? c : '\0';
  fs.ListSeparator = fs.DecimalSeparator == ',' ? ';' : ',';

  ApplyMonetary(l, conv, fs);
  ApplyPosixDateFormat(conv(nl_langinfo_l(D_FMT, l)), fs);
  ApplyPosixTimeFormat(conv(nl_langinfo_l(T_FMT, l)), fs);
  fs.LongTimeFormat = "hh:nn:ss";
  fs.ShortTimeFormat = "hh:nn";

  const auto name = [&](nl_item item, std::string& target) {
    std::string t = conv(nl_langinfo_l(item, l));
    if (!t.empty()) target = std::move(t);
  };
  constexpr nl_item kMon[12] = {MON_1, MON_2, MON_3, MON_4,  MON_5,  MON_6,
                                MON_7, MON_8, MON_9, MON_10, MON_11, MON_12};
  constexpr nl_item kAbMon[12] = {ABMON_1, ABMON_2, ABMON_3, ABMON_4,  ABMON_5,  ABMON_6,
                                  ABMON_7, ABMON_8, ABMON_9, ABMON_10, ABMON_11, ABMON_12};
  constexpr nl_item kDay[7] = {DAY_1, DAY_2, DAY_3, DAY_4, DAY_5, DAY_6, DAY_7};
  constexpr nl_item kAbDay[7] = {ABDAY_1, ABDAY_2, ABDAY_3, ABDAY_4, ABDAY_5, ABDAY_6, ABDAY_7};
  for (std::size_t i = 0; i < 12; ++i) {
    name(kMon[i], fs.LongMonthNames[i]);
    name(kAbMon[i], fs.ShortMonthNames[i]);
  }
  for (std::size_t i = 0; i < 7; ++i) {
    name(kDay[i], fs.LongDayNames[i]);
    name(kAbDay[i], fs.ShortDayNames[i]);
  }
  return fs;
}

}  // namespace rtl
