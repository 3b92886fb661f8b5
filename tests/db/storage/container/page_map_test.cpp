// Page maps: the first pages of a file, the map-page boundary of a normal
// container (1016 entries of 4064 bytes), shrinking back, size 0, ranges
// ending on a page boundary, a broken chain, and the page rules that debug
// and sanitizer builds assert.
#include "db/storage/container/page_map.h"

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"
#include "rtl/station_assert.h"

namespace usfs {
namespace {

using testing::MakeContainer;
using testing::OpenContainer;

constexpr std::int64_t kD = 4064;  // data bytes of a dfmNormal page
constexpr std::int64_t kN = 1016;  // entries of a dfmNormal map page

class PageMapTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
  std::unique_ptr<TUSingleFileSystem> fs_ = MakeContainer(path_, TDatabaseFileMode::dfmNormal);

  TDirItem Item(const std::string& name) { return fs_->Directory().Items().ReadItem(fs_->Directory().FindPath(name)); }
  TPage Page(std::int32_t no) {
    TPage p = fs_->PageManager().AllocPageBuffer();
    EXPECT_TRUE(fs_->PageManager().ReadPage(no, p));
    return p;
  }
  std::int64_t SetSize(const std::string& name, std::int64_t size) {
    const int h = fs_->FileOpen(name, 0);
    const std::int64_t r = fs_->FileSetSize(h, size);
    fs_->FileClose(h);
    return r;
  }
};

TEST_F(PageMapTest, OneByteGivesOneMapAndOneDataPage) {
  ASSERT_TRUE(testing::PutFile(*fs_, "f", {42}));
  const TDirItem item = Item("f");
  auto maps = fs_->PageMaps().GetMaps(item);
  ASSERT_EQ(maps.MapPages.Count(), 1);
  ASSERT_EQ(maps.DataPages.Count(), 1);
  EXPECT_EQ(item.FirstMapPageNo, maps.MapPages[0]);
  EXPECT_EQ(Page(item.FirstMapPageNo).PageType, ptPageMap);
  EXPECT_EQ(Page(maps.DataPages[0]).PageType, ptUserData);
}

TEST_F(PageMapTest, MapPageBoundaryGrowAndShrink) {
  ASSERT_TRUE(testing::PutFile(*fs_, "f", {}));
  ASSERT_EQ(SetSize("f", kN * kD), kN * kD);
  std::int32_t first = Item("f").FirstMapPageNo;
  EXPECT_EQ(Page(first).NextPageNo, -1);
  EXPECT_EQ(fs_->PageMaps().GetMaps(Item("f")).MapPages.Count(), 1);

  ASSERT_EQ(SetSize("f", kN * kD + 1), kN * kD + 1);
  TIntegerArray maps = fs_->PageMaps().GetMaps(Item("f")).MapPages;
  TIntegerArray data = fs_->PageMaps().GetMaps(Item("f")).DataPages;
  ASSERT_EQ(maps.Count(), 2);
  ASSERT_EQ(data.Count(), kN + 1);
  EXPECT_EQ(Page(first).NextPageNo, maps[1]);
  const std::int32_t second = maps[1], lastData = data.Last();

  ASSERT_EQ(SetSize("f", kN * kD), kN * kD);
  EXPECT_EQ(Page(first).NextPageNo, -1);
  EXPECT_TRUE(fs_->FreeSpace().PageFree(second));
  EXPECT_TRUE(fs_->FreeSpace().PageFree(lastData));
  EXPECT_EQ(fs_->PageMaps().GetMaps(Item("f")).DataPages.Count(), kN);

  ASSERT_EQ(SetSize("f", 0), 0);
  EXPECT_EQ(Item("f").FirstMapPageNo, -1);
  EXPECT_TRUE(fs_->FreeSpace().PageFree(first));
  fs_.reset();
  const TCheckResult check = CheckContainer(path_, "");
  for (const auto& f : check.Faults) ADD_FAILURE() << f;
}

TEST_F(PageMapTest, RangesCoverTheirPagesOnly) {
  ASSERT_TRUE(testing::PutFile(*fs_, "f", testing::Pattern(3 * kD)));
  TDirItem item = Item("f");
  const TIntegerArray data = fs_->PageMaps().GetMaps(item).DataPages;
  struct Case {
    std::int64_t pos, count;
    std::vector<int> pages;  // indexes into the data pages
  } cases[] = {
      {0, kD, {0}}, {0, kD + 1, {0, 1}}, {kD - 1, 2, {0, 1}}, {kD, kD, {1}}, {2 * kD, 5 * kD, {2}}, {0, 0, {}},
  };
  for (const Case& c : cases) {
    TIntegerArray pages;
    ASSERT_TRUE(fs_->PageMaps().GetPagesForRange(item, false, c.pos, c.count, pages));
    std::vector<int> expected;
    for (int i : c.pages) expected.push_back(data[i]);
    EXPECT_EQ(std::vector<int>(pages.begin(), pages.end()), expected) << c.pos << "+" << c.count;
  }
}

TEST_F(PageMapTest, BrokenChainIsReported) {
  ASSERT_TRUE(testing::PutFile(*fs_, "f", testing::Pattern(kN * kD + 10)));
  ASSERT_TRUE(testing::PutFile(*fs_, "g", testing::Pattern(10)));
  const std::int32_t first = Item("f").FirstMapPageNo;
  TPage p = Page(first);
  p.NextPageNo = -1;
  ASSERT_TRUE(fs_->PageManager().WritePage(first, p));
  fs_.reset();
  fs_ = OpenContainer(path_);
  try {
    fs_->PageMaps().GetMaps(Item("f"));
    ADD_FAILURE() << "no exception";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TUserFilePageMapManager.GetMaps - Invalid page No in map chain.");
  }
  EXPECT_EQ(testing::GetFile(*fs_, "g"), testing::Pattern(10));  // the other file stays readable
}

using PageMapDeathTest = PageMapTest;

// A map must name no free page, and a page it still names must not be freed.
TEST_F(PageMapDeathTest, BrokenPageRulesAbort) {
  if (!rtl::kStationAssertsActive) GTEST_SKIP() << "STATION_ASSERT is off in this build";
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  ASSERT_TRUE(testing::PutFile(*fs_, "f", testing::Pattern(2 * kD)));
  TDirItem item = Item("f");
  std::int32_t freePage = 1;
  while (!fs_->FreeSpace().PageFree(freePage)) ++freePage;
  EXPECT_DEATH(fs_->PageMaps().ReplaceDataPage(item, 0, freePage),
               "assertion failed: !fs_\\.PageFree\\(pageNo\\)");

  // The cached list names the last data page twice: cutting that page off
  // would free a page the first entry still names.
  auto maps = fs_->PageMaps().GetMaps(item);
  maps.DataPages[0] = maps.DataPages[1];
  EXPECT_DEATH(fs_->PageMaps().DeletePagesFromEOF(item, 1), "assertion failed: !named\\(p\\)");
}

}  // namespace
}  // namespace usfs
