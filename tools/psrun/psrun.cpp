// psrun: runs a Pascal script from the command line (tests and diagnosis)
// with the in-house library loaded as the program loads it, but without
// windows. The library is initialised on a program folder (--program-dir,
// else a fresh temporary folder in TMPDIR or /tmp, removed at exit); a
// catalogue folder that cannot be created is named on standard error;
// --dataset makes a named dataset from a file (all of them form the data
// module "PsrunData", so reports find them); --scripts runs a routine of
// a script found by name through the program's calling protocol. `print` writes a line to standard
// output, the library's messages and dialogs write lines to standard error
// and take their answers from --answer in order; a report preview or
// designer writes one line to standard error (as does the reason of a
// report routine that answers false), and --prepared-out saves the
// previewed pages to a file. Texts cross the process
// edge as UTF-8. A run-time error names script file, routine and line.
// --timeout stops the script after that many seconds, SIGTERM and SIGINT
// stop it at once; either way its finally parts run before psrun ends.
// Exit codes: 0 done, 1 compile or run-time error or a missing script,
// 2 bad usage or a bad dataset file, 3 stopped by --timeout, 128 + the
// signal's number after SIGTERM or SIGINT.
#include <stdlib.h>

#include <charconv>
#include <cstdlib>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <vector>

#include "console_report_ui.h"
#include "console_ui.h"
#include "csv_dataset.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/settings/folder_catalogue.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/base/screen.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/start/rights.h"
#include "kxlib/scripting/script_error_text.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/settings/settings.h"
#include "report/report_state.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "rtl/strutils.h"
#include "script/errors.h"
#include "stop_signals.h"

