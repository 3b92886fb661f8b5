// The in-house library's process-wide state in one object, so that tests can
// reset it and start-up sets it in an explicit order. Numbers use the rtl's
// process-wide FormatSettings (decimal separator); the rest lives here.
#pragma once

#include <functional>
#include <memory>
#include <string>

#include "kxlib/settings/folder_catalogue.h"
#include "kxlib/base/folders.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings_state.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/start/rights.h"
#include "kxlib/math/kxlib_math.h"
#include "kxlib/start/personal.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/base/screen.h"

namespace kx {

// Settings of the string library KXLIB_STR.
struct StrState {
  // Display texts of the boolean writers (section String_Constants).
  std::string False_String = "false";
  std::string True_String = "true";
  std::string fail_String = "fail";
  std::string Pass_String = "pass";
  std::string Inaktiv_String = "inaktiv";
  std::string Aktiv_String = "aktiv";
  std::string Falsch_String = "nein";
  std::string Wahr_String = "ja";
  std::string aus_String = "aus";
  std::string ein_String = "ein";
  bool uselocalizedBoolean = false;            // booltoStr uses Bool2LocStr
  std::string MyDatetimeformat = "DD.MM.YYYY hh:mm:ss";
  char CsvSeparator = ',';                     // the CSV field separator
  int defaultnk = 4;                           // default number of decimals
  std::string csv_Ext = ".csv";                // CSV file extension
};

// The Qt target's windows and their settings (kxlib/windows_qt.h).
struct QtWindows;
// The report module (kxlib/report/kxlib_fr4.h).
class TKxFr4;

struct KxState {
  StrState Str;
  Folders Path;             // program name and folders
  ProgramVars Vars;         // the program-variable store
  SettingsState Settings;   // the open settings file and update bookkeeping
  ProgramSettings Prog;     // globals read by LoadKXSInis
  std::shared_ptr<UiHooks> Ui;  // the UI hooks in use; empty = headless
  std::shared_ptr<FileOps> Files;  // file operations of KXLIB_FIL; empty = real
  MathState Math;
  StartState Start;         // globals of the start-up (KXInit)
  TPersonal User;           // the current user
  LogState Log;             // the debug log (kxlib_logging.h)
  PasswordState Passwords;  // the rights passwords in force (rights.h)
  std::shared_ptr<QtWindows> Windows;  // windows of kxlib_qt; empty without them
  TScreen Screen;           // the live forms and data modules (screen.h)
  std::shared_ptr<TKxFr4> KxFr4;  // the report module; empty until a report routine needs it
  // Why the last report routine answered false ("Druckvorlage <file>:
  // <reason>"); empty after one that succeeded.
  std::string LastReportError;
  // Told each LastReportError as it is set (psrun writes it to stderr).
  std::function<void(const std::string&)> OnReportError;
};

KxState& State();
// Back to the start values; the CSV separator becomes the list separator of
// rtl::GlobalFormatSettings().
void ResetState();

}  // namespace kx
