// Directory and folders: path resolution, long names, slot reuse, when new
// directory pages are asked for as uniform extents, encrypted round trips,
// the error texts, masks, enumeration, renaming and folder creation.
#include "db/storage/container/directory.h"

#include <cstring>

#include "db/storage/container/usfs_names.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::MakeContainer;
using testing::OpenContainer;

// Checks how names and paths turn into item numbers: a lookup gives an item's index from 0 up, -1
// for the root, and lower values when nothing is found. Tests build a container at path_ through
// the file system object and then look at the items, pages or messages behind it. Where a test
// wants to know what reached the file, it destroys that object first, by a closing block or
// reset(), and opens the container again. The base fixture resets the process-wide state around
// each test, so settings changed in one do not reach the next.
class DirectoryTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
};

// A folder b exists both in the root and in a, so a lookup that ignores the starting folder or
// mishandles ".." lands on the wrong number: "a\\..\\b" must give the root's B, not a\\b. One
// leading or trailing separator is accepted, while an empty part elsewhere, as in "a\\\\b" or
// "\\\\a", gives -2. ".." in the root stays in the root.
TEST_F(DirectoryTest, PathsResolve) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  TDIRManager& d = fs->Directory();
  ASSERT_TRUE(d.ForceDirectories("a\\b"));
  ASSERT_TRUE(d.CreateDirectory("B"));
  ASSERT_GE(fs->FileCreate("a\\f.dat"), 0);
  const int a = d.FindPath("a"), ab = d.FindPath("a\\b"), b = d.FindPath("B");
  ASSERT_GE(a, 0);
  ASSERT_GE(ab, 0);
  ASSERT_GE(b, 0);
  struct Case {
    const char* path;
    int expected;
  } cases[] = {
      {"a\\b", ab},         {"A/B", ab},     {"\\a", a},        {"a", a},           {"..\\a", a},
      {"a\\..\\b", b},      {"a\\b\\", ab},  {"a\\\\b", -2},    {"\\", -1},         {"/", -1},
      {"", -2},             {"x", -2},       {"b\\b", -3},      {"a\\f.dat\\x", -2}, {"..\\..\\a\\b", ab},
      {"\\\\a", -2},
  };
  for (const Case& c : cases) EXPECT_EQ(d.Items().FindPath(c.path, -1), c.expected) << c.path;
  // The second argument is the item number of the starting folder, with -1 for the root. Numbers
  // that belong to no item must give -2 even though "a" exists in the root.
  EXPECT_EQ(d.Items().FindPath("a", 999), -2);
  EXPECT_EQ(d.Items().FindPath("a", -2), -2);
}

// Most letter pairs lie 0x20 apart, but that distance alone must not decide: 0xD7 and 0xF7 are the
// multiplication and division signs, and 0xDF and 0xFF are two unrelated letters. The pairs
// 0x8A/0x9A and 0x9F/0xFF are real case pairs at other distances. A trailing space counts as part
// of the name.
TEST_F(DirectoryTest, FoldIsFixedWindows1252) {
  struct Case {
    const char* a;
    const char* b;
    bool same;
  } cases[] = {
      {"ITEMS.dat", "items.dat", true}, {"\xC4" "RGER", "\xE4" "rger", true}, {"\xD7", "\xF7", false},
      {"\x8A", "\x9A", true},           {"\x9F", "\xFF", true},               {"\xDF", "\xFF", false},
      {"a", "a ", false},
  };
  for (const Case& c : cases) EXPECT_EQ(SameName(c.a, c.b), c.same) << c.a << " / " << c.b;
}

// The full 300 characters must still find the item stored under the first 259, so callers may keep
// using the name they created the file with.
TEST_F(DirectoryTest, LongNameIsCutTo259) {
  const std::string name(300, 'n');
  {
    auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
    ASSERT_GE(fs->FileCreate(name), 0);
  }
  auto fs = OpenContainer(path_);
  const int n = fs->Directory().FindPath(name.substr(0, 259));
  ASSERT_GE(n, 0);
  EXPECT_EQ(fs->Directory().Items().ReadItem(n).Name, name.substr(0, 259));
  EXPECT_EQ(fs->Directory().FindPath(name), n);
}

