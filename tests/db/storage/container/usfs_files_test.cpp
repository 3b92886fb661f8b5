// Part files, the multi-part stream, containers behind a prefix, memory files
// and the emulated share modes.
#include "db/storage/container/usfs_files.h"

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

// The part limit includes the 280-byte header: 1000 - 280 = 720.
constexpr std::int64_t kPartSize = 1000;  // 720 data bytes per part

// The pattern repeats every 251 bytes, which does not divide the part's data size. Byte 720 is
// 5040 % 251 = 20 and not 0, so a part read twice or in the wrong place shows up.
std::vector<std::uint8_t> FilePattern(std::size_t n, int seed = 0) {
  std::vector<std::uint8_t> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<std::uint8_t>((i * 7 + static_cast<std::size_t>(seed)) % 251);
  return v;
}

// The name field starts 16 bytes into the header and holds up to 261 bytes, ending inside the 280.
// A file too short for a header gives "<short>", which can't be mistaken for the empty name that
// ends a chain.
std::string NextNameOf(const std::string& path, std::size_t headerAt = 0) {
  auto bytes = ReadAll(path);
  if (bytes.size() < headerAt + 280) return "<short>";
  const char* p = reinterpret_cast<const char*>(bytes.data() + headerAt + 16);
  return std::string(p, strnlen(p, 261));
}

// Clears the whole field first, or the end of a longer old name would remain behind a shorter new
// one. The file must already hold a header and the name must fit into 261 bytes; neither is
// checked.
void SetNextName(const std::string& path, const std::string& next) {
  auto bytes = ReadAll(path);
  std::memset(bytes.data() + 16, 0, 261);
  std::memcpy(bytes.data() + 16, next.data(), next.size());
  WriteAll(path, bytes);
}

class HugeFileTest : public testing::ContainerTest {
 protected:
  std::string name_ = dir_ / "X";

  // A chain of parts holding `size` pattern bytes, closed again.
  void MakeChain(std::size_t size) {
    // The file object is local, so its destructor has closed the parts before the caller looks at
    // them on disk. A failing ASSERT leaves only this helper, not the test that called it.
    TUSFSHugeFile f(name_, false, true, false, kPartSize);
    ASSERT_TRUE(f.Open(true, false));
    auto data = FilePattern(size);
    f.WriteBuffer(data.data(), static_cast<int>(data.size()));
  }
};

