// Device faults in the middle of a series, through the real test frame and
// the simulator's fault rules. After a firing without a valid reply the
// dialog asks before it fires again (the driver confirms once per shot and
// abandons the shot the second time); every shot is stored with what the
// device did to the specimen fired for it, and every unanswered firing is
// in the message log.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <map>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "tests/app/e2e/e2e_fixture.h"
#include "tests/app/e2e/e2e_station_data.h"
#include "tests/app/e2e/e2e_transcript.h"

namespace e2etest {
namespace {

using namespace std::chrono_literals;
using FaultsRecovered = E2eStationTest;

// The message log's entry of an unanswered firing, UTF-8.
const std::string kUnansweredFiring = "Z\xC3\xBCndung ohne g\xC3\xBCltige Antwort: Auftrag E2E-002, Messwert ";

// How many times the message log files of the folder hold text.
int LogEntries(const std::filesystem::path& folder, const std::string& text) {
  int count = 0;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(folder / "Log", ec)) {
    if (entry.path().extension() != ".Log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    const std::string log = all.str();
    for (std::size_t at = log.find(text); at != std::string::npos; at = log.find(text, at + 1)) ++count;
  }
  return count;
}

TEST_F(FaultsRecovered, LostFiringReplyAndDeviceErrorAreMeasuredAgain) {
  StartDevsim({"Z@2:drop", "M@4:error=1"});
  std::unique_ptr<E2eChild> phase = StartPhase("faults");
  const std::optional<int> code = phase->Wait(240s);
  const std::string out = phase->Output();
  ASSERT_EQ(code, 0) << out << phase->Errors();
  EXPECT_EQ(LinesStarting(out, "stored "), (std::vector<std::string>{"1", "2", "3", "4", "5"})) << out;
  // Shot 2: fired again only after the question was confirmed; then the
  // measurement after firing again.
  EXPECT_EQ(LinesStarting(out, "confirm "), std::vector<std::string>{"2"}) << out;
  EXPECT_EQ(LinesStarting(out, "ask "),
            std::vector<std::string>{"Erneut z\xC3\xBCnden? Der vorige Pr\xC3\xBC" "fling kann bereits gez\xC3\xBCndet haben."})
      << out;
  EXPECT_EQ(LinesStarting(out, "retry "), (std::vector<std::string>{"F3", "F4"})) << out;
  EXPECT_EQ(CheckDatabases(), "");
  EXPECT_EQ(LogEntries(folder, kUnansweredFiring + "2,"), 1);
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

struct FaultTableCase {
  const char* name;
  std::vector<std::string> rules;
  std::optional<std::vector<std::string>> confirms;  // the shots fired again; unchecked when none
};

const FaultTableCase kFaultTableCases[] = {
    {"none", {}, std::vector<std::string>{}},
    {"double", {"Z@2:double"}, std::vector<std::string>{}},
    {"stale", {"Z@3:stale"}, std::vector<std::string>{"3"}},
    {"corrupt", {"Z@*:corrupt"}, std::nullopt},
    {"drop", {"Z@2:drop"}, std::vector<std::string>{"2"}},
    {"slow", {"Z@2:slow=20000"}, std::vector<std::string>{"2"}},
    {"unplug", {"Z@3:unplug=3000"}, std::vector<std::string>{"3"}},
    {"garbage", {"M@2:garbage=4096"}, std::vector<std::string>{}},
    {"split", {"Z@*:split=400"}, std::vector<std::string>{}},
    {"bytewise", {"Z@*:bytewise"}, std::vector<std::string>{}},
};

class FaultTable : public E2eStationTest, public ::testing::WithParamInterface<FaultTableCase> {};

TEST_P(FaultTable, StoredOutcomesAreTheDevicesAndNoSpecimenIsFiredUnasked) {
  const FaultTableCase& c = GetParam();
  StartDevsim(c.rules);
  std::unique_ptr<E2eChild> phase = StartPhase("faults");
  const std::optional<int> code = phase->Wait(280s);
  const std::string out = phase->Output();
  ASSERT_EQ(code, 0) << out << phase->Errors();
  EXPECT_EQ(CheckDatabases(), "");
  StopDevsim();

  const std::vector<std::string> stored = LinesStarting(out, "stored ");
  const std::vector<std::string> fires = LinesStarting(out, "fire ");
  const std::vector<std::string> confirms = LinesStarting(out, "confirm ");
  const std::vector<std::string> abandons = LinesStarting(out, "abandon ");
  if (c.confirms) {
    EXPECT_EQ(confirms, *c.confirms) << out;
    EXPECT_TRUE(abandons.empty()) << out;
    EXPECT_EQ(stored, (std::vector<std::string>{"1", "2", "3", "4", "5"})) << out;
  }
  // Every firing the device received came from a key press, and a shot is
  // fired more than once only after a confirmed question.
  const E2eTranscript truth = ReadTranscript(transcript);
  ASSERT_EQ(fires.size(), truth.FireCommands.size()) << out;
  std::map<std::string, std::size_t> lastFiring;
  for (std::size_t i = 0; i < fires.size(); ++i) lastFiring[fires[i]] = i;
  for (const auto& [shot, last] : lastFiring) {
    SCOPED_TRACE("shot " + shot);
    const auto count = [&](const std::vector<std::string>& lines) { return std::count(lines.begin(), lines.end(), shot); };
    EXPECT_EQ(count(fires), 1 + count(confirms));
  }
  // Every unanswered firing is in the message log: each one was followed by
  // a confirmation or by abandoning the shot.
  EXPECT_EQ(LogEntries(folder, kUnansweredFiring), static_cast<int>(confirms.size() + abandons.size()));

  // Nothing stored is lost, and each stored outcome is the device's for the
  // specimen fired last for that shot.
  const E2eStationData data = ReadStation(folder, "E2E-002");
  ASSERT_TRUE(data.Working);
  const std::vector<E2eShot>& shots = data.Working->Shots;
  ASSERT_EQ(shots.size(), stored.size()) << out;
  EXPECT_EQ(UpAndDownFaults(*data.Working), "");
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const std::string number = std::to_string(shots[i].Messwertnr);
    SCOPED_TRACE("shot " + number);
    EXPECT_EQ(stored[i], number);
    ASSERT_TRUE(shots[i].Zuendergebnis);
    ASSERT_EQ(lastFiring.count(number), 1u);
    const std::optional<E2eFiring>& firing = truth.FireCommands[lastFiring[number]].Firing;
    ASSERT_TRUE(firing);
    EXPECT_EQ(*shots[i].Zuendergebnis, firing->Fired ? 1 : 0);
  }
}

INSTANTIATE_TEST_SUITE_P(FaultsRecovered, FaultTable, ::testing::ValuesIn(kFaultTableCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2etest
