// TTypedValue: the engine's one typed scalar (field value, constant,
// parameter, expression result) with its type table, setters, getters,
// conversion, common type and comparison. A value owns its data block, or,
// with NotOwned, points into its owner's memory (a record buffer); it is
// move-only, copies are made with Assign. Routines work in place on their
// first argument.
#pragma once

#include <cstdint>
#include <memory>
#include <span>
#include <string>
#include <string_view>

#include "rtl/variant.h"

namespace db {

using TFieldType = std::uint8_t;

// Field type codes (the dataset framework's numbering).
inline constexpr TFieldType ftUnknown = 0;
inline constexpr TFieldType ftString = 1;
inline constexpr TFieldType ftSmallint = 2;
inline constexpr TFieldType ftInteger = 3;
inline constexpr TFieldType ftWord = 4;
inline constexpr TFieldType ftBoolean = 5;
inline constexpr TFieldType ftFloat = 6;
inline constexpr TFieldType ftCurrency = 7;
inline constexpr TFieldType ftBCD = 8;
inline constexpr TFieldType ftDate = 9;
inline constexpr TFieldType ftTime = 10;
inline constexpr TFieldType ftDateTime = 11;
inline constexpr TFieldType ftBytes = 12;
inline constexpr TFieldType ftAutoInc = 14;
inline constexpr TFieldType ftBlob = 15;
inline constexpr TFieldType ftMemo = 16;
inline constexpr TFieldType ftGraphic = 17;
inline constexpr TFieldType ftFmtMemo = 18;
inline constexpr TFieldType ftWideString = 24;
inline constexpr TFieldType ftLargeint = 25;

inline constexpr std::int32_t MSecsPerDay = 86400000;
inline constexpr std::int32_t DateDelta = 693594;  // day number of 1899-12-30

struct TTypedValue {
  TTypedValue() = default;
  // Moving hands the block over and leaves the source empty (as after Init).
  TTypedValue(TTypedValue&& other) noexcept;
  TTypedValue& operator=(TTypedValue&& other) noexcept;
  TTypedValue(const TTypedValue&) = delete;
  TTypedValue& operator=(const TTypedValue&) = delete;
  ~TTypedValue() = default;

  TFieldType FieldType = ftUnknown;  // type code; 0 = no type yet
  std::int32_t Size = 0;             // bytes in the data block
  bool IsNull = true;                // the value is null (it may still carry a type)
  unsigned char* Data = nullptr;     // the data block, owned unless NotOwned
  bool NotOwned = false;             // Data points into the owner's memory

  // The block this value owns (Data points into it); managed by the routines.
  std::unique_ptr<unsigned char[]> Block;
};

// One row of the engine's type table.
struct TFieldTypeInfo {
  TFieldType Code;
  const char* SQLName;
  const char* DisplayName;
};
// The 19 rows in the engine's order.
std::span<const TFieldTypeInfo> FieldTypeTable();

// Life cycle and copying.
void Init(TTypedValue& V);
void Clear(TTypedValue& V);
void Assign(const TTypedValue& Source, TTypedValue& Dest);
void SetNull(TTypedValue& V, TFieldType FieldType);

// Setters: V becomes an owned, non-null value of the setter's type.
void SetInteger(TTypedValue& V, std::int32_t Value);
void SetSmallInt(TTypedValue& V, std::int16_t Value);
void SetWord(TTypedValue& V, std::uint16_t Value);
void SetLargeInt(TTypedValue& V, std::int64_t Value);
void SetBoolean(TTypedValue& V, bool Value);
void SetFloat(TTypedValue& V, double Value);
void SetCurrency(TTypedValue& V, double Value);
// Date-times are days since 1899-12-30; out-of-range values raise EConvertError.
void SetDate(TTypedValue& V, double Value);
void SetTime(TTypedValue& V, double Value);
void SetDateTime(TTypedValue& V, double Value);
void SetString(TTypedValue& V, std::string_view Value);         // "" gives a null String
void SetWideString(TTypedValue& V, std::u16string_view Value);  // "" gives a null WideString

// Getters: each raises its UTblException for a null or a type it does not take.
std::int32_t AsInteger(const TTypedValue& V);
std::int16_t AsSmallInt(const TTypedValue& V);
std::uint16_t AsWord(const TTypedValue& V);
std::int64_t AsLargeInt(const TTypedValue& V);
bool AsBoolean(const TTypedValue& V);
double AsFloat(const TTypedValue& V);
double AsDateTime(const TTypedValue& V);            // a day below 1 raises EConvertError
std::string AsString(const TTypedValue& V);         // "" for other types and nulls
std::u16string AsWideString(const TTypedValue& V);  // "" for other types and nulls
// SmallInt and Word become Integer variants, WideString a String variant
// (Windows-1252) and Date, Time, DateTime date variants.
rtl::Variant AsVariant(const TTypedValue& V);

// Type routines.
std::string FieldTypeName(TFieldType Code);
bool IsNumericType(TFieldType Code);
bool IsIntegerType(TFieldType Code);
bool IsStringType(TFieldType Code);
TFieldType FieldTypeBySQLName(std::string_view Name);
// Bytes before the first zero byte (Wide: before the first zero 16-bit unit).
std::int32_t BufferTextLength(std::span<const unsigned char> Buffer, bool Wide);
std::string BufferToHex(std::span<const unsigned char> Buffer);
// Prefix followed by a pseudo-random number in [0, 2147483647).
std::string RandomName(std::string_view Prefix);

// Conversion and comparison.
void ConvertValue(TTypedValue& V, TFieldType Target);
TFieldType CommonValueType(TFieldType First, TFieldType Second);
// 0 equal, 1 A greater, 2 A smaller, 3 only A null, 4 only B null, 5 both null.
int CompareValues(TTypedValue& A, TTypedValue& B, bool CaseInsensitive, bool Partial);

}  // namespace db