TEST_F(HugeFileTest, PartsAreNumberedAndChained) {
  WriteAll(dir_ / "X2", {1, 2, 3});  // a stranger's file keeps its name
  // 2000 bytes split into 720 + 720 + 560. The number 2 is taken, so the third part becomes X3.
  MakeChain(2000);
  EXPECT_EQ(NextNameOf(name_), "X1");
  EXPECT_EQ(NextNameOf(dir_ / "X1"), "X3");
  EXPECT_EQ(NextNameOf(dir_ / "X3"), "");
  EXPECT_EQ(ReadAll(dir_ / "X2"), (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(ReadAll(name_).size(), 1000u);
  EXPECT_EQ(ReadAll(dir_ / "X3").size(), 280u + 2000 - 2 * 720);

  TUSFSHugeFile f(name_, true, false, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(f.MaxPartSize(), kPartSize);  // the chain's stored limit wins
  EXPECT_EQ(f.PartCount(), 3);
  // The size counts data only, without the three headers.
  ASSERT_EQ(f.GetSize(), 2000);
  std::vector<std::uint8_t> back(2000);
  f.ReadBuffer(back.data(), 2000);
  EXPECT_EQ(back, FilePattern(2000));
  EXPECT_EQ(f.Read(back.data(), 10), 0);  // at the end
}

TEST_F(HugeFileTest, MissingMiddlePartNeedsIncompleteChains) {
  MakeChain(2000);
  // The name of the third part is stored in X1, so removing X1 cuts off everything behind the
  // first part.
  std::filesystem::remove(dir_ / "X1");
  {
    TUSFSHugeFile f(name_, true, false, false, -1);
    EXPECT_FALSE(f.Open(false, false));
  }
  TUSFSHugeFile f(name_, true, false, false, -1);
  // The second argument admits a broken chain. What remains is the first part with its 720 bytes.
  ASSERT_TRUE(f.Open(false, true));
  EXPECT_EQ(f.PartCount(), 1);
  EXPECT_EQ(f.GetSize(), 720);
}

TEST_F(HugeFileTest, ShrinkingDeletesLastPartAndClearsItsName) {
  MakeChain(1000);
  TUSFSHugeFile f(name_, false, true, false, -1);
  ASSERT_TRUE(f.Open(false, false));
  ASSERT_EQ(f.PartCount(), 2);
  // 700 bytes fit into the first part, so X1 has to go and the first header must stop naming it.
  // The file then measures 280 + 700 = 980.
  f.SetSize(700);
  EXPECT_EQ(f.PartCount(), 1);
  EXPECT_FALSE(std::filesystem::exists(dir_ / "X1"));
  EXPECT_EQ(NextNameOf(name_), "");
  EXPECT_EQ(ReadAll(name_).size(), 980u);
  // 1500 bytes need 720 + 720 + 60. X1 was deleted, so its number is free again.
  f.SetSize(1500);  // grows into a new part again
  EXPECT_EQ(f.PartCount(), 3);
  EXPECT_EQ(NextNameOf(name_), "X1");
}

TEST_F(HugeFileTest, MinimalPartSize) {
  try {
    TUSFSHugeFile f(name_, false, true, false, 379);
    // The constructor itself must throw, before any Open. FAIL returns from the test and throws
    // nothing, so the handler below cannot hide it.
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "File part size is too small. Minimal part size is 380");
  }
  // 380 is the 280-byte header plus 100 data bytes, so 250 bytes fill two parts and half of a
  // third.
  TUSFSHugeFile f(name_, false, true, false, 380);
  ASSERT_TRUE(f.Open(true, false));
  auto data = FilePattern(250);
  f.WriteBuffer(data.data(), 250);
  EXPECT_EQ(f.PartCount(), 3);  // 100 data bytes per part
}

TEST_F(HugeFileTest, UnsafeNextPartNamesEndTheChain) {
  // The sentinel lies one folder above the container. Both parent cases and the absolute one would
  // reach it if the stored name were followed.
  const std::string beside = (dir_.path() / "x").string();
  std::filesystem::create_directory(dir_.path() / "db");
  const std::string name = (dir_.path() / "db" / "X").string();
  struct Case {
    const char* label;
    std::string next;
  } cases[] = {
      {"backslash parent", "..\\x"},
      {"slash parent", "../x"},
      {"absolute", beside},
      {"backslash inside", "a\\b"},
      {"dot dot", ".."},
      {"loop", ""},
  };
  for (const auto& c : cases) {
    {
      TUSFSHugeFile f(name, false, true, false, kPartSize);
      ASSERT_TRUE(f.Open(true, false));
      // The label is compared as a std::string because two char pointers would compare addresses.
      auto data = FilePattern(c.label == std::string("loop") ? 1440 : 720);  // loop: X and X1 full
      f.WriteBuffer(data.data(), static_cast<int>(data.size()));
    }
    // The sentinel looks like a part file, so only the name rule protects it.
    WriteAll(beside, ReadAll(name));
    if (c.label == std::string("loop"))
      SetNextName((dir_.path() / "db" / "X1").string(), "X");  // X -> X1 -> X
    else
      SetNextName(name, c.next);
    {
      // The strict open must refuse the chain, while the tolerant one below accepts what comes
      // before the bad name.
      TUSFSHugeFile f(name, true, false, false, -1);
      EXPECT_FALSE(f.Open(false, false)) << c.label;
    }
    {
      TUSFSHugeFile f(name, true, false, false, -1);
      EXPECT_TRUE(f.Open(false, true)) << c.label;
    }
    // Creating over the damaged chain must not touch the file its header names. The sentinel still
    // existing afterwards shows that; in the loop case the call must also come to an end.
    TUSFSHugeFile f(name, false, true, false, kPartSize);
    EXPECT_TRUE(f.Open(true, false)) << c.label;
    EXPECT_TRUE(std::filesystem::exists(beside)) << c.label;
    std::filesystem::remove(beside);
  }
}

TEST_F(HugeFileTest, AbsurdStoredPartSizeFailsTheOpen) {
  MakeChain(100);
  // 200 is below the minimum of 380, and zero and negative limits leave no room for data either.
  // Even the tolerant open has to fail.
  for (std::int64_t stored : {INT64_C(200), INT64_C(-1), INT64_C(0)}) {
    auto bytes = ReadAll(name_);
    // The part size is an 8-byte integer at offset 8, just before the name field.
    std::memcpy(bytes.data() + 8, &stored, 8);
    WriteAll(name_, bytes);
    TUSFSHugeFile f(name_, true, false, false, -1);
    EXPECT_FALSE(f.Open(false, true)) << stored;
  }
}

TEST_F(HugeFileTest, FindsContainerBehindPrefix) {
  std::vector<std::uint8_t> body;
  {
    // A limit of 2^40 keeps everything in one part, so the body is a 280-byte header followed
    // directly by the container signature.
    TUSFSHugeFile f(dir_ / "plain", false, true, false, INT64_C(1) << 40);
    ASSERT_TRUE(f.Open(true, false));
    std::vector<std::uint8_t> data(300, 0xAB);
    std::memcpy(data.data(), kContainerSignature, 8);
    f.WriteBuffer(data.data(), 300);
  }
  body = ReadAll(dir_ / "plain");
  // A lone part signature in the prefix is no container.
  std::vector<std::uint8_t> decoy(kPartSignature, kPartSignature + 8);
  // 65532 lays the first 8 bytes of the body across offset 65535, and 65540 starts just behind it.
  // A search that reads in pieces of about that size must not lose a match at the seam.
  for (std::size_t prefix : {std::size_t{1000}, std::size_t{65535 - 3}, std::size_t{65535 + 5}}) {
    std::vector<std::uint8_t> file(prefix, 'p');
    std::copy(decoy.begin(), decoy.end(), file.begin() + 10);
    file.insert(file.end(), body.begin(), body.end());
    WriteAll(name_, file);
    TUSFSHugeFile f(name_, true, false, false, -1);
    ASSERT_TRUE(f.Open(false, false)) << prefix;
    // Only the start offset takes in the prefix; size and positions still count from the first
    // data byte.
    EXPECT_EQ(f.StartOffset(), static_cast<std::int64_t>(prefix));
    EXPECT_EQ(f.GetSize(), 300);
    char sig[8];
    f.ReadBuffer(sig, 8);
    EXPECT_EQ(std::memcmp(sig, kContainerSignature, 8), 0);
  }
}

TEST_F(HugeFileTest, RejectsFilesThatAreNoContainer) {
  // Passing true to Open forgives a broken chain but not a missing header: the short case has a
  // part signature and nothing after it.
  struct Case {
    const char* label;
    std::vector<std::uint8_t> bytes;
  } cases[] = {
      {"empty", {}},
      {"short", std::vector<std::uint8_t>(kPartSignature, kPartSignature + 8)},
      {"other data", std::vector<std::uint8_t>(5000, 'z')},
  };
  for (const auto& c : cases) {
    WriteAll(name_, c.bytes);
    TUSFSHugeFile f(name_, true, false, false, -1);
    EXPECT_FALSE(f.Open(false, true)) << c.label;
  }
}

TEST_F(HugeFileTest, MemoryContainerKeepsItsParts) {
  // The fourth argument keeps the parts in memory, and the last check confirms that no file
  // appears on disk.
  TUSFSHugeFile f(name_, false, true, true, kPartSize);
  ASSERT_TRUE(f.Open(true, false));
  // The single byte at 1500 makes the size 1501, which is 720 + 720 + 61 and so three parts.
  f.SetPosition(1500);
  std::uint8_t one = 9;
  f.WriteBuffer(&one, 1);  // past the end: the gap reads as zeros
  EXPECT_EQ(f.GetSize(), 1501);
  EXPECT_EQ(f.PartCount(), 3);
  f.Close();
  ASSERT_TRUE(f.Open(false, false));
  // The buffer starts as 0xEE, so the 1500 zeros counted below can only come from the file.
  std::vector<std::uint8_t> back(1501, 0xEE);
  f.ReadBuffer(back.data(), 1501);
  EXPECT_EQ(back[1500], 9);
  EXPECT_EQ(std::count(back.begin(), back.end(), 0), 1500);
  EXPECT_FALSE(std::filesystem::exists(name_));
}

TEST_F(HugeFileTest, MemoryOpenLoadsDiskChain) {
  MakeChain(1000);
  TUSFSHugeFile f(name_, false, true, true, -1);
  // Opening without creating reads the parts from disk into memory, with the part limit left at
  // -1.
  ASSERT_TRUE(f.Open(false, false));
  EXPECT_EQ(f.GetSize(), 1000);
  std::vector<std::uint8_t> back(1000);
  f.ReadBuffer(back.data(), 1000);
  EXPECT_EQ(back, FilePattern(1000));
}

TEST(MemoryFile, OpenRulesReadWriteAndCopy) {
  TUSFSMemoryFile m("m", false, false);
  try {
    m.Open(false);
    FAIL();
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TUSFSMemoryFile.Open - File cannot be open, only creation is available.");
  }
  ASSERT_TRUE(m.Open(true));
  // The file is still empty here; writing at 10 has to fill the gap before it with zeros.
  m.SetPosition(10);
  m.WriteBuffer("ab", 2);
  EXPECT_EQ(m.GetSize(), 12);
  char buf[12];
  m.SetPosition(0);
  EXPECT_EQ(m.Read(buf, 12), 12);
  EXPECT_EQ(std::string(buf, 12), std::string(10, '\0') + "ab");
  EXPECT_EQ(m.Read(buf, 1), 0);  // at the end
  // A target before the first byte is reported as -1 and not by an exception.
  EXPECT_EQ(m.Seek(-1, 0), -1);

  TUSFSMemoryFile copy("c", false, false);
  ASSERT_TRUE(copy.Open(true));
  // From position 11 only one byte would be left to copy, so the result 12 shows that the position
  // is ignored.
  m.SetPosition(11);  // Count 0 copies from the source's first byte
  EXPECT_EQ(copy.CopyFrom(m, 0), 12);
  copy.SetPosition(0);
  EXPECT_EQ(copy.Read(buf, 12), 12);
  EXPECT_EQ(std::string(buf, 12), std::string(10, '\0') + "ab");
}

// ---- share modes ----

struct ShareCase {
  const char* label;
  TPosixOpenMode first, second;
  bool secondOpens;
};

// The flags are, in order: write access, deny readers, deny writers, create.
const TPosixOpenMode kReadWriteDenyWrite{true, false, true, false};
const TPosixOpenMode kReadWrite{true, false, false, false};
const TPosixOpenMode kReadOnly{false, false, false, false};
const TPosixOpenMode kExclusive{true, true, true, false};

// The check runs both ways. A newcomer is refused for what the holder denies, but also when it
// wants to deny an access the holder already has, as where a plain writer came first.
const ShareCase kShareCases[] = {
    {"deny-write refuses a writer", kReadWriteDenyWrite, kReadWrite, false},
    {"deny-write admits a reader", kReadWriteDenyWrite, kReadOnly, true},
    {"exclusive refuses a writer", kExclusive, kReadWrite, false},
    {"exclusive refuses a reader", kExclusive, kReadOnly, false},
    {"writer refuses deny-write", kReadWrite, kReadWriteDenyWrite, false},
    {"shared writers", kReadWrite, kReadWrite, true},
};

class ShareModes : public testing::ContainerTest {};

TEST_F(ShareModes, WithinOneProcess) {
  const std::string path = dir_ / "f";
  WriteAll(path, {1});
  for (const auto& c : kShareCases) {
    // Classic POSIX record locks do not conflict within one process, so two openers here cannot be
    // kept apart by those alone.
    TPosixFile a, b;
    ASSERT_EQ(a.Open(path, c.first), 0) << c.label;
    EXPECT_EQ(b.Open(path, c.second) == 0, c.secondOpens) << c.label;
    b.Close();
    a.Close();
    // An exclusive open fails if either earlier file left a lock behind, including the one whose
    // open was refused.
    TPosixFile again;  // closing released every lock
    EXPECT_EQ(again.Open(path, kExclusive), 0) << c.label;
  }
}

TEST_F(ShareModes, AgainstAChildProcess) {
  const std::string path = dir_ / "f";
  WriteAll(path, {1});
  for (const auto& c : kShareCases) {
    TPosixFile a;
    ASSERT_EQ(a.Open(path, c.first), 0) << c.label;
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      TPosixFile b;
      // The result travels in the exit code, since an expectation failing in the child would not
      // reach the parent's test run. _exit also skips the destructors and handlers the child
      // inherited from the test program.
      _exit(b.Open(path, c.second) == 0 ? 0 : 1);
    }
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // Without this check a child that crashed could pass for a refused open.
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status) == 0, c.secondOpens) << c.label;
  }
}

