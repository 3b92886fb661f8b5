// The window-based UI hooks the Qt program installs at start, and the log's
// flush timer: a single-shot 60 s QTimer that runs LogTimerTick and is armed
// again unless the program is ending.
#pragma once

#include <optional>
#include <string>

#include "kxlib/base/ui_hooks.h"

namespace kx {

// Boxes are one-button QMessageBoxes; notice is Meldung, error is
// fehlermeldung; the password prompt is PasswordDlg; the rest are the
// message window's and the input dialogs' routines of the same names.
class QtUi : public UiHooks {
 public:
  void messageBox(BoxKind kind, const std::string& text) override;
  void notice(const std::string& text) override;
  void error(const std::string& text) override;
  void processMessages() override;
  void busyCursor(bool busy) override;
  std::optional<std::string> askPassword(const std::string& caption) override;

  void info(const std::string& text) override;
  void keinFehler() override;
  void progendeMeldung() override;
  int displayTime() const override;
  void setDisplayTime(int ms) override;
  MessageWindowView* messageWindow() override;
  void setMessageWindow(MessageWindowView* window) override;
  bool messageWindowAlive(const MessageWindowView* window) const override;
  InputDialogView* inputDialog() override;
  void setInputDialog(InputDialogView* dialog) override;
  bool eingabe(const std::string& prompt, std::string& text, int left, int top, const std::string& port) override;
  bool editAuswahl(const std::string& prompt, const std::string& choices, std::string& selected) override;
  double wertEingabe(const std::string& prompt, double value, int decimals) override;
  double wertEingabeFormated(const std::string& prompt, double value, double minimum, double maximum,
                             int decimals, const std::string& unit) override;
  bool prompt(const std::string& question) override;
  bool deletePrompt(const std::string& question) override;
};

// Installs QtUi as the library's hooks, the on-screen keyboard as the input
// dialogs' keyboard (shown only on touch-screen stations) and the report
// windows with their text measurer.
void InstallQtUi();
// Arms the log's flush timer (again after a state reset).
void StartLogTimer();

}  // namespace kx
