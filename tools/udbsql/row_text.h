// The text of a result: a header of tab-separated "name:TYPE" items and one
// line per row of tab-separated values, UTF-8. Other programs compare this
// output byte for byte, so every value kind has exactly one form, independent
// of the locale and the format settings.
#pragma once

#include <string>

namespace ds {
class TDataSet;
class TField;
}  // namespace ds

namespace udbsql {

// The field's name and the engine's SQL type name, with "(size)" for STRING,
// BYTES and WIDESTRING: "Name:STRING(40)".
std::string HeaderItem(const ds::TField& field);
// The header items of the dataset's fields, tab-separated, without line end.
std::string HeaderLine(ds::TDataSet& dataset);

// The field's value in the current record: NULL; texts with "\\", "\t", "\n"
// and "\r" escaped; integers in decimal; Float and Currency as FloatToStr
// with "."; True or False; yyyy-mm-dd, hh:nn:ss.zzz, yyyy-mm-dd hh:nn:ss.zzz;
// BLOB, Graphic and Bytes as "0x" and lower-case hexadecimal digits.
std::string ValueText(const ds::TField& field);
// The values of the current record, tab-separated, without line end.
std::string RowLine(ds::TDataSet& dataset);

}  // namespace udbsql
