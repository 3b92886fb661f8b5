// Exception classes of the run-time library and the table of their texts.
// Messages are Windows-1252 text; the texts are the platform's German ones,
// kept in one place so every layer raises exactly the same wording.
#pragma once

#include <exception>
#include <string>
#include <string_view>

namespace rtl {

// Message texts (Windows-1252). "%s" and "%d" are filled with Format().
namespace msg {
// The literal is split after the escape because a hex escape swallows every hex digit that follows
// it. Here "l" would end it anyway, but in "\xFC" "berlauf" or "\xF6" "ffnet" the next letter is a
// hex digit and would become part of the number. Adjacent literals are joined only after their
// escapes are read, so the text holds one byte, 0xFC, for the umlaut. Keep the split when adding
// texts.
inline constexpr const char* SInvalidFloat = "'%s' ist kein g\xFC" "ltiger Gleitkommawert";
inline constexpr const char* SInvalidInteger = "'%s' ist kein g\xFC" "ltiger Integerwert";
inline constexpr const char* SInvalidDate = "'%s' ist kein g\xFC" "ltiges Datum";
inline constexpr const char* SInvalidTime = "'%s' ist keine g\xFC" "ltige Zeit";
inline constexpr const char* SInvalidDateTime = "'%s' ist kein g\xFC" "ltiges Datum und Zeit";
inline constexpr const char* SInvalidBoolean = "'%s' ist kein g\xFC" "ltiger boolescher Wert";
inline constexpr const char* SDateEncodeError = "Ung\xFC" "ltiges Argument f\xFC" "r Datumskodierung";
inline constexpr const char* STimeEncodeError = "Ung\xFC" "ltiges Argument f\xFC" "r Zeitkodierung";
// Integer division; the floating-point case has its own text and its own class in another branch
// of the tree.
inline constexpr const char* SDivByZero = "Division durch Null";
inline constexpr const char* SZeroDivide = "Gleitkommadivision durch Null";
inline constexpr const char* SOverflow = "Gleitkomma\xFC" "berlauf";
inline constexpr const char* SIntOverflow = "Integer\xFC" "berlauf";
inline constexpr const char* SInvalidOp = "Ung\xFC" "ltige Gleitkommaoperation";
inline constexpr const char* SRangeError = "Fehler bei Bereichspr\xFC" "fung";
inline constexpr const char* SStackOverflow = "Stack-\xDC" "berlauf";
inline constexpr const char* SInvalidVarCast = "Ung\xFC" "ltige Variant-Typumwandlung";
// The one text with "%d". Fill treats it like "%s", so the number must arrive as text.
inline constexpr const char* SListIndexError = "Listenindex \xFC" "berschreitet das Maximum (%d)";
inline constexpr const char* SDuplicateString = "Stringliste erlaubt keine Duplikate";
inline constexpr const char* SSortedListError = "Operation bei sortierten Listen nicht erlaubt";
inline constexpr const char* SFOpenError = "Datei %s kann nicht ge\xF6" "ffnet werden";
inline constexpr const char* SFCreateError = "Datei %s kann nicht erstellt werden";
// Has no placeholder: ForceDirectories passes it to EInOutError directly, without going through
// Fill.
inline constexpr const char* SCannotCreateDir = "Verzeichnis kann nicht erstellt werden";
inline constexpr const char* SWriteError = "Stream-Schreibfehler";
inline constexpr const char* SReadError = "Stream-Lesefehler";
inline constexpr const char* SFormatError = "Format '%s' ung\xFC" "ltig oder nicht kompatibel mit Argument";
inline constexpr const char* SNotEnoughValues = "Not enough values";
}  // namespace msg

// Base of every exception the program raises; Message() is Windows-1252.
class Exception : public std::exception {
 public:
  // Takes the text by value and moves it, so a temporary such as Fill's result is not copied,
  // while the table's const char* texts convert on the way in.
  explicit Exception(std::string message) : message_(std::move(message)) {}
  // The reference is valid only as long as the exception object; copy the text to keep it beyond
  // the handler.
  const std::string& Message() const noexcept { return message_; }
  // The bytes are Windows-1252 here too, so output that expects UTF-8 needs cp1252ToUtf8 first.
  // The pointer lives as long as the exception object.
  const char* what() const noexcept override { return message_.c_str(); }

