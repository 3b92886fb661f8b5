// Messages raised while a modal dialog runs open as child windows of that
// dialog (never behind it), and the message window survives the dialog.
#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <string>

#include "kxlib/base/ui_hooks.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/script_ui_qt.h"

namespace {

using kxtest::QtWindowsTest;
using kxtest::RunEvents;

bool ChainReaches(const QWidget* widget, const QWidget* target) {
  for (; widget != nullptr; widget = widget->parentWidget())
    if (widget == target) return true;
  return false;
}

class MessageParentTest : public QtWindowsTest {};

TEST_F(MessageParentTest, EveryMessageOpensAboveTheRunningModalDialog) {
  struct Case {
    const char* name;
    std::function<void()> raise;
    bool waits;  // a modal box or dialog (else the message window)
  };
  kx::QtScriptUi scriptUi;
  const Case cases[] = {
      {"Meldung", [] { kx::Meldung("Hinweis"); }, true},
      {"prompt", [] { kx::prompt("Frage?"); }, true},
      {"DeletePrompt", [] { kx::DeletePrompt("L\xF6schen?"); }, true},
      {"WertEingabe", [] { kx::WertEingabe("Wert", 1.5, 2); }, true},
      {"box", [] { kx::Ui().messageBox(kx::BoxKind::Information, "Box"); }, true},
      {"password", [] { kx::Ui().askPassword("Passwort"); }, true},
      {"script MessageDlg", [&scriptUi] { scriptUi.MessageDlg("Skript", 2, 4); }, true},
      {"fehlermeldung", [] { kx::fehlermeldung("Z\xFCnderwiderstand au\xDF" "erhalb der Toleranz"); }, false},
      {"Info", [] { kx::Info("Info"); }, false},
  };
  for (const Case& c : cases) {
    QDialog outer;
    outer.setObjectName(QStringLiteral("Outer"));
    bool checked = false;
    QTimer::singleShot(0, &outer, [&] {
      if (c.waits) {
        kxtest::OnModal(
            [&](QDialog* message) {
              RunEvents(20);
              EXPECT_TRUE(ChainReaches(message, &outer)) << c.name;
              EXPECT_EQ(QApplication::activeWindow(), message) << c.name;
              checked = true;
              message->reject();
            },
            &outer);
        c.raise();
      } else {
        c.raise();
        kx::TFoMsg* msg = kx::FoMsg();
        ASSERT_NE(msg, nullptr);
        EXPECT_TRUE(msg->isVisible()) << c.name;
        EXPECT_TRUE(ChainReaches(msg, &outer)) << c.name;
        EXPECT_TRUE(msg->isWindow()) << c.name;
        checked = true;
      }
      outer.accept();
    });
    outer.exec();
    EXPECT_TRUE(checked) << c.name;
  }
  // The message window outlived the dialogs it was shown over and is
  // shown again, above the window now in use.
  kx::TFoMsg* msg = kx::FoMsg();
  ASSERT_NE(msg, nullptr);
  EXPECT_EQ(msg->parentWidget(), nullptr);
  QWidget main;
  main.show();
  main.activateWindow();
  RunEvents(20);
  kx::fehlermeldung("Keine Berechtigung.");
  EXPECT_EQ(kx::FoMsg(), msg);
  EXPECT_EQ(msg->parentWidget(), &main);
  EXPECT_TRUE(msg->isVisible());
}

}  // namespace
