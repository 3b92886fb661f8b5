// Header and value texts of a result row.
#include "row_text.h"

#include <cstdint>
#include <cstdio>
#include <vector>

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "db/storage/values/typed_value.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace udbsql {
namespace {

// UTF-8 text with the four control escapes.
std::string Escaped(const std::string& utf8) {
  // Working byte by byte suits UTF-8, because the bytes of multi-byte characters are 0x80 or
  // higher and fall to the default case. The backslash is escaped as well, so that a real tab,
  // written as \t, stays distinct from a backslash followed by the letter t, written as \\t.
  std::string out;
  out.reserve(utf8.size());
  for (char c : utf8) {
    switch (c) {
      case '\\': out += "\\\\"; break;
      case '\t': out += "\\t"; break;
      case '\n': out += "\\n"; break;
      case '\r': out += "\\r"; break;
      default: out += c;
    }
  }
  return out;
}

std::string Hex(const std::string& bytes) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string out = "0x";
  // The byte is read as unsigned so that the shift gives an index from 0 to 15: 0xAF yields "a",
  // then "f". Empty input leaves just "0x".
  for (unsigned char b : bytes) {
    out += kDigits[b >> 4];
    out += kDigits[b & 15];
  }
  return out;
}

// Pads with zeros to at least `width` characters: 7 with width 3 gives "007", while a longer
// number is printed whole.
std::string Padded(int value, int width) {
  char buffer[16];
  std::snprintf(buffer, sizeof buffer, "%0*d", width, value);
  return buffer;
}

std::string DateText(rtl::TDateTime value) {
  const rtl::DateParts d = rtl::DecodeDate(value);
  return Padded(d.Year, 4) + "-" + Padded(d.Month, 2) + "-" + Padded(d.Day, 2);
}

std::string TimeText(rtl::TDateTime value) {
  const rtl::TimeParts t = rtl::DecodeTime(value);
  return Padded(t.Hour, 2) + ":" + Padded(t.Min, 2) + ":" + Padded(t.Sec, 2) + "." + Padded(t.MSec, 3);
}

// A WideString's characters straight from the native form, so characters
// Windows-1252 cannot hold survive.
std::string WideText(const ds::TField& field) {
  // The buffer spans the field's whole data size; when GetData returns false the text is empty.
  std::vector<unsigned char> buffer(static_cast<std::size_t>(field.DataSize()), 0);
  if (!field.GetData(buffer.data())) return {};
  std::u16string text;
  // Units are two bytes, low byte first, and the text ends at the first zero unit or at the end of
  // the buffer. The bound on i + 1 leaves out an odd last byte.
  for (std::size_t i = 0; i + 1 < buffer.size(); i += 2) {
    const auto c = static_cast<char16_t>(buffer[i] | (buffer[i + 1] << 8));
    if (c == 0) break;
    text.push_back(c);
  }
  std::string utf8;
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    // A high surrogate followed by a low one forms a single code point: D83D DE00 gives 0x10000 +
    // 0xF400 + 0x200 = 0x1F600. The extra increment skips the low half, which would otherwise be
    // taken for a lone surrogate.
    if (cp >= 0xD800 && cp < 0xDC00 && i + 1 < text.size() && text[i + 1] >= 0xDC00 && text[i + 1] < 0xE000) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp < 0xE000) {
      cp = 0xFFFD;  // a lone surrogate
    }
    // The ranges select one to four UTF-8 bytes, six payload bits in each continuation byte:
    // 0x20AC takes the three-byte branch and becomes E2 82 AC.
    if (cp < 0x80) {
      utf8 += static_cast<char>(cp);
    } else if (cp < 0x800) {
      utf8 += static_cast<char>(0xC0 | (cp >> 6));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      utf8 += static_cast<char>(0xE0 | (cp >> 12));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      utf8 += static_cast<char>(0xF0 | (cp >> 18));
      utf8 += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      utf8 += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      utf8 += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }
  return utf8;
}

}  // namespace

std::string HeaderItem(const ds::TField& field) {
  // Stays "UNKNOWN" when no row of the type table has the field's code.
  std::string type = "UNKNOWN";
  for (const db::TFieldTypeInfo& row : db::FieldTypeTable()) {
    if (row.Code == field.DataType()) type = row.SQLName;
  }
  if (field.DataType() == ds::ftString || field.DataType() == ds::ftBytes || field.DataType() == ds::ftWideString)
    type += "(" + std::to_string(field.Size()) + ")";
  return rtl::cp1252ToUtf8(field.FieldName()) + ":" + type;
}

std::string HeaderLine(ds::TDataSet& dataset) {
  std::string line;
  for (int i = 0; i < dataset.Fields().Count(); ++i) {
    // The tab goes before each item but the first, so the line has no trailing tab; RowLine does
    // the same, which keeps values under their headers.
    if (i > 0) line += '\t';
    line += HeaderItem(dataset.Fields()[i]);
  }
  return line;
}

std::string ValueText(const ds::TField& field) {
  // Tested before the type, so a null of any type prints NULL, whereas an empty string prints as
  // nothing between its tabs.
  if (field.IsNull()) return "NULL";
  switch (field.DataType()) {
    case ds::ftString:
    case ds::ftMemo:
    case ds::ftFmtMemo: return Escaped(rtl::cp1252ToUtf8(field.AsString()));
    case ds::ftWideString: return Escaped(WideText(field));
    case ds::ftSmallint:
    case ds::ftInteger:
    case ds::ftWord:
    case ds::ftAutoInc:
    case ds::ftLargeint: return std::to_string(field.AsLargeInt());
    case ds::ftFloat:
    case ds::ftCurrency:
    case ds::ftBCD: {
      // A copy of the global settings is changed, so the fixed "." affects this call and leaves
      // the program's own settings alone.
      rtl::FormatSettings point = rtl::GlobalFormatSettings();
      point.DecimalSeparator = '.';
      return rtl::FloatToStr(field.AsFloat(), point);
    }
    case ds::ftBoolean: return field.AsBoolean() ? "True" : "False";
    case ds::ftDate: return DateText(field.AsDateTime());
    case ds::ftTime: return TimeText(field.AsDateTime());
    case ds::ftDateTime: return DateText(field.AsDateTime()) + " " + TimeText(field.AsDateTime());
    case ds::ftBlob:
    case ds::ftGraphic:
    case ds::ftBytes:
    // The raw bytes go to Hex without the Windows-1252 conversion used for texts, which would
    // change bytes above 0x7F.
    case ds::ftVarBytes: return Hex(field.AsString());
    default: return Escaped(rtl::cp1252ToUtf8(field.AsString()));
  }
}

std::string RowLine(ds::TDataSet& dataset) {
  std::string line;
  for (int i = 0; i < dataset.Fields().Count(); ++i) {
    if (i > 0) line += '\t';
    line += ValueText(dataset.Fields()[i]);
  }
  return line;
}

}  // namespace udbsql
