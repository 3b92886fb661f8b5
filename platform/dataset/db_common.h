// Shared vocabulary of the dataset framework: states, events, field types,
// option sets, bookmarks and the database error with its German texts.
// Enumerators keep the platform's names (dsBrowse, gmNext, ...) because the
// database components and scripts use them as they stand.
#pragma once
#include <cstdint>
#include <initializer_list>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace ds {

class TComponent;

// What a dataset is doing: closed, browsing, editing or inserting a record,
// editing a search key, and the temporary states in which field access reads
// another buffer (calculating, filtering, new/old/current value, block read,
// internal calculation); dsOpening while Open runs.
enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
  dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
// Which record GetRecord reads: at, after or before the cursor.
enum TGetMode { gmCurrent, gmNext, gmPrior };
// GetRecord's answer: read, past the start, past the end, current record gone.
enum TGetResult { grOK, grBOF, grEOF, grError };
// What a record buffer holds: a stored record, or a new one placed at the start,
// at the end, or before the record whose bookmark it carries.
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
// What happened, as sent to sources and links: deFieldChange a field's value
// (the field is passed), deRecordChange the record, deDataSetChange the whole
// window, deDataSetScroll the position (info = records moved), deLayoutChange
// the fields' layout, deUpdateRecord asks for pending values, deUpdateState the
// state, deCheckBrowseMode a post, cancel, delete or move is coming,
// dePropertyChange a property, deFocusControl focus for the field's control.
// The others are never sent here.
enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};
// Resync: the record at the cursor must exist; centre it in the window (a
// one-record window ignores that).
enum TResyncMode { rmExact, rmCenter };
// Locate: compare texts ignoring case; a text key matches any value that begins with it.
enum TLocateOption { loCaseInsensitive, loPartialKey };
// Filter text: compare ignoring case; a trailing '*' in a value is a plain
// character rather than "begins with".
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
// An index is the primary one, unique, descending, ignores case, is built on
// an expression rather than fields, or is not kept up to date.
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
// An error event's answer: raise the error, raise EAbort, run the step again.
enum TDataAction { daFail, daAbort, daRetry };
// What a BLOB stream is opened for.
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
// The change a provider applies to a record.
enum TUpdateKind { ukModify, ukInsert, ukDelete };
// An update-error handler's answer: raise, abort, skip the record, retry, done.
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
// How a provider uses a field: written by updates, compared in the WHERE of
// updates, part of the record's key, not handed to clients.
enum TProviderFlag { pfInUpdate, pfInWhere, pfInKey, pfHidden };
// Where a field's value comes from: the stored record, OnCalcFields, a lookup in
// another dataset, a calculation kept with the record, an aggregate.
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
// Which way a parameter passes a value.
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
// What Notification reports about a component.
enum TOperation { opInsert, opRemove };

// Field type codes; the numbers are stored in tables and must not change.
enum TFieldType {
  ftUnknown = 0, ftString = 1, ftSmallint = 2, ftInteger = 3, ftWord = 4, ftBoolean = 5,
  ftFloat = 6, ftCurrency = 7, ftBCD = 8, ftDate = 9, ftTime = 10, ftDateTime = 11,
  ftBytes = 12, ftVarBytes = 13, ftAutoInc = 14, ftBlob = 15, ftMemo = 16, ftGraphic = 17,
  ftFmtMemo = 18, ftWideString = 24, ftLargeint = 25
};

// The platform's "set of" an enumeration (up to 32 members).
template <class E>
class TSet {
 public:
  // Empty, or holding the listed members.
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  // A member's bit is its value modulo 32.
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr void Include(E e) { bits_ |= Bit(e); }
  constexpr void Exclude(E e) { bits_ &= ~Bit(e); }
  // No member.
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TSet&) const = default;
  // Whether the two sets share a member.
  constexpr bool Intersects(const TSet& other) const { return (bits_ & other.bits_) != 0; }

 private:
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << (static_cast<unsigned>(e) & 31u); }
  std::uint32_t bits_ = 0;
};
using TResyncModes = TSet<TResyncMode>;
using TLocateOptions = TSet<TLocateOption>;
using TFilterOptions = TSet<TFilterOption>;
using TIndexOptions = TSet<TIndexOption>;
using TProviderFlags = TSet<TProviderFlag>;

