// The debug log with an injected clock (rtl::State().Clock): day files and
// their header lines, the settings copy and its masking, the queue's rules,
// the day switch at midnight and the failures that drop the log.
#include <gtest/gtest.h>
#include <sys/file.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/settings/settings.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"
#include "kxlib/support/settings_fixture.h"

namespace {

namespace fs = std::filesystem;

// Day 2026-03-14 and the next one.
const rtl::TDateTime kDay = rtl::EncodeDate(2026, 3, 14);
const rtl::TDateTime kNextDay = rtl::EncodeDate(2026, 3, 15);

// A CR LF at the end adds no empty line, and a last line without one still counts. Empty text
// gives no lines, so the size of the result can be compared with the number of lines written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    lines.push_back(text.substr(start, end - start));
    start = end + 2;
  }
  return lines;
}

// The entry lines of a day file without their time: "source;text".
std::vector<std::string> Entries(const std::string& text) {
  // The time takes 12 characters and its semicolon one, so the source starts at 13. Lines whose
  // source is LOG are the log's own create, open and close marks and are left out.
  std::vector<std::string> entries;
  for (const std::string& line : Lines(text))
    if (line.size() > 13 && line.compare(13, 10, "LOG       ") != 0) entries.push_back(line.substr(13));
  return entries;
}

// "hh:nn:ss:zzz" followed by exactly rest.
bool TimedLine(const std::string& line, const std::string& rest) {
  // A 9 stands for any digit, other places must hold a colon. Only the shape is checked, not the
  // range, so this suits lines whose exact time doesn't matter to the test.
  static constexpr char kShape[] = "99:99:99:999";
  constexpr std::size_t kWidth = sizeof kShape - 1;
  if (line.size() != kWidth + rest.size() || line.compare(kWidth, rest.size(), rest) != 0) return false;
  for (std::size_t i = 0; i < kWidth; ++i) {
    const bool digit = line[i] >= '0' && line[i] <= '9';
    if (kShape[i] == '9' ? !digit : line[i] != ':') return false;
  }
  return true;
}

int CountOf(const std::string& text, const std::string& what) {
  int n = 0;
  for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

class LogTest : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    // The base SetUp must have run by now, because root belongs to that fixture.
    common = root / "common";
    fs::create_directories(common);
    kx::State().Path.CommonAppPath = common.string();
    kx::State().Prog.Debugmodus = true;
    now = kDay + rtl::EncodeTime(9, 5, 3, 7);
    // The clock reads the member at each call, so a test moves time just by assigning now. The
    // lambda holds this and is valid only as long as the fixture lives.
    rtl::State().Clock = [this] { return now; };
    SetIni("[PROGRAMM]\r\nDebugModus=1\r\n");
  }
  void TearDown() override {
    // The log is finished before the base fixture is taken down, as closing still writes the
    // waiting entries and the close mark.
    kx::FinalizeLogging();
    SettingsTest::TearDown();
  }
  // Ends a run: the log object goes, the next LogSchreiben starts another.
  void EndRun() {
    // The order matters: finalizing writes the queue and closes the file, and only then may the
    // state be replaced. The reset also clears the parameters and the memory of a failed open, so
    // each run starts fresh.
    kx::FinalizeLogging();
    kx::State().Log = kx::LogState{};
  }
  fs::path DayFile(const std::string& date, const std::string& base = "STATION") const {
    return common / (base + "_" + date + ".Log");
  }
  fs::path CopyFile(const std::string& date, const std::string& base = "STATION") const {
    return common / (base + "_Velmoran_" + date + ".ini");
  }
  // The order of a directory listing is unspecified, so the tests compare only the number of
  // names. The folder must exist, or the iterator throws.
  std::vector<std::string> CommonFiles() const {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(common)) names.push_back(e.path().filename().string());
    return names;
  }

  fs::path common;
  rtl::TDateTime now = 0;
};

