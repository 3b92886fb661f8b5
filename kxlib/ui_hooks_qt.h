// The window-based UI hooks the Qt program installs at start, and the log's
// flush timer: a single-shot 60 s QTimer that runs LogTimerTick and is armed
// again unless the program is ending.
#pragma once

#include <optional>
#include <string>

#include "kxlib/ui_hooks.h"

namespace kx {

// Boxes are one-button QMessageBoxes; notice is Meldung, error is
// fehlermeldung; the password prompt is PasswordDlg.
class QtUi : public UiHooks {
 public:
  void messageBox(BoxKind kind, const std::string& text) override;
  void notice(const std::string& text) override;
  void error(const std::string& text) override;
  void processMessages() override;
  void busyCursor(bool busy) override;
  std::optional<std::string> askPassword(const std::string& caption) override;
};

// Installs QtUi as the library's hooks and the on-screen keyboard as the
// input dialogs' keyboard (shown only on touch-screen stations).
void InstallQtUi();
// Arms the log's flush timer (again after a state reset).
void StartLogTimer();

}  // namespace kx