TEST_F(DirectoryTest, DeletedSlotIsReused) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(fs->FileCreate("f" + std::to_string(i)), i);
  ASSERT_TRUE(fs->DeleteFile("f3"));
  EXPECT_EQ(fs->FileCreate("new"), 3);
  // The count covers slots, not creations: six files were created, but the sixth took the slot of
  // f3, so it stays at 5.
  EXPECT_EQ(fs->PageManager().DIRItemCount(), 5);
  fs.reset();
  auto again = OpenContainer(path_);
  EXPECT_EQ(again->Directory().FindPath("new"), 3);
  EXPECT_EQ(again->Directory().FindPath("f3"), -2);
}

// A page that opens an extent shows the kind of request: a non-uniform one
// marks the extent mixed, a uniform one takes it whole (not mixed).
TEST_F(DirectoryTest, LaterDirectoryPagesAreUniform) {
  for (int run = 0; run < 4; ++run) {
    const int extentSetting = run < 2 ? 2 : 8;
    const int pad = run % 2;  // one page taken first shifts which pages open extents
    SCOPED_TRACE(extentSetting);
    SCOPED_TRACE(pad);
    {
      auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
      // Set after the container is made, so only the threshold for uniform requests varies; the
      // extents on disk keep the two pages that the arithmetic below relies on.
      State().CurrentExtentPageCount = extentSetting;
      TIntegerArray taken;
      if (pad) {
        ASSERT_TRUE(fs->FreeSpace().GetPages(1, 1, taken, false));
      }
      int checkedBefore = 0, checkedFrom = 0;
      for (int k = 1; k <= 16; ++k) {
        ASSERT_GE(fs->FileCreate("f" + std::to_string(k)), 0);
        const TIntegerArray& pages = fs->Directory().DIRPageMap();
        ASSERT_EQ(pages.Count(), k);  // one 512-byte item per 544-byte page
        const std::int32_t p = pages.Last();
        // Extent e holds pages 2e+1 and 2e+2, so page 7 opens extent 3 if page 8 is still free. In
        // other cases the extent may have been opened by an earlier request, and its mixed mark
        // would say nothing about this one.
        if ((p - 1) % 2 != 0 || !fs->FreeSpace().PageFree(p + 1)) continue;  // does not open an extent
        // With a setting of 2, directory pages 1 to 3 are non-uniform and page 4 is the first
        // uniform one; with 8 the change comes at page 10. Sixteen files therefore reach both
        // sides in each run.
        const bool uniform = k > extentSetting + 1;
        (uniform ? checkedFrom : checkedBefore)++;
        EXPECT_EQ(fs->FreeSpace().ExtentMixed((p - 1) / 2), !uniform) << "directory page " << k << " = page " << p;
      }
      // Because pages are skipped above, these two checks make sure that each side of the
      // threshold was really tested.
      EXPECT_GT(checkedBefore, 0);
      EXPECT_GT(checkedFrom, 0);
    }
    std::remove(path_.c_str());
  }
}

TEST_F(DirectoryTest, EncryptedDirectoryRoundTrip) {
  {
    auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact, "geheim");
    // The literal is split because the f after \xFC is a hex digit and would otherwise be read as
    // part of the escape.
    ASSERT_TRUE(fs->ForceDirectories("Pr\xFC" "f\\Messung"));
    ASSERT_GE(fs->FileCreate("Pr\xFC" "f\\Messung\\werte.dat"), 0);
  }
  const auto bytes = testing::ReadAll(path_);
  const std::string text(bytes.begin(), bytes.end());
  EXPECT_EQ(text.find("werte.dat"), std::string::npos);
  auto fs = OpenContainer(path_, "geheim");
  EXPECT_GE(fs->Directory().FindPath("PR\xDC" "F/messung/WERTE.DAT"), 0);
}

TEST_F(DirectoryTest, ErrorTexts) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  ASSERT_GE(fs->FileCreate("a"), 0);
  ASSERT_GE(fs->FileCreate("b"), 0);
  const std::int32_t page = fs->Directory().DIRPageMap()[0];
  auto message = [](auto&& f) {
    try {
      f();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return std::string("<none>");
  };
  TDIRArray items(1);
  EXPECT_EQ(message([&] { items.ReadItem(0); }), "TDIRArray.ReadItem - invalid itemNo = 0");
  EXPECT_EQ(message([&] { items.UpdateItem(TDirItem{}, 4); }), "TDIRArray.UpdateItem - invalid itemNo = 4");
  items.Add(TDirItem{});
  // SetSize(0) empties the array instead of failing: one item was added before and two follow, yet
  // the message counts 2. Only then is a size of 1 too small.
  EXPECT_EQ(message([&] { items.SetSize(0); items.Add(TDirItem{}); items.Add(TDirItem{}); items.SetSize(1); }),
            "TDIRArray.SetSize - newSize < itemCount error.  newSize = 1 itemCount = 2");
  // Cut the file before the first directory page: header reads fail.
  fs->PageManager().File().SetSize(fs->PageManager().PageOffset(page));
  // This read still works after the cut because the items are held in memory; writing one back
  // needs its page from disk and fails.
  TDirItem item = fs->Directory().Items().ReadItem(0);
  EXPECT_EQ(message([&] { fs->Directory().WriteItem(0, item); }),
            "TDIRManager.WriteItem - can not load  page, pageNo = " + std::to_string(page));
  fs.reset();
  EXPECT_EQ(message([&] { OpenContainer(path_); }),
            "TDIRManager.Load - can not load page, pageNo = " + std::to_string(page));
}

