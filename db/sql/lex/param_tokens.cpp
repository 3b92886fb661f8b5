// Parameter values as literal tokens.
#include "db/sql/lex/param_tokens.h"

#include <cstring>
#include <memory>
#include <string>

#include "dataset/params.h"
#include "rtl/date_format.h"
#include "rtl/encoding.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace db {
namespace {

// A BLOB value (type 15) holding a copy of the bytes; null when empty.
void SetBlobBytes(TTypedValue& value, const std::string& bytes) {
  // Zero bytes give a typed null, not an empty BLOB, so the two cannot be told apart once the
  // token is filled.
  if (bytes.empty()) {
    SetNull(value, ftBlob);
    return;
  }
  Clear(value);
  // The value owns its copy, so the token does not depend on the caller's string after the return.
  // Data points into Block and Size counts its bytes, so the three must change together.
  value.NotOwned = false;
  value.Block = std::make_unique<unsigned char[]>(bytes.size());
  std::memcpy(value.Block.get(), bytes.data(), bytes.size());
  value.Data = value.Block.get();
  value.Size = static_cast<std::int32_t>(bytes.size());
  value.FieldType = ftBlob;
  value.IsNull = false;
}

}  // namespace

void SubstituteParameter(TToken& token, std::string_view name, const ds::TParams& params) {
  // An unknown name raises here, before the first write to the token, so a failed lookup leaves
  // the token as it was.
  const ds::TParam& param = params.ParamByName(name);
  const bool isNull = param.IsNull();
  const rtl::FormatSettings& settings = rtl::GlobalFormatSettings();
  token.FromParam = true;
  // This id lies one past the last word, so a String parameter with the text SELECT stays a
  // literal and matches no keyword id.
  token.ReservedWord = kReservedWordCount;
  token.WideText.clear();
  // The default for the cases below; only the integer and float cases overwrite it.
  token.TokenType = tktQuotedString;
  TTypedValue& value = token.ParamValue;

  switch (param.DataType) {
    case ds::ftSmallint:
    case ds::ftInteger:
    case ds::ftWord:
    case ds::ftAutoInc:
      token.TokenType = tktInt;
      token.Text = isNull ? std::string() : rtl::IntToStr(param.AsInteger());
      if (isNull) SetNull(value, ftInteger); else SetInteger(value, param.AsInteger());
      return;
    case ds::ftLargeint:
      token.TokenType = tktInt;
      token.Text = isNull ? std::string() : rtl::IntToStr(param.AsLargeInt());
      if (isNull) SetNull(value, ftLargeint); else SetLargeInt(value, param.AsLargeInt());
      return;
    case ds::ftFloat:
    case ds::ftCurrency:
    case ds::ftBCD: {
      token.TokenType = tktFloat;
      // The separator is changed in a copy, because the global settings serve the whole program.
      rtl::FormatSettings point = settings;
      point.DecimalSeparator = '.';
      token.Text = isNull ? std::string() : rtl::FloatToStr(param.AsFloat(), point);
      // The value comes straight from the parameter, not from Text: a double of
      // 0.30000000000000004 shows as "0.3" but keeps its exact bits here.
      if (isNull) SetNull(value, ftFloat); else SetFloat(value, param.AsFloat());
      return;
    }
    case ds::ftString:
      token.Text = param.AsString();
      // Null is decided by the parameter's flag, not by the text, so an empty string that is not
      // null goes through SetString.
      if (isNull) SetNull(value, ftString); else SetString(value, token.Text);
      return;
    case ds::ftWideString:
      token.Text = param.AsString();
      token.WideText = rtl::cp1252ToUtf16(token.Text);
      // Takes the UTF-16 text made one line above, so the conversion has to come first.
      if (isNull) SetNull(value, ftWideString); else SetWideString(value, token.WideText);
      return;
    case ds::ftDate:
      token.Text = isNull ? std::string() : rtl::DateToStr(param.AsDateTime(), settings);
      if (isNull) SetNull(value, ftDate); else SetDate(value, param.AsDateTime());
      return;
    case ds::ftTime:
      token.Text = isNull ? std::string() : rtl::TimeToStr(param.AsDateTime(), settings);
      if (isNull) SetNull(value, ftTime); else SetTime(value, param.AsDateTime());
      return;
    case ds::ftDateTime:
      token.Text = isNull ? std::string() : rtl::DateTimeToStr(param.AsDateTime(), settings);
      if (isNull) SetNull(value, ftDateTime); else SetDateTime(value, param.AsDateTime());
      return;
    case ds::ftBlob:
    case ds::ftMemo:
    case ds::ftGraphic:
    case ds::ftFmtMemo:
      token.Text = "$Blob$Marker$" + std::string(name);  // for messages only
      // No test of isNull here: the number of bytes alone decides whether the value is null.
      SetBlobBytes(value, param.AsString());
      return;
    case ds::ftBoolean:
      token.Text = param.AsString();
      if (isNull) SetNull(value, ftBoolean); else SetBoolean(value, param.AsBoolean());
      return;
    default:  // Bytes and untyped values: their text
      token.Text = param.AsString();
      if (isNull) SetNull(value, ftString); else SetString(value, token.Text);
      return;
  }
}

}  // namespace db
