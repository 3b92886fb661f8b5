// How waits end: the time-out on the fake clock, late and stale replies,
// abort, program end, a second operation, and a line that cannot be opened
// or fails while open.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using WaitLines = std::vector<std::string>;

// Most tests schedule replies or actions from the line.device hook, which runs inside Write, so
// their times count from the moment the frame went out. The blocking operation then runs these
// events in its own wait until the awaited reply, the time-out after 1000 ms, an abort, a line
// failure or the program's end stops it. Durations are measured from the last write because
// opening the port takes 200 ms of its own.
class DeviceWaits : public devtest::DeviceLinkTest {};

TEST_F(DeviceWaits, ADroppedReplyFailsAtExactlyTheTimeOut) {
  std::int32_t widerstand = -1;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, -1);
  EXPECT_EQ(line.writes.at(0).at, 200);  // the port settles after opening
  // 200 ms to settle plus the 1000 ms time-out.
  EXPECT_EQ(clock.now, 1200);
  EXPECT_TRUE(link->State().Abbruch);
  EXPECT_FALSE(link->State().AnyPending());
  // A time-out shows no message, unlike a malformed reply.
  EXPECT_TRUE(deviceUi->lines.empty());
}

TEST_F(DeviceWaits, StaleRepliesLeaveTheTimeOutRunningTheAwaitedOneStopsIt) {
  // A stale V and an unawaited Z while M waits; the M reply comes late but in time.
  line.device = [this](const std::string&) {
    clock.Arrive(100, "V;\r\n");
    clock.Arrive(200, "Z;5,5\r\n");
    // Runs after both stale replies, at 100 and 200 ms, and before the awaited one, so it sees
    // whether either of them stopped the timer.
    clock.At(300, [this] { EXPECT_TRUE(timer.armed); });
    clock.Arrive(900, "M;321\r\n");
  };
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(widerstand, 321);
  EXPECT_FALSE(timer.armed);
  // The same stale replies without the awaited one: the time-out ends the wait.
  line.device = [this](const std::string&) {
    clock.Arrive(100, "V;\r\n");
    clock.Arrive(200, "Z;5,5\r\n");
  };
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  // A stale reply that restarted the timer would make this 1100 or 1200.
  EXPECT_EQ(clock.now - line.writes.back().at, 1000);
}

TEST_F(DeviceWaits, AbortEndsTheWaitAtOnce) {
  line.device = [this](const std::string&) { clock.At(300, [this] { link->MessgeraetAbbrechen(); }); };
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_EQ(clock.now - line.writes.back().at, 300);
  EXPECT_FALSE(timer.armed);
}

TEST_F(DeviceWaits, ASecondOperationDuringAWaitReturnsFalseAndSendsNothing) {
  line.device = [this](const std::string& frame) {
    // Without this guard a frame sent by a nested operation would schedule the whole set of events
    // again.
    if (frame != "V;") return;
    // At 10 ms the V reply, due at 20, is still outstanding, so these calls run nested inside the
    // outer wait.
    clock.At(10, [this] {
      std::int32_t widerstand = 0, a = 0, b = 0, c = 0;
      EXPECT_FALSE(link->WiderstandMessen(widerstand));
      EXPECT_FALSE(link->GeraetBereit());
      EXPECT_FALSE(link->ZuendungAusloesen(1, 1, 0, 1, 1, 1, 1, a, b, c));
    });
    clock.Arrive(20, "V;\r\n");
  };
  EXPECT_TRUE(link->GeraetBereit());
  EXPECT_EQ(Frames(), WaitLines{"V;"});
  EXPECT_FALSE(link->Waiting());
}

TEST_F(DeviceWaits, BytesArrivingWhileAbortedAreReadAfterTheNextCommand) {
  std::int32_t widerstand = 0;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));  // times out
  clock.Arrive(10, "M;77\r\n");
  clock.Delay(20);
  // The time-out left the link aborted, so OnBytesAvailable leaves the bytes in the line. The V
  // reply is appended to them, and the next read returns both lines in order.
  EXPECT_EQ(line.incoming, "M;77\r\n");
  EXPECT_EQ(link->State().Empfangspuffer, "");
  Answer({{"V;", "V;\r\n"}});
  ASSERT_TRUE(link->GeraetBereit());
  // Read with the V reply, but nobody awaits it any more: it changes nothing.
  EXPECT_EQ(link->State().Widerstand, 0);
  EXPECT_EQ(line.incoming, "");
  EXPECT_EQ(traffic.log.back(), "<- V;");
  EXPECT_EQ(traffic.log.at(traffic.log.size() - 2), "   nicht erwartet, ignoriert");
  EXPECT_EQ(traffic.log.at(traffic.log.size() - 3), "<- M;77");
}

