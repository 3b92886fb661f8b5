// StationMain. Everything the start makes is owned by one Station object
// of this function's frame; its members are declared in the order they are
// made, and the teardown routine frees them in the order the program end
// needs: frames and windows, the data module, the script host, the device
// link, the database engine, the library state — all before the
// QApplication, which the start made first and which goes last.
#include "app/qt/station_main_qt.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QTranslator>
#include <exception>
#include <memory>
#include <utility>

#include "app/core/kxdm.h"
#include "app/core/kxdm_script_class.h"
#include "app/core/statistic_tests_library.h"
#include "app/core/storage_notices.h"
#include "app/qt/first_start_qt.h"
#include "app/qt/fo_messgeraet_qt.h"
#include "app/qt/qt_translations_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/qt/station_application_qt.h"
#include "app/qt/termination_signals_qt.h"
#include "app/widgets/fo_ergebnis_auftrag_qt.h"
#include "app/widgets/fo_pruefen_auftrag_qt.h"
#include "app/widgets/mainform_qt.h"
#include "db/access/access_state.h"
#include "db/access/ui/access_ui_hooks_qt.h"
#include "db/sql/sql_engine.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/scripting/ap_import.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/scripting/script_watch.h"
#include "kxlib/settings/settings.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/ui/ap_controls_qt.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/ui/script_watch_window_qt.h"
#include "kxlib/ui/ui_hooks_qt.h"
#include "report/report_state.h"
#include "rtl/rtl_state.h"

namespace station {

namespace {

// The program abbreviation before the product name in the application title.
constexpr const char* kProgrammKuerzel = "KTV418 ";
// Seconds a script runs before its window offers to stop it (section PROGRAMM).
constexpr const char* kScriptwarnung = "Scriptwarnung";
constexpr int kScriptwarnungDefault = 5;

// What the start made, in the order it made it.
struct StationObjects {
  bool engineStarted = false;
  std::unique_ptr<Tkxdm> module;
  std::unique_ptr<TMainform> mainform;
  std::unique_ptr<kx::KXLIB_ScriptHost> host;
  std::unique_ptr<kx::ScriptWatchWindow> scriptWatchWindow;
  std::unique_ptr<kx::ScriptWatch> scriptWatch;
  std::unique_ptr<kx::TFoTMSScriptEditor> scriptEditor;
  std::unique_ptr<TFoPruefenAuftrag> pruefen;
  std::unique_ptr<TFoErgebnisAuftrag> ergebnis;
  std::unique_ptr<kx::TFoPasswortaendern> passwortaendern;
  std::unique_ptr<TerminationSignals> endSignals;
};

// The program end's order; safe after a start that stopped half-way.
void Teardown(StationObjects& made) {
  made.endSignals.reset();
  made.pruefen.reset();
  made.ergebnis.reset();
  made.passwortaendern.reset();
  made.scriptEditor.reset();
  made.mainform.reset();
  made.module.reset();
  made.scriptWatch.reset();
  made.scriptWatchWindow.reset();
  made.host.reset();
  FreeDeviceLink();
  if (made.engineStarted) db::dnDoneEngine();
  kx::FinalizeKXInit();
  // The library's windows (message window, keyboard, log timer) go while
  // the application still exists.
  kx::ResetState();
}

// Steps 3 to 5 and the event loop; the caller tears down.
int RunStation(StationApplication& app, const StationHooks& hooks, StationObjects& made,
               bool translationMissing) {
  kx::InitMessageWindow();
  kx::StartLogTimer();
  if (translationMissing) kx::LogSchreiben("Start", kQtTranslationMissing);
  db::dnInitEngine();
  made.engineStarted = true;
  db::InstallSqlEngine();
  db::InstallAccessUiHooks();
  InstallStorageNotices();

  kx::ap_ImportKXImport();
  kx::InstallControlImports();
  RegisterStatisticTestsLibrary();
  RegisterKxdmScriptClass();
  InitDeviceLink();

  QGuiApplication::setApplicationDisplayName(kx::ToQ(kProgrammKuerzel + kx::State().Prog.Produktname));
  made.module = std::make_unique<Tkxdm>();
  made.mainform = std::make_unique<TMainform>();
  made.host = std::make_unique<kx::KXLIB_ScriptHost>();
  made.scriptWatchWindow = std::make_unique<kx::ScriptWatchWindow>();
  made.scriptWatch = std::make_unique<kx::ScriptWatch>(
      made.host->PascalScripter(), *made.scriptWatchWindow,
      kx::ReadKXSIniInteger("PROGRAMM", kScriptwarnung, kScriptwarnungDefault, 0),
      [host = made.host.get()] { return host->RunningScript(); });
  made.scriptEditor = std::make_unique<kx::TFoTMSScriptEditor>(*made.host, nullptr);
  made.pruefen = std::make_unique<TFoPruefenAuftrag>();
  made.ergebnis = std::make_unique<TFoErgebnisAuftrag>();
  made.passwortaendern = std::make_unique<kx::TFoPasswortaendern>();
  TMainform& mainform = *made.mainform;
  mainform.SetScriptHost(made.host.get());
  mainform.SetScriptEditor(made.scriptEditor.get());
  mainform.SetFrames(made.pruefen.get(), made.ergebnis.get());

  // SIGTERM and SIGINT end the program as " Ende" does; quit also ends the
  // loop of a modal window open at that moment. A running script is
  // stopped by the signal itself, so the loop gets its turn.
  made.endSignals = std::make_unique<TerminationSignals>([&app] {
    // The loop ends even when the end routine fails (its box has been shown).
    struct QuitAfterEnd {
      StationApplication& app;
      ~QuitAfterEnd() { app.quit(); }
    } quitAfterEnd{app};
    if (TMainform* main = Mainform()) main->ToolButton11Click();
  }, &made.host->PascalScripter().StopFlag());

  mainform.show();
  if (hooks.MainWindowShown) hooks.MainWindowShown(mainform);
  QTimer::singleShot(0, &mainform, [&mainform] { PasswoerterErstmalsSetzen(&mainform); });
  return app.exec();
}

}  // namespace

int StationMain(int argc, char** argv, const StationHooks& hooks) {
  rtl::InitFormatSettingsFromLocale();
  StationApplication app(argc, argv);
  const QStringList parameters = QCoreApplication::arguments().mid(1);
  kx::State().Log.HasParameters = !parameters.isEmpty();
  kx::State().Log.FirstParameter = parameters.isEmpty() ? std::string() : kx::FromQ(parameters.front());
  const std::unique_ptr<QTranslator> translation = InstallQtGermanTranslation();
  kx::InstallQtUi();
  if (hooks.ReportUi) report::State().SetUi(hooks.ReportUi());

  StationObjects made;
  int exitCode = kx::kExitNormal;
  try {
    kx::InitLibrary();
    kx::KXInit(kx::ProcessStartArgs(argc));
    exitCode = RunStation(app, hooks, made, translation == nullptr);
  } catch (const kx::StartupAbort& abort) {
    exitCode = abort.ExitCode();
  } catch (const std::exception& error) {
    // A start that failed outside the event loop (a window that could not be made).
    ShowStandardError(error.what());
    exitCode = kx::kExitFatal;
  }
  Teardown(made);
  return exitCode;
}

}  // namespace station
