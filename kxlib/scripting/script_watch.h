// ScriptWatch: keeps the operator in charge of a script that runs too long.
// It takes the engine's poll (every few thousand loop turns and calls);
// once a run has lasted the warning time it shows the window
// "Script <name> läuft seit <n> s" through a hook, lets that window's events
// through about ten times a second, and its "Abbrechen" requests the stop.
// Before the warning time nothing is shown and no event is processed, so a
// short script runs exactly as before.
#pragma once

#include <functional>
#include <string>

#include "script/engine.h"

namespace kx {

// The window of a long run; the Qt program installs the real one.
class ScriptWatchUi {
 public:
  virtual ~ScriptWatchUi() = default;
  // Shows the window, or changes its text when it is shown; its button
  // calls stop.
  virtual void Show(const std::string& text, std::function<void()> stop) = 0;
  virtual void Hide() = 0;
  // Lets the window's events through (its button among them).
  virtual void ProcessEvents() = 0;
};

// "Script <name> läuft seit <n> s" ("Script läuft seit <n> s" without a name).
std::string ScriptWatchText(const std::string& name, int seconds);

class ScriptWatch {
 public:
  // Seconds on a steady clock.
  using Clock = std::function<double()>;
  // Takes the engine's OnPoll and OnRunEnded until destroyed. name gives the
  // script of the current run; warnSeconds below 1 counts as 1.
  ScriptWatch(script::PascalEngine& engine, ScriptWatchUi& ui, int warnSeconds, std::function<std::string()> name,
              Clock clock = {});
  ~ScriptWatch();
  ScriptWatch(const ScriptWatch&) = delete;
  ScriptWatch& operator=(const ScriptWatch&) = delete;

 private:
  void Poll();
  void RunEnded();

  script::PascalEngine& engine_;
  ScriptWatchUi& ui_;
  double warnSeconds_;
  std::function<std::string()> name_;
  Clock clock_;
  bool running_ = false;  // a poll of the current run was seen
  bool shown_ = false;
  double start_ = 0;
  double nextTurn_ = 0;  // when the window gets its next turn
  int shownSeconds_ = -1;
};

}  // namespace kx
