// The simulator's fault kinds through the Qt link: what each does to a
// measurement, the late ready reply that must not stop the next time-out,
// and an unplugged line.
#include <QElapsedTimer>
#include <QTest>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "app/device/device_texts.h"
#include "app/device/reply_interpreter.h"
#include "app/device/reply_splitter.h"
#include "tests/app/qt/device_link_fixture_qt_test.h"

namespace {

using namespace std::chrono_literals;

class DeviceLinkQtFaults : public devqt::DeviceLinkQt {
 protected:
  // What the core makes of the bytes the simulator wrote for the first M:
  // whether they answer it, and the value.
  std::pair<bool, std::int32_t> ExpectedFromTranscript() const {
    std::string bytes;
    for (const devsim::Event& e : devsim_test::DevsimEventsOf(*sim, devsim::Event::Kind::Out)) bytes += e.text;
    station::device::LinkState state;
    state.WartetM = true;
    while (auto reply = station::device::TakeReplyLine(bytes))
      station::device::InterpretReply(state, station::device::DefaultDeviceTexts(), *reply);
    return {!state.WartetM && !state.MessFehler, state.Widerstand};
  }
};

TEST_F(DeviceLinkQtFaults, MeasurementUnderEachFaultKind) {
  struct QtFaultCase {
    const char* rule;
    bool ok;
    std::int32_t widerstand;  // when ok
  };
  const QtFaultCase cases[] = {
      {"M@1:drop", false, 0},        {"M@1:blankline", true, 2000}, {"M@1:lfcr", true, 2000},
      {"M@1:comment", true, 2000},   {"M@1:split=100", true, 2000}, {"M@1:noeol", false, 0},
      {"M@1:double", true, 2000},    {"M@1:garbage=12", false, 0},  {"M@1:nonint", false, 0},
      {"M@1:error=1", false, 0},     {"M@1:fcode=3", false, 0},     {"M@1:stale", true, 2000},
      {"M@1:slow=200", true, 2000},
  };
  for (const QtFaultCase& c : cases) {
    SCOPED_TRACE(c.rule);
    if (sim) sim->stop();
    StartDevice(std::string("--fault ") + c.rule);
    std::int32_t widerstand = -1;
    EXPECT_EQ(link->WiderstandMessen(widerstand), c.ok);
    if (c.ok) {
      EXPECT_EQ(widerstand, c.widerstand);
    }
    EXPECT_EQ(ExpectedFromTranscript(), std::make_pair(c.ok, c.ok ? c.widerstand : 0));
  }
}

TEST_F(DeviceLinkQtFaults, ACorruptedReplyIsReadByTheProtocolRules) {
  for (int seed = 1; seed <= 6; ++seed) {
    SCOPED_TRACE(seed);
    if (sim) sim->stop();
    StartDevice("--seed " + std::to_string(seed) + " --fault M@1:corrupt");
    std::int32_t widerstand = -1;
    const bool ok = link->WiderstandMessen(widerstand);
    const auto expected = ExpectedFromTranscript();
    EXPECT_EQ(ok, expected.first);
    if (ok) {
      EXPECT_EQ(widerstand, expected.second);
    }
  }
}

// The late "V;" arrives while M waits: it must not stop M's time-out, which
// then ends the wait since M's own reply is dropped.
TEST_F(DeviceLinkQtFaults, ALateReadyReplyLeavesTheNextTimeOutRunning) {
  StartDevice("--fault V@1:slow=1300 --fault M@1:drop");
  EXPECT_FALSE(link->GeraetBereit());
  QElapsedTimer clock;
  clock.start();
  std::int32_t widerstand = -1;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_GE(clock.elapsed(), 995);  // two clocks, each rounding to ms
  EXPECT_LT(clock.elapsed(), 3000);
  const std::vector<std::string> log = LogLines();
  ASSERT_GE(log.size(), 2u);
  EXPECT_EQ(log[log.size() - 2], "<- V;");
  EXPECT_EQ(log.back(), "   nicht erwartet, ignoriert");
}

TEST_F(DeviceLinkQtFaults, UnpluggedLineFailsUntilReplugThenTheLinkReopens) {
  StartDevice("--fault M@1:unplug", true);
  const std::string port = (root / "devlink").string();
  QElapsedTimer clock;
  clock.start();
  std::int32_t widerstand = -1;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_LT(clock.elapsed(), 900);  // at once, not by the time-out
  EXPECT_EQ(linkUi->lines, std::vector<std::string>{"error: " + port + " nicht bereit"});
  EXPECT_FALSE(link->Messgeraet->isOpen());
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_EQ(linkUi->lines.size(), 2u);
  sim->replug();
  ASSERT_TRUE(link->GeraetBereit());
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 2000);
}

}  // namespace
