// KXLIB_STR: truth values from and to text, and the compact date and time
// texts used for file names, keys and logs.
#pragma once

#include <string>
#include <string_view>

#include "rtl/datetime.h"

namespace kx {

using rtl::TDateTime;

// True when the trimmed text is, ignoring ASCII case, one of yes, true, ja,
// on, pass, 1, -1, ein, wahr, active, aktiv, IO, I.O., OK; false otherwise.
bool istrue(std::string_view text);
// The display texts of State().Str; defaults "true" / "false".
std::string Bool2str(bool b);
// "pass" / "fail" by default.
std::string Bool2Passfail(bool b);
// "aktiv" / "inaktiv" by default.
std::string Bool2aktiv(bool b);
// "ja" / "nein" by default.
std::string Bool2LocStr(bool b);
// "ein" / "aus" by default.
std::string Bool2ONOFF(bool b);
// Bool2LocStr when State().Str.uselocalizedBoolean is set, else Bool2str.
std::string booltoStr(bool b);
// "1" / "0".
std::string bool2IntChar(bool b);
// 1 / 0.
int Bool2Int(bool b);
// "0" for true, "1" for false: the reverse of bool2IntChar.
std::string efc(bool b);
// t when b, else f.
std::string strbool(bool b, std::string_view f, std::string_view t);
// t when b, else f.
int intbool(bool b, int f, int t);
// Whether the character at position p (from 1) is one of 1 J T Y j t y;
// false for p outside the text.
bool testbitString(std::string_view text, int p);

// The digits of the decoded value; a value outside the representable years
// writes zeros.
std::string DateToDateString(TDateTime value);          // ddmmyyyy
std::string DateToYYYYMMDD(TDateTime value);            // yyyymmdd
std::string DateTimeToDateTimestring(TDateTime value);  // yymmddhhnnss
// "yy.mm.dd hh:nn:ss" for values from 1.0 on, else "hh:nn:ss:zzz"; the time
// separator of rtl::GlobalFormatSettings() stands for ":".
std::string Time2Str(TDateTime value);

// yyyymmdd, or yymmdd read as 20yymmdd, cut at fixed positions of the
// untrimmed text; the default for "", blanks, "0", "000000", "00000000" and
// anything that is no valid date.
TDateTime strtodate(std::string_view text);     // default 31 Dec 2099
// hhmmss cut at fixed positions; 0 (midnight) for anything that is no valid time.
TDateTime strtotime(std::string_view text);     // default 0
// The global settings' date and time form, else dd.mm.yyyy hh:nn:ss; the
// current time when neither reads.
TDateTime str2datetime(std::string_view text);  // default: now

}  // namespace kx
