// Where a notice, error or question opens. Every message routine of the
// library (message window, input dialogs, boxes, password prompt) and the
// program's standard error box take their parent from here, so a message
// is always a child window of the window in use and the window manager
// keeps it above that window, never behind a modal dialog.
#pragma once

#include <QWidget>

namespace kx {

// The active modal widget, else the active window; a message window that is
// itself active gives way to the window it belongs to. nullptr when no
// window of the program is active.
QWidget* MessageParent();

// Makes the long-lived message window `window` a child window of
// MessageParent() (kept as a window, flags unchanged). When that parent is
// destroyed the message window is handed back as a top-level window (shown
// again if it was visible), so its owner keeps a valid object.
void AttachToMessageParent(QWidget& window);

}  // namespace kx
