// Windows-1252 <-> UTF-8 / UTF-16 and the text-file reader and writer.
// The 1252 upper half differs from Latin-1 only in 0x80..0x9F, so one
// 32-entry table carries the whole code page; everything else maps 1:1.
#include "rtl/encoding.h"

#include <array>
#include <fstream>

#include "rtl/exceptions.h"
#include "rtl/file_replace.h"

namespace rtl {

namespace {

// Code points of the bytes 0x80..0x9F; the unassigned five map to themselves.
constexpr std::array<char16_t, 32> kHigh = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021,  // 80..87
    0x02C6, 0x2030, 0x0160, 0x2039, 0x0152, 0x008D, 0x017D, 0x008F,  // 88..8F
    0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022, 0x2013, 0x2014,  // 90..97
    0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,  // 98..9F
};

// Puts six bits into each continuation byte and the rest into the lead byte. The euro sign 0x20AC
// becomes E2 82 AC.
void AppendUtf8(std::string& out, char32_t cp) {
  if (cp < 0x80) {
    out.push_back(static_cast<char>(cp));
  } else if (cp < 0x800) {
    out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  } else {  // every 1252 character lies in the BMP
    out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
    out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
    out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
  }
}

// One decoded unit of UTF-8 (see encoding.h for what a unit is).
struct Utf8Unit {
  char32_t codePoint = 0;
  // At least 1 even for an invalid unit, so loops that advance by length always move on.
  std::size_t length = 1;
  bool valid = false;
};

// i must lie inside s, since the lead byte is read without a check. The lead byte sets how many
// continuation bytes are needed and the smallest code point that length may encode.
Utf8Unit DecodeUtf8(std::string_view s, std::size_t i) {
  const auto lead = static_cast<unsigned char>(s[i]);
  if (lead < 0x80) return {lead, 1, true};
  std::size_t need = 0;
  char32_t cp = 0;
  char32_t minimum = 0;
  if (lead >= 0xC0 && lead <= 0xDF) {
    need = 1, cp = lead & 0x1F, minimum = 0x80;
  } else if (lead >= 0xE0 && lead <= 0xEF) {
    need = 2, cp = lead & 0x0F, minimum = 0x800;
  } else if (lead >= 0xF0 && lead <= 0xF7) {
    need = 3, cp = lead & 0x07, minimum = 0x10000;
  } else {
    return {};  // continuation byte without lead, or F8..FF
  }
  std::size_t n = 1;
  // Stops at the first byte that is not a continuation, so a broken sequence does not swallow what
  // follows. E2 82 41 gives an invalid unit of two bytes, and 41 is then decoded as the letter A.
  while (n <= need && i + n < s.size() && (static_cast<unsigned char>(s[i + n]) & 0xC0) == 0x80) {
    cp = (cp << 6) | (static_cast<unsigned char>(s[i + n]) & 0x3F);
    ++n;
  }
  // Refuses cut-off sequences, overlong forms such as C0 80 (value 0, below the minimum 0x80),
  // surrogates and values past 0x10FFFF. The length still covers the bytes consumed, so each such
  // unit is skipped as a whole.
  const bool valid = n == need + 1 && cp >= minimum && cp <= 0x10FFFF &&
                     !(cp >= 0xD800 && cp <= 0xDFFF);
  return {cp, n, valid};
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// Exception texts carry the path in 1252; characters outside that code page show as question
// marks.
std::string PathText(const std::filesystem::path& path) { return utf8ToCp1252(path.string()); }

}  // namespace

char32_t cp1252ToCodePoint(unsigned char byte) {
  if (byte >= 0x80 && byte <= 0x9F) return kHigh[byte - 0x80];
  return byte;
}

char codePointToCp1252(char32_t codePoint) {
  // 0x80..0x9F is left out because those bytes mostly stand for other characters. The table search
  // below still maps 0x81 to itself, while 0x80, whose byte is the euro sign, ends as '?'.
  if (codePoint < 0x80 || (codePoint >= 0xA0 && codePoint <= 0xFF)) {
    return static_cast<char>(codePoint);
  }
  for (std::size_t i = 0; i < kHigh.size(); ++i) {
    if (kHigh[i] == codePoint) return static_cast<char>(0x80 + i);
  }
  return '?';
}

std::string cp1252ToUtf8(std::string_view text) {
  std::string out;
  // Only a starting size: a byte from the upper half grows to two or three bytes.
  out.reserve(text.size());
  for (char c : text) AppendUtf8(out, cp1252ToCodePoint(static_cast<unsigned char>(c)));
  return out;
}

std::string utf8ToCp1252(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    const Utf8Unit u = DecodeUtf8(text, i);
    // One question mark replaces a whole invalid unit, not each of its bytes.
    out.push_back(u.valid ? codePointToCp1252(u.codePoint) : '?');
    i += u.length;
  }
  return out;
}

std::u16string cp1252ToUtf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  for (char c : text) {
    // Every 1252 character fits one UTF-16 unit, so the result has as many units as the text has
    // bytes.
    out.push_back(static_cast<char16_t>(cp1252ToCodePoint(static_cast<unsigned char>(c))));
  }
  return out;
}

std::string utf16ToCp1252(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    // Skipping the second half makes a pair yield one question mark instead of two. A high
    // surrogate at the very end has no partner and falls to the next branch.
    if (IsHighSurrogate(u) && i + 1 < text.size() && IsLowSurrogate(text[i + 1])) {
      ++i;  // a pair lies beyond the BMP, which 1252 never reaches
      out.push_back('?');
    } else if (IsHighSurrogate(u) || IsLowSurrogate(u)) {
      out.push_back('?');
    } else {
      out.push_back(codePointToCp1252(u));
    }
  }
  return out;
}

// Stops at the first invalid unit; empty input counts as valid.
bool isValidUtf8(std::string_view bytes) {
  for (std::size_t i = 0; i < bytes.size();) {
    const Utf8Unit u = DecodeUtf8(bytes, i);
    if (!u.valid) return false;
    i += u.length;
  }
  return true;
}

std::string readTextFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw FOpenError(PathText(path));
  std::string bytes;
  char buffer[65536];
  // The last, shorter block makes read fail although bytes arrived, so gcount must be tested as
  // well or the tail would be lost. A file of 70000 bytes arrives as 65536 and then 4464.
  while (in.read(buffer, sizeof buffer) || in.gcount() > 0) {
    bytes.append(buffer, static_cast<std::size_t>(in.gcount()));
  }
  if (in.bad()) throw FOpenError(PathText(path));  // e.g. a directory

  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  std::string_view body = bytes;
  if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
  // The encoding is judged from the content: valid UTF-8 is converted, anything else is taken to
  // be 1252 already. Plain ASCII comes out the same either way. A lone E9 before a letter is
  // invalid UTF-8, so such text is returned unconverted.
  if (isValidUtf8(body)) return utf8ToCp1252(body);
  return bytes;
}

void writeTextFile(const std::filesystem::path& path, std::string_view text) {
  // The file is written as UTF-8 without a byte order mark. Every 1252 byte has its own code
  // point, so readTextFile turns the written bytes back into the same text.
  if (!ReplaceFileAtomically(path, cp1252ToUtf8(text), 0666)) throw FCreateError(PathText(path));
}

}  // namespace rtl
