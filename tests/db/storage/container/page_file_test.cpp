// TPageFileManager: the new file, header validation, page checksums and
// cipher, short reads, growth, passwords and pages that straddle part files.
#include "db/storage/container/page_file.h"

#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "container_test_support.h"
#include "db/storage/container/usfs_state.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::ReadAll;
using testing::WriteAll;

// Exercises TPageFileManager on container files, and once in memory. A typical test creates a
// container, adds and writes pages, lets the manager go, changes raw bytes on disk, then opens the
// file again and checks the data, the exception text or LastError. On disk, page n of a
// single-part container starts at 280 + n * page size, because the part header comes first; sizes
// passed to File() leave those 280 bytes out. The write fault switch and write counter live in the
// shared State().
constexpr const char* kCorrupted = "TUSingleFileSystem.LoadHeader - Invalid USFS file, header is corrupted.";
constexpr std::size_t kFileHeaderAt = 280;  // file header behind the part header

std::unique_ptr<TPageFileManager> CreatePageFile(const std::string& path, TDatabaseFileMode mode = TDatabaseFileMode::dfmNormal,
                                         const std::string& password = "", std::int64_t maxPartSize = -1) {
  auto g = GeometryOf(mode);
  return std::make_unique<TPageFileManager>(path, kCreateMode, password, "", "", false, g.PageSize, g.ExtentPageCount,
                                            maxPartSize);
}

// Page size and extent count go in as 0 because an existing container supplies them from its
// header.
std::unique_ptr<TPageFileManager> Open(const std::string& path, std::uint16_t mode = 2, const std::string& password = "") {
  return std::make_unique<TPageFileManager>(path, mode, password, "", "", false, 0, 0, -1);
}

std::string OpenError(const std::string& path) {
  try {
    Open(path);
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  // Stands in for an error text, so a file that opens against expectation shows up as a readable
  // mismatch.
  return "<opened>";
}

std::uint32_t Load32(const std::uint8_t* p) {
  std::uint32_t v;
  // Copied rather than cast, since the bytes need not be aligned for a 32-bit read.
  std::memcpy(&v, p, 4);
  return v;
}

// Sets a header field and keeps the header checksum right.
void PatchHeader(const std::string& path, std::size_t offset, std::int32_t value) {
  auto bytes = ReadAll(path);
  std::uint8_t* h = bytes.data() + kFileHeaderAt;
  std::memcpy(h + offset, &value, 4);
  // The checksum at offset 8 is the XOR of the 61 words at offsets 12 to 252. It is computed after
  // the field is patched; a stale one would have the header refused for its checksum, and the
  // geometry checks would go untested.
  std::uint32_t x = 0;
  for (std::size_t o = 12; o < 256; o += 4) x ^= Load32(h + o);
  std::memcpy(h + 8, &x, 4);
  WriteAll(path, bytes);
}

// Fills the data from the index alone (1, 14, 27, ... modulo 256), so a second call gives the same
// plain bytes. Tests rely on this after WritePage has enciphered the first copy in place.
TPage DataPage(const TPageFileManager& pm, std::uint8_t encryption) {
  TPage page = pm.AllocPageBuffer();
  page.PageType = ptUserData;
  page.EncryptionType = encryption;
  for (std::size_t i = 0; i < page.Data.size(); ++i) page.Data[i] = static_cast<std::uint8_t>(i * 13 + 1);
  return page;
}

class PageFileTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
};

TEST_F(PageFileTest, NewNormalContainer) {
  {
    auto pm = CreatePageFile(path_);
    EXPECT_EQ(pm->PageCount(), 1);
  }
  // 280 bytes of part header plus 256 of file header: page 0 counts as a page but is not padded to
  // 4096 bytes yet.
  EXPECT_EQ(ReadAll(path_).size(), 536u);
  auto pm = Open(path_);
  EXPECT_EQ(pm->PageSize(), 4096);
  EXPECT_EQ(pm->ExtentPageCount(), 8);
  EXPECT_EQ(pm->PageCount(), 1);
  EXPECT_EQ(pm->PFSPageCount() + pm->GAMPageCount() + pm->DIRPageCount() + pm->DIRItemCount(), 0);
  EXPECT_EQ(pm->Encrypted(), 0);
  EXPECT_FALSE(pm->ReadOnly());
}

