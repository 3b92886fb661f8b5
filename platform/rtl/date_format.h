// Date-time texts: FormatDateTime with the classic specifiers, DateTimeToStr
// and friends, and the readers StrToDate/StrToTime/StrToDateTime that take
// numbers in the short date format's d/m/y order.
#pragma once

#include <string>
#include <string_view>

#include "rtl/format_settings.h"
#include "rtl/rtl_state.h"

namespace rtl {

// Specifiers: c d dd ddd dddd ddddd dddddd m mm mmm mmmm (minutes after h/hh)
// yy yyyy h hh n nn s ss z zzz t tt am/pm a/p ampm / : and "..." or '...'
// quoted text; anything else is copied. Never reads past the format's end.
std::string FormatDateTime(std::string_view format, TDateTime value, const FormatSettings& fs);
std::string FormatDateTime(std::string_view format, TDateTime value);

// Short date and long time; the time is left out at exactly midnight.
std::string DateTimeToStr(TDateTime value, const FormatSettings& fs);
std::string DateTimeToStr(TDateTime value);
std::string DateToStr(TDateTime value, const FormatSettings& fs);
std::string DateToStr(TDateTime value);
std::string TimeToStr(TDateTime value, const FormatSettings& fs);
std::string TimeToStr(TDateTime value);

// Readers; blanks around are ignored; a missing year is the current one,
// two-digit years follow the century window. EConvertError on failure.
bool TryStrToDate(std::string_view s, TDateTime& result, const FormatSettings& fs);
bool TryStrToTime(std::string_view s, TDateTime& result, const FormatSettings& fs);
bool TryStrToDateTime(std::string_view s, TDateTime& result, const FormatSettings& fs);
TDateTime StrToDate(std::string_view s, const FormatSettings& fs);
TDateTime StrToDate(std::string_view s);
TDateTime StrToTime(std::string_view s, const FormatSettings& fs);
TDateTime StrToTime(std::string_view s);
TDateTime StrToDateTime(std::string_view s, const FormatSettings& fs);
TDateTime StrToDateTime(std::string_view s);

}  // namespace rtl
