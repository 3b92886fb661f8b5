// Creating and opening containers, the file header, and page input/output
// with checksums and the page cipher.
#include "db/storage/container/page_file.h"

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <limits>

#include "db/storage/container/directory.h"
#include "db/storage/container/free_space.h"
#include "db/storage/container/le32.h"
#include "db/storage/container/posix_file.h"
#include "db/storage/container/usfs_cipher.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace usfs {

namespace {

// The header checksum at offset 8 covers the words from offset 12 to the header's end, so the
// signature and the checksum field stay outside their own sum.
constexpr int kSignatureOffset = 0;
constexpr int kHeaderChecksumOffset = 8;
constexpr int kVersionOffset = 12;
constexpr int kPageSizeOffset = 16;
constexpr int kExtentPageCountOffset = 20;
constexpr int kFirstExtentPageNoOffset = 24;
constexpr int kPageCountOffset = 48;
constexpr int kPasswordBlockOffset = 52;
constexpr int kEncryptedOffset = 224;
constexpr std::uint32_t kVersion28 = 0x40333333u;  // IEEE single 2.8

// Why the container's first file does not open as asked, naming its full
// path; "corrupted header" only when the file itself opens.
[[noreturn]] void OpenFailed(const std::string& fileName, bool write, bool exclusive) {
  // Opens the file once more, by itself, to learn why the container failed. Result 0 means the
  // file itself can be opened, so the fault is put down to its header; otherwise rc picks the
  // message.
  TPosixOpenMode mode;
  mode.Write = write;
  mode.DenyRead = mode.DenyWrite = exclusive;
  TPosixFile probe;
  const int rc = probe.Open(fileName, mode);
  if (rc == 0) throw rtl::Exception("File " + ExtractFileName(fileName) + " has corrupted header.");
  std::error_code ec;
  std::string path = std::filesystem::absolute(fileName, ec).lexically_normal().string();
  // The error_code overload reports failure instead of raising, and the name as given then takes
  // the path's place in the message.
  if (ec) path = fileName;
  if (rc == EISDIR) throw rtl::EFOpenError("\"" + path + "\" is not a file");
  // A refusal that concerns writing is tested again with a read-only open. Only if that succeeds
  // is the container called read-only; otherwise the first rc is reported, as the second result is
  // not kept.
  if (write && (rc == EACCES || rc == EPERM || rc == EROFS)) {
    mode.Write = false;
    if (probe.Open(fileName, mode) == 0) throw rtl::EFOpenError("Container \"" + path + "\" is read-only");
  }
  throw rtl::EFOpenError("Can not open \"" + path + "\" (" + std::strerror(rc) + ")");
}

[[noreturn]] void CorruptedHeader() {
  throw rtl::Exception("TUSingleFileSystem.LoadHeader - Invalid USFS file, header is corrupted.");
}

// Another program writes the container, or holds it exclusively.
[[noreturn]] void InUse(const std::string& fileName) {
  throw rtl::EFOpenError("Container \"" + fileName + "\" is in use by another program");
}

// Holds the lower bounds for both creating and loading. LoadHeader calls it before
// HeaderGeometryValid, which tests only the upper bounds of these two values.
void CheckPageGeometry(int pageSize, int extentPageCount) {
  if (pageSize < kMinPageSize)
    throw rtl::Exception("TPageFileManager.Create - page size should be >= " + rtl::IntToStr(kMinPageSize) +
                         "bytes .");
  if (extentPageCount < 1) throw rtl::Exception("TPageFileManager.Create - extent page count should be >= 1 Page.");
}

// Layout: next page number in bytes 0 to 3, checksum in 4 to 7, then page type, encryption type
// and checksum type in 8, 9 and 10, and the reserved bytes from 11. ParsePageHeader must mirror
// it; the reserved bytes pass through both, so a page read and written back keeps them.
void SerializePageHeader(const TPage& page, std::uint8_t* out) {
  Store32(out, static_cast<std::uint32_t>(page.NextPageNo));
  Store32(out + 4, page.Checksum);
  out[8] = page.PageType;
  out[9] = page.EncryptionType;
  out[10] = page.ChecksumType;
  std::memcpy(out + 11, page.Reserved.data(), page.Reserved.size());
}

// Takes the fields as they are, without judging them. An encryption type that cannot be handled is
// turned down later, in DecodeBuffer.
void ParsePageHeader(const std::uint8_t* in, TPage& page) {
  page.NextPageNo = static_cast<std::int32_t>(Load32(in));
  page.Checksum = Load32(in + 4);
  page.PageType = in[8];
  page.EncryptionType = in[9];
  page.ChecksumType = in[10];
  std::memcpy(page.Reserved.data(), in + 11, page.Reserved.size());
}

}  // namespace

