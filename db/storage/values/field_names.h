// Small helpers about fields that the storage engine shares with the
// database components: splitting a field-name list and the field types an
// index may use.
#pragma once

#include <cstdint>
#include <string_view>

#include "db/storage/values/typed_value.h"
#include "rtl/string_list.h"

namespace db {

// Splits at ";" and "," (a run of separators counts once) into trimmed
// names in list (emptied first); the number of names.
std::int32_t SplitFieldNames(std::string_view text, rtl::TStringList& list);
// Field types 1 to 11 and 24 to 25.
bool IsIndexableFieldType(TFieldType fieldType);

}  // namespace db
