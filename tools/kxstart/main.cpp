// kxstart: the library's start in main() order, headless, for tests and
// for trying a settings folder by hand. Steered by the environment, since a
// command-line parameter changes what the start does (a second copy runs):
//   KXSTART_ACTION=exit    end at once (default)
//   KXSTART_ACTION=vars    print every program variable as name=value (UTF-8)
//   KXSTART_ACTION=hold:N  print "holding", keep running for N seconds
// Exit code: 0 normal end, 1 fatal start-up error, 2 already running.
#include <charconv>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <string>
#include <string_view>
#include <thread>

#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/settings/program_vars.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace {

void PrintVars() {
  const kx::ProgramVars& vars = kx::State().Vars;
  std::string out;
  for (int i = 0; i < vars.Count(); ++i) {
    std::string value;
    try {
      value = vars.Entry(i).Value.AsString();
    } catch (const rtl::Exception&) {
      value.clear();  // a value without a text form (an object)
    }
    out += rtl::cp1252ToUtf8(vars.Name(i) + "=" + value);
    out += '\n';
  }
  std::fwrite(out.data(), 1, out.size(), stdout);
  std::fflush(stdout);
}

// Runs the action; returns the exit code.
int RunAction(std::string_view action) {
  if (action.empty() || action == "exit") return kx::kExitNormal;
  if (action == "vars") {
    PrintVars();
    return kx::kExitNormal;
  }
  if (action.starts_with("hold:")) {
    const std::string_view number = action.substr(5);
    unsigned seconds = 0;
    const auto [end, ec] = std::from_chars(number.data(), number.data() + number.size(), seconds);
    if (ec == std::errc() && end == number.data() + number.size()) {
      std::fputs("holding\n", stdout);  // the start is done; tests wait for this line
      std::fflush(stdout);
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      return kx::kExitNormal;
    }
  }
  std::fputs("kxstart: unknown KXSTART_ACTION\n", stderr);
  return kx::kExitFatal;
}

}  // namespace

int main(int argc, char** /*argv*/) {
  int exitCode = kx::kExitNormal;
  try {
    kx::InitLibrary();
    kx::KXInit(kx::ProcessStartArgs(argc));
    const char* action = std::getenv("KXSTART_ACTION");
    exitCode = RunAction(action != nullptr ? action : "");
  } catch (const kx::StartupAbort& abort) {
    exitCode = abort.ExitCode();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "kxstart: %s\n", rtl::cp1252ToUtf8(e.what()).c_str());
    exitCode = kx::kExitFatal;
  }
  kx::FinalizeKXInit();
  return exitCode;
}
