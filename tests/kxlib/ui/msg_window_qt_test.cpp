// Message window: line breaks and the log, the three looks, the auto-hide
// timer, placement, the raised input dialog and program end.
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <string>

#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/windows_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

using kxtest::QtWindowsTest;
using kxtest::RunEvents;

// Raises messages through the public calls and then inspects the one window behind FoMsg(): its
// text, colours, timer and geometry, and the log line written along with it. Display time and
// position come from the settings in kx::Windows(), which the tests set before raising a message.
// Hiding by timer needs the event loop, so those tests call RunEvents before they look. After
// ProgendeMeldung further messages are dropped, so it has to come last in a test.
class MsgWindowTest : public QtWindowsTest {
 protected:
  static std::string Shown() { return kx::FromQ(kx::FoMsg()->MsgLabel->text()); }
  static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
};

TEST_F(MsgWindowTest, LineBreaksAreShownAndLoggedAsBlanks) {
  struct Case {
    std::string text;
    std::string shown;
    std::string logged;  // after the source column; empty: nothing expected
  };
  // The tag matches in upper, lower or mixed case and becomes a line feed in the window but two
  // blanks in the log. Without its closing bracket it stays plain text. The 5000 characters must
  // reach both places uncut.
  const Case cases[] = {
      {"a<br>b", "a\nb", "ErrInfo   ;a  b"},
      {"1<BR>2<bR>3", "1\n2\n3", "ErrInfo   ;1  2  3"},
      {"<br", "<br", "ErrInfo   ;<br"},
      {"Fl\xFC" "ssig", "Fl\xFC" "ssig", "ErrInfo   ;Fl\xFC" "ssig"},
      {"", "", ""},
      {std::string(5000, 'x'), std::string(5000, 'x'), "ErrInfo   ;" + std::string(5000, 'x')},
  };
  EnableLog();
  for (const Case& c : cases) {
    kx::fehlermeldung(c.text);
    ASSERT_NE(kx::FoMsg(), nullptr);
    EXPECT_TRUE(kx::FoMsg()->isVisible());
    EXPECT_EQ(Shown(), c.shown) << c.text.substr(0, 20);
    if (!c.logged.empty()) {
      EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.logged.substr(0, 20);
    }
  }
}

TEST_F(MsgWindowTest, ThreeLooks) {
  struct Case {
    const char* name;
    std::function<void()> show;
    int picture;
    QString caption;
    QColor start, end, text;
    std::string logged;
  };
  // Program end shares the look of a notice and differs in its log source. It must stay the last
  // row, since later messages would be ignored and the timer check after the loop refers to it.
  const Case cases[] = {
      {"error", [] { kx::fehlermeldung("E1"); }, 0, " F e h l e r ", QColor(255, 128, 128),
       QColor(255, 0, 0), QColor(255, 0, 0), "ErrInfo   ;E1"},
      {"notice", [] { kx::Info("I1"); }, 1, " H i n w e i s ", QColor(0, 255, 128),
       QColor(0, 255, 0), QColor(Qt::black), "Info      ;I1"},
      {"program end", [] { kx::ProgendeMeldung(); }, 1, " H i n w e i s ", QColor(0, 255, 128),
       QColor(0, 255, 0), QColor(Qt::black), "SysInfo   ;Programm wird beendet"},
  };
  EnableLog();
  for (const Case& c : cases) {
    c.show();
    kx::TFoMsg* msg = kx::FoMsg();
    ASSERT_NE(msg, nullptr);
    EXPECT_EQ(msg->objectName(), "FoMsg");
    EXPECT_EQ(msg->Bild->property("imageIndex").toInt(), c.picture) << c.name;
    EXPECT_FALSE(msg->Bild->pixmap().isNull()) << c.name;
    EXPECT_EQ(msg->Cappanel->Caption(), c.caption) << c.name;
    EXPECT_EQ(msg->Cappanel->StartColor(), c.start) << c.name;
    EXPECT_EQ(msg->Cappanel->EndColor(), c.end) << c.name;
    EXPECT_EQ(msg->MsgLabel->palette().color(QPalette::WindowText), c.text) << c.name;
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name;
  }
  EXPECT_FALSE(kx::FoMsg()->Timer1->isActive());  // program end: no countdown
}

TEST_F(MsgWindowTest, EachMessageGetsTheFullDisplayTime) {
  kx::InitMessageWindow();
  kx::fehlermeldung("first");
  QTimer* timer = kx::FoMsg()->Timer1;
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 2000);
  RunEvents(300);
  // About 1700 of the 2000 ms are left here. The second message must restart the countdown, not
  // inherit the rest, so more than 1900 remain right after it.
  EXPECT_LT(timer->remainingTime(), 1800);
  kx::fehlermeldung("second");
  EXPECT_TRUE(timer->isActive());
  EXPECT_GT(timer->remainingTime(), 1900);
}