TPageGeometry GeometryOf(TDatabaseFileMode mode) {
  switch (mode) {
    case TDatabaseFileMode::dfmCompact: return {kMinPageSize, 2};
    case TDatabaseFileMode::dfmLarge: return {8192, 16};
    default: return {4096, 8};
  }
}

// Type 0 is a 32-bit XOR, type 1 a CRC that fills only the low 16 bits, and other types give 0.
// For type 0 a length of 44 runs as one 32-byte block, one 8-byte word and one 4-byte word; bytes
// left over after the last whole word do not enter the sum.
std::uint32_t PageChecksum(const std::uint8_t* data, std::size_t length, int checksumType) {
  if (checksumType == 0) {
    // The XOR of the little-endian 32-bit words, taken 8 bytes at a time
    // into four lanes and folded at the end (byte lanes do not mix).
    std::uint64_t lanes[4] = {};
    std::size_t i = 0;
    for (; i + 32 <= length; i += 32) {
      for (int k = 0; k < 4; ++k) {
        std::uint64_t w;
        std::memcpy(&w, data + i + 8 * k, 8);
        lanes[k] ^= w;
      }
    }
    std::uint64_t all = lanes[0] ^ lanes[1] ^ lanes[2] ^ lanes[3];
    for (; i + 8 <= length; i += 8) {
      std::uint64_t w;
      std::memcpy(&w, data + i, 8);
      all ^= w;
    }
    std::uint8_t folded[8];
    // The words were loaded in the machine's byte order and go back to memory in the same order,
    // so Load32 sees the bytes in file order and the sum is the same on little- and big-endian
    // machines.
    std::memcpy(folded, &all, 8);
    std::uint32_t x = Load32(folded) ^ Load32(folded + 4);
    for (; i + 4 <= length; i += 4) x ^= Load32(data + i);
    return x;
  }
  if (checksumType == 1) return Crc16Arc(data, length);
  return 0;
}

// Index of the last byte that differs, or -1 when the buffers are equal. It walks back from the
// end in steps of 8, then byte by byte. With length 20 and a sole difference at byte 5, i goes 20,
// 12, stops at the block 4 to 11, then steps down to 6, and 5 is returned.
int LastChangedByte(const std::uint8_t* was, const std::uint8_t* now, std::size_t length) {
  std::size_t i = length;
  while (i >= 8 && std::memcmp(now + i - 8, was + i - 8, 8) == 0) i -= 8;
  while (i > 0 && now[i - 1] == was[i - 1]) --i;
  return static_cast<int>(i) - 1;
}

