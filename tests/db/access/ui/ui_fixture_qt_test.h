// Frame of the engine's window tests: the dataset fixture (engine started,
// scratch database "DB") with the Qt hooks installed, and helpers that type
// into a widget and answer a modal dialog from a single-shot timer.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QDialog>
#include <QKeyEvent>
#include <QPointer>
#include <QStringView>
#include <QTimer>
#include <functional>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "db/access/ui/access_ui_hooks_qt.h"
#include "db/access/ui/form_build_index_qt.h"

namespace db::testing {

class AccessUiTest : public DatasetTest {
 protected:
  void SetUp() override {
    DatasetTest::SetUp();
    InstallAccessUiHooks();
  }
};

// Types text into target as key presses, one character (code point) each.
inline void TypeText(QWidget* target, QStringView text) {
  for (qsizetype i = 0; i < text.size();) {
    const qsizetype n = text[i].isHighSurrogate() && i + 1 < text.size() ? 2 : 1;
    const QString character = text.mid(i, n).toString();
    QKeyEvent press(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, character);
    QCoreApplication::sendEvent(target, &press);
    QKeyEvent release(QEvent::KeyRelease, Qt::Key_unknown, Qt::NoModifier, character);
    QCoreApplication::sendEvent(target, &release);
    i += n;
  }
}

// Runs act on the modal dialog once it shows, from a single-shot timer that
// looks again every 10 ms for up to five seconds. A dialog that act leaves
// open is rejected a second later, so a fault fails the test, not hangs it.
inline void WhenModal(std::function<void(QDialog*)> act, int triesLeft = 500) {
  QTimer::singleShot(10, qApp, [act = std::move(act), triesLeft]() mutable {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr || !dialog->isVisible()) {
      if (triesLeft > 0) WhenModal(std::move(act), triesLeft - 1);
      else ADD_FAILURE() << "no modal dialog showed";
      return;
    }
    act(dialog);
    QTimer::singleShot(1000, dialog, [dialog] {
      if (!dialog->isVisible()) return;
      ADD_FAILURE() << "the dialog stayed open";
      dialog->reject();
    });
  });
}

// The "Building indexes..." windows that exist now.
inline std::vector<TFormBuildIndex*> BuildIndexWindows() {
  std::vector<TFormBuildIndex*> found;
  for (QWidget* widget : QApplication::topLevelWidgets()) {
    if (auto* form = qobject_cast<TFormBuildIndex*>(widget)) found.push_back(form);
  }
  return found;
}

}  // namespace db::testing
