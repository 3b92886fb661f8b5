// File-name texts: one table of names and what each routine makes of them.
#include "rtl/file_names.h"

#include <gtest/gtest.h>

#include <string>

namespace rtl {
namespace {

// Runs one table of names through five routines, so a row shows how the parts fit: path plus file
// name gives back the whole name, and the folder is the path less its trailing slash, except that
// the root stays "/". A dot counts as an extension only after the last slash, so "dir.d/name" has
// none. The second test adds and strips that slash on its own.
TEST(FileNames, TakeNamesApartAtTheLastSlashAndDot) {
  struct Case {
    const char* name;
    const char* fileName;
    const char* ext;
    const char* path;
    const char* dir;
    const char* changed;  // ChangeFileExt(name, ".bak")
  };
  const Case cases[] = {
      {"/data/run/messwerte.csv", "messwerte.csv", ".csv", "/data/run/", "/data/run", "/data/run/messwerte.bak"},
      {"archiv.tar.gz", "archiv.tar.gz", ".gz", "", "", "archiv.tar.bak"},
      {"dir.d/name", "name", "", "dir.d/", "dir.d", "dir.d/name.bak"},
      {"/top.txt", "top.txt", ".txt", "/", "/", "/top.bak"},
      {"run/.profile", ".profile", ".profile", "run/", "run", "run/.bak"},
      {"run/", "", "", "run/", "run", "run/.bak"},
      {"name.", "name.", ".", "", "", "name.bak"},
      {"", "", "", "", "", ".bak"},
      {"a\\b.txt", "a\\b.txt", ".txt", "", "", "a\\b.bak"},  // "\" is no separator here
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ExtractFileName(c.name), c.fileName) << c.name;
    EXPECT_EQ(ExtractFileExt(c.name), c.ext) << c.name;
    EXPECT_EQ(ExtractFilePath(c.name), c.path) << c.name;
    EXPECT_EQ(ExtractFileDir(c.name), c.dir) << c.name;
    EXPECT_EQ(ChangeFileExt(c.name, ".bak"), c.changed) << c.name;
  }
  // An empty extension takes the dot away too.
  EXPECT_EQ(ChangeFileExt("a.txt", ""), "a");
}

TEST(FileNames, TrailingDelimiter) {
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data"), "/data/");
  EXPECT_EQ(IncludeTrailingPathDelimiter("/data/"), "/data/");
  // An empty folder name becomes the root, not the working folder.
  EXPECT_EQ(IncludeTrailingPathDelimiter(""), "/");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/data/"), "/data");
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/data"), "/data");
  // One slash goes per call.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/data//"), "/data/");
  // The root ends up empty here, whereas ExtractFileDir keeps it.
  EXPECT_EQ(ExcludeTrailingPathDelimiter("/"), "");
}

}  // namespace
}  // namespace rtl