TPageFileManager::TPageFileManager(const std::string& fileName, std::uint16_t mode, std::string_view password,
                                   std::string_view question, std::string_view answer, bool inMemory, int pageSize,
                                   int extentPageCount, std::int64_t maxPartSize)
    : fileName_(fileName), inMemory_(inMemory), password_(password) {
  // Creating checks the arguments, builds the header in memory and saves it; opening takes the
  // geometry from the stored header, so pageSize, extentPageCount and maxPartSize have no effect
  // there.
  const bool create = mode == kCreateMode;
  if (create) {
    CheckPageGeometry(pageSize, extentPageCount);
    if (pageSize > kMaxPageSize)
      throw rtl::Exception("TPageFileManager.Create - page size should be <= " + rtl::IntToStr(kMaxPageSize) +
                           "bytes .");
    // One PFS page must describe at least one whole extent. With 0 extents per PFS page, the
    // position formula 1 + i * ExtentsPerPFSPage * E would put every PFS page on page 1.
    if (ComputeMapGeometry(pageSize - kPageHeaderSize, extentPageCount).ExtentsPerPFSPage < 1)
      throw rtl::Exception("TPageFileManager.Create - extent page count should be <= " +
                           rtl::IntToStr(8 * (pageSize - kPageHeaderSize)) + " Pages.");
    // The block is built first: a refused password leaves no file behind.
    TPasswordBlock block{};
    if (!password.empty()) BuildPasswordBlock(block, password, question, answer);
    readOnly_ = false;
    exclusive_ = true;
    file_ = std::make_unique<TUSFSHugeFile>(fileName, false, true, inMemory, maxPartSize);
    if (!file_->Open(true, false)) {
      if (file_->OpenError() == EBUSY) InUse(fileName);
      throw rtl::EWriteError("TUSFSHugeFile.WriteBuffer - Stream write error");
    }
    std::memcpy(header_.data() + kSignatureOffset, kContainerSignature, 8);
    Store32(header_.data() + kVersionOffset, kVersion28);
    SetHeaderInt(kPageSizeOffset, pageSize);
    SetHeaderInt(kExtentPageCountOffset, extentPageCount);
    // Page 0 holds the file header, so extents start at page 1 and a new container counts one
    // page. HeaderGeometryValid insists on both: first extent page exactly 1, page count at least
    // 1.
    SetHeaderInt(kFirstExtentPageNoOffset, 1);
    SetHeaderInt(kPageCountOffset, 1);
    if (!password.empty()) {
      // The flag and the password block lie in the range the header checksum covers, so they must
      // be in place before SaveHeader computes it.
      header_[kEncryptedOffset] = 1;
      std::memcpy(header_.data() + kPasswordBlockOffset, block.data(), block.size());
    }
    SaveHeader();
  } else {
    // The low two bits of mode select the access, and 0 there means reading only: mode 0 opens
    // read-only, mode 2 opens for writing.
    readOnly_ = (mode & 3) == 0;
    exclusive_ = (mode & kModeExclusive) != 0;
    // access stops at the first NUL, so a name with one inside would be tested as a shorter,
    // different name; it is refused before that.
    if (fileName.find('\0') != std::string::npos || access(fileName.c_str(), F_OK) != 0)
      throw rtl::EFOpenError("File '" + fileName + "' not found");
    bool opened = false;
    try {
      file_ = std::make_unique<TUSFSHugeFile>(fileName, readOnly_, exclusive_, inMemory, -1);
      opened = file_->Open(false, true);
    } catch (const rtl::Exception&) {
      opened = false;
    }
    if (!opened) {
      // file_ is still null when the constructor of TUSFSHugeFile raised, and then there is no
      // open error to ask for. The code must be fetched before the reset below drops the object.
      const int error = file_ ? file_->OpenError() : 0;
      file_.reset();
      if (error == EBUSY) InUse(fileName);
      OpenFailed(fileName, !readOnly_, exclusive_);
    }
    // Header and directory are read whole: no writer changes them meanwhile.
    if (file_->LockUpdates(!readOnly_, State().WriterWaitMs) != 0) {
      file_.reset();
      InUse(fileName);
    }
    // Runs only after LockUpdates has succeeded, so the header is not read while a writer is
    // changing it.
    LoadHeader();
  }
  // The outcome of the password check is the caller's business.
  if (Encrypted() != 0) CheckPasswordBlock(PasswordBlock(), password_, fileKey_);
}

// Overwrites the key and the password while the members still own their memory; afterwards their
// destructors release it.
TPageFileManager::~TPageFileManager() {
  WipeSecret(fileKey_);
  WipeSecret(password_);
}

// The word is taken as signed, so a stored value with the top bit set comes out negative.
// HeaderGeometryValid tests the counts for that.
int TPageFileManager::HeaderInt(int offset) const {
  return static_cast<int>(Load32(header_.data() + offset));
}

