// station-passwd <program folder> admin|loeschen [--empty]
//
// Sets the administration or deletion password of the installation in
// <program folder> (its Config/VELMORAN.INI) the way the password form does:
// the salted hash key is written and the old checksum key removed, under the
// settings file's lock. The password is read from standard input: asked twice
// without echo on a terminal, else the first line. --empty sets the empty
// password (an empty entry then grants the right). Prints nothing on success;
// exits 1 with a message on stderr otherwise.
#include <cstdio>
#include <exception>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>

#include "kxlib/settings/ini_file.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/start/rights.h"
#include "kxlib/settings/settings.h"
#include "rtl/encoding.h"
#include "tools/password_prompt/password_prompt.h"

namespace {

constexpr const char* kUsage = "usage: station-passwd <program folder> admin|loeschen [--empty]";

int Fail(const std::string& message) {
  const std::string line = "station-passwd: " + message + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  return 1;
}

int Run(int argc, char** argv) {
  if (argc < 3 || argc > 4) return Fail(kUsage);
  const std::string_view which = argv[2];
  if (which != "admin" && which != "loeschen") return Fail(kUsage);
  const bool empty = argc == 4;
  if (empty && std::string_view(argv[3]) != "--empty") return Fail(kUsage);

  std::string folder = argv[1];
  while (folder.size() > 1 && folder.back() == '/') folder.pop_back();
  std::error_code ec;
  if (folder.empty() || !std::filesystem::is_directory(folder, ec))
    return Fail(folder + ": no such program folder");
  const std::filesystem::path config = std::filesystem::path(folder) / "Config";
  std::filesystem::create_directories(config, ec);
  if (ec) return Fail(config.string() + ": " + ec.message());

  std::string password;
  if (!empty) {
    std::string error;
    const std::optional<std::string> typed = tools::ReadNewPassword("New password: ", "Repeat password: ", error);
    if (!typed) return Fail(error);
    password = kx::IniFile::DecodeFileBytes(*typed);
    if (kx::NormalizePassword(password).empty())
      return Fail("the password is empty; use --empty to set an empty password");
  }

  kx::Folders& path = kx::State().Path;
  path.AppPath = rtl::utf8ToCp1252(folder);
  path.Configpath = path.AppPath + "/Config";
  path.DORUZEIniFilename = path.Configpath + "/VELMORAN.INI";
  const kx::PasswordRight right =
      which == "admin" ? kx::PasswordRight::Admin : kx::PasswordRight::Loeschen;
  if (!kx::SetPassword(right, password))
    return Fail((config / "VELMORAN.INI").string() + ": cannot be written");
  kx::State().Settings.File.reset();
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  try {
    return Run(argc, argv);
  } catch (const std::exception& e) {
    return Fail(rtl::cp1252ToUtf8(e.what()));
  }
}
