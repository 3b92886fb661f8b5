// Writes of the settings file shared by processes: two writers lose nothing,
// a write failing before the rename leaves the old file as it was, and a
// change made by someone else is reloaded before the next write.
#include "kxlib/settings/settings_store.h"

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <stdexcept>

#include "kxlib/settings/settings.h"
#include "kxlib/support/settings_fixture.h"

namespace {

// Exercises the shared settings file with real child processes, with a hook that throws inside a
// write, and with two SettingsFile objects on one path. The writes go through the library, while
// their results are mostly checked against raw bytes or a freshly parsed kx::IniFile, so a value
// that only reached memory does not pass. The last test covers the file identity, which tells a
// replaced file from its predecessor.
class SettingsStore : public kxtest::SettingsTest {};

TEST_F(SettingsStore, TwoProcessesWritingAtOnceLoseNothing) {
  constexpr int kKeys = 200;
  SetIni("[BASE]\r\nk=1\r\n\r\n");
  // The pipe is a starting gate: read returns end of file once no write end is open. Each child
  // must close its own copy first, or it would wait for itself.
  int ready[2];
  ASSERT_EQ(::pipe(ready), 0);
  pid_t children[2];
  for (int c = 0; c < 2; ++c) {
    children[c] = ::fork();
    ASSERT_GE(children[c], 0);
    if (children[c] == 0) {
      // Both start together once the parent closes the pipe.
      ::close(ready[1]);
      char byte;
      [[maybe_unused]] const ssize_t n = ::read(ready[0], &byte, 1);
      bool ok = true;
      // The write stands before "&& ok", so one failure does not skip the remaining writes.
      for (int i = 0; i < kKeys; ++i)
        ok = kx::WriteKXSIniInteger("P" + std::to_string(c), "k" + std::to_string(i), i) && ok;
      ::_exit(ok ? 0 : 1);
    }
  }
  ::close(ready[0]);
  ::close(ready[1]);
  for (pid_t child : children) {
    int status = 0;
    ASSERT_EQ(::waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  const kx::IniFile ini(IniPath());
  EXPECT_EQ(ini.Find("BASE", "k"), "1");
  for (int c = 0; c < 2; ++c) {
    const std::string section = "P" + std::to_string(c);
    // The count also catches a key stored twice, which the lookups below would not notice.
    EXPECT_EQ(ini.ReadSectionValues(section).size(), static_cast<std::size_t>(kKeys)) << section;
    for (int i = 0; i < kKeys; ++i)
      EXPECT_EQ(ini.Find(section, "k" + std::to_string(i)), std::to_string(i));
  }
}

TEST_F(SettingsStore, WriteFailingBeforeTheRenameLeavesTheOldFile) {
  SetIni("[A]\nk=1\n");
  const std::string before = ReadBytes(IniPath());
  kx::State().Settings.BeforeReplace = [] { throw std::runtime_error("disk full"); };
  EXPECT_FALSE(kx::WriteKXSIniInteger("A", "k", 2));
  EXPECT_EQ(ReadBytes(IniPath()), before);
  // A temporary file that outlived the failed write would show up here.
  for (const auto& entry : std::filesystem::directory_iterator(ConfigPath()))
    EXPECT_TRUE(entry.path().filename() == "VELMORAN.INI" ||
                entry.path().filename() == "VELMORAN.INI.lock")
        << entry.path() << " left behind";

  kx::State().Settings.BeforeReplace = nullptr;
  // The failed change is still held in memory as k=2, and closing writes it now that the hook is
  // gone.
  kx::CloseKXSIni();
  EXPECT_TRUE(ui->lines.empty()) << "the close wrote what the disk lacked";
  EXPECT_EQ(kx::IniFile(IniPath()).Find("A", "k"), "2");
}

TEST_F(SettingsStore, ChangesOfOthersAreReloadedBeforeAWrite) {
  kx::SettingsFile mine(IniPath());
  kx::SettingsFile other(IniPath());
  ASSERT_TRUE(mine.Change([](kx::IniFile& ini) { ini.WriteString("S", "a", "1"); }));
  ASSERT_TRUE(other.Change([](kx::IniFile& ini) { ini.WriteString("S", "b", "2"); }));
  // The object "mine" last saw a=1 alone. Without a reload its write would drop b=2.
  ASSERT_TRUE(mine.Change([](kx::IniFile& ini) { ini.WriteString("S", "c", "3"); }));
  EXPECT_EQ(ReadBytes(IniPath()), "[S]\r\na=1\r\nb=2\r\nc=3\r\n\r\n");

  // Reads see a file replaced behind their back.
  SetIni("[S]\r\na=1\r\n\r\n");
  EXPECT_EQ(kx::ReadKXSIniString("S", "a", "", 0), "1");
  WriteBytes(IniPath(), "[S]\r\na=changed\r\n\r\n");
  EXPECT_EQ(kx::ReadKXSIniString("S", "a", "", 0), "changed");
}

TEST_F(SettingsStore, FileIdentity) {
  EXPECT_FALSE(kx::IdentityOf(root / "none").exists);
  WriteBytes(root / "f", "1");
  const kx::FileIdentity a = kx::IdentityOf(root / "f");
  EXPECT_TRUE(a.exists);
  EXPECT_EQ(a.size, 1);
  // Content and size stay the same, so the identity must rest on more than these.
  kx::ReplaceFileAtomically(root / "f", "1");
  EXPECT_NE(kx::IdentityOf(root / "f"), a) << "a replaced file is another file";
}

}  // namespace
