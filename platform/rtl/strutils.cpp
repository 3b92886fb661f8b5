// Basic text routines on Windows-1252 byte strings.
#include "rtl/strutils.h"

#include <algorithm>

namespace rtl {

// Provides byte-wise case folding, trimming, comparison, searching and integer formatting without
// consulting a locale. The functions keep no state and return new strings or plain numbers.
// Case-insensitive comparison and search both fold through UpCase, so they agree on which letters
// are equal. Positions are turned from 1-based to 0-based on entry and back on return, which
// leaves 0 free to mean "not found".
std::string UpperCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = UpCase(c);
  return r;
}

std::string LowerCase(std::string_view s) {
  std::string r(s);
  for (char& c : r) c = LoCase(c);
  return r;
}

std::string TrimLeft(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsTrimChar(s[i])) ++i;
  return std::string(s.substr(i));
}

std::string TrimRight(std::string_view s) {
  std::size_t n = s.size();
  while (n > 0 && IsTrimChar(s[n - 1])) --n;
  return std::string(s.substr(0, n));
}

std::string Trim(std::string_view s) {
  std::size_t i = 0;
  while (i < s.size() && IsTrimChar(s[i])) ++i;
  // Stopping at i keeps n - i from wrapping around when the text is all blanks; the result is then
  // empty.
  std::size_t n = s.size();
  while (n > i && IsTrimChar(s[n - 1])) --n;
  return std::string(s.substr(i, n - i));
}

int CompareStr(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Compared unsigned, so codes from 128 up sort after ASCII even where char is signed.
    const auto x = static_cast<unsigned char>(a[i]);
    const auto y = static_cast<unsigned char>(b[i]);
    if (x != y) return x < y ? -1 : 1;
  }
  // With a common prefix the shorter text comes first: "ab" before "abc".
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

int CompareText(std::string_view a, std::string_view b) {
  const std::size_t n = std::min(a.size(), b.size());
  for (std::size_t i = 0; i < n; ++i) {
    // Folding upwards decides where the characters between "Z" and "a" sort: "_" (95) comes after
    // "B" (66), though it is below "b" (98).
    const auto x = static_cast<unsigned char>(UpCase(a[i]));
    const auto y = static_cast<unsigned char>(UpCase(b[i]));
    if (x != y) return x < y ? -1 : 1;
  }
  return a.size() == b.size() ? 0 : (a.size() < b.size() ? -1 : 1);
}

bool SameText(std::string_view a, std::string_view b) {
  return a.size() == b.size() && CompareText(a, b) == 0;
}

std::size_t Pos(std::string_view sub, std::string_view s, std::size_t offset) {
  if (sub.empty() || offset == 0 || offset > s.size()) return 0;
  // Pos("b", "abcb", 3) searches from index 2, finds index 3 and returns 4.
  const std::size_t p = s.find(sub, offset - 1);
  return p == std::string_view::npos ? 0 : p + 1;
}

std::size_t PosText(std::string_view sub, std::string_view s, std::size_t offset) {
  if (sub.empty() || offset == 0 || offset > s.size() || sub.size() > s.size()) return 0;
  // Adding the length to i avoids an unsigned subtraction that could wrap.
  for (std::size_t i = offset - 1; i + sub.size() <= s.size(); ++i) {
    std::size_t k = 0;
    while (k < sub.size() && UpCase(s[i + k]) == UpCase(sub[k])) ++k;
    if (k == sub.size()) return i + 1;
  }
  return 0;
}

std::string Copy(std::string_view s, long long index, long long count) {
  // The count is not reduced by the clamping: Copy("abc", -1, 2) gives "ab".
  if (index < 1) index = 1;
  if (count <= 0 || index > static_cast<long long>(s.size())) return {};
  const auto start = static_cast<std::size_t>(index - 1);
  const auto avail = s.size() - start;
  // Comparing with what is left, rather than adding count to start, keeps very large counts from
  // overflowing.
  const auto len = static_cast<unsigned long long>(count) < avail
                       ? static_cast<std::size_t>(count)
                       : avail;
  return std::string(s.substr(start, len));
}

std::string IntToStr(long long value) {
  // Written by hand: no C locale may take part in number texts.
  const bool negative = value < 0;
  // Negated as unsigned because the lowest int64 has no positive counterpart.
  unsigned long long u = negative ? 0ULL - static_cast<unsigned long long>(value)
                                  : static_cast<unsigned long long>(value);
  char buf[24];
  int i = sizeof buf;
  // Runs at least once, so 0 gives "0". Digits fill the buffer from its end, and 24 bytes hold the
  // longest case of 19 digits and a sign.
  do {
    buf[--i] = static_cast<char>('0' + u % 10);
    u /= 10;
  } while (u != 0);
  if (negative) buf[--i] = '-';
  return std::string(buf + i, buf + sizeof buf);
}

std::string IntToHex(long long value, int digits) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  unsigned long long u = static_cast<unsigned long long>(value);
  std::string r;
  do {
    r.push_back(kHex[u & 15]);
    u >>= 4;
  } while (u != 0);
  while (static_cast<int>(r.size()) < digits) r.push_back('0');
  // Digits were collected lowest first and the padding after them: 10 with 4 digits is "A000"
  // before the reversal and "000A" after it.
  std::reverse(r.begin(), r.end());
  return r;
}

}  // namespace rtl