TEST_F(DeviceWaits, AtProgramEndNothingIsSentLoggedOrInterpreted) {
  kx::State().Start.programmende = true;
  std::int32_t widerstand = -1;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_TRUE(line.writes.empty());
  EXPECT_EQ(line.opens, 0);
  EXPECT_FALSE(link->PortOeffnen());
  link->AntwortAuswerten("M;5");
  EXPECT_EQ(link->State().Widerstand, 0);
  EXPECT_TRUE(traffic.log.empty());
}

TEST_F(DeviceWaits, ProgramEndDuringAWaitEndsIt) {
  line.device = [this](const std::string&) {
    // Nothing tells the link about the flag; the wait ends because its condition is checked again
    // after each event.
    clock.At(50, [] { kx::State().Start.programmende = true; });
    clock.Arrive(60, "V;\r\n");
  };
  EXPECT_FALSE(link->GeraetBereit());
  EXPECT_EQ(clock.now - line.writes.back().at, 50);
  // Lets the reply due at 60 ms arrive after the wait has ended.
  clock.Delay(100);
  EXPECT_EQ(line.incoming, "V;\r\n");  // not read any more
}

TEST_F(DeviceWaits, APortThatCannotBeOpenedFailsAtOnceAndTheNextCommandTriesAgain) {
  for (const bool throws : {false, true}) {
    SCOPED_TRACE(throws);
    deviceUi->lines.clear();
    // Resets the counters, hooks and switches, but also the clock pointer that Write uses.
    // MakeLink must therefore come next to connect it again, and the failure switches are set
    // after that.
    line = {};
    MakeLink("");
    line.refuseOpen = !throws;
    line.throwOnOpen = throws;
    const std::int64_t start = clock.now;
    EXPECT_FALSE(link->GeraetBereit());
    EXPECT_FALSE(link->GeraetBereit());
    // A failed open costs no time: neither the 200 ms settling nor a time-out runs.
    EXPECT_EQ(clock.now, start);
    EXPECT_EQ(line.opens, 2);
    EXPECT_TRUE(line.writes.empty());
    EXPECT_TRUE(link->State().Abbruch);
    EXPECT_FALSE(link->State().AnyPending());
    EXPECT_FALSE(timer.armed);
    EXPECT_EQ(deviceUi->lines, (WaitLines{"error: COM1 nicht bereit", "error: COM1 nicht bereit"}));
    line.refuseOpen = line.throwOnOpen = false;
    Answer({{"V;", "V;\r\n"}});
    EXPECT_TRUE(link->GeraetBereit());
    EXPECT_EQ(line.opens, 3);
  }
}

TEST_F(DeviceWaits, ALineFailingWhileOpenFailsTheWaitOnceAndIsReopened) {
  line.name = "/tmp/devsim-link";
  line.device = [this](const std::string&) {
    clock.At(30, [this] {
      // Two calls must give one message and one failed wait.
      link->LineFailed();
      link->LineFailed();  // the port reports more than one error
    });
  };
  std::int32_t widerstand = 0;
  EXPECT_FALSE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(clock.now - line.writes.back().at, 30);
  EXPECT_FALSE(line.open);
  EXPECT_FALSE(timer.armed);
  EXPECT_EQ(deviceUi->lines, WaitLines{"error: /tmp/devsim-link nicht bereit"});
  // A write refused counts the same.
  line.device = nullptr;
  line.failWrite = true;
  EXPECT_FALSE(link->GeraetBereit());
  // The failure closed the line, so this command opened it a second time before its write was
  // refused.
  EXPECT_EQ(line.opens, 2);
  EXPECT_FALSE(line.open);
  // One message for each of the two failures.
  EXPECT_EQ(deviceUi->lines.size(), 2u);
  line.failWrite = false;
  Answer({{"V;", "V;\r\n"}});
  EXPECT_TRUE(link->GeraetBereit());
  EXPECT_EQ(line.opens, 3);
}

TEST_F(DeviceWaits, ClosingThePortAndTheNextCommandReopensIt) {
  Answer({{"V;", "V;\r\n"}});
  ASSERT_TRUE(link->GeraetBereit());
  const std::int64_t before = clock.now;
  EXPECT_TRUE(link->PortSchliessen());
  // Closing an open port takes 200 ms.
  EXPECT_EQ(clock.now - before, 200);
  EXPECT_FALSE(line.open);
  EXPECT_TRUE(link->PortSchliessen());
  EXPECT_EQ(clock.now - before, 200);  // nothing to close: no wait
  EXPECT_TRUE(link->GeraetBereit());
  // One open by the first query and one by the last; closing twice adds none.
  EXPECT_EQ(line.opens, 2);
}

}  // namespace