namespace {

using psrun::WriteLine;

script::Value ParseArg(const std::string& utf8) {
  const char* b = utf8.data();
  const char* e = b + utf8.size();
  std::int64_t i = 0;
  auto ri = std::from_chars(b, e, i);
  if (!utf8.empty() && ri.ec == std::errc() && ri.ptr == e) return script::Value(i);
  if (utf8.find('.') != std::string::npos) {
    double d = 0;
    auto rd = std::from_chars(b, e, d);
    if (rd.ec == std::errc() && rd.ptr == e) return script::Value(d);
  }
  if (rtl::SameText(utf8, "True")) return script::Value(true);
  if (rtl::SameText(utf8, "False")) return script::Value(false);
  return script::Value(rtl::utf8ToCp1252(utf8));
}

int Usage(const std::string& reason) {
  WriteLine(stderr, "error: " + reason);
  std::fputs(
      "usage: psrun [--program-dir DIR] [--dataset NAME=FILE.csv]... [--answer V]... [--prepared-out FILE]\n"
      "             [--timeout SECONDS] (FILE.psc [ROUTINE [ARG...]] | --scripts DIR NAME ROUTINE)\n",
      stderr);
  return 2;
}

// Where the temporary folder is made: the system's, or /tmp with a warning
// when TMPDIR names no folder.
std::filesystem::path TempBase() {
  const char* env = std::getenv("TMPDIR");
  std::error_code ec;
  if (env != nullptr && *env != '\0' && !std::filesystem::is_directory(env, ec)) {
    WriteLine(stderr, "warning: TMPDIR folder \"" + rtl::utf8ToCp1252(env) + "\" not found, using /tmp");
    return "/tmp";
  }
  std::filesystem::path base = std::filesystem::temp_directory_path(ec);
  return ec ? std::filesystem::path("/tmp") : base;
}

// A folder made for this run, removed with everything in it at exit.
class TempFolder {
 public:
  TempFolder() {
    std::string pattern = (TempBase() / "psrun.XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) throw rtl::Exception("cannot create a temporary folder");
    path_ = pattern;
  }
  ~TempFolder() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;
  const std::filesystem::path& Path() const { return path_; }

 private:
  std::filesystem::path path_;
};

struct Options {
  std::vector<std::string> rest;
  std::string programDir;
  std::string scriptsDir;
  std::string preparedOut;  // native
  bool scripts = false;
  unsigned timeout = 0;  // seconds, 0 for none
  std::vector<std::pair<std::string, std::string>> dataSets;  // name (Windows-1252), file (native)
};

int ReportScriptError(const script::EScriptError& e) {
  std::fflush(stdout);
  WriteLine(stderr, "error at line " + std::to_string(e.Line()) + ", column " + std::to_string(e.Col()) + ": " +
                        e.Message());
  return 1;
}

// A run-time error by its place: "error: <file>, <routine>, Zeile <n>: <text>".
int ReportRunError(const std::string& text) {
  std::fflush(stdout);
  WriteLine(stderr, "error: " + text);
  return 1;
}

int Run(const Options& opt, const std::string& exeName, const std::shared_ptr<psrun::Answers>& answers) {
  if (opt.rest.empty()) return Usage(opt.scripts ? "no script name given" : "no script file given");
  if (opt.scripts && opt.rest.size() != 2) return Usage("--scripts needs a script name and a routine");

  std::string source;
  if (!opt.scripts) {
    try {
      source = rtl::readTextFile(opt.rest[0]);
    } catch (const rtl::Exception& e) {
      return Usage(e.Message());
    }
  }

  std::unique_ptr<TempFolder> temp;
  std::filesystem::path appPath = opt.programDir;
  if (opt.programDir.empty()) {
    temp = std::make_unique<TempFolder>();
    appPath = temp->Path() / "prog";  // the parent's neighbours stay inside the temporary folder
  }
  kx::SetUi(std::make_shared<psrun::ConsoleKxUi>(answers));
  try {
    kx::InitProgramFolder(exeName, appPath.string());
  } catch (const kx::StartupAbort& e) {
    if (!e.Folder().empty()) WriteLine(stderr, "error: " + std::string(rtl::msg::SCannotCreateDir) + ": " + e.Folder());
    kx::FinalizeKXInit();
    return e.ExitCode();
  }
  if (opt.scripts) {
    kx::Folders& path = kx::State().Path;
    path.Scriptspath = rtl::utf8ToCp1252(std::filesystem::absolute(opt.scriptsDir).lexically_normal().string());
    kx::SetzeWert("PATH.Scriptspath", rtl::Variant(path.Scriptspath), 1, 0);
  }

  report::State().SetUi(std::make_unique<psrun::ConsoleReportUi>(opt.preparedOut));
  kx::State().OnReportError = [](const std::string& text) { WriteLine(stderr, "report: " + text); };
  // The datasets outlive the host that names them.
  kx::TDataModule dataModule;
  dataModule.SetName("PsrunData");
  std::vector<ds::TMemDataSet*> dataSets;
  for (const auto& [name, file] : opt.dataSets) {
    try {
      std::unique_ptr<ds::TMemDataSet> loaded = psrun::LoadCsvDataSet(file, name);
      loaded->SetName(name);
      dataSets.push_back(&static_cast<ds::TMemDataSet&>(dataModule.Adopt(std::move(loaded))));
    } catch (const psrun::CsvError& e) {
      const std::string where = rtl::utf8ToCp1252(file) + (e.Line() > 0 ? ":" + std::to_string(e.Line()) : "");
      WriteLine(stderr, "error: " + where + ": " + e.what());
      kx::FinalizeKXInit();
      return 2;
    }
  }

  int code = 0;
  {
    kx::ap_ImportKXImport();
    kx::KXLIB_ScriptHost host;
    script::PascalEngine& engine = host.PascalScripter();
    psrun::ConsoleScriptUi ui(answers);
    engine.SetScriptUi(&ui);
    engine.FindLibrary("TatSystemLibrary")
        ->DefineMethod("print", 1, script::ResultKind::None,
                       [](script::CallContext& c) { WriteLine(stdout, c.ArgText(0)); });
    for (std::size_t k = 0; k < dataSets.size(); ++k) host.AddDataSet(opt.dataSets[k].first, *dataSets[k]);
    psrun::InstallStopSignals(engine.StopFlag(), opt.timeout);
    try {
      if (opt.scripts) {
        const std::string name = rtl::utf8ToCp1252(opt.rest[0]);
        const std::string file = kx::ResolveScriptFile(name);
        if (file.empty()) {
          WriteLine(stderr, "error: script \"" + name + "\" not found");
          code = 1;
        } else {
          const std::string routine = rtl::utf8ToCp1252(opt.rest[1]);
          const script::Value result = host.CallScriptRoutine(file, routine);
          if (engine.Compiled() && engine.RoutineIsFunction(routine)) WriteLine(stdout, "result: " + result.ToText());
        }
      } else {
        engine.SetSourceCode(std::move(source));
        engine.Compile();
        if (opt.rest.size() == 1) {
          engine.Execute();
        } else {
          const std::string routine = rtl::utf8ToCp1252(opt.rest[1]);
          std::vector<script::Value> args;
          for (std::size_t k = 2; k < opt.rest.size(); ++k) args.push_back(ParseArg(opt.rest[k]));
          const script::Value result = engine.ExecuteSubroutine(routine, std::move(args));
          if (engine.RoutineIsFunction(routine)) WriteLine(stdout, "result: " + result.ToText());
        }
      }
    } catch (const kx::EScriptRunError& e) {
      code = ReportRunError(e.what());
    } catch (const script::EScriptRuntimeError& e) {
      code = ReportRunError(kx::ScriptErrorText(rtl::utf8ToCp1252(opt.rest[0]), e));
    } catch (const script::EScriptError& e) {
      code = ReportScriptError(e);
    } catch (const std::exception& e) {
      std::fflush(stdout);
      WriteLine(stderr, std::string("error: ") + e.what());
      code = 1;
    }
    psrun::RemoveStopSignals();
  }
  if (psrun::TimedOut()) {
    WriteLine(stderr, "psrun: stopped after " + std::to_string(opt.timeout) + " s");
    code = 3;
  } else if (psrun::TerminationSignal() != 0) {
    code = 128 + psrun::TerminationSignal();
  }
  kx::State().KxFr4.reset();
  report::ResetState();
  kx::FinalizeKXInit();
  return code;
}

}  // namespace

int main(int argc, char** argv) {
  auto answers = std::make_shared<psrun::Answers>();
  Options opt;
  for (int k = 1; k < argc; ++k) {
    const std::string_view a = argv[k];
    const bool hasValue = k + 1 < argc;
    if (a == "--answer") {
      if (!hasValue) return Usage("--answer needs a value");
      answers->Add(rtl::utf8ToCp1252(argv[++k]));
    } else if (a == "--program-dir") {
      if (!hasValue || argv[k + 1][0] == '\0') return Usage("--program-dir needs a folder");
      opt.programDir = argv[++k];
    } else if (a == "--scripts") {
      if (!hasValue || argv[k + 1][0] == '\0') return Usage("--scripts needs a folder");
      opt.scripts = true;
      opt.scriptsDir = argv[++k];
    } else if (a == "--timeout") {
      unsigned seconds = 0;
      const char* v = hasValue ? argv[k + 1] : "";
      const char* end = v + std::char_traits<char>::length(v);
      const auto r = std::from_chars(v, end, seconds);
      if (!hasValue || r.ec != std::errc() || r.ptr != end || seconds == 0)
        return Usage("--timeout needs a whole number of seconds above 0");
      opt.timeout = seconds;
      ++k;
    } else if (a == "--prepared-out") {
      if (!hasValue || argv[k + 1][0] == '\0') return Usage("--prepared-out needs a file");
      opt.preparedOut = argv[++k];
    } else if (a == "--dataset") {
      if (!hasValue) return Usage("--dataset needs NAME=FILE");
      const std::string spec = argv[++k];
      const std::size_t eq = spec.find('=');
      if (eq == std::string::npos || eq == 0 || eq + 1 == spec.size())
        return Usage("--dataset needs NAME=FILE, not " + rtl::utf8ToCp1252(spec));
      opt.dataSets.emplace_back(rtl::utf8ToCp1252(spec.substr(0, eq)), spec.substr(eq + 1));
    } else if (a.size() > 2 && a.substr(0, 2) == "--") {
      return Usage("unknown option " + rtl::utf8ToCp1252(a));
    } else {
      opt.rest.emplace_back(a);
    }
  }
  try {
    return Run(opt, kx::ProcessStartArgs(argc).ExeName, answers);
  } catch (const std::exception& e) {
    WriteLine(stderr, std::string("error: ") + e.what());
    return 1;
  }
}
