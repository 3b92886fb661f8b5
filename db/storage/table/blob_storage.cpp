// TBlobStorage: the `.bif` image codec with its checks, the BLOB rows and
// free list, and value read and write (see blob_storage.h).
#include "db/storage/table/blob_storage.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <string>

#include "db/storage/compression/compression.h"
#include "db/storage/container/usfs_cipher.h"
#include "db/storage/format/le_codec.h"
#include "db/storage/format/record_crypt.h"
#include "db/storage/table/write_log.h"
#include "rtl/exceptions.h"

namespace db {
namespace {

// It never returns, so the code behind a check that calls it may rely on the check having passed.
[[noreturn]] void RaiseBlob(const std::string& text) { throw rtl::Exception(text); }

std::string ReadText(const char* what) { return std::string("Error in TUlvoDataManager.dnReadBLOBValue - ") + what; }
std::string WriteText(const char* what) { return std::string("Error in TUlvoDataManager.dnWriteBLOBValue - ") + what; }

std::string CorruptText(const std::string& tableName) {
  return "Table is corrupted - blob headers cannot be decompressed. TableName = " + tableName;
}

// This count is the FieldCount of the file header, so it sets how many consecutive rows each
// record owns.
std::int32_t BlobFieldCount(const std::vector<TFieldHeader>& fields) {
  return static_cast<std::int32_t>(
      std::count_if(fields.begin(), fields.end(), [](const TFieldHeader& f) { return IsBLOBFieldType(f.FieldType); }));
}

// The sum is kept in 64 bits because many 32-bit block counts can add up past INT32_MAX.
std::int64_t BlocksOf(const std::vector<BLOBExtent>& parts) {
  std::int64_t blocks = 0;
  for (const BLOBExtent& e : parts) blocks += e.BlockCount;
  return blocks;
}

// DecodeBLOBImage reads the fields back in this same order and these same widths, so the two must
// change together.
void WriteHeader(const TBLOBFileHeader& h, TLeWriter& out) {
  out.I32(h.BlockSize);
  out.I32(h.PartsCount);
  out.I32(h.FieldCount);
  out.I32(h.RecordCount);
  out.F64(h.Version);
}

// The `.bif` file form of an image: its length, then the zlib form.
std::vector<std::uint8_t> PackImage(const std::vector<std::uint8_t>& image) {
  // The buffer may be longer than its content: only the first packedSize bytes are the compressed
  // form. The image length in front is what Load needs to restore the image and to check the
  // result.
  std::vector<std::uint8_t> packed;
  std::int32_t packedSize = 0;
  if (!dnCompressBuffer(image.data(), static_cast<std::int32_t>(image.size()), packed, clFastest, packedSize))
    RaiseBlob("Error in TUlvoDataManager.SaveBLOBHeaders - compressing error");
  TLeWriter out;
  out.I32(static_cast<std::int32_t>(image.size()));
  out.Bytes(std::span<const std::uint8_t>(packed.data(), static_cast<std::size_t>(packedSize)));
  return out.Take();
}

}  // namespace

std::vector<std::uint8_t> EncodeBLOBImage(const TBLOBImage& image) {
  TLeWriter out;
  WriteHeader(image.Header, out);
  // The first extent list starts right behind the last row. An extent takes 8 bytes, so if the
  // lists start at S and three rows have 2, 0 and 1 extents, their offsets are S, S+16 and S+16.
  std::int64_t offset = kBLOBFileHeaderSize + std::int64_t{kBLOBHeaderSize} * static_cast<std::int64_t>(image.Rows.size());
  for (std::size_t i = 0; i < image.Rows.size(); ++i) {
    const TBLOBHeader& row = image.Rows[i];
    const std::size_t n = image.Parts[i].size();
    out.I32(static_cast<std::int32_t>(n));
    out.I32(static_cast<std::int32_t>(offset));
    out.I32(row.StoredSize);
    out.I32(row.PlainSize);
    out.Bytes(row.CRC);
    out.Bytes(row.Reserved);
    offset += std::int64_t{kBLOBExtentSize} * static_cast<std::int64_t>(n);
  }
  for (const auto& parts : image.Parts) {
    for (const BLOBExtent& e : parts) {
      out.I32(e.FirstBlock);
      out.I32(e.BlockCount);
    }
  }
  for (const BLOBExtent& e : image.FreeParts) {
    out.I32(e.FirstBlock);
    out.I32(e.BlockCount);
  }
  return out.Take();
}

// Gives an image only if all of it is consistent with itself, with the table's BLOB field count
// and with the size of `.bdf`; otherwise nullopt, and the caller decides on the error. Sizes and
// offsets are checked before the reads and allocations that depend on them.
std::optional<TBLOBImage> DecodeBLOBImage(std::span<const std::uint8_t> bytes, std::int32_t blobFieldCount,
                                          std::int64_t bdfSize) {
  const auto length = static_cast<std::int64_t>(bytes.size());
  if (length < kBLOBFileHeaderSize) return std::nullopt;
  TLeReader in(bytes);
  TBLOBImage image;
  TBLOBFileHeader& h = image.Header;
  h.BlockSize = in.I32();
  h.PartsCount = in.I32();
  h.FieldCount = in.I32();
  h.RecordCount = in.I32();
  h.Version = in.F64();
  if (h.BlockSize < 1 || h.PartsCount < 0 || h.FieldCount != blobFieldCount || h.RecordCount < 0) return std::nullopt;
  // Records without rows would only grow the map.
  if (h.FieldCount == 0 && h.RecordCount > 0) return std::nullopt;
  // Only whole blocks count: with 512-byte blocks a `.bdf` of 1000 bytes has one block, and an
  // extent at block 1 is refused.
  const std::int64_t bdfBlocks = bdfSize / h.BlockSize;
  // Every block of `.bdf` belongs to at most one extent.
  std::vector<BLOBExtent> used;
  // The sum is formed in 64 bits so that a large FirstBlock plus BlockCount cannot wrap round and
  // pass. Extents without blocks are refused too.
  auto inside = [bdfBlocks](const BLOBExtent& e) {
    return e.FirstBlock >= 0 && e.BlockCount > 0 && std::int64_t{e.FirstBlock} + e.BlockCount <= bdfBlocks;
  };
  // Without records nothing behind the header is read, and the free list stays empty whatever
  // PartsCount says.
  if (h.RecordCount > 0) {
    const std::int64_t rows = std::int64_t{h.FieldCount} * h.RecordCount;
    const std::int64_t listsStart = kBLOBFileHeaderSize + rows * kBLOBHeaderSize;
    // The free list is found from the end of the image. If the rows would reach into it, the
    // counts cannot be true, and this is noticed before memory is set aside for them.
    const std::int64_t freeStart = length - std::int64_t{h.PartsCount} * kBLOBExtentSize;
    if (listsStart > freeStart) return std::nullopt;
    image.Rows.resize(static_cast<std::size_t>(rows));
    image.Parts.resize(static_cast<std::size_t>(rows));
    for (std::int64_t i = 0; i < rows; ++i) {
      TBLOBHeader& row = image.Rows[static_cast<std::size_t>(i)];
      row.PartsCount = in.I32();
      row.PartsOffset = in.I32();
      row.StoredSize = in.I32();
      row.PlainSize = in.I32();
      for (std::uint8_t& c : row.CRC) c = in.U8();
      for (std::uint8_t& c : row.Reserved) c = in.U8();
      if (row.PartsCount < 0 || row.StoredSize < 0 || row.PlainSize < 0) return std::nullopt;
      // An empty value has neither extents nor stored bytes; its offset has no meaning and is not
      // checked.
      if (row.PartsCount == 0) {
        if (row.StoredSize != 0) return std::nullopt;
        continue;
      }
      // The extent list of a row must lie wholly between the last row and the free list.
      const std::int64_t end = std::int64_t{row.PartsOffset} + std::int64_t{row.PartsCount} * kBLOBExtentSize;
      if (row.PartsOffset < listsStart || end > freeStart) return std::nullopt;
      TLeReader list(bytes, static_cast<std::size_t>(row.PartsOffset));
      auto& parts = image.Parts[static_cast<std::size_t>(i)];
      parts.resize(static_cast<std::size_t>(row.PartsCount));
      for (BLOBExtent& e : parts) {
        e.FirstBlock = list.I32();
        e.BlockCount = list.I32();
        if (!inside(e)) return std::nullopt;
      }
      // The stored bytes must fit into the blocks of the row: three blocks of 512 bytes hold at
      // most 1536. A row with extents but no bytes is refused, which is why PrepareSave drops the
      // extents of such rows.
      if (row.StoredSize == 0 || row.StoredSize > BlocksOf(parts) * h.BlockSize) return std::nullopt;
      used.insert(used.end(), parts.begin(), parts.end());
    }
    TLeReader list(bytes, static_cast<std::size_t>(freeStart));
    image.FreeParts.resize(static_cast<std::size_t>(h.PartsCount));
    for (BLOBExtent& e : image.FreeParts) {
      e.FirstBlock = list.I32();
      e.BlockCount = list.I32();
      if (!inside(e)) return std::nullopt;
    }
    used.insert(used.end(), image.FreeParts.begin(), image.FreeParts.end());
  }
  // Once sorted by first block, comparing neighbours is enough to find an overlap anywhere. {0,3}
  // and {2,1} fail since 0+3 > 2, while {0,3} and {3,1} only touch and pass.
  std::sort(used.begin(), used.end(), [](const BLOBExtent& a, const BLOBExtent& b) { return a.FirstBlock < b.FirstBlock; });
  for (std::size_t i = 1; i < used.size(); ++i) {
    if (std::int64_t{used[i - 1].FirstBlock} + used[i - 1].BlockCount > used[i].FirstBlock) return std::nullopt;
  }
  return image;
}

TBlobStorage::TBlobStorage() = default;
TBlobStorage::TBlobStorage(TUlvoDataManager&) {}
TBlobStorage::~TBlobStorage() = default;

// Leaves fileHeader_ alone, so the block size outlives a reset. Dropping the cipher makes the next
// encrypted access build it from the password the table has then.
void TBlobStorage::Reset() {
  headers_.SetCount(0);
  headers_.EndBlock = 0;
  freeParts_.SetCount(0);
  map_.SetCount(0);
  std::vector<BLOBExtent>().swap(pending_);
  cipher_.reset();
  changed_ = false;
}

// A block size below 1 gives way to the default, because sizes are divided by it throughout.
void TBlobStorage::InitHeader(std::int32_t blockSize, double version) {
  Reset();
  fileHeader_ = TBLOBFileHeader{blockSize < 1 ? kDefaultBLOBBlockSize : blockSize, 0, 0, 0, version};
}

// EndBlock is the number of the first block behind the file, where TakeBlocks appends. An
// incomplete last block is not counted: 1300 bytes in blocks of 512 give EndBlock 2, so the next
// appended block starts at byte 1024. The block size must be set before the call.
void TBlobStorage::SetEndBlockFromFile(const TBlobTable& table) {
  const std::int64_t blocks = table.Bdf != nullptr ? table.Bdf->GetSize() / fileHeader_.BlockSize : 0;
  if (blocks > INT32_MAX) RaiseBlob(CorruptText(table.TableName));
  headers_.EndBlock = static_cast<std::int32_t>(blocks);
}

// Replaces the state by what `.bif` holds. The old rows are dropped first, and fileHeader_ is
// taken over only after the whole image has decoded, so a damaged file never leaves half of its
// rows loaded.
void TBlobStorage::Load(const TBlobTable& table) {
  const std::int32_t blockSize = fileHeader_.BlockSize;
  Reset();
  const double version = table.Header->Version;
  // Below kRawBLOBImageBelowVersion the file is the bare image, from kConvertBelowVersion on it is
  // the length and the compressed image. Versions between the two are refused.
  if (version >= kRawBLOBImageBelowVersion && version < kConvertBelowVersion) RaiseBlob("Unsupported table format.");
  // WriteFile gives the data its final name only as its last step, so a file still under this name
  // never became the current `.bif`. A read-only table leaves it where it is.
  const std::string staged = table.BifName + ".new";  // left by a stopped save
  if (!table.ReadOnly && table.Files != nullptr && table.Files->FileExists(staged, table.StoreMode))
    table.Files->DeleteFile(staged, table.StoreMode);
  const std::vector<std::uint8_t> file = ReadWholeFile(**table.Bif);
  std::vector<std::uint8_t> image;
  if (version < kRawBLOBImageBelowVersion) {
    image = file;
  } else {
    TLeReader in(file);
    const std::int32_t length = in.I32();
    std::int32_t restored = length;
    // Both the reported size and the buffer must match the length stored in front, or the image
    // counts as damaged.
    if (file.size() < 4 || file.size() - 4 > INT32_MAX || length < kBLOBFileHeaderSize ||
        !dnDecompressBuffer(file.data() + 4, static_cast<std::int32_t>(file.size() - 4), image, clFastest, restored) ||
        restored != length || image.size() != static_cast<std::size_t>(length)) {
      fileHeader_.BlockSize = blockSize;
      RaiseBlob(CorruptText(table.TableName));
    }
  }
  // Without a `.bdf` the size is 0, so an image with any extent is refused.
  const std::int64_t bdfSize = table.Bdf != nullptr ? table.Bdf->GetSize() : 0;
  std::optional<TBLOBImage> decoded = DecodeBLOBImage(image, BlobFieldCount(*table.Fields), bdfSize);
  if (!decoded) {
    fileHeader_.BlockSize = blockSize;
    RaiseBlob(CorruptText(table.TableName));
  }
  fileHeader_ = decoded->Header;
  const auto rows = static_cast<std::int32_t>(decoded->Rows.size());
  headers_.SetCount(rows);
  for (std::int32_t i = 0; i < rows; ++i) {
    headers_.Header(i) = decoded->Rows[static_cast<std::size_t>(i)];
    headers_.Parts(i) = std::move(decoded->Parts[static_cast<std::size_t>(i)]);
  }
  // map_ gives the first row of each record. The file keeps rows in record order, so with 3 BLOB
  // fields record 2 starts at row 6; later deletions break this order until the next save.
  map_.SetCount(fileHeader_.RecordCount);
  for (std::int32_t r = 0; r < fileHeader_.RecordCount; ++r) map_[r] = r * fileHeader_.FieldCount;
  freeParts_.SetCount(0);
  freeParts_.AppendParts(decoded->FreeParts.data(), static_cast<std::int32_t>(decoded->FreeParts.size()));
  fileHeader_.PartsCount = freeParts_.Count();
  SetEndBlockFromFile(table);
}

// With force the image is written even if the table is read-only, unchanged or without BLOB
// fields.
bool TBlobStorage::SaveNeeded(const TBlobTable& table, bool force) const {
  return force || (!table.ReadOnly && changed_ && BlobFieldCount(*table.Fields) > 0);
}

void TBlobStorage::Save(const TBlobTable& table, bool force) {
  if (!SaveNeeded(table, force)) return;
  Install(table, PrepareSave());
}

// Builds the new image and its packed file form in memory only. Neither the storage nor the disk
// changes, so a failure here costs nothing. Extents in pending_ are left out of the free list,
// because the `.bif` still on disk points at them.
TBLOBSave TBlobStorage::PrepareSave() const {
  TBLOBSave save;
  TBLOBImage& image = save.Image;
  image.Header = fileHeader_;
  const std::int32_t k = fileHeader_.FieldCount;
  const std::int32_t r = fileHeader_.RecordCount;
  if (r > 0) {
    image.Rows.reserve(static_cast<std::size_t>(k) * static_cast<std::size_t>(r));
    image.Parts.reserve(image.Rows.capacity());
    for (std::int32_t rec = 0; rec < r; ++rec) {
      for (std::int32_t j = 0; j < k; ++j) {
        // Going through map_ writes the rows in record order and passes over the rows of deleted
        // records. With 2 fields and map_ {4, 2} the saved rows are 4, 5, 2, 3.
        const std::int32_t row = map_[rec] + j;
        TBLOBHeader header = headers_.Header(row);
        std::vector<BLOBExtent> parts = headers_.Parts(row);
        // A value without stored bytes is written with no extents at all, the only form of it that
        // DecodeBLOBImage accepts.
        if (header.StoredSize <= 0) {
          header.PartsCount = header.StoredSize = header.PlainSize = 0;
          parts.clear();
        }
        header.PartsCount = static_cast<std::int32_t>(parts.size());
        image.Rows.push_back(header);
        image.Parts.push_back(std::move(parts));
      }
    }
    // The free list is saved only with records: without them Install empties `.bdf`, and no free
    // block remains.
    image.FreeParts.assign(freeParts_.Items(), freeParts_.Items() + freeParts_.Count());
  }
  image.Header.PartsCount = static_cast<std::int32_t>(image.FreeParts.size());
  save.File = PackImage(EncodeBLOBImage(image));
  return save;
}

// Puts a prepared save on disk and then brings the memory in line with it. No record or value may
// change between PrepareSave and this call, since the saved rows replace the present ones and map_
// is renumbered to fit them.
void TBlobStorage::Install(const TBlobTable& table, TBLOBSave save) {
  TBLOBImage& image = save.Image;
  const std::vector<std::uint8_t>& packed = save.File;
  const std::int32_t k = fileHeader_.FieldCount;
  const std::int32_t r = fileHeader_.RecordCount;
  // The blocks the new image points at are on disk before it replaces the old one.
  if (table.Log != nullptr && table.Log->Count() > 0) table.Log->FlushBuffers();
  if (table.Bdf != nullptr && r > 0) table.Bdf->Flush();
  // If this raises, the rows, pending_ and changed_ are still as before, so the save can be tried
  // again.
  WriteFile(table, packed);

  // `.bif` on disk is the new image: compact the rows and free what it no
  // longer points at.
  changed_ = false;
  fileHeader_.PartsCount = image.Header.PartsCount;
  // No record means no value, so `.bdf` is cut to nothing. The free and pending extents go with
  // it, as the blocks they name no longer exist.
  if (r == 0) {
    if (table.Bdf != nullptr) {
      table.Bdf->SetSize(0);
      table.Bdf->Flush();
    }
    headers_.SetCount(0);
    headers_.EndBlock = 0;
    freeParts_.SetCount(0);
    fileHeader_.PartsCount = 0;
    std::vector<BLOBExtent>().swap(pending_);
    return;
  }
  const auto rows = static_cast<std::int32_t>(image.Rows.size());
  headers_.SetCount(0);
  headers_.SetCount(rows);
  for (std::int32_t i = 0; i < rows; ++i) {
    headers_.Header(i) = image.Rows[static_cast<std::size_t>(i)];
    headers_.Parts(i) = std::move(image.Parts[static_cast<std::size_t>(i)]);
  }
  // PrepareSave stored the rows in record order, so record rec now starts at row rec * k.
  for (std::int32_t rec = 0; rec < r; ++rec) map_[rec] = rec * k;
  // The saved free list lacks them: the next save (at the latest the one
  // at close) records them, or a reopen would lose them for good.
  changed_ = !pending_.empty();
  // Only now may these blocks be handed out again: the `.bif` on disk has stopped pointing at
  // them.
  freeParts_.AppendParts(pending_.data(), static_cast<std::int32_t>(pending_.size()));
  std::vector<BLOBExtent>().swap(pending_);
  fileHeader_.PartsCount = freeParts_.Count();
}

// Writes the complete file under a second name, flushes it and then swaps it in, so a stop or a
// failed write leaves the old `.bif` whole. On a write error the staged file is removed and the
// error passed on.
void TBlobStorage::WriteFile(const TBlobTable& table, const std::vector<std::uint8_t>& packed) {
  const std::string staged = table.BifName + ".new";
  {
    TFileRef file = table.Files->OpenFile(staged, table.StoreMode, {.Create = true});
    try {
      file->WriteBuffer(packed.data(), static_cast<std::int64_t>(packed.size()));
      file->Flush();
    } catch (...) {
      table.Files->CloseFile(*file);
      file.reset();
      table.Files->DeleteFile(staged, table.StoreMode);
      throw;
    }
    table.Files->CloseFile(*file);
  }
  // The handle to the old file is given up before the swap and opened again after it.
  if (*table.Bif) {
    table.Files->CloseFile(**table.Bif);
    table.Bif->reset();
  }
  // The result is kept until `.bif` is open again, so that after a refused swap the table still
  // has its old file to work with before the error is raised.
  const bool replaced = table.Files->ReplaceFile(staged, table.BifName, table.StoreMode);
  *table.Bif = table.Files->OpenFile(table.BifName, table.StoreMode, {});
  if (!replaced) {
    table.Files->DeleteFile(staged, table.StoreMode);
    RaiseBlob("Error in TUlvoDataManager.SaveBLOBHeaders - cannot replace file \"" + table.BifName + "\"");
  }
}

// Keeps the block size and starts with no rows. EndBlock stays at the end of the present `.bdf`:
// the saved `.bif` may still point into it, so values written before the next save go behind the
// old blocks.
void TBlobStorage::Clear(const TBlobTable& table) {
  const std::int32_t blockSize = fileHeader_.BlockSize;
  Reset();
  fileHeader_ = TBLOBFileHeader{blockSize, 0, BlobFieldCount(*table.Fields), 0, table.Header->Version};
  SetEndBlockFromFile(table);
  changed_ = true;
}

// Finds the row of a value as the first row of its record plus the position of the field among the
// BLOB fields. With BLOBs at fields 1 and 3, field 3 has position 1; if the record starts at row
// 6, the result is row 7. A field of another type, or a record number out of range, raises an
// error naming the operation.
std::int32_t TBlobStorage::RowOf(const TBlobTable& table, std::int32_t fieldNo, std::int32_t recNo,
                                 const char* operation) const {
  const std::vector<TFieldHeader>& fields = *table.Fields;
  if (fieldNo < 0 || fieldNo >= static_cast<std::int32_t>(fields.size()) ||
      !IsBLOBFieldType(fields[static_cast<std::size_t>(fieldNo)].FieldType)) {
    RaiseBlob(std::string("Error in TUlvoDataManager.") + operation + " - 0 pointer to pFieldHeader, fieldNum = ." +
          std::to_string(fieldNo));
  }
  if (recNo < 0 || recNo >= map_.Count()) {
    RaiseBlob(std::string("Error in TUlvoDataManager.") + operation + " - record number out of range, recNo = " +
          std::to_string(recNo));
  }
  std::int32_t j = 0;
  for (std::int32_t i = 0; i < fieldNo; ++i) j += IsBLOBFieldType(fields[static_cast<std::size_t>(i)].FieldType) ? 1 : 0;
  const std::int32_t row = map_[recNo] + j;
  if (row < 0 || row >= headers_.Count()) RaiseBlob(CorruptText(table.TableName));
  return row;
}

// The blocks go to pending_, not to the free list. The `.bif` on disk still refers to them, and
// overwriting them before the next save would ruin the old value after a stop. The extents must be
// copied before ClearEntry, as parts refers to the entry itself.
void TBlobStorage::ReleaseRow(std::int32_t row) {
  const std::vector<BLOBExtent>& parts = headers_.Parts(row);
  pending_.insert(pending_.end(), parts.begin(), parts.end());
  headers_.ClearEntry(row);
  changed_ = true;
}

// Appends one empty row per BLOB field at the end of the row list. The new record gets the number
// RecordCount, which holds only while map_ has exactly that many entries; hence the check.
void TBlobStorage::AddRecord(const TBlobTable&) {
  if (map_.Count() != fileHeader_.RecordCount)
    RaiseBlob("TUlvoDataManager.dnAddBLOBRecord - blobMap.ItemCount <> blobFileHeader.RecordCount");
  const std::int32_t first = headers_.Count();
  headers_.SetCount(first + fileHeader_.FieldCount);
  map_.Append(first);
  ++fileHeader_.RecordCount;
  changed_ = true;
}

// The last record takes over the number of the deleted one, so the caller's record order has to
// change in the same way. The rows of the deleted record stay behind, empty, until a save compacts
// them.
void TBlobStorage::DeleteRecord(const TBlobTable& table, std::int32_t recNo) {
  if (fileHeader_.RecordCount == 0) return;
  if (recNo < 0 || recNo >= map_.Count()) {
    RaiseBlob("Error in TUlvoDataManager.DeleteBLOBRecord - record number out of range, recNo = " + std::to_string(recNo));
  }
  for (std::int32_t j = 0; j < fileHeader_.FieldCount; ++j) {
    const std::int32_t row = map_[recNo] + j;
    if (row < 0 || row >= headers_.Count()) RaiseBlob(CorruptText(table.TableName));
    if (headers_.Header(row).StoredSize > 0 || !headers_.Parts(row).empty()) ReleaseRow(row);
  }
  const std::int32_t last = map_.Count() - 1;
  // With 2 fields and map_ {0, 2, 4}, deleting record 0 leaves {4, 2}: the former record 2 is now
  // record 0. For the last record the assignment changes nothing.
  map_[recNo] = map_[last];
  map_.SetCount(last);
  --fileHeader_.RecordCount;
  changed_ = true;
}

// An already empty value is left alone and does not mark the storage as changed.
void TBlobStorage::DeleteValue(const TBlobTable& table, std::int32_t fieldNo, std::int32_t recNo) {
  if (fileHeader_.RecordCount == 0) return;
  const std::int32_t row = RowOf(table, fieldNo, recNo, "DeleteBLOBValue");
  if (headers_.Header(row).PartsCount > 0) ReleaseRow(row);
}

// Takes exactly `blocks` blocks: from the end of the free list first, then from behind the last
// block of the file. With {10,2} and {20,5} free, a request for 6 gives {20,5} and {10,1} and
// leaves {11,1}; a request for 9 uses up both and adds {EndBlock,2}. The caller must make sure
// that EndBlock cannot overflow.
std::vector<BLOBExtent> TBlobStorage::TakeBlocks(std::int32_t blocks) {
  std::vector<BLOBExtent> taken;
  std::int32_t got = 0;
  std::int32_t keep = freeParts_.Count();
  while (got < blocks && keep > 0) {
    BLOBExtent& e = freeParts_[keep - 1];
    // The extent is larger than the rest needed: its front is taken and the shortened extent stays
    // in the list, so keep is not lowered.
    if (got + e.BlockCount > blocks) {
      const std::int32_t need = blocks - got;
      taken.push_back({e.FirstBlock, need});
      e.FirstBlock += need;
      e.BlockCount -= need;
      got = blocks;
      break;
    }
    taken.push_back(e);
    got += e.BlockCount;
    --keep;
  }
  freeParts_.SetCount(keep);
  if (got < blocks) {
    taken.push_back({headers_.EndBlock, blocks - got});
    headers_.EndBlock += blocks - got;
  }
  fileHeader_.PartsCount = freeParts_.Count();
  return taken;
}

// The cipher is built at its first use and kept until Reset; a password changed in between is not
// looked at.
const usfs::TRijndaelCipher& TBlobStorage::Cipher(const TBlobTable& table, const char* operation) {
  if (!cipher_) {
    if (table.Password.empty()) RaiseBlob(std::string("Error in TUlvoDataManager.") + operation + " - no password specified.");
    cipher_ = std::make_unique<usfs::TRijndaelCipher>(usfs::TRijndaelCipher::FromKeyText(table.Password));
  }
  return *cipher_;
}

// The value passes through checksum, compression, encryption and padding to whole blocks, and is
// then queued in the write log rather than written to `.bdf`. Rows and free list change only after
// all conversions have succeeded. Without records the call does nothing, and an empty stream
// deletes the value.
void TBlobStorage::WriteValue(const TBlobTable& table, TByteStream* stream, std::int32_t fieldNo,
                              std::int32_t recNo) {
  if (fileHeader_.RecordCount == 0) return;
  if (stream == nullptr) RaiseBlob(WriteText("stream is not opened."));
  if (table.Log == nullptr) throw std::logic_error("TBlobStorage.WriteValue - no write log");
  const std::int32_t row = RowOf(table, fieldNo, recNo, "WriteBLOBValue");
  std::int64_t size = stream->Size();
  if (size == 0) {
    DeleteValue(table, fieldNo, recNo);
    return;
  }
  std::int64_t from = 0;
  // A graphic stream that is recognised by its header loses the first 8 bytes. They are not
  // stored, and ReadValue does not put them back.
  if ((*table.Fields)[static_cast<std::size_t>(fieldNo)].FieldType == ftGraphic && IsStreamGraphic(*stream)) {
    from = 8;
    size -= 8;
  }
  const std::int32_t blockSize = fileHeader_.BlockSize;
  // One block of headroom lets the size be rounded up to whole blocks without leaving 32 bits.
  if (size > INT32_MAX - blockSize) RaiseBlob(WriteText("0 pointer to buffer."));
  std::vector<std::uint8_t> plain(static_cast<std::size_t>(size));
  stream->SetPosition(from);
  if (stream->Read(plain.data(), size) != size) RaiseBlob(WriteText("0 pointer to buffer."));

  TBLOBHeader header;
  // The checksum covers the plain bytes, before compression and encryption, so the check in
  // ReadValue covers the undoing of both as well.
  try {
    CountBufferCrc(plain.data(), size, header.CRC);
  } catch (const std::exception&) {
    RaiseBlob(WriteText("crc calc error"));
  }
  const auto level = static_cast<TCompressionLevel>(table.Header->BLOBCompression);
  std::vector<std::uint8_t> stored;
  std::int32_t storedSize = static_cast<std::int32_t>(size);
  if (level != clNone) {
    // storedSize goes in as the plain size and comes back as the compressed one; the buffer is
    // then cut to it.
    if (!dnCompressBuffer(plain.data(), storedSize, stored, level, storedSize) || storedSize <= 0 ||
        storedSize > INT32_MAX - blockSize) {
      RaiseBlob(WriteText("dnCompress compressing error! mode = ") + std::to_string(level) +
            ", tSize = " + std::to_string(size) + ", hSize = " + std::to_string(storedSize));
    }
    stored.resize(static_cast<std::size_t>(storedSize));
  } else {
    stored = std::move(plain);
  }
  // Encryption comes after compression, and ReadValue undoes the two in reverse order. Only the
  // storedSize bytes are encrypted, not the padding added below.
  if (table.Header->Encrypted != 0) {
    const usfs::TRijndaelCipher& cipher = Cipher(table, "dnWriteBLOBValue");
    try {
      cipher.Encode(stored.data(), stored.size());
    } catch (const std::exception&) {
      RaiseBlob(WriteText("decoding error."));
    }
  }
  // With blocks of 512 bytes, 1300 stored bytes need 2 + 1 = 3 blocks and are padded with 236
  // zeros to 1536. StoredSize keeps the 1300, so reading can cut the padding off.
  const std::int32_t blocks = storedSize / blockSize + (storedSize % blockSize != 0 ? 1 : 0);
  if (headers_.EndBlock > INT32_MAX - blocks) RaiseBlob(WriteText("0 pointer to buffer."));  // `.bdf` is full
  stored.resize(static_cast<std::size_t>(std::int64_t{blocks} * blockSize), 0);
  header.StoredSize = storedSize;
  header.PlainSize = static_cast<std::int32_t>(size);

  // Room first, and the tail of the free list that the walk may change, so
  // that a failing log entry leaves everything as it was.
  pending_.reserve(pending_.size() + headers_.Parts(row).size());
  const std::int32_t freeBefore = freeParts_.Count();
  // Each free extent holds at least one block, so TakeBlocks touches at most `blocks` of them, and
  // this copy covers them all.
  const std::int32_t touched = std::min(freeBefore, blocks + 1);
  const std::vector<BLOBExtent> tail(freeParts_.Items() + (freeBefore - touched), freeParts_.Items() + freeBefore);
  const std::int32_t endBefore = headers_.EndBlock;
  // The new blocks are taken while the row still holds its old ones, so a value never overwrites
  // the version it replaces.
  std::vector<BLOBExtent> parts = TakeBlocks(blocks);
  try {
    table.Log->AddEntry(kLogBLOB, std::move(stored), -1, parts.data(), static_cast<std::int32_t>(parts.size()));
  } catch (...) {
    // Cuts the free list back to the part that TakeBlocks cannot have reached and appends the
    // saved tail, which also restores an extent that was split.
    freeParts_.SetCount(freeBefore - touched);
    freeParts_.AppendParts(tail.data(), touched);
    fileHeader_.PartsCount = freeParts_.Count();
    headers_.EndBlock = endBefore;
    throw;
  }
  // The old extents are released only after the log has accepted the new value. This clears the
  // row, so the new header and extents must be set afterwards.
  ReleaseRow(row);
  header.PartsCount = static_cast<std::int32_t>(parts.size());
  headers_.Header(row) = header;
  headers_.Parts(row) = std::move(parts);
  changed_ = true;
}

// Gives the whole blocks of a value, padding included; the caller cuts them to StoredSize. The row
// must have at least one extent.
std::vector<std::uint8_t> TBlobStorage::StoredBytes(const TBlobTable& table, std::int32_t row) const {
  const std::vector<BLOBExtent>& parts = headers_.Parts(row);
  const std::int32_t blockSize = fileHeader_.BlockSize;
  if (table.Log != nullptr) {
    // A value may still be waiting in the log, in which case `.bdf` does not hold it yet. The
    // search runs from the newest entry back, so the latest write to these blocks wins, and it
    // knows the value by its first extent.
    for (std::int32_t i = table.Log->Count() - 1; i >= 0; --i) {
      const TLogEntry& entry = table.Log->Entry(i);
      if (entry.Kind != kLogBLOB || entry.Extents.Count() == 0) continue;
      if (entry.Extents[0].FirstBlock == parts.front().FirstBlock &&
          entry.Extents[0].BlockCount == parts.front().BlockCount) {
        const std::span<const std::uint8_t> logged = table.Log->BufferList().Buffer(entry.BufferNo);
        return {logged.begin(), logged.end()};
      }
    }
  }
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(BlocksOf(parts) * blockSize));
  std::size_t done = 0;
  // The extents are joined in list order, not in file order. For {10,1} and {4,2} with 512-byte
  // blocks, bytes 5120 to 5631 come first, then 2048 to 3071.
  for (const BLOBExtent& e : parts) {
    const std::int64_t count = std::int64_t{e.BlockCount} * blockSize;
    table.Bdf->SetPosition(std::int64_t{e.FirstBlock} * blockSize);
    table.Bdf->ReadBuffer(bytes.data() + done, count);
    done += static_cast<std::size_t>(count);
  }
  return bytes;
}

