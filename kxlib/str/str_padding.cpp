// str_padding: padding and cutting texts to a width, removing characters,
// showing control characters and the OEM <-> ANSI conversion.
// Widths are plain ints; every routine clamps them before touching sizes, so
// negative and huge values never reach size arithmetic.
#include "kxlib/str/str_padding.h"

#include <algorithm>
#include <cstddef>

#include "kxlib/str/codepage850.h"
#include "rtl/strutils.h"

namespace kx {
namespace {

// Width n as a size; 0 for n <= 0.
std::size_t Width(int n) { return n > 0 ? static_cast<std::size_t>(n) : 0; }

// `fill` appended (or put in front) until the text has n characters, then
// the first n characters.
std::string PadRight(std::string_view text, int n, char fill) {
  const std::size_t w = Width(n);
  std::string r(text.substr(0, w));
  r.resize(w, fill);
  return r;
}

std::string PadLeft(std::string_view text, int n, char fill) {
  const std::size_t w = Width(n);
  if (text.size() >= w) return std::string(text.substr(0, w));
  std::string r(w - text.size(), fill);
  r.append(text);
  return r;
}

std::string RemoveChar(std::string_view text, char c) {
  std::string r;
  r.reserve(text.size());
  for (char ch : text)
    if (ch != c) r.push_back(ch);
  return r;
}

// The characters SichtbareZeichen and OhneSteuerzeichen treat: codes below 32
// and above 128 (the euro sign) except µ, the German umlauts and ß.
bool IsVisibleControl(char c) {
  const auto b = static_cast<unsigned char>(c);
  if (b >= 32 && b <= 128) return false;
  switch (b) {
    case 181: case 196: case 214: case 220: case 223: case 228: case 246: case 252:
      return false;
    default:
      return true;
  }
}

// Converts up to the first byte 0; the rest of the text is dropped.
std::string ConvertUpToNul(std::string_view text, char (*convert)(char)) {
  const std::size_t end = std::min(text.find('\0'), text.size());
  std::string r(text.substr(0, end));
  for (char& c : r) c = convert(c);
  return r;
}

}  // namespace

std::string RPad(std::string_view text, int n) { return PadRight(text, n, '0'); }

std::string LPad(std::string_view text, int n) { return PadLeft(text, n, '0'); }

std::string Nullstring(std::string_view text, int n) { return PadLeft(rtl::Trim(text), n, '0'); }

std::string Extend(std::string_view text, int n) { return PadRight(text, n & 0xFF, ' '); }

std::string LExtend(std::string_view text, int n) { return PadLeft(text, n, ' '); }

std::string fillzero(std::string& text, int n) {
  const std::size_t w = Width(n);
  if (text.size() < w) {
    if (!text.empty() && rtl::IsAsciiLetter(text.front()))
      text.append(w - text.size(), '0');
    else
      text.insert(0, w - text.size(), '0');
  }
  return text;
}

std::string Chars(char c, int n) {
  return n >= 1 && n <= 3 ? std::string(static_cast<std::size_t>(n), c) : std::string();
}

std::string kurz(std::string_view text) {
  if (text.size() <= 20) return std::string(text);
  std::string r(text.substr(0, 3));
  r += "...";
  r.append(text.substr(text.size() - 14));
  return r;
}

std::string dotfname(std::string_view text, int n) {
  // Signed comparison: a negative n makes every text "longer".
  if (static_cast<long long>(text.size()) <= static_cast<long long>(n)) return std::string(text);
  std::string r = "...";
  if (n >= 4) r.append(text.substr(text.size() - static_cast<std::size_t>(n - 3)));
  return r;
}

std::string deleteblanks(std::string_view text) { return RemoveChar(text, ' '); }

std::string OhneLeerzeichen(std::string_view text) { return RemoveChar(text, ' '); }

std::string delete2blanks(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (c != ' ' || r.empty() || r.back() != ' ') r.push_back(c);
  return r;
}

void deleteleadingblanks(std::string& text) {
  text.erase(0, std::min(text.find_first_not_of(' '), text.size()));
}

void deleteEndingblanks(std::string& text) {
  const std::size_t last = text.find_last_not_of(' ');
  text.erase(last == std::string::npos ? 0 : last + 1);
}

std::string DeleteLeading0(std::string_view text) { return ZeichenAmAnfangLoeschen('0', text); }

std::string ZeichenAmAnfangLoeschen(char c, std::string_view text) {
  const std::size_t first = text.find_first_not_of(c);
  return first == std::string_view::npos ? std::string() : std::string(text.substr(first));
}

std::string ZeichenAmEndeLoeschen(char c, std::string_view text) {
  const std::size_t last = text.find_last_not_of(c);
  return last == std::string_view::npos ? std::string() : std::string(text.substr(0, last + 1));
}

std::string deleteSonder(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text)
    if (c == '-' || c == '_' || rtl::IsDigit(c) || rtl::IsAsciiLetter(c)) r.push_back(c);
  return r;
}

std::string deletesubstrings(std::string_view text, std::string_view part) {
  // Removing the first occurrence and searching again from the beginning
  // gives the same text as this single scan: an occurrence is recognised when
  // its last character arrives, and a removal only joins the kept characters
  // before it with those that follow, which are still to arrive.
  if (part.empty()) return std::string(text);
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    r.push_back(c);
    if (r.size() >= part.size() && r.back() == part.back() &&
        std::string_view(r).substr(r.size() - part.size()) == part)
      r.resize(r.size() - part.size());
  }
  return r;
}

std::string gereinigt(std::string_view text) { return " " + RemoveChar(text, '&'); }

std::string cleaned(std::string_view text) {
  if (!text.empty() && text.front() == '\'') text.remove_prefix(1);
  if (!text.empty() && text.back() == '\'') text.remove_suffix(1);
  return std::string(text);
}

bool IstLeer(std::string_view text) {
  return std::all_of(text.begin(), text.end(), rtl::IsTrimChar);
}

bool nichtLeer(std::string_view text) { return !IstLeer(text); }

std::string SichtbareZeichen(std::string_view text) {
  std::string r;
  r.reserve(text.size());
  for (char c : text) {
    if (IsVisibleControl(c)) {
      r += '<';
      r += rtl::IntToStr(static_cast<unsigned char>(c));
      r += '>';
    } else {
      r += c;
    }
  }
  return r;
}

std::string OhneSteuerzeichen(std::string_view text) {
  std::string r(text);
  for (char& c : r)
    if (IsVisibleControl(c)) c = ' ';
  return r;
}

std::string OEM2ANSI(std::string_view text) { return ConvertUpToNul(text, Cp850ToCp1252); }

std::string ANSI2OEM(std::string_view text) { return ConvertUpToNul(text, Cp1252ToCp850); }

std::string sonderansistring(std::string_view text) {
  std::string r = rtl::Trim(text);
  for (char& c : r) {
    switch (static_cast<unsigned char>(c)) {
      case 229: c = '$'; break;
      case 228: c = '#'; break;
      case 237: c = 'D'; break;
      default: break;
    }
  }
  return OEM2ANSI(r);
}

std::string Ansistring_(std::string_view text) { return sonderansistring(text); }

std::string strkonv(std::string_view text) { return sonderansistring(text); }

}  // namespace kx
