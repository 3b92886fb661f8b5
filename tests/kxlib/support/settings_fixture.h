// Test frame of the settings routines: a fresh program folder in a temporary
// directory (prog/ with prog/Config), the library state reset, and UI hooks
// that record every box and notice as "kind: text".
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/rtl_state.h"

namespace kxtest {

class RecordingUi : public kx::UiHooks {
 public:
  void messageBox(kx::BoxKind kind, const std::string& text) override {
    const char* prefix = kind == kx::BoxKind::Confirmation  ? "confirmation: "
                         : kind == kx::BoxKind::Information ? "information: "
                                                            : "plain: ";
    lines.push_back(prefix + text);
  }
  void notice(const std::string& text) override { lines.push_back("notice: " + text); }
  void error(const std::string& text) override { lines.push_back("error: " + text); }
  void processMessages() override {}
  void busyCursor(bool) override {}
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }

  std::vector<std::string> lines;
};

class SettingsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    std::string pattern = (std::filesystem::temp_directory_path() / "kxsettings.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
    ui = std::make_shared<RecordingUi>();
    kx::SetUi(ui);
    kx::Folders& p = kx::State().Path;
    p.KXAppName = "STATION";
    p.AppPath = (root / "prog").string();
    p.DORuzePath = root.string();
    p.Configpath = p.AppPath + "/Config";
    p.DORUZEIniFilename = p.Configpath + "/VELMORAN.INI";
    std::filesystem::create_directories(p.Configpath);
  }

  void TearDown() override {
    kx::ResetState();
    rtl::ResetState();
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }

  std::filesystem::path IniPath() const { return kx::State().Path.DORUZEIniFilename; }
  std::filesystem::path ConfigPath() const { return kx::State().Path.Configpath; }

  static std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  static void WriteBytes(const std::filesystem::path& file, const std::string& bytes) {
    std::ofstream(file, std::ios::binary) << bytes;
  }
  // Replaces the settings file and drops the open object, so the next
  // routine reads the file afresh.
  void SetIni(const std::string& bytes) {
    WriteBytes(IniPath(), bytes);
    kx::State().Settings.File.reset();
  }

  std::filesystem::path root;
  std::shared_ptr<RecordingUi> ui;
};

}  // namespace kxtest
