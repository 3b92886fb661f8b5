// The debug log: queue, day files and the daily settings copy. The queue is
// guarded by a recursive mutex held across a whole flush, so an entry logged
// by a handler that runs while the flush lets window messages through is
// queued and written by the same loop. Files are opened by descriptor with
// O_NOFOLLOW, and the day file is held with flock(LOCK_EX|LOCK_NB) so a second
// writer is refused instead of interleaving lines.
#include "kxlib/log/kxlib_logging.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <exception>
#include <optional>
#include <system_error>

#include "kxlib/settings/ini_file.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/str/str_padding.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/datetime.h"
#include "rtl/encoding.h"
#include "rtl/posix_io.h"
#include "rtl/strutils.h"

namespace kx {

namespace {

constexpr int kSourceWidth = 10;
constexpr std::size_t kMaxBaseName = 255;

// Keys whose values never reach the daily copy (section PROGRAMM).
constexpr const char* kPasswordKeys[] = {"ADMINPASSWORT", "LOESCHENPASSWORT",
                                         "ADMINPASSWORTHASH", "LOESCHENPASSWORTHASH"};

std::string TwoDigits(int value) {
  std::string text = rtl::IntToStr(value);
  return text.size() < 2 ? "0" + text : text;
}

// "yymmdd" of a date-time ("000000" when it cannot be decoded).
std::string DateText(rtl::TDateTime time) {
  rtl::DateParts date;
  if (!rtl::TryDecodeDate(time, date)) return "000000";
  // Only the last two digits of the year are kept, so day 7 of month 4 in 2031 becomes "310407".
  return TwoDigits(date.Year % 100) + TwoDigits(date.Month) + TwoDigits(date.Day);
}

// The settings file's text as the ini object writes it, secret values as "***".
std::string MaskedSettingsText(const IniFile& ini) {
  // Walks the text line by line and remembers the latest section header, because whether a key is
  // secret depends on its section as well as its name.
  const std::string text = ini.ToText();
  std::string result;
  std::string section;
  std::size_t start = 0;
  while (start < text.size()) {
    std::size_t end = text.find("\r\n", start);
    if (end == std::string::npos) end = text.size();
    std::string line = text.substr(start, end - start);
    // For a last line without CR LF, end is the text size, so start lands past it and the loop
    // stops. The line still gets a CR LF in the result.
    start = end + 2;
    if (line.size() >= 2 && line.front() == '[' && line.back() == ']') {
      section = line.substr(1, line.size() - 2);
    } else if (const std::size_t eq = line.find('=');
               eq != std::string::npos && IsSecret(section, line.substr(0, eq))) {
      line = line.substr(0, eq) + "=***";
    }
    result += line;
    result += "\r\n";
  }
  return result;
}

// Creates path with bytes unless it exists; failures are ignored.
void WriteNewFile(const std::string& path, std::string_view bytes) {
  // O_EXCL makes the first copy of a day the one that stays: later openings on that day fail here
  // and leave it untouched. Mode 0600 limits the copy to its owner, while the log itself is
  // created with 0644.
  const rtl::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600));
  if (fd.get() >= 0) rtl::WriteAll(fd.get(), bytes);
}

