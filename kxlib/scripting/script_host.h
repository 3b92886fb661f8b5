// KXLIB_ScriptHost: the program's one script engine and the calling protocol
// every caller follows (load a script file, compile, run one routine). The
// host adds `print` (into a console line store the editor shows later),
// keeps the named objects and, after a failed run, cancels the pending
// insert or edit of the datasets it named, so a half-filled record is never
// posted by the next navigation. Import libraries must be registered
// (ap_ImportKXImport) before the host is made: the engine loads them then.
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "script/engine.h"

namespace ds {
class TDataSet;
}

namespace kx {

class KXLIB_ScriptHost {
 public:
  KXLIB_ScriptHost();
  ~KXLIB_ScriptHost();
  KXLIB_ScriptHost(const KXLIB_ScriptHost&) = delete;
  KXLIB_ScriptHost& operator=(const KXLIB_ScriptHost&) = delete;

  // The engine every caller and the editor share.
  script::PascalEngine& PascalScripter() { return *engine_; }

  // Lines written by `print`, kept until ClearConsole.
  const std::vector<std::string>& ConsoleLines() const { return console_; }
  void ClearConsole() { console_.clear(); }
  // Called with each line `print` adds, after it is stored.
  std::function<void(const std::string& line)> OnPrint;

  // Makes a program object visible to scripts under name.
  void AddObject(std::string_view name, script::ObjectRef object);
  // A program dataset under name (class TDataSet); its pending insert or
  // edit is cancelled when a routine run by CallScriptRoutine fails.
  script::ObjectRef AddDataSet(std::string_view name, ds::TDataSet& dataSet);

  // Clears and loads the source from path, compiles and runs routine.
  // Unassigned when the compile left Compiled false. A run that fails
  // cancels the named datasets' pending changes, then throws
  // EScriptRunError, whose text names the script, routine and line.
  script::Value CallScriptRoutine(const std::string& path, std::string_view routine);
  // The file name (without folder) of the script CallScriptRoutine is
  // running; empty otherwise.
  const std::string& RunningScript() const { return runningScript_; }

 private:
  void CancelPendingChanges();

  std::unique_ptr<script::PascalEngine> engine_;
  std::vector<std::string> console_;
  std::string runningScript_;
  std::vector<ds::TDataSet*> dataSets_;  // program-owned, outlive the host's use
};

// The script file of a script name: name + ".psc" in Scriptspath (found
// ignoring case). Empty when missing or when name is not a plain name.
std::string ResolveScriptFile(std::string_view name);

}  // namespace kx
