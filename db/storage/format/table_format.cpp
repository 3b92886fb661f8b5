// Table and index file layouts: see table_format.h for the byte maps.
#include "db/storage/format/table_format.h"

#include <algorithm>
#include <limits>

#include "rtl/exceptions.h"
#include "rtl/float_format.h"

namespace db {

// Converts table headers, field headers and index definitions to bytes and back, and derives the
// position of everything in a record. The version selects the header sizes and name widths, and
// further version limits decide the bitmap size and the Options byte. The formats carry no tags,
// so an encoder and its decoder must handle the same items in the same order and widths. Short
// input is noticed through the reader's failure state, tested once after a run of reads.
std::int32_t TableHeaderSize(double version) { return IsOldLayout(version) ? kOldTableHeaderSize : kTableHeaderSize; }
std::int32_t FieldHeaderSize(double version) { return IsOldLayout(version) ? kOldFieldHeaderSize : kFieldHeaderSize; }
std::int32_t NameWidth(double version) { return IsOldLayout(version) ? kOldNameWidth : kNameWidth; }

// Relies on the order of TFieldType: whatever value lies from ftBlob to ftFmtMemo counts as a BLOB
// type.
bool IsBLOBFieldType(TFieldType type) { return type >= ftBlob && type <= ftFmtMemo; }

namespace {
// How a field type lies in a record: a sized type takes its defined size
// (at least MinDefined) plus Extra bytes, any other type Extra bytes.
struct TStoredSizeRule {
  bool Sized = false;
  std::int32_t Extra = 0;
  std::int32_t MinDefined = 0;
};

// StoredFieldSize and IsPlausibleFieldHeader both work from this table, so a size computed for a
// new field is also accepted when its header is read back. A type missing here is refused by both.
std::optional<TStoredSizeRule> StoredSizeRule(TFieldType type) {
  switch (type) {
    case ftSmallint:
    case ftWord:
    case ftBoolean: return TStoredSizeRule{false, 2, 0};
    case ftInteger:
    case ftAutoInc: return TStoredSizeRule{false, 4, 0};
    case ftFloat:
    case ftCurrency:
    case ftBCD:
    case ftDate:
    case ftTime:
    case ftDateTime:
    case ftLargeint: return TStoredSizeRule{false, 8, 0};
    case ftString: return TStoredSizeRule{true, 1, 0};
    case ftBytes: return TStoredSizeRule{true, 0, 1};
    // 10 characters take 12 bytes; the minimum of -1 makes 1 the smallest stored size.
    case ftWideString: return TStoredSizeRule{true, 2, -1};
    case ftBlob:
    case ftMemo:
    case ftGraphic:
    case ftFmtMemo: return TStoredSizeRule{false, 0, 0};
    default: return std::nullopt;
  }
}
}  // namespace

std::optional<std::int32_t> StoredFieldSize(TFieldType type, std::int32_t definedSize) {
  const auto rule = StoredSizeRule(type);
  if (!rule) return std::nullopt;
  if (!rule->Sized) return rule->Extra;
  if (definedSize < rule->MinDefined) return std::nullopt;
  // Added in 64 bits, because a defined size near the 32-bit maximum would overflow before the
  // check below.
  const std::int64_t size = std::int64_t{definedSize} + rule->Extra;
  if (size > std::numeric_limits<std::int32_t>::max()) return std::nullopt;
  return static_cast<std::int32_t>(size);
}

bool IsPlausibleFieldHeader(const TFieldHeader& field) {
  if (field.FieldType == ftAutoInc) return false;  // stored as ftInteger
  const auto rule = StoredSizeRule(field.FieldType);
  if (!rule) return false;
  // ftString, ftBytes and ftWideString each need a stored size of at least 1; the other types must
  // match exactly, such as 4 for ftInteger or 0 for ftMemo.
  return rule->Sized ? field.Size >= rule->MinDefined + rule->Extra : field.Size == rule->Extra;
}

void EncodeTableHeader(const TTableHeader& header, TLeWriter& out) {
  const bool old = IsOldLayout(header.Version);
  out.I32(header.LastAutoInc);
  out.ShortString(header.RecordIdName, old ? kOldRecordIdNameWidth : kNameWidth);
  out.I32(header.FieldCount);
  out.I32(header.RecordCount);
  // The old fields before this end at 4 + 24 + 4 + 4 = 36; the gap puts Version at
  // kOldVersionOffset, 40. The current layout reaches 268 without one.
  if (old) out.Zeros(4);
  out.F64(header.Version);
  out.U8(header.RecordIdMode);
  out.U8(header.BLOBCompression);
  out.U8(header.Encrypted);
  // A counter of 0x1234 stores 0x34 here. DecodeTableHeader skips this byte and takes the counter
  // from the full field that follows.
  out.U8(static_cast<std::uint8_t>(static_cast<std::uint32_t>(header.ChangeCounter) & 0xFF));
  out.I32(header.ChangeCounter);
}

TTableHeader DecodeTableHeader(std::span<const std::uint8_t> bytes, bool oldLayout) {
  const bool old = oldLayout;
  TLeReader in(bytes);
  TTableHeader h;
  h.LastAutoInc = in.I32();
  h.RecordIdName = in.ShortString(old ? kOldRecordIdNameWidth : kNameWidth);
  h.FieldCount = in.I32();
  h.RecordCount = in.I32();
  if (old) in.Skip(4);
  h.Version = in.F64();
  h.RecordIdMode = in.U8();
  h.BLOBCompression = in.U8();
  h.Encrypted = in.U8();
  in.Skip(1);
  h.ChangeCounter = in.I32();
  if (in.Failed()) throw rtl::Exception("Error opening table - invalid version = " + rtl::FloatToStr(h.Version));
  return h;
}

void EncodeFieldHeader(const TFieldHeader& field, double version, TLeWriter& out) {
  out.ShortString(field.Name, static_cast<std::size_t>(NameWidth(version)));
  out.U8(field.FieldType);
  out.Zeros(2);
  out.I32(field.Size);
  out.U8(field.Required);
  out.Zeros(3);
}

// Makes no failure check of its own; TryLayout hands it blocks that hold whole headers.
TFieldHeader DecodeFieldHeader(TLeReader& in, bool oldLayout) {
  TFieldHeader f;
  f.Name = in.ShortString(static_cast<std::size_t>(oldLayout ? kOldNameWidth : kNameWidth));
  f.FieldType = in.U8();
  in.Skip(2);
  f.Size = in.I32();
  f.Required = in.U8();
  in.Skip(3);
  return f;
}

std::vector<std::uint8_t> EncodeTableHeaders(const TTableHeader& header, const std::vector<TFieldHeader>& fields) {
  // Surplus field headers are ignored, since the loop below stops at FieldCount; too few would be
  // read past the end.
  if (header.FieldCount < 0 || fields.size() < static_cast<std::size_t>(header.FieldCount))
    throw rtl::Exception("Error in TUlvoDataManager.SaveTableHeaders - pFieldHeader 0 pointer!");
  TLeWriter out;
  EncodeTableHeader(header, out);
  for (std::int32_t i = 0; i < header.FieldCount; ++i) EncodeFieldHeader(fields[static_cast<std::size_t>(i)], header.Version, out);
  return out.Take();
}

TRecordGeometry ComputeRecordGeometry(const std::vector<TFieldHeader>& fields, double version) {
  TRecordGeometry g;
  std::int64_t sum = 0;
  g.FieldOffsets.reserve(fields.size());
  for (const TFieldHeader& f : fields) {
    g.FieldOffsets.push_back(static_cast<std::int32_t>(sum));
    // A negative size counts as zero, so offsets never decrease.
    sum += f.Size < 0 ? 0 : f.Size;
    // Tested after every field, which keeps the sum small enough for the 32-bit offset stored in
    // the next round.
    if (sum > kMaxRecordDataSize) throw rtl::Exception("Error opening table - record size too large");
  }
  const auto count = static_cast<std::int64_t>(fields.size());
  g.RecordDataSize = static_cast<std::int32_t>(sum);
  // One bit per field, rounded up: 9 fields need 2 bytes.
  g.NullBitmapSize = version < kFixedNullBitmapBelowVersion ? kOldNullBitmapSize : static_cast<std::int32_t>((count + 7) / 8);
  // 10 fields give 2 + 4 + 13 = 19, raised to 32; the minimum stops mattering above 120 fields,
  // where the bitmap passes 15 bytes.
  g.RecordHeaderSize = std::max(g.NullBitmapSize + 4 + kRecordCrcSize, kMinRecordHeaderSize);
  g.RecordSize = g.RecordDataSize + g.RecordHeaderSize;
  g.NullBitmapOffset = g.RecordDataSize + 4;
  g.RecordCrcOffset = g.NullBitmapOffset + g.NullBitmapSize;
  // Three fields start the records at 284 + 3 * 267 = 1085 in the current layout, and at 56 + 3 *
  // 32 = 152 in the old one.
  g.DataStart = TableHeaderSize(version) + count * FieldHeaderSize(version);
  return g;
}

void EncodeIndexFileHeader(const TIndexFileHeader& header, TLeWriter& out) {
  out.I32(header.ChangeCounter);
  out.I32(header.IndexCount);
  out.F64(header.Version);
}

TIndexFileHeader DecodeIndexFileHeader(TLeReader& in) {
  TIndexFileHeader h;
  h.ChangeCounter = in.I32();
  h.IndexCount = in.I32();
  h.Version = in.F64();
  return h;
}

namespace {
std::size_t FlagBytes(std::size_t n) { return (n + 7) / 8; }

// The flag set sized to n keys (missing bytes zero, extra bytes dropped).
std::vector<std::uint8_t> Sized(const std::vector<std::uint8_t>& flags, std::size_t n) {
  std::vector<std::uint8_t> out(FlagBytes(n), 0);
  std::copy_n(flags.begin(), std::min(flags.size(), out.size()), out.begin());
  return out;
}
}  // namespace

void EncodeIndexDefinition(const IndexHeaderType& index, double version, TLeWriter& out) {
  const std::size_t n = index.Fields.size();
  out.ShortString(index.Name, static_cast<std::size_t>(NameWidth(version)));
  out.I32(static_cast<std::int32_t>(n));
  for (std::int32_t field : index.Fields) out.I32(field);
  // The flag sets carry no length in the file. The reader derives it from n, so both must be
  // brought to exactly that size.
  out.Bytes(Sized(index.AscendingFlags, n));
  out.Bytes(Sized(index.CaseFlags, n));
  out.U8(index.CaseInsensitiveAll);
  out.U8(index.DescendingAll);
  // Files of versions up to 2.199 have no Options byte; writing it there
  // would shift every later definition when the file is read back.
  if (version > kIndexOptionsSinceVersion) out.U8(index.Options);
}

std::optional<IndexHeaderType> DecodeIndexDefinition(TLeReader& in, double version, std::int32_t tableFieldCount) {
  IndexHeaderType index;
  index.Name = in.ShortString(static_cast<std::size_t>(NameWidth(version)));
  // More than 3 bytes must remain, or the 4-byte key count below could not be read.
  if (in.Failed() || index.Name.empty() || in.Remaining() <= 3) return std::nullopt;
  const std::int32_t n = in.I32();
  // Widened to 64 bits before multiplying; a table of 5 fields allows 6 * 6 * 10 = 360 keys.
  const std::int64_t limit = (static_cast<std::int64_t>(tableFieldCount) + 1) * (static_cast<std::int64_t>(tableFieldCount) + 1) * 10;
  if (n <= 0 || n > limit) return std::nullopt;
  // Every field number needs 4 bytes: check before allocating.
  if (static_cast<std::uint64_t>(n) * 4 > in.Remaining()) return std::nullopt;
  index.Fields.reserve(static_cast<std::size_t>(n));
  for (std::int32_t i = 0; i < n; ++i) {
    const std::int32_t field = in.I32();
    if (field < -1 || field >= tableFieldCount) return std::nullopt;
    index.Fields.push_back(field);
  }
  index.AscendingFlags = in.Bytes(FlagBytes(static_cast<std::size_t>(n)));
  index.CaseFlags = in.Bytes(FlagBytes(static_cast<std::size_t>(n)));
  index.CaseInsensitiveAll = in.U8();
  index.DescendingAll = in.U8();
  if (version > kIndexOptionsSinceVersion) index.Options = in.U8();
  // One test covers the flag sets and option bytes read above.
  if (in.Failed()) return std::nullopt;
  return index;
}

}  // namespace db