// Shows the busy cursor for its lifetime.
class BusyCursor {
 public:
  BusyCursor() { Ui().busyCursor(true); }
  ~BusyCursor() {
    // A destructor that lets an exception out ends the program, so a failing cursor hook is
    // swallowed here.
    try {
      Ui().busyCursor(false);
    } catch (...) {
    }
  }
  BusyCursor(const BusyCursor&) = delete;
  BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace

bool IsSecret(const std::string& section, const std::string& key) {
  // Section and key are normalised the same way as in NoteSecretSettingsKey; if the two differed,
  // a noted key would not be found in the set and its value would be copied in clear.
  const std::string s = rtl::UpperCase(rtl::Trim(section));
  const std::string k = rtl::UpperCase(rtl::Trim(key));
  if (s == "PROGRAMM")
    for (const char* name : kPasswordKeys)
      if (k == name) return true;
  return State().Log.SecretKeys.count({s, k}) > 0;
}

TKXLogFile::TKXLogFile() {
  const KxState& state = State();
  if (!state.Prog.Debugmodus) return;
  baseName_ = state.Path.KXAppName;
  if (state.Log.HasParameters) baseName_ += "_" + rtl::Trim(state.Log.FirstParameter);
  if (baseName_.size() > kMaxBaseName) baseName_.resize(kMaxBaseName);
  // Must be set before Open, which builds both file names from baseName_ and currentDate_.
  currentDate_ = DateText(rtl::Now());
  Open();
}

TKXLogFile::~TKXLogFile() {
  // With opened_ false, log() takes no new entries. closing_ stops Open from setting opened_ again
  // when the last flush crosses into another day. Flush itself still runs, because it asks
  // everOpened_ instead.
  opened_ = false;
  closing_ = true;
  try {
    Flush(false);
    if (fd_.get() >= 0) WriteHeader("Closed Logfile ");
  } catch (...) {
  }
  CloseFile();
}

void TKXLogFile::log(std::string_view source, std::string_view text, rtl::TDateTime time) {
  if (!opened_) return;
  std::string trimmed = rtl::Trim(text);
  std::lock_guard<std::recursive_mutex> lock(queueLock_);
  // Only the text is compared, not source or time, and only with the last entry still waiting. The
  // texts A, A, B, A are queued as A, B, A; a repeat that arrives after a flush has emptied the
  // queue is kept.
  if (!queue_.empty() && queue_.back().Text == trimmed) return;
  queue_.push_back(TLogItem{time, Extend(source, kSourceWidth), std::move(trimmed)});
}

void TKXLogFile::Open() {
  const KxState& state = State();
  // While the program is ending no further day file is opened, and fileName_ and fd_ stay as they
  // were.
  if (state.Start.programmende) return;
  const std::string folder = state.Path.CommonAppPath + "/";
  fileName_ = folder + baseName_ + "_" + currentDate_ + ".Log";
  const std::string native = NativePath(fileName_);

  // The exclusive create tells a new day file from an existing one, so the "Create Logfile" line
  // is written only by the run that made the file. EEXIST is the normal case for a later start on
  // the same day.
  rtl::UniqueFd created(::open(native.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (created.get() >= 0) {
    fd_ = std::move(created);
    WriteHeader("Create Logfile ");
    CloseFile();
  } else if (errno != EEXIST) {
    Drop(native);
    return;
  }

  const std::string copy = folder + baseName_ + "_Velmoran_" + currentDate_ + ".ini";
  try {
    // Read from disk as it stands: no update merge, whose notices would log.
    const IniFile settings(NativePath(state.Path.DORUZEIniFilename));
    WriteNewFile(NativePath(copy), rtl::cp1252ToUtf8(MaskedSettingsText(settings)));
  } catch (const std::exception&) {
    // no copy today while the settings cannot be read
  }

  // The file is reopened for appending, so lines from earlier runs of the day stay. The lock is
  // taken on this descriptor and lasts until it is closed.
  rtl::UniqueFd fd(::open(native.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0644));
  if (fd.get() < 0) {
    Drop(native);
    return;
  }
  if (::flock(fd.get(), LOCK_EX | LOCK_NB) != 0) {
    // Closing may change errno, and Drop takes its reason from errno, so the value from flock is
    // put back first.
    const int error = errno;
    fd.close();
    errno = error;
    Drop(native);
    return;
  }
  fd_ = std::move(fd);
  everOpened_ = true;
  WriteHeader("Open Logfile ");
  if (!closing_) opened_ = true;
}

void TKXLogFile::FlushLog() { Flush(true); }

void TKXLogFile::Flush(bool interactive) {
  if (!everOpened_) return;
  std::optional<BusyCursor> cursor;
  if (interactive) cursor.emplace();
  std::lock_guard<std::recursive_mutex> lock(queueLock_);
  while (!queue_.empty()) {
    // The entry is moved out and removed before anything else runs: a handler called through
    // processMessages may append to the queue or start a nested flush, and Drop may clear it. The
    // local item stays valid in these cases.
    const TLogItem item = std::move(queue_.front());
    queue_.pop_front();
    // Done before writing, so an entry queued before midnight and one queued after it land in
    // their own day files, even in a single flush.
    CheckLogDate(item.Time);
    if (fd_.get() >= 0)
      WriteLine(OhneSteuerzeichen(LogZeit(item.Time) + ";" + item.Source + ";" + item.Text));
    if (interactive) Ui().processMessages();
  }
}

void TKXLogFile::CheckLogDate(rtl::TDateTime time) {
  const std::string date = DateText(time);
  // A difference in either direction switches files, so a clock set back returns to the earlier
  // day's file and appends to it.
  if (date == currentDate_) return;
  if (fd_.get() >= 0) {
    // The closing line has to be written before Open, because WriteHeader prints fileName_, which
    // Open replaces.
    WriteHeader("Closed Logfile ");
    CloseFile();
  }
  currentDate_ = date;
  Open();
}

void TKXLogFile::WriteLine(const std::string& line) {
  if (fd_.get() < 0) return;
  rtl::WriteAll(fd_.get(), rtl::cp1252ToUtf8(line + "\r\n"));
}

void TKXLogFile::WriteHeader(const char* what) {
  // Goes straight to the file, not through the queue, and carries the current time, which can be
  // later than that of the entries around it.
  WriteLine(LogZeit(rtl::Now()) + ";" + Extend("LOG", kSourceWidth) + ";" + what + fileName_ + ";");
}

void TKXLogFile::CloseFile() {
  fd_.close();  // also releases the flock
}

void TKXLogFile::Drop(const std::string& path) {
  // errno is read first, since the calls below may overwrite it. Callers must therefore reach Drop
  // with errno still holding the error of the failed call.
  const std::string reason = std::error_code(errno, std::generic_category()).message();
  CloseFile();
  opened_ = false;
  {
    // Drop can be reached from Flush, which already holds this lock on the same thread; a
    // non-recursive mutex would not allow that. Clearing the queue also ends the loop in Flush.
    std::lock_guard<std::recursive_mutex> lock(queueLock_);
    queue_.clear();
  }
  LogState& log = State().Log;
  if (log.Dropped) return;
  log.Dropped = true;
  const std::string line = "log dropped for this run: " + path + ": " + reason + "\n";
  std::fwrite(line.data(), 1, line.size(), stderr);
  std::fflush(stderr);
}

std::string LogZeit(rtl::TDateTime time) {
  rtl::TimeParts t;
  if (!rtl::TryDecodeTime(time, t)) return "00:00:00:000";
  std::string ms = rtl::IntToStr(t.MSec);
  while (ms.size() < 3) ms.insert(0, 1, '0');
  return TwoDigits(t.Hour) + ":" + TwoDigits(t.Min) + ":" + TwoDigits(t.Sec) + ":" + ms;
}

void LogSchreiben(std::string_view source, std::string_view text) {
  if (!State().Prog.Debugmodus) return;
  LogSchreibenImmer(source, text);
}

void LogSchreibenImmer(std::string_view source, std::string_view text) {
  KxState& state = State();
  LogState& log = state.Log;
  // Creating stops an entry logged from inside the constructor from building a second log object.
  // Dropped makes giving up final for the run.
  if (log.Creating || log.Dropped) return;
  if (!log.File) {
    log.Creating = true;
    try {
      auto file = std::make_unique<TKXLogFile>();
      State().Log.File = std::move(file);
    } catch (...) {
    }
    State().Log.Creating = false;
    // If the constructor threw, File is still empty and Dropped may be unset, in which case the
    // next entry tries again.
    if (!State().Log.File) return;
  }
  State().Log.File->log(source, text, rtl::Now());
}

bool LogTimerTick() {
  if (State().Log.File) State().Log.File->FlushLog();
  return !State().Start.programmende;
}

void FinalizeLogging() { State().Log.File.reset(); }

void NoteSecretSettingsKey(std::string_view section, std::string_view key) {
  State().Log.SecretKeys.insert({rtl::UpperCase(rtl::Trim(section)), rtl::UpperCase(rtl::Trim(key))});
}

}  // namespace kx