TEST_F(PageFileTest, InMemoryContainerTouchesNoDisk) {
  auto g = GeometryOf(TDatabaseFileMode::dfmLarge);
  TPageFileManager pm(path_, kCreateMode, "pw", "", "", true, g.PageSize, g.ExtentPageCount, -1);
  ASSERT_TRUE(pm.AddPages(16));
  TPage page = DataPage(pm, 1);
  // AddPages(16) on top of page 0 makes pages 0 to 16, so this is the last one, and the file size
  // below is 17 * 8192.
  ASSERT_TRUE(pm.WritePage(16, page));
  TPage back = pm.AllocPageBuffer();
  ASSERT_TRUE(pm.ReadPage(16, back));
  EXPECT_EQ(back.Data, DataPage(pm, 1).Data);
  EXPECT_EQ(pm.File().GetSize(), 17 * 8192);
  EXPECT_FALSE(std::filesystem::exists(path_));
}

TEST_F(PageFileTest, ChangedHeaderBytesAreCorrupted) {
  // The returned manager is a temporary and is destroyed at the end of this statement, before the
  // file is read back.
  CreatePageFile(path_);
  const auto good = ReadAll(path_);
  // Offset 8 is the checksum itself and 12 to 255 are the bytes it covers. Offset 0 lies outside
  // that range, so its refusal has to come from another check.
  for (std::size_t offset : {0u, 8u, 12u, 16u, 100u, 255u}) {
    auto bytes = good;
    bytes[kFileHeaderAt + offset] ^= 0x01;
    WriteAll(path_, bytes);
    EXPECT_EQ(OpenError(path_), kCorrupted) << offset;
  }
}

TEST_F(PageFileTest, DamagedGeometryIsRefused) {
  struct Case {
    const char* label;
    std::size_t offset;
    std::int32_t value;
    std::string error;
  } cases[] = {
      {"page size 543", 16, 543, "TPageFileManager.Create - page size should be >= 544bytes ."},
      {"extent count 0", 20, 0, "TPageFileManager.Create - extent page count should be >= 1 Page."},
      {"huge extent count", 20, 0x7FFFFFFF, kCorrupted},
      {"extent count past map bits", 20, 8 * 4064 - 1, kCorrupted},
      {"huge page size", 16, 0x7FFFFFFF, kCorrupted},
      {"first extent page 5", 24, 5, kCorrupted},
      {"negative GAM count", 28, -1, kCorrupted},
      {"negative PFS count", 32, -1, kCorrupted},
      {"negative dir pages", 36, -1, kCorrupted},
      {"negative item count", 44, -1, kCorrupted},
      {"items without pages", 44, 1, kCorrupted},
      {"page count 0", 48, 0, kCorrupted},
      {"PFS page past the end", 32, 1, kCorrupted},
      {"GAM page past the end", 28, 1, kCorrupted},
      {"dir pages past the end", 36, 1, kCorrupted},
  };
  for (const auto& c : cases) {
    // A fresh container for each case keeps an earlier patch from deciding the result.
    CreatePageFile(path_);
    PatchHeader(path_, c.offset, c.value);
    EXPECT_EQ(OpenError(path_), c.error) << c.label;
  }
}

TEST_F(PageFileTest, CreateChecksPageGeometry) {
  struct Case {
    int pageSize, extentPages;
    const char* error;
  } cases[] = {
      {543, 8, "TPageFileManager.Create - page size should be >= 544bytes ."},
      {544, 0, "TPageFileManager.Create - extent page count should be >= 1 Page."},
      {544, 2, nullptr},
  };
  for (const auto& c : cases) {
    try {
      TPageFileManager pm(path_, kCreateMode, "", "", "", false, c.pageSize, c.extentPages, -1);
      EXPECT_EQ(c.error, nullptr);
      // 544 bytes less the 32-byte page header.
      EXPECT_EQ(pm.PageDataSize(), 512);
    } catch (const rtl::Exception& e) {
      ASSERT_NE(c.error, nullptr);
      EXPECT_EQ(e.Message(), c.error);
    }
  }
}

