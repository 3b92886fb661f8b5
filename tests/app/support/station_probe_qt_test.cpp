// The probe's hooks poll for the modal form from a timer armed when the
// main window shows; the form itself comes from a zero timer after that.
#include "tests/app/support/station_probe_qt_test.h"

#include <QApplication>
#include <QDialog>
#include <QElapsedTimer>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "app/qt/station_main_qt.h"
#include "app/widgets/mainform_qt.h"

namespace apptest {

namespace {

// Answers the modal password form of a running station from within its own event loop and reports
// on standard output. RunStationProbe gives StationMain a hook that starts ProbeWatch's poll; the
// poll hands the first dialog it finds to ProbeAnswer, or prints a line once the time is up. It
// stops after either outcome and then has the main form end the program. Lines are flushed one by
// one, so a reader on a pipe gets them while the station still runs.
void ProbeOut(const QString& line) {
  const QByteArray bytes = (line + QLatin1Char('\n')).toUtf8();
  std::fwrite(bytes.constData(), 1, static_cast<std::size_t>(bytes.size()), stdout);
  std::fflush(stdout);
}

void ProbeAnswer(QDialog& form, bool ok) {
  ProbeOut(QStringLiteral("form ") + form.windowTitle());
  if (const auto* line = form.findChild<QLabel*>(QStringLiteral("KeinePasswoerter")))
    ProbeOut(QStringLiteral("line ") + line->text());
  if (ok) {
    form.findChild<QLineEdit*>(QStringLiteral("EditAdmin"))->setText(QStringLiteral("chef"));
    form.findChild<QLineEdit*>(QStringLiteral("Editloeschen"))->setText(QStringLiteral("weg"));
    form.findChild<QPushButton*>(QStringLiteral("JvBitBtn1"))->click();
  } else {
    form.findChild<QPushButton*>(QStringLiteral("JvBitBtn2"))->click();
  }
}

void ProbeWatch(station::TMainform& mainform, bool ok) {
  auto* poll = new QTimer(&mainform);
  auto clock = std::make_shared<QElapsedTimer>();
  clock->start();
  poll->setInterval(10);
  QObject::connect(poll, &QTimer::timeout, &mainform, [poll, clock, ok, &mainform] {
    auto* form = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    // The time limit counts only while no dialog is up: one found at 2000 ms or later is still
    // answered.
    if (form == nullptr && clock->elapsed() < 2000) return;
    poll->stop();
    if (form != nullptr) {
      ProbeAnswer(*form, ok);
    } else {
      ProbeOut(QStringLiteral("no form"));
    }
    // Queued instead of called, so that this timer handler has returned before the main form acts.
    QTimer::singleShot(0, &mainform, [&mainform] { mainform.ToolButton11Click(); });
  });
  poll->start();
}

}  // namespace

int RunStationProbe(int argc, char** argv) {
  const bool ok = argc > 2 && std::string(argv[2]) == "ok";
  char parameter[] = "ctest";
  char* stationArgv[] = {argv[0], parameter, nullptr};
  station::StationHooks hooks;
  hooks.MainWindowShown = [ok](station::TMainform& mainform) { ProbeWatch(mainform, ok); };
  return station::StationMain(2, stationArgv, hooks);
}

}  // namespace apptest
