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

enum TDataSetState {
  dsInactive, dsBrowse, dsEdit, dsInsert, dsSetKey, dsCalcFields, dsFilter,
  dsNewValue, dsOldValue, dsCurValue, dsBlockRead, dsInternalCalc, dsOpening
};
enum TGetMode { gmCurrent, gmNext, gmPrior };
enum TGetResult { grOK, grBOF, grEOF, grError };
enum TBookmarkFlag { bfCurrent, bfBOF, bfEOF, bfInserted };
enum TDataEvent {
  deFieldChange, deRecordChange, deDataSetChange, deDataSetScroll, deLayoutChange,
  deUpdateRecord, deUpdateState, deCheckBrowseMode, dePropertyChange, deFieldListChange,
  deFocusControl, deParentScroll, deConnectChange, deReconcileError, deDisabledStateChange
};
enum TResyncMode { rmExact, rmCenter };
enum TLocateOption { loCaseInsensitive, loPartialKey };
enum TFilterOption { foCaseInsensitive, foNoPartialCompare };
enum TIndexOption { ixPrimary, ixUnique, ixDescending, ixCaseInsensitive, ixExpression, ixNonMaintained };
enum TDataAction { daFail, daAbort, daRetry };
enum TBlobStreamMode { bmRead, bmWrite, bmReadWrite };
enum TUpdateKind { ukModify, ukInsert, ukDelete };
enum TUpdateAction { uaFail, uaAbort, uaSkip, uaRetry, uaApplied };
enum TFieldKind { fkData, fkCalculated, fkLookup, fkInternalCalc, fkAggregate };
enum TParamType { ptUnknown, ptInput, ptOutput, ptInputOutput, ptResult };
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
  constexpr TSet() = default;
  constexpr TSet(std::initializer_list<E> items) {
    for (E e : items) bits_ |= Bit(e);
  }
  constexpr bool Contains(E e) const { return (bits_ & Bit(e)) != 0; }
  constexpr void Include(E e) { bits_ |= Bit(e); }
  constexpr void Exclude(E e) { bits_ &= ~Bit(e); }
  constexpr bool Empty() const { return bits_ == 0; }
  constexpr bool operator==(const TSet&) const = default;

 private:
  static constexpr std::uint32_t Bit(E e) { return std::uint32_t{1} << (static_cast<unsigned>(e) & 31u); }
  std::uint32_t bits_ = 0;
};
using TResyncModes = TSet<TResyncMode>;
using TLocateOptions = TSet<TLocateOption>;
using TFilterOptions = TSet<TFilterOption>;
using TIndexOptions = TSet<TIndexOption>;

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
class EAbort : public rtl::Exception {
 public:
  EAbort() : rtl::Exception("Operation abgebrochen") {}
};

namespace msg {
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
std::string FormatMessage(std::string_view format, std::initializer_list<std::string> args);

// Raises EDatabaseError; a named component puts "Name: " in front.
[[noreturn]] void DatabaseError(std::string_view message, const TComponent* component = nullptr);
[[noreturn]] void DatabaseErrorFmt(std::string_view format, std::initializer_list<std::string> args,
                                   const TComponent* component = nullptr);

// Name of a field type as error texts show it ("Integer", "String", ...).
std::string FieldTypeName(TFieldType type);

// Native date forms: Date = day number since 0001-01-01 plus one, Time =
// milliseconds since midnight, DateTime = the two combined in milliseconds.
// Out-of-range values raise EConvertError (never UB).
std::int32_t DateTimeToNativeDate(rtl::TDateTime value);
std::int32_t DateTimeToNativeTime(rtl::TDateTime value);
double DateTimeToNativeDateTime(rtl::TDateTime value);
rtl::TDateTime NativeDateToDateTime(std::int32_t days);
rtl::TDateTime NativeTimeToDateTime(std::int32_t msecs);
rtl::TDateTime NativeDateTimeToDateTime(double msecs);

}  // namespace ds
