// The outcomes of a firing as the automatic measuring dialog shows them:
// the delay and resistance displays, Gezuendet, the lamps, acceptance,
// whether the poll restarts and whether the resistance after firing is
// measured by itself.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/app/device/measuring_fixture.h"

namespace {

using devtest::FakeFiring;
using station::device::MeasuringDisplay;

struct FiringOutcomeCase {
  const char* name;
  FakeFiring firing;
  const char* delay;  // Editzuendverzoegerung right after the firing
  bool delayEnabled;
  const char* after;  // editzuenderwiderstandnachher right after the firing
  bool afterEnabled;
  bool gezuendet;
  bool zerkannt;
  bool okbtn;
  bool pollRestarts;
  bool measuresAfter;  // the pause and the "M" after firing follow
};

// 340 µs in ms; 1800 mΩ; substitutes 999 ms and 88.8 Ω.
const FiringOutcomeCase kFiringOutcomeCases[] = {
    {"status0", {true, {340, 1800, 0}, true}, "0.34", true, "1.800", true, true, true, true, false, true},
    {"status1", {true, {0, 1800, 1}, true}, "999", false, "1.800", true, false, false, true, false, true},
    {"status2", {true, {340, 0, 2}, true}, "0.34", true, "88.800", false, true, true, true, false, true},
    {"status3", {true, {0, 0, 3}, true}, "999", false, "88.800", false, false, false, false, true, false},
    {"status4", {true, {0, 0, 4}, true}, "999", false, "88.800", false, false, false, false, true, false},
    {"errorReply", {false, {}, true}, "999", false, "88.800", false, false, false, false, true, false},
    {"timeOutOfP", {false, {}, false}, "999", false, "88.800", false, false, false, false, true, false},
};

class FiringOutcomes : public devtest::MeasuringTest, public ::testing::WithParamInterface<FiringOutcomeCase> {};

TEST_P(FiringOutcomes, DisplaysLampsAcceptanceAndWhatFollows) {
  const FiringOutcomeCase& c = GetParam();
  auto& s = MakeReadyToFire();
  ASSERT_TRUE(s.Anzeige().btnzuendung);
  device.firings.push_back(c.firing);
  device.measurements.push_back(2100);  // the resistance after firing, when measured
  MeasuringDisplay atPause;
  output.onDelay = [&] { atPause = s.Anzeige(); };
  const int pollsBefore = output.pollStarts;
  s.Zuendung();

  const MeasuringDisplay& shown = c.measuresAfter ? atPause : s.Anzeige();
  EXPECT_EQ(shown.Editzuendverzoegerung, c.delay);
  EXPECT_EQ(shown.EditzuendverzoegerungEnabled, c.delayEnabled);
  EXPECT_EQ(shown.editzuenderwiderstandnachher, c.after);
  EXPECT_EQ(shown.editzuenderwiderstandnachherEnabled, c.afterEnabled);
  EXPECT_EQ(shown.LedZerkannt, c.zerkannt);
  EXPECT_FALSE(shown.LedZLaeuft);
  EXPECT_EQ(s.Ergebnis().Gezuendet, c.gezuendet);
  EXPECT_EQ(s.Anzeige().okbtn, c.okbtn);
  EXPECT_EQ(s.PollArmed(), c.pollRestarts);
  EXPECT_EQ(output.pollStarts - pollsBefore, c.pollRestarts ? 1 : 0);
  EXPECT_EQ(output.delays.size(), c.measuresAfter ? 1u : 0u);
  const std::vector<std::string> tail(device.calls.end() - (c.measuresAfter ? 2 : 1), device.calls.end());
  const std::vector<std::string> expectedTail =
      c.measuresAfter ? std::vector<std::string>{"PZ", "M"} : std::vector<std::string>{"PZ"};
  EXPECT_EQ(tail, expectedTail);
  if (c.measuresAfter) {
    // Fired phase: only the measurement after firing may be repeated.
    EXPECT_FALSE(s.Anzeige().Btnmessung || s.Anzeige().btnzuendung);
    EXPECT_TRUE(s.Anzeige().Btnmessennachher);
    EXPECT_EQ(s.Anzeige().editzuenderwiderstandnachher, "2.100");
    EXPECT_DOUBLE_EQ(s.Ergebnis().Zuenderwiderstandnachher, 2.1);
    EXPECT_TRUE(s.Anzeige().LedBereit);
  } else {
    // Firing repeated: the flags unchanged, nothing to measure after, not ready until the poll.
    EXPECT_TRUE(s.MessungFrei() && s.ZuendungFrei());
    EXPECT_FALSE(s.NachherFrei() || s.Anzeige().Btnmessennachher || s.Anzeige().LedBereit);
  }
  EXPECT_EQ(s.Uebernehmen(), c.okbtn);
  EXPECT_EQ(output.closed, c.okbtn ? 1 : -1);
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, FiringOutcomes, ::testing::ValuesIn(kFiringOutcomeCases),
                         [](const auto& info) { return std::string(info.param.name); });

class MeasuringAccept : public devtest::MeasuringTest {};

TEST_F(MeasuringAccept, ClosesOnlyInThePhaseFiredAndNotDuringThePause) {
  auto& s = MakeReadyToFire();
  EXPECT_FALSE(s.Uebernehmen());
  output.onDelay = [&] { EXPECT_FALSE(s.Uebernehmen()); };
  s.Zuendung();
  EXPECT_EQ(output.closed, -1);
  ASSERT_TRUE(s.Uebernehmen());
  EXPECT_EQ(output.closed, 1);
  EXPECT_DOUBLE_EQ(s.Ergebnis().Zuendverzoegerung, 0);  // status 0 with delay 0 µs
  EXPECT_TRUE(s.Ergebnis().Gezuendet);
  EXPECT_DOUBLE_EQ(s.Ergebnis().Zuenderwiderstand, 2.0);
}

}  // namespace
