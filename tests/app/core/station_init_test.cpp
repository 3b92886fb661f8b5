// station-init (built beside this test program) prepares the program
// folder that the data module then opens completely.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "app/core/station_fixture.h"

namespace {

class StationInitTool : public apptest::StationTest {};

TEST_F(StationInitTool, DataModuleOpensWhatItMade) {
  const std::filesystem::path tool =
      std::filesystem::read_symlink("/proc/self/exe").parent_path() / "station-init";
  ASSERT_TRUE(std::filesystem::exists(tool));
  const std::string command = "'" + tool.string() + "' '" + kx::State().Path.AppPath + "' >/dev/null";
  ASSERT_EQ(std::system(command.c_str()), 0);
  station::Tkxdm& m = Start();
  EXPECT_TRUE(m.Auftraege.Active());
  EXPECT_TRUE(m.Regelstufen.Active());
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_TRUE(m.Archivmesswerte.Active());
  EXPECT_TRUE(ui->lines.empty());
}

}  // namespace
