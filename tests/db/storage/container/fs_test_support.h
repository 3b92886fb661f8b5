// Helpers of the tests that work through TUSingleFileSystem: make or open a
// container of a chosen geometry and move whole files in and out.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "container_test_support.h"
#include "db/storage/container/single_file_system.h"

namespace usfs::testing {

// Builds containers through TUSingleFileSystem and copies whole byte vectors in and out of them. A
// container is created with the page geometry of a mode, or opened with zeros in its place, and
// PutFile and GetFile then do a full open, transfer and close on it. Pattern supplies repeatable
// contents, so a test can build the expected bytes again instead of keeping them.
inline std::unique_ptr<TUSingleFileSystem> MakeContainer(const std::string& path, TDatabaseFileMode mode,
                                                         const std::string& password = "") {
  const TPageGeometry g = GeometryOf(mode);
  State().CurrentExtentPageCount = g.ExtentPageCount;
  return std::make_unique<TUSingleFileSystem>(path, kCreateMode, false, password, "", "", g.PageSize,
                                              g.ExtentPageCount, -1);
}

inline std::unique_ptr<TUSingleFileSystem> OpenContainer(const std::string& path, const std::string& password = "",
                                                         std::uint16_t mode = 2) {
  return std::make_unique<TUSingleFileSystem>(path, mode, false, password, "", "", 0, 0, -1);
}

inline std::vector<std::uint8_t> Pattern(std::size_t n, unsigned seed = 1) {
  std::vector<std::uint8_t> v(n);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (auto& b : v) {
    // The unsigned product wraps modulo 2^32, so the same n and seed give the same bytes. Bits 16
    // to 23 are taken because the low bits of such a generator repeat after short periods.
    x = x * 1103515245u + 12345u;
    b = static_cast<std::uint8_t>(x >> 16);
  }
  return v;
}

// Creates (or replaces) the file with the bytes; false when a call failed.
inline bool PutFile(TUSingleFileSystem& fs, const std::string& name, const std::vector<std::uint8_t>& bytes) {
  const int h = fs.FileOpen(name, kCreateMode);
  if (h < 0) return false;
  // An empty vector skips the write and counts as 0 bytes written, which equals its size, so it
  // succeeds.
  const int n = bytes.empty() ? 0 : fs.FileWrite(h, bytes.data(), static_cast<int>(bytes.size()));
  fs.FileClose(h);
  return n == static_cast<int>(bytes.size());
}

inline std::vector<std::uint8_t> GetFile(TUSingleFileSystem& fs, const std::string& name,
                                         const std::string& password = "") {
  const int h = fs.FileOpen(name, 0, password);
  if (h < 0) throw std::runtime_error("cannot open " + name);
  std::vector<std::uint8_t> out(static_cast<std::size_t>(fs.Directory().Items().ReadItem(fs.Handle(h)->ItemNo).Size));
  const int n = out.empty() ? 0 : fs.FileRead(h, out.data(), static_cast<int>(out.size()));
  fs.FileClose(h);
  // A failed read gives an empty vector, a short one just the bytes delivered.
  out.resize(static_cast<std::size_t>(std::max(n, 0)));
  return out;
}

}  // namespace usfs::testing
