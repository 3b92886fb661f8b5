// Booleans as text: StrToBool and BoolToStr with the platform's words
// "True" and "False" and its numeric form (-1 and 0).
#pragma once

#include <string>
#include <string_view>

#include "rtl/format_settings.h"

namespace rtl {

// "True"/"False" ignoring case, or a number (with the settings' decimal
// separator): 0 is false, any other true. False when s is neither.
bool TryStrToBool(std::string_view s, bool& result, const FormatSettings& fs);
// TryStrToBool or EConvertError "'s' ist kein gültiger boolescher Wert".
bool StrToBool(std::string_view s, const FormatSettings& fs);
// "True"/"False" with useBoolStrs, else "-1"/"0".
std::string BoolToStr(bool b, bool useBoolStrs = false);

}  // namespace rtl
