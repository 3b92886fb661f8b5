// Test frame of the shipped scripts: a station whose script folder holds the
// named scripts of app/install/Scripts, with the data module, its datasets,
// the library's script routines and the statistic routines known to one
// script host, as the station's start makes them.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <initializer_list>
#include <memory>
#include <string>

#include "app/core/kxdm_script_class.h"
#include "app/core/statistic_tests_library.h"
#include "app/core/station_fixture.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"

namespace apptest {

class ShippedScriptsTest : public StationTest {
 protected:
  // Sets the station up with the shipped scripts `files` in its script folder.
  void StartWithScripts(std::initializer_list<std::string> files) {
    StationTest::SetUp();
    kx::ap_ImportKXImport();
    station::RegisterKxdmScriptClass();
    station::RegisterStatisticTestsLibrary();
    MakeBoth();
    scripts = kx::State().Path.Scriptspath;
    std::filesystem::create_directories(scripts);
    for (const std::string& name : files) std::filesystem::copy_file(Installed("Scripts", name), scripts / name);
    station::Tkxdm& m = Start();
    host = std::make_unique<kx::KXLIB_ScriptHost>();
    station::HostKxdmAndDataSets(*host, m);
  }
  void TearDown() override {
    host.reset();
    StationTest::TearDown();
  }

  // A file of app/install.
  static std::filesystem::path Installed(const std::string& folder, const std::string& name) {
    return std::filesystem::path(STATION_INSTALL_DIR) / folder / name;
  }
  // The path of a script in the script folder.
  std::string ScriptPath(const std::string& name) const { return (scripts / name).string(); }

  std::filesystem::path scripts;
  std::unique_ptr<kx::KXLIB_ScriptHost> host;
};

}  // namespace apptest
