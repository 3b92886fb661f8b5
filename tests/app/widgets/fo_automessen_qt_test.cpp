// The automatic measuring dialog against the simulator in-process: one shot
// end to end through the keys (sent to children and to the dialog), with
// the frames on the wire and the displays in both
// decimal separators; Esc during a wait of the link (the poll's "V", the
// firing's "Z") closes the dialog and nothing is sent after it; a screenshot.
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <chrono>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/fo_automessen_qt.h"
#include "app/widgets/led_widget_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/rtl_state.h"
#include "tests/app/device/measuring_voltage_order.h"
#include "tests/app/qt/device_link_fixture_qt_test.h"

namespace {

using namespace std::chrono_literals;
using AutomessenFrames = std::vector<std::string>;

// Records the abort question and answers it.
class AutomessenUi : public devqt::LinkQtUi {
 public:
  bool deletePrompt(const std::string& question) override {
    lines.push_back("prompt: " + question);
    return answer;
  }
  bool answer = true;
};

class AutomessenQt : public devqt::DeviceLinkQt {
 protected:
  void SetUp() override {
    DeviceLinkQt::SetUp();
    automessenUi = std::make_shared<AutomessenUi>();
    kx::SetUi(automessenUi);
  }

  // The simulator with the shot's specimen, the settings without a pause
  // before the resistance after firing.
  void StartShotDevice(const std::string& faults = "") {
    StartDevice("--r0 2013 --r-sd 0 --threshold fixed:5000 --delay-base 340 " + faults);
    SetIni("[Programm]\r\nMGKennung=K1\r\n[Messgeraet]\r\nPort=" + sim->slavePath() +
           "\r\n[SYSTEMPARAMETER]\r\nZeitverzoegerung_widerstandmessennachher=0\r\n");
  }

  // A voltage order in V: 5 V, current 1 A, pulse 1 ms, window 1.5 to 2.5 Ω,
  // longest pulse 10 ms, resistance measured first.
  static station::device::MeasuringOrder VoltageOrder() { return devtest::MeasuringVoltageOrder(); }

  // Runs the dialog; steps act on it once shown, and a dialog still open
  // after them is closed so a failing step cannot hang the test.
  bool Run(const std::function<void(station::TFoAutomessen&)>& steps) {
    kxtest::OnModal([steps](QDialog* d) {
      auto* dialog = qobject_cast<station::TFoAutomessen*>(d);
      if (dialog != nullptr) steps(*dialog);
      if (d->isVisible()) d->done(QDialog::Rejected);
    });
    const station::MeasuringUnits units{"A", "V", "ms"};
    return station::AutomessenAusfuehren(VoltageOrder(), units, result);
  }

  static void Key(QWidget* target, int key) { kxtest::PressKey(target, key); }

