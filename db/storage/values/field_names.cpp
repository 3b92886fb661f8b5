// SplitFieldNames and IsIndexableFieldType.
#include "db/storage/values/field_names.h"

#include <string>

namespace db {

namespace {

// Cuts a field-name list into trimmed names in the caller's string list, and tells by type code
// whether an index may use a field. No state is kept between calls.
std::string_view Trim(std::string_view s) {
  // Trim as the platform does: every byte up to the blank counts as space.
  while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
  while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
  return s;
}

}  // namespace

std::int32_t SplitFieldNames(std::string_view text, rtl::TStringList& list) {
  list.Clear();
  std::size_t start = 0;
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(";,", start);
    const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
    const std::string_view name = Trim(part);
    // Empty parts are dropped here: "a;,b" gives a and b, and a trailing separator adds nothing.
    if (!name.empty()) list.Add(std::string(name));
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return list.Count();
}

bool IsIndexableFieldType(TFieldType fieldType) {
  return (fieldType >= 1 && fieldType <= 11) || fieldType == 24 || fieldType == 25;
}

}  // namespace db
