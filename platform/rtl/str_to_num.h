// Texts to numbers: StrToFloat (blanks around, sign, digits with only the
// settings' decimal separator, optional exponent) and StrToInt/StrToInt64
// (decimal, "$" or "0x" hexadecimal). Errors are EConvertError with the
// table's texts; Try forms return false instead. No C locale involved.
#pragma once

#include <cstdint>
#include <string_view>

#include "rtl/format_settings.h"

namespace rtl {

bool TryStrToFloat(std::string_view s, double& result, const FormatSettings& fs);
bool TryStrToFloat(std::string_view s, double& result);
double StrToFloat(std::string_view s, const FormatSettings& fs);
double StrToFloat(std::string_view s);

bool TryStrToInt(std::string_view s, std::int32_t& result);
std::int32_t StrToInt(std::string_view s);
std::int32_t StrToIntDef(std::string_view s, std::int32_t def);
bool TryStrToInt64(std::string_view s, std::int64_t& result);
std::int64_t StrToInt64(std::string_view s);

}  // namespace rtl
