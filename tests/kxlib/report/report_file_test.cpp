// CheckReportFile: alias, slashes, the ".fr3" extension and the look-up
// ignoring case, including a name with a Windows-1252 letter.
#include <filesystem>
#include <fstream>

#include "kxlib/report/report_file.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/support/settings_fixture.h"

namespace kxtest {
namespace {

// Everything the test touches lies under the fixture's root directory, and the report path is
// given through a setting.
class ReportFileTest : public SettingsTest {};

TEST_F(ReportFileTest, CompletesNamesAndFindsThemIgnoringCase) {
  const std::filesystem::path reports = root / "Reports";
  std::filesystem::create_directories(reports);
  // Names on disk are UTF-8, while the cases pass the same letter as the single byte \xFC. The
  // literals are split before "fung" because f would otherwise be read as another hex digit of the
  // escape.
  for (const char* file : {"Rep_Test.fr3", "Rep.fr3", "x.fr3", "Rep_Pr\xC3\xBC" "fung.fr3", "x.txt", "Rep.v2"})
    std::ofstream(reports / file) << "t";
  // A directory carrying a report's name must not count as a report file.
  std::filesystem::create_directories(reports / "Ordner.fr3");
  const std::string dir = reports.string();
  kx::SetzeWert("PATH.Reportspath", rtl::Variant(dir), 1, 0);

  // completed is what name must hold after the call, also when no file is found.
  struct ReportFileCase {
    std::string name;
    bool exists;
    std::string completed;
  } cases[] = {
      {"$REPORTSPATH\\Rep_Test", true, dir + "/Rep_Test.fr3"},
      {"$reportspath/Rep_Test.fr3", true, dir + "/Rep_Test.fr3"},
      {dir + "/x.txt", true, dir + "/x.fr3"},
      {dir + "/Rep.v2", true, dir + "/Rep.fr3"},
      {"$REPORTSPATH\\Rep_Pr\xFC" "fung", true, dir + "/Rep_Pr\xFC" "fung.fr3"},
      {"$REPORTSPATH\\rep_pr\xFC" "FUNG.FR3", true, dir + "/Rep_Pr\xFC" "fung.fr3"},
      {"$REPORTSPATH\\REP_TEST", true, dir + "/Rep_Test.fr3"},
      {"$REPORTSPATH\\Fehlt", false, dir + "/Fehlt.fr3"},
      {"$REPORTSPATH\\Ordner", false, dir + "/Ordner.fr3"},
      {dir + "/Nicht/Rep_Test", false, dir + "/Nicht/Rep_Test.fr3"},
      {"", false, ".fr3"},
  };
  for (ReportFileCase& c : cases) {
    // CheckReportFile rewrites its argument, so it gets a copy and c.name stays intact for the
    // failure message.
    std::string name = c.name;
    EXPECT_EQ(kx::CheckReportFile(name), c.exists) << c.name;
    EXPECT_EQ(name, c.completed) << c.name;
  }
}

}  // namespace
}  // namespace kxtest
