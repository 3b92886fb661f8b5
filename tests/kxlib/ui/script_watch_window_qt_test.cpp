// The long-run window on a real run: it shows the script and the seconds
// after the warning time, and "Abbrechen" stops the run at its line.
#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>
#include <QPushButton>
#include <QTimer>

#include "kxlib/scripting/script_watch.h"
#include "kxlib/support/script_fixture.h"
#include "kxlib/ui/script_watch_window_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace kxtest {
namespace {

using ScriptWatchWindowQt = ScriptHostTest;

TEST_F(ScriptWatchWindowQt, AbbrechenStopsTheRunningScript) {
  kx::ScriptWatchWindow window;
  kx::ScriptWatch watch(Engine(), window, 1, [] { return std::string("Drucken.psc"); });
  QString shown;
  bool modal = false;
  // Timers get their turn at the engine's polls once the window is up.
  QTimer::singleShot(1500, [&] {
    QDialog* w = window.Window();
    ASSERT_NE(w, nullptr);
    EXPECT_EQ(w->objectName(), QStringLiteral("ScriptWarnung"));
    shown = w->findChild<QLabel*>(QStringLiteral("ScriptWarnungText"))->text();
    modal = w->isModal() || w->windowModality() == Qt::ApplicationModal;
    w->findChild<QPushButton*>(QStringLiteral("BtnAbbrechen"))->click();
  });
  const ScriptRun r = Run("var i: Integer;\nbegin\n  while True do i := i + 1\nend.");
  EXPECT_EQ(r.error, "Script abgebrochen (line 3, column 3)");
  EXPECT_EQ(kx::FromQ(shown).rfind("Script Drucken.psc l\xE4uft seit ", 0), 0u) << kx::FromQ(shown);
  EXPECT_TRUE(modal) << "no second action while the script runs";
  EXPECT_EQ(window.Window(), nullptr) << "gone with the run";
}

}  // namespace
}  // namespace kxtest