TEST_F(DirectoryTest, DamagedItemsAreRejectedOnLoad) {
  struct Case {
    const char* what;
    int offset;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"flag byte 2", 221, {2}},
      {"parent beyond count", 40, {9, 0, 0, 0}},
      {"parent is a file", 40, {1, 0, 0, 0}},
      {"map page 0", 0, {0, 0, 0, 0}},
      {"negative size", 4, {0, 0, 0, 0, 0, 0, 0, 0x80}},
      {"size beyond container", 4, {0, 0, 0, 0, 0, 0, 0, 0x10}},
  };
  // Both files have their items in the first directory page, f0 as item 0 and f1 as item 1. Only
  // item 1 is damaged, so the number in the message also shows that the intact item 0 was
  // accepted.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::int32_t page;
    {
      auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
      ASSERT_TRUE(testing::PutFile(*fs, "f0", testing::Pattern(10)));
      ASSERT_TRUE(testing::PutFile(*fs, "f1", testing::Pattern(10)));
      page = fs->Directory().DIRPageMap()[0];
    }
    // Rewrite item 1 through the page layer so the checksum stays right.
    {
      TPageFileManager pm(path_, 2, "", "", "", false, 0, 0, -1);
      TPage p = pm.AllocPageBuffer();
      ASSERT_TRUE(pm.ReadPage(page, p));
      // Offsets count from the start of item 1, and values are little-endian. In the size cases
      // the last of eight bytes is the highest: 0x80 sets the sign bit, and 0x10 makes 2^60, far
      // more than the container holds.
      std::memcpy(p.Data.data() + kDirItemSize + c.offset, c.bytes.data(), c.bytes.size());
      ASSERT_TRUE(pm.WritePage(page, p));
    }
    try {
      OpenContainer(path_);
      ADD_FAILURE() << "opened";
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), "TDIRManager.Load - invalid directory item, itemNo = 1");
    }
    std::remove(path_.c_str());
  }
}

// "*.*" matches names without a dot, but "a*.*" does not match "a", so only the bare mask is
// special. "@" and "`" differ by 0x20 without being letters and must stay distinct. The long row
// of a's has no c at its end, which would make a matcher that retries every star recursively run
// for a very long time.
TEST_F(DirectoryTest, MaskMatching) {
  struct Case {
    const char* name;
    const char* mask;
    bool match;
  } cases[] = {
      {"abc.txt", "A*.TXT", true}, {"a", "a*", true},     {"a", "a*.*", false}, {"a", "*.*", true},
      {"abc", "a?c", true},        {"abc", "a?", false},  {"ab", "*b", true},   {"", "*", true},
      {"x.dat", "*.idx", false},   {"@", "`", false},     {"aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaab", "*a*a*a*a*a*a*a*a*a*a*a*c", false},
  };
  for (const Case& c : cases) EXPECT_EQ(MatchMask(c.name, c.mask, true), c.match) << c.name << " ~ " << c.mask;
  EXPECT_FALSE(MatchMask("ABC", "abc", false));
}

