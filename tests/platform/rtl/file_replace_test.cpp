// The atomic whole-file replace: the result and its mode and owner, and
// every failure path (injected) leaving the old file as it was and no
// temporary file behind.
#include "rtl/file_replace.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "rtl/strutils.h"

namespace rtl {
namespace {

namespace fs = std::filesystem;

// Drives ReplaceFileAtomically against real files in a randomly named folder that is set up and
// removed around each test. The tests write an old file with WriteRaw, run the replace, then
// compare content, mode and owner through ReadRaw and Stat. Entries lists the whole folder, which
// is how a leftover temporary file shows up without its name being known. The umask, the working
// folder, the file-size limit and the signal action belong to the whole process, so a test that
// changes one puts it back.
class FileReplace : public testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = fs::temp_directory_path() / ("rtl_replace_" + IntToHex(rd(), 8));
    fs::create_directories(dir_);
    // The expected modes of new files depend on the umask, so it is pinned here and the caller's
    // value kept for TearDown.
    oldUmask_ = ::umask(022);
  }
  void TearDown() override {
    ::umask(oldUmask_);
    fs::remove_all(dir_);
  }

  static void WriteRaw(const fs::path& p, const std::string& bytes) {
    // The unnamed stream is closed at the end of the statement, so the bytes are in the file
    // before the next step looks at it.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  static std::string ReadRaw(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  static struct stat Stat(const fs::path& p) {
    struct stat st {};
    // A fatal assertion needs a function returning void, so a failed stat is only recorded and the
    // zeroed structure is returned.
    EXPECT_EQ(::stat(p.c_str(), &st), 0) << p;
    return st;
  }
  // Names in the folder, sorted.
  std::vector<std::string> Entries() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir_)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  fs::path dir_;
  mode_t oldUmask_ = 0;
};

TEST_F(FileReplace, ReplacesTheFileAndKeepsItsMode) {
  const fs::path file = dir_ / "f";
  // The mode passed to the call is 0600 throughout, so the other rows show that an existing file's
  // own mode wins. 02750 adds the set-group-id bit, which a comparison of the lower nine bits
  // would miss.
  for (const mode_t mode : {0600, 0640, 0755, 0444, 02750}) {
    WriteRaw(file, "old content, longer than the new one");
    ASSERT_EQ(::chmod(file.c_str(), mode), 0);
    // Old and new file exist side by side until the rename, so they cannot share an inode number.
    // An equal number afterwards would mean the old file was overwritten in place.
    const ino_t before = Stat(file).st_ino;
    ASSERT_TRUE(ReplaceFileAtomically(file, "new", 0600)) << std::oct << mode;
    EXPECT_EQ(ReadRaw(file), "new");
    const struct stat after = Stat(file);
    EXPECT_EQ(after.st_mode & 07777, mode) << std::oct << mode;
    EXPECT_NE(after.st_ino, before) << "replaced, not rewritten in place";
    EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
  }
}

TEST_F(FileReplace, NewFileGetsTheModeLessTheUmask) {
  struct Case {
    mode_t mode;
    mode_t expected;
  };
  // With the umask 022 the group and other write bits are cleared: 0666 becomes 0644 and 0777
  // becomes 0755, while 0600 has none to lose.
  const Case cases[] = {{0666, 0644}, {0600, 0600}, {0777, 0755}};
  for (const Case& c : cases) {
    const fs::path file = dir_ / "new";
    fs::remove(file);
    // Three zero bytes show that the content is taken by its length and not as a C string.
    ASSERT_TRUE(ReplaceFileAtomically(file, std::string(3, '\0'), c.mode));
    EXPECT_EQ(ReadRaw(file), std::string(3, '\0'));
    EXPECT_EQ(Stat(file).st_mode & 07777, c.expected) << std::oct << c.mode;
  }
  // An empty file and a name without a folder (the working folder).
  const fs::path cwd = fs::current_path();
  // The working folder is restored before the size check, which therefore uses the full path.
  fs::current_path(dir_);
  EXPECT_TRUE(ReplaceFileAtomically("plain", "", 0600));
  fs::current_path(cwd);
  EXPECT_EQ(fs::file_size(dir_ / "plain"), 0u);
}