TEST_F(ShareModes, RefusedCreateLeavesTheFileIntact) {
  const std::string path = dir_ / "f";
  WriteAll(path, {1, 2, 3});
  TPosixFile holder;
  ASSERT_EQ(holder.Open(path, kExclusive), 0);
  TPosixFile creator;
  // The create flag must not empty the file until the share check has passed; truncating as part
  // of the open call would lose the three bytes.
  EXPECT_NE(creator.Open(path, {true, false, false, true}), 0);
  EXPECT_EQ(ReadAll(path).size(), 3u);
}

TEST_F(ShareModes, WriteFaultHookRefusesWriters) {
  const std::string path = dir_ / "f";
  WriteAll(path, {1});
  State().WriteFault.DenyWriteOpen = true;
  TPosixFile f;
  // The refusal is an error number, not an exception, and the same object can be opened for
  // reading afterwards.
  EXPECT_EQ(f.Open(path, kReadWrite), EACCES);
  EXPECT_EQ(f.Open(path, kReadOnly), 0);
}

// The file need not exist but its folder must, otherwise the answer is 0. The large value is 2^63
// - 2, which assumes a temporary folder on a file system without a smaller limit.
TEST(VolumeLimit, ByFileSystem) {
  EXPECT_EQ(GetMaxFileSizeForVolume(std::filesystem::temp_directory_path().string() + "/new-file"),
            INT64_C(9223372036854775806));
  EXPECT_EQ(GetMaxFileSizeForVolume("/no/such/folder/file"), 0);
}

}  // namespace
}  // namespace usfs