TEST_F(LogTest, DebugModeOffWritesNothing) {
  // SetUp has switched the mode on, so this must come before the first entry.
  kx::State().Prog.Debugmodus = false;
  kx::LogSchreiben("ErrInfo", "text");
  kx::LogTimerTick();
  EndRun();
  EXPECT_TRUE(CommonFiles().empty());
  EXPECT_EQ(kx::State().Log.File, nullptr);
}

TEST_F(LogTest, FirstEntryCreatesDayFileAndCopyAndWritesQueueBeforeClosing) {
  kx::LogSchreiben("ErrInfo", "  text  ");
  kx::LogSchreiben("Info", "second");
  // The name is built by hand instead of through DayFile, which pins the date form yymmdd and the
  // ending. The same text must appear in the header lines below.
  const std::string name = kx::State().Path.CommonAppPath + "/STATION_260314.Log";
  EXPECT_EQ(kx::State().Log.File->FileName(), name);
  // Nothing but the header lines before a flush.
  EXPECT_EQ(Lines(ReadBytes(DayFile("260314"))).size(), 2u);
  // Ending the run flushes both entries without any timer tick. They must land between the open
  // mark and the close mark, trimmed and with the source padded to 10 characters.
  EndRun();

  const std::vector<std::string> lines = Lines(ReadBytes(DayFile("260314")));
  ASSERT_EQ(lines.size(), 5u);
  EXPECT_TRUE(TimedLine(lines[0], ";LOG       ;Create Logfile " + name + ";")) << lines[0];
  EXPECT_TRUE(TimedLine(lines[1], ";LOG       ;Open Logfile " + name + ";")) << lines[1];
  EXPECT_EQ(lines[2], "09:05:03:007;ErrInfo   ;text");
  EXPECT_EQ(lines[3], "09:05:03:007;Info      ;second");
  EXPECT_TRUE(TimedLine(lines[4], ";LOG       ;Closed Logfile " + name + ";")) << lines[4];
  EXPECT_EQ(ReadBytes(CopyFile("260314")), "[PROGRAMM]\r\nDebugModus=1\r\n\r\n");
}

TEST_F(LogTest, SameDayTwiceAppendsBlocksAndKeepsFirstCopy) {
  kx::LogSchreiben("ErrInfo", "one");
  EndRun();
  // The changed settings must not reach the copy: one already made for the day is kept, so it
  // shows the state at the first start. The day file gets a second open and close mark, but no
  // second create mark.
  SetIni("[PROGRAMM]\r\nDebugModus=1\r\nNeu=1\r\n");
  kx::LogSchreiben("ErrInfo", "two");
  EndRun();

  const std::string day = ReadBytes(DayFile("260314"));
  EXPECT_EQ(CountOf(day, ";Create Logfile "), 1);
  EXPECT_EQ(CountOf(day, ";Open Logfile "), 2);
  EXPECT_EQ(CountOf(day, ";Closed Logfile "), 2);
  EXPECT_EQ(Entries(day), (std::vector<std::string>{"ErrInfo   ;one", "ErrInfo   ;two"}));
  EXPECT_EQ(ReadBytes(CopyFile("260314")), "[PROGRAMM]\r\nDebugModus=1\r\n\r\n");
  EXPECT_EQ(CommonFiles().size(), 2u);
}

TEST_F(LogTest, FirstParameterJoinsTheFileNamesTrimmed) {
  // Both fields must be set before the first entry, since that entry fixes the names of the day
  // file and the copy. EndRun clears them again.
  kx::State().Log.HasParameters = true;
  kx::State().Log.FirstParameter = " Station2 ";
  kx::LogSchreiben("ErrInfo", "x");
  EndRun();
  EXPECT_TRUE(fs::exists(DayFile("260314", "STATION_Station2")));
  EXPECT_TRUE(fs::exists(CopyFile("260314", "STATION_Station2")));
  EXPECT_EQ(CommonFiles().size(), 2u);
}

// One entry step: log (source, text), or flush when flush is set.
struct Step {
  // For a flush step source and text are ignored; the step is a timer tick.
  const char* source;
  std::string text;
  bool flush = false;
};