TEST_F(MsgWindowTest, TimeoutHidesAndKeepVisibleWaitsForKeinfehler) {
  // 40 ms keeps the test short; waiting 200 leaves slack for a slow event loop.
  kx::Windows().AnzeigeZeitFehler = 40;
  kx::fehlermeldung("short");
  RunEvents(200);
  EXPECT_FALSE(kx::FoMsg()->isVisible());

  // Zero means hide as soon as the event loop runs, not show without limit.
  kx::Windows().AnzeigeZeitFehler = 0;
  kx::Info("zero");
  RunEvents(30);
  EXPECT_FALSE(kx::FoMsg()->isVisible());

  kx::Windows().AnzeigeZeitFehler = 40;
  // The last argument keeps the window up well past its 40 ms, until Keinfehler releases it.
  kx::fehlermeldung("stays", 0, true);
  RunEvents(200);
  EXPECT_TRUE(kx::FoMsg()->isVisible());
  kx::Keinfehler();
  RunEvents(200);
  EXPECT_FALSE(kx::FoMsg()->isVisible());

  kx::Info("on top", true);
  RunEvents(200);
  EXPECT_TRUE(kx::FoMsg()->isVisible());
  EXPECT_TRUE(kx::FoMsg()->windowFlags() & Qt::WindowStaysOnTopHint);
}

TEST_F(MsgWindowTest, ClickHides) {
  kx::fehlermeldung("click me");
  kx::TFoMsg* msg = kx::FoMsg();
  QMouseEvent press(QEvent::MouseButtonPress, QPointF(300, 100), QPointF(300, 100), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  // Sent to the label, which covers part of the window: a click on the child has to hide the whole
  // window.
  QCoreApplication::sendEvent(msg->MsgLabel, &press);
  EXPECT_FALSE(msg->isVisible());
}

TEST_F(MsgWindowTest, Placement) {
  constexpr int kCentre = -1;
  struct Case {
    int x, y, x1, x2, type;
    int left, top;  // kCentre: centred on the screen
  };
  // A zero coordinate counts as not set. If only one of X and Y is set, the other falls back to
  // 315 or 188; if both are zero the window is centred. Types 1 and 2 take their left edge from X1
  // and X2 and are centred vertically, and type 5 is centred both ways.
  const Case cases[] = {
      {100, 0, 0, 0, 0, 100, 188},   {0, 50, 0, 0, 0, 315, 50},
      {0, 0, 0, 0, 0, kCentre, kCentre}, {7, 9, 0, 0, 0, 7, 9},
      {0, 0, 40, 0, 1, 40, kCentre},  {0, 0, 0, 60, 2, 60, kCentre},
      {0, 0, 0, 0, 5, kCentre, kCentre},
  };
  for (const Case& c : cases) {
    // Drops the window settings of the previous case, so a position cannot carry over; the new
    // ones must be set before the message is raised.
    kx::State().Windows.reset();
    kx::QtWindows& w = kx::Windows();
    w.FehlerAnzeige_X = c.x;
    w.FehlerAnzeige_Y = c.y;
    w.FehlerAnzeige_X1 = c.x1;
    w.FehlerAnzeige_X2 = c.x2;
    kx::fehlermeldung("where", c.type);
    const QRect g = kx::FoMsg()->geometry();
    // Both halves are rounded down separately: a window 301 wide on a screen of 800 starts at 400
    // - 150 = 250, where (800 - 301) / 2 would give 249.
    const int left = c.left == kCentre ? Screen().width() / 2 - g.width() / 2 : c.left;
    const int top = c.top == kCentre ? Screen().height() / 2 - g.height() / 2 : c.top;
    EXPECT_EQ(g.left(), left) << c.x << "/" << c.y << " type " << c.type;
    EXPECT_EQ(g.top(), top) << c.x << "/" << c.y << " type " << c.type;
  }
}

TEST_F(MsgWindowTest, OpenInputDialogIsBroughtBack) {
  QDialog dialog;
  dialog.show();
  kx::SetModalerDialog(&dialog);
  kx::fehlermeldung("over the dialog");
  // Activation arrives through the event loop, so the active window is only meaningful after it
  // has run.
  RunEvents(50);
  EXPECT_EQ(QApplication::activeWindow(), &dialog);
}

TEST_F(MsgWindowTest, NothingAfterProgramEnd) {
  EnableLog();
  kx::Info("before");  // opens the log; none is opened once the program ends
  kx::ProgendeMeldung();
  EXPECT_TRUE(kx::State().Start.programmende);
  kx::fehlermeldung("late error");
  kx::Info("late notice");
  kx::Keinfehler();
  // The farewell text must survive both late messages and Keinfehler.
  EXPECT_EQ(Shown(), "Programm wird beendet");
  const std::string log = LogText();
  EXPECT_EQ(log.find("late"), std::string::npos);
  EXPECT_NE(log.find("SysInfo   ;Programm wird beendet"), std::string::npos);
}

TEST_F(MsgWindowTest, InitialisationWritesTheFiveKeys) {
  kx::InitMessageWindow();
  // Nothing has set these values before, so the file must now hold the defaults: 2000 ms and four
  // zero positions.
  const std::string ini = ReadBytes(IniPath());
  for (const char* line : {"Fehlermeldezeit=2000", "FehlerAnzeige_X=0", "FehlerAnzeige_Y=0",
                           "FehlerAnzeige_X1=0", "FehlerAnzeige_X2=0"})
    EXPECT_NE(ini.find(line), std::string::npos) << line;
  EXPECT_EQ(kx::Windows().AnzeigeZeitFehler, 2000);
}

}  // namespace
