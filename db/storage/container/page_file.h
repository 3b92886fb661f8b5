// TPageFileManager: the container as pages. The logical stream (TUSFSHugeFile)
// is cut into pages of PageSize bytes; page 0 starts with the 256-byte file
// header, every other page with a 32-byte page header and PageSize - 32 data
// bytes, checksummed as stored and optionally enciphered.
//
// File header (offset 0, little-endian):
//    0   8  "DNSFSSGN"
//    8   4  HeaderChecksum: XOR of the 61 32-bit words at 12..255
//   12   4  Version, single 2.8 (not checked)
//   16   4  PageSize            20  4  ExtentPageCount     24  4  FirstExtentPageNo (1)
//   28   4  GAMPageCount        32  4  PFSPageCount        36  4  DIRPageCount
//   40   4  FirstDIRPageNo      44  4  DIRItemCount        48  4  PageCount
//   52 172  password block      224 1  Encrypted           225 31 reserved
// Page header (32 bytes): NextPageNo int32, Checksum uint32, PageType,
// EncryptionType (0 none, 1 Rijndael), ChecksumType (0 XOR of words, 1 CRC-16),
// 21 reserved bytes. Page N starts at N * PageSize.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/container/file_mode.h"
#include "db/storage/container/password_block.h"
#include "db/storage/container/usfs_files.h"

namespace usfs {

// Bytes of the file header at the start of page 0, and of the header in
// front of every other page's data.
inline constexpr int kFileHeaderSize = 256;
inline constexpr int kPageHeaderSize = 32;
// One directory item (512) and a page header (32).
inline constexpr int kMinPageSize = 544;
inline constexpr int kMaxPageSize = 1 << 20;        // larger headers are taken as damaged
inline constexpr std::uint16_t kCreateMode = 0xFFFF;  // Mode value that creates a container
// Open mode bit: others may neither read nor write. An open mode with
// (mode & 3) == 0 opens for reading only.
inline constexpr std::uint16_t kModeExclusive = 0x10;

// Page size and pages per extent that the file systems pass when creating.
struct TPageGeometry {
  int PageSize;
  int ExtentPageCount;
};
// The geometry of a file mode (see file_mode.h).
TPageGeometry GeometryOf(TDatabaseFileMode mode);

// PageType of the page header: directory, space maps (GAM, SGAM, PFS), page
// map, file data.
enum TPageType : std::uint8_t {
  ptDirectory = 1, ptGAM = 2, ptSGAM = 3, ptPFS = 4, ptPageMap = 5, ptUserData = 6
};

// A page in memory: the header fields and the caller's data (empty = none).
struct TPage {
  // Next page of a chain, -1 at its end.
  std::int32_t NextPageNo = -1;
  // Of the data as stored (enciphered); CRC-16 in the low 16 bits for type 1.
  std::uint32_t Checksum = 0;
  std::uint8_t PageType = 0;
  std::uint8_t EncryptionType = 0;
  std::uint8_t ChecksumType = 0;
  std::array<std::uint8_t, 21> Reserved{};
  std::vector<std::uint8_t> Data;
};

// Last-error codes of the page operations.
enum : int {
  kErrReadHeader = -7, kErrWriteHeader = -8, kErrReadData = -9, kErrWriteData = -10,
  kErrChecksum = -11, kErrDecrypt = -12, kErrEncrypt = -13
};

class TPageFileManager {
 public:
  // Mode kCreateMode creates; any other value opens with those open flags.
  // Creating checks the geometry and builds the password block (both raise);
  // opening raises for a missing file, one that does not open as asked (the
  // reason with its full path: not a file, read-only, the system's error
  // text) or a damaged header. FileKey comes
  // from password whether it is right or not: the caller checks it.
  // One writer at a time: an open for writing waits State().WriterWaitMs for
  // another writer to close, then raises "Container "<name>" is in use by
  // another program". An open holds the update lock (kUpdateLock; exclusive
  // for a writer) from before the header is read until File().UnlockUpdates().
  TPageFileManager(const std::string& fileName, std::uint16_t mode, std::string_view password,
                   std::string_view question, std::string_view answer, bool inMemory, int pageSize,
                   int extentPageCount, std::int64_t maxPartSize);
  ~TPageFileManager();
  TPageFileManager(const TPageFileManager&) = delete;
  TPageFileManager& operator=(const TPageFileManager&) = delete;

  // Reads the header at 0; raises for a bad signature, checksum or geometry.
  void LoadHeader();
  // Reads 256 bytes at offset into the header (replacing it in any case);
  // whether signature and checksum match.
  bool CheckHeader(std::int64_t offset);
  // Sets the checksum and writes the header at 0; nothing when read-only.
  void SaveHeader();
  // Read or write header and the first size bytes of page.Data (which must
  // hold them). ReadPage checks the checksum, then deciphers; WritePage
  // enciphers page.Data in place and sets the checksum, and never writes
  // page 0; empty Data writes the header only. False with LastError set.
  // Empty key: FileKey. size < 0: PageDataSize; 0: the header only.
  bool ReadPage(std::int32_t pageNo, TPage& page, std::string_view key = {}, int size = -1);
  bool WritePage(std::int32_t pageNo, TPage& page, std::string_view key = {}, int size = -1);
  // WritePage short of the write, for a whole page: the data enciphered and
  // checksummed in place, header and data put at out (PageSize bytes).
  bool EncodePage(TPage& page, std::string_view key, std::uint8_t* out);
  // Writes length bytes of pages made by EncodePage from pageNo on with one
  // file write; false with LastError as WritePage gives for the page where
  // the write stopped.
  bool WriteRaw(std::int32_t pageNo, const std::uint8_t* raw, std::int64_t length);
  // Reads count pages from pageNo on with one file read and checks each as
  // ReadPage does; page i's data (PageDataSize bytes, deciphered) goes to
  // out + i * PageDataSize. The pages delivered; LastError says why fewer.
  int ReadPageRun(std::int32_t pageNo, int count, std::uint8_t* out, std::string_view key = {});
  // Grows the file by count pages and writes the header with the new
  // PageCount; false (PageCount unchanged) when read-only or the file cannot grow.
  bool AddPages(int count);
  // Syncs the part files to disk when SyncWrites; true when read-only.
  bool Flush();
  // A page with PageDataSize zero data bytes.
  TPage AllocPageBuffer() const;

