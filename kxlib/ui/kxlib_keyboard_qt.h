// kxlib_keyboard: the pop-up keyboard form TFoKb. It shows a TKeyboard with
// a layout file next to an input dialog's edit, types into the edit and
// ends the dialog by its Enter and Esc keys. At most one form exists; the
// installed keyboard hook (InstallKeyboard) holds it, so the input dialogs
// reach it through kx::Windows().Keyboard.
#pragma once

#include <QLabel>
#include <QWidget>
#include <string>

#include "kxlib/ui/keyboard_qt.h"

namespace kx {

class TFoKb : public QWidget {
  Q_OBJECT

 public:
  // parent: the window of the edit the keyboard types into.
  explicit TFoKb(QWidget* parent);
  ~TFoKb() override;

  TKeyboard* KB;
  QLabel* Hinweis;
  std::string LayoutFile;  // full path of the layout to load
  bool SavedUseWinEsc;     // useWinEsc before the form existed

  // Empty text hides the hint line; the form's height follows.
  void SetHinweis(const std::string& text);
  // Loads LayoutFile into KB and sizes KB to the form; "File %s not found!".
  void FormShow();
  // A character of a physical keyboard (8, 13, 27 or a key's caption).
  void FormKeyPress(char key);
  // Clicks the dialog's OKBtn, unlinks the keyboard, closes the form.
  void KbEnter();
  // Clicks the dialog's ESCBtn, empties the edit, closes the form.
  void KbEscape();
  // Removes the edit's last character and moves its caret to the end.
  void KbBackspace();

 protected:
  void closeEvent(QCloseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  void KbKey(TKeyboard* sender, TKey* key, TKeyLevel level, const std::string& value);
  void ClickDialogButton(const char* name);
  void RestoreUseWinEsc();
  bool restored_ = false;
};

// The text keyboard for edit near (x, y): only while Touchscreen is set and
// StdKeyboardLayout is not empty. Raises "File %s not found!" for a missing
// layout (no keyboard then).
void ShowKeyboard(QWidget* edit, int x, int y, const std::string& hint = {});
// The same with NumKeyboardlayout and the numeric placement.
void ShowNumKeyboard(QWidget* edit, int x, int y, const std::string& hint = {});
// Closes the keyboard (freed by the event loop); nothing while Touchscreen is off.
void HideKeyboard();
// The keyboard form shown, or nullptr.
TFoKb* FoKb();
// Installs the keyboard as the input dialogs' keyboard hook; a layout error
// there is reported by fehlermeldung and the dialog goes on without keyboard.
void InstallKeyboard();

}  // namespace kx
