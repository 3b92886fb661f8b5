// CheckContainer against containers damaged on purpose through the engine's
// own managers: each damage must give a fault naming what is wrong, leaks
// are counted without being faults, and a sound container checks clean.
#include <functional>

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"

namespace usfs {
namespace {

using testing::Pattern;

// Make returns the file system still open. A test damages it through that object, lets it go and
// then hands path_ to CheckContainer, so the check works on a closed container.
class CheckContainerTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "CHECK.UDB";

  // one.dat and two.dat of two pages each, f\g\three.dat of one page.
  std::unique_ptr<TUSingleFileSystem> Make() {
    // ASSERT macros need a function returning void, hence the EXPECTs. The order of creation
    // matters: DamagesAreNamed expects two.dat as item 3, behind f, f\g and one.dat.
    auto fs = testing::MakeContainer(path_, TDatabaseFileMode::dfmCompact);
    EXPECT_TRUE(fs->ForceDirectories("f\\g"));
    EXPECT_TRUE(testing::PutFile(*fs, "one.dat", Pattern(600, 1)));
    EXPECT_TRUE(testing::PutFile(*fs, "two.dat", Pattern(600, 2)));
    EXPECT_TRUE(testing::PutFile(*fs, "f\\g\\three.dat", Pattern(300, 3)));
    return fs;
  }
};

int Item(TUSingleFileSystem& fs, const std::string& path) { return fs.Directory().FindPath(path); }

TDirItem ItemOf(TUSingleFileSystem& fs, const std::string& path) {
  return fs.Directory().Items().ReadItem(Item(fs, path));
}

std::int32_t DataPage(TUSingleFileSystem& fs, const std::string& path, int index) {
  return fs.PageMaps().GetMaps(ItemOf(fs, path)).DataPages[index];
}

// Sets entry `index` of the file's first map page.
void PointMapEntry(TUSingleFileSystem& fs, const std::string& path, int index, std::int32_t pageNo) {
  // An entry is four bytes, low byte first, at 4 * index: page 300 in entry 1 puts 2C 01 00 00 at
  // bytes 4 to 7. The page goes through ReadPage and WritePage, unlike the raw flip in
  // DamagedPagesAreListed, so what is wrong is the entry's value. A failed ASSERT leaves this
  // helper, not the calling test.
  const std::int32_t mapPage = fs.PageMaps().GetMaps(ItemOf(fs, path)).MapPages[0];
  TPage page = fs.PageManager().AllocPageBuffer();
  ASSERT_TRUE(fs.PageManager().ReadPage(mapPage, page));
  for (int b = 0; b < 4; ++b) page.Data[4 * index + b] = static_cast<std::uint8_t>(static_cast<std::uint32_t>(pageNo) >> (8 * b));
  ASSERT_TRUE(fs.PageManager().WritePage(mapPage, page));
}

void RewriteItem(TUSingleFileSystem& fs, const std::string& path, const std::function<void(TDirItem&)>& change) {
  const int n = Item(fs, path);
  TDirItem item = fs.Directory().Items().ReadItem(n);
  change(item);
  fs.Directory().WriteItem(n, item);
}

TEST_F(CheckContainerTest, SoundContainerIsClean) {
  Make().reset();
  const TCheckResult r = CheckContainer(path_, "");
  // The message is evaluated only when the check fails, so front() is not called on the empty
  // fault list of a sound container.
  EXPECT_TRUE(r.Ok()) << r.Faults.front();
  EXPECT_EQ(r.LeakedPages, 0);
}

TEST_F(CheckContainerTest, DamagesAreNamed) {
  struct Case {
    const char* what;
    std::function<void(TUSingleFileSystem&)> damage;
    std::string fault;  // part of one fault line
  };
  // The damages leave the other side of a relation as it was: the freed page is still in its
  // file's map, and three.dat keeps its size of 300 bytes without a map. ONE.DAT against one.dat
  // also shows that names compare without regard to case.
  const Case cases[] = {
      {"map entry into another file's page",
       [](TUSingleFileSystem& fs) { PointMapEntry(fs, "one.dat", 1, DataPage(fs, "two.dat", 0)); },
       "owned by \"one.dat\" and by \"two.dat\" (cross-linked)"},
      {"map entry onto the directory",
       [](TUSingleFileSystem& fs) { PointMapEntry(fs, "two.dat", 0, fs.Directory().DIRPageMap()[0]); },
       "owned by the directory and by \"two.dat\" (cross-linked)"},
      {"owned page marked free",
       [](TUSingleFileSystem& fs) {
         TIntegerArray pages;
         pages.Add(DataPage(fs, "one.dat", 0));
         fs.FreeSpace().FreePages(pages);
       },
       "data page of \"one.dat\" is marked free"},
      {"size beyond the map chain", [](TUSingleFileSystem& fs) { RewriteItem(fs, "two.dat", [](TDirItem& i) { i.Size = 5000; }); },
       "item 3 \"two.dat\": TUserFilePageMapManager.GetMaps - Invalid page No in map chain."},
      {"size without a map",
       [](TUSingleFileSystem& fs) {
         RewriteItem(fs, "f\\g\\three.dat", [](TDirItem& i) { i.FirstMapPageNo = -1; });
       },
       "\"f\\g\\three.dat\": size needs pages but it has no map"},
      {"folders in a cycle",
       [](TUSingleFileSystem& fs) {
         const int g = Item(fs, "f\\g");
         // g already has f as its parent, so the way up goes f, g, f and so on without reaching
         // the root.
         RewriteItem(fs, "f", [&](TDirItem& i) { i.ParentID = g; });
       },
       "its folders form a cycle"},
      {"two live items of one name",
       [](TUSingleFileSystem& fs) { RewriteItem(fs, "two.dat", [](TDirItem& i) { i.Name = "ONE.DAT"; }); },
       "same name as item"},
      {"header counts more items than its pages hold",
       [](TUSingleFileSystem& fs) {
         // One item more than the directory pages can hold. The count is kept in the header, so
         // loading it already fails and the fault carries the header prefix.
         fs.PageManager().SetDIRItemCount(fs.Directory().ItemsPerPage() * fs.PageManager().DIRPageCount() + 1);
         fs.PageManager().SaveHeader();
       },
       "header: TUSingleFileSystem.LoadHeader - Invalid USFS file, header is corrupted."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    {
      auto fs = Make();
      c.damage(*fs);
    }
    const TCheckResult r = CheckContainer(path_, "");
    // One damage can raise several faults, so the expected text is looked for in all of them and
    // not at a fixed place.
    std::string all;
    for (const std::string& f : r.Faults) all += f + "\n";
    EXPECT_NE(all.find(c.fault), std::string::npos) << all;
  }
}

// An extent that GAM calls free while PFS has a page of it in use.
TEST_F(CheckContainerTest, GAMFreeOverUsedPage) {
  std::int64_t extent = 0;
  {
    auto fs = Make();
    const std::int32_t page = DataPage(*fs, "one.dat", 0);
    // Extents are counted from FirstExtentPageNo: were that 10, with 8 pages to an extent, page 27
    // would lie in extent (27 - 10) / 8 = 2.
    extent = (page - fs->PageManager().FirstExtentPageNo()) / fs->PageManager().ExtentPageCount();
    const std::int32_t gamPage = fs->FreeSpace().GAMPageMap()[0];
    const int bytes = fs->FreeSpace().Geometry().GAMBytesPerPage;
    TPage gam;
    gam.Data.resize(static_cast<std::size_t>(bytes));
    ASSERT_TRUE(fs->PageManager().ReadPage(gamPage, gam, {}, bytes));
    // Each extent has one bit, lowest bit first, and a set bit means free: extent 10 is bit 2 of
    // byte 1. This is the first GAM page, so the extent must lie within its range.
    gam.Data[static_cast<std::size_t>(extent / 8)] |= static_cast<std::uint8_t>(1u << (extent % 8));
    ASSERT_TRUE(fs->PageManager().WritePage(gamPage, gam, {}, bytes));
  }
  const TCheckResult r = CheckContainer(path_, "");
  ASSERT_FALSE(r.Ok());
  EXPECT_NE(r.Faults[0].find("extent " + std::to_string(extent) + ": marked free in GAM but page"), std::string::npos)
      << r.Faults[0];
}

TEST_F(CheckContainerTest, LeakedPagesAreCountedNotFaults) {
  {
    auto fs = Make();
    TIntegerArray pages;
    // The pages are taken but entered in no file's map, which is what makes them leaks.
    ASSERT_TRUE(fs->FreeSpace().GetPages(3, 1, pages, false));
  }
  const TCheckResult r = CheckContainer(path_, "");
  EXPECT_TRUE(r.Ok()) << r.Faults.front();
  EXPECT_EQ(r.LeakedPages, 3);
}

// Every page of every item is read: a flipped byte of a data or a map page
// is listed with the page's number, for a plain or enciphered container and
// an item with its own password; sound ones of each kind check clean.
TEST_F(CheckContainerTest, DamagedPagesAreListed) {
  enum class Flip { None, DataPage, MapPage };
  for (const std::string containerPassword : {"", "geheim"}) {
    for (const std::string itemPassword : {"", "eigenes"}) {
      for (const Flip flip : {Flip::None, Flip::DataPage, Flip::MapPage}) {
        SCOPED_TRACE("container password \"" + containerPassword + "\", item password \"" + itemPassword +
                     "\", flip " + std::to_string(static_cast<int>(flip)));
        std::int32_t flipped = -1;
        int item = -1;
        {
          auto fs = testing::MakeContainer(path_, TDatabaseFileMode::dfmCompact, containerPassword);
          // one.dat stays sound in each round, to show that the check blames the damaged file
          // alone.
          ASSERT_TRUE(testing::PutFile(*fs, "one.dat", Pattern(600, 1)));
          const std::vector<std::uint8_t> bytes = Pattern(1300, 2);
          const int h = fs->FileOpen("big.dat", kCreateMode, itemPassword);
          ASSERT_GE(h, 0);
          ASSERT_EQ(fs->FileWrite(h, bytes.data(), static_cast<int>(bytes.size())), 1300);
          fs->FileClose(h);
          item = Item(*fs, "big.dat");
          const auto maps = fs->PageMaps().GetMaps(ItemOf(*fs, "big.dat"));
          if (flip == Flip::DataPage) flipped = maps.DataPages[1];
          if (flip == Flip::MapPage) flipped = maps.MapPages[0];
          if (flipped >= 0) {
            TUSFSHugeFile& file = fs->PageManager().File();
            // This is the fourth byte behind the page header. The flip goes through the raw file
            // and not through WritePage, so the rest of the stored page is not brought into line
            // with it.
            const std::int64_t at = fs->PageManager().PageOffset(flipped) + kPageHeaderSize + 3;
            std::uint8_t b = 0;
            file.SetPosition(at);
            file.ReadBuffer(&b, 1);
            b ^= 0x10;
            // Reading moved the position on by one, so it is set back to hit the same byte.
            file.SetPosition(at);
            file.WriteBuffer(&b, 1);
          }
        }
        // Just the container's password is given, so damage in an item with its own password must
        // be found without that password.
        const TCheckResult r = CheckContainer(path_, containerPassword);
        std::string all;
        for (const std::string& f : r.Faults) all += f + "\n";
        if (flip == Flip::None) {
          EXPECT_TRUE(r.Ok()) << all;
        } else {
          // The line break behind the number makes the match exact: page 12 is not found in 123,
          // and a longer list of pages does not pass.
          EXPECT_NE(all.find("item " + std::to_string(item) + " \"big.dat\": damaged pages " + std::to_string(flipped) +
                             "\n"),
                    std::string::npos)
              << all;
          EXPECT_EQ(all.find("\"one.dat\""), std::string::npos) << all;
        }
      }
    }
  }
}

TEST_F(CheckContainerTest, UnreadableHeaderIsOneFault) {
  testing::WriteAll(path_, std::vector<std::uint8_t>(100, 0x41));
  const TCheckResult r = CheckContainer(path_, "");
  ASSERT_EQ(r.Faults.size(), 1u);
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(r.Faults[0].rfind("header: ", 0), 0u) << r.Faults[0];
}

}  // namespace
}  // namespace usfs