// Undoes WriteValue step by step: fetch the blocks, cut the padding, decrypt, decompress, compare
// the checksum. An empty value leaves the stream empty, but in a table without records the stream
// is not touched at all.
void TBlobStorage::ReadValue(const TBlobTable& table, TByteStream* stream, std::int32_t fieldNo,
                             std::int32_t recNo) {
  if (fileHeader_.RecordCount == 0) return;
  if (stream == nullptr) RaiseBlob(ReadText("stream is not opened."));
  const std::int32_t row = RowOf(table, fieldNo, recNo, "ReadBLOBValue");
  stream->SetSize(0);
  stream->SetPosition(0);
  const TBLOBHeader header = headers_.Header(row);
  if (header.PartsCount == 0 || headers_.Parts(row).empty()) return;

  std::vector<std::uint8_t> stored = StoredBytes(table, row);
  const auto storedSize = static_cast<std::size_t>(header.StoredSize);
  if (storedSize > stored.size()) RaiseBlob(ReadText("crc error"));
  // The padding must go before decryption, because only these bytes were encrypted.
  stored.resize(storedSize);
  if (table.Header->Encrypted != 0) {
    const usfs::TRijndaelCipher& cipher = Cipher(table, "dnReadBLOBValue");
    try {
      cipher.Decode(stored.data(), stored.size());
    } catch (const std::exception&) {
      RaiseBlob(ReadText("decoding error."));
    }
  }
  const auto level = static_cast<TCompressionLevel>(table.Header->BLOBCompression);
  std::vector<std::uint8_t> plain;
  if (level != clNone) {
    std::int32_t plainSize = header.PlainSize;
    // In tables below kConvertBelowVersion, values stored with clFastest are refused without
    // trying to decompress them.
    const bool unsupported = table.Header->Version < kConvertBelowVersion && level == clFastest;
    if (unsupported ||
        !dnDecompressBuffer(stored.data(), header.StoredSize, plain, level, plainSize) ||
        plainSize != header.PlainSize) {
      RaiseBlob(ReadText("decompressing error, mode=") + std::to_string(level) + ".");
    }
  } else {
    // Without compression the two sizes must agree.
    if (header.PlainSize != header.StoredSize) RaiseBlob(ReadText("crc error"));
    plain = std::move(stored);
  }
  // The bytes are written before the checksum is compared, so after a "crc error" the stream still
  // holds what was read.
  stream->Write(plain.data(), static_cast<std::int64_t>(plain.size()));
  stream->SetPosition(0);
  if (!CheckBufferCrc(plain.data(), static_cast<std::int64_t>(plain.size()), header.CRC)) RaiseBlob(ReadText("crc error"));
}

