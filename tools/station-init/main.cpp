// station-init: prepares a program folder for the station — both database
// files with the station's tables, where the settings name them — or, with
// --file, one database file. An existing file is left as it is and never
// opened for writing; a new one is built under a temporary name beside its
// final place, closed, synced and renamed without replacing, so no file is
// ever half-made under its final name.
//   station-init PROGRAM_DIR [--simulator-port PATH] [--passwords]
//                                 prints "created PATH" or "exists PATH" twice
//   station-init --file PATH      the same for one file
// A program folder also gets the keyboard layouts built beside this tool
// (<bin>/../layouts/*.kbl) in its Resource folder, none overwritten.
// --simulator-port writes Port=PATH in section Messgeraet of the settings
// when the key is missing (a port set by hand stays) and prints
// "port VALUE" and "prefix MGKENNUNG". --passwords asks for the
// administration and the deletion password as station-passwd does.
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
#include "app/device/device_texts.h"
#include "db/access/access_state.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/settings.h"
#include "kxlib/settings/settings_store.h"
#include "kxlib/start/rights.h"
#include "kxlib/start/kxinit.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "tools/password_prompt/password_prompt.h"

namespace {

// The settings section of the device link's port (upper case, as the settings routines write sections).
constexpr const char* kPortSection = "MESSGERAET";

// A failure of one file, with its reason.
struct InitError {
  std::string reason;
};

void WriteLine(FILE* stream, const std::string& cp1252) {
  const std::string line = rtl::cp1252ToUtf8(cp1252) + "\n";
  std::fwrite(line.data(), 1, line.size(), stream);
}

int Usage() {
  std::fputs("usage: station-init PROGRAM_DIR [--simulator-port PATH] [--passwords]\n"
             "       station-init --file PATH\n",
             stderr);
  return 2;
}

// What the command line asks of a program folder.
struct FolderOptions {
  std::string folder;
  std::optional<std::string> simulatorPort;  // UTF-8
  bool passwords = false;
};

std::optional<FolderOptions> ParseFolderOptions(int argc, char** argv) {
  if (argc < 2 || argv[1][0] == '\0' || argv[1][0] == '-') return std::nullopt;
  FolderOptions options;
  options.folder = argv[1];
  for (int i = 2; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--simulator-port" && i + 1 < argc && argv[i + 1][0] != '\0' && !options.simulatorPort) {
      options.simulatorPort = argv[++i];
    } else if (arg == "--passwords" && !options.passwords) {
      options.passwords = true;
    } else {
      return std::nullopt;
    }
  }
  return options;
}

// Copies each layout file built beside this tool into the Resource folder,
// leaving files already there. False after an error (printed).
bool CopyKeyboardLayouts(const std::string& self) {
  namespace fs = std::filesystem;
  const fs::path source = fs::path(self).parent_path().parent_path() / "layouts";
  const fs::path target(kx::NativePath(kx::State().Path.ResourcePath));
  std::error_code ec;
  fs::directory_iterator files(source, ec);
  if (ec) {
    WriteLine(stderr, "error: " + rtl::utf8ToCp1252(source.string()) + ": " + rtl::utf8ToCp1252(ec.message()));
    return false;
  }
  bool ok = true;
  for (const fs::directory_entry& file : files) {
    if (file.path().extension() != ".kbl") continue;
    fs::create_directories(target, ec);
    if (!ec) fs::copy_file(file.path(), target / file.path().filename(), fs::copy_options::skip_existing, ec);
    if (ec) {
      WriteLine(stderr, "error: " + rtl::utf8ToCp1252((target / file.path().filename()).string()) + ": " +
                            rtl::utf8ToCp1252(ec.message()));
      ok = false;
    }
  }
  return ok;
}

// Port=port in section Messgeraet unless the key is there, under the
// settings lock; prints the port in force and the device prefix.
bool SetSimulatorPort(const std::string& port) {
  kx::openKXSIni();
  auto& file = kx::State().Settings.File;
  std::string value;
  const bool stored = file && file->Change([&](kx::IniFile& ini) {
    const std::optional<std::string> present = ini.Find(kPortSection, "Port");
    value = present ? *present : rtl::utf8ToCp1252(port);
    if (!present) ini.WriteString(kPortSection, "Port", value);
  });
  if (!stored) {
    WriteLine(stderr, "error: " + kx::State().Path.DORUZEIniFilename + ": cannot be written");
    return false;
  }
  WriteLine(stdout, "port " + value);
  WriteLine(stdout, "prefix " + station::device::ReadMGKennung());
  return true;
}

// Sets both rights passwords from standard input. False after an error (printed).
bool AskPasswords() {
  struct PasswordQuestion {
    kx::PasswordRight right;
    const char* prompt;
    const char* repeat;
  };
  const PasswordQuestion questions[] = {
      {kx::PasswordRight::Admin, "New administration password: ", "Repeat administration password: "},
      {kx::PasswordRight::Loeschen, "New deletion password: ", "Repeat deletion password: "},
  };
  for (const PasswordQuestion& q : questions) {
    std::string error;
    const std::optional<std::string> typed = tools::ReadNewPassword(q.prompt, q.repeat, error);
    const std::string password = typed ? kx::IniFile::DecodeFileBytes(*typed) : std::string();
    if (typed && kx::NormalizePassword(password).empty()) error = "the password is empty";
    if (!error.empty()) {
      WriteLine(stderr, "error: " + error);
      return false;
    }
    if (!kx::SetPassword(q.right, password)) {
      WriteLine(stderr, "error: " + kx::State().Path.DORUZEIniFilename + ": cannot be written");
      return false;
    }
  }
  return true;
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
  const std::optional<FolderOptions> options = ParseFolderOptions(argc, argv);
  if (!options) return Usage();
  const std::string& folder = options->folder;
  std::error_code ec;
  if (std::filesystem::exists(folder, ec) && !std::filesystem::is_directory(folder, ec)) {
    WriteLine(stderr, "error: " + rtl::utf8ToCp1252(folder) + ": " + std::strerror(ENOTDIR));
    return 1;
  }
  const std::string self = kx::ProcessStartArgs(argc).ExeName;
  try {
    // The settings it writes are the station's: initialise under the
    // station program's name (build/bin/station beside this tool).
    kx::InitProgramFolder(std::filesystem::path(self).replace_filename("station").string(), folder);
  } catch (const kx::StartupAbort& e) {
    WriteLine(stderr, "error: " + rtl::utf8ToCp1252(folder) + ": " +
                          (e.Folder().empty() ? std::string("program folder not prepared") : e.Folder()));
    return 1;
  }
  bool ok = Prepare(station::WorkingDatabaseFileName());
  ok = Prepare(station::ArchiveDatabaseFileName()) && ok;
  ok = CopyKeyboardLayouts(self) && ok;
  if (options->simulatorPort) ok = SetSimulatorPort(*options->simulatorPort) && ok;
  if (options->passwords) ok = ok && AskPasswords();
  return ok ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  db::dnInitEngine();
  const int code = Run(argc, argv);
  kx::FinalizeKXInit();
  db::dnDoneEngine();
  return code;
}