TEST_F(FileReplace, KeepsTheOwnerWherePermitted) {
  if (::geteuid() != 0) GTEST_SKIP() << "giving files away needs root";
  const fs::path file = dir_ / "owned";
  WriteRaw(file, "old");
  ASSERT_EQ(::chown(file.c_str(), 4321, 4322), 0);
  ASSERT_EQ(::chmod(file.c_str(), 0640), 0);
  // The process runs as root here, so a replacement that kept its creator's ids would show 0
  // instead of 4321 and 4322.
  ASSERT_TRUE(ReplaceFileAtomically(file, "new", 0600));
  const struct stat st = Stat(file);
  EXPECT_EQ(st.st_uid, 4321u);
  EXPECT_EQ(st.st_gid, 4322u);
  EXPECT_EQ(st.st_mode & 07777, 0640u);
}

TEST_F(FileReplace, FailureLeavesTheOldFileAndNoTemporaryFile) {
  struct Case {
    const char* what;
    fs::path target;
  };
  const Case cases[] = {
      {"no temporary file in a missing folder", dir_ / "missing" / "f"},
      {"a directory cannot be renamed over", dir_ / "sub"},
  };
  fs::create_directory(dir_ / "sub");
  WriteRaw(dir_ / "f", "old");
  for (const Case& c : cases) {
    // Cleared so that a non-zero value afterwards comes from this round and not from an earlier
    // one.
    errno = 0;
    EXPECT_FALSE(ReplaceFileAtomically(c.target, "new", 0600)) << c.what;
    EXPECT_NE(errno, 0) << c.what;
    EXPECT_EQ(ReadRaw(dir_ / "f"), "old") << c.what;
    EXPECT_EQ(Entries(), (std::vector<std::string>{"f", "sub"})) << c.what;
    // Entries does not look into subfolders, so a temporary file left inside the target folder
    // needs this check of its own.
    EXPECT_TRUE(fs::is_empty(dir_ / "sub")) << c.what;
  }
}

TEST_F(FileReplace, ThrowingHookRemovesTheTemporaryFile) {
  const fs::path file = dir_ / "f";
  WriteRaw(file, "old");
  std::string seen;
  std::vector<std::string> during;
  // The hook captures by reference, so what it saw outlives the exception and can be checked
  // afterwards.
  EXPECT_THROW(ReplaceFileAtomically(file, "new", 0600,
                                     [&] {
                                       seen = ReadRaw(file);
                                       during = Entries();
                                       throw std::runtime_error("disk full");
                                     }),
               std::runtime_error);
  EXPECT_EQ(seen, "old") << "the hook runs before the rename";
  EXPECT_EQ(during.size(), 2u) << "the complete temporary file is beside the target";
  EXPECT_EQ(ReadRaw(file), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
}

TEST_F(FileReplace, FailedWriteLeavesTheOldFile) {
  // A file-size limit makes the write fail part way (EFBIG instead of SIGXFSZ).
  const fs::path file = dir_ / "f";
  WriteRaw(file, "old");
  struct rlimit saved {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &saved), 0);
  struct sigaction ignore {}, oldAction {};
  // The default action of SIGXFSZ ends the process; once it is ignored, the write returns an error
  // instead.
  ignore.sa_handler = SIG_IGN;
  ::sigaction(SIGXFSZ, &ignore, &oldAction);
  struct rlimit small = saved;
  // Only the soft limit is lowered, because an unprivileged process could not raise the hard limit
  // again. The 5000 bytes written below exceed it.
  small.rlim_cur = 1000;
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool ok = ReplaceFileAtomically(file, std::string(5000, 'x'), 0600);
  // Saved at once, since the two restoring calls may overwrite errno.
  const int error = errno;
  ::setrlimit(RLIMIT_FSIZE, &saved);
  ::sigaction(SIGXFSZ, &oldAction, nullptr);
  EXPECT_FALSE(ok);
  EXPECT_EQ(error, EFBIG);
  EXPECT_EQ(ReadRaw(file), "old");
  EXPECT_EQ(Entries(), std::vector<std::string>{"f"});
}

}  // namespace
}  // namespace rtl
