// TFreeSpaceManager: first allocations per geometry, uniform and mixed
// requests, freeing and cutting, map pages beyond the first, damaged maps,
// and write failures and crashes in the middle of a growing request.
#include "db/storage/container/free_space.h"

#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>

#include "container_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::ReadAll;
using testing::WriteAll;

constexpr std::size_t kHeaderAt = 280;

std::vector<int> Values(const TIntegerArray& a) { return std::vector<int>(a.begin(), a.end()); }

// Everything a request may change, to compare before and after.
struct Snapshot {
  std::vector<std::uint8_t> pfs, gam, sgam;
  std::vector<int> pfsPages, gamPages;
  int extents, freeExtents, mixedExtents, pageCount, pfsCount, gamCount;
  bool operator==(const Snapshot&) const = default;
};

Snapshot Take(const TFreeSpaceManager& fs, const TPageFileManager& pm) {
  return {fs.PFS(), fs.GAM(), fs.SGAM(), Values(fs.PFSPageMap()), Values(fs.GAMPageMap()), fs.ExtentCount(),
          fs.FreeExtentCount(), fs.MixedExtentCount(), pm.PageCount(), pm.PFSPageCount(), pm.GAMPageCount()};
}

class FreeSpaceTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
  std::unique_ptr<TPageFileManager> pm_;
  std::unique_ptr<TFreeSpaceManager> fs_;

  void CreateContainer(TDatabaseFileMode mode, std::int64_t maxPartSize = -1) {
    fs_.reset();
    pm_.reset();
    auto g = GeometryOf(mode);
    pm_ = std::make_unique<TPageFileManager>(path_, kCreateMode, "", "", "", false, g.PageSize, g.ExtentPageCount,
                                             maxPartSize);
    fs_ = std::make_unique<TFreeSpaceManager>(*pm_);
  }
  void Reopen() {
    fs_.reset();
    pm_.reset();
    pm_ = std::make_unique<TPageFileManager>(path_, 2, "", "", "", false, 0, 0, -1);
    fs_ = std::make_unique<TFreeSpaceManager>(*pm_);
  }
  std::vector<int> Get(int count, std::int32_t near, bool uniform) {
    TIntegerArray pages;
    EXPECT_TRUE(fs_->GetPages(count, near, pages, uniform));
    return Values(pages);
  }
  void Free(const std::vector<int>& list) {
    TIntegerArray pages;
    for (int p : list) pages.Add(p);
    fs_->FreePages(pages);
  }
  std::string LoadError() {
    try {
      Reopen();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return "<opened>";
  }
};

TEST_F(FreeSpaceTest, FirstRequestPerGeometry) {
  struct Case {
    TDatabaseFileMode mode;
    int pageCount, mixed;
    std::vector<int> pages;
  } cases[] = {
      {TDatabaseFileMode::dfmNormal, 9, 1, {4}},
      {TDatabaseFileMode::dfmCompact, 5, 0, {4}},  // page 4 fills extent 1
      {TDatabaseFileMode::dfmLarge, 17, 1, {4, 5}},
  };
  for (const auto& c : cases) {
    CreateContainer(c.mode);
    EXPECT_EQ(Get(static_cast<int>(c.pages.size()), 1, false), c.pages);
    EXPECT_EQ(Values(fs_->PFSPageMap()), std::vector<int>{1});
    EXPECT_EQ(Values(fs_->GAMPageMap()), std::vector<int>{2});
    EXPECT_EQ(pm_->PageCount(), c.pageCount);
    EXPECT_EQ(fs_->MixedExtentCount(), c.mixed);
    EXPECT_EQ(fs_->FreeExtentCount(), 0);
    EXPECT_EQ(fs_->ExtentMixed(fs_->ExtentCount() - 1), c.mixed == 1);
    EXPECT_EQ(ReadAll(path_).size(), kHeaderAt + static_cast<std::size_t>(c.pageCount * pm_->PageSize()));
    const Snapshot before = Take(*fs_, *pm_);
    Reopen();
    EXPECT_EQ(Take(*fs_, *pm_), before);
  }
  // Compact: PFS, GAM and SGAM fill extent 0 and the first page of extent 1.
  CreateContainer(TDatabaseFileMode::dfmCompact);
  EXPECT_EQ(Get(2, 1, false), (std::vector<int>{4, 5}));
  EXPECT_FALSE(fs_->ExtentFree(0));
  EXPECT_FALSE(fs_->ExtentMixed(0));
  EXPECT_FALSE(fs_->ExtentMixed(1));
  EXPECT_TRUE(fs_->ExtentMixed(2));
}

