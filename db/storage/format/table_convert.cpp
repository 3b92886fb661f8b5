// Old-table conversion through `<table>.dat.new`: see table_convert.h.
#include "db/storage/format/table_convert.h"

#include <algorithm>
#include <cstring>
#include <vector>

#include "rtl/exceptions.h"

namespace db {
namespace {

// Records moved per read and write.
constexpr std::int64_t kCopyBytes = 256 * 1024;

// CheckConvertible applies this limit only when the table has BLOB fields; a table without them
// has no lower version limit there.
constexpr double kOldestBLOBVersion = 1.249;

// One record from the old geometry into the new one: data and record id as
// they are, the null flags the two bitmaps share, the checksum text moved.
void Relayout(const std::uint8_t* from, const TRecordGeometry& oldG, std::uint8_t* to, const TRecordGeometry& newG) {
  // NullBitmapOffset is RecordDataSize + 4, so this one copy takes the field data and the record
  // id. Both geometries come from the same fields, so the offset is equal in both.
  std::memcpy(to, from, static_cast<std::size_t>(oldG.NullBitmapOffset));
  // With 70 fields an 8-byte old bitmap goes into 9 new bytes, and the ninth keeps the zero
  // WriteConverted put there; with 10 fields only 2 of the 8 bytes are kept.
  std::memcpy(to + newG.NullBitmapOffset, from + oldG.NullBitmapOffset,
              static_cast<std::size_t>(std::min(oldG.NullBitmapSize, newG.NullBitmapSize)));
  // The checksum covers only the plain field data, which does not change, so it stays valid.
  // Encrypted records move in stored form, without the password.
  std::memcpy(to + newG.RecordCrcOffset, from + oldG.RecordCrcOffset, kRecordCrcSize);
}

void WriteConverted(TAbstractFile& source, TAbstractFile& target, const std::string& tableName,
                    const TTableHeaders& old, const TTableHeaders& converted) {
  const std::vector<std::uint8_t> head = EncodeTableHeaders(converted.Table, converted.Fields);
  target.WriteBuffer(head.data(), static_cast<std::int64_t>(head.size()));
  const TRecordGeometry& oldG = old.Geometry;
  const TRecordGeometry& newG = converted.Geometry;
  // Sized by the larger of the two records so both buffers stay near kCopyBytes. A record above
  // 256 KiB would give 0, hence the minimum of one.
  const std::int64_t perBlock = std::max<std::int64_t>(1, kCopyBytes / std::max(oldG.RecordSize, newG.RecordSize));
  const std::int64_t count = old.Table.RecordCount;
  std::vector<std::uint8_t> in;
  std::vector<std::uint8_t> out;
  for (std::int64_t first = 0; first < count; first += perBlock) {
    const std::int64_t n = std::min(perBlock, count - first);
    in.assign(static_cast<std::size_t>(n * oldG.RecordSize), 0);
    // The zero fill matters: Relayout leaves the header padding and any added bitmap bytes
    // untouched.
    out.assign(static_cast<std::size_t>(n * newG.RecordSize), 0);
    source.SetPosition(oldG.DataStart + first * oldG.RecordSize);
    const std::int64_t got = source.Read(in.data(), n * oldG.RecordSize);
    if (got < n * oldG.RecordSize) {
      // With first = 500, 100-byte records and 250 bytes read, record 502 is the first incomplete
      // one.
      const std::int64_t bad = first + std::max<std::int64_t>(got, 0) / oldG.RecordSize;
      throw rtl::Exception("TRecordsPage.ReadRecords - Table is corrupted, record " + std::to_string(bad) +
                           " cannot be read. TableName = " + tableName);
    }
    for (std::int64_t i = 0; i < n; ++i)
      Relayout(in.data() + i * oldG.RecordSize, oldG, out.data() + i * newG.RecordSize, newG);
    target.WriteBuffer(out.data(), static_cast<std::int64_t>(out.size()));
  }
  target.Flush();
}

}  // namespace

void CheckConvertible(const TTableHeaders& headers, bool readOnly) {
  if (readOnly) throw rtl::Exception("Error in TUlvoDataManager.ConvertToCurrentTable - table is in ReadOnly mode!");
  if (headers.Table.Version < kOldestBLOBVersion && headers.HasBLOBs)
    throw rtl::Exception(
        "Error in TUlvoDataManager.ConvertToCurrentTable - this table format is not supported, version = " +
        VersionText(headers.Table.Version));
}

void ConvertDatFile(IDatabaseFiles& files, TFileStoreMode storeMode, const std::string& tableName, TFileRef& datFile,
                    TTableHeaders& headers) {
  const std::string datName = tableName + ".dat";
  const std::string newName = datName + ".new";
  // Work on a copy: the caller's headers must keep describing the old file until the replacement
  // has succeeded.
  TTableHeaders converted = headers;
  converted.Table.Version = kCurrentTableVersion;
  converted.Geometry = ComputeRecordGeometry(converted.Fields, kCurrentTableVersion);

  try {
    TFileRef target = files.OpenFile(newName, storeMode, {.Create = true});
    try {
      WriteConverted(*datFile, *target, tableName, headers, converted);
    } catch (...) {
      // The new file is closed here before the outer handler deletes it.
      files.CloseFile(*target);
      throw;
    }
    files.CloseFile(*target);
  } catch (...) {
    files.DeleteFile(newName, storeMode);
    throw;
  }

  files.CloseFile(*datFile);
  datFile.reset();
  const bool replaced = files.ReplaceFile(newName, datName, storeMode);
  if (replaced) {
    headers = std::move(converted);
  } else {
    files.DeleteFile(newName, storeMode);
  }
  // Reopened in both outcomes, and before the error is raised, so the caller gets an open file
  // that matches its headers.
  datFile = files.OpenFile(datName, storeMode, {});
  if (!replaced)
    throw rtl::Exception("Error in TUlvoDataManager.ConvertToCurrentTable - cannot replace file \"" + datName + "\"");
}

}  // namespace db
