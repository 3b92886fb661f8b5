// Ready-made exceptions with the texts of the message table.
#include "rtl/exceptions.h"

#include "rtl/strutils.h"

namespace rtl {

namespace {
// Fills the first "%s" or "%d" of a table text; the table's texts hold at most one.
std::string Fill(std::string_view text, std::string_view value) {
  // The table texts are constants shared by every caller, so the value goes into a copy.
  std::string r(text);
  // Comparing i + 1 keeps r[i + 1] inside the text and avoids the unsigned wrap that size() - 1
  // would give for an empty one.
  for (std::size_t i = 0; i + 1 < r.size(); ++i) {
    if (r[i] == '%' && (r[i + 1] == 's' || r[i + 1] == 'd')) {
      r.replace(i, 2, value);
      // Stopping here leaves the inserted value unscanned: a value of "%d" yields "'%d' ist kein
      // ..." and is not filled a second time.
      break;
    }
  }
  // A text without a placeholder comes back unchanged, and the value is dropped.
  return r;
}
}  // namespace

// These functions build and return the exception; nothing is raised until the caller writes throw,
// as CurrToStr does with InvalidOp().
EConvertError InvalidFloat(std::string_view text) { return EConvertError(Fill(msg::SInvalidFloat, text)); }
EConvertError InvalidInteger(std::string_view text) { return EConvertError(Fill(msg::SInvalidInteger, text)); }
EConvertError InvalidDate(std::string_view text) { return EConvertError(Fill(msg::SInvalidDate, text)); }
EConvertError InvalidTime(std::string_view text) { return EConvertError(Fill(msg::SInvalidTime, text)); }
EConvertError InvalidDateTime(std::string_view text) { return EConvertError(Fill(msg::SInvalidDateTime, text)); }
EConvertError InvalidBoolean(std::string_view text) { return EConvertError(Fill(msg::SInvalidBoolean, text)); }
EConvertError FormatError(std::string_view format) { return EConvertError(Fill(msg::SFormatError, format)); }
EDivByZero DivByZero() { return EDivByZero(msg::SDivByZero); }
EZeroDivide ZeroDivide() { return EZeroDivide(msg::SZeroDivide); }
EOverflow FloatOverflow() { return EOverflow(msg::SOverflow); }
EIntOverflow IntOverflow() { return EIntOverflow(msg::SIntOverflow); }
EInvalidOp InvalidOp() { return EInvalidOp(msg::SInvalidOp); }
EInvalidArgument NotEnoughValues() { return EInvalidArgument(msg::SNotEnoughValues); }
ERangeError RangeError() { return ERangeError(msg::SRangeError); }
EStackOverflow StackOverflow() { return EStackOverflow(msg::SStackOverflow); }
EVariantTypeCastError InvalidVarCast() { return EVariantTypeCastError(msg::SInvalidVarCast); }
// Fill only inserts text, so the index is turned into digits first: 7 ends the message with "(7)".
EListError ListIndexError(long long index) { return EListError(Fill(msg::SListIndexError, IntToStr(index))); }
EFOpenError FOpenError(std::string_view fileName) { return EFOpenError(Fill(msg::SFOpenError, fileName)); }
EFCreateError FCreateError(std::string_view fileName) {
  return EFCreateError(Fill(msg::SFCreateError, fileName));
}

}  // namespace rtl