// Changes the copy in memory only. The file gets the value, with a matching checksum, at the next
// SaveHeader.
void TPageFileManager::SetHeaderInt(int offset, int value) {
  Store32(header_.data() + offset, static_cast<std::uint32_t>(value));
}

TPasswordBlock TPageFileManager::PasswordBlock() const {
  TPasswordBlock block;
  std::memcpy(block.data(), header_.data() + kPasswordBlockOffset, block.size());
  return block;
}

std::uint32_t TPageFileManager::ComputeHeaderChecksum() const {
  std::uint32_t x = 0;
  for (int offset = kVersionOffset; offset < kFileHeaderSize; offset += 4) x ^= Load32(header_.data() + offset);
  return x;
}

// Reads straight into header_, so after a false result header_ holds the rejected bytes and must
// not be used.
bool TPageFileManager::CheckHeader(std::int64_t offset) {
  file_->SetPosition(offset);
  file_->ReadBuffer(header_.data(), kFileHeaderSize);
  return std::memcmp(header_.data() + kSignatureOffset, kContainerSignature, 8) == 0 &&
         Load32(header_.data() + kHeaderChecksumOffset) == ComputeHeaderChecksum();
}

// Decides whether the counts in a header with a good checksum fit together, before anything uses
// them to find pages. It expects CheckPageGeometry to have passed, since the page size is divided
// up here and E serves as a divisor.
bool TPageFileManager::HeaderGeometryValid() const {
  // Widened to 64 bits so that the products below are not computed in int.
  const std::int64_t ps = PageSize(), e = ExtentPageCount(), pageCount = PageCount();
  if (ps > kMaxPageSize || e > 8 * (ps - kPageHeaderSize) || FirstExtentPageNo() != 1 || pageCount < 1) return false;
  const std::int64_t gam = GAMPageCount(), pfs = PFSPageCount(), dirPages = DIRPageCount(), items = DIRItemCount();
  // Page 0 is never a directory page, so at most pageCount - 1 pages can be.
  if (gam < 0 || pfs < 0 || dirPages < 0 || items < 0 || dirPages >= pageCount) return false;
  if (dirPages > 0 && (FirstDIRPageNo() < 1 || FirstDIRPageNo() >= pageCount)) return false;
  // Whole items per directory page times the number of directory pages bounds the item count; with
  // no directory pages the only valid count is 0.
  if (items > dirPages * ((ps - kPageHeaderSize) / kDirItemSize)) return false;
  const TMapGeometry geo = ComputeMapGeometry(static_cast<int>(ps - kPageHeaderSize), static_cast<int>(e));
  if (geo.ExtentsPerPFSPage < 1) return false;
  // The last map pages must lie inside the file's pages.
  if (pfs > 0 && 1 + (pfs - 1) * geo.ExtentsPerPFSPage * e >= pageCount) return false;
  // GAM page i sits at 2 + i * ExtentsPerGAMPage * E and its SGAM page one further on, hence the
  // 3. With gam = 1 page 3 must exist, so pageCount has to be at least 4.
  if (gam > 0 && 3 + (gam - 1) * geo.ExtentsPerGAMPage * e >= pageCount) return false;
  return true;
}

// Signature and checksum come first, so the geometry is judged only on a header that was stored
// that way. Each failed step raises, and the constructor then fails.
void TPageFileManager::LoadHeader() {
  if (!CheckHeader(0)) CorruptedHeader();
  CheckPageGeometry(PageSize(), ExtentPageCount());
  if (!HeaderGeometryValid()) CorruptedHeader();
}

// Computes the checksum right before writing, so callers may set several fields and save once. On
// a read-only container it returns without writing and without an error.
void TPageFileManager::SaveHeader() {
  if (readOnly_) return;
  Store32(header_.data() + kHeaderChecksumOffset, ComputeHeaderChecksum());
  file_->SetPosition(0);
  file_->WriteBuffer(header_.data(), kFileHeaderSize);
}

// ReadPage does not size the buffer itself and raises when Data is empty or too small, so pages to
// be read with their data should come from here.
TPage TPageFileManager::AllocPageBuffer() const {
  TPage page;
  page.Data.assign(static_cast<std::size_t>(PageDataSize()), 0);
  return page;
}

