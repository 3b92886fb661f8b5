// Frame of the main-window tests: a program folder and the engine
// (apptest::StationTest), a UI that answers password prompts from a queue and
// counts them, a recording report UI, the script host as the program makes
// it, the two frames and the main window over them.
#pragma once

#include <gtest/gtest.h>

#include <QApplication>
#include <QCoreApplication>
#include <QDialog>
#include <QStringList>
#include <QTimer>
#include <QTest>
#include <deque>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/kxdm_script_class.h"
#include "app/core/station_fixture.h"
#include "app/qt/fo_messgeraet_qt.h"
#include "app/widgets/fo_ergebnis_auftrag_qt.h"
#include "app/widgets/fo_pruefen_auftrag_qt.h"
#include "app/widgets/mainform_qt.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/start/rights.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "report/report.h"
#include "report/report_state.h"
#include "report/report_ui.h"

namespace mainformtest {

// Password prompts answered from a queue (none left: cancelled) and counted;
// yes/no questions answered by `yes`.
class MainformUi : public kxtest::RecordingUi {
 public:
  std::optional<std::string> askPassword(const std::string& caption) override {
    ++prompts;
    lines.push_back("password: " + caption);
    if (answers.empty()) return std::nullopt;
    std::string answer = answers.front();
    answers.pop_front();
    return answer;
  }
  bool prompt(const std::string& question) override {
    lines.push_back("prompt: " + question);
    return yes;
  }
  void processMessages() override { QCoreApplication::processEvents(); }

  int prompts = 0;
  std::deque<std::string> answers;
  bool yes = true;
};

// The designer opened on a template: its file name recorded, nothing shown.
class MainformReportUi : public report::ReportUi {
 public:
  explicit MainformReportUi(std::shared_ptr<std::vector<std::string>> designed) : designed_(std::move(designed)) {}
  void Preview(report::Report&) override {}
  void Design(report::Report& rep) override { designed_->push_back(rep.FileName()); }
  void ExportPdf(report::Report&, const std::string&) override {}

 private:
  std::shared_ptr<std::vector<std::string>> designed_;
};

// The rights passwords the tests set (few iterations: fast).
inline constexpr const char* kMainformAdmin = "ADMIN7";
inline constexpr const char* kMainformLoeschen = "WEG7";

class MainformTest : public apptest::StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    mainUi = std::make_shared<MainformUi>();
    ui = mainUi;
    kx::SetUi(mainUi);
    report::ResetState();
    designed = std::make_shared<std::vector<std::string>>();
    report::State().SetUi(std::make_unique<MainformReportUi>(designed));
    kx::ap_ImportKXImport();
    station::RegisterKxdmScriptClass();
    host = std::make_unique<kx::KXLIB_ScriptHost>();
  }
  void TearDown() override {
    guard.reset();
    pruefen.reset();
    ergebnis.reset();
    main.reset();
    station::FreeDeviceLink();
    host.reset();
    report::ResetState();
    StationTest::TearDown();
  }

  // Sets both rights passwords.
  static void SetPasswords() {
    kx::SetPassword(kx::PasswordRight::Admin, kMainformAdmin, 1000);
    kx::SetPassword(kx::PasswordRight::Loeschen, kMainformLoeschen, 1000);
  }

  // The frames and the main window over them, as the program start makes them.
  station::TMainform& MakeMain() {
    main = std::make_unique<station::TMainform>();
    pruefen = std::make_unique<station::TFoPruefenAuftrag>();
    ergebnis = std::make_unique<station::TFoErgebnisAuftrag>();
    main->SetScriptHost(host.get());
    main->SetFrames(pruefen.get(), ergebnis.get());
    return *main;
  }
  // Shows the window and waits for its activation (FormActivate).
  void ShowMain() {
    main->show();
    main->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(main.get()));
  }

  // From now on every modal dialog that appears is rejected at once and its
  // objectName recorded (for steps that must open none).
  void RejectModals() {
    rejected.clear();
    guard = std::make_unique<QTimer>();
    guard->setInterval(5);
    QObject::connect(guard.get(), &QTimer::timeout, [this] {
      if (auto* d = qobject_cast<QDialog*>(QApplication::activeModalWidget()); d != nullptr && d->isVisible()) {
        rejected << d->objectName();
        d->reject();
      }
    });
    guard->start();
  }
  // Lets events run a little longer, stops rejecting, and returns the names.
  QStringList StopRejectingModals() {
    kxtest::RunEvents(100);
    guard.reset();
    return rejected;
  }

  // Runs a main block on the host's engine; printed lines joined by "|".
  std::string RunScript(const std::string& source) {
    host->ClearConsole();
    host->PascalScripter().SetSourceCode(source);
    host->PascalScripter().Compile();
    host->PascalScripter().Execute();
    std::string out;
    for (const std::string& line : host->ConsoleLines()) out += (out.empty() ? "" : "|") + line;
    return out;
  }

  std::shared_ptr<MainformUi> mainUi;
  std::shared_ptr<std::vector<std::string>> designed;
  std::unique_ptr<kx::KXLIB_ScriptHost> host;
  std::unique_ptr<station::TMainform> main;
  std::unique_ptr<station::TFoPruefenAuftrag> pruefen;
  std::unique_ptr<station::TFoErgebnisAuftrag> ergebnis;
  std::unique_ptr<QTimer> guard;
  QStringList rejected;
};

}  // namespace mainformtest
