// The step machinery: polls are repeating 20 ms timers owned by the
// application, each deleted once its condition held.
#include "tests/app/e2e/driver/e2e_steps_qt_test.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QTest>
#include <QTimer>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <utility>

#include "rtl/rtl_state.h"

namespace e2e {

// The flush also serves Fail: std::_Exit writes out no stdio buffers, so an unflushed "fail" line
// would be lost.
void Say(const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

void Fail(const QString& why) {
  Say(QStringLiteral("fail ") + why);
  // Runs no destructors or exit handlers, so a step can end the program from inside nested modal
  // loops without unwinding them.
  std::_Exit(3);
}

void Later(std::function<void()> step) { QTimer::singleShot(0, qApp, std::move(step)); }

void WhenTrue(const QString& what, std::function<bool()> ready, std::function<void()> step, int limitMs) {
  auto* poll = new QTimer(qApp);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  poll->setInterval(20);
  QObject::connect(poll, &QTimer::timeout, qApp,
                   [poll, clock, what, ready = std::move(ready), step = std::move(step), limitMs] {
                     if (!poll->isActive()) return;  // a tick queued before the stop
                     if (ready()) {
                       // The poll ends before the step is queued, so a step that blocks in a modal
                       // window isn't started twice. deleteLater is needed because this lambda
                       // belongs to the timer's connection and is still running.
                       poll->stop();
                       poll->deleteLater();
                       Later(step);
                       return;
                     }
                     // Checked after ready(), so a condition first seen true on a late tick still
                     // counts as met.
                     if (clock->elapsed() > limitMs) Fail(QStringLiteral("timeout waiting for ") + what);
                   });
  poll->start();
}

void WhenModal(const QString& objectName, std::function<void(QWidget&)> step, int limitMs) {
  WhenTrue(
      objectName, [objectName] { return ModalNamed(objectName) != nullptr; },
      [objectName, step = std::move(step)] {
        // Looked up again because the step runs a turn of the event loop after the poll saw the
        // window, which may have closed since.
        QWidget* window = ModalNamed(objectName);
        if (window == nullptr) Fail(objectName + QStringLiteral(" went away"));
        step(*window);
      },
      limitMs);
}

QWidget* ModalNamed(const QString& objectName) {
  // Only the topmost modal window counts: a dialog with a question box over it isn't found until
  // the box closes.
  QWidget* modal = QApplication::activeModalWidget();
  if (modal == nullptr || !modal->isVisible() || modal->objectName() != objectName) return nullptr;
  return modal;
}

void TypeInto(QWidget& edit, const QString& text) {
  edit.setFocus();
  QTest::keyClick(&edit, Qt::Key_A, Qt::ControlModifier);
  QTest::keyClick(&edit, Qt::Key_Delete);
  QTest::keyClicks(&edit, text);
  QTest::keyClick(&edit, Qt::Key_Tab);
}

QString Decimal(QString text) {
  // With a comma as separator "5.0" becomes "5,0"; text without a point stays as it is.
  text.replace(QLatin1Char('.'), QLatin1Char(rtl::GlobalFormatSettings().DecimalSeparator));
  return text;
}

}  // namespace e2e
