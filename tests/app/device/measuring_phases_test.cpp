// The phases of the automatic measuring dialog: which buttons the device's
// readiness enables, an order without resistance measurement, and handlers
// that start nothing while another talks to the device.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "tests/app/device/measuring_fixture.h"

namespace {

using PhaseCalls = std::vector<std::string>;

// The first two differ only in the order and have not fired; the other two are reached by a firing
// whose result, or whose measurement afterwards, arms the poll again.
enum class PhaseSetup { ResistanceFirst, FiringOnly, FiringRepeated, FiredAfterContactFault };

struct ReadyPhaseCase {
  const char* name;
  PhaseSetup setup;
  bool messung, zuendung, nachher;  // the buttons the first "ready" enables
};

// A firing that did not count gives back both earlier buttons. Once the shot counts, only the
// measurement after firing is offered, even if that measurement failed.
const ReadyPhaseCase kReadyPhaseCases[] = {
    {"resistanceFirst", PhaseSetup::ResistanceFirst, true, false, false},
    {"firingOnly", PhaseSetup::FiringOnly, false, true, false},
    {"firingRepeated", PhaseSetup::FiringRepeated, true, true, false},
    {"firedAfterContactFault", PhaseSetup::FiredAfterContactFault, false, false, true},
};

class ReadyAfterThreePolls : public devtest::MeasuringTest, public ::testing::WithParamInterface<ReadyPhaseCase> {
 protected:
  // Brings the sequence into the case's phase with the poll armed and the
  // device not ready yet.
  void Enter(PhaseSetup setup) {
    auto o = devtest::MeasuringVoltageOrder();
    switch (setup) {
      // Opened() arms the poll but no tick has run yet, so the device has not been asked.
      // Widerstanderfassen 0 or 1 is the only difference between the two cases.
      case PhaseSetup::ResistanceFirst:
      case PhaseSetup::FiringOnly:
        o.Widerstanderfassen = setup == PhaseSetup::FiringOnly ? 0 : 1;
        Make(o).Opened();
        break;
      // Status 3 does not count as fired: the sequence stays in the firing phase and arms the
      // poll.
      case PhaseSetup::FiringRepeated:
        MakeReadyToFire();
        device.firings.push_back({true, {0, 0, 3}, true});
        seq->Zuendung();
        break;
      // The shot itself succeeds, but the measurement after it gets no valid reply. That contact
      // fault arms the poll while the phase is already fired.
      case PhaseSetup::FiredAfterContactFault:
        MakeReadyToFire();
        device.measurements.push_back(std::nullopt);
        seq->Zuendung();
        break;
    }
  }
};

TEST_P(ReadyAfterThreePolls, AllButtonsOffUntilThenExactlyThePhases) {
  const ReadyPhaseCase& c = GetParam();
  Enter(c.setup);
  // A tick without an armed poll asks nothing, so the loop below would prove nothing if this did
  // not hold.
  ASSERT_TRUE(seq->PollArmed());
  // Set only after Enter(), whose own poll would otherwise use up the first answer. Three ticks
  // get "not ready" and the fourth gets "ready".
  device.ready = {false, false, false, true};
  for (int i = 0; i < 3; ++i) {
    seq->PollTick();
    const auto& d = seq->Anzeige();
    EXPECT_FALSE(d.Btnmessung || d.btnzuendung || d.Btnmessennachher || d.LedBereit) << "poll " << i;
    EXPECT_TRUE(seq->PollArmed()) << "poll " << i;
  }
  seq->PollTick();
  const auto& d = seq->Anzeige();
  EXPECT_EQ(d.Btnmessung, c.messung);
  EXPECT_EQ(d.btnzuendung, c.zuendung);
  EXPECT_EQ(d.Btnmessennachher, c.nachher);
  EXPECT_TRUE(d.LedBereit);
  EXPECT_FALSE(seq->PollArmed());
  seq->PollTick();  // the poll stays stopped: a tick without it asks nothing
  EXPECT_TRUE(device.ready.empty());
  // The four ticks above ask four times. The two cases that went through MakeReadyToFire() have
  // one more "V" from becoming ready there.
  EXPECT_EQ(std::count(device.calls.begin(), device.calls.end(), "V"), c.setup == PhaseSetup::ResistanceFirst ||
                                                                               c.setup == PhaseSetup::FiringOnly
                                                                           ? 4
                                                                           : 5);
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, ReadyAfterThreePolls, ::testing::ValuesIn(kReadyPhaseCases),
                         [](const auto& info) { return std::string(info.param.name); });

class MeasuringPhases : public devtest::MeasuringTest {};

TEST_F(MeasuringPhases, WithoutResistanceOnlyF3AndStillMeasuredAfterFiring) {
  auto o = devtest::MeasuringVoltageOrder();
  o.Widerstanderfassen = 0;
  auto& s = Make(o);
  s.Opened();
  s.Opened();  // only the first activation arms the poll
  EXPECT_EQ(output.pollStarts, 1);
  s.PollTick();
  EXPECT_FALSE(s.Anzeige().Btnmessung || s.Anzeige().Btnmessennachher);
  EXPECT_TRUE(s.Anzeige().btnzuendung);
  // Both buttons are off for this order before the shot, so neither call may reach the device;
  // after it the "M" still follows by itself.
  s.Messung();
  s.MessungNachher();
  EXPECT_EQ(device.calls, (PhaseCalls{"V"}));
  s.Zuendung();
  EXPECT_EQ(device.calls, (PhaseCalls{"V", "PZ", "M"}));
  EXPECT_EQ(s.Anzeige().editzuenderwiderstandnachher, "2.000");
}

TEST_F(MeasuringPhases, ActionsOfDisabledButtonsDoNothing) {
  auto& s = Make();
  s.Messung();  // not ready yet: all disabled
  s.Zuendung();
  s.MessungNachher();
  EXPECT_FALSE(s.Uebernehmen());
  s.Opened();
  s.PollTick();
  s.Zuendung();  // resistance first: F3 and F4 are off
  s.MessungNachher();
  // The one "V" comes from the tick; none of the handlers called before or after it added
  // anything.
  EXPECT_EQ(device.calls, (PhaseCalls{"V"}));
  EXPECT_TRUE(mui->lines.empty());
  EXPECT_EQ(output.closed, -1);
}

enum class BusyDuring { Poll, MeasuringBefore, Firing, Pause, MeasuringAfter };

// calls is the full list at the end, including the operation that was running when the buttons
// were pressed.
struct BusyCase {
  const char* name;
  BusyDuring during;
  PhaseCalls calls;
};

// The last three lists are equal because one Zuendung() runs firing, pause and measurement to the
// end, wherever the presses fall. A press that got through would show as an extra entry.
const BusyCase kBusyCases[] = {
    {"poll", BusyDuring::Poll, {"V"}},
    {"measuringBefore", BusyDuring::MeasuringBefore, {"V", "M"}},
    {"firing", BusyDuring::Firing, {"V", "M", "PZ", "M"}},
    {"pause", BusyDuring::Pause, {"V", "M", "PZ", "M"}},
    {"measuringAfter", BusyDuring::MeasuringAfter, {"V", "M", "PZ", "M"}},
};

class MeasuringBusy : public devtest::MeasuringTest, public ::testing::WithParamInterface<BusyCase> {};

TEST_P(MeasuringBusy, KeysButtonsAndAcceptStartNothingWhileAnOperationRuns) {
  const BusyCase& c = GetParam();
  int pressed = 0;
  // Runs from inside the running operation, through the fake's waiting or delay hook, the way a
  // key press arrives while the dialog is waiting.
  const auto pressAll = [&] {
    ++pressed;
    EXPECT_TRUE(seq->Busy());
    seq->Messung();
    seq->Zuendung();
    seq->MessungNachher();
    EXPECT_FALSE(seq->Uebernehmen());
  };
  Make();
  seq->Opened();
  if (c.during == BusyDuring::Poll) device.whileWaiting = pressAll;
  seq->PollTick();
  // The hook is set just before the step it should hit: for the firing only after Messung() has
  // returned, as that wait would otherwise trigger it.
  if (c.during != BusyDuring::Poll) {
    if (c.during == BusyDuring::MeasuringBefore) device.whileWaiting = pressAll;
    seq->Messung();
    if (c.during == BusyDuring::Firing) device.whileWaiting = pressAll;
    if (c.during == BusyDuring::Pause) output.onDelay = pressAll;
    // Armed from within the pause, so the wait for the firing passes without the presses and only
    // the "M" after it meets them.
    if (c.during == BusyDuring::MeasuringAfter) output.onDelay = [&] { device.whileWaiting = pressAll; };
    if (c.during != BusyDuring::MeasuringBefore) seq->Zuendung();
  }
  // Exactly one run: with none, the unchanged call list would say nothing about busy handling.
  EXPECT_EQ(pressed, 1);
  EXPECT_EQ(device.calls, c.calls);
  EXPECT_FALSE(seq->Anzeige().LedKontaktfehler);
  EXPECT_FALSE(seq->Busy());
  EXPECT_EQ(output.closed, -1);
}

INSTANTIATE_TEST_SUITE_P(MeasuringSequence, MeasuringBusy, ::testing::ValuesIn(kBusyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeasuringPhases, APollTickDuringAnOperationAsksAfterIt) {
  auto& s = MakeReady();
  device.measurements.push_back(std::nullopt);  // arms the poll
  s.Messung();
  ASSERT_TRUE(s.PollArmed());
  // The tick arrives while the second "M" is still waiting; asking "V" at that point would mix two
  // exchanges with the device.
  device.whileWaiting = [&] { s.PollTick(); };
  s.Messung();  // Btnmessung stays enabled after a failed measurement; this one succeeds
  EXPECT_EQ(device.calls, (PhaseCalls{"V", "M", "M"}));
  // A successful measurement does not arm the poll by itself, so this comes from the tick that was
  // put off.
  EXPECT_TRUE(s.PollArmed());
  EXPECT_EQ(output.pollStarts, 3);  // opened, the failure, the deferred tick
  s.PollTick();
  EXPECT_EQ(device.calls, (PhaseCalls{"V", "M", "M", "V"}));
  EXPECT_TRUE(s.Anzeige().btnzuendung);
}

}  // namespace
