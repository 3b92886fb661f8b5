// Byte layouts of a table's `.dat` and `.idx` files, in both layouts the
// format versions use (old: versions below 4.49; current: above 4.499), and
// the record geometry derived from the field headers. Pure codecs over byte
// buffers: file access, version detection and conversion live in
// table_version.h and table_convert.h.
//
// `.dat`: table header, FieldCount field headers, RecordCount records.
//   table header, current (284 bytes): LastAutoInc i32 @0, RecordIdName
//     short string[256] @4, FieldCount i32 @260, RecordCount i32 @264,
//     Version f64 @268, RecordIdMode u8 @276, BLOBCompression u8 @277,
//     Encrypted u8 @278, spare u8 @279 (low byte of ChangeCounter),
//     ChangeCounter i32 @280.
//   table header, old (56 bytes): LastAutoInc @0, RecordIdName[24] @4,
//     FieldCount @28, RecordCount @32, 4 zero bytes @36, Version @40,
//     RecordIdMode @48, BLOBCompression @49, Encrypted @50, spare @51,
//     ChangeCounter @52.
//   field header, current (267 bytes): Name[256], FieldType u8 @256, 2 pad,
//     Size i32 @259, Required u8 @263, 3 pad; old (32 bytes): Name[21],
//     FieldType @21, 2 pad, Size @24, Required @28, 3 pad.
//   record: field values (recordDataSize), record id i32, null bitmap
//     (nullBitmapSize), 13-byte checksum text, padding up to recordHeaderSize.
// `.idx`: ChangeCounter i32, IndexCount i32, Version f64; IndexCount
//   definitions (name[256] or [21], n i32, n field numbers i32, ascending
//   flags, case flags ((n + 7) / 8 bytes each), CaseInsensitiveAll u8,
//   DescendingAll u8, Options u8 (read only above version 2.199)); then, with
//   records, one order of RecordCount i32 per definition.
// All integers are little-endian; a short string of n bytes is a length byte
// followed by n - 1 character bytes, zero after the text.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "db/storage/format/le_codec.h"
#include "db/storage/values/typed_value.h"

