// TBlobStorage: the BLOB headers of one open table (the `.bif` image in
// memory: file header, rows, extent lists, free list, BLOB map) and the
// value operations over `.bdf` through the table's write log.
//
// `.bif` file: int32 image length L, then the image compressed with zlib
// (dnCompressBuffer level 1); tables older than 1.249 hold the image alone,
// uncompressed. Image (little-endian):
//   24-byte file header: block size i32, F free extents i32, K BLOB fields
//     per record i32, R records with rows i32, format version f64;
//   R x K rows of 32 bytes (record by record, fields in field order):
//     extent count i32, offset of the extent list in the image i32, stored
//     size i32, plain size i32, CRC text (length byte + 12 chars), 3 spare;
//   the extent lists of those rows in the same order (8 bytes per extent:
//     first block i32, block count i32);
//   the last F x 8 bytes: the free-extent list.
// `.bdf`: block b holds bytes b x block size up to (b + 1) x block size.
//
// Nothing read from `.bif` is trusted: lengths, offsets, extents (inside
// `.bdf`, no block twice) and stored sizes are checked before use, and a
// failed check fails the load like an image that does not decompress.
//
// Durability: a value's blocks go to the write log and reach `.bdf` when the
// log is flushed; Save writes `<table>.bif.new` and puts it in place with
// ReplaceFile, so `.bif` is always either the old or the new image. Extents
// that a value gives up (delete, empty write, overwrite) wait in a pending
// list and join the free list only after a Save that no longer points at
// them, so no `.bif` on disk ever points at blocks that were reused.
//
// The storage holds only the BLOB state; what it needs of the table (files,
// write log, headers, password) comes with every call as a TBlobTable, so
// the core runs over any file and log without a data manager.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/files/byte_stream.h"
#include "db/storage/files/database_files.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/arrays/engine_arrays_blob.h"
#include "db/storage/files/plain_file.h"
#include "db/storage/format/table_format.h"

namespace usfs {
class TRijndaelCipher;
}

namespace db {

class TdnBufferLogArray;
class TUlvoDataManager;

inline constexpr std::int32_t kBLOBFileHeaderSize = 24;  // 4 x int32 + double
inline constexpr std::int32_t kBLOBHeaderSize = 32;      // one row
inline constexpr std::int32_t kBLOBExtentSize = 8;       // first block + block count
inline constexpr std::int32_t kDefaultBLOBBlockSize = 512;
// `.bif` files of versions from here up to kConvertBelowVersion are refused;
// below it the image is stored uncompressed.
inline constexpr double kRawBLOBImageBelowVersion = 1.249;

// The first 24 bytes of the `.bif` image.
struct TBLOBFileHeader {
  std::int32_t BlockSize = kDefaultBLOBBlockSize;
  std::int32_t PartsCount = 0;   // F: extents in the free list
  std::int32_t FieldCount = 0;   // K: BLOB fields per record
  std::int32_t RecordCount = 0;  // R: records with rows
  double Version = kCurrentTableVersion;
};

// The `.bif` image decoded: R x K rows with their extent lists, then the
// free list.
struct TBLOBImage {
  TBLOBFileHeader Header;
  std::vector<TBLOBHeader> Rows;
  std::vector<std::vector<BLOBExtent>> Parts;  // parallel to Rows
  std::vector<BLOBExtent> FreeParts;
};

// The image bytes of a decoded image; extent-list offsets are computed.
std::vector<std::uint8_t> EncodeBLOBImage(const TBLOBImage& image);
// The image, or nothing when it breaks a rule: header, rows or extent
// lists beyond the image, a negative count or size, K other than
// blobFieldCount (or records with K = 0), a block size below 1, an extent
// outside the bdfSize bytes of `.bdf` or sharing a block with another, a
// stored size that its extents cannot hold or that is set without extents.
std::optional<TBLOBImage> DecodeBLOBImage(std::span<const std::uint8_t> image, std::int32_t blobFieldCount,
                                          std::int64_t bdfSize);

// A `.bif` save made ready: the image (rows in record order) and the file
// bytes that hold it.
struct TBLOBSave {
  TBLOBImage Image;
  std::vector<std::uint8_t> File;
};

// What a BLOB operation needs of its table; the data manager makes one for
// every call from its current state.
struct TBlobTable {
  std::string TableName;                         // for messages
  const TTableHeader* Header = nullptr;          // Version, BLOBCompression, Encrypted
  const std::vector<TFieldHeader>* Fields = nullptr;
  bool ReadOnly = false;
  std::string_view Password;                     // key of an enciphered table
  IDatabaseFiles* Files = nullptr;               // for `<table>.bif.new`
  TFileStoreMode StoreMode = 0;
  std::string BifName;                           // "<table>.bif"
  TFileRef* Bif = nullptr;                       // closed and reopened by a save
  TAbstractFile* Bdf = nullptr;
  TdnBufferLogArray* Log = nullptr;              // absent only while opening
};

class TBlobStorage {
 public:
  TBlobStorage();
  // The storage of the manager's open table (the manager describes itself
  // through TableOf at every call).
  explicit TBlobStorage(TUlvoDataManager& manager);
  ~TBlobStorage();
  TBlobStorage(const TBlobStorage&) = delete;
  TBlobStorage& operator=(const TBlobStorage&) = delete;

