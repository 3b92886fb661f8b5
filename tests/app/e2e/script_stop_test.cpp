// A control script that never ends holds the program at 100 % CPU; SIGTERM
// stops the script and ends the program within 2 s, and every shot stored
// before is still there.
#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "tests/app/e2e/e2e_fixture.h"
#include "tests/app/e2e/e2e_station_data.h"

namespace e2etest {
namespace {

using namespace std::chrono_literals;
using ScriptStop = E2eStationTest;

TEST_F(ScriptStop, SigtermDuringAnEndlessControlScriptEndsTheProgramWithTheShotsKept) {
  StartDevsim();
  std::unique_ptr<E2eChild> phase = StartPhase("endless");
  ASSERT_TRUE(phase->WaitForLine("endless", 240s)) << phase->Output() << phase->Errors();
  std::this_thread::sleep_for(500ms);  // inside the loop by now
  const auto sent = std::chrono::steady_clock::now();
  phase->Signal(SIGTERM);
  const std::optional<int> code = phase->Wait(10s);
  const auto took = std::chrono::steady_clock::now() - sent;
  ASSERT_TRUE(code) << phase->Output() << phase->Errors();
  EXPECT_EQ(*code, 0) << phase->Output() << phase->Errors();
  EXPECT_LT(took, 2s);
  const std::string out = phase->Output();
  EXPECT_EQ(LinesStarting(out, "stored "), (std::vector<std::string>{"1", "2", "3"})) << out;
  EXPECT_EQ(LinesStarting(out, "error "), std::vector<std::string>{}) << out;
  EXPECT_EQ(CheckDatabases(), "");
  const E2eStationData data = ReadStation(folder, "E2E-003");
  ASSERT_TRUE(data.Working);
  ASSERT_EQ(data.Working->Shots.size(), 3u);
  for (const E2eShot& shot : data.Working->Shots) EXPECT_TRUE(shot.Zuendergebnis) << shot.Messwertnr;
}

}  // namespace
}  // namespace e2etest
