// Device faults in the middle of a series: the second firing's reply is
// lost and the fourth resistance measurement answers with a device error.
// The operator presses the key again once the dialog's readiness poll has
// found the device ready; every shot is stored with what the device did.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <vector>

#include "tests/app/e2e/e2e_fixture.h"
#include "tests/app/e2e/e2e_station_data.h"
#include "tests/app/e2e/e2e_transcript.h"

namespace e2etest {
namespace {

using namespace std::chrono_literals;
using FaultsRecovered = E2eStationTest;

TEST_F(FaultsRecovered, LostFiringReplyAndDeviceErrorAreMeasuredAgain) {
  StartDevsim({"Z@2:drop", "M@4:error=1"});
  std::unique_ptr<E2eChild> phase = StartPhase("faults");
  const std::optional<int> code = phase->Wait(240s);
  const std::string out = phase->Output();
  ASSERT_EQ(code, 0) << out << phase->Errors();
  EXPECT_EQ(LinesStarting(out, "stored "), (std::vector<std::string>{"1", "2", "3", "4", "5"})) << out;
  // Shot 2: the firing again after the lost reply, then the measurement after firing again.
  EXPECT_EQ(LinesStarting(out, "retry "), (std::vector<std::string>{"F3", "F4"})) << out;
  EXPECT_EQ(CheckDatabases(), "");
  StopDevsim();

  const E2eTranscript truth = ReadTranscript(transcript);
  EXPECT_EQ(truth.Faults, (std::vector<std::string>{"Z Z@2:drop", "M M@4:error=1"}));
  // The lost reply's igniter fired all the same: six firings for five shots.
  ASSERT_EQ(truth.Firings.size(), 6u);
  const E2eStationData data = ReadStation(folder, "E2E-002");
  ASSERT_TRUE(data.Working);
  ASSERT_EQ(data.Working->Shots.size(), 5u);
  EXPECT_EQ(UpAndDownFaults(*data.Working), "");
  // Per shot: the firing whose reply counted, and the one whose igniter the
  // resistance before firing was measured on (shot 2's repeated firing met
  // the next igniter, as the device mounts one for every firing).
  struct FaultShotTruth {
    std::size_t counted;
    std::size_t measured;
  };
  const FaultShotTruth expected[] = {{0, 0}, {2, 1}, {3, 3}, {4, 4}, {5, 5}};
  for (std::size_t i = 0; i < 5; ++i) {
    const E2eShot& shot = data.Working->Shots[i];
    SCOPED_TRACE(shot.Messwertnr);
    ASSERT_TRUE(shot.Zuendergebnis);
    EXPECT_EQ(*shot.Zuendergebnis, truth.Firings[expected[i].counted].Fired ? 1 : 0);
    EXPECT_NEAR(shot.Zuenderwiderstand, truth.Firings[expected[i].measured].ResistanceMilliohm / 1000.0, 1e-9);
  }
}

}  // namespace
}  // namespace e2etest
