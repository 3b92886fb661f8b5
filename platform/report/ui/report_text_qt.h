// Text at the Qt edge of the report windows: the program's Windows-1252
// strings to and from QString, and the font a FontSpec names ("Arial" is
// drawn with the metric-compatible Liberation Sans).
#pragma once

#include <QByteArray>
#include <QFont>
#include <QString>
#include <string>
#include <string_view>

#include "report/template.h"
#include "rtl/encoding.h"

namespace report {

// Windows-1252 -> QString.
inline QString ToQ(std::string_view text) {
  const std::string utf8 = rtl::cp1252ToUtf8(text);
  return QString::fromUtf8(utf8.data(), static_cast<qsizetype>(utf8.size()));
}

// QString -> Windows-1252 ("?" for what it cannot hold).
inline std::string FromQ(const QString& text) { const QByteArray utf8 = text.toUtf8();
  return rtl::utf8ToCp1252(std::string_view(utf8.constData(), static_cast<std::size_t>(utf8.size()))); }

// The unhinted QFont of a FontSpec; its point size counts on the paint device used.
QFont ReportFont(const FontSpec& spec);

}  // namespace report
