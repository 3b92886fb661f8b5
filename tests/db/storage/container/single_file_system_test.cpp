// The file API: container passwords, replacing on create, gaps, reads at
// the end, shrinking, handle numbers, per-file password prompts, read-only
// containers, ReplaceFile, and the choices for negative positions and
// non-empty folders.
#include "db/storage/container/single_file_system.h"

#include "db/storage/container/check_container.h"
#include "fs_test_support.h"
#include "rtl/exceptions.h"

namespace usfs {
namespace {

using testing::GetFile;
using testing::MakeContainer;
using testing::OpenContainer;
using testing::Pattern;
using testing::PutFile;

// Drives the container's file API from creation through reopening, with every test working on a
// container at path_ in the fixture's directory. Files are opened by name and mode, then read,
// written and resized through the returned handle, while the directory items, page maps and
// free-space manager show what happened underneath. Where a test needs the state on disk, it first
// destroys the container object and then reopens or checks the path.
class FileApiTest : public testing::ContainerTest {
 protected:
  std::string path_ = dir_ / "KTVDB.UDB";
};

TEST_F(FileApiTest, ContainerPassword) {
  // The reset destroys the container object, so the attempts below open the file from disk.
  MakeContainer(path_, TDatabaseFileMode::dfmCompact, "geheim").reset();
  const std::string message = "TUSingleFileSystem.Create - invalid password specified, file name = \"" + path_ + "\"";
  for (const char* wrong : {"", "Geheim", "geheim2"}) {
    try {
      OpenContainer(path_, wrong);
      ADD_FAILURE() << wrong;
    } catch (const rtl::Exception& e) {
      EXPECT_EQ(e.Message(), message);
    }
  }
  EXPECT_TRUE(CheckSingleFilePassword(path_, "geheim"));
  EXPECT_TRUE(IsSingleFileEncrypted(path_));
  EXPECT_NO_THROW(OpenContainer(path_, "geheim"));
  const std::string plain = dir_ / "PLAIN.UDB";
  MakeContainer(plain, TDatabaseFileMode::dfmCompact).reset();
  EXPECT_FALSE(IsSingleFileEncrypted(plain));
  // A container made without a password accepts any password given, so a successful open does not
  // prove that the password matters.
  EXPECT_NO_THROW(OpenContainer(plain, "anything"));
}

TEST_F(FileApiTest, CreateModeReplacesClosedFileOnly) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  ASSERT_TRUE(PutFile(*fs, "f", Pattern(100)));
  const int open = fs->FileOpen("f", 0);
  // While another handle is open, create mode still returns a valid handle but keeps the content:
  // the size stays 100. Only once both handles are closed does the same call empty the file.
  const int again = fs->FileOpen("f", kCreateMode);
  ASSERT_GE(again, 0);
  EXPECT_EQ(fs->Directory().Items().ReadItem(fs->Handle(again)->ItemNo).Size, 100);
  fs->FileClose(open);
  fs->FileClose(again);
  const int fresh = fs->FileOpen("f", kCreateMode);
  ASSERT_GE(fresh, 0);
  EXPECT_EQ(fs->Directory().Items().ReadItem(fs->Handle(fresh)->ItemNo).Size, 0);
  fs->FileClose(fresh);
}

TEST_F(FileApiTest, GapsReadAsZeros) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  const int h = fs->FileOpen("f", kCreateMode);
  const auto ten = Pattern(10);
  // The second argument picks the origin: 0 the start, 1 the current position, 2 the end. Seeking
  // to 5000 in an empty file is allowed, and the 10 bytes written there make the size 5010.
  EXPECT_EQ(fs->FileSeek(h, 0, 5000), 5000);
  EXPECT_EQ(fs->FileWrite(h, ten.data(), 10), 10);
  EXPECT_EQ(fs->FileSeek(h, 2, 0), 5010);
  // Shrink into the page, then grow again: the cut bytes come back as zeros.
  EXPECT_EQ(fs->FileSetSize(h, 5005), 5005);
  EXPECT_EQ(fs->FileSetSize(h, 5010), 5010);
  fs->FileClose(h);
  std::vector<std::uint8_t> expected(5010, 0);
  // Only the first five pattern bytes survive at 5000 to 5004. Those at 5005 to 5009 were cut off
  // and must not reappear when the file grows back.
  std::copy(ten.begin(), ten.begin() + 5, expected.begin() + 5000);
  EXPECT_EQ(GetFile(*fs, "f"), expected);
}

TEST_F(FileApiTest, ReadAtOrPastEnd) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmNormal);
  ASSERT_TRUE(PutFile(*fs, "f", Pattern(10)));
  const int h = fs->FileOpen("f", 0);
  std::uint8_t buf[16];
  struct Case {
    std::int64_t pos;
    int count, result, lastError;
  } cases[] = {{10, 5, 0, 0}, {11, 5, 0, 0}, {8, 16, 2, 0}, {0, 0, 0, 0}, {-1, 5, 0, kErrReadData}};
  for (const Case& c : cases) {
    fs->FileSeek(h, 0, c.pos);
    EXPECT_EQ(fs->FileRead(h, buf, c.count), c.result) << c.pos;
    EXPECT_EQ(fs->LastError, c.lastError) << c.pos;
  }
  fs->FileSeek(h, 0, -1);
  EXPECT_EQ(fs->FileWrite(h, buf, 1), 0);
  EXPECT_EQ(fs->LastError, kErrWriteData);
  fs->FileClose(h);
}

