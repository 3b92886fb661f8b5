// File routines on a temporary folder of the test's own: the path helper's
// slashes and case, renames that never replace, deletes that leave folders,
// and packed file dates.
#include "rtl/file_system.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <ctime>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {
namespace {

namespace fs = std::filesystem;

// Checks the file routines against a small real tree, Messwerte/Lauf1/Daten.CSV, built afresh
// under a random folder for each test. P turns a relative name into a full one, while Write and
// Read go straight to the streams, so contents are checked independently of the routines under
// test. Failures mostly come back as false or -1; exceptions are expected for an empty folder name
// and for packed dates that cannot be decoded. Steps within a test build on each other, so their
// order matters.
class FileSystemTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::random_device rd;
    dir_ = (fs::temp_directory_path() / ("rtl_files_" + IntToHex(rd(), 8))).string();
    fs::create_directories(dir_ + "/Messwerte/Lauf1");
    Write("Messwerte/Lauf1/Daten.CSV", "old");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Creates no folders: the parent of rel must exist, and a failed open goes unreported.
  void Write(const std::string& rel, const std::string& text) { std::ofstream(dir_ + "/" + rel) << text; }
  std::string Read(const std::string& rel) {
    std::ifstream in(dir_ + "/" + rel);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  std::string P(const std::string& rel) const { return dir_ + "/" + rel; }

  std::string dir_;
};

TEST_F(FileSystemTest, ResolvePathTurnsBackslashesAndFindsNamesIgnoringCase) {
  EXPECT_EQ(ResolvePath(P("Messwerte/Lauf1/Daten.CSV")), P("Messwerte/Lauf1/Daten.CSV"));
  // The names differ from those on disk in case as well as in slashes, so both corrections must
  // work in one call.
  EXPECT_EQ(ResolvePath(P("messwerte\\LAUF1\\daten.csv")), P("Messwerte/Lauf1/Daten.CSV"));
  // Missing parts stay as written from the first one not found.
  EXPECT_EQ(ResolvePath(P("MESSWERTE/neu/Daten.csv")), P("Messwerte/neu/Daten.csv"));
  // The trailing slash survives while the name before it is corrected.
  EXPECT_EQ(ResolvePath(P("messwerte/")), P("Messwerte/"));
  EXPECT_EQ(ResolvePath(""), "");
  EXPECT_TRUE(FileExists(ResolvePath(P("MESSWERTE\\lauf1\\DATEN.csv"))));
}

TEST_F(FileSystemTest, ExistenceTellsFilesFromFolders) {
  EXPECT_TRUE(FileExists(P("Messwerte/Lauf1/Daten.CSV")));
  EXPECT_FALSE(FileExists(P("Messwerte/Lauf1")));
  EXPECT_TRUE(DirectoryExists(P("Messwerte/Lauf1")));
  EXPECT_FALSE(DirectoryExists(P("Messwerte/Lauf1/Daten.CSV")));
  EXPECT_FALSE(FileExists(P("missing")));
  EXPECT_FALSE(DirectoryExists(P("missing")));
}

TEST_F(FileSystemTest, ForceDirectoriesCreatesTheParents) {
  EXPECT_TRUE(ForceDirectories(P("a/b/c")));
  EXPECT_TRUE(DirectoryExists(P("a/b/c")));
  EXPECT_TRUE(ForceDirectories(P("a/b/c")));  // already there
  EXPECT_FALSE(ForceDirectories(P("Messwerte/Lauf1/Daten.CSV/x")));  // a file on the way
  try {
    // An empty name raises an exception instead of returning false; the next line is reached only
    // if it did not.
    ForceDirectories("");
    ADD_FAILURE();
  } catch (const EInOutError& e) {
    EXPECT_EQ(e.Message(), "Verzeichnis kann nicht erstellt werden");
  }
}

TEST_F(FileSystemTest, RenameAndDeleteNeverReplaceOrRemoveFolders) {
  Write("other.txt", "keep");
  // The POSIX rename would silently replace an existing file, so a false result with the content
  // intact shows that the target is checked for.
  EXPECT_FALSE(RenameFile(P("Messwerte/Lauf1/Daten.CSV"), P("other.txt")));
  EXPECT_EQ(Read("other.txt"), "keep");
  EXPECT_TRUE(RenameFile(P("Messwerte/Lauf1/Daten.CSV"), P("moved.csv")));
  EXPECT_EQ(Read("moved.csv"), "old");
  EXPECT_FALSE(FileExists(P("Messwerte/Lauf1/Daten.CSV")));
  EXPECT_FALSE(RenameFile(P("missing"), P("x")));
  // Lauf1 is empty by now, as its only file was moved out above.
  EXPECT_TRUE(RenameFile(P("Messwerte/Lauf1"), P("Lauf2")));  // folders move too
  EXPECT_TRUE(DirectoryExists(P("Lauf2")));

  // The folder is empty, so the C library's remove would delete it; false shows that folders are
  // turned down as such.
  EXPECT_FALSE(DeleteFile(P("Lauf2")));
  EXPECT_TRUE(DirectoryExists(P("Lauf2")));
  EXPECT_TRUE(DeleteFile(P("moved.csv")));
  EXPECT_FALSE(FileExists(P("moved.csv")));
  EXPECT_FALSE(DeleteFile(P("moved.csv")));
}

TEST_F(FileSystemTest, FileAgeIsThePackedLocalChangeTime) {
  // Years count from 1900 and months from 0, so month 1 is February and the date is a leap day.
  std::tm t{};
  t.tm_year = 2024 - 1900;
  t.tm_mon = 1;
  t.tm_mday = 29;
  t.tm_hour = 13;
  t.tm_min = 45;
  t.tm_sec = 31;  // packed in two-second steps
  // Leaves it to mktime to work out whether summer time applies on that date.
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const fs::path file = P("Messwerte/Lauf1/Daten.CSV");
  struct timespec times[2] = {{when, 0}, {when, 0}};
  ASSERT_EQ(::utimensat(AT_FDCWD, file.c_str(), times, 0), 0);

  const std::int32_t age = FileAge(file.string());
  // The odd second is rounded down: 31 / 2 gives 15 steps, which unpack to 30.
  EXPECT_EQ(FileDateToDateTime(age), EncodeDateTime(2024, 2, 29, 13, 45, 30, 0));
  EXPECT_EQ(FileAge(P("missing")), -1);
  // A folder gives the same -1 as a missing file.
  EXPECT_EQ(FileAge(P("Messwerte")), -1);
  EXPECT_THROW(FileDateToDateTime(-1), EConvertError);
  EXPECT_THROW(FileDateToDateTime(0), EConvertError);  // month 0
}

TEST_F(FileSystemTest, CurrentDirHasNoTrailingSlash) {
  const fs::path before = fs::current_path();
  fs::current_path(dir_);
  // The system reports the working folder with symbolic links resolved, so the expected path is
  // made canonical as well.
  EXPECT_EQ(GetCurrentDir(), fs::canonical(dir_).string());
  fs::current_path("/");
  // The root is the exception that keeps its slash.
  EXPECT_EQ(GetCurrentDir(), "/");
  fs::current_path(before);
}

}  // namespace
}  // namespace rtl