namespace db {

// Format version this engine writes (internalCurrentVersion).
inline constexpr double kCurrentTableVersion = 4.5;
// Versions below this use the old layout.
inline constexpr double kOldLayoutLimit = 4.49;
// Versions up to this one (from kOldLayoutLimit) have no agreed layout.
inline constexpr double kAmbiguousVersionLimit = 4.499;
// Tables of versions below this one are converted at open.
inline constexpr double kConvertBelowVersion = 2.199;
// `.idx` definitions carry their Options byte above this version.
inline constexpr double kIndexOptionsSinceVersion = 2.199;
// Records have an 8-byte null bitmap below this version.
inline constexpr double kFixedNullBitmapBelowVersion = 1.24;

inline constexpr std::int32_t kTableHeaderSize = 284;     // current layout
inline constexpr std::int32_t kOldTableHeaderSize = 56;   // old layout
inline constexpr std::int32_t kFieldHeaderSize = 267;     // current layout
inline constexpr std::int32_t kOldFieldHeaderSize = 32;   // old layout
inline constexpr std::int32_t kNameWidth = 256;           // record-id, field and index names, current
inline constexpr std::int32_t kOldRecordIdNameWidth = 24;
inline constexpr std::int32_t kOldNameWidth = 21;         // field and index names, old
inline constexpr std::int32_t kIndexFileHeaderSize = 16;  // ChangeCounter + IndexCount + Version
inline constexpr std::int32_t kRecordCrcSize = 13;        // length byte + 12 characters
inline constexpr std::int32_t kMinRecordHeaderSize = 32;
inline constexpr std::int32_t kOldNullBitmapSize = 8;
// The most field bytes one record holds: every open table keeps several
// buffers of a record's size, so larger records are refused.
inline constexpr std::int32_t kMaxRecordDataSize = 64 << 20;
// Offsets of the version in each layout.
inline constexpr std::int32_t kOldVersionOffset = 40;
inline constexpr std::int32_t kVersionOffset = 268;

// RecordIdMode values.
inline constexpr std::uint8_t kRecordIdAutoInc = 0xF0;  // the record id is the AutoInc field
inline constexpr std::uint8_t kRecordIdHidden = 0xFC;   // the record id is a hidden column

// Index option bits (TIndexOptions).
inline constexpr std::uint8_t ixPrimary = 1;
inline constexpr std::uint8_t ixUnique = 2;
inline constexpr std::uint8_t ixDescending = 4;
inline constexpr std::uint8_t ixCaseInsensitive = 8;

// Table header in memory (both layouts).
struct TTableHeader {
  std::int32_t LastAutoInc = 0;          // highest record id handed out
  std::string RecordIdName;              // at most 255 characters
  std::int32_t FieldCount = 0;           // field headers after the table header
  std::int32_t RecordCount = 0;          // records in the file
  double Version = kCurrentTableVersion; // format version; picks the layout
  std::uint8_t RecordIdMode = kRecordIdHidden;
  std::uint8_t BLOBCompression = 0;      // TCompressionLevel ordinal 0..3
  std::uint8_t Encrypted = 0;            // 0 or 1
  std::int32_t ChangeCounter = 0;        // incremented by every record change
};

// One field header in memory.
struct TFieldHeader {
  std::string Name;
  TFieldType FieldType = ftUnknown;
  std::int32_t Size = 0;  // bytes in the record
  std::uint8_t Required = 0;
};

// Header of the `.idx` file.
struct TIndexFileHeader {
  std::int32_t ChangeCounter = 0;  // the table's counter its orders belong to
  std::int32_t IndexCount = 0;     // definitions that follow
  double Version = kCurrentTableVersion;
};

// One index definition.
struct IndexHeaderType {
  std::string Name;
  std::vector<std::int32_t> Fields;          // field numbers, -1 = the record-id column
  std::vector<std::uint8_t> AscendingFlags;  // (n + 7) / 8 bytes, bit i = key field i ascending
  std::vector<std::uint8_t> CaseFlags;       // (n + 7) / 8 bytes, bit i = key field i ignores case
  std::uint8_t CaseInsensitiveAll = 0;
  std::uint8_t DescendingAll = 0;
  std::uint8_t Options = 0;  // ixPrimary | ixUnique | ixDescending | ixCaseInsensitive
};

// Where everything lies in a record and in `.dat`.
struct TRecordGeometry {
  std::vector<std::int32_t> FieldOffsets;  // offset of each field in the record
  std::int32_t RecordDataSize = 0;         // sum of the field sizes
  std::int32_t NullBitmapSize = 0;
  std::int32_t RecordHeaderSize = 0;       // max(NullBitmapSize + 17, 32)
  std::int32_t RecordSize = 0;             // RecordDataSize + RecordHeaderSize
  std::int32_t NullBitmapOffset = 0;       // RecordDataSize + 4 (after the record id)
  std::int32_t RecordCrcOffset = 0;        // NullBitmapOffset + NullBitmapSize
  std::int64_t DataStart = 0;              // offset of record 0 in `.dat`
};

// Whether tables of this version are read and written in the old layout.
inline bool IsOldLayout(double version) { return version < kOldLayoutLimit; }
std::int32_t TableHeaderSize(double version);
std::int32_t FieldHeaderSize(double version);
// Width of field and index names in the files.
std::int32_t NameWidth(double version);

// Field types whose values live in the BLOB files (size 0 in the record).
bool IsBLOBFieldType(TFieldType type);
// Bytes a field takes in a record, from its type and the size its definition
// gives (characters of ftString and ftWideString, bytes of ftBytes; ignored
// by the other types): 2, 4 or 8 for the fixed types (ftAutoInc as the
// ftInteger it is stored as), the size plus a terminator of 1 byte
// (ftString) or 2 (ftWideString), the size for ftBytes, 0 for the BLOB
// types. Nothing for a type no table holds, a defined size below 0
// (ftString), 1 (ftBytes) or -1 (ftWideString), or one beyond 32 bits.
std::optional<std::int32_t> StoredFieldSize(TFieldType type, std::int32_t definedSize);
// Whether a stored field header has a type a table stores (not ftAutoInc)
// and a size StoredFieldSize gives that type for some defined size.
bool IsPlausibleFieldHeader(const TFieldHeader& field);

// The table header in the layout of header.Version.
void EncodeTableHeader(const TTableHeader& header, TLeWriter& out);
// The table header from `bytes` (at least the layout's header size long);
// Version is taken from the file.
TTableHeader DecodeTableHeader(std::span<const std::uint8_t> bytes, bool oldLayout);
void EncodeFieldHeader(const TFieldHeader& field, double version, TLeWriter& out);
TFieldHeader DecodeFieldHeader(TLeReader& in, bool oldLayout);
// Table header and every field header, as SaveTableHeaders writes them; fewer
// field headers than header.FieldCount raise the missing-header text.
std::vector<std::uint8_t> EncodeTableHeaders(const TTableHeader& header, const std::vector<TFieldHeader>& fields);

// Record geometry of these fields in a table of this version. Raises when the
// record does not fit 32 bits.
TRecordGeometry ComputeRecordGeometry(const std::vector<TFieldHeader>& fields, double version);

void EncodeIndexFileHeader(const TIndexFileHeader& header, TLeWriter& out);
TIndexFileHeader DecodeIndexFileHeader(TLeReader& in);
// One definition in the layout of the table's version (Options above 2.199,
// where the reader expects it).
void EncodeIndexDefinition(const IndexHeaderType& index, double version, TLeWriter& out);
// One definition, or nothing when it is unreadable: a short read, an empty
// name, a key count outside 1 .. (tableFieldCount + 1)^2 * 10 or a field
// number outside -1 .. tableFieldCount - 1. Options are read above 2.199.
std::optional<IndexHeaderType> DecodeIndexDefinition(TLeReader& in, double version, std::int32_t tableFieldCount);

}  // namespace db
