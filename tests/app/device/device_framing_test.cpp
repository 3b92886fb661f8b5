// What the link writes: the frames of each command, the order of P and Z,
// the time-outs they arm, and the traffic log and window.
#include <gtest/gtest.h>

#include <climits>
#include <cstdint>

#include "app/device/device_commands.h"
#include "tests/app/device/device_link_fixture.h"

namespace {

using station::device::FireTimeoutMs;

// Sends commands through a link whose line, timer and traffic log are recorded by the fixture,
// then compares the exact bytes, armed intervals and log lines. Tests that need a reply script it
// with Answer before the call, keyed by the complete frame; without a matching key the command
// stays unanswered. The pulse time-out calculation is also checked by itself, without a link.
class DeviceFraming : public devtest::DeviceLinkTest {};

TEST_F(DeviceFraming, PrefixCommandAndSemicolonWithoutLineEnd) {
  struct FramingPrefixCase {
    const char* prefix;
    const char* frame;
  };
  for (const FramingPrefixCase& c : {FramingPrefixCase{"K1", "K1M;"}, FramingPrefixCase{"", "M;"}}) {
    SCOPED_TRACE(c.prefix);
    // Line and log are emptied for each prefix, since Frames() and log.front() would otherwise
    // still see the previous pass.
    line = {};
    traffic.log.clear();
    MakeLink(c.prefix);
    std::int32_t widerstand = -1;
    link->WiderstandMessen(widerstand);
    ASSERT_EQ(Frames(), std::vector<std::string>{c.frame});
    EXPECT_EQ(traffic.log.front(), std::string("-> ") + c.frame);
  }
}

TEST_F(DeviceFraming, ParametersThenFireOnlyAfterTheParameterReply) {
  MakeLink("K1");
  // The third argument, 0 here, travels as the last field of the P frame, behind the four values
  // that follow it in the call.
  Answer({{"K1P250,12000,2000,1500,2500,10000,0;", "P;\r\n"}, {"K1Z;", "Z;512,1800\r\n"}}, 40);
  std::int32_t delay = -1, after = -1, status = -1;
  ASSERT_TRUE(link->ZuendungAusloesen(250, 12000, 0, 2000, 1500, 2500, 10000, delay, after, status));
  ASSERT_EQ(Frames(), (std::vector<std::string>{"K1P250,12000,2000,1500,2500,10000,0;", "K1Z;"}));
  EXPECT_EQ(line.writes[1].at - line.writes[0].at, 40);  // Z went out when the P reply came
  // The longest pulse of 10000 gives 10, plus 1000 makes 1010; this is the interval left armed by
  // Z, the last command sent.
  EXPECT_EQ(timer.interval, 1010);
  EXPECT_EQ(link->TimeoutInterval(), 1010);
  EXPECT_EQ(status, 0);
  EXPECT_EQ(delay, 512);
  EXPECT_EQ(after, 1800);
}

TEST_F(DeviceFraming, NoFireWhenTheParametersAreNotAcknowledged) {
  Answer({{"P;", "P;\r\n"}});  // never the frame really sent
  std::int32_t delay = -1, after = -1, status = -1;
  EXPECT_FALSE(link->ZuendungAusloesen(250, 12000, 1, 2000, 1500, 2500, 10000, delay, after, status));
  EXPECT_EQ(Frames(), std::vector<std::string>{"P250,12000,2000,1500,2500,10000,1;"});
  // The outputs keep their initial -1, so a failed call leaves the caller's variables untouched.
  EXPECT_EQ(status, -1);
  EXPECT_EQ(delay, -1);
  EXPECT_EQ(after, -1);
}

TEST(DeviceFireTimeout, LongestPulseRoundedHalvesToEvenPlusOneSecond) {
  struct FireTimeoutCase {
    std::int32_t maxImpuls;
    int ms;
  };
  // The value is divided by 1000, rounded and added to 1000. Exact halves go to the even
  // neighbour: 500 gives 0, 1500 and 2500 both give 2, 3500 gives 4. Negative values add nothing,
  // and INT32_MAX gives 2147484 + 1000 = 2148484 without overflow.
  const FireTimeoutCase cases[] = {
      {10000, 1010}, {0, 1000},    {499, 1000},  {500, 1000}, {501, 1001},
      {1500, 1002},  {2500, 1002}, {3500, 1004}, {-1, 1000},  {INT32_MIN, 1000},
      {INT32_MAX, 2148484},
  };
  for (const FireTimeoutCase& c : cases) EXPECT_EQ(FireTimeoutMs(c.maxImpuls), c.ms) << c.maxImpuls;
}

TEST_F(DeviceFraming, FirstLetterOfATypedCommandSetsItsFlag) {
  struct TypedCommandCase {
    const char* command;
    bool station::device::LinkState::*flag;  // nullptr: none
  };
  using S = station::device::LinkState;
  // Only the first letter counts, and case matters: "m" sets no flag, yet it is still sent, as is
  // the empty command, which goes out as a bare semicolon.
  const TypedCommandCase cases[] = {
      {"M", &S::WartetM}, {"P1,2", &S::WartetP}, {"R5", &S::WartetR}, {"V", &S::WartetV},
      {"Z", &S::WartetZ}, {"m", nullptr},       {"X", nullptr},      {"", nullptr},
  };
  for (const TypedCommandCase& c : cases) {
    SCOPED_TRACE(c.command);
    // Cleared for each case so that a flag set by the previous command cannot remain and spoil the
    // comparison of all five.
    link->State() = {};
    link->KommandoSenden(c.command);
    station::device::LinkState expected;
    if (c.flag != nullptr) expected.*(c.flag) = true;
    EXPECT_EQ(link->State().WartetM, expected.WartetM);
    EXPECT_EQ(link->State().WartetP, expected.WartetP);
    EXPECT_EQ(link->State().WartetR, expected.WartetR);
    EXPECT_EQ(link->State().WartetV, expected.WartetV);
    EXPECT_EQ(link->State().WartetZ, expected.WartetZ);
    EXPECT_EQ(line.writes.back().bytes, std::string(c.command) + ";");
  }
}

TEST_F(DeviceFraming, TypedCommandArmsTheLastIntervalAndControlCharactersAreLoggedVisibly) {
  link->SetTimeoutInterval(1234);
  link->KommandoSenden("R\r1");
  EXPECT_TRUE(timer.armed);
  EXPECT_EQ(timer.interval, 1234);
  EXPECT_EQ(line.writes.back().bytes, "R\r1;");
  // Only the log spells the carriage return as its decimal code 13; the line itself received the
  // raw byte.
  EXPECT_EQ(traffic.log.back(), "-> R<13>1;");
}

TEST_F(DeviceFraming, DebugmodusShowsTheTrafficWindowOnEveryCommand) {
  link->KommandoSenden("V");
  EXPECT_EQ(traffic.shown, 0);
  kx::State().Prog.Debugmodus = true;
  link->KommandoSenden("V");
  link->KommandoSenden("M");
  EXPECT_EQ(traffic.shown, 2);
}

TEST_F(DeviceFraming, RepliesAreLoggedAsLinesWithoutTheirEnds) {
  Answer({{"M;", "M;1234\r\n"}});
  std::int32_t widerstand = 0;
  ASSERT_TRUE(link->WiderstandMessen(widerstand));
  EXPECT_EQ(traffic.log, (std::vector<std::string>{"-> M;", "<- M;1234"}));
}

}  // namespace
