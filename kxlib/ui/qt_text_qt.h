// Texts at the Qt edge: QString is UTF-16, the library's texts are
// Windows-1252 (a character 1252 lacks becomes "?").
#pragma once

#include <QString>
#include <string>
#include <string_view>

#include "rtl/encoding.h"

namespace kx {

inline QString ToQ(std::string_view cp1252) {
  const std::u16string utf16 = rtl::cp1252ToUtf16(cp1252);
  return QString(reinterpret_cast<const QChar*>(utf16.data()), static_cast<qsizetype>(utf16.size()));
}

inline std::string FromQ(const QString& text) {
  return rtl::utf16ToCp1252(
      std::u16string_view(reinterpret_cast<const char16_t*>(text.utf16()), static_cast<std::size_t>(text.size())));
}

// Every "<BR>", in any letter case, replaced by CR LF.
std::string BrToLineBreak(std::string_view text);

}  // namespace kx
