// Header reading with layout detection: see table_version.h.
#include "db/storage/format/table_version.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>

#include "rtl/exceptions.h"
#include "rtl/float_format.h"

namespace db {
namespace {

// Field headers are read in blocks of this many, so a damaged count costs
// no more than the file holds.
constexpr std::int64_t kFieldHeadersPerRead = 256;

// Oldest version read (exclusive).
constexpr double kOldestVersion = 1.11;

// The headers as read under one of the two layouts. ReadTableHeaders uses a candidate only when
// the other layout yields none.
struct TCandidate {
  TTableHeader Header;
  std::vector<TFieldHeader> Fields;
};

std::vector<std::uint8_t> ReadAt(TAbstractFile& file, std::int64_t offset, std::int64_t count) {
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(count));
  file.SetPosition(offset);
  file.ReadBuffer(bytes.data(), count);
  return bytes;
}

// The header and field headers of one layout when all of it is plausible.
std::optional<TCandidate> TryLayout(TAbstractFile& file, std::int64_t fileSize, std::span<const std::uint8_t> head,
                                    bool old) {
  const std::int64_t headerSize = old ? kOldTableHeaderSize : kTableHeaderSize;
  const std::int64_t fieldSize = old ? kOldFieldHeaderSize : kFieldHeaderSize;
  // The head is cut to the file's size, so a short file is refused here before DecodeTableHeader
  // could raise on it.
  if (static_cast<std::int64_t>(head.size()) < headerSize) return std::nullopt;
  TCandidate c;
  c.Header = DecodeTableHeader(head, old);
  const TTableHeader& h = c.Header;
  // These range checks also tell the layouts apart: read at the wrong offsets, the bytes seldom
  // all hold permitted values.
  if (h.RecordIdMode != kRecordIdAutoInc && h.RecordIdMode != kRecordIdHidden) return std::nullopt;
  if (h.BLOBCompression > 3 || h.Encrypted > 1) return std::nullopt;
  if (h.FieldCount < 0 || h.RecordCount < 0) return std::nullopt;
  // Bounds FieldCount by the file size before any field header is read, so the block reads below
  // stay inside the file.
  if (headerSize + h.FieldCount * fieldSize > fileSize) return std::nullopt;
  std::int64_t recordDataSize = 0;
  for (std::int64_t first = 0; first < h.FieldCount; first += kFieldHeadersPerRead) {
    const std::int64_t n = std::min<std::int64_t>(kFieldHeadersPerRead, h.FieldCount - first);
    const std::vector<std::uint8_t> block = ReadAt(file, headerSize + first * fieldSize, n * fieldSize);
    TLeReader in(block);
    for (std::int64_t i = 0; i < n; ++i) {
      TFieldHeader f = DecodeFieldHeader(in, old);
      if (!IsPlausibleFieldHeader(f)) return std::nullopt;
      recordDataSize += f.Size;
      // Looser than kMaxRecordDataSize: a record of 100 MiB passes here and gets the record-size
      // error from ComputeRecordGeometry instead of the invalid-version one.
      if (recordDataSize > std::numeric_limits<std::int32_t>::max() / 2) return std::nullopt;
      c.Fields.push_back(std::move(f));
    }
  }
  return c;
}

[[noreturn]] void InvalidVersion(double version) {
  throw rtl::Exception("Error opening table - invalid version = " + rtl::FloatToStr(version));
}

}  // namespace

// Two decimals only, so 4.499 and 4.5 both read as 4.50 in messages.
std::string VersionText(double version) {
  return rtl::FloatToStrF(version, rtl::TFloatFormat::ffFixed, 15, 2, rtl::FormatSettings{});
}