TEST_F(DirectoryTest, EnumerationFiltersFoldersAndEnds) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  ASSERT_TRUE(fs->ForceDirectories("d\\sub"));
  ASSERT_TRUE(testing::PutFile(*fs, "d\\file.txt", testing::Pattern(7)));
  auto list = [&](const std::string& mask, int attr) {
    std::vector<std::string> names;
    TSearchRec rec;
    for (int r = fs->FindFirst(mask, attr, rec); r == 0; r = fs->FindNext(rec)) names.push_back(rec.Name);
    fs->FindClose(rec);
    return names;
  };
  EXPECT_EQ(list("d\\*", 0), std::vector<std::string>{"file.txt"});
  // The directory attribute adds folders to the files instead of selecting folders alone.
  EXPECT_EQ(list("\\d\\*", kDirectoryAttr), (std::vector<std::string>{"sub", "file.txt"}));
  EXPECT_EQ(list("*", kDirectoryAttr), std::vector<std::string>{"d"});
  TSearchRec rec;
  // The codes differ by cause: -2 when the folder of the mask is missing, -5 when nothing matches
  // or the matches are used up, and -4 once the search is closed. Asking again at the end keeps
  // giving -5.
  EXPECT_EQ(fs->FindFirst("nowhere\\*", 0, rec), -2);
  fs->FindClose(rec);
  EXPECT_EQ(fs->FindFirst("d\\*.none", 0, rec), -5);
  fs->FindClose(rec);
  ASSERT_EQ(fs->FindFirst("d\\*", 0, rec), 0);
  EXPECT_EQ(rec.Size, 7);
  EXPECT_EQ(rec.FindData.SizeLow, 7u);
  EXPECT_EQ(rec.Time, DosDateTime(FileTimeToLocal(fs->Directory().Items().ReadItem(fs->Directory().FindPath("d\\file.txt")).LastWriteTime)));
  EXPECT_EQ(fs->FindNext(rec), -5);
  EXPECT_EQ(fs->FindNext(rec), -5);
  fs->FindClose(rec);
  EXPECT_EQ(fs->FindNext(rec), -4);
}

TEST_F(DirectoryTest, Rename) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  ASSERT_TRUE(testing::PutFile(*fs, "x", testing::Pattern(5, 1)));
  ASSERT_TRUE(testing::PutFile(*fs, "other", testing::Pattern(5, 2)));
  ASSERT_TRUE(fs->ForceDirectories("a\\b"));
  const int x = fs->Directory().FindPath("x");
  struct Case {
    const char* from;
    const char* to;
    bool ok;
    const char* nowAt;  // where the moved item is found afterwards
  } cases[] = {
      {"x", "X", true, "X"},
      {"X", "other", false, "X"},
      {"X", "new\\deep\\y", true, "new\\deep\\y"},
      {"new\\deep\\y", "a\\b\\y", true, "a\\b\\y"},
      {"a", "a\\b\\a", false, "a\\b\\y"},
      {"a", "a", true, "a\\b\\y"},
      {"missing", "z", false, "a\\b\\y"},
  };
  // The cases build on each other, so their order matters. The item number x must stay the same
  // through each move. A change of case only is no clash with itself, missing target folders are
  // created, and a folder cannot move below itself.
  for (const Case& c : cases) {
    EXPECT_EQ(fs->RenameFile(c.from, c.to), c.ok) << c.from << " -> " << c.to;
    EXPECT_EQ(fs->Directory().FindPath(c.nowAt), x) << c.nowAt;
  }
  EXPECT_EQ(fs->Directory().Items().ReadItem(x).Name, "y");
  const int h = fs->FileOpen("a\\b\\y", 0);
  ASSERT_GE(h, 0);
  // An open handle, even one opened with mode 0, blocks the rename.
  EXPECT_FALSE(fs->RenameFile("a\\b\\y", "free"));
  fs->FileClose(h);
  EXPECT_EQ(testing::GetFile(*fs, "a\\b\\y"), testing::Pattern(5, 1));
  EXPECT_EQ(testing::GetFile(*fs, "other"), testing::Pattern(5, 2));
}

TEST_F(DirectoryTest, ForceDirectoriesCreatesEveryLevel) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  EXPECT_TRUE(fs->ForceDirectories("a\\b\\c"));
  for (const char* p : {"a", "a\\b", "a\\b\\c", "\\", "."}) EXPECT_TRUE(fs->DirectoryExists(p)) << p;
  ASSERT_GE(fs->FileCreate("a\\file"), 0);
  EXPECT_FALSE(fs->DirectoryExists("a\\file"));
  EXPECT_FALSE(fs->CreateDirectory("a\\file"));
  EXPECT_FALSE(fs->CreateDirectory("a"));
  EXPECT_FALSE(fs->ForceDirectories(""));
  EXPECT_THROW(fs->ForceDirectories("a\\file\\x\\y"), rtl::Exception);
  // The four are a, b, c and the file, so neither the refused calls nor the one that threw left an
  // item behind.
  EXPECT_EQ(fs->Directory().Items().LiveCount(), 4);
}

}  // namespace
}  // namespace usfs
