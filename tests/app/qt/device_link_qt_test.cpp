// The Qt device link against the simulator on a pseudo-terminal: the bytes
// on the wire, the timer, waits ending by reply, time-out, abort, program
// end and a failing port, and the traffic window driven by the link.
#include <QLineEdit>
#include <QSerialPort>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <cstdint>

#include "app/widgets/led_widget_qt.h"
#include "kxlib/base/kx_state.h"
#include "tests/app/qt/device_link_fixture_qt_test.h"

namespace {

using namespace std::chrono_literals;
using QtFrames = std::vector<std::string>;

// Each test runs one blocking link call, or a short sequence of them, against the simulator and
// then compares three traces: the frames the simulator received, the lines in the traffic window's
// log, and the state of port and timer. The simulator or port is set up before the first command,
// because commands open the port themselves. A wait keeps the event loop running, so single-shot
// timers can act on the link while a call is still blocked.
class DeviceLinkQtWire : public devqt::DeviceLinkQt {};

TEST_F(DeviceLinkQtWire, MeasureSendsExactlyThePrefixedFrame) {
  StartDevice();
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 2000);
  EXPECT_EQ(FramesIn(), QtFrames{"K1M;"});
  EXPECT_TRUE(link->Window().aktiv->isOn());
}

TEST_F(DeviceLinkQtWire, ParametersThenFireAfterTheParameterReply) {
  StartDevice();
  std::int32_t delay = -1, after = -1, status = -1;
  // The third argument, 0, travels as the last field of the P frame; the others keep their order.
  ASSERT_TRUE(link->ZuendungAusloesen(250, 12000, 0, 2000, 1500, 2500, 10000, delay, after, status));
  EXPECT_EQ(FramesIn(), (QtFrames{"K1P250,12000,2000,1500,2500,10000,0;", "K1Z;"}));
  EXPECT_EQ(link->timeouttimer->interval(), 1010);
  const auto events = sim->transcript();
  double pReplyAt = -1, zAt = -1;
  for (const devsim::Event& e : events) {
    // Keeps just the first output, which answers the P frame; the later reply to the fire command
    // must not overwrite it.
    if (e.kind == devsim::Event::Kind::Out && pReplyAt < 0) pReplyAt = e.ms;
    if (e.kind == devsim::Event::Kind::In && e.text == "K1Z;") zAt = e.ms;
  }
  EXPECT_GE(zAt, pReplyAt);
  EXPECT_EQ(status, 0);  // 12000 mV against a threshold of 1000
  EXPECT_EQ(after, 2000);
  const auto fired = devsim_test::DevsimEventsOf(*sim, devsim::Event::Kind::Fire);
  ASSERT_EQ(fired.size(), 1u);
}

TEST_F(DeviceLinkQtWire, ADroppedReplyFailsAfterTheTimeOut) {
  StartDevice("--fault M@1:drop");
  QElapsedTimer clock;
  clock.start();
  std::int32_t widerstand = -1;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_GE(clock.elapsed(), 995);  // two clocks, each rounding to ms
  EXPECT_LT(clock.elapsed(), 3000);
  // A failed measurement leaves the caller's variable untouched, so the -1 survives.
  EXPECT_EQ(widerstand, -1);
  EXPECT_FALSE(link->timeouttimer->isActive());
}

TEST_F(DeviceLinkQtWire, APortThatDoesNotOpenFailsAtOnceEachCommandTryingAgain) {
  UsePort("COM1");
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_LT(clock.elapsed(), 500);
  // Two identical lines show that the second call tried the port again instead of remembering the
  // first failure.
  EXPECT_EQ(linkUi->lines, (QtFrames{"error: COM1 nicht bereit", "error: COM1 nicht bereit"}));
  EXPECT_FALSE(link->Messgeraet->isOpen());
}

TEST_F(DeviceLinkQtWire, NothingIsSentOnceTheProgramEnds) {
  StartDevice();
  // Set before any command, so the port is never opened at all.
  kx::State().Start.programmende = true;
  std::int32_t widerstand = 0;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_FALSE(link->GeraetBereit());
  // Waits 300 ms because a frame sent by mistake would need time to reach the simulator.
  EXPECT_FALSE(sim->waitForFrames(1, 300ms));
  EXPECT_FALSE(link->Messgeraet->isOpen());
}

TEST_F(DeviceLinkQtWire, BytesArrivingWhileAbortedAreReadAfterTheNextCommand) {
  StartDevice("--fault V@1:slow=1300");
  EXPECT_FALSE(link->GeraetBereit());  // times out; "V;" comes 300 ms later
  // Outlasts the remaining 300 ms while no command is waiting, so the late reply stays unread in
  // the port's buffer.
  QTest::qWait(500);
  EXPECT_GT(link->Messgeraet->bytesAvailable(), 0);
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 2000);
  const QtFrames log = LogLines();
  ASSERT_GE(log.size(), 3u);
  // The stale reply is read first and ignored, and the wait goes on until the M reply arrives.
  EXPECT_EQ(log[log.size() - 3], "<- V;");
  EXPECT_EQ(log[log.size() - 2], "   nicht erwartet, ignoriert");
  EXPECT_EQ(log.back(), "<- M;2000");
}

