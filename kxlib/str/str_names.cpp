// str_names: identifier makers (checkname, checkstringindex), the password
// checksum crypt and the keyless byte scrambling encrypt/decrypt.
// The identifier makers share one walk over the text: "<" ... ">" stretches
// are skipped, the rest is upper-cased and reduced to 0-9, A-Z and "_", with
// umlauts and (for checkstringindex) special characters spelled out.
#include "kxlib/str/str_names.h"

#include <cstddef>

#include "rtl/strutils.h"

namespace kx {
namespace {

bool IsNameChar(char c) { return rtl::IsDigit(c) || rtl::IsAsciiUpper(c) || c == '_'; }

// Spelled-out German umlauts and sharp s; nullptr for every other byte.
const char* Umlaut(unsigned char b) {
  switch (b) {
    case 196: case 228: return "AE";  // Ä ä
    case 214: case 246: return "OE";  // Ö ö
    case 220: case 252: return "UE";  // Ü ü
    case 223: return "SS";            // ß
    default: return nullptr;
  }
}

// Spelling of the special characters checkstringindex keeps.
const char* SpecialChar(unsigned char b) {
  switch (b) {
    case '$': return "_DOL_";
    case '%': return "_PR_";
    case '&': return "_UND_";
    case '(': return "_KA_";
    case ')': return "_KZ_";
    case '*': return "_AST_";
    case '/': return "_DIV_";
    case '?': return "_FZ_";
    case '@': return "_AT_";
    case '[': return "_AA_";
    case ']': return "_AZ_";
    case '{': return "_SA_";
    case '}': return "_SZ_";
    case 128: return "_EUR_";  // €
    case 181: return "_MUE_";  // µ
    default: return Umlaut(b);
  }
}

// Appends c in its identifier form; `spell` gives the spelled-out bytes.
void AppendNameChar(std::string& r, char c, const char* (*spell)(unsigned char)) {
  const char u = rtl::UpCase(c);
  if (IsNameChar(u)) {
    r += u;
  } else if (const char* s = spell(static_cast<unsigned char>(c))) {
    r += s;
  }
}

}  // namespace

std::string checkname(std::string_view text) {
  std::string r;
  bool copying = true;
  for (char c : text) {
    if (c == '<') {
      copying = false;
    } else if (c == '>') {
      copying = true;
    } else if (copying) {
      AppendNameChar(r, c, Umlaut);
    }
  }
  return r;
}

std::string checkstringindex(std::string_view text) {
  const bool has_close = text.find('>') != std::string_view::npos;
  std::string r;
  bool copying = true;
  for (char c : text) {
    if (c == '<' && has_close) {
      copying = false;
    } else if (!copying) {
      if (c == '>') copying = true;
    } else if (c == '<') {
      r += "_KL_";
    } else if (c == '>') {
      r += "_GR_";
    } else {
      AppendNameChar(r, c, SpecialChar);
    }
  }
  return r;
}

std::int32_t crypt(std::string_view text) {
  const std::string t = rtl::UpperCase(rtl::Trim(text));
  std::uint32_t sum = 0;
  std::uint32_t p = 0;
  for (char c : t) sum += static_cast<unsigned char>(c) + ++p;
  return static_cast<std::int32_t>(sum);  // modulo 2^32 (C++20)
}

std::string encrypt(std::string_view text) {
  std::string r(text);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const auto c = static_cast<unsigned char>(static_cast<unsigned char>(r[i]) - (i + 1));
    r[i] = static_cast<char>(static_cast<unsigned char>((c >> 4) | (c << 4)));
  }
  return r;
}

std::string decrypt(std::string_view text) {
  std::string r(text);
  for (std::size_t i = 0; i < r.size(); ++i) {
    const auto b = static_cast<unsigned char>(r[i]);
    const auto c = static_cast<unsigned char>((b >> 4) | (b << 4));
    r[i] = static_cast<char>(static_cast<unsigned char>(c + (i + 1)));
  }
  return r;
}

}  // namespace kx