TEST_F(FileApiTest, ShrinkFreesPagesAndMovesPosition) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  ASSERT_TRUE(PutFile(*fs, "f", Pattern(5000)));
  const int h = fs->FileOpen("f", 0);
  // The page list is taken before the shrink, since afterwards the file's map no longer names the
  // pages that were given up.
  const TIntegerArray before = fs->PageMaps().GetMaps(fs->Directory().Items().ReadItem(fs->Handle(h)->ItemNo)).DataPages;
  EXPECT_EQ(fs->FileSetSize(h, 600), 600);
  // Seeking by 0 from the current position reports it: shrinking has put it at the new end, 600,
  // although nothing was read or written through this handle.
  EXPECT_EQ(fs->FileSeek(h, 1, 0), 600);
  // The 600 bytes left do not fit in one compact page, so the first two pages stay in use and
  // those from index 2 on must be free.
  for (int i = 2; i < before.Count(); ++i) EXPECT_TRUE(fs->FreeSpace().PageFree(before[i])) << before[i];
  EXPECT_FALSE(fs->FreeSpace().PageFree(before[1]));
  fs->FileClose(h);
  const auto expected = Pattern(5000);
  EXPECT_EQ(GetFile(*fs, "f"), std::vector<std::uint8_t>(expected.begin(), expected.begin() + 600));
  EXPECT_EQ(fs->FileSetSize(99, 0), kErrUnknownHandle);
}

TEST_F(FileApiTest, HandleNumbersAreNeverReused) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  ASSERT_TRUE(PutFile(*fs, "a", {}));  // takes handle 0
  EXPECT_EQ(fs->FileOpen("a", 0), 1);
  fs->FileClose(1);
  EXPECT_EQ(fs->FileOpen("a", 0), 2);
  // A failed open uses up no number: after handle 2 the next successful open gets 3, not 4.
  EXPECT_EQ(fs->FileOpen("missing", 0), -1);
  EXPECT_EQ(fs->FileOpen("a", 0), 3);
}

TEST_F(FileApiTest, PerFilePasswordPrompt) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  const int h = fs->FileOpen("secret", kCreateMode, "pw1");
  const auto data = Pattern(700);
  ASSERT_EQ(fs->FileWrite(h, data.data(), 700), 700);
  fs->FileClose(h);
  struct Case {
    std::vector<std::string> answers;  // "" = cancel
    bool opens;
    int asked;
  } cases[] = {
      {{"x", "y", "pw1"}, true, 3},
      {{"x", ""}, false, 2},
      {{""}, false, 1},
  };
  for (const Case& c : cases) {
    int asked = 0;
    // The prompt is repeated until the password fits or the hook returns false, so x, y, pw1 asks
    // three times. The at() call throws if the prompt comes more often than the case has answers.
    State().PasswordPrompt = [&](const std::string& name, std::string& pw) {
      EXPECT_EQ(name, "secret");
      const std::string& answer = c.answers.at(static_cast<std::size_t>(asked++));
      if (answer.empty()) return false;
      pw = answer;
      return true;
    };
    const int got = fs->FileOpen("secret", 0, "wrong");
    EXPECT_EQ(got >= 0, c.opens);
    EXPECT_EQ(asked, c.asked);
    if (got >= 0) {
      std::vector<std::uint8_t> back(700);
      EXPECT_EQ(fs->FileRead(got, back.data(), 700), 700);
      EXPECT_EQ(back, data);
      fs->FileClose(got);
    }
  }
  // The hook captures locals of the loop body by reference, so it must be cleared before anything
  // can call it again.
  State().PasswordPrompt = nullptr;
  EXPECT_EQ(fs->FileOpen("secret", 0, "wrong"), -1);  // no hook: cancelled
  bool called = false;
  // With no prompt hook set, the event alone can supply the password, even when FileOpen was given
  // none.
  fs->OnFilePassword = [&](TUSingleFileSystem&, const std::string&, std::string& pw, bool&) {
    called = true;
    pw = "pw1";
  };
  const int viaEvent = fs->FileOpen("secret", 0);
  EXPECT_TRUE(called);
  EXPECT_GE(viaEvent, 0);
}