// Enciphers in place. An unknown type raises, as it comes from the caller's page, while a failure
// inside the cipher gives false, which SealPageData turns into kErrEncrypt.
bool TPageFileManager::EncodeBuffer(void* buffer, std::size_t length, std::string_view key, int encryptionType) {
  if (encryptionType == 0) return true;
  if (encryptionType != 1) throw rtl::Exception("TPageFileManager.EncodeBuffer - Unknown encryption type");
  try {
    EncodeWithKeyText(key, buffer, length);
  } catch (const rtl::Exception&) {
    return false;
  }
  return true;
}

// Deciphers in place. The type was read from the file here, so an unknown one gives false instead
// of raising as in EncodeBuffer.
bool TPageFileManager::DecodeBuffer(void* buffer, std::size_t length, std::string_view key, int encryptionType) {
  if (encryptionType == 0) return true;
  // No page is ever enciphered without a key: a page of a plain container
  // that claims a cipher has a damaged header (the checksum covers the
  // data only), and deciphering it would hand out wrong bytes.
  if (encryptionType != 1 || key.empty()) return false;
  try {
    DecodeWithKeyText(key, buffer, length);
  } catch (const rtl::Exception&) {
    return false;
  }
  return true;
}

// Failures of the file's content give false with the reason in LastError; wrong arguments such as
// a size above PageDataSize raise. A negative size means the whole data area, 0 the header alone.
// The checksum covers exactly size bytes, so a page has to be read with the size it was written
// with.
bool TPageFileManager::ReadPage(std::int32_t pageNo, TPage& page, std::string_view key, int size) {
  LastError = 0;
  if (key.empty()) key = fileKey_;
  if (size < 0) size = PageDataSize();
  if (size > PageDataSize()) throw rtl::RangeError();
  const std::int64_t offset = PageOffset(pageNo);
  // An offset equal to the file size passes this test; the read then returns nothing and ends in
  // kErrReadHeader all the same.
  if (pageNo < 0 || offset > file_->GetSize()) {
    LastError = kErrReadHeader;
    return false;
  }
  if (size > 0 && page.Data.empty()) throw rtl::Exception("TPageFileManager.ReadPage - pData is nil.");
  if (page.Data.size() < static_cast<std::size_t>(size)) throw rtl::RangeError();
  // Header and data in one read; a page cut short reads short.
  const int length = kPageHeaderSize + size;
  // The buffer only grows and is shared with ReadPageRun and WritePage, so its contents last no
  // longer than the next call of one of them.
  if (runBuffer_.size() < static_cast<std::size_t>(length)) runBuffer_.resize(static_cast<std::size_t>(length));
  file_->SetPosition(offset);
  const int got = file_->Read(runBuffer_.data(), length);
  if (got < kPageHeaderSize) {
    LastError = kErrReadHeader;
    return false;
  }
  ParsePageHeader(runBuffer_.data(), page);
  // With the header alone there is no data to verify, so the stored checksum is not compared.
  if (size == 0) return true;
  if (got != length) {
    LastError = kErrReadData;
    return false;
  }
  std::memcpy(page.Data.data(), runBuffer_.data() + kPageHeaderSize, static_cast<std::size_t>(size));
  // The sum is over the bytes as stored, still enciphered, and so comes before DecodeBuffer.
  // Damage thus shows as kErrChecksum whatever the key, and page.Data then holds the raw bytes.
  const std::uint32_t sum = PageChecksum(page.Data.data(), static_cast<std::size_t>(size), page.ChecksumType);
  if ((page.ChecksumType == 0 && sum != page.Checksum) ||
      (page.ChecksumType == 1 && sum != (page.Checksum & 0xFFFFu))) {
    LastError = kErrChecksum;
    return false;
  }
  if (!DecodeBuffer(page.Data.data(), static_cast<std::size_t>(size), key, page.EncryptionType)) {
    LastError = kErrDecrypt;
    return false;
  }
  return true;
}

