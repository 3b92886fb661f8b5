// kxlib_Logging: the debug-mode log of what the operator was told and asked.
// LogSchreiben queues entries in memory; LogTimerTick (armed every 60 s by the
// Qt target) and program end write them to a day file in CommonAppPath,
// "<BaseName>_<yymmdd>.Log" (UTF-8, CR LF), opened append-only without
// following symlinks and held with an exclusive flock. The first opening of a
// day also saves a copy of the settings file, "<BaseName>_Velmoran_<yymmdd>.ini",
// with the password keys masked. The clock is rtl::Now() (rtl::State().Clock
// in tests). A day file that cannot be created or opened drops the log for
// the rest of the run with one line on stderr; callers never see an error.
#pragma once

#include <deque>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <string_view>
#include <utility>

#include "rtl/posix_io.h"
#include "rtl/rtl_state.h"

namespace kx {

// One queued entry.
struct TLogItem {
  rtl::TDateTime Time = 0;  // when LogSchreiben was called
  std::string Source;       // padded or cut to exactly 10 characters
  std::string Text;         // trimmed (codes 0..32)
};

// The one log object (kx::State().Log.File).
class TKXLogFile {
 public:
  // Inert unless Debugmodus is set; otherwise names the files, opens today's.
  TKXLogFile();
  // Writes the queue and the "Closed Logfile" line, closes the file; never throws.
  ~TKXLogFile();
  TKXLogFile(const TKXLogFile&) = delete;
  TKXLogFile& operator=(const TKXLogFile&) = delete;

  // Queues one entry unless no day file is open or the text repeats the
  // last waiting entry's text.
  void log(std::string_view source, std::string_view text, rtl::TDateTime time);
  // Opens the day file of CurrentDate (creating it and the settings copy).
  void Open();
  // Writes every queued entry; nothing while no day file was opened.
  void FlushLog();
  // Moves to the day file of time's date when it differs from CurrentDate.
  void CheckLogDate(rtl::TDateTime time);

  bool Opened() const { return opened_; }
  const std::string& FileName() const { return fileName_; }        // full path, Windows-1252
  const std::string& BaseName() const { return baseName_; }
  const std::string& CurrentDate() const { return currentDate_; }  // "yymmdd"

 private:
  void Flush(bool interactive);             // false: no cursor, no message processing
  void WriteLine(const std::string& line);  // adds CR LF, converts to UTF-8
  void WriteHeader(const char* what);       // "LOG" line with the current time
  void CloseFile();
  void Drop(const std::string& why);        // gives up the log for the run

  bool opened_ = false;
  bool everOpened_ = false;  // a day file was opened in this run
  bool closing_ = false;     // the destructor runs
  std::string fileName_;
  rtl::UniqueFd fd_;  // the open day file, flock held
  std::string baseName_;
  std::string currentDate_;
  std::recursive_mutex queueLock_;
  std::deque<TLogItem> queue_;
};

// The log's share of the library state (kx::State().Log).
struct LogState {
  std::unique_ptr<TKXLogFile> File;   // created by the first LogSchreiben in debug mode
  bool Creating = false;              // entries arriving meanwhile are dropped
  bool Dropped = false;               // the log was given up for this run
  std::string FirstParameter;         // first command-line parameter (Windows-1252)
  bool HasParameters = false;         // the program was started with parameters
  std::set<std::pair<std::string, std::string>> SecretKeys;  // (SECTION, KEY) upper case
};

// The entry point: nothing unless Debugmodus; creates the log on first use
// and queues (source, text) with the current time.
void LogSchreiben(std::string_view source, std::string_view text);
// As LogSchreiben, in debug mode or not: for failures whose reason would
// otherwise be lost (a report that could not be made).
void LogSchreibenImmer(std::string_view source, std::string_view text);
// "hh:nn:ss:zzz" of a date-time ("00:00:00:000" when it cannot be decoded).
std::string LogZeit(rtl::TDateTime time);
// The flush timer's handler: writes the queue when a log exists. True when
// the timer is to be armed again (the program is not ending).
bool LogTimerTick();
// Program end: destroys the log object (queue written, closing line).
void FinalizeLogging();
// Marks a settings key whose value the daily copy writes as "***"; the coded
// password routines of the settings mark theirs. AdminPasswort,
// LoeschenPasswort and their hash keys in PROGRAMM always are masked.
void NoteSecretSettingsKey(std::string_view section, std::string_view key);
// Whether the daily copy masks the value of key in section (both ignoring
// case and surrounding blanks).
bool IsSecret(const std::string& section, const std::string& key);

}  // namespace kx
