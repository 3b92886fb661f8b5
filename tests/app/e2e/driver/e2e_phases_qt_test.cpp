// The phases as chains of steps: each step ends by starting the next, and a
// step that opens a modal window arms the step that answers it first.
#include "tests/app/e2e/driver/e2e_phases_qt_test.h"

#include <QAction>
#include <QApplication>
#include <QChart>
#include <QChartView>
#include <QFile>
#include <QLabel>
#include <QPointer>
#include <QPushButton>
#include <QValueAxis>
#include <fstream>
#include <functional>
#include <utility>

#include "app/core/kxdm.h"
#include "app/core/shot_protocol.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/mainform_qt.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/ui/qt_text_qt.h"
#include "tests/app/e2e/driver/e2e_hooks_qt_test.h"
#include "tests/app/e2e/driver/e2e_measuring_qt_test.h"
#include "tests/app/e2e/driver/e2e_steps_qt_test.h"

namespace e2e {

namespace {

using PhaseStep = std::function<void()>;

station::Tkxdm& PhaseModule() {
  station::Tkxdm* dm = station::kxdm();
  if (dm == nullptr) Fail(QStringLiteral("no data module"));
  return *dm;
}

QString OrderText(const char* field) { return kx::ToQ(PhaseModule().Auftraege.FieldByName(field).AsString()); }

// Answers the next question box with its button text and says "ask <question>".
void AnswerQuestion(const QString& buttonText, PhaseStep next) {
  WhenModal(QStringLiteral("FoEingabe"), [buttonText, next = std::move(next)](QWidget& box) {
    auto& ok = Child<QPushButton>(box, QStringLiteral("OKBtn"));
    if (ok.text() != buttonText) Fail(QStringLiteral("question button ") + ok.text());
    Say(QStringLiteral("ask ") + Child<QLabel>(box, QStringLiteral("Label1")).text());
    ok.click();
    next();
  });
}

// The first activation names the data module to the scripts: nothing runs before it.
void WaitActive(station::TMainform& main, PhaseStep next) {
  QPointer<station::TMainform> window(&main);
  WhenTrue(
      QStringLiteral("the main window"), [window] { return window != nullptr && window->isActiveWindow(); },
      std::move(next));
}

void FillOrder(QWidget& editor, const QString& number) {
  TypeInto(Child<QWidget>(editor, QStringLiteral("EditAuftragsnr")), number);
  TypeInto(Child<QWidget>(editor, QStringLiteral("EditTemperatur")), QStringLiteral("20 \u00B0C"));
  TypeInto(Child<QWidget>(editor, QStringLiteral("editstartwert")), Decimal(QStringLiteral("5.0")));
  TypeInto(Child<QWidget>(editor, QStringLiteral("editschrittweite")), Decimal(QStringLiteral("0.25")));
  TypeInto(Child<QWidget>(editor, QStringLiteral("EditMinWiderstand")), Decimal(QStringLiteral("1.5")));
  TypeInto(Child<QWidget>(editor, QStringLiteral("editMaxWiderstand")), Decimal(QStringLiteral("2.5")));
}

// "Neuen Prüfauftrag anlegen" with the defaults; refuseFirst presses OK once
// before anything is typed ("refused <notice>"). Says "caption <text>".
void NewOrder(station::TMainform& main, const QString& number, bool refuseFirst, PhaseStep next) {
  WhenModal(QStringLiteral("FoEditAuftrag"), [number, refuseFirst](QWidget& shown) {
    QPointer<QWidget> editor(&shown);
    const auto fillAndClose = [editor, number] {
      if (editor == nullptr) Fail(QStringLiteral("the order editor went away"));
      FillOrder(*editor, number);
      Child<QPushButton>(*editor, QStringLiteral("BtnOK")).click();
      if (editor != nullptr && editor->isVisible()) Fail(QStringLiteral("the order editor stayed open"));
    };
    if (!refuseFirst) {
      fillAndClose();
      return;
    }
    WhenModal(QStringLiteral("FoEingabe"), [](QWidget& box) {
      Say(QStringLiteral("refused ") + Child<QLabel>(box, QStringLiteral("Label1")).text());
      Child<QPushButton>(box, QStringLiteral("OKBtn")).click();
    });
    Later([editor, fillAndClose] {
      if (editor == nullptr) Fail(QStringLiteral("the order editor went away"));
      Child<QPushButton>(*editor, QStringLiteral("BtnOK")).click();  // returns after the notice
      if (editor == nullptr || !editor->isVisible()) Fail(QStringLiteral("OK without a temperature closed the editor"));
      fillAndClose();
    });
  });
  QPointer<station::TMainform> window(&main);
  Later([window, next = std::move(next)] {
    window->ToolButton3->click();  // returns when the editor has closed
    Say(QStringLiteral("caption ") + window->PanelCaption());
    next();
  });
}

// "Prüfaufträge" with OK on the order number; says "chosen <nr>" and "caption <text>".
void OpenOrder(station::TMainform& main, const QString& number, PhaseStep next) {
  WhenModal(QStringLiteral("FoSelectAuftrag"), [number](QWidget& list) {
    if (OrderText("Auftragsnr") != number) Fail(QStringLiteral("current order ") + OrderText("Auftragsnr"));
    Say(QStringLiteral("chosen ") + number);
    Child<QPushButton>(list, QStringLiteral("OkBtn")).click();
  });
  QPointer<station::TMainform> window(&main);
  Later([window, next = std::move(next)] {
    window->ToolButton1->click();  // returns when the list has closed and the order is shown
    Say(QStringLiteral("caption ") + window->PanelCaption());
    next();
  });
}

// Shots from to last, each stored before the next starts; a shot the
// driver abandons ends them (next runs then).
void Shots(station::TMainform& main, int from, int last, PhaseStep next) {
  if (from > last) {
    next();
    return;
  }
  QPointer<station::TMainform> window(&main);
  AutoShot(
      main, from, false,
      [window, from, last, next] {
        if (window == nullptr) Fail(QStringLiteral("the main window went away"));
        Shots(*window, from + 1, last, next);
      },
      next);
}

// The results frame when it is shown.
QWidget* ResultsFrame(station::TMainform& main) {
  QWidget* frame = main.ShownFrame();
  return frame != nullptr && frame->objectName() == QLatin1String("FoErgebnisAuftrag") ? frame : nullptr;
}

station::TFrgrafik* ResultsChartFrame(station::TMainform& main) {
  QWidget* frame = ResultsFrame(main);
  return frame == nullptr ? nullptr : frame->findChild<station::TFrgrafik*>();
}

// "axis <chart> <minimum> <maximum> <interval>" of a chart's left value axis.
void SayStimulusAxis(QWidget& frame, const QString& chartName) {
  auto& view = Child<QChartView>(frame, chartName);
  for (QAbstractAxis* axis : view.chart()->axes(Qt::Vertical)) {
    auto* values = qobject_cast<QValueAxis*>(axis);
    if (values == nullptr || axis->alignment() != Qt::AlignLeft) continue;
    Say(QStringLiteral("axis %1 %2 %3 %4")
            .arg(chartName)
            .arg(values->min(), 0, 'g', 17)
            .arg(values->max(), 0, 'g', 17)
            .arg(values->tickInterval(), 0, 'g', 17));
    return;
  }
  Fail(QStringLiteral("no stimulus axis in ") + chartName);
}

// Waits until the results frame shows and its pending evaluation has run;
// says "caption <text>", "<tag> <Xq> <BewertetNach>" and both stimulus axes.
void WaitEvaluated(station::TMainform& main, const QString& tag, PhaseStep next) {
  QPointer<station::TMainform> window(&main);
  WhenTrue(
      tag,
      [window] {
        if (window == nullptr || QApplication::activeModalWidget() != nullptr) return false;
        station::TFrgrafik* chart = ResultsChartFrame(*window);
        return chart != nullptr && !chart->t1->Enabled() && !chart->BewertungNoetig &&
               !PhaseModule().Auftraege.FieldByName("Xq").IsNull();
      },
      [window, tag, next = std::move(next)] {
        const double xq = PhaseModule().Auftraege.FieldByName("Xq").AsFloat();
        Say(QStringLiteral("caption ") + window->PanelCaption());
        Say(tag + QStringLiteral(" %1 ").arg(xq, 0, 'g', 17) + OrderText("BewertetNach"));
        QWidget* frame = ResultsFrame(*window);
        SayStimulusAxis(*frame, QStringLiteral("DBChart2"));
        SayStimulusAxis(*ResultsChartFrame(*window), QStringLiteral("DBChart1"));
        next();
      });
}

// "switch" on the current shot, which must be number; says "switched <nr> <result>".
void SwitchShot(station::TMainform& main, int number, PhaseStep next) {
  QPointer<station::TMainform> window(&main);
  Later([window, number, next = std::move(next)] {
    ds::TDataSet& shots = PhaseModule().Messwerte;
    if (shots.FieldByName("Messwertnr").AsInteger() != number)
      Fail(QStringLiteral("current shot %1").arg(shots.FieldByName("Messwertnr").AsInteger()));
    station::TFrgrafik* chart = ResultsChartFrame(*window);
    if (chart == nullptr) Fail(QStringLiteral("no results frame"));
    chart->switch1->trigger();
    Say(QStringLiteral("switched %1 %2").arg(number).arg(shots.FieldByName("Zuendergebnis").AsInteger()));
    next();
  });
}

// "löschen" on the current shot, which must be number; says "deleted <nr>".
void DeleteShot(station::TMainform& main, int number, PhaseStep next) {
  QPointer<station::TMainform> window(&main);
  Later([window, number, next = std::move(next)] {
    ds::TDataSet& shots = PhaseModule().Messwerte;
    if (shots.FieldByName("Messwertnr").AsInteger() != number)
      Fail(QStringLiteral("current shot %1").arg(shots.FieldByName("Messwertnr").AsInteger()));
    station::TFrgrafik* chart = ResultsChartFrame(*window);
    if (chart == nullptr) Fail(QStringLiteral("no results frame"));
    chart->lschen1->trigger();
    Say(QStringLiteral("deleted %1").arg(number));
    next();
  });
}

// The print button of the results frame; the report module writes the PDF.
void PrintResults(station::TMainform& main, PhaseStep next) {
  QPointer<station::TMainform> window(&main);
  Later([window, next = std::move(next)] {
    QFile::remove(QLatin1String(kReportPdf));
    QWidget* frame = ResultsFrame(*window);
    if (frame == nullptr) Fail(QStringLiteral("no results frame to print from"));
    Child<QPushButton>(*frame, QStringLiteral("JvBitBtn3")).click();
    if (!QFile::exists(QLatin1String(kReportPdf))) Fail(QStringLiteral("nothing printed"));
    next();
  });
}

// The order list's "Auftrag archivieren", both questions answered "&Ja",
// then the list cancelled; says "archived".
void ArchiveOrder(station::TMainform& main, const QString& number, PhaseStep next) {
  WhenModal(QStringLiteral("FoSelectAuftrag"), [number](QWidget& shown) {
    if (OrderText("Auftragsnr") != number) Fail(QStringLiteral("current order ") + OrderText("Auftragsnr"));
    QPointer<QWidget> list(&shown);
    AnswerQuestion(QStringLiteral("&Ja"), [] { AnswerQuestion(QStringLiteral("&Ja"), [] {}); });
    Later([list] {
      Child<QPushButton>(*list, QStringLiteral("archivbtn")).click();  // returns after both questions
      Say(QStringLiteral("archived"));
      if (list != nullptr) Child<QPushButton>(*list, QStringLiteral("BitBtn2")).click();
    });
  });
  QPointer<station::TMainform> window(&main);
  Later([window, next = std::move(next)] {
    window->ToolButton1->click();
    next();
  });
}

// " Ende": says "end" and closes the program.
void EndProgram(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  Later([window] {
    Say(QStringLiteral("end"));
    window->ToolButton11->click();
  });
}

void PhaseOne(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  WaitActive(main, [window] {
    NewOrder(*window, QStringLiteral("E2E-001"), true, [window] {
      Shots(*window, 1, 12, [] { Say(QStringLiteral("hold")); });
    });
  });
}

void PhaseTwo(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  WaitActive(main, [window] {
    OpenOrder(*window, QStringLiteral("E2E-001"), [window] { AutoShot(*window, 13, true, [] {}); });
  });
}

void PhaseThree(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  const QString order = QStringLiteral("E2E-001");
  WaitActive(main, [window, order] {
    OpenOrder(*window, order, [window, order] {
      Shots(*window, 13, 20, [window, order] {
        WaitEvaluated(*window, QStringLiteral("evaluated"), [window, order] {
          SwitchShot(*window, 20, [window, order] {
            WaitEvaluated(*window, QStringLiteral("reevaluated"), [window, order] {
              DeleteShot(*window, 20, [window, order] {
                WaitEvaluated(*window, QStringLiteral("shortened"), [window, order] {
                  OpenOrder(*window, order, [window, order] {
                    AutoShot(*window, 20, false, [window, order] {
                      WaitEvaluated(*window, QStringLiteral("completed"), [window, order] {
                        PrintResults(*window, [window, order] {
                          ArchiveOrder(*window, order, [window] { EndProgram(*window); });
                        });
                      });
                    });
                  });
                });
              });
            });
          });
        });
      });
    });
  });
}

void PhaseFaults(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  WaitActive(main, [window] {
    NewOrder(*window, QStringLiteral("E2E-002"), false, [window] {
      Shots(*window, 1, 5, [window] { EndProgram(*window); });
    });
  });
}

// Replaces the order's control script by one whose preparation never ends,
// says "endless" and presses F2: the program stays in the script until a
// signal stops it.
void EndlessScript(station::TMainform& main) {
  const std::string path = station::SteuerungScript(PhaseModule());
  if (path.empty()) Fail(QStringLiteral("no control script"));
  std::ofstream(kx::NativePath(path), std::ios::trunc)
      << "function Messungvorbereiten: Boolean;\nbegin\n  while True do ;\n  Result := False;\nend;\n\n"
         "function MessreiheBeenden: Boolean;\nbegin\n  Result := True;\nend;\n";
  QPointer<station::TMainform> window(&main);
  Later([window] {
    Say(QStringLiteral("endless"));
    auto* frame = window->ShownFrame();
    if (frame == nullptr) Fail(QStringLiteral("no test frame"));
    Child<QPushButton>(*frame, QStringLiteral("BtnAutomessen")).click();  // returns once the script is stopped
    Say(QStringLiteral("returned"));
  });
}

void PhaseEndless(station::TMainform& main) {
  QPointer<station::TMainform> window(&main);
  WaitActive(main, [window] {
    NewOrder(*window, QStringLiteral("E2E-003"), false, [window] {
      Shots(*window, 1, 3, [window] { EndlessScript(*window); });
    });
  });
}

}  // namespace

bool StartPhase(const QString& phase, station::TMainform& main) {
  if (phase == QLatin1String("1")) {
    PhaseOne(main);
  } else if (phase == QLatin1String("2")) {
    PhaseTwo(main);
  } else if (phase == QLatin1String("3")) {
    PhaseThree(main);
  } else if (phase == QLatin1String("faults")) {
    PhaseFaults(main);
  } else if (phase == QLatin1String("endless")) {
    PhaseEndless(main);
  } else {
    return false;
  }
  return true;
}

}  // namespace e2e