  std::shared_ptr<AutomessenUi> automessenUi;
  station::device::MeasuringResult result;
};

struct AutomessenSeparatorCase {
  char separator;
  const char* widerstand;
  const char* verzoegerung;
};

class AutomessenSeparatorQt : public AutomessenQt, public ::testing::WithParamInterface<AutomessenSeparatorCase> {};

TEST_P(AutomessenSeparatorQt, OneShotEndToEndThroughTheKeys) {
  const AutomessenSeparatorCase& c = GetParam();
  StartShotDevice();
  rtl::GlobalFormatSettings().DecimalSeparator = c.separator;
  bool readyBeforePoll = true;
  std::string widerstand, verzoegerung;
  bool fired = false, okEnabled = false, kontaktfehler = true;
  const bool accepted = Run([&](station::TFoAutomessen& dlg) {
    readyBeforePoll = dlg.Btnmessung->isEnabled() || dlg.btnzuendung->isEnabled() || dlg.LedBereit->isOn();
    EXPECT_FALSE(dlg.editdefaultwertstrom->isVisible());  // the device sets the current
    EXPECT_TRUE(dlg.AutoLabel->isVisible());
    EXPECT_EQ(dlg.editdefaultertspannung->text(), QStringLiteral("5"));
    if (!QTest::qWaitFor([&] { return dlg.Btnmessung->isEnabled(); }, 5000)) return;
    EXPECT_FALSE(dlg.btnzuendung->isEnabled());
    Key(dlg.btncancel, Qt::Key_F3);  // firing not yet free: nothing
    Key(dlg.btncancel, Qt::Key_F2);
    widerstand = kx::FromQ(dlg.Editzuenderwiderstand->text());
    EXPECT_TRUE(dlg.btnzuendung->isEnabled());
    Key(dlg.Editzuendverzoegerung, Qt::Key_F3);  // fires, then measures after firing
    verzoegerung = kx::FromQ(dlg.Editzuendverzoegerung->text());
    fired = dlg.LedZerkannt->isOn();
    okEnabled = dlg.okbtn->isEnabled();
    kontaktfehler = dlg.LedKontaktfehler->isOn();
    if (c.separator == '.') {
      const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
      QDir().mkpath(folder);
      dlg.grab().save(folder + QStringLiteral("/FoAutomessen.png"));
    }
    dlg.okbtn->click();
  });
  EXPECT_FALSE(readyBeforePoll);
  EXPECT_EQ(widerstand, c.widerstand);
  EXPECT_EQ(verzoegerung, c.verzoegerung);
  EXPECT_TRUE(fired);
  EXPECT_TRUE(okEnabled);
  EXPECT_FALSE(kontaktfehler);
  ASSERT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(result.Zuenderwiderstand, 2.013);
  EXPECT_DOUBLE_EQ(result.Zuendverzoegerung, 0.34);
  EXPECT_TRUE(result.Gezuendet);
  EXPECT_EQ(FramesIn(), (AutomessenFrames{"K1V;", "K1M;", "K1P1000,5000,1000,1500,2500,10000,1;", "K1Z;", "K1M;"}));
  EXPECT_EQ(automessenUi->lines, AutomessenFrames{});
}

INSTANTIATE_TEST_SUITE_P(Separators, AutomessenSeparatorQt,
                         ::testing::Values(AutomessenSeparatorCase{'.', "2.013", "0.34"},
                                           AutomessenSeparatorCase{',', "2,013", "0,34"}));

// A port that cannot be opened: the dialog says so inside itself on every
// poll, no window opens, and "Messung abbrechen" closes it at once.
TEST_F(AutomessenQt, MissingPortIsShownInsideTheDialogAndCancelStaysReachable) {
  UsePort((root / "no-such-port").string());
  QString shown;
  bool visible = false, closed = false;
  const bool accepted = Run([&](station::TFoAutomessen& dlg) {
    if (!QTest::qWaitFor([&] { return dlg.Hinweis->isVisible(); }, 5000)) return;
    kxtest::RunEvents(1200);  // more polls
    shown = dlg.Hinweis->text();
    visible = dlg.Hinweis->isVisible();
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
    QDir().mkpath(folder);
    dlg.grab().save(folder + QStringLiteral("/FoAutomessen-Hinweis.png"));
    EXPECT_FALSE(dlg.btnzuendung->isEnabled() || dlg.Btnmessung->isEnabled());
    dlg.btncancel->click();
    closed = !dlg.isVisible();
  });
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(visible);
  EXPECT_EQ(shown, kx::ToQ((root / "no-such-port").string() + " nicht bereit"));
  EXPECT_TRUE(closed);
  EXPECT_EQ(automessenUi->lines, AutomessenFrames{});
}

// Esc during a wait of the link: before "Z" the dialog closes at once,
// after it only once the question is answered; either way the poll is
// stopped and nothing more is sent.
struct AutomessenEscCase {
  const char* name;
  const char* fault;     // the reply the device never sends
  bool fire;             // measure and fire before Esc (else Esc during the first poll)
  const char* question;  // the question asked, "" for none
  std::vector<std::string> frames;
};

class AutomessenEscQt : public AutomessenQt, public ::testing::WithParamInterface<AutomessenEscCase> {};

TEST_P(AutomessenEscQt, EscDuringAWaitClosesAndNothingFollows) {
  const AutomessenEscCase& c = GetParam();
  StartShotDevice(std::string("--fault ") + c.fault);
  bool waitingAtEsc = false, closedInWait = false, pollStopped = false;
  const auto esc = [&waitingAtEsc](station::TFoAutomessen* dlg, int ms) {
    QTimer::singleShot(ms, dlg, [&waitingAtEsc, dlg] {
      waitingAtEsc = station::FoMessgeraet()->Link().Waiting();
      kxtest::PressKey(dlg->okbtn, Qt::Key_Escape);
    });
  };
  const bool accepted = Run([&](station::TFoAutomessen& dlg) {
    if (c.fire) {
      if (!QTest::qWaitFor([&] { return dlg.Btnmessung->isEnabled(); }, 5000)) return;
      Key(&dlg, Qt::Key_F2);
      if (!dlg.btnzuendung->isEnabled()) return;
      esc(&dlg, 200);
      Key(&dlg, Qt::Key_F3);  // returns once Esc has ended the wait
    } else {
      esc(&dlg, 700);  // the poll asks after 500 ms and waits up to a second
      if (!QTest::qWaitFor([&] { return !dlg.isVisible(); }, 5000)) return;
    }
    closedInWait = !dlg.isVisible();
    pollStopped = !dlg.timer1->Enabled() && !dlg.timer1->isActive();
  });
  EXPECT_TRUE(waitingAtEsc);
  EXPECT_FALSE(accepted);
  EXPECT_TRUE(closedInWait);
  EXPECT_TRUE(pollStopped);
  const std::vector<std::string> prompts =
      *c.question ? std::vector<std::string>{std::string("prompt: ") + c.question} : std::vector<std::string>{};
  EXPECT_EQ(automessenUi->lines, prompts);
  kxtest::RunEvents(1500);  // beyond the link's time-out and the poll interval
  EXPECT_EQ(FramesIn(), c.frames);
}

INSTANTIATE_TEST_SUITE_P(
    Waits, AutomessenEscQt,
    ::testing::Values(
        AutomessenEscCase{"ready", "V@1:drop", false, "", {"K1V;"}},
        AutomessenEscCase{"firing",
                          "Z@1:drop",
                          true,
                          "Der Pr\xFC" "fling wurde bereits beaufschlagt.\r\nMessung trotzdem verwerfen?",
                          {"K1V;", "K1M;", "K1P1000,5000,1000,1500,2500,10000,1;", "K1Z;"}}),
    [](const ::testing::TestParamInfo<AutomessenEscCase>& info) { return std::string(info.param.name); });

}  // namespace
