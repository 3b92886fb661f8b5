// Format: the platform's printf-like text builder.
// Specifiers %[index:][-][width][.precision]type with d u x (integers),
// e f g n m (floats, with the given FormatSettings), s (text) and %%.
// A missing or mismatching argument raises EConvertError.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <variant>

#include "rtl/format_settings.h"

namespace rtl {

using FormatArg = std::variant<std::int64_t, double, std::string>;

std::string Format(std::string_view format, std::initializer_list<FormatArg> args,
                   const FormatSettings& fs);
std::string Format(std::string_view format, std::initializer_list<FormatArg> args);

}  // namespace rtl