TTableHeaders ReadTableHeaders(TAbstractFile& datFile, std::string_view tableName) {
  const std::int64_t fileSize = datFile.GetSize();
  const std::vector<std::uint8_t> head = ReadAt(datFile, 0, std::min<std::int64_t>(fileSize, kTableHeaderSize));
  // A file too short to hold a version yields 0.0, which fails both range tests below.
  const double atOld = head.size() >= kOldTableHeaderSize ? TLeReader(head, kOldVersionOffset).F64() : 0.0;
  const double atCurrent = head.size() >= kTableHeaderSize ? TLeReader(head, kVersionOffset).F64() : 0.0;

  std::optional<TCandidate> old;
  // The range includes the band from 4.49 to 4.499, which the other test accepts too; such a
  // version is refused further down with the engine-version message.
  if (std::isfinite(atOld) && atOld > kOldestVersion && atOld <= kAmbiguousVersionLimit)
    old = TryLayout(datFile, fileSize, head, true);
  std::optional<TCandidate> current;
  if (std::isfinite(atCurrent) && atCurrent >= kOldLayoutLimit) current = TryLayout(datFile, fileSize, head, false);
  // Exactly one layout must fit. With none the file is unreadable, and with two there is no
  // telling which is right.
  if (old.has_value() == current.has_value()) {
    const bool looksCurrent = head.size() >= kTableHeaderSize && atCurrent >= kOldLayoutLimit;
    InvalidVersion(looksCurrent ? atCurrent : atOld);
  }
  TCandidate& chosen = old ? *old : *current;

  TTableHeaders result;
  result.Table = std::move(chosen.Header);
  TTableHeader& h = result.Table;
  // Filled in only in memory; the file is not touched here.
  if (h.RecordIdName.empty()) h.RecordIdName = "id";
  // A plausible header of version 4.6 is still refused, because it is newer than this engine
  // writes.
  if (h.Version > kCurrentTableVersion || (h.Version >= kOldLayoutLimit && h.Version <= kAmbiguousVersionLimit)) {
    throw rtl::Exception("Error in TUlvoDataManager.OpenTable - Invalid db engine version in file " +
                         std::string(tableName) + ".dat" + " (version = " + VersionText(h.Version) +
                         ", internalCurrentVersion = " + VersionText(kCurrentTableVersion) + ") !");
  }
  result.Fields = std::move(chosen.Fields);
  result.Geometry = ComputeRecordGeometry(result.Fields, h.Version);
  result.HasBLOBs = std::any_of(result.Fields.begin(), result.Fields.end(),
                                [](const TFieldHeader& f) { return IsBLOBFieldType(f.FieldType); });
  return result;
}

bool CutSurplusRecords(TAbstractFile& datFile, const TTableHeaders& headers, bool readOnly) {
  if (readOnly) return false;
  // Widened before multiplying, as the product can exceed 32 bits. With records from 1085, ten of
  // 100 bytes end at 2085, and a file of 2150 bytes is cut to that.
  const std::int64_t end = headers.Geometry.DataStart +
                           static_cast<std::int64_t>(headers.Table.RecordCount) * headers.Geometry.RecordSize;
  // A file that ends early is left alone and also returns false; only a real cut returns true.
  if (datFile.GetSize() <= end) return false;
  datFile.SetSize(end);
  return true;
}

// Overwrites from offset 0 without moving records, so the headers must keep their encoded length:
// a change of layout or field count would run over record 0 or leave a gap before it.
void WriteTableHeaders(TAbstractFile& datFile, const TTableHeader& header, const std::vector<TFieldHeader>& fields) {
  const std::vector<std::uint8_t> bytes = EncodeTableHeaders(header, fields);
  datFile.SetPosition(0);
  datFile.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// Trusts the caller's version for the layout and reads only the table header. It makes none of the
// plausibility checks of ReadTableHeaders and does not replace an empty RecordIdName.
TTableHeader ReadTableHeader(TAbstractFile& datFile, double version) {
  const std::vector<std::uint8_t> bytes = ReadAt(datFile, 0, TableHeaderSize(version));
  return DecodeTableHeader(bytes, IsOldLayout(version));
}

}  // namespace db