TEST_F(PageFileTest, MissingOrForeignFiles) {
  EXPECT_EQ(OpenError(path_), "File '" + path_ + "' not found");
  WriteAll(path_, std::vector<std::uint8_t>(1000, 'a'));
  // This message carries the bare file name, whereas the one for a missing file carries the path
  // as passed.
  EXPECT_EQ(OpenError(path_), "File KTVDB.UDB has corrupted header.");
  try {
    CreatePageFile(dir_ / "no-folder/new.udb");
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TUSFSHugeFile.WriteBuffer - Stream write error");
  }
}

// A file that does not open says why, naming its full path; only a header
// that fails its checks is "corrupted".
TEST_F(PageFileTest, OpenFailuresSayWhy) {
  CreatePageFile(path_).reset();
  const std::string folder = dir_ / "folder.udb";
  std::filesystem::create_directory(folder);
  const std::string locked = dir_ / "locked.udb";
  std::filesystem::copy_file(path_, locked);
  std::filesystem::permissions(locked, std::filesystem::perms::none);
  struct Case {
    const char* what;
    std::string path;
    std::uint16_t mode;
    bool denyWriteOpen;
    std::string error;  // "" opens
  };
  const Case cases[] = {
      {"a folder", folder, 0, false, "\"" + folder + "\" is not a file"},
      {"no write access, opened for writing", path_, 2, true, "Container \"" + path_ + "\" is read-only"},
      {"no write access, opened for reading", path_, 0, true, ""},
      {"no access", locked, 0, false, "Can not open \"" + locked + "\" (Permission denied)"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.path == locked && geteuid() == 0) continue;  // root reads it all the same
    // Must be set before the open it is meant to affect, and is cleared afterwards so that later
    // cases open normally.
    State().WriteFault.DenyWriteOpen = c.denyWriteOpen;
    std::string error;
    try {
      Open(c.path, c.mode);
    } catch (const rtl::EFOpenError& e) {
      // Only EFOpenError is caught, so an exception of another type fails the test even if its
      // text would match.
      error = e.Message();
    }
    State().WriteFault.DenyWriteOpen = false;
    EXPECT_EQ(error, c.error);
  }
}

TEST_F(PageFileTest, ChangedDataByteFailsTheChecksum) {
  for (std::uint8_t encryption : {0, 1}) {
    {
      auto pm = CreatePageFile(path_);
      ASSERT_TRUE(pm->AddPages(8));
      TPage page = DataPage(*pm, encryption);
      ASSERT_TRUE(pm->WritePage(4, page, "key"));
    }
    auto bytes = ReadAll(path_);
    // Byte 100 of page 4's data: 280 + 4 * 4096 + 32 + 100 = 16796.
    bytes[kFileHeaderAt + 4 * 4096 + 32 + 100] ^= 0x40;
    WriteAll(path_, bytes);
    auto pm = Open(path_);
    TPage page = pm->AllocPageBuffer();
    EXPECT_FALSE(pm->ReadPage(4, page, "key"));
    EXPECT_EQ(pm->LastError, kErrChecksum);
  }
}

TEST_F(PageFileTest, EncryptedPagesNeedTheirKey) {
  auto pm = CreatePageFile(path_);
  ASSERT_TRUE(pm->AddPages(8));
  // The explicit length keeps the zero byte in the key. The wrong key below differs only after it,
  // so code that stopped at the zero would see "k" both times and decipher the page.
  const std::string key("k\0y", 3);
  TPage page = DataPage(*pm, 1);
  const auto plain = page.Data;
  ASSERT_TRUE(pm->WritePage(5, page, key));
  EXPECT_NE(page.Data, plain);  // the caller's data stay enciphered
  TPage back = pm->AllocPageBuffer();
  ASSERT_TRUE(pm->ReadPage(5, back, key));
  EXPECT_EQ(back.Data, plain);
  // A wrong key is not a read error: the call succeeds and delivers other bytes, so the page
  // checksum cannot be used to detect one.
  ASSERT_TRUE(pm->ReadPage(5, back, std::string("k\0z", 3)));
  EXPECT_NE(back.Data, plain);
  // An unknown stored cipher is a read error; writing one is refused.
  TPage odd = DataPage(*pm, 0);
  ASSERT_TRUE(pm->WritePage(6, odd));
  pm.reset();
  auto raw = ReadAll(path_);
  // Byte 9 of the page header holds the encryption type. The expected error is kErrDecrypt, not
  // kErrChecksum, although the byte was changed behind the manager's back.
  raw[kFileHeaderAt + 6 * 4096 + 9] = 7;
  WriteAll(path_, raw);
  pm = Open(path_);
  EXPECT_FALSE(pm->ReadPage(6, back));
  EXPECT_EQ(pm->LastError, kErrDecrypt);
  odd.EncryptionType = 7;
  try {
    pm->WritePage(6, odd);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TPageFileManager.EncodeBuffer - Unknown encryption type");
  }
}