TEST_F(FreeSpaceTest, UniformRequestsTakeWholeFreeExtents) {
  CreateContainer(TDatabaseFileMode::dfmNormal);
  EXPECT_EQ(Get(1, 1, false), std::vector<int>{4});
  EXPECT_EQ(Get(2, 1000, true), (std::vector<int>{9, 10}));  // mixed extent 0 is skipped
  EXPECT_FALSE(fs_->ExtentFree(1));
  EXPECT_FALSE(fs_->ExtentMixed(1));
  EXPECT_EQ(fs_->MixedExtentCount(), 1);
  EXPECT_EQ(Get(1, 1000, false), std::vector<int>{5});       // a mixed request fills extent 0
  EXPECT_EQ(Get(1, 9, false), std::vector<int>{11});         // extent 1 only through its own pages
  EXPECT_EQ(Get(3, 1000, false), (std::vector<int>{6, 7, 8}));
  EXPECT_EQ(fs_->MixedExtentCount(), 0);
}

TEST_F(FreeSpaceTest, FreeingPagesAndCuttingTheTail) {
  CreateContainer(TDatabaseFileMode::dfmNormal);
  EXPECT_EQ(Get(8, 1, true), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
  EXPECT_EQ(Get(1, 1, false), std::vector<int>{4});
  EXPECT_EQ(pm_->PageCount(), 17);
  // Some pages of a full extent: it stays neither free nor mixed.
  Free({11, 10});
  EXPECT_FALSE(fs_->ExtentFree(1));
  EXPECT_FALSE(fs_->ExtentMixed(1));
  EXPECT_EQ(Get(1, 1000, false), std::vector<int>{5});
  EXPECT_EQ(Get(1, 12, false), std::vector<int>{10});
  // All of them: free again, and the file loses its free tail.
  Free({9, 10, 11, 12, 13, 14, 15, 16});
  EXPECT_TRUE(fs_->ExtentFree(1));
  EXPECT_EQ(fs_->FreeExtentCount(), 1);
  EXPECT_EQ(pm_->PageCount(), 17);
  EXPECT_EQ(ReadAll(path_).size(), kHeaderAt + 9 * 4096);
  // System pages and pages outside the file are never freed.
  Free({1, 2, 3, 0, -5, 17, 100000});
  EXPECT_FALSE(fs_->PageFree(1));
  EXPECT_FALSE(fs_->PageFree(3));
  const Snapshot before = Take(*fs_, *pm_);
  Reopen();
  EXPECT_EQ(Take(*fs_, *pm_), before);
  EXPECT_EQ(Get(8, 1000, true), (std::vector<int>{9, 10, 11, 12, 13, 14, 15, 16}));
}

// Freeing a mixed extent whole changes PFS, SGAM and GAM. Whichever of its
// writes fails, the maps on disk never call an extent free while a page of
// it is in use, nor free and mixed at once.
TEST_F(FreeSpaceTest, InterruptedFreeingNeverShowsAFreeExtentInUse) {
  CreateContainer(TDatabaseFileMode::dfmCompact);
  ASSERT_EQ(Get(1, 1, false), std::vector<int>{4});  // fills extent 1 beside the SGAM page
  ASSERT_EQ(Get(1, 1, false), std::vector<int>{5});  // extent 2 becomes mixed
  ASSERT_EQ(Get(2, 1, true), (std::vector<int>{7, 8}));  // keeps the tail in use
  ASSERT_TRUE(fs_->ExtentMixed(2));
  fs_.reset();
  pm_.reset();
  const std::vector<std::uint8_t> image = ReadAll(path_);
  std::int64_t writes = 0;
  for (std::int64_t n = 0; n <= writes; ++n) {  // n = 0: no failure, counts the writes
    SCOPED_TRACE("write " + std::to_string(n));
    testing::WriteFresh(path_, image);
    Reopen();
    State().WriteFault = {};
    State().WriteFault.FailAt = n;
    try {
      Free({5});
    } catch (const rtl::Exception&) {
    }
    if (n == 0) writes = State().WriteFault.WriteCount;
    State().WriteFault = {};
    Reopen();
    if (n == 0) {
      EXPECT_TRUE(fs_->ExtentFree(2));
    }
    for (int e = 0; e < fs_->ExtentCount(); ++e) {
      if (!fs_->ExtentFree(e)) continue;
      EXPECT_FALSE(fs_->ExtentMixed(e)) << "extent " << e;
      for (int k = 1; k <= 2; ++k) EXPECT_TRUE(fs_->PageFree(2 * e + k)) << "extent " << e << " page " << 2 * e + k;
    }
  }
  EXPECT_GE(writes, 3);
}

TEST_F(FreeSpaceTest, MapsBeyondTheFirstPagesSurviveReopening) {
  CreateContainer(TDatabaseFileMode::dfmCompact);
  std::vector<int> held;
  for (int round = 0; pm_->PageCount() < 8400; ++round) {
    auto got = Get(round % 4 == 0 ? 5 : 37, round % 3 == 0 ? 1 : 100000, round % 4 == 0);
    held.insert(held.end(), got.begin(), got.end());
    if (round % 7 == 0) Free({held[held.size() / 2], held[held.size() / 3]});
  }
  EXPECT_EQ(Values(fs_->PFSPageMap()), (std::vector<int>{1, 4097, 8193}));
  EXPECT_EQ(Values(fs_->GAMPageMap()), (std::vector<int>{2, 8194}));
  const Snapshot before = Take(*fs_, *pm_);
  Reopen();
  EXPECT_EQ(Take(*fs_, *pm_), before);
}

TEST_F(FreeSpaceTest, DamagedMapsRefuseToOpen) {
  struct Case {
    const char* label;
    std::size_t page;  // page whose data byte is changed; 0: header claims too many extents
    std::string error;
  } cases[] = {
      {"PFS", 1, "TFreeSpaceManager.LoadPFS - can not load page, pageNo = 1"},
      {"GAM", 2, "TFreeSpaceManager.LoadGAM - can not load page, pageNo = 2"},
      {"SGAM", 3, "TFreeSpaceManager.LoadGAM - can not load SGAM page, pageNo = 3"},
      {"extents", 0, "TFreeSpaceManager.Create - PFSPageCount * FPageSize < FExtentCount!"},
  };
  for (const auto& c : cases) {
    CreateContainer(TDatabaseFileMode::dfmNormal);
    Get(1, 1, false);
    fs_.reset();
    pm_.reset();
    auto bytes = ReadAll(path_);
    if (c.page > 0) {
      bytes[kHeaderAt + c.page * 4096 + 32 + 5] ^= 1;
    } else {
      const std::int32_t pageCount = 1 + 4065 * 8;  // one PFS page describes 4064 extents
      std::memcpy(bytes.data() + kHeaderAt + 48, &pageCount, 4);
      std::uint32_t x = 0;
      for (std::size_t o = 12; o < 256; o += 4) {
        std::uint32_t w;
        std::memcpy(&w, bytes.data() + kHeaderAt + o, 4);
        x ^= w;
      }
      std::memcpy(bytes.data() + kHeaderAt + 8, &x, 4);
    }
    WriteAll(path_, bytes);
    EXPECT_EQ(LoadError(), c.error) << c.label;
  }
}

// A growing request that fails at its n-th disk write leaves memory as it
// was, and the container still opens; a crash there leaves it openable too.
class GrowingRequestFaults : public FreeSpaceTest {
 protected:
  struct Scenario {
    const char* label;
    TDatabaseFileMode mode;
    std::int64_t maxPartSize;
    int prepare;  // pages taken before the request
    int count;    // pages asked by the request
  };
  static constexpr Scenario kScenarios[] = {
      {"first request", TDatabaseFileMode::dfmNormal, -1, 0, 1},
      {"second PFS page", TDatabaseFileMode::dfmCompact, -1, 4090, 10},
      {"new part files", TDatabaseFileMode::dfmNormal, 10000, 3, 20},
  };

  // Saves the prepared container's files for restoring before each attempt.
  std::vector<std::pair<std::string, std::vector<std::uint8_t>>> Prepare(const Scenario& s) {
    for (auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    CreateContainer(s.mode, s.maxPartSize);
    if (s.prepare > 0) Get(s.prepare, 1, false);
    fs_.reset();
    pm_.reset();
    std::vector<std::pair<std::string, std::vector<std::uint8_t>>> files;
    for (auto& entry : std::filesystem::directory_iterator(dir_.path()))
      files.emplace_back(entry.path().string(), ReadAll(entry.path().string()));
    return files;
  }
  void Restore(const std::vector<std::pair<std::string, std::vector<std::uint8_t>>>& files) {
    fs_.reset();
    pm_.reset();
    for (auto& entry : std::filesystem::directory_iterator(dir_.path())) std::filesystem::remove(entry);
    for (const auto& [name, bytes] : files) WriteAll(name, bytes);
    Reopen();
  }
};

TEST_F(GrowingRequestFaults, FailedWritesTakeTheRequestBack) {
  for (const auto& s : kScenarios) {
    const auto files = Prepare(s);
    int failures = 0;
    for (int n = 1;; ++n) {
      Restore(files);
      const Snapshot before = Take(*fs_, *pm_);
      State().WriteFault = {};
      State().WriteFault.FailAt = n;
      TIntegerArray pages;
      const bool ok = fs_->GetPages(s.count, 1, pages, false);
      State().WriteFault = {};
      if (ok) {
        ASSERT_EQ(pages.Count(), s.count) << s.label;
        break;  // the n-th write was beyond the request
      }
      ++failures;
      EXPECT_EQ(pages.Count(), 0) << s.label << " write " << n;
      EXPECT_EQ(Take(*fs_, *pm_), before) << s.label << " write " << n;
      ASSERT_NO_THROW(Reopen()) << s.label << " write " << n;
      EXPECT_EQ(pm_->PageCount(), before.pageCount) << s.label << " write " << n;
      EXPECT_EQ(Get(s.count, 1, false).size(), static_cast<std::size_t>(s.count)) << s.label << " write " << n;
    }
    EXPECT_GE(failures, 4) << s.label;
  }
}

TEST_F(GrowingRequestFaults, CrashesLeaveAnOpenableContainer) {
  const auto& s = kScenarios[2];
  const auto files = Prepare(s);
  for (int n = 1;; ++n) {
    Restore(files);
    fs_.reset();
    pm_.reset();
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      Reopen();
      State().WriteFault.FailAt = State().WriteFault.WriteCount + n;
      State().WriteFault.Action = TWriteFaultAction::Kill;
      TIntegerArray pages;
      fs_->GetPages(s.count, 1, pages, false);
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    ASSERT_NO_THROW(Reopen()) << "crash at write " << n;
    EXPECT_EQ(Get(s.count, 1, false).size(), static_cast<std::size_t>(s.count)) << n;
    if (WIFEXITED(status)) break;  // the request finished before the n-th write
    ASSERT_TRUE(WIFSIGNALED(status));
  }
}

}  // namespace
}  // namespace usfs
