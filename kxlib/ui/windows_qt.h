// The Qt target's share of the library state (kx::State().Windows): the
// message window, the input dialog being shown, the keyboard hook, the log
// timer and the settings the windows read at initialisation. Kept here so
// that kx_state.h, which belongs to the Qt-free core, only names the type.
#pragma once

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <functional>
#include <memory>
#include <vector>

#include "kxlib/base/kx_state.h"

namespace kx {

class TFoMsg;

// The on-screen keyboard of the input dialogs. Does nothing until the
// keyboard is built; a keyboard installs its own set.
class KeyboardHooks {
 public:
  virtual ~KeyboardHooks() = default;
  // Shows the keyboard for edit with its top-left corner at (x, y).
  virtual void ShowKeyboard(QWidget* /*edit*/, int /*x*/, int /*y*/) {}
  // The same with the numeric layout.
  virtual void ShowNumKeyboard(QWidget* /*edit*/, int /*x*/, int /*y*/) {}
  virtual void HideKeyboard() {}
};

// Deletes a top-level widget while the application exists; after it is gone
// deleting a widget is not safe, and the process is ending anyway.
struct WidgetDeleter {
  void operator()(QObject* object) const {
    if (QCoreApplication::instance() != nullptr) delete object;
  }
};

struct QtWindows {
  QtWindows();
  ~QtWindows();
  QtWindows(const QtWindows&) = delete;
  QtWindows& operator=(const QtWindows&) = delete;

  std::unique_ptr<TFoMsg, WidgetDeleter> FoMsg;  // created by the first message
  // Windows a script set aside (FoMsg := nil); kept until the end.
  std::vector<std::unique_ptr<TFoMsg, WidgetDeleter>> DroppedFoMsg;
  bool MsgStayOnTop = false;         // Info asked to stay on top once: for good
  int AnzeigeZeitFehler = 2000;      // display time of a message, ms
  int FehlerAnzeige_X = 0;           // left edge for position type 0
  int FehlerAnzeige_Y = 0;           // top edge for position type 0
  int FehlerAnzeige_X1 = 0;          // left edge for position type 1
  int FehlerAnzeige_X2 = 0;          // left edge for position type 2
  QPointer<QDialog> ModalerDialog;   // the input dialog being shown
  std::shared_ptr<KeyboardHooks> Keyboard = std::make_shared<KeyboardHooks>();
  std::unique_ptr<QTimer, WidgetDeleter> LogTimer;  // the 60 s flush timer
  // Replaces the program's standard error box when set (tests record with it).
  std::function<void(const std::string&)> StandardErrorHandler;
};

// The windows' state, created on first use.
QtWindows& Windows();

}  // namespace kx
