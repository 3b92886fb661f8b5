// KXLIB_STR: truth values from and to text, and the compact date and time
// texts used for file names, keys and logs.
#pragma once

#include <string>
#include <string_view>

#include "rtl/datetime.h"

namespace kx {

using rtl::TDateTime;

bool istrue(std::string_view text);
std::string Bool2str(bool b);
std::string Bool2Passfail(bool b);
std::string Bool2aktiv(bool b);
std::string Bool2LocStr(bool b);
std::string Bool2ONOFF(bool b);
std::string booltoStr(bool b);
std::string bool2IntChar(bool b);
int Bool2Int(bool b);
std::string efc(bool b);
std::string strbool(bool b, std::string_view f, std::string_view t);
int intbool(bool b, int f, int t);
bool testbitString(std::string_view text, int p);

std::string DateToDateString(TDateTime value);          // ddmmyyyy
std::string DateToYYYYMMDD(TDateTime value);            // yyyymmdd
std::string DateTimeToDateTimestring(TDateTime value);  // yymmddhhnnss
std::string Time2Str(TDateTime value);

TDateTime strtodate(std::string_view text);     // default 31 Dec 2099
TDateTime strtotime(std::string_view text);     // default 0
TDateTime str2datetime(std::string_view text);  // default: now

}  // namespace kx