// Reads count neighbouring pages with one file read and packs their data, without headers, into
// out, which needs count * PageDataSize() bytes. Returns how many leading pages are good: if the
// third of four fails its checksum, the result is 2 and LastError tells why. The slot of the
// failed page may already be overwritten.
int TPageFileManager::ReadPageRun(std::int32_t pageNo, int count, std::uint8_t* out, std::string_view key) {
  LastError = 0;
  if (key.empty()) key = fileKey_;
  const int size = PageDataSize();
  const std::int64_t offset = PageOffset(pageNo);
  if (pageNo < 0 || count <= 0 || offset > file_->GetSize()) {
    LastError = kErrReadHeader;
    return 0;
  }
  const std::int64_t bytes = std::int64_t{count} * PageSize();
  // The file's Read takes an int length, so a longer run is refused before the cast below could
  // cut it.
  if (bytes > std::numeric_limits<int>::max()) throw rtl::RangeError();
  if (runBuffer_.size() < static_cast<std::size_t>(bytes)) runBuffer_.resize(static_cast<std::size_t>(bytes));
  file_->SetPosition(offset);
  const std::int64_t got = file_->Read(runBuffer_.data(), static_cast<int>(bytes));
  TPage page;
  for (int i = 0; i < count; ++i) {
    // As ReadPage: a page cut short reads short.
    const std::int64_t at = std::int64_t{i} * PageSize();
    // got - at is what the read delivered from page i on. With 4096-byte pages, count 3 and got
    // 8192, page 2 starts at 8192 with nothing left, so the result is 2 with kErrReadHeader.
    if (got - at < kPageHeaderSize) {
      LastError = kErrReadHeader;
      return i;
    }
    if (got - at < kPageHeaderSize + size) {
      LastError = kErrReadData;
      return i;
    }
    ParsePageHeader(runBuffer_.data() + at, page);
    std::uint8_t* data = out + std::int64_t{i} * size;
    std::memcpy(data, runBuffer_.data() + at + kPageHeaderSize, static_cast<std::size_t>(size));
    const std::uint32_t sum = PageChecksum(data, static_cast<std::size_t>(size), page.ChecksumType);
    if ((page.ChecksumType == 0 && sum != page.Checksum) ||
        (page.ChecksumType == 1 && sum != (page.Checksum & 0xFFFFu))) {
      LastError = kErrChecksum;
      return i;
    }
    if (!DecodeBuffer(data, static_cast<std::size_t>(size), key, page.EncryptionType)) {
      LastError = kErrDecrypt;
      return i;
    }
  }
  return count;
}

// Enciphers first and sums afterwards, the order the readers rely on. page.Data is changed in
// place: after sealing with a cipher it no longer holds the plain bytes. For checksum types other
// than 0 and 1 the Checksum field stays as the caller set it.
bool TPageFileManager::SealPageData(TPage& page, std::string_view key, int size) {
  if (page.Data.size() < static_cast<std::size_t>(size)) throw rtl::RangeError();
  if (!EncodeBuffer(page.Data.data(), static_cast<std::size_t>(size), key, page.EncryptionType)) {
    LastError = kErrEncrypt;
    return false;
  }
  if (page.ChecksumType == 0 || page.ChecksumType == 1)
    page.Checksum = PageChecksum(page.Data.data(), static_cast<std::size_t>(size), page.ChecksumType);
  return true;
}

// Builds the page's full image in out, which must hold PageSize() bytes, and writes nothing to the
// file. Images laid one after another can go to WriteRaw as one run. On false, out is untouched.
bool TPageFileManager::EncodePage(TPage& page, std::string_view key, std::uint8_t* out) {
  LastError = 0;
  const int size = PageDataSize();
  if (!SealPageData(page, key.empty() ? fileKey_ : key, size)) return false;
  SerializePageHeader(page, out);
  std::memcpy(out + kPageHeaderSize, page.Data.data(), static_cast<std::size_t>(size));
  return true;
}

