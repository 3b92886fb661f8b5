// The end-to-end stage; the programs' paths come from the build.
#include "tests/app/e2e/e2e_fixture.h"

#include <signal.h>
#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <system_error>

#include "kxlib/settings/ini_file.h"

namespace e2etest {

namespace {

using namespace std::chrono_literals;

// Under the sanitizers every program starts and runs several times slower.
constexpr auto kE2eStartLimit = 120s;

}  // namespace

void E2eStationTest::SetUp() {
  std::string pattern = (std::filesystem::temp_directory_path() / "station-e2e.XXXXXX").string();
  // mkdtemp replaces the X's in place, so pattern holds the real directory name only after this
  // call.
  ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
  root = pattern;
  folder = root / "station";
  transcript = root / "devsim.jsonl";
  std::filesystem::create_directories(folder);
  // The same path goes to station-init, into the "Port" setting and, through StartDevsim, to the
  // simulator's --link; all three must agree for the program to reach the simulator.
  const std::string port = (folder / "devsim.port").string();
  const auto [code, out] = E2eRun(folder, {E2E_STATION_INIT, folder.string(), "--simulator-port", port, "--passwords"},
                                  root / "init.out", "chef\nweg\n");
  ASSERT_EQ(code, 0) << out;
  // Runs after station-init, and skip_existing lets the files it made win over installed ones of
  // the same name.
  std::filesystem::copy(E2E_INSTALL_DIR, folder,
                        std::filesystem::copy_options::recursive | std::filesystem::copy_options::skip_existing);
  kx::IniFile settings(folder / "Config" / "VELMORAN.INI");
  settings.WriteString("Programm", "MGKennung", "K1");
  settings.WriteString("Messgeraet", "Port", port);
  settings.WriteString("SYSTEMPARAMETER", "Zeitverzoegerung_widerstandmessennachher", "0");
  settings.WriteString("PATH", "CommonAppPath", (folder / "Log").string());
  settings.UpdateFile();
}

void E2eStationTest::TearDown() {
  // The simulator goes first, since its output and transcript lie under root, which is removed
  // below. After a failure the whole tree stays for inspection and its path is printed.
  devsim.reset();
  if (HasFailure()) {
    std::printf("kept %s\n", root.c_str());
    return;
  }
  std::error_code ec;
  // The error_code overload keeps a failed removal from throwing out of TearDown.
  std::filesystem::remove_all(root, ec);
}

void E2eStationTest::StartDevsim(const std::vector<std::string>& faults) {
  std::vector<std::string> args{E2E_DEVSIM,   "--prefix", "K1", "--seed", "42", "--threshold", "lognormal:5000:0.05",
                                "--r0",       "2000",     "--r-sd", "30", "--transcript", transcript.string(),
                                "--link",     (folder / "devsim.port").string()};
  // Each rule gets its own --fault option, in the order given.
  for (const std::string& rule : faults) {
    args.push_back("--fault");
    args.push_back(rule);
  }
  devsim = std::make_unique<E2eChild>(root, args, root / "devsim.out");
  // A failed ASSERT leaves only this helper; the calling test runs on unless it checks
  // HasFatalFailure().
  ASSERT_TRUE(devsim->WaitForLineStarting("READY ", kE2eStartLimit)) << devsim->Errors();
}

void E2eStationTest::StopDevsim() {
  if (devsim == nullptr) return;
  devsim->Signal(SIGTERM);
  // Exit code 0 is expected, so the simulator has to handle SIGTERM and finish in order. EXPECT
  // lets the test go on to its other checks.
  EXPECT_EQ(devsim->Wait(kE2eStartLimit), 0) << devsim->Errors();
}

std::unique_ptr<E2eChild> E2eStationTest::StartPhase(const std::string& phase) {
  // With a parameter the program starts beside another copy (the suites run in parallel).
  return std::make_unique<E2eChild>(folder, std::vector<std::string>{E2E_DRIVER, "e2e", phase, "ctest"},
                                    root / ("phase-" + phase + ".out"));
}

std::string E2eStationTest::CheckDatabases() {
  std::string faults;
  // A fault in the first file doesn't stop the check of the second; the result joins the reports
  // of both.
  for (const char* file : {"Data/KTVDB.UDB", "Archiv/KTVArchiv.UDB"}) {
    const auto [code, out] = E2eRun(folder, {E2E_UDBTOOL, "check", file}, root / "check.out");
    if (code != 0) faults += std::string(file) + ": " + out;
  }
  return faults;
}

std::vector<std::string> E2eStationTest::LinesStarting(const std::string& output, const std::string& prefix) {
  std::vector<std::string> found;
  for (const std::string& line : E2eLines(output))
    if (line.starts_with(prefix)) found.push_back(line.substr(prefix.size()));
  return found;
}

// Follows the level from shot to shot and returns at the first break. With Startwert 5.0 and
// Schrittweite 0.25, a fire at level 0 demands level -1 and 4.75 next; a no-fire there leads back
// to level 0 and 5.0.
std::string E2eStationTest::UpAndDownFaults(const E2eOrder& order) {
  int level = 0;
  for (std::size_t i = 0; i < order.Shots.size(); ++i) {
    const E2eShot& shot = order.Shots[i];
    const std::string where = "shot " + std::to_string(shot.Messwertnr) + ": ";
    if (shot.Messwertnr != static_cast<int>(i) + 1) return where + "out of sequence";
    if (shot.Regelstufe != level) return where + "level " + std::to_string(shot.Regelstufe) + ", not " + std::to_string(level);
    // The tolerance absorbs floating-point rounding in the product and sum.
    if (std::abs(shot.Regelparameter - (order.Startwert + level * order.Schrittweite)) > 1e-9)
      return where + "stimulus " + std::to_string(shot.Regelparameter);
    // Number, level and stimulus of this shot have been checked by now; without a result the next
    // level can't be derived.
    if (!shot.Zuendergebnis) break;
    level += *shot.Zuendergebnis > 0 ? -1 : 1;
  }
  return {};
}

}  // namespace e2etest