struct EntryCase {
  const char* name;
  std::vector<Step> steps;
  std::vector<std::string> expected;  // "source;text" of the written entries
};

TEST_F(LogTest, EntryRules) {
  // Repeats are judged by the trimmed text alone, which is why \" boom \" from another source is
  // dropped, and only against the last entry still waiting. CR and LF each become one blank. Text
  // comes in as code page 1252 and is written as UTF-8: FC becomes C3 BC, and 80 becomes E2 82 AC.
  // The literals are split after \\xFC because the f of \"fung\" would otherwise be read as a hex
  // digit, and the NUL case needs its explicit length.
  const std::vector<EntryCase> cases = {
      {"same text three times is one entry",
       {{"ErrInfo", "boom"}, {"ErrInfo", "boom"}, {"Info", " boom "}},
       {"ErrInfo   ;boom"}},
      {"repeated after a flush is written again",
       {{"ErrInfo", "boom"}, {"", "", true}, {"ErrInfo", "boom"}},
       {"ErrInfo   ;boom", "ErrInfo   ;boom"}},
      {"repeat only of the last waiting entry",
       {{"ErrInfo", "a"}, {"ErrInfo", "b"}, {"ErrInfo", "a"}},
       {"ErrInfo   ;a", "ErrInfo   ;b", "ErrInfo   ;a"}},
      {"comparison is case-sensitive", {{"ErrInfo", "a"}, {"ErrInfo", "A"}}, {"ErrInfo   ;a", "ErrInfo   ;A"}},
      {"CR LF becomes two blanks", {{"ErrInfo", "a\r\nb"}}, {"ErrInfo   ;a  b"}},
      {"source cut to 10", {{"ABCDEFGHIJKL", "x"}}, {"ABCDEFGHIJ;x"}},
      {"empty source padded", {{"", "x"}}, {"          ;x"}},
      {"umlauts kept, other high and control bytes blanked",
       {{"DLG", "Pr\xFC" "fung \x80\x01\x85" "x"}},
       {"DLG       ;Pr\xC3\xBC" "fung \xE2\x82\xAC  x"}},
      {"NUL inside the text", {{"DLG", std::string("a\0b", 3)}}, {"DLG       ;a b"}},
  };
  for (const EntryCase& c : cases) {
    SCOPED_TRACE(c.name);
    for (const Step& s : c.steps) {
      if (s.flush) {
        // The tick empties the queue, so an equal text after it has nothing to be compared with
        // and is written again.
        kx::LogTimerTick();
      } else {
        kx::LogSchreiben(s.source, s.text);
      }
    }
    EndRun();
    EXPECT_EQ(Entries(ReadBytes(DayFile("260314"))), c.expected);
    // The cases share one date and so one file name. Without an empty folder, the entries of
    // earlier cases would be counted again.
    fs::remove_all(common);
    fs::create_directories(common);
  }
}

TEST_F(LogTest, LogZeit) {
  // A time that can't be split into hours and minutes, such as NaN or 1e300, must give zeros
  // instead of raising, because logging itself must not fail.
  const struct {
    rtl::TDateTime time;
    const char* text;
  } cases[] = {
      {kDay + rtl::EncodeTime(9, 5, 3, 7), "09:05:03:007"},
      {kDay + rtl::EncodeTime(23, 59, 59, 999), "23:59:59:999"},
      {0, "00:00:00:000"},
      {std::numeric_limits<double>::quiet_NaN(), "00:00:00:000"},
      {1e300, "00:00:00:000"},
  };
  for (const auto& c : cases) EXPECT_EQ(kx::LogZeit(c.time), c.text) << c.text;
}

