// Rank tables and the comparisons and matchers built on them.
//
// The rank table orders the 256 Windows-1252 characters by the ICU collator
// of the engine locale (tertiary strength, punctuation not ignorable); the
// five undefined codes are taken as U+0081, U+008D, U+008F, U+0090 and
// U+009D. Characters the collator finds equal (the ignorable controls, for
// instance) are ordered by their code, so the table is always a permutation:
// comparisons are byte walks over ranks, and index orders stored on disk stay
// stable. The Turkish locale uses fixed tables applied to the byte codes.
//
// The matchers are iterative: on a mismatch they go back to the last "%" and
// let it swallow one more character, so the time is bounded by text length
// times pattern length and the stack depth is constant.
#include "db/storage/values/collation.h"

#include <unicode/coll.h>
#include <unicode/locid.h>
#include <unicode/uchar.h>

#include <algorithm>
#include <climits>
#include <cstdlib>
#include <numeric>
#include <string>
#include <vector>

#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

// Character codes of the Turkish collation order, rank 0 first.
constexpr std::uint8_t kTurkishCollationOrder[256] = {
    0,   32,  1,   2,   3,   4,   5,   6,   7,   8,   9,   10,  11,  12,  13,  14,  15,  16,  17,  18,
    19,  20,  21,  22,  23,  24,  25,  26,  27,  28,  29,  30,  31,  33,  34,  35,  36,  37,  38,  39,
    40,  41,  42,  43,  44,  45,  46,  47,  48,  49,  50,  51,  52,  53,  54,  55,  56,  57,  58,  59,
    60,  61,  62,  63,  64,  97,  229, 224, 226, 225, 227, 230, 65,  197, 192, 194, 193, 195, 198, 228,
    196, 98,  66,  99,  67,  231, 199, 100, 68,  101, 233, 234, 235, 232, 69,  201, 202, 203, 200, 102,
    70,  103, 71,  240, 208, 104, 72,  253, 239, 238, 237, 236, 73,  205, 206, 207, 204, 105, 221, 106,
    74,  107, 75,  108, 76,  109, 77,  110, 241, 78,  209, 111, 243, 242, 244, 245, 79,  211, 212, 210,
    213, 246, 214, 112, 80,  113, 81,  114, 82,  115, 83,  223, 254, 222, 116, 84,  117, 251, 249, 250,
    85,  218, 219, 217, 252, 220, 118, 86,  119, 87,  120, 88,  121, 255, 89,  122, 90,  91,  92,  93,
    94,  95,  96,  123, 124, 125, 126, 127, 130, 131, 132, 133, 134, 135, 136, 137, 138, 139, 140, 145,
    146, 147, 148, 149, 150, 151, 152, 153, 154, 155, 156, 159, 160, 161, 162, 163, 164, 165, 166, 167,
    168, 169, 170, 171, 172, 173, 174, 175, 176, 177, 178, 179, 180, 181, 182, 183, 184, 185, 186, 187,
    188, 189, 190, 191, 215, 216, 247, 248, 128, 129, 141, 142, 143, 144, 157, 158,
};

std::uint8_t TurkishUpperCase(std::uint8_t c) {
  if (c == 105) return 221;  // i -> dotted capital I
  if (c == 253) return 73;   // dotless i -> I
  if (c >= 97 && c <= 122) return static_cast<std::uint8_t>(c - 32);
  if (c >= 224 && c <= 246) return static_cast<std::uint8_t>(c - 32);
  if (c >= 249 && c <= 252) return static_cast<std::uint8_t>(c - 32);
  if (c == 254) return 222;
  return c;
}

std::uint8_t TurkishLowerCase(std::uint8_t c) {
  if (c == 221) return 105;  // dotted capital I -> i
  if (c == 73) return 253;   // I -> dotless i
  if (c >= 65 && c <= 90) return static_cast<std::uint8_t>(c + 32);
  if (c >= 192 && c <= 214) return static_cast<std::uint8_t>(c + 32);
  if (c >= 217 && c <= 220) return static_cast<std::uint8_t>(c + 32);
  if (c == 222) return 254;
  return c;
}

// Unicode code points of Windows-1252 0x80..0x9F; the undefined codes map
// to the C1 control of the same number.
constexpr char16_t kCp1252High[32] = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char16_t Cp1252ToUnicode(std::uint8_t c) {
  return (c >= 0x80 && c <= 0x9F) ? kCp1252High[c - 0x80] : static_cast<char16_t>(c);
}

// Windows-1252 code of a code point, or -1 when it has none.
int UnicodeToCp1252(UChar32 u) {
  if ((u >= 0 && u < 0x80) || (u >= 0xA0 && u <= 0xFF)) return static_cast<int>(u);
  for (int i = 0; i < 32; ++i)
    if (kCp1252High[i] == u) return 0x80 + i;
  return -1;
}

