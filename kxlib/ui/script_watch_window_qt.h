// The window of a script that runs too long: the text "Script <name> läuft
// seit <n> s" and the button "Abbrechen". It is shown, not executed, so the
// script keeps running; while it is up, input to the other windows is
// blocked (application-modal) so no second action can start in the middle
// of the run, and only the engine's polls let its events through (timers
// and input, never the socket notifiers: a termination signal is handled
// by the event loop once the script has ended).
#pragma once

#include <QDialog>
#include <QLabel>
#include <QPushButton>
#include <functional>
#include <memory>

#include "kxlib/scripting/script_watch.h"

namespace kx {

class ScriptWatchWindow : public ScriptWatchUi {
 public:
  ScriptWatchWindow();
  ~ScriptWatchWindow() override;
  void Show(const std::string& text, std::function<void()> stop) override;
  void Hide() override;
  void ProcessEvents() override;
  // The window while shown (objectName "ScriptWarnung"), else nullptr.
  QDialog* Window() const { return window_.get(); }

 private:
  std::unique_ptr<QDialog> window_;
  QLabel* text_ = nullptr;
  std::function<void()> stop_;
};

}  // namespace kx