TEST_F(LogTest, EntriesFollowTheirOwnDateAcrossMidnight) {
  now = kDay + rtl::EncodeTime(23, 59, 59, 500);
  kx::LogSchreiben("ErrInfo", "late");
  // The entry was queued before midnight and is flushed after it. It still belongs to the old day,
  // and the tick alone must not start a new file.
  now = kNextDay + rtl::EncodeTime(0, 0, 30, 0);
  EXPECT_TRUE(kx::LogTimerTick());
  EXPECT_FALSE(fs::exists(DayFile("260315")));
  EXPECT_EQ(Entries(ReadBytes(DayFile("260314"))), std::vector<std::string>{"ErrInfo   ;late"});

  // Only an entry dated on the new day causes the switch. Flushing it closes the old file with its
  // mark, creates the new one and makes that day's settings copy.
  kx::LogSchreiben("ErrInfo", "early");
  kx::LogTimerTick();
  const std::vector<std::string> old = Lines(ReadBytes(DayFile("260314")));
  EXPECT_EQ(old.back().substr(12), ";LOG       ;Closed Logfile " + DayFile("260314").string() + ";");
  const std::vector<std::string> fresh = Lines(ReadBytes(DayFile("260315")));
  ASSERT_EQ(fresh.size(), 3u);
  EXPECT_NE(fresh[0].find(";Create Logfile "), std::string::npos);
  EXPECT_NE(fresh[1].find(";Open Logfile "), std::string::npos);
  EXPECT_EQ(fresh[2], "00:00:30:000;ErrInfo   ;early");
  EXPECT_TRUE(fs::exists(CopyFile("260315")));
}

TEST_F(LogTest, TimerStopsAtProgramEndAndEndingRunOpensNothing) {
  // With this flag set, the tick returns false so that the timer stops. An entry made now must not
  // open a log that isn't open yet, so the folder stays empty.
  kx::State().Start.programmende = true;
  EXPECT_FALSE(kx::LogTimerTick());
  kx::LogSchreiben("SysInfo", "Programm wird beendet");
  EndRun();
  EXPECT_TRUE(CommonFiles().empty());
}

TEST_F(LogTest, CopyMasksPasswordKeys) {
  SetIni(
      "[PROGRAMM]\r\nAdminPasswort=123\r\nloeschenpasswort=456\r\nAdminPasswortHash=pbkdf2-sha256$1$aa$bb\r\n"
      "LoeschenPasswortHash=x\r\nDebugModus=1\r\n[DB]\r\nKennwort=coded\r\nUser=sa\r\n"
      "[OTHER]\r\nAdminPasswort=stays\r\n");
  // The names differ in case from those in the file on purpose: matching ignores case, while the
  // copy keeps the spelling of the key. Section and key must both match, so AdminPasswort under
  // OTHER stays readable.
  kx::NoteSecretSettingsKey("db", "KENNWORT");
  kx::LogSchreiben("ErrInfo", "x");
  EXPECT_EQ(ReadBytes(CopyFile("260314")),
            "[PROGRAMM]\r\nAdminPasswort=***\r\nloeschenpasswort=***\r\nAdminPasswortHash=***\r\n"
            "LoeschenPasswortHash=***\r\nDebugModus=1\r\n\r\n[DB]\r\nKennwort=***\r\nUser=sa\r\n\r\n"
            "[OTHER]\r\nAdminPasswort=stays\r\n\r\n");
}

TEST_F(LogTest, CopyMasksKeysOfTheCodedPasswordRoutines) {
  SetIni("[PROGRAMM]\r\nDebugModus=1\r\n[DB]\r\nKennwort=coded\r\nUser=sa\r\n");
  // The result isn't needed. Reading or writing a coded password marks its section and key as
  // secret, and this must happen before the first entry because that entry makes the copy.
  kx::ReadKXSIniPassword("Db", "KennWort", "");
  kx::WriteKXSIniPassword("Mail", "Pw", "geheim");
  kx::LogSchreiben("ErrInfo", "x");
  const std::string copy = ReadBytes(CopyFile("260314"));
  EXPECT_NE(copy.find("[DB]\r\nKennwort=***\r\nUser=sa\r\n"), std::string::npos) << copy;
  EXPECT_NE(copy.find("[MAIL]\r\nPw=***\r\n"), std::string::npos) << copy;
  EXPECT_EQ(copy.find("coded"), std::string::npos) << copy;
}

