// Test support of the access layer: a fixture that starts the engine in a
// fresh state (German collation) around every test with a scratch folder, a recording dataset
// client, and the text of the error an action raised.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>

#include "db/access/access_state.h"
#include "db/access/dataset_client.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/pfs_manager.h"
#include "db/storage/values/collation.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace db::testing {

class AccessTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    db::ResetState();
    std::string pattern = (std::filesystem::temp_directory_path() / "acc-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    dir_ = pattern;
    // A pinned collation, so results do not follow the machine's locale.
    InitCollation("de_DE");
    dnInitEngine();
  }
  void TearDown() override {
    dnDoneEngine();
    db::ResetState();
    std::error_code ec;
    std::filesystem::permissions(dir_, std::filesystem::perms::owner_all, ec);
    std::filesystem::remove_all(dir_, ec);
  }

  // A path in the scratch folder.
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }
  const std::filesystem::path& Dir() const { return dir_; }
  TPFSManager& Registry() { return *db::State().PFSManager; }
  // Creates a closed, empty container (encrypted with a password).
  void MakeContainer(const std::string& file, const std::string& password = "") {
    ASSERT_TRUE(Registry().CreatePFS(file, password, usfs::TDatabaseFileMode::dfmNormal, false));
  }

 private:
  std::filesystem::path dir_;
};

// The message an action raised, "" when it raised nothing.
inline std::string Raised(const std::function<void()>& action) {
  try {
    action();
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return "";
}

inline std::string ReadDisk(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A dataset as the database manager sees it, recording the calls.
class TRecordingDataset : public IUlvoDatasetClient {
 public:
  bool InMemory() const override { return inMemory; }
  bool Active() const override { return active; }
  void SetReadOnly(bool value) override {
    if (active) active = false;
    readOnly = value;
  }
  void CloseDataset() override {
    active = false;
    ++closes;
  }
  void DisconnectFromDatabase() override {
    ++disconnects;
    if (onDisconnect) onDisconnect();
  }
  const std::string& SessionName() const override { return sessionName; }
  void SetSessionName(const std::string& value) override { sessionName = value; }

  bool inMemory = false;
  bool active = false;
  bool readOnly = false;
  int closes = 0;
  int disconnects = 0;
  std::string sessionName;
  std::function<void()> onDisconnect;
};

}  // namespace db::testing
