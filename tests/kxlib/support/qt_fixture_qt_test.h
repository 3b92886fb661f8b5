// Frame of the offscreen window tests: a fresh program folder (settings
// fixture), the Qt UI hooks, a log folder, and helpers that answer a modal
// dialog from a timer once it is shown.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QTimer>
#include <filesystem>
#include <functional>
#include <string>

#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/ui/ui_hooks_qt.h"
#include "rtl/encoding.h"
#include "kxlib/support/settings_fixture.h"

namespace kxtest {

// Runs act on the next visible modal dialog other than `skip`; gives up
// after thirty seconds (sanitizer builds on a loaded machine can take
// several seconds to bring up a dialog after large edits).
inline void OnModal(std::function<void(QDialog*)> act, QDialog* skip = nullptr) {
  auto* poll = new QTimer(qApp);
  auto* clock = new QElapsedTimer;
  clock->start();
  poll->setInterval(5);
  QObject::connect(poll, &QTimer::timeout, poll, [poll, clock, act, skip] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    const bool found = dialog != nullptr && dialog != skip && dialog->isVisible();
    if (!found && clock->elapsed() < 30000) return;
    poll->stop();
    poll->deleteLater();
    delete clock;
    if (found) act(dialog);
  });
  poll->start();
}

// Lets queued events run for ms milliseconds.
inline void RunEvents(int ms) {
  QElapsedTimer clock;
  clock.start();
  do QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  while (clock.elapsed() < ms);
}

inline void PressKey(QWidget* target, int key) {
  QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier);
  QCoreApplication::sendEvent(target, &press);
}

template <class T>
T* Child(QObject* parent, const char* name) {
  T* child = parent->findChild<T*>(QLatin1String(name));
  EXPECT_NE(child, nullptr) << name;
  return child;
}

class QtWindowsTest : public SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    kx::InstallQtUi();
    kx::State().Path.CommonAppPath = (root / "common").string();
    std::filesystem::create_directories(root / "common");
  }

  void EnableLog() { kx::State().Prog.Debugmodus = true; }

  // Everything logged so far (queue flushed), Windows-1252.
  std::string LogText() {
    kx::LogTimerTick();
    std::string all;
    for (const auto& entry : std::filesystem::directory_iterator(root / "common"))
      if (entry.path().extension() == ".Log") all += ReadBytes(entry.path());
    return rtl::utf8ToCp1252(all);
  }
};

}  // namespace kxtest