TEST_F(DeviceLinkQtWire, ASecondOperationDuringAWaitReturnsFalseAndSendsNothing) {
  StartDevice("--fault V@1:slow=300");
  // Starts as true so that the false expected below also proves that the timer's lambda ran.
  bool second = true;
  // 50 ms falls inside the 300 ms the V reply is delayed, so this call comes from within the wait
  // of the first.
  QTimer::singleShot(50, [&] {
    std::int32_t widerstand = 0;
    second = link->WiderstandMessen(widerstand);
  });
  EXPECT_TRUE(link->GeraetBereit());
  EXPECT_FALSE(second);
  EXPECT_EQ(FramesIn(), QtFrames{"K1V;"});
}

TEST_F(DeviceLinkQtWire, AbortEndsAWaitAtOnce) {
  StartDevice("--fault V@1:drop");
  // Opened beforehand so that the time measured below holds the wait and not the opening.
  ASSERT_TRUE(link->PortOeffnen());
  QTimer::singleShot(100, [&] { link->MessgeraetAbbrechen(); });
  QElapsedTimer clock;
  clock.start();
  EXPECT_FALSE(link->GeraetBereit());
  // Below the time-out of about 1000 ms, so with the reply dropped only the abort can have ended
  // the wait.
  EXPECT_LT(clock.elapsed(), 800);
  EXPECT_FALSE(link->timeouttimer->isActive());
}

TEST_F(DeviceLinkQtWire, ACommandAfterClosingReopensThePort) {
  StartDevice();
  ASSERT_TRUE(link->GeraetBereit());
  EXPECT_TRUE(link->PortSchliessen());
  EXPECT_FALSE(link->Messgeraet->isOpen());
  EXPECT_FALSE(link->Window().aktiv->isOn());
  EXPECT_TRUE(link->GeraetBereit());
  EXPECT_EQ(FramesIn(), (QtFrames{"K1V;", "K1V;"}));
}

TEST_F(DeviceLinkQtWire, DebugmodusShowsTheWindowMHidesItEnterSendsTheTypedCommand) {
  StartDevice();
  kx::State().Prog.Debugmodus = true;
  ASSERT_TRUE(link->GeraetBereit());
  station::TrafficWindow& window = link->Window();
  EXPECT_TRUE(window.isVisible());
  EXPECT_EQ(LogLines(), (QtFrames{"-> K1V;", "<- V;"}));
  QTest::keyClick(&window, Qt::Key_M);
  EXPECT_FALSE(window.isVisible());
  kx::State().Prog.Debugmodus = false;
  // Showing empties the log, so the wait for two lines below cannot be met by the old pair.
  window.show();
  // Typed without prefix or semicolon; the link adds both, giving K1V; on the wire.
  window.dxEdit1->setText(QStringLiteral("V"));
  QTest::keyClick(window.dxEdit1, Qt::Key_Return);
  // The write leaves through the event loop; the reply comes back the same way.
  ASSERT_TRUE(QTest::qWaitFor([&] { return LogLines().size() == 2; }, 5000));
  EXPECT_EQ(FramesIn(), (QtFrames{"K1V;", "K1V;"}));
  EXPECT_EQ(window.dxEdit1->text(), QStringLiteral("V"));
  EXPECT_EQ(LogLines(), (QtFrames{"-> K1V;", "<- V;"}));  // showing cleared the first pair
  window.hide();
}

TEST_F(DeviceLinkQtWire, TheThirtyFirstLogLinePushesOutTheFirst) {
  StartDevice();
  // Sends X0 to X30, which makes 31 lines; 30 are kept, so X0 drops out and X1 becomes the front.
  for (int i = 0; i < 31; ++i) link->KommandoSenden("X" + std::to_string(i));
  const QtFrames log = LogLines();
  ASSERT_EQ(log.size(), 30u);
  EXPECT_EQ(log.front(), "-> K1X1;");
  EXPECT_EQ(log.back(), "-> K1X30;");
}

TEST_F(DeviceLinkQtWire, TheDialogOperationsMakeTheLinkOnFirstUse) {
  StartDevice();
  // Drops an existing link so that the abort below has to create one.
  station::FreeDeviceLink();
  station::MessgeraetAbbrechen();
  ASSERT_NE(station::FoMessgeraet(), nullptr);
  EXPECT_TRUE(station::FoMessgeraet()->Link().State().Abbruch);
  // Freed again so that GeraetBereit is also tested as the first use, on a link without the abort
  // flag just set.
  station::FreeDeviceLink();
  EXPECT_TRUE(station::GeraetBereit());
  std::int32_t widerstand = 0;
  EXPECT_TRUE(station::WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 2000);
  EXPECT_EQ(FramesIn(), (QtFrames{"K1V;", "K1M;"}));
}

}  // namespace
