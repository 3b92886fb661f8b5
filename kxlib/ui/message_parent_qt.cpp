// The parent of messages; see message_parent_qt.h. The message window
// outlives the windows it is shown over, so a small guard object is placed
// among the parent's children ahead of it: the parent deletes its children
// in order, and the guard takes the message window out before its turn.
#include "kxlib/ui/message_parent_qt.h"

#include <QApplication>
#include <QPointer>

#include "kxlib/ui/kxlib_msg_qt.h"

namespace kx {

namespace {

constexpr const char* kGuardName = "MessageWindowGuard";

class DetachGuard : public QObject {
 public:
  explicit DetachGuard(QWidget* parent) : QObject(parent) { setObjectName(QLatin1String(kGuardName)); }
  DetachGuard(const DetachGuard&) = delete;
  DetachGuard& operator=(const DetachGuard&) = delete;

  ~DetachGuard() override {
    // Detach every message window still parented here (only the one the
    // guard was made for can be, but a search costs nothing).
    QObject* owner = parent();
    if (owner == nullptr) return;
    const QObjectList children = owner->children();
    for (QObject* child : children) {
      auto* msg = qobject_cast<TFoMsg*>(child);
      if (msg == nullptr) continue;
      const bool shown = msg->isVisible();
      msg->setParent(nullptr, msg->windowFlags());
      if (shown && !QCoreApplication::closingDown()) msg->show();
    }
  }
};

bool IsMessageWindow(const QWidget* widget) { return qobject_cast<const TFoMsg*>(widget) != nullptr; }

}  // namespace

QWidget* MessageParent() {
  QWidget* candidate = QApplication::activeModalWidget();
  if (candidate == nullptr) candidate = QApplication::activeWindow();
  while (candidate != nullptr && IsMessageWindow(candidate)) {
    QWidget* above = candidate->parentWidget();
    candidate = above == nullptr ? nullptr : above->window();
  }
  return candidate;
}

void AttachToMessageParent(QWidget& window) {
  QWidget* parent = MessageParent();
  if (parent == &window || window.parentWidget() == parent) return;
  if (parent != nullptr && parent->findChild<DetachGuard*>(QLatin1String(kGuardName), Qt::FindDirectChildrenOnly) == nullptr)
    new DetachGuard(parent);  // owned by parent, ahead of the window
  window.setParent(parent, window.windowFlags());
}

}  // namespace kx