// Shortens `.bdf` to the end of the highest block that a row, the free list or pending_ names. If
// the highest extent is {7,2}, the file keeps 9 blocks, or 4608 bytes at 512 each. Free extents
// count as well, since an image naming blocks behind the end of the file would not load again.
void TBlobStorage::CutUnusedTail(const TBlobTable& table) {
  if (table.Bdf == nullptr || table.ReadOnly) return;
  std::int64_t end = 0;
  const auto extend = [&end](const std::vector<BLOBExtent>& extents) {
    for (const BLOBExtent& e : extents) end = std::max<std::int64_t>(end, std::int64_t{e.FirstBlock} + e.BlockCount);
  };
  for (std::int32_t i = 0; i < headers_.Count(); ++i) extend(headers_.Parts(i));
  for (std::int32_t i = 0; i < freeParts_.Count(); ++i) extend({freeParts_[i]});
  extend(pending_);
  // The file may also be shorter than this, while new values wait in the log; then EndBlock must
  // stay as it is.
  if (table.Bdf->GetSize() <= end * fileHeader_.BlockSize) return;
  table.Bdf->SetSize(end * fileHeader_.BlockSize);
  SetEndBlockFromFile(table);
}

// Surplus records are deleted from the end, so no other record changes its number; missing ones
// are added with empty values.
void TBlobStorage::RepairRowCount(const TBlobTable& table, std::int32_t recordCount) {
  while (fileHeader_.RecordCount > recordCount && fileHeader_.RecordCount > 0)
    DeleteRecord(table, fileHeader_.RecordCount - 1);
  while (fileHeader_.RecordCount < recordCount) AddRecord(table);
}

}  // namespace db
