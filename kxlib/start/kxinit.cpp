// KXInit's 15 steps in order. Each step that has a failure text runs in its
// own guard; StartupAbort always passes the guards unchanged.
#include "kxlib/start/kxinit.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "kxlib/settings/folder_catalogue.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/base/loc_const.h"
#include "kxlib/start/personal.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/start/rights.h"
#include "kxlib/settings/settings.h"
#include "kxlib/str/str_names.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

// Text before the last "/" ("" when there is none).
std::string FolderOf(std::string_view path) {
  // A file directly under the root, "/app", also gives "".
  const std::size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? std::string() : std::string(path.substr(0, slash));
}

// Runs step; any failure but StartupAbort ends the program with text.
template <typename Step>
void Guarded(std::string_view text, Step step) {
  // StartupAbort has to be caught first. Otherwise an EndProgram call inside the step would be
  // taken for a failure, show a second box and lose its own exit code.
  try {
    step();
  } catch (const StartupAbort&) {
    throw;
  } catch (...) {
    EndProgram(text);
  }
}

}  // namespace

// Does not return: after the box is shown it throws StartupAbort with the exit code, and callers
// rely on nothing after the call being run.
void EndProgram(std::string_view text, int exitCode, BoxKind kind) {
  Ui().messageBox(kind, std::string(text));
  throw StartupAbort(exitCode);
}

StartArgs ProcessStartArgs(int argc) {
  StartArgs args;
  std::error_code ec;
  const std::filesystem::path exe = std::filesystem::read_symlink("/proc/self/exe", ec);
  // When the link cannot be read, ExeName stays as StartArgs sets it up.
  if (!ec) args.ExeName = exe.string();
  std::vector<char> buffer(4096);
  for (;;) {
    if (::getcwd(buffer.data(), buffer.size()) != nullptr) {
      args.WorkingDir = buffer.data();
      break;
    }
    // ERANGE means the buffer is too small. It doubles from 4096 bytes, with a last try at 2 MiB;
    // after that, or on another error, WorkingDir is left unset and KXInit treats an empty one as
    // a failure.
    if (errno != ERANGE || buffer.size() > (1u << 20)) break;
    buffer.resize(buffer.size() * 2);
  }
  // argc includes the program itself, so argc 3 gives 2; an argc of 0 gives 0, not -1.
  args.ParamCount = argc > 1 ? argc - 1 : 0;
  return args;
}

std::string ProgramNameOf(std::string_view exeName) {
  std::string_view name = exeName;
  const std::size_t slash = name.rfind('/');
  if (slash != std::string_view::npos) name.remove_prefix(slash + 1);
  // Only the last extension is cut: "/opt/app.v2.bin" gives "app.v2" before checkname. A name
  // whose only dot comes first, like ".bin", becomes empty.
  const std::size_t dot = name.rfind('.');
  if (dot != std::string_view::npos) name = name.substr(0, dot);
  return checkname(rtl::utf8ToCp1252(name));
}

std::string ProgramFolder(std::string_view workingDir, std::string_view exeFolder) {
  // The working folder counts as the program folder, except when it is the root; then the
  // executable's folder is taken.
  if (workingDir == "/") return std::string(exeFolder);
  return std::string(workingDir);
}

std::string ParentFolder(std::string_view appPath) {
  const std::size_t slash = appPath.rfind('/');
  // "/opt/app" gives "/opt", but "/opt" has its slash at position 0 and is returned unchanged, so
  // the result is not cut down to nothing.
  if (slash == std::string_view::npos || slash < 2) return std::string(appPath);
  return std::string(appPath.substr(0, slash));
}

void InitLibrary() {
  // The system locale gives the formats; the settings file overrides them.
  rtl::InitFormatSettingsFromLocale();
  PublishUser(State().User);
}

