// Parameter substitution: a ":name" token becomes a finished literal token
// carrying the parameter's value in its own type (ParamValue, FromParam
// set), which the parser turns into a constant. The token type says where
// the literal may stand; Text is only for messages. Nothing of a value is
// scanned again, and no value is ever a name, a keyword or a marker.
#pragma once

#include <string_view>

#include "db/sql/lex/token.h"

namespace ds {
class TParams;
}

namespace db {

// Fills `token` (its line and column kept) from the parameter `name` of
// `params`; a name not in the list raises the framework's
// "Parameter '%s' nicht gefunden". By the parameter's data type:
//   SmallInt, Integer, Word, AutoInc: tktInt, an Integer value;
//   LargeInt: tktInt, a LargeInt value;
//   Float, Currency, BCD: tktFloat, a Float value (the exact double); Text
//     with "." and 15 significant digits whatever the program's settings;
//   String, WideString (also in WideText), Date, Time, DateTime: tktQuotedString,
//     a value of that type; date and time texts in the program's formats;
//   BLOB, Memo, Graphic, formatted memo: tktQuotedString, a BLOB (type 15)
//     holding a copy of the bytes, null when empty;
//   Boolean: tktQuotedString, a Boolean value;
//   Bytes and untyped: tktQuotedString, a String of the value's text.
// A parameter without a value gives a null of that type.
void SubstituteParameter(TToken& token, std::string_view name, const ds::TParams& params);

}  // namespace db