// The locale name to use: the argument or the environment, without codeset
// and modifier; "" for the root collation.
std::string ResolveLocaleName(std::string_view locale) {
  std::string name(locale);
  if (name.empty()) {
    for (const char* var : {"LC_ALL", "LC_COLLATE", "LANG"}) {
      const char* value = std::getenv(var);
      if (value != nullptr && *value != '\0') {
        name = value;
        break;
      }
    }
  }
  name = name.substr(0, name.find_first_of(".@"));
  if (name == "C" || name == "POSIX") name.clear();
  return name;
}

std::unique_ptr<icu::Collator> MakeCollator(const std::string& name) {
  UErrorCode err = U_ZERO_ERROR;
  const icu::Locale locale = name.empty() ? icu::Locale::getRoot() : icu::Locale(name.c_str());
  std::unique_ptr<icu::Collator> collator(icu::Collator::createInstance(locale, err));
  if (U_FAILURE(err) || !collator) {
    err = U_ZERO_ERROR;
    collator.reset(icu::Collator::createInstance(icu::Locale::getRoot(), err));
    if (U_FAILURE(err) || !collator) throw rtl::Exception("InitCollation - no collator for '" + name + "'");
  }
  collator->setAttribute(UCOL_ALTERNATE_HANDLING, UCOL_NON_IGNORABLE, err);
  collator->setStrength(icu::Collator::TERTIARY);
  return collator;
}

void RankByCollator(const icu::Collator& collator, EngineState& st) {
  std::vector<std::vector<std::uint8_t>> keys(256);
  for (int c = 0; c < 256; ++c) {
    const char16_t u = Cp1252ToUnicode(static_cast<std::uint8_t>(c));
    const int32_t len = c == 0 ? 0 : 1;  // code 0 stands for the empty text
    std::vector<std::uint8_t> key(64);
    int32_t need = collator.getSortKey(&u, len, key.data(), static_cast<int32_t>(key.size()));
    if (need > static_cast<int32_t>(key.size())) {
      key.resize(static_cast<std::size_t>(need));
      need = collator.getSortKey(&u, len, key.data(), need);
    }
    key.resize(static_cast<std::size_t>(std::max(need, 0)));
    keys[static_cast<std::size_t>(c)] = std::move(key);
  }
  std::array<int, 256> order{};
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
    if (a == 0 || b == 0) return a == 0 && b != 0;
    return keys[static_cast<std::size_t>(a)] < keys[static_cast<std::size_t>(b)];
  });
  for (int r = 0; r < 256; ++r)
    st.CollationRank[static_cast<std::size_t>(order[static_cast<std::size_t>(r)])] =
        static_cast<std::uint8_t>(r);
}

int RankAt(const std::array<std::uint8_t, 256>& rank, std::string_view s, std::size_t i) {
  return i < s.size() ? rank[static_cast<std::uint8_t>(s[i])] : 0;
}

// Shared walk of the four comparisons over at most `limit` positions.
int CompareRanks(std::string_view s1, std::string_view s2, std::uint64_t limit, bool caseInsensitive) {
  const EngineState& st = State();
  for (std::uint64_t i = 0; i < limit; ++i) {
    int r1 = RankAt(st.CollationRank, s1, static_cast<std::size_t>(i));
    int r2 = RankAt(st.CollationRank, s2, static_cast<std::size_t>(i));
    if (r1 != r2) {
      if (!caseInsensitive) return r1 - r2;
      r1 = st.CollationUpper[static_cast<std::size_t>(r1)];
      r2 = st.CollationUpper[static_cast<std::size_t>(r2)];
      if (r1 != r2) return r1 - r2;
    }
    if (r1 == 0) return 0;
  }
  return 0;
}

std::uint64_t Limit(std::int64_t maxLen) { return maxLen <= 0 ? 0 : static_cast<std::uint64_t>(maxLen); }

template <typename CharT, typename Equal>
bool Match(std::basic_string_view<CharT> text, std::basic_string_view<CharT> pattern, Equal equal) {
  constexpr auto kNone = std::basic_string_view<CharT>::npos;
  std::size_t t = 0;
  std::size_t p = 0;
  std::size_t starP = kNone;  // pattern position after the last "%"
  std::size_t starT = 0;      // text position that "%" was last tried at
  while (t < text.size()) {
    if (p < pattern.size() && pattern[p] == CharT('%')) {
      starP = ++p;
      starT = t;
    } else if (p < pattern.size() && (pattern[p] == CharT('_') || equal(text[t], pattern[p]))) {
      ++t;
      ++p;
    } else if (starP != kNone) {
      p = starP;
      t = ++starT;
    } else {
      return false;
    }
  }
  while (p < pattern.size() && pattern[p] == CharT('%')) ++p;
  return p == pattern.size();
}

int32_t ClampLength(std::size_t n) { return static_cast<int32_t>(std::min<std::size_t>(n, INT32_MAX)); }

}  // namespace

