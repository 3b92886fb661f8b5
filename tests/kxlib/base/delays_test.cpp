// Waits with a counting message hook, the address and the translation hook.
#include "kxlib/base/delays.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <limits>
#include <memory>
#include <string>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/ui_hooks.h"

namespace {

// Counts message rounds. The count is all the test sees of what a wait does besides passing time.
class CountingUi : public kx::HeadlessUi {
 public:
  void processMessages() override { ++rounds; }
  int rounds = 0;
};

// Starts from a reset kx state and resets it again afterwards, so the counting hook does not stay
// installed for other tests. The fixture shares ownership of the hook to read its counter during
// the waits.
class Delays : public ::testing::Test {
 protected:
  void SetUp() override {
    kx::ResetState();
    ui = std::make_shared<CountingUi>();
    kx::SetUi(ui);
  }
  void TearDown() override { kx::ResetState(); }
  std::shared_ptr<CountingUi> ui;
};

TEST_F(Delays, WaitsProcessMessagesAndLastAtLeastTheTime) {
  using Clock = std::chrono::steady_clock;
  struct Case {
    const char* what;
    void (*call)();
    int minRounds;
    int maxRounds;        // -1: no upper bound
    double minMicros;     // the wait lasts at least this long
  };
  // Realdelay takes microseconds and Appdelay milliseconds, so 1500 and 5 become minimum waits of
  // 1500 and 5000 microseconds. The last row wraps at 65536: 70000 - 65536 = 4464, which makes
  // this test run for more than four seconds.
  const Case cases[] = {
      {"Appdelay(0) processes nothing", [] { kx::Appdelay(0); }, 0, 0, 0},
      {"Realdelay(0) processes once", [] { EXPECT_TRUE(kx::Realdelay(0)); }, 1, 1, 0},
      {"Realdelay(-5) processes once", [] { EXPECT_TRUE(kx::Realdelay(-5)); }, 1, 1, 0},
      {"Realdelay(NaN) processes once",
       [] { EXPECT_TRUE(kx::Realdelay(std::numeric_limits<double>::quiet_NaN())); }, 1, 1, 0},
      {"Realdelay(1500)", [] { EXPECT_TRUE(kx::Realdelay(1500)); }, 2, -1, 1500},
      {"Appdelay(5) waits 5 ms", [] { kx::Appdelay(5); }, 2, -1, 5000},
      // A script's 70000 arrives as an unsigned 16-bit number: 4464 ms.
      {"Appdelay(70000 as uint16)", [] { kx::Appdelay(static_cast<std::uint16_t>(70000)); }, 2, -1,
       4464000},
  };
  for (const Case& c : cases) {
    // All cases share one hook, so the count must start at zero for each.
    ui->rounds = 0;
    const auto start = Clock::now();
    c.call();
    const double micros =
        std::chrono::duration<double, std::micro>(Clock::now() - start).count();
    EXPECT_GE(ui->rounds, c.minRounds) << c.what;
    if (c.maxRounds >= 0) {
      EXPECT_LE(ui->rounds, c.maxRounds) << c.what;
    }
    EXPECT_GE(micros, c.minMicros) << c.what;
    // No busy loop: at most one round per started millisecond, plus slack.
    EXPECT_LE(ui->rounds, static_cast<int>(micros / 1000) * 2 + 3) << c.what;
  }
}

TEST(SmallRoutines, GetLocalIPIsEmptyOrDottedDecimal) {
  const std::string ip = kx::GetLocalIP();
  if (ip.empty()) return;
  // Four groups of 1 to 3 digits joined by ".".
  int groups = 0;
  std::size_t digits = 0;
  bool ok = true;
  // The added "." closes the last group, so it is counted like the others. A "." after no digits
  // or after more than three falls through to the failure branch, as does any other character.
  for (const char c : ip + ".") {
    if (c >= '0' && c <= '9') {
      ++digits;
    } else if (c == '.' && digits >= 1 && digits <= 3) {
      ++groups;
      digits = 0;
    } else {
      ok = false;
    }
  }
  EXPECT_TRUE(ok && groups == 4) << ip;
}

TEST(SmallRoutines, TranslateReturnsEveryTextUnchanged) {
  for (const std::string& text : {std::string(), std::string("Abbruch"), std::string("\x00\x80\xFF", 3),
                                 std::string("Pr\xFC" "fung")})
    EXPECT_EQ(kx::translate(text), text);
}

}  // namespace
