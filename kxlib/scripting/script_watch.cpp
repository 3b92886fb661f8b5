// The long-run watch; see script_watch.h. A run's start is its first poll
// (a few microseconds in), its end the engine's OnRunEnded.
#include "kxlib/scripting/script_watch.h"

#include <chrono>

namespace kx {

namespace {

// How often the shown window gets its events, in seconds.
constexpr double kTurnSeconds = 0.1;

double SteadySeconds() {
  return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

}  // namespace

std::string ScriptWatchText(const std::string& name, int seconds) {
  return "Script " + (name.empty() ? std::string() : name + " ") + "l\xE4uft seit " + std::to_string(seconds) + " s";
}

ScriptWatch::ScriptWatch(script::PascalEngine& engine, ScriptWatchUi& ui, int warnSeconds,
                         std::function<std::string()> name, Clock clock)
    : engine_(engine),
      ui_(ui),
      warnSeconds_(warnSeconds < 1 ? 1 : warnSeconds),
      name_(std::move(name)),
      clock_(clock ? std::move(clock) : Clock(SteadySeconds)) {
  engine_.OnPoll = [this] { Poll(); };
  engine_.OnRunEnded = [this] { RunEnded(); };
}

ScriptWatch::~ScriptWatch() {
  engine_.OnPoll = nullptr;
  engine_.OnRunEnded = nullptr;
  if (shown_) ui_.Hide();
}

void ScriptWatch::Poll() {
  const double now = clock_();
  if (!running_) {
    running_ = true;
    start_ = now;
    nextTurn_ = start_ + warnSeconds_;
    return;
  }
  if (now < nextTurn_) return;
  nextTurn_ = now + kTurnSeconds;
  const int seconds = static_cast<int>(now - start_);
  if (!shown_ || seconds != shownSeconds_) {
    script::PascalEngine& engine = engine_;
    ui_.Show(ScriptWatchText(name_ ? name_() : std::string(), seconds), [&engine] { engine.RequestStop(); });
    shown_ = true;
    shownSeconds_ = seconds;
  }
  ui_.ProcessEvents();
}

void ScriptWatch::RunEnded() {
  running_ = false;
  shownSeconds_ = -1;
  if (!shown_) return;
  shown_ = false;
  ui_.Hide();
}

}  // namespace kx