  // Empty headers as a table gets them before its files are read.
  void InitHeader(std::int32_t blockSize, double version);

  // Reads `.bif` (a leftover `.bif.new` is deleted first when writable) and
  // sets EndBlock from the `.bdf` size. Raises on an unsupported version or
  // a damaged image; the state is then the empty one.
  void Load(const TBlobTable& table);
  // Writes `.bif` (see the file comment) unless unforced and read-only,
  // without BLOB fields or unchanged; afterwards the rows are compacted
  // (record r owns rows r x K ... r x K + K - 1) and the pending extents
  // join the free list. With R = 0, `.bdf` is emptied. A write log that
  // still holds entries is flushed first, so that `.bdf` holds every value
  // the new image points at.
  void Save(const TBlobTable& table, bool force);
  // Whether Save(table, force) would write.
  bool SaveNeeded(const TBlobTable& table, bool force) const;
  // Save in two steps, so a caller can record the new `.bif` before it is
  // put in place: the image of the current state, then its installation
  // (the rest of Save; the state must not change in between).
  TBLOBSave PrepareSave() const;
  void Install(const TBlobTable& table, TBLOBSave save);
  // Puts these `.bif` file bytes in place through `<table>.bif.new` and
  // reopens `.bif`; the state in memory is left alone.
  void WriteFile(const TBlobTable& table, const std::vector<std::uint8_t>& file);
  // No rows, no free extents, K = the table's BLOB fields, the table's
  // version; EndBlock from the `.bdf` size.
  void Clear(const TBlobTable& table);

  // K empty rows for a new last record.
  void AddRecord(const TBlobTable& table);
  // Gives the record's values up; the last record's rows take its number.
  void DeleteRecord(const TBlobTable& table, std::int32_t recNo);
  // Gives one value up (to the pending list).
  void DeleteValue(const TBlobTable& table, std::int32_t fieldNo, std::int32_t recNo);
  // The value into the stream (left at position 0); bytes of a write still
  // in the log come from the log, never flushing it. A crc failure raises
  // after the stream is filled.
  void ReadValue(const TBlobTable& table, TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo);
  // The whole stream as the value (an empty stream gives it up): checksum,
  // compression, cipher, then blocks from the free list's end and from
  // EndBlock, logged. The old extents wait in the pending list. A failing
  // write leaves the row, the free list and EndBlock as they were.
  void WriteValue(const TBlobTable& table, TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo);
  // Drops the rows (and values) of records from recordCount on, or adds
  // empty rows up to it.
  void RepairRowCount(const TBlobTable& table, std::int32_t recordCount);
  // Cuts `.bdf` after the last block that a row, the free list or the
  // pending list holds, and sets EndBlock there: blocks a failed commit
  // appended are given back. Only right after Load from a committed `.bif`
  // with an empty write log, when nothing else can point past that block.
  void CutUnusedTail(const TBlobTable& table);

  // The table as the manager holds it now (data_manager_blobs.cpp).
  static TBlobTable TableOf(TUlvoDataManager& manager);

  // Whether rows, values or the free list changed since the last load or
  // save (or that save freed pending extents, which its image does not
  // list yet); an unforced Save of an unchanged storage writes nothing.
  bool Changed() const { return changed_; }
  const TBLOBFileHeader& FileHeader() const { return fileHeader_; }
  std::int32_t BlockSize() const { return fileHeader_.BlockSize; }
  const TdnBLOBHeadersArray& Headers() const { return headers_; }
  const TdnBLOBPartsArray& FreeParts() const { return freeParts_; }
  const TdnIntArray& Map() const { return map_; }
  // Extents given up since the last save.
  const std::vector<BLOBExtent>& PendingParts() const { return pending_; }
  // The row of BLOB field fieldNo of record recNo (checked as the
  // operations check them).
  std::int32_t RowOf(const TBlobTable& table, std::int32_t fieldNo, std::int32_t recNo, const char* operation) const;

 private:
  // Gives the row's extents up (to the pending list) and empties it.
  void ReleaseRow(std::int32_t row);
  // Extents for `blocks` blocks: from the end of the free list, then from
  // EndBlock; the free list and EndBlock change.
  std::vector<BLOBExtent> TakeBlocks(std::int32_t blocks);
  // The stored bytes of a row: from the write log when its write is still
  // there, else from `.bdf`.
  std::vector<std::uint8_t> StoredBytes(const TBlobTable& table, std::int32_t row) const;
  const usfs::TRijndaelCipher& Cipher(const TBlobTable& table, const char* operation);
  void SetEndBlockFromFile(const TBlobTable& table);
  void Reset();

  TBLOBFileHeader fileHeader_;
  TdnBLOBHeadersArray headers_{0};
  TdnBLOBPartsArray freeParts_{0};
  TdnIntArray map_{0, 1000, 10000};
  std::vector<BLOBExtent> pending_;
  std::unique_ptr<usfs::TRijndaelCipher> cipher_;
  bool changed_ = false;
};

}  // namespace db
