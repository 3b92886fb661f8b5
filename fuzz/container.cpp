// Fuzz target for the container reader: the input is a container image,
// opened read-only in memory (plain, or encrypted with the seeds' password).
// Every file is listed and read to its end, the root is enumerated, then the
// full check runs. Damaged input may raise the engine's errors, nothing
// else: no crash, no hang, no allocation beyond what the image justifies.
#include <stdlib.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "db/storage/container/check_container.h"
#include "db/storage/container/single_file_system.h"
#include "rtl/exceptions.h"

namespace {

constexpr const char* kPassword = "geheim";  // the encrypted seeds' password

// A private folder, so a part-file name in the image finds nothing else;
// removed again when the run ends.
std::string folder;

void RemoveFolder() {
  unlink((folder + "/FUZZ.UDB").c_str());
  rmdir(folder.c_str());
}

const std::string& ImagePath() {
  static const std::string path = [] {
    folder = "/tmp/container-fuzz-XXXXXX";
    if (mkdtemp(folder.data()) == nullptr) abort();
    atexit(RemoveFolder);
    return folder + "/FUZZ.UDB";
  }();
  return path;
}

// The item's path from the root, empty when its folders form a cycle.
std::string PathOf(const usfs::TDIRArray& items, int itemNo) {
  std::string path;
  for (int n = itemNo, steps = 0; n >= 0; n = items.ReadItem(n).ParentID) {
    if (n >= items.ItemTotal() || ++steps > items.ItemTotal()) return {};
    path = path.empty() ? items.ReadItem(n).Name : items.ReadItem(n).Name + "\\" + path;
  }
  return path;
}

void ReadEverything(usfs::TUSingleFileSystem& fs) {
  const usfs::TDIRArray& items = fs.Directory().Items();
  std::vector<std::uint8_t> buffer(1 << 16);
  for (int n = 0; n < items.ItemTotal(); ++n) {
    const usfs::TDirItem& item = items.ReadItem(n);
    if (item.Deleted || item.IsDirectory) continue;
    const std::string path = PathOf(items, n);
    if (path.empty()) continue;
    const int h = fs.FileOpen(path, 0);
    if (h < 0) continue;
    try {
      while (fs.FileRead(h, buffer.data(), static_cast<int>(buffer.size())) > 0) {
      }
    } catch (const rtl::Exception&) {
    }
    fs.FileClose(h);
  }
  usfs::TSearchRec rec;
  for (int rc = fs.FindFirst("*.*", 0x3F, rec); rc == 0; rc = fs.FindNext(rec)) {
  }
  fs.FindClose(rec);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string& path = ImagePath();
  {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  try {
    usfs::TUSingleFileSystem fs(path, 0, true, kPassword, "", "", 0, 0, -1);
    ReadEverything(fs);
  } catch (const rtl::Exception&) {
  }
  try {
    usfs::CheckContainer(path, kPassword, true);
  } catch (const rtl::Exception&) {
    abort();  // the check reports faults, it does not raise
  }
  return 0;
}
