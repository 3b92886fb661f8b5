// Windows-1252 case tables and collation keys. Each byte has a three-level
// key (primary: base letter or symbol, secondary: accent, tertiary: case);
// a comparison walks the whole texts on one level before looking at the
// next, so "ab" < "Äc" although 'a' < 'Ä'.
#include "rtl/ansi_case.h"

#include <array>
#include <cstdint>

namespace rtl {

namespace {

using Table = std::array<unsigned char, 256>;

constexpr Table MakeUpper() {
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  for (int i = 'a'; i <= 'z'; ++i) t[i] = static_cast<unsigned char>(i - 32);
  // The accented lower-case letters lie 32 above their capitals, except that 0xF7 is the division
  // sign and its counterpart 0xD7 the multiplication sign. 0xDF (ß) lies just before the range and
  // stays.
  for (int i = 0xE0; i <= 0xFE; ++i)
    if (i != 0xF7) t[i] = static_cast<unsigned char>(i - 32);
  // These four pairs are not 32 apart and need entries of their own.
  t[0x9A] = 0x8A;  // š
  t[0x9C] = 0x8C;  // œ
  t[0x9E] = 0x8E;  // ž
  t[0xFF] = 0x9F;  // ÿ
  return t;
}

constexpr Table MakeLower() {
  const Table up = MakeUpper();
  Table t{};
  for (int i = 0; i < 256; ++i) t[i] = static_cast<unsigned char>(i);
  // Inverts the upper-case table: 0xE4 maps up to 0xC4, so 0xC4 maps down to 0xE4. No two letters
  // share a capital, so no entry is overwritten.
  for (int i = 0; i < 256; ++i)
    if (up[i] != i) t[up[i]] = static_cast<unsigned char>(i);
  return t;
}

constexpr Table kUpper = MakeUpper();
constexpr Table kLower = MakeLower();

struct Key {
  std::uint16_t primary = 0;  // symbols 0..255, digits 256.., letters 300..
  std::uint8_t accent = 0;
  std::uint8_t lowerFirst = 0;  // 0 lower or caseless, 1 upper
};

// The ranges must not overlap, as they put symbols (up to 255) before digits (256 to 265) before
// letters (from 300).
constexpr std::uint16_t kDigitBase = 256;
constexpr std::uint16_t kLetterBase = 300;

constexpr std::uint16_t Letter(char base) { return static_cast<std::uint16_t>(kLetterBase + (base - 'A')); }

// Base letter and accent of the upper-case letters above 0x7F.
struct Accented {
  unsigned char code;
  char base;
  std::uint8_t accent;
};
// Accent numbers only matter by their order among equal base letters; the same mark has the same
// number, such as 5 in Ä, Ö and Ü. Æ and Œ count as a single A or O with accent 7, not as two
// letters.
constexpr Accented kAccented[] = {
    {0x8A, 'S', 12}, {0x8C, 'O', 7},  {0x8E, 'Z', 12}, {0x9F, 'Y', 5},  {0xC0, 'A', 1},  {0xC1, 'A', 2},
    {0xC2, 'A', 3},  {0xC3, 'A', 4},  {0xC4, 'A', 5},  {0xC5, 'A', 6},  {0xC6, 'A', 7},  {0xC7, 'C', 8},
    {0xC8, 'E', 1},  {0xC9, 'E', 2},  {0xCA, 'E', 3},  {0xCB, 'E', 5},  {0xCC, 'I', 1},  {0xCD, 'I', 2},
    {0xCE, 'I', 3},  {0xCF, 'I', 5},  {0xD0, 'D', 9},  {0xD1, 'N', 4},  {0xD2, 'O', 1},  {0xD3, 'O', 2},
    {0xD4, 'O', 3},  {0xD5, 'O', 4},  {0xD6, 'O', 5},  {0xD8, 'O', 10}, {0xD9, 'U', 1},  {0xDA, 'U', 2},
    {0xDB, 'U', 3},  {0xDC, 'U', 5},  {0xDD, 'Y', 2},
};

constexpr std::array<Key, 256> MakeKeys() {
  std::array<Key, 256> k{};
  for (int i = 0; i < 256; ++i) k[i].primary = static_cast<std::uint16_t>(i);
  for (int i = '0'; i <= '9'; ++i) k[i].primary = static_cast<std::uint16_t>(kDigitBase + (i - '0'));
  for (int i = 'A'; i <= 'Z'; ++i) {
    k[i].primary = Letter(static_cast<char>(i));
    k[i].lowerFirst = 1;
    k[i + 32].primary = Letter(static_cast<char>(i));
  }
  // Must run after the first loop, whose plain byte codes it replaces for these letters. The
  // lower-case partner comes from kLower, so only capitals need a row in the table.
  for (const Accented& a : kAccented) {
    k[a.code] = Key{Letter(a.base), a.accent, 1};
    k[kLower[a.code]] = Key{Letter(a.base), a.accent, 0};
  }
  constexpr auto kThorn = static_cast<std::uint16_t>(Letter('Z') + 1);  // Þ after Z
  k[0xDE] = Key{kThorn, 0, 1};
  k[0xFE] = Key{kThorn, 0, 0};
  // ß is one S with an accent: "Maß" follows "Mas" on the accent level, but precedes "Mass"
  // because it is shorter.
  k[0xDF] = Key{Letter('S'), 11, 0};     // ß
  k[0x83] = Key{Letter('F'), 13, 0};     // ƒ
  return k;
}

constexpr std::array<Key, 256> kKeys = MakeKeys();

// The cast matters where char is signed: bytes above 0x7F would otherwise index before the table.
const Key& KeyOf(char c) { return kKeys[static_cast<unsigned char>(c)]; }

template <class Level>
int CompareLevel(std::string_view a, std::string_view b, Level level) {
  // When the common length is equal, the shorter text comes first. This can only happen on the
  // primary level, since texts of different length never get past it.
  const std::size_t n = a.size() < b.size() ? a.size() : b.size();
  for (std::size_t i = 0; i < n; ++i) {
    const int x = level(KeyOf(a[i]));
    const int y = level(KeyOf(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

// For "A" and "ä" the primary keys are equal, then accent 0 against 5 gives -1; the case level is
// never reached, although "A" alone sorts after "a".
int Compare(std::string_view a, std::string_view b, bool withCase) {
  if (int r = CompareLevel(a, b, [](const Key& k) { return static_cast<int>(k.primary); })) return r;
  if (int r = CompareLevel(a, b, [](const Key& k) { return static_cast<int>(k.accent); })) return r;
  if (!withCase) return 0;
  return CompareLevel(a, b, [](const Key& k) { return static_cast<int>(k.lowerFirst); });
}

}  // namespace

char AnsiUpCase(char c) { return static_cast<char>(kUpper[static_cast<unsigned char>(c)]); }
char AnsiLoCase(char c) { return static_cast<char>(kLower[static_cast<unsigned char>(c)]); }

std::string AnsiUpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiUpCase(c);
  return r;
}

std::string AnsiLowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = AnsiLoCase(c);
  return r;
}

int AnsiCompareStr(std::string_view a, std::string_view b) { return Compare(a, b, true); }
int AnsiCompareText(std::string_view a, std::string_view b) { return Compare(a, b, false); }
bool AnsiSameText(std::string_view a, std::string_view b) { return Compare(a, b, false) == 0; }

std::size_t AnsiPosText(std::string_view sub, std::string_view s, std::size_t offset) {
  // The length test also keeps the unsigned s.size() - sub.size() in the loop from wrapping. An
  // offset behind the last possible start just skips the loop.
  if (sub.empty() || offset == 0 || offset > s.size() || sub.size() > s.size()) return 0;
  for (std::size_t i = offset - 1; i <= s.size() - sub.size(); ++i) {
    std::size_t k = 0;
    while (k < sub.size() && AnsiUpCase(s[i + k]) == AnsiUpCase(sub[k])) ++k;
    if (k == sub.size()) return i + 1;
  }
  return 0;
}

}  // namespace rtl
