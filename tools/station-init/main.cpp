// station-init: prepares a program folder for the station — both database
// files with the station's tables, where the settings name them — or, with
// --file, one database file. An existing file is left as it is and never
// opened for writing; a new one is built under a temporary name beside its
// final place, closed, synced and renamed without replacing, so no file is
// ever half-made under its final name.
//   station-init PROGRAM_DIR      prints "created PATH" or "exists PATH" twice
//   station-init --file PATH      the same for one file
// Errors: "error: PATH: REASON" on standard error, exit 1; bad usage exit 2.
#include <fcntl.h>
#include <stdio.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <system_error>

#include "app/core/station_files.h"
#include "db/access/access_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/start/kxinit.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace {

// A failure of one file, with its reason.
struct InitError {
  std::string reason;
};

void WriteLine(FILE* stream, const std::string& cp1252) {
  const std::string line = rtl::cp1252ToUtf8(cp1252) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
}

int Usage() {
  std::fputs("usage: station-init PROGRAM_DIR\n       station-init --file PATH\n", stderr);
  return 2;
}

// Flushes a file or folder to the disk.
void SyncPath(const std::string& native, bool folder) {
  const int fd = ::open(native.c_str(), (folder ? O_DIRECTORY : 0) | O_RDONLY | O_CLOEXEC);
  if (fd < 0) throw InitError{std::strerror(errno)};
  const int rc = ::fsync(fd);
  const int err = errno;
  ::close(fd);
  if (rc != 0) throw InitError{std::strerror(err)};
}

// Makes the database file path (Windows-1252) unless a file of that name
// exists; prints what it did. False after an error (printed).
bool Prepare(const std::string& path) {
  const std::string existing = station::ExistingFile(path);
  if (!existing.empty()) {
    WriteLine(stdout, "exists " + existing);
    return true;
  }
  const std::filesystem::path native(kx::NativePath(path));
  const std::string temporary = path + ".tmp-" + std::to_string(::getpid());
  const std::string nativeTemporary = kx::NativePath(temporary);
  std::optional<std::string> failure;
  try {
    std::error_code ec;
    const std::filesystem::path folder = native.parent_path();
    if (!folder.empty()) {
      std::filesystem::create_directories(folder, ec);
      if (ec) throw InitError{ec.message()};
    }
    station::CreateStationDatabase(temporary);
    SyncPath(nativeTemporary, false);
    if (::renameat2(AT_FDCWD, nativeTemporary.c_str(), AT_FDCWD, native.c_str(), RENAME_NOREPLACE) != 0) {
      throw InitError{std::strerror(errno)};
    }
    SyncPath(folder.empty() ? std::string(".") : folder.string(), true);
  } catch (const InitError& e) {
    failure = rtl::utf8ToCp1252(e.reason);
  } catch (const rtl::Exception& e) {
    failure = e.Message();
  } catch (const std::exception& e) {
    failure = rtl::utf8ToCp1252(e.what());
  }
  if (failure) {
    std::error_code ec;
    std::filesystem::remove(nativeTemporary, ec);
    WriteLine(stderr, "error: " + path + ": " + *failure);
    return false;
  }
  WriteLine(stdout, "created " + path);
  return true;
}

int Run(int argc, char** argv) {
  if (argc == 3 && std::string(argv[1]) == "--file") {
    if (argv[2][0] == '\0') return Usage();
    return Prepare(rtl::utf8ToCp1252(argv[2])) ? 0 : 1;
  }
  if (argc != 2 || argv[1][0] == '\0' || argv[1][0] == '-') return Usage();
  std::error_code ec;
  if (std::filesystem::exists(argv[1], ec) && !std::filesystem::is_directory(argv[1], ec)) {
    WriteLine(stderr, "error: " + rtl::utf8ToCp1252(argv[1]) + ": " + std::strerror(ENOTDIR));
    return 1;
  }
  try {
    // The settings it writes are the station's: initialise under the
    // station program's name (build/bin/station beside this tool).
    const std::string self = kx::ProcessStartArgs(argc).ExeName;
    kx::InitProgramFolder(std::filesystem::path(self).replace_filename("station").string(), argv[1]);
  } catch (const kx::StartupAbort& e) {
    WriteLine(stderr, "error: " + rtl::utf8ToCp1252(argv[1]) + ": " +
                          (e.Folder().empty() ? std::string("program folder not prepared") : e.Folder()));
    return 1;
  }
  const bool working = Prepare(station::WorkingDatabaseFileName());
  const bool archive = Prepare(station::ArchiveDatabaseFileName());
  return working && archive ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  db::dnInitEngine();
  const int code = Run(argc, argv);
  kx::FinalizeKXInit();
  db::dnDoneEngine();
  return code;
}