TEST_F(FileApiTest, ReadOnlyContainerRefusesEveryWrite) {
  {
    auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
    ASSERT_TRUE(PutFile(*fs, "f", Pattern(900)));
    ASSERT_TRUE(fs->CreateDirectory("d"));
  }
  // Taken after the writing container has closed, so the comparison at the end covers the complete
  // file byte for byte.
  const auto before = testing::ReadAll(path_);
  {
    auto fs = OpenContainer(path_, "", 0);
    ASSERT_TRUE(fs->ReadOnly());
    const int h = fs->FileOpen("f", 0);
    ASSERT_GE(h, 0);
    const auto data = Pattern(10);
    EXPECT_EQ(fs->FileWrite(h, data.data(), 10), 0);
    EXPECT_EQ(fs->LastError, kErrWriteData);
    // FileSetSize returns the error code itself, whereas FileWrite returns 0 and leaves the code
    // in LastError.
    EXPECT_EQ(fs->FileSetSize(h, 10), kErrWriteData);
    fs->FileClose(h);
    // Write access and creating are refused, even for the existing file.
    for (std::uint16_t mode : std::initializer_list<std::uint16_t>{1, 2, 0x12, 0x22, 0x42, kCreateMode}) {
      fs->LastError = 0;
      EXPECT_EQ(fs->FileOpen("f", mode), -1) << mode;
      EXPECT_EQ(fs->LastError, kErrWriteData) << mode;
    }
    for (std::uint16_t mode : std::initializer_list<std::uint16_t>{0, 0x10, 0x40}) {
      const int r = fs->FileOpen("f", mode);
      EXPECT_GE(r, 0) << mode;
      fs->FileClose(r);
    }
    EXPECT_EQ(fs->FileCreate("g"), -1);
    EXPECT_EQ(fs->FileOpen("g", kCreateMode), -1);
    EXPECT_FALSE(fs->DeleteFile("f"));
    EXPECT_FALSE(fs->RenameFile("f", "g"));
    EXPECT_FALSE(fs->CreateDirectory("e"));
    EXPECT_FALSE(fs->ForceDirectories("e\\f"));
    EXPECT_FALSE(fs->ReplaceFile("f", "f"));
    EXPECT_EQ(fs->Directory().Items().ReadItem(fs->Directory().FindPath("f")).Size, 900);
    EXPECT_EQ(GetFile(*fs, "f"), Pattern(900));
  }
  EXPECT_EQ(testing::ReadAll(path_), before);
}

TEST_F(FileApiTest, ReplaceFileKeepsNewContentAndFreesOldPages) {
  for (const char* password : {"", "geheim"}) {
    SCOPED_TRACE(password);
    {
      auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact, password);
      ASSERT_TRUE(PutFile(*fs, "t.idx", Pattern(3000, 1)));
      ASSERT_TRUE(PutFile(*fs, "t.new", Pattern(1200, 2)));
      // Item and page list must be read before the replacement, because afterwards the name t.idx
      // leads to the new content.
      const TDirItem old = fs->Directory().Items().ReadItem(fs->Directory().FindPath("t.idx"));
      const TIntegerArray oldPages = fs->PageMaps().GetMaps(old).DataPages;
      const int h = fs->FileOpen("t.idx", 0);
      EXPECT_FALSE(fs->ReplaceFile("t.new", "t.idx"));  // target open
      fs->FileClose(h);
      ASSERT_TRUE(fs->ReplaceFile("t.new", "t.idx"));
      EXPECT_FALSE(fs->FileExists("t.new"));
      EXPECT_EQ(GetFile(*fs, "t.idx"), Pattern(1200, 2));
      // A page of the old content may be marked free or lie beyond the current page count; both
      // mean that it is no longer in use.
      for (std::int32_t p : oldPages) EXPECT_TRUE(fs->FreeSpace().PageFree(p) || p >= fs->PageManager().PageCount());
      EXPECT_TRUE(fs->DeleteFile("t.idx"));
    }
    // The container object is gone by now, so the check sees the finished file. With both contents
    // replaced or deleted, any page still held would show up as leaked.
    const TCheckResult check = CheckContainer(path_, password);
    EXPECT_TRUE(check.Ok());
    EXPECT_EQ(check.LeakedPages, 0);
    // The same path serves the next password, which must start without the earlier container.
    std::remove(path_.c_str());
  }
}

TEST_F(FileApiTest, DeleteRefusesOpenFilesAndFullFolders) {
  auto fs = MakeContainer(path_, TDatabaseFileMode::dfmCompact);
  ASSERT_TRUE(fs->ForceDirectories("d\\e"));
  ASSERT_TRUE(PutFile(*fs, "f", Pattern(10)));
  const int h = fs->FileOpen("f", 0);
  EXPECT_FALSE(fs->DeleteFile("f"));
  EXPECT_EQ(fs->FileCreate("f"), kErrFileInUse);
  fs->FileClose(h);
  // A folder goes only when empty, so d is refused until d\e has been deleted. The root is refused
  // even at the end, when everything made here is gone.
  EXPECT_FALSE(fs->DeleteFile("d"));
  EXPECT_TRUE(fs->DeleteFile("d\\e"));
  EXPECT_TRUE(fs->DeleteFile("d"));
  EXPECT_TRUE(fs->DeleteFile("f"));
  EXPECT_FALSE(fs->DeleteFile("f"));
  EXPECT_FALSE(fs->DeleteFile("\\"));
}

}  // namespace
}  // namespace usfs
