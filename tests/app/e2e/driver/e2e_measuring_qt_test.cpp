// The measuring dialog is watched by a 20 ms poll that presses one key at a
// time, each from a timer of its own (a key's handler waits for the device
// in a nested loop), and only while nothing runs: no lamp of a running
// command, the readiness poll not armed, the device shown ready.
#include "tests/app/e2e/driver/e2e_measuring_qt_test.h"

#include <QApplication>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <memory>
#include <utility>

#include "app/core/kxdm.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/fo_automessen_qt.h"
#include "app/widgets/led_widget_qt.h"
#include "app/widgets/mainform_qt.h"
#include "tests/app/e2e/driver/e2e_steps_qt_test.h"

namespace e2e {

namespace {

// How long one shot may take, dialog and retries included.
constexpr int kShotLimitMs = 120000;

// What the poll of one dialog remembers.
struct MeasuringWatch {
  int number = 0;
  bool hold = false;
  bool seen = false;          // the dialog has shown
  bool keyRunning = false;    // a key's handler has not returned yet
  int lastKey = 0;            // the key pressed last
  int confirms = 0;           // re-firings confirmed in this shot
  bool abandoned = false;     // the driver ended the shot
  QTimer* poll = nullptr;
};

// Answers the next question box with "&Ja"; says "ask <question>".
void AnswerYes() {
  WhenModal(QStringLiteral("FoEingabe"), [](QWidget& box) {
    auto& ok = Child<QPushButton>(box, QStringLiteral("OKBtn"));
    if (ok.text() != QStringLiteral("&Ja")) Fail(QStringLiteral("question button ") + ok.text());
    Say(QStringLiteral("ask ") + Child<QLabel>(box, QStringLiteral("Label1")).text().simplified());
    ok.click();
  });
}

// Whether the dialog says that its last firing got no valid reply.
bool FiringOutcomeUnknown(station::TFoAutomessen& dialog) {
  return dialog.Hinweis->isVisible() && dialog.Hinweis->text().startsWith(QStringLiteral("Keine g\u00FCltige Antwort"));
}

QString MeasuringKeyName(int key) {
  switch (key) {
    case Qt::Key_F2: return QStringLiteral("F2");
    case Qt::Key_F3: return QStringLiteral("F3");
    default: return QStringLiteral("F4");
  }
}

void MeasuringPress(const std::shared_ptr<MeasuringWatch>& watch, station::TFoAutomessen& dialog, int key) {
  // The measurement after firing runs by itself: its key only ever repeats it.
  if (key == watch->lastKey || key == Qt::Key_F4) Say(QStringLiteral("retry ") + MeasuringKeyName(key));
  if (key == Qt::Key_F3) Say(QStringLiteral("fire %1").arg(watch->number));
  watch->lastKey = key;
  watch->keyRunning = true;
  QPointer<station::TFoAutomessen> target(&dialog);
  Later([watch, target, key] {
    if (target != nullptr) QTest::keyClick(target.data(), static_cast<Qt::Key>(key));
    watch->keyRunning = false;
  });
}

// The measuring dialog while it is shown, under any box it opened.
station::TFoAutomessen* ShownMeasuringDialog() {
  for (QWidget* window : QApplication::topLevelWidgets())
    if (auto* dialog = qobject_cast<station::TFoAutomessen*>(window); dialog != nullptr && dialog->isVisible())
      return dialog;
  return nullptr;
}

void MeasuringTick(const std::shared_ptr<MeasuringWatch>& watch) {
  station::TFoAutomessen* dialog = ShownMeasuringDialog();
  if (dialog == nullptr) {
    if (watch->seen && !watch->keyRunning) {  // closed: the shot's handler goes on
      watch->poll->stop();
      watch->poll->deleteLater();
    }
    return;
  }
  watch->seen = true;
  if (watch->keyRunning || QApplication::activeModalWidget() != dialog) return;
  if (watch->hold && dialog->okbtn->isEnabled()) {
    Say(QStringLiteral("fired %1").arg(watch->number));
    watch->poll->stop();
    watch->poll->deleteLater();
    return;
  }
  if (dialog->LedMLaeuft->isOn() || dialog->LedZLaeuft->isOn() || dialog->timer1->Enabled() ||
      !dialog->LedBereit->isOn())
    return;
  if (dialog->okbtn->isEnabled() && !dialog->LedKontaktfehler->isOn()) {
    // Ignored while the dialog still measures after firing; pressed again then.
    dialog->okbtn->click();
  } else if (dialog->Btnmessennachher->isEnabled()) {
    MeasuringPress(watch, *dialog, Qt::Key_F4);
  } else if (dialog->btnzuendung->isEnabled() && FiringOutcomeUnknown(*dialog) && watch->confirms > 0) {
    Say(QStringLiteral("abandon %1").arg(watch->number));
    watch->abandoned = true;
    watch->keyRunning = true;
    AnswerYes();  // "Messung trotzdem verwerfen?"
    QPointer<station::TFoAutomessen> target(dialog);
    Later([watch, target] {
      if (target != nullptr) target->btncancel->click();
      watch->keyRunning = false;
    });
  } else if (dialog->btnzuendung->isEnabled()) {
    if (FiringOutcomeUnknown(*dialog)) {
      ++watch->confirms;
      Say(QStringLiteral("confirm %1").arg(watch->number));
      AnswerYes();  // "Erneut zünden? ..."
    }
    MeasuringPress(watch, *dialog, Qt::Key_F3);
  } else if (dialog->Btnmessung->isEnabled()) {
    MeasuringPress(watch, *dialog, Qt::Key_F2);
  }
}

std::shared_ptr<MeasuringWatch> DriveMeasuringDialog(int number, bool hold) {
  auto watch = std::make_shared<MeasuringWatch>();
  watch->number = number;
  watch->hold = hold;
  watch->poll = new QTimer(qApp);
  watch->poll->setInterval(20);
  QObject::connect(watch->poll, &QTimer::timeout, qApp, [watch] {
    if (watch->poll->isActive()) MeasuringTick(watch);
  });
  QTimer::singleShot(kShotLimitMs, watch->poll, [number] { Fail(QStringLiteral("shot %1 did not end").arg(number)); });
  watch->poll->start();
  return watch;
}

// The current shot of the data module: its number, and whether it holds a result.
void MeasuringCheckStored(int expected) {
  station::Tkxdm* dm = station::kxdm();
  if (dm == nullptr) Fail(QStringLiteral("no data module"));
  ds::TDataSet& shots = dm->Messwerte;
  const int count = shots.RecordCount();
  const int current = shots.IsEmpty() ? 0 : shots.FieldByName("Messwertnr").AsInteger();
  if (count != expected || current != expected || shots.FieldByName("Zuendergebnis").IsNull())
    Fail(QStringLiteral("shot %1 not stored (%2 shots, current %3)").arg(expected).arg(count).arg(current));
}

}  // namespace

void AutoShot(station::TMainform& main, int expected, bool holdAfterFiring, std::function<void()> next,
              std::function<void()> abandoned) {
  QPointer<station::TMainform> window(&main);
  const auto startButton = [window]() -> QPushButton* {
    if (window == nullptr || window->ShownFrame() == nullptr) return nullptr;
    if (window->ShownFrame()->objectName() != QLatin1String("FoPruefenAuftrag")) return nullptr;
    return window->ShownFrame()->findChild<QPushButton*>(QStringLiteral("BtnAutomessen"));
  };
  WhenTrue(
      QStringLiteral("the start of shot %1").arg(expected),
      [startButton] {
        QPushButton* start = startButton();
        return start != nullptr && start->isEnabled() && QApplication::activeModalWidget() == nullptr;
      },
      [window, expected, holdAfterFiring, next = std::move(next), abandoned = std::move(abandoned)] {
        const auto watch = DriveMeasuringDialog(expected, holdAfterFiring);
        // Returns once the shot has ended (never while holding).
        QTest::keyClick(window->ShownFrame(), Qt::Key_F2);
        if (watch->abandoned) {
          if (!abandoned) Fail(QStringLiteral("shot %1 abandoned").arg(expected));
          Say(QStringLiteral("abandoned %1").arg(expected));
          abandoned();
          return;
        }
        MeasuringCheckStored(expected);
        Say(QStringLiteral("stored %1").arg(expected));
        next();
      });
}

}  // namespace e2e
