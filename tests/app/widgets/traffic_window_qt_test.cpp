// The traffic window on its own: the 30-line log, clearing when shown, the
// "m" key, Enter forwarding the typed text, the lamps, and the window's form.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSignalSpy>
#include <QTest>
#include <string>

#include "app/widgets/led_widget_qt.h"
#include "app/widgets/traffic_window_qt.h"

namespace {

TEST(TrafficWindowQt, LogKeepsTheLastThirtyLines) {
  station::TrafficWindow window;
  for (int i = 1; i <= 31; ++i) window.AddLine("-> line " + std::to_string(i) + " \xB5");
  const QStringList lines = window.Memo1->toPlainText().split(QLatin1Char('\n'));
  ASSERT_EQ(lines.size(), 30);
  EXPECT_EQ(lines.front(), QString::fromUtf8("-> line 2 \xC2\xB5"));
  EXPECT_EQ(lines.back(), QString::fromUtf8("-> line 31 \xC2\xB5"));
  EXPECT_EQ(window.Memo1->lineWrapMode(), QPlainTextEdit::NoWrap);
}

TEST(TrafficWindowQt, FormNamesAndSize) {
  station::TrafficWindow window;
  EXPECT_EQ(window.objectName(), QStringLiteral("FoMessgeraet"));
  EXPECT_EQ(window.windowTitle(), QStringLiteral("Datenverkehr KTV"));
  EXPECT_TRUE(window.windowFlags().testFlag(Qt::Tool));
  EXPECT_FALSE(window.windowFlags().testFlag(Qt::WindowCloseButtonHint));
  EXPECT_LE(window.maximumWidth(), 300);
  EXPECT_LE(window.maximumHeight(), 600);
  for (const char* name : {"Memo1", "dxEdit1", "Tx", "Rx", "aktiv"})
    EXPECT_NE(window.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
}

TEST(TrafficWindowQt, ShowingClearsMHidesOtherKeysAreConsumed) {
  station::TrafficWindow window;
  // Added while the window is still hidden, so the empty log after show() proves that showing
  // clears it.
  window.AddLine("old");
  window.show();
  EXPECT_TRUE(window.Memo1->toPlainText().isEmpty());
  window.AddLine("new");
  QTest::keyClick(&window, Qt::Key_A);
  EXPECT_TRUE(window.isVisible());
  // Here the key counts with or without Shift, unlike in the main window, where only the small
  // letter opens this window.
  QTest::keyClick(&window, Qt::Key_M, Qt::ShiftModifier);
  EXPECT_FALSE(window.isVisible());
  window.show();
  QTest::keyClick(&window, Qt::Key_M);
  EXPECT_FALSE(window.isVisible());
}

TEST(TrafficWindowQt, EnterForwardsTheTypedTextAndKeepsIt) {
  station::TrafficWindow window;
  QSignalSpy spy(&window, &station::TrafficWindow::commandEntered);
  window.show();
  // The entry holds the umlaut as a Unicode character, UTF-8 C3 A4; the signal has to deliver it
  // as the single byte E4.
  window.dxEdit1->setText(QString::fromUtf8("R1,\xC3\xA4"));
  QTest::keyClick(window.dxEdit1, Qt::Key_Return);
  // Must be an ASSERT, since at(0) below needs a recorded signal.
  ASSERT_EQ(spy.count(), 1);
  EXPECT_EQ(spy.at(0).at(0).value<std::string>(), "R1,\xE4");
  EXPECT_EQ(window.dxEdit1->text(), QString::fromUtf8("R1,\xC3\xA4"));
  // With the entry as target, "m" is text and must not reach the window's own key handling, which
  // would hide it.
  QTest::keyClick(window.dxEdit1, Qt::Key_M);  // typed into the entry, the window stays
  EXPECT_TRUE(window.isVisible());
}

TEST(TrafficWindowQt, LampsLightForATenthOfASecond) {
  station::TrafficWindow window;
  window.FlashTx();
  EXPECT_TRUE(window.Tx->isOn());
  EXPECT_FALSE(window.Rx->isOn());
  window.FlashRx();
  window.SetActive(true);
  EXPECT_TRUE(window.Rx->isOn());
  // Polls until both lamps are out and allows a full second, so the test does not hang on exact
  // timing.
  EXPECT_TRUE(QTest::qWaitFor([&] { return !window.Tx->isOn() && !window.Rx->isOn(); }, 1000));
  // Unlike Tx and Rx, this lamp has no time limit: it is still lit after both have gone out and
  // changes only through SetActive.
  EXPECT_TRUE(window.aktiv->isOn());
  window.SetActive(false);
  EXPECT_FALSE(window.aktiv->isOn());
}

}  // namespace
