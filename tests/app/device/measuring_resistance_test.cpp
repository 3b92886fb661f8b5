// The resistance measurements of the automatic measuring dialog: before
// firing against the order's window (which decides whether firing is
// enabled), and after firing (which never takes acceptance away).
#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/device/measuring_fixture.h"

namespace {

// The literal is split after \xDF because a hex escape takes in all hex digits that follow, and
// the "e" of the next word is one.
const std::string kResistanceNotice = "info: Z\xFCnderwiderstand au\xDF" "erhalb der Toleranz";

struct ResistanceBeforeCase {
  const char* name;
  double min, max;                     // the order's window, Ω
  std::optional<std::int32_t> reply;   // mΩ; nothing: no valid reply
  const char* shown;
  bool notice;
  bool firing;                         // ZuendungFrei, btnzuendung and the display enabled
};

// Both limits belong to the window: 1500 and 2500 enable firing, 1499 and 2501 do not. A window of
// 0 to 0 is a real window, so 1 mΩ lies outside it. 0 mΩ is refused even where the window starts
// at 0. Without a reply the substitute 77.7 Ω is shown, with no notice, as nothing was measured.
const ResistanceBeforeCase kResistanceBeforeCases[] = {
    {"atMinimum", 1.5, 2.5, 1500, "1.500", false, true},
    {"atMaximum", 1.5, 2.5, 2500, "2.500", false, true},
    {"belowMinimum", 1.5, 2.5, 1499, "1.499", true, false},
    {"aboveMaximum", 1.5, 2.5, 2501, "2.501", true, false},
    {"zeroWindowAboveZero", 0, 0, 1, "0.001", true, false},
    {"zeroMilliohm", 0, 5, 0, "0.000", true, false},
    {"thousandsGrouped", 0, 2000, 1234567, "1,234.567", false, true},
    {"noReply", 1.5, 2.5, std::nullopt, "77.700", false, false},
};

class ResistanceBefore : public devtest::MeasuringTest,
                         public ::testing::WithParamInterface<ResistanceBeforeCase> {};

TEST_P(ResistanceBefore, WindowDecidesFiring) {
  const ResistanceBeforeCase& c = GetParam();
  auto o = devtest::MeasuringVoltageOrder();
  o.MinWiderstand = c.min;
  o.MaxWiderstand = c.max;
  auto& s = MakeReady(o);
  ASSERT_TRUE(s.Anzeige().Btnmessung);
  ASSERT_FALSE(s.Anzeige().btnzuendung);
  device.measurements.push_back(c.reply);
  std::vector<bool> lampsDuring;
  // Reads the lamps while the device is being waited for, as they change again before Messung()
  // returns. Had the hook not run, the vector would stay empty and the comparison below would
  // fail.
  device.whileWaiting = [&] {
    lampsDuring = {s.Anzeige().LedMLaeuft, s.Anzeige().LedBereit, s.Anzeige().btnzuendung};
  };
  const int pollsBefore = output.pollStarts;
  s.Messung();

  EXPECT_EQ(lampsDuring, (std::vector<bool>{true, false, false}));
  EXPECT_EQ(s.Anzeige().Editzuenderwiderstand, c.shown);
  EXPECT_EQ(mui->lines, c.notice ? std::vector<std::string>{kResistanceNotice} : std::vector<std::string>{});
  EXPECT_EQ(s.ZuendungFrei(), c.firing);
  EXPECT_EQ(s.Anzeige().btnzuendung, c.firing);
  EXPECT_EQ(s.Anzeige().EditzuenderwiderstandEnabled, c.firing);
  // Measuring may be repeated whatever the result, which is the way on when firing stayed
  // disabled.
  EXPECT_TRUE(s.MessungFrei());
  EXPECT_EQ(s.Anzeige().LedKontaktfehler, !c.reply.has_value());
  // Only a missing reply starts the poll again. A value outside the window is still a valid answer
  // from the device.
  EXPECT_EQ(output.pollStarts - pollsBefore, c.reply ? 0 : 1);
  EXPECT_FALSE(s.Anzeige().LedMLaeuft);
  // Stays on even without a reply, although the poll was started; a failed firing, by contrast,
  // leaves it off until the next poll.
  EXPECT_TRUE(s.Anzeige().LedBereit);
  // Firing only when enabled: F3 otherwise calls nothing.
  const std::size_t callsBefore = device.calls.size();
  s.Zuendung();
  EXPECT_EQ(device.calls.size() - callsBefore, c.firing ? 2u : 0u);  // "PZ" and the "M" after
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, ResistanceBefore, ::testing::ValuesIn(kResistanceBeforeCases),
                         [](const auto& info) { return std::string(info.param.name); });

// kontaktfehler is true exactly for the case without a reply; the test relies on this when it
// reads reply at the end.
struct ResistanceAfterCase {
  const char* name;
  std::optional<std::int32_t> reply;
  const char* shown;
  bool notice;
  bool kontaktfehler;
};

// No reply: the substitute 88.8 Ω, the red lamp, a new poll; acceptance stays.
const ResistanceAfterCase kResistanceAfterCases[] = {
    {"inside", 2000, "2.000", false, false},
    {"outside", 3000, "3.000", true, false},
    {"noReply", std::nullopt, "88.800", false, true},
};

class ResistanceAfter : public devtest::MeasuringTest, public ::testing::WithParamInterface<ResistanceAfterCase> {};

TEST_P(ResistanceAfter, ReplacesTheFiringValueAndKeepsAcceptance) {
  const ResistanceAfterCase& c = GetParam();
  auto& s = MakeReadyToFire();
  // The firing itself reports 1800 mΩ, a value no case expects as shown, so a display left at
  // 1.800 would fail the check.
  device.firings.push_back({true, {500, 1800, 0}, true});
  device.measurements.push_back(c.reply);
  const int pollsBefore = output.pollStarts;
  s.Zuendung();
  EXPECT_EQ(s.Anzeige().editzuenderwiderstandnachher, c.shown);
  EXPECT_EQ(mui->lines, c.notice ? std::vector<std::string>{kResistanceNotice} : std::vector<std::string>{});
  EXPECT_EQ(s.Anzeige().LedKontaktfehler, c.kontaktfehler);
  EXPECT_EQ(output.pollStarts - pollsBefore, c.kontaktfehler ? 1 : 0);
  // Acceptance depends on the shot and not on this measurement: neither 3 Ω outside the window nor
  // a missing reply takes it back.
  EXPECT_TRUE(s.Anzeige().okbtn);
  EXPECT_TRUE(s.Ergebnis().Gezuendet);
  // F4 repeats the measurement once the device is ready again.
  if (c.kontaktfehler) {
    // The contact fault armed the poll, so the button for the repeat comes back only with this
    // tick, and the two earlier ones stay off because the shot counts.
    s.PollTick();
    EXPECT_EQ(s.Anzeige().Btnmessennachher, true);
    EXPECT_FALSE(s.Anzeige().Btnmessung || s.Anzeige().btnzuendung);
    // The repeat brings 1900 mΩ, which must replace the substitute 88.8 Ω in the display and in
    // the result, and put out the red lamp.
    device.measurements.push_back(1900);
    s.MessungNachher();
    EXPECT_EQ(s.Anzeige().editzuenderwiderstandnachher, "1.900");
    EXPECT_FALSE(s.Anzeige().LedKontaktfehler);
  }
  EXPECT_TRUE(s.Uebernehmen());
  // The result is in Ω: 3000 mΩ gives 3.0, and after the repeat 1.9 is expected. The reply is read
  // only where there is one.
  EXPECT_DOUBLE_EQ(s.Ergebnis().Zuenderwiderstandnachher, c.kontaktfehler ? 1.9 : *c.reply / 1000.0);
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, ResistanceAfter, ::testing::ValuesIn(kResistanceAfterCases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