 private:
  std::string message_;
};

// Each class adds nothing but its type, which is what a catch clause selects by. The inherited
// constructor is explicit and takes the message, so every class in the list is built in the same
// way.
#define RTL_DECLARE_EXCEPTION(Name, Base) \
  class Name : public Base {              \
   public:                                \
    using Base::Base;                     \
  };

// A base must stand above the classes derived from it. The tree decides what a handler catches:
// EZeroDivide and EOverflow fall under EMathError, but EDivByZero, EIntOverflow and ERangeError
// under EIntError, so a handler for EMathError misses an integer division by zero. Handlers for a
// derived class must come before those for its base.
RTL_DECLARE_EXCEPTION(EConvertError, Exception)
RTL_DECLARE_EXCEPTION(EVariantError, Exception)
RTL_DECLARE_EXCEPTION(EVariantTypeCastError, EVariantError)
RTL_DECLARE_EXCEPTION(EMathError, Exception)
RTL_DECLARE_EXCEPTION(EZeroDivide, EMathError)
RTL_DECLARE_EXCEPTION(EOverflow, EMathError)
RTL_DECLARE_EXCEPTION(EUnderflow, EMathError)
RTL_DECLARE_EXCEPTION(EInvalidOp, EMathError)
RTL_DECLARE_EXCEPTION(EInvalidArgument, EMathError)
RTL_DECLARE_EXCEPTION(EIntError, Exception)
RTL_DECLARE_EXCEPTION(EDivByZero, EIntError)
RTL_DECLARE_EXCEPTION(EIntOverflow, EIntError)
RTL_DECLARE_EXCEPTION(ERangeError, EIntError)
RTL_DECLARE_EXCEPTION(EStackOverflow, Exception)
RTL_DECLARE_EXCEPTION(EListError, Exception)
RTL_DECLARE_EXCEPTION(EStringListError, EListError)
RTL_DECLARE_EXCEPTION(EInOutError, Exception)
RTL_DECLARE_EXCEPTION(EStreamError, Exception)
RTL_DECLARE_EXCEPTION(EFOpenError, EStreamError)
RTL_DECLARE_EXCEPTION(EFCreateError, EStreamError)
RTL_DECLARE_EXCEPTION(EWriteError, EStreamError)
RTL_DECLARE_EXCEPTION(EReadError, EStreamError)

#undef RTL_DECLARE_EXCEPTION

// Ready-made exceptions with the table's texts.
EConvertError InvalidFloat(std::string_view text);
EConvertError InvalidInteger(std::string_view text);
EConvertError InvalidDate(std::string_view text);
EConvertError InvalidTime(std::string_view text);
EConvertError InvalidDateTime(std::string_view text);
EConvertError InvalidBoolean(std::string_view text);
// The argument is the format text itself, which the message quotes.
EConvertError FormatError(std::string_view format);
EDivByZero DivByZero();
EZeroDivide ZeroDivide();
EOverflow FloatOverflow();
EIntOverflow IntOverflow();
// CurrToStr throws this for an amount whose ten-thousandths do not fit into 64 bits, and for NaN.
EInvalidOp InvalidOp();
// A statistic over fewer values than it needs.
EInvalidArgument NotEnoughValues();
ERangeError RangeError();
EStackOverflow StackOverflow();
EVariantTypeCastError InvalidVarCast();
// The index is the number shown in the message's parentheses.
EListError ListIndexError(long long index);
// File errors; fileName is Windows-1252 text.
EFOpenError FOpenError(std::string_view fileName);
// Shares the base EStreamError with FOpenError's class, so one handler can take both.
EFCreateError FCreateError(std::string_view fileName);

}  // namespace rtl
