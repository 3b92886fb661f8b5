// The script host: engine, console store, named objects, the calling
// protocol and the script-file lookup.
#include "kxlib/scripting/script_host.h"

#include <filesystem>

#include "dataset/dataset.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/scripting/script_error_text.h"
#include "kxlib/scripting/script_support_ini.h"
#include "rtl/encoding.h"
#include "rtl/file_system.h"
#include "script/errors.h"

namespace kx {

// Sets up the shared engine, adds print to its system library and runs single routines from script
// files. CallScriptRoutine loads, compiles and executes in that order. When the run throws, it
// cancels open edits in the datasets gathered by AddDataSet before passing the error on.
// ResolveScriptFile stands apart and turns a name into a script path.
KXLIB_ScriptHost::KXLIB_ScriptHost() : engine_(std::make_unique<script::PascalEngine>()) {
  engine_->SetShortBooleanEval(true);
  engine_->SetIniFileProvider(KXIniFileProvider());
  script::TatScripterLibrary* sys = engine_->FindLibrary("TatSystemLibrary");
  if (sys == nullptr) throw rtl::Exception("The script engine has no system library");
  // The lambda keeps this, so the host must stay at its address as long as the engine can call
  // print.
  sys->DefineMethod("print", 1, script::ResultKind::None,
                    [this](script::CallContext& c) {
                      console_.push_back(c.ArgText(0));
                      if (OnPrint) OnPrint(console_.back());
                    });
}

KXLIB_ScriptHost::~KXLIB_ScriptHost() = default;

void KXLIB_ScriptHost::AddObject(std::string_view name, script::ObjectRef object) {
  engine_->AddObject(name, object);
}

script::ObjectRef KXLIB_ScriptHost::AddDataSet(std::string_view name, ds::TDataSet& dataSet) {
  const script::ObjectRef ref = engine_->HostObject(&dataSet, "TDataSet");
  engine_->AddObject(name, ref);
  // A dataset added under a second name gets that name too, but is listed once for cancelling.
  for (ds::TDataSet* d : dataSets_) {
    if (d == &dataSet) return ref;
  }
  dataSets_.push_back(&dataSet);
  return ref;
}

script::Value KXLIB_ScriptHost::CallScriptRoutine(const std::string& path, std::string_view routine) {
  // If reading the file throws, the engine is left with an empty source instead of the previous
  // script.
  engine_->SetSourceCode(std::string());
  engine_->SetSourceCode(rtl::readTextFile(std::filesystem::path(NativePath(path))));
  engine_->Compile();
  if (!engine_->Compiled()) return script::Value();
  // The destructor clears the name on return and on a throw alike.
  struct Running {
    std::string& name;
    ~Running() { name.clear(); }
  } running{runningScript_};
  runningScript_ = path.substr(path.find_last_of("/\\") + 1);
  try {
    return engine_->ExecuteSubroutine(routine);
  } catch (const script::EScriptRuntimeError& e) {
    CancelPendingChanges();
    throw EScriptRunError(path, e);
  } catch (...) {
    CancelPendingChanges();
    throw;
  }
}

void KXLIB_ScriptHost::CancelPendingChanges() {
  for (ds::TDataSet* d : dataSets_) {
    // Each dataset has its own try, so one failing Cancel does not keep the rest from being
    // cancelled.
    try {
      if (d->State() == ds::dsInsert || d->State() == ds::dsEdit) d->Cancel();
    } catch (const std::exception&) {
      // The run's own error is the one the caller reports.
    }
  }
}

namespace {

// A name taken from data that may stand for a file in a folder.
bool IsPlainName(std::string_view name) {
  // Two dots are refused anywhere, so "a..b" fails as well as "..".
  if (name.empty() || name == "." || name.find("..") != std::string_view::npos) return false;
  for (const char ch : name) {
    // Where char is signed, an umlaut would be negative and count as below 0x20 without this cast.
    const auto u = static_cast<unsigned char>(ch);
    if (ch == '/' || ch == '\\' || u < 0x20 || u == 0x7F) return false;
  }
  return true;
}

}  // namespace

std::string ResolveScriptFile(std::string_view name) {
  if (!IsPlainName(name)) return {};
  const std::string folder = rtl::ToSlashes(State().Path.Scriptspath);
  if (folder.empty()) return {};
  return FindFileIgnoringCase(folder, std::string(name) + ".psc");
}

}  // namespace kx
