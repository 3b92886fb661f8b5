// Shared pieces of the file-system tests: a scratch folder per test, a file
// system of each store mode made in it, and small read/write helpers.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <stdexcept>
#include <string>

#include "db/storage/container/usfs_state.h"
#include "db/storage/files/disk_file_system.h"
#include "db/storage/engine_state.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/files/usfs_file_system.h"
#include "rtl/exceptions.h"

namespace db::testing {

// Gives each test a private folder on disk and builds the stores under test inside it. StoreTest
// owns a ScratchDir, so the folder lives as long as the fixture object and goes with it. SetUp
// clears the process-wide state of both namespaces before a test makes a store through MakeStore.
// Content and Put work through a store's file interface, while ReadDisk and WriteDisk go straight
// to the disk.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "pfs-XXXXXX").string();
    // mkdtemp overwrites the X's in place, so it needs the writable buffer, and path_ can be taken
    // only afterwards.
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal in ec, where a filesystem exception leaving
    // a destructor would end the process.
    std::filesystem::remove_all(path_, ec);
  }
  // A copy would remove the same folder a second time, while the other object still uses it.
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::string operator/(const std::string& name) const { return (path_ / name).string(); }
  const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

inline std::string ReadDisk(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  // A file that cannot be opened gives "", the same as an empty one.
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteDisk(const std::filesystem::path& path, const std::string& bytes) {
  // Existing content is replaced, and the temporary stream closes at the end of the statement, so
  // a following ReadDisk sees the bytes.
  std::ofstream(path, std::ios::binary) << bytes;
}

inline const char* StoreName(TFileStoreMode mode) {
  switch (mode) {
    case fsmDisk: return "disk";
    case fsmSingleFile: return "container";
    case fsmMemory: return "memory";
    case fsmTemporary: return "temporary";
    default: return "?";
  }
}

// The whole content of a file from position 0 (the position is left at the end).
inline std::string Content(TAbstractFile& f) {
  f.SetPosition(0);
  std::string s(static_cast<std::size_t>(f.GetSize()), '\0');
  f.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
  return s;
}

// Writes at the current position without seeking, so a Put right after Content appends.
inline void Put(TAbstractFile& f, const std::string& bytes) {
  f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// The message an action raised, "" when it raised nothing.
inline std::string Raised(const std::function<void()>& action) {
  // Other exception types pass through to the test.
  try {
    action();
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return "";
}

class StoreTest : public ::testing::Test {
 protected:
  static constexpr TFileStoreMode kStores[] = {fsmDisk, fsmSingleFile, fsmMemory, fsmTemporary};

  void SetUp() override {
    usfs::ResetState();
    db::ResetState();
    std::filesystem::create_directory(dir.path() / "db");
  }
  void TearDown() override {
    // Runs after the test body's locals are gone but before dir is destroyed, so the folder still
    // exists here.
    usfs::ResetState();
    db::ResetState();
  }

  std::string Folder() const { return dir / "db"; }
  std::string ContainerPath() const { return dir / "tables.udb"; }

  // A fresh file system of the store mode in the scratch folder.
  std::shared_ptr<TAbstractPlainFileSystem> MakeStore(TFileStoreMode mode) {
    switch (mode) {
      case fsmDisk: return std::make_shared<TDiskPlainFileSystem>(Folder());
      case fsmSingleFile:
        return std::make_shared<TUSFSPlainFileSystem>(ContainerPath(), true, false, false,
                                                      usfs::TDatabaseFileMode::dfmNormal, fsmSingleFile, "");
      case fsmMemory: return std::make_shared<TMemoryPlainFileSystem>("mem");
      default: return std::make_shared<TTemporaryPlainFileSystem>(Folder());
    }
  }

  ScratchDir dir;
};

}  // namespace db::testing