void KXInit(const StartArgs& args) {
  KxState& state = State();
  StartState& start = state.Start;
  Folders& path = state.Path;

  // 1-3: time base (steady_clock counts nanoseconds), flags, day of start.
  start.CTimebasemue = 1000.0;
  start.CTimeBase = 1000000;
  start.programmende = false;
  start.Unterbrechung = false;
  start.Today = rtl::Date();
  start.IDEModus = false;

  // 4: program name.
  Guarded(locconst::FehlerProgrammname, [&] {
    path.KXAppName = ProgramNameOf(args.ExeName);
    // The lock in the next steps is acquired under this name, so an empty one ends the start here.
    if (path.KXAppName.empty()) EndProgram(locconst::FehlerProgrammname);
  });

  // 5: the executable's full name.
  const std::string exeName = rtl::utf8ToCp1252(args.ExeName);
  SetzeWert("PROGRAMM.AppName", rtl::Variant(exeName), 1, 0);

  // 6-7: single instance.
  SingleInstanceLock::Result lock = SingleInstanceLock::Result::LockFailed;
  Guarded(locconst::FehlerApphandle,
          [&] { lock = start.Apphandle.Acquire(path.KXAppName, args.ParamCount > 0); });
  // The cases that call EndProgram need no break, because it throws.
  switch (lock) {
    case SingleInstanceLock::Result::Running: break;
    case SingleInstanceLock::Result::OpenFailed: EndProgram(locconst::FehlerApphandle);
    case SingleInstanceLock::Result::AlreadyRunning:
      // A separate exit code lets the caller tell a second instance from a failed start.
      EndProgram(locconst::LaeuftBereits(path.KXAppName), kExitAlreadyRunning, BoxKind::Plain);
    case SingleInstanceLock::Result::LockFailed: EndProgram(locconst::FehlerParamcount);
  }

  // 8: no grouping character in any number formatted from now on.
  rtl::GlobalFormatSettings().ThousandSeparator = '\0';

  // 9: program folder.
  path.AppPath.clear();
  // Not run through Guarded, because the failure text is built from AppPath at the moment of
  // failure; clearing it first keeps an earlier path out of the message.
  try {
    if (args.WorkingDir.empty()) throw std::runtime_error("no working folder");
    path.AppPath = ProgramFolder(rtl::utf8ToCp1252(args.WorkingDir), FolderOf(exeName));
  } catch (...) {
    EndProgram(locconst::FehlerAppPath(path.AppPath));
  }

  // 10-13: neighbours, the desktop rule, Config.
  Guarded(locconst::FehlerConfigpath, [&] {
    path.DORuzePath = ParentFolder(path.AppPath);
    // Pos finds the word anywhere in the path, so "/opt/DesktopTool" is refused just like a folder
    // on the desktop.
    if (rtl::Pos("Desktop", path.AppPath) > 0) EndProgram(locconst::StartpfadDesktop);
    path.Configpath = path.AppPath + "/Config";
    // A path that begins with "//" is left as it is: no folder is created for it.
    if (path.Configpath.rfind("//", 0) != 0 && path.Configpath.find('/') != std::string::npos) {
      std::error_code ec;  // a refused creation shows up when the file is written
      std::filesystem::create_directories(NativePath(path.Configpath), ec);
    }
    SetzeWert("PATH.Configpath", rtl::Variant(path.Configpath), 1, 0);
    SetzeWert("PATH.AppPath", rtl::Variant(path.AppPath), 1, 0);
    SetzeWert("PATH.DORUZEPath", rtl::Variant(path.DORuzePath), 1, 0);
  });

  // 14: the settings object.
  Guarded(locconst::FehlerIniFile, [&] {
    path.DORUZEIniFilename = path.Configpath + "/VELMORAN.INI";
    // This reads the file at once. A missing file gives an empty object, while an unreadable one
    // throws and ends the start with the guard's text.
    state.Settings.File.emplace(NativePath(path.DORUZEIniFilename));
  });

  // 15: merge a pending update, load the catalogue, write and close; a
  // settings file that cannot be written ends the start (its box is shown).
  openKXSIni();
  LoadKXSInis();
  LoadPasswords();
  if (!CloseKXSIni()) throw StartupAbort(kExitFatal);
}

// Sets up the same paths, variables and settings as KXInit for a folder given by the caller, but
// takes no single-instance lock, has no desktop rule and replaces an empty program name instead of
// ending the program.
void InitProgramFolder(const std::string& exeName, const std::string& folder) {
  InitLibrary();
  KxState& state = State();
  Folders& path = state.Path;
  state.Start.Today = rtl::Date();
  path.KXAppName = ProgramNameOf(exeName);
  if (path.KXAppName.empty()) path.KXAppName = "PSRUN";
  SetzeWert("PROGRAMM.AppName", rtl::Variant(rtl::utf8ToCp1252(exeName)), 1, 0);
  // Must follow InitLibrary, whose locale formats would otherwise set the separator again.
  rtl::GlobalFormatSettings().ThousandSeparator = '\0';
  // The path is made absolute, and "." and ".." are resolved in the text without following links.
  // A trailing slash survives this, so the loop below strips it; "/" alone stays. From "/opt",
  // "app/./" ends as "/opt/app".
  path.AppPath = rtl::utf8ToCp1252(std::filesystem::absolute(folder).lexically_normal().string());
  while (path.AppPath.size() > 1 && path.AppPath.back() == '/') path.AppPath.pop_back();
  path.DORuzePath = ParentFolder(path.AppPath);
  path.Configpath = path.AppPath + "/Config";
  std::error_code ec;
  std::filesystem::create_directories(NativePath(path.Configpath), ec);
  SetzeWert("PATH.Configpath", rtl::Variant(path.Configpath), 1, 0);
  SetzeWert("PATH.AppPath", rtl::Variant(path.AppPath), 1, 0);
  SetzeWert("PATH.DORUZEPath", rtl::Variant(path.DORuzePath), 1, 0);
  path.DORUZEIniFilename = path.Configpath + "/VELMORAN.INI";
  state.Settings.File.emplace(NativePath(path.DORUZEIniFilename));
  openKXSIni();
  LoadKXSInis();
  LoadPasswords();
  // The result is not used: when the write fails, the box is shown but the caller carries on,
  // unlike in KXInit.
  CloseKXSIni();
}

void FinalizeKXInit() {
  KxState& state = State();
  state.Prog.KXExterneProgramme.clear();
  // Dropping the object writes nothing, so a change whose write failed earlier is lost here.
  state.Settings.File.reset();
  // Releasing the lock lets another instance start; logging is closed after it, as the last step.
  state.Start.Apphandle.Release();
  FinalizeLogging();
}

}  // namespace kx