int TPageFileManager::FirstCut(std::int32_t pageNo) const {
  // Boundaries of 4 KiB: those of larger memory pages are among them. A page
  // that runs into the next part file is written with two writes.
  constexpr std::int64_t kMemoryPage = 4096;
  const std::int64_t pos = PageOffset(pageNo);
  const std::int64_t start = file_->PartFileOffset(pos);
  // Bytes from the page's start to the next 4 KiB boundary of its part file, or to the part's end
  // if nearer. A start of 9000 gives 12288 - 9000 = 3288; a start already on a boundary, such as
  // 8192, gives 4096, not 0.
  const std::int64_t boundary = std::min((start / kMemoryPage + 1) * kMemoryPage - start,  // page-relative, > 0
                                         file_->PartRoom(pos));
  return static_cast<int>(std::min<std::int64_t>(boundary, PageSize()));
}

// The same cut as an offset into the page's data. An 8192-byte page starting on a 4 KiB boundary
// is cut at 4096, giving 4096 - kPageHeaderSize. An uncut page gives PageDataSize(), and a cut
// within the header gives 0.
int TPageFileManager::TornTailStart(std::int32_t pageNo) const {
  const int cut = FirstCut(pageNo);
  if (cut >= PageSize()) return PageDataSize();
  return std::max(0, cut - kPageHeaderSize);
}

bool TPageFileManager::WriteRaw(std::int32_t pageNo, const std::uint8_t* raw, std::int64_t length) {
  // Page 0 holds the file header; no page write may reach it.
  if (pageNo < 1) {
    LastError = kErrWriteHeader;
    return false;
  }
  if (length > std::numeric_limits<int>::max()) throw rtl::RangeError();
  file_->SetPosition(PageOffset(pageNo));
  const std::int64_t written = file_->Write(raw, static_cast<int>(length));
  if (written == length) return true;
  // The page the write stopped in: without its whole header, or without its data.
  const std::int64_t into = written < 0 ? 0 : written % PageSize();
  LastError = into < kPageHeaderSize ? kErrWriteHeader : kErrWriteData;
  return false;
}

// Seals the page, then writes header and data together. With empty Data or size 0 only the header
// goes out: the data in the file and the Checksum field stay as they are. As SealPageData works in
// place, a caller that needs the plain data afterwards must keep a copy.
bool TPageFileManager::WritePage(std::int32_t pageNo, TPage& page, std::string_view key, int size) {
  LastError = 0;
  if (key.empty()) key = fileKey_;
  if (size < 0) size = PageDataSize();
  if (size > PageDataSize()) throw rtl::RangeError();
  const bool withData = !page.Data.empty() && size > 0;
  if (withData && !SealPageData(page, key, size)) return false;
  // Header and data in one write, through a buffer kept for reuse.
  const int length = kPageHeaderSize + (withData ? size : 0);
  if (runBuffer_.size() < static_cast<std::size_t>(length)) runBuffer_.resize(static_cast<std::size_t>(length));
  SerializePageHeader(page, runBuffer_.data());
  if (withData) std::memcpy(runBuffer_.data() + kPageHeaderSize, page.Data.data(), static_cast<std::size_t>(size));
  return WriteRaw(pageNo, runBuffer_.data(), length);
}

// Lengthens the file first and raises the count in the header second. A stop in between leaves a
// file longer than its header says, not a header that counts pages the file lacks.
bool TPageFileManager::AddPages(int count) {
  if (readOnly_ || count < 0) return false;
  const int oldCount = PageCount();
  int newCount;
  // A sum beyond the int range is refused here, before the file or the count is touched.
  if (__builtin_add_overflow(oldCount, count, &newCount)) return false;
  const std::int64_t target = static_cast<std::int64_t>(newCount) * PageSize();
  try {
    file_->SetSize(target);
    // The count has not been changed yet, so there is nothing to take back at this point.
    if (file_->GetSize() != target) return false;
    SetPageCount(newCount);
    SaveHeader();
  } catch (const rtl::Exception&) {
    // Restores the count in memory when resizing or saving raised; the file may keep its new
    // length. The checksum in header_ may now be stale, but SaveHeader computes it anew.
    SetPageCount(oldCount);
    return false;
  }
  return true;
}

// A read-only container has nothing of its own to push to the disk.
bool TPageFileManager::Flush() { return SyncWrites && !readOnly_ ? file_->Flush() : true; }

}  // namespace usfs