  // Data bytes of a page, and where page pageNo starts in the logical stream.
  int PageDataSize() const { return PageSize() - kPageHeaderSize; }
  std::int64_t PageOffset(std::int32_t pageNo) const { return static_cast<std::int64_t>(pageNo) * PageSize(); }
  // The first data offset of the page that lies past a memory-page boundary
  // of the disk file, or PageDataSize() when there is none. A process killed
  // during a write can leave the write cut at such a boundary: the header
  // (with its checksum) new and the bytes from here on old.
  int TornTailStart(std::int32_t pageNo) const;
  // The first page-relative offset (header included) at which a write of the
  // page can be cut: a memory-page boundary of its part file or the end of
  // the part; PageSize() when the page has none. A rewrite in place survives
  // a cut only when every byte it changes lies before this offset.
  int FirstCut(std::int32_t pageNo) const;

  // Encipher / decipher in place by a page's EncryptionType (0 nothing, 1
  // Rijndael with key); false when the cipher fails. Encode raises for other
  // types; Decode gives false for them and for type 1 without a key.
  static bool EncodeBuffer(void* buffer, std::size_t length, std::string_view key, int encryptionType);
  static bool DecodeBuffer(void* buffer, std::size_t length, std::string_view key, int encryptionType);

  // Header fields (offsets as in the layout above); the setters change the
  // copy in memory, SaveHeader writes it.
  int PageSize() const { return HeaderInt(16); }
  int ExtentPageCount() const { return HeaderInt(20); }
  int FirstExtentPageNo() const { return HeaderInt(24); }
  int GAMPageCount() const { return HeaderInt(28); }
  void SetGAMPageCount(int v) { SetHeaderInt(28, v); }
  int PFSPageCount() const { return HeaderInt(32); }
  void SetPFSPageCount(int v) { SetHeaderInt(32, v); }
  int DIRPageCount() const { return HeaderInt(36); }
  void SetDIRPageCount(int v) { SetHeaderInt(36, v); }
  int FirstDIRPageNo() const { return HeaderInt(40); }
  void SetFirstDIRPageNo(int v) { SetHeaderInt(40, v); }
  int DIRItemCount() const { return HeaderInt(44); }
  void SetDIRItemCount(int v) { SetHeaderInt(44, v); }
  int PageCount() const { return HeaderInt(48); }
  void SetPageCount(int v) { SetHeaderInt(48, v); }
  // 1 for a container with a password, else 0.
  std::uint8_t Encrypted() const { return header_[224]; }
  // The password block and the whole header as held in memory.
  TPasswordBlock PasswordBlock() const;
  const std::array<std::uint8_t, kFileHeaderSize>& HeaderBytes() const { return header_; }

  // The logical stream, its name and the open flags.
  TUSFSHugeFile& File() { return *file_; }
  const std::string& FileName() const { return fileName_; }
  bool InMemory() const { return inMemory_; }
  bool ReadOnly() const { return readOnly_; }
  bool Exclusive() const { return exclusive_; }
  // The 33-byte page key from the password block, "" without a password;
  // and the password given.
  const std::string& FileKey() const { return fileKey_; }
  const std::string& Password() const { return password_; }

  int LastError = 0;       // code of the last page operation
  bool SyncWrites = true;  // Flush syncs the part files to disk

 private:
  int HeaderInt(int offset) const;
  void SetHeaderInt(int offset, int value);
  std::uint32_t ComputeHeaderChecksum() const;
  bool HeaderGeometryValid() const;
  // Enciphers the first size bytes of page.Data with key and sets the
  // checksum; false (LastError kErrEncrypt) when enciphering fails.
  bool SealPageData(TPage& page, std::string_view key, int size);

  std::unique_ptr<TUSFSHugeFile> file_;
  std::string fileName_;
  bool inMemory_;
  bool readOnly_ = false;
  bool exclusive_ = false;
  std::array<std::uint8_t, kFileHeaderSize> header_{};
  std::string fileKey_;
  std::string password_;
  std::vector<std::uint8_t> runBuffer_;  // raw pages of the page reads and writes, kept for reuse
};

// Checksum of page data by checksum type (types other than 0 and 1: 0).
std::uint32_t PageChecksum(const std::uint8_t* data, std::size_t length, int checksumType);

// The offset of the last of length bytes in which now differs from was, -1
// when they are equal: with FirstCut, whether a rewrite can stay in place.
int LastChangedByte(const std::uint8_t* was, const std::uint8_t* now, std::size_t length);

}  // namespace usfs