TEST_F(LogTest, CopyIgnoresPendingUpdateAndShowsNothing) {
  // Making the copy must not apply the waiting update. The file stays where it is, Neu doesn't
  // show up in the copy, and no message is raised.
  WriteBytes(ConfigPath() / "UPDATE.INI", "[PROGRAMM]\r\nNeu=1\r\n");
  kx::LogSchreiben("ErrInfo", "x");
  EXPECT_NE(kx::State().Log.File, nullptr);
  EXPECT_TRUE(fs::exists(ConfigPath() / "UPDATE.INI"));
  EXPECT_EQ(ReadBytes(CopyFile("260314")), "[PROGRAMM]\r\nDebugModus=1\r\n\r\n");
  EXPECT_TRUE(ui->lines.empty());
}

// A message shown while the log object is being made logs again; it is dropped.
class ReentrantUi : public kxtest::RecordingUi {
 public:
  void notice(const std::string& text) override {
    // The count rises before the nested call, so that call already sees the new value. The limit
    // of 50 turns an endless loop between message and log into a failed check instead of a stack
    // overflow.
    ++depth;
    if (depth < 50) kx::LogSchreiben("DLG", text);
    RecordingUi::notice(text);
  }
  int depth = 0;
};

TEST_F(LogTest, EntriesDuringCreationAreDropped) {
  auto reentrant = std::make_shared<ReentrantUi>();
  kx::SetUi(reentrant);
  // Setting the flag by hand puts the log into the middle of its creation. The entry must be
  // dropped, not queued: after the flag is cleared, only \"after\" reaches the file.
  kx::State().Log.Creating = true;
  kx::Ui().notice("inside");
  EXPECT_EQ(reentrant->depth, 1);
  EXPECT_EQ(kx::State().Log.File, nullptr);
  kx::State().Log.Creating = false;
  kx::Ui().notice("after");
  EXPECT_EQ(reentrant->depth, 2);
  EndRun();
  EXPECT_EQ(Entries(ReadBytes(DayFile("260314"))), std::vector<std::string>{"DLG       ;after"});
}

TEST_F(LogTest, UnusableDayFileDropsTheLogOnce) {
  struct Case {
    const char* name;
    std::function<void()> prepare;
  };
  // The lambda of the last case stores the descriptor here, so the loop can close it after the
  // checks. −1 means that no file is held.
  int holder = -1;
  const std::vector<Case> cases = {
      {"folder missing", [this] { fs::remove_all(common); }},
      {"folder is a file",
       [this] {
         fs::remove_all(common);
         WriteBytes(common, "x");
       }},
      {"day file is a symlink", [this] { fs::create_symlink(root / "elsewhere", DayFile("260314")); }},
      {"day file held by another writer",
       [this, &holder] {
         WriteBytes(DayFile("260314"), "");
         // flock belongs to the open file, not to the process, so this separate open blocks the
         // log even within the same program. The lock lasts until the descriptor is closed.
         holder = ::open(DayFile("260314").c_str(), O_RDONLY | O_CLOEXEC);
         ASSERT_EQ(::flock(holder, LOCK_EX | LOCK_NB), 0);
       }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    c.prepare();
    // The capture starts after the preparation and ends after EndRun. Two entries, a tick and the
    // close must together give a single line on stderr, so later steps neither retry nor report
    // again.
    testing::internal::CaptureStderr();
    kx::LogSchreiben("ErrInfo", "a");
    kx::LogSchreiben("ErrInfo", "b");
    kx::LogTimerTick();
    EndRun();
    const std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(CountOf(err, "\n"), 1) << err;
    // The link points to a file that doesn't exist. Following it would create that file, so its
    // absence shows that the log refused the link.
    EXPECT_FALSE(fs::exists(root / "elsewhere"));
    if (holder >= 0) {
      EXPECT_EQ(ReadBytes(DayFile("260314")), "");
      ::close(holder);
      holder = -1;
    }
    // remove_all also removes a plain file, so this restores the folder after the case that put a
    // file in its place.
    fs::remove_all(common);
    fs::create_directories(common);
  }
}

}  // namespace