// A bookmark is an opaque copy of a record's bookmark data (empty = none).
using TBookmark = std::vector<std::uint8_t>;
// A record buffer as handed to the hooks; owned by the dataset.
using TRecordBuffer = std::uint8_t*;

// Errors of the framework; texts are Windows-1252.
class EDatabaseError : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};
// Silent abort of an operation (an error event answered daAbort).
// Its text is "Operation abgebrochen".
class EAbort : public rtl::Exception {
 public:
  EAbort() : rtl::Exception("Operation abgebrochen") {}
};

namespace msg {
// Texts of the framework's errors, Windows-1252; FormatMessage fills each "%s".
inline constexpr const char* SFieldNotFound = "Feld '%s' nicht gefunden";
inline constexpr const char* SFieldRequired = "Feld '%s' muss einen Wert haben";
inline constexpr const char* SDataSetClosed = "Operation bei geschlossener Datenmenge nicht ausf\xFC" "hrbar";
inline constexpr const char* SDataSetOpen = "Operation bei ge\xF6" "ffneter Datenmenge nicht ausf\xFC" "hrbar";
inline constexpr const char* SDataSetEmpty = "Operation bei leerer Datenmenge nicht ausf\xFC" "hrbar";
inline constexpr const char* SNotEditing = "Datenmenge ist nicht im Bearbeitungs- oder Einf\xFC" "gemodus";
inline constexpr const char* SDataSetReadOnly = "Datenmenge kann nicht ver\xE4" "ndert werden";
inline constexpr const char* SRecordNotFound = "Datensatz nicht gefunden";
inline constexpr const char* SCircularDataLink = "Zirkul\xE4" "re Datenverkn\xFC" "pfungen sind nicht erlaubt";
inline constexpr const char* SParameterNotFound = "Parameter '%s' nicht gefunden";
inline constexpr const char* SFieldTypeMismatch =
    "Typkonflikt bei Feld '%s', erwartet: %s, tats\xE4" "chlich: %s";
inline constexpr const char* SFieldReadOnly = "Feld '%s' kann nicht ge\xE4" "ndert werden";
inline constexpr const char* SIndexNotFound = "Index '%s' nicht gefunden";
inline constexpr const char* SInvalidBoolValue = "'%s' ist kein g\xFC" "ltiger boolescher Wert f\xFC" "r Feld '%s'";
inline constexpr const char* SFieldRangeError =
    "%s ist kein g\xFC" "ltiger Wert f\xFC" "r das Feld '%s'. Der erlaubte Bereich ist %s bis %s";
inline constexpr const char* SDuplicateFieldName = "Doppelter Feldname '%s'";
inline constexpr const char* SProviderExecuteNotSupported =
    "Datenmenge kann keine Befehle ausf\xFC" "hren";
}  // namespace msg

// A message with each "%s" replaced by the next argument.
// A "%s" without an argument left gives nothing, extra arguments are dropped,
// and no other '%' sequence is special.
std::string FormatMessage(std::string_view format, std::initializer_list<std::string> args);

// Raises EDatabaseError; a named component puts "Name: " in front.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
// DatabaseError with the text of FormatMessage.
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string> args,
                                   const TComponent* component = nullptr);

// Name of a field type as error texts show it ("Integer", "String", ...).
// "Unknown" for a code without a name.
std::string FieldTypeName(TFieldType type);

// Native date forms: Date = day number since 0001-01-01 plus one, Time =
// milliseconds since midnight, DateTime = the two combined in milliseconds.
// Out-of-range values raise EConvertError (never UB).
// To native: the date part is the whole days toward zero, the time part the
// fraction's size rounded to the millisecond; a time that rounds up to 24:00
// counts as 0:00 of the next day (away from zero). Dates outside 0001-01-01 ..
// 9999-12-31 raise.
std::int32_t DateTimeToNativeDate(rtl::TDateTime value);
std::int32_t DateTimeToNativeTime(rtl::TDateTime value);
double DateTimeToNativeDateTime(rtl::TDateTime value);
// From native: a day number outside that range, a time outside 0 .. 86399999 ms
// or a negative or non-finite DateTime raise.
rtl::TDateTime NativeDateToDateTime(std::int32_t days);
rtl::TDateTime NativeTimeToDateTime(std::int32_t msecs);
rtl::TDateTime NativeDateTimeToDateTime(double msecs);

}  // namespace ds