TEST_F(PageFileTest, ShortFilesAndBadPageNumbers) {
  auto pm = CreatePageFile(path_);
  ASSERT_TRUE(pm->AddPages(1));  // pages 0 and 1
  TPage page = pm->AllocPageBuffer();
  struct Case {
    std::int32_t pageNo;
    // Page 2 is the first one past the end. INT32_MAX * 4096 does not fit in 32 bits, so the
    // offset has to be computed in 64.
    int expected;
  } cases[] = {{2, kErrReadHeader}, {1000, kErrReadHeader}, {-1, kErrReadHeader}, {INT32_MAX, kErrReadHeader}};
  for (const auto& c : cases) {
    EXPECT_FALSE(pm->ReadPage(c.pageNo, page)) << c.pageNo;
    EXPECT_EQ(pm->LastError, c.expected) << c.pageNo;
  }
  // Page 1 starts at 4096, so 100 bytes of it remain: the full 32-byte header and 68 bytes of
  // data. That is why the error changes from kErrReadHeader to kErrReadData.
  pm->File().SetSize(4096 + 100);  // page 1 cut inside its data
  EXPECT_FALSE(pm->ReadPage(1, page));
  EXPECT_EQ(pm->LastError, kErrReadData);
  EXPECT_TRUE(pm->ReadPage(1, page, {}, 0));  // the header alone is there
  EXPECT_FALSE(pm->WritePage(0, page));       // never over the file header
}

// A run of pages read at once gives what ReadPage gives page by page, and
// stops at the first page ReadPage would refuse, with that page's error.
TEST_F(PageFileTest, PageRunReadsLikeSinglePages) {
  const int d = 4096 - kPageHeaderSize;
  {
    auto pm = CreatePageFile(path_);
    ASSERT_TRUE(pm->AddPages(7));  // pages 0..7
    for (std::int32_t p = 2; p <= 7; ++p) {
      // Odd pages are enciphered and even ones plain, so a run has to handle both kinds side by
      // side.
      TPage page = DataPage(*pm, p % 2);
      // DataPage gives identical data for each page; the page number in byte 0 makes a swapped or
      // repeated page visible.
      page.Data[0] = static_cast<std::uint8_t>(p);
      ASSERT_TRUE(pm->WritePage(p, page, "key"));
    }
  }
  auto bytes = ReadAll(path_);
  bytes[kFileHeaderAt + 6 * 4096 + 32 + 7] ^= 0x01;  // page 6 damaged
  WriteAll(path_, bytes);
  auto pm = Open(path_);
  struct Case {
    std::int32_t first;
    int count;
    int delivered;
    int error;
  } const cases[] = {
      {2, 4, 4, 0},                // 2..5
      {4, 4, 2, kErrChecksum},     // 4, 5, then the damaged 6
      {7, 3, 1, kErrReadHeader},   // 7, then past the end
      {9, 1, 0, kErrReadHeader},
      {-1, 2, 0, kErrReadHeader},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.first);
    // The run holds page data back to back without headers, so page first + i lands at i * 4064.
    std::vector<std::uint8_t> run(static_cast<std::size_t>(c.count) * d, 0xEE);
    EXPECT_EQ(pm->ReadPageRun(c.first, c.count, run.data(), "key"), c.delivered);
    EXPECT_EQ(pm->LastError, c.error);
    for (int i = 0; i < c.delivered; ++i) {
      TPage single = pm->AllocPageBuffer();
      ASSERT_TRUE(pm->ReadPage(c.first + i, single, "key"));
      EXPECT_EQ(single.Data[0], c.first + i);
      EXPECT_EQ(0, std::memcmp(run.data() + static_cast<std::size_t>(i) * d, single.Data.data(), d)) << i;
    }
  }
  // Leaves page 7 its header and 68 data bytes. The run must deliver nothing of it, as a partly
  // read page does not count.
  pm->File().SetSize(std::int64_t{7} * 4096 + 100);  // page 7 cut inside its data
  std::vector<std::uint8_t> run(2 * static_cast<std::size_t>(d));
  EXPECT_EQ(pm->ReadPageRun(7, 1, run.data(), "key"), 0);
  EXPECT_EQ(pm->LastError, kErrReadData);
}

