// The long-run watch: nothing shows and no event is processed before the
// warning time; after it the window shows the script and the seconds, gets
// its events, and its button stops the run; the window goes with the run.
#include <string>
#include <vector>

#include "kxlib/scripting/script_watch.h"
#include "kxlib/support/script_fixture.h"

namespace kxtest {
namespace {

// Records the window's life; pressing the button after `pressAfter` turns.
class FakeWatchUi : public kx::ScriptWatchUi {
 public:
  void Show(const std::string& text, std::function<void()> stop) override {
    if (log.empty() || log.back() != "show " + text) log.push_back("show " + text);
    stop_ = std::move(stop);
  }
  void Hide() override { log.push_back("hide"); }
  void ProcessEvents() override {
    ++turns;
    if (turns == pressAfter && stop_) stop_();
  }
  std::vector<std::string> log;
  int turns = 0;
  int pressAfter = -1;

 private:
  std::function<void()> stop_;
};

class ScriptWatchTest : public ScriptHostTest {
 protected:
  // Every look at the clock is a millisecond later.
  kx::ScriptWatch::Clock Clock() {
    return [this] { return (ticks++) * 0.001; };
  }
  FakeWatchUi ui;
  long ticks = 0;
};

TEST_F(ScriptWatchTest, AShortRunShowsNothingAndProcessesNoEvents) {
  kx::ScriptWatch watch(Engine(), ui, 5, [] { return std::string("Kurz.psc"); }, Clock());
  EXPECT_EQ(Out("var i, n: Integer; begin for i := 1 to 100000 do n := n + i; print(n) end."), "5000050000");
  EXPECT_TRUE(ui.log.empty());
  EXPECT_EQ(ui.turns, 0);
}

TEST_F(ScriptWatchTest, ALongRunShowsItsWindowWhoseButtonStopsIt) {
  ui.pressAfter = 3;
  {
    kx::ScriptWatch watch(Engine(), ui, 5, [] { return std::string("Steuerung_X.psc"); }, Clock());
    const ScriptRun r = Run("begin\n  try while True do ; finally print('f') end\nend.");
    EXPECT_EQ(r.error, "Script abgebrochen (line 2, column 7)");
    EXPECT_EQ(r.lines, std::vector<std::string>{"f"});
    EXPECT_EQ(ui.log, (std::vector<std::string>{"show Script Steuerung_X.psc l\xE4uft seit 5 s", "hide"}));
    EXPECT_EQ(ui.turns, 3);
    // The next run starts its own count: a short one shows nothing.
    ui.log.clear();
    EXPECT_EQ(Out("begin print(1) end."), "1");
    EXPECT_TRUE(ui.log.empty());
  }
  EXPECT_FALSE(Engine().OnPoll) << "the watch gives the poll back";
}

TEST_F(ScriptWatchTest, TheWindowCountsTheSecondsAndNamesNoScriptWhenNoneIsKnown) {
  ui.pressAfter = 25;  // 0.1 s a turn: 2.5 s after the window came
  kx::ScriptWatch watch(Engine(), ui, 2, {}, Clock());
  Run("begin while True do ; end.");
  ASSERT_GE(ui.log.size(), 3u);
  EXPECT_EQ(ui.log[0], "show Script l\xE4uft seit 2 s");
  EXPECT_EQ(ui.log[1], "show Script l\xE4uft seit 3 s");
  EXPECT_EQ(ui.log.back(), "hide");
}

}  // namespace
}  // namespace kxtest
