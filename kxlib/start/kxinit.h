// The library's start-up unit KXInit: time base of the delays, program name,
// single-instance guard, program folder and its neighbours, and the settings
// file with its folder catalogue. Runs once from main() after the library
// initialisation (InitLibrary) and before anything else of the program.
//
// A fatal failure shows its box and throws StartupAbort; main() catches it,
// lets the finalisations run and exits with its code (1 fatal, 2 already
// running).
#pragma once

#include <cstdint>
#include <exception>
#include <string>
#include <string_view>
#include <utility>

#include "kxlib/start/single_instance.h"
#include "kxlib/base/ui_hooks.h"

namespace kx {

// Exit codes of the program.
inline constexpr int kExitNormal = 0;
inline constexpr int kExitFatal = 1;
inline constexpr int kExitAlreadyRunning = 2;

// The start-up ends the program; its box has been shown.
class StartupAbort : public std::exception {
 public:
  explicit StartupAbort(int exitCode, std::string folder = {})
      : exitCode_(exitCode), folder_(std::move(folder)) {}
  int ExitCode() const noexcept { return exitCode_; }
  // The folder that could not be created, which the box does not name ("" for other ends).
  const std::string& Folder() const noexcept { return folder_; }
  const char* what() const noexcept override { return "program start aborted"; }

 private:
  int exitCode_;
  std::string folder_;
};

// Shows text in a box of the given kind and ends the start (StartupAbort).
[[noreturn]] void EndProgram(std::string_view text, int exitCode = kExitFatal,
                             BoxKind kind = BoxKind::Confirmation);

// Globals set by KXInit (kx::State().Start); the folders are in kx::State().Path.
struct StartState {
  std::int64_t CTimeBase = 1000000;   // clock ticks per millisecond (ns clock)
  double CTimebasemue = 1000.0;       // clock ticks per microsecond
  bool programmende = false;          // the program is ending
  bool Unterbrechung = false;         // interruption flag for scripts
  double Today = 0;                   // TDateTime of the start day
  bool IDEModus = false;              // never set on this platform
  SingleInstanceLock Apphandle;       // held for the whole run
};

// What the start needs from the process.
struct StartArgs {
  std::string ExeName;     // the executable's full path (native, UTF-8)
  std::string WorkingDir;  // the current folder (native, UTF-8)
  int ParamCount = 0;      // number of command-line parameters
};
// The process's own values: /proc/self/exe, getcwd, argc - 1.
StartArgs ProcessStartArgs(int argc);

// Program name from the executable's path: file name without its last
// extension, UTF-8 to Windows-1252, then checkname; "" when none results.
std::string ProgramNameOf(std::string_view exeName);
// AppPath from the working folder and the executable's folder (Windows-1252):
// the working folder, or the executable's folder when it is the root "/".
std::string ProgramFolder(std::string_view workingDir, std::string_view exeFolder);
// DORuzePath: AppPath without its last "/" and what follows; AppPath itself
// when there is no "/" or fewer than 2 characters remain.
std::string ParentFolder(std::string_view appPath);

// The library initialisation before KXInit: the program's FormatSettings
// from the environment's locale (the settings read by KXInit override
// them), and the user record's fields published as USER.Name,
// USER.Fullname and USER.Profil.
void InitLibrary();
// The 15 steps of the start-up.
void KXInit(const StartArgs& args);
// The start's steps for tools and tests on folder (native; made when
// missing): program name from exeName (native; "PSRUN" when none results),
// folders, Config/VELMORAN.INI with its folder catalogue and passwords, the
// program variables. No single-instance lock and no desktop rule.
void InitProgramFolder(const std::string& exeName, const std::string& folder);
// Finalisation: frees the settings object without writing, releases the lock.
void FinalizeKXInit();

}  // namespace kx