TEST_F(PageFileTest, ReadOnlyContainerDoesNotGrow) {
  CreatePageFile(path_);
  auto pm = Open(path_, 0);
  EXPECT_TRUE(pm->ReadOnly());
  EXPECT_FALSE(pm->AddPages(8));
  EXPECT_EQ(pm->PageCount(), 1);
  // The refused growth must leave the file as it was, still just the two headers.
  EXPECT_EQ(ReadAll(path_).size(), 536u);
}

TEST_F(PageFileTest, PasswordYieldsTheContainerKey) {
  std::string key;
  {
    // The literal is split because a hex escape takes in all hex digits that follow, and the "f"
    // would become part of \xFC.
    auto pm = CreatePageFile(path_, TDatabaseFileMode::dfmNormal, "Pr\xFC" "fung");
    EXPECT_EQ(pm->Encrypted(), 1);
    key = pm->FileKey();
    ASSERT_EQ(key.size(), 33u);
    ASSERT_TRUE(pm->AddPages(8));
    TPage page = DataPage(*pm, 1);
    ASSERT_TRUE(pm->WritePage(4, page));  // empty key: the container key
  }
  auto right = Open(path_, 2, "Pr\xFC" "fung");
  EXPECT_EQ(right->FileKey(), key);
  TPage page = right->AllocPageBuffer();
  // Read without a key, so this works only if the password given on reopening leads to the same
  // container key.
  ASSERT_TRUE(right->ReadPage(4, page));
  EXPECT_EQ(page.Data, DataPage(*right, 1).Data);
  right.reset();
  // A wrong password does not make the open fail; it just yields a different key.
  auto wrong = Open(path_, 2, "falsch");
  EXPECT_NE(wrong->FileKey(), key);
}

TEST_F(PageFileTest, PagesStraddlePartFiles) {
  {
    auto pm = CreatePageFile(path_, TDatabaseFileMode::dfmCompact, "", 1000);
    ASSERT_TRUE(pm->AddPages(6));
    // Starts at 1 because page 0 holds the file header and WritePage refuses it.
    for (std::int32_t n = 1; n < 7; ++n) {
      TPage page = DataPage(*pm, 0);
      page.Data[0] = static_cast<std::uint8_t>(n);
      ASSERT_TRUE(pm->WritePage(n, page));
    }
  }
  EXPECT_TRUE(std::filesystem::exists(path_ + "4"));
  // Opened with a part size of -1, not 1000, so the six parts have to be found from what is on
  // disk.
  auto pm = Open(path_);
  EXPECT_EQ(pm->File().PartCount(), 6);
  for (std::int32_t n = 1; n < 7; ++n) {
    TPage page = pm->AllocPageBuffer();
    ASSERT_TRUE(pm->ReadPage(n, page)) << n;
    EXPECT_EQ(page.Data[0], n);
  }
}

TEST_F(PageFileTest, HeaderIsOneWrite) {
  auto pm = CreatePageFile(path_);
  // Creating the container has already written to disk, so the test compares against the count at
  // this point rather than against 1.
  const auto before = State().WriteFault.WriteCount;
  pm->SaveHeader();
  EXPECT_EQ(State().WriteFault.WriteCount, before + 1);
}

}  // namespace
}  // namespace usfs