void InitCollation(std::string_view locale) {
  EngineState& st = State();
  const std::string name = ResolveLocaleName(locale);
  const bool turkish = name.rfind("tr", 0) == 0;
  st.CollationLocale = name;
  st.WideCollator = MakeCollator(name);
  st.WideCollatorNoCase.reset(st.WideCollator->clone());
  if (!st.WideCollatorNoCase) throw rtl::Exception("InitCollation - no collator for '" + name + "'");
  st.WideCollatorNoCase->setStrength(icu::Collator::SECONDARY);

  if (turkish) {
    for (int r = 0; r < 256; ++r) st.CollationRank[kTurkishCollationOrder[r]] = static_cast<std::uint8_t>(r);
  } else {
    RankByCollator(*st.WideCollator, st);
  }
  std::array<bool, 256> seen{};
  for (int c = 0; c < 256; ++c) {
    st.CollationChar[st.CollationRank[static_cast<std::size_t>(c)]] = static_cast<std::uint8_t>(c);
    seen[st.CollationRank[static_cast<std::size_t>(c)]] = true;
  }
  st.UseCollationTables = std::all_of(seen.begin(), seen.end(), [](bool b) { return b; });
  for (int c = 0; c < 256; ++c) {
    const auto code = static_cast<std::uint8_t>(c);
    std::uint8_t upper = code;
    std::uint8_t lower = code;
    if (turkish) {
      upper = TurkishUpperCase(code);
      lower = TurkishLowerCase(code);
    } else {
      const int mappedUpper = UnicodeToCp1252(u_toupper(Cp1252ToUnicode(code)));
      if (mappedUpper >= 0) upper = static_cast<std::uint8_t>(mappedUpper);
      const int mappedLower = UnicodeToCp1252(u_tolower(Cp1252ToUnicode(code)));
      if (mappedLower >= 0) lower = static_cast<std::uint8_t>(mappedLower);
    }
    st.CollationUpper[st.CollationRank[code]] = st.CollationRank[upper];
    st.UpperCaseCode[code] = upper;
    st.LowerCaseCode[code] = lower;
  }
}

int CollatedStrComp(std::string_view s1, std::string_view s2) {
  return CompareRanks(s1, s2, UINT64_MAX, false);
}

int CollatedStrLComp(std::string_view s1, std::string_view s2, std::int64_t maxLen) {
  return CompareRanks(s1, s2, Limit(maxLen), false);
}

int CollatedStrIComp(std::string_view s1, std::string_view s2) {
  return CompareRanks(s1, s2, UINT64_MAX, true);
}

int CollatedStrLIComp(std::string_view s1, std::string_view s2, std::int64_t maxLen) {
  return CompareRanks(s1, s2, Limit(maxLen), true);
}

int WideStrComp(std::u16string_view s1, std::u16string_view s2, bool caseInsensitive) {
  const EngineState& st = State();
  const icu::Collator* collator = caseInsensitive ? st.WideCollatorNoCase.get() : st.WideCollator.get();
  if (collator == nullptr) return s1.compare(s2);  // before InitCollation: code-unit order
  UErrorCode err = U_ZERO_ERROR;
  const UCollationResult r =
      collator->compare(s1.data(), ClampLength(s1.size()), s2.data(), ClampLength(s2.size()), err);
  if (U_FAILURE(err)) return s1.compare(s2);
  return r == UCOL_LESS ? -1 : (r == UCOL_GREATER ? 1 : 0);
}

bool MatchLike(std::string_view text, std::string_view pattern, bool caseInsensitive) {
  const EngineState& st = State();
  return Match<char>(text, pattern, [&](char a, char b) {
    int ra = st.CollationRank[static_cast<std::uint8_t>(a)];
    int rb = st.CollationRank[static_cast<std::uint8_t>(b)];
    if (ra == rb) return true;
    return caseInsensitive &&
           st.CollationUpper[static_cast<std::size_t>(ra)] == st.CollationUpper[static_cast<std::size_t>(rb)];
  });
}

bool MatchLikeW(std::u16string_view text, std::u16string_view pattern, bool caseInsensitive) {
  return Match<char16_t>(text, pattern, [&](char16_t a, char16_t b) {
    return a == b ||
           WideStrComp(std::u16string_view(&a, 1), std::u16string_view(&b, 1), caseInsensitive) == 0;
  });
}

std::string CollationUpperCase(std::string_view s) {
  const EngineState& st = State();
  std::string out(s);
  for (char& c : out) c = static_cast<char>(st.UpperCaseCode[static_cast<std::uint8_t>(c)]);
  return out;
}

std::string CollationLowerCase(std::string_view s) {
  const EngineState& st = State();
  std::string out(s);
  for (char& c : out) c = static_cast<char>(st.LowerCaseCode[static_cast<std::uint8_t>(c)]);
  return out;
}

}  // namespace db
