// The station program as a whole, started in folders made by station-init
// (the programs sit beside this test executable): it comes up, ends on
// SIGTERM and SIGINT as by its end button with both databases sound; a new
// installation asks for the passwords once (the station probe drives the
// form from inside StationMain); Qt's standard dialogs speak German; an
// exception thrown in a handler reaches the standard error box.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QMessageBox>
#include <QPushButton>
#include <QTimer>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "app/qt/qt_translations_qt.h"
#include "app/qt/standard_error_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "rtl/exceptions.h"
#include "tests/app/support/station_probe_qt_test.h"

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

fs::path StartBinFolder() { return fs::read_symlink("/proc/self/exe").parent_path(); }

std::string StartReadFile(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// A running program: its id and the file its standard output goes to.
struct StartProcess {
  pid_t pid = -1;
  fs::path out;
};

// Starts program with args in folder, offscreen, stdout to folder/../<name>.out.
StartProcess StartSpawn(const fs::path& folder, const std::vector<std::string>& args, const std::string& name) {
  StartProcess p;
  p.out = folder.parent_path() / (name + ".out");
  std::vector<char*> argv;
  std::vector<std::string> owned = args;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  p.pid = ::fork();
  if (p.pid == 0) {
    const int fd = ::open(p.out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0 || ::dup2(fd, STDOUT_FILENO) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  return p;
}

// The exit code, or -signal when killed; nullopt when it runs on past the limit (then killed).
std::optional<int> StartWait(pid_t pid, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  int status = 0;
  while (::waitpid(pid, &status, WNOHANG) == 0) {
    if (std::chrono::steady_clock::now() > end) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

// Output of a finished program in folder (its exit code first).
std::pair<std::optional<int>, std::string> StartRun(const fs::path& folder, const std::vector<std::string>& args,
                                                    const std::string& name) {
  const StartProcess p = StartSpawn(folder, args, name);
  const std::optional<int> code = StartWait(p.pid, 120s);
  return {code, StartReadFile(p.out)};
}

class StationStarts : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "station-start.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root = pattern;
  }
  void TearDown() override {
    std::error_code ec;
    fs::remove_all(root, ec);
  }

  // A program folder made by station-init.
  fs::path NewFolder(const std::string& name) {
    const fs::path folder = root / name;
    fs::create_directories(folder);
    const auto [code, out] = StartRun(folder, {(StartBinFolder() / "station-init").string(), folder.string()},
                                      name + "-init");
    EXPECT_EQ(code, 0) << out;
    return folder;
  }
  static std::string Settings(const fs::path& folder) { return StartReadFile(folder / "Config" / "VELMORAN.INI"); }

  fs::path root;
};

TEST_F(StationStarts, EndsOnTerminationSignalsWithBothDatabasesSound) {
  for (const int signal : {SIGTERM, SIGINT}) {
    SCOPED_TRACE(signal);
    const fs::path folder = NewFolder("sig" + std::to_string(signal));
    ASSERT_EQ(Settings(folder).find("Scripteditor="), std::string::npos);
    const StartProcess station = StartSpawn(folder, {(StartBinFolder() / "station").string(), "ctest"}, "station");
    // The first activation of the main window writes the setting's default.
    const auto end = std::chrono::steady_clock::now() + 90s;
    while (Settings(folder).find("Scripteditor=nein") == std::string::npos && std::chrono::steady_clock::now() < end)
      std::this_thread::sleep_for(50ms);
    EXPECT_NE(Settings(folder).find("Scripteditor=nein"), std::string::npos);
    ::kill(station.pid, signal);
    EXPECT_EQ(StartWait(station.pid, 90s), 0);
    for (const char* file : {"Data/KTVDB.UDB", "Archiv/KTVArchiv.UDB"}) {
      const auto [code, out] = StartRun(folder, {(StartBinFolder() / "udbtool").string(), "check", file}, "check");
      EXPECT_EQ(code, 0) << file << ": " << out;
    }
  }
}

TEST_F(StationStarts, NewInstallationAsksForThePasswordsUntilStored) {
  const fs::path folder = NewFolder("first");
  const std::string self = (StartBinFolder() / "app_qt_tests").string();
  const std::string form = "form Passw\xC3\xB6rter \xC3\xA4ndern\nline Es sind noch keine Passw\xC3\xB6rter gesetzt.\n";
  struct FirstStartRun {
    const char* action;
    std::string output;
  };
  const FirstStartRun runs[] = {
      {"cancel", form},      // Cancel leaves both unset ...
      {"ok", form},          // ... so the form comes again; OK stores them
      {"ok", "no form\n"},   // and the next start goes straight on.
  };
  for (const FirstStartRun& run : runs) {
    const auto [code, out] = StartRun(folder, {self, apptest::kStationProbeFlag, run.action}, "probe");
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, run.output) << run.action;
  }
  const std::string settings = Settings(folder);
  EXPECT_NE(settings.find("AdminPasswortHash=pbkdf2-sha256$"), std::string::npos);
  EXPECT_NE(settings.find("LoeschenPasswortHash=pbkdf2-sha256$"), std::string::npos);
}

TEST_F(StationStarts, StandardDialogsSpeakGermanWithTheTranslation) {
  const std::unique_ptr<QTranslator> translation = station::InstallQtGermanTranslation();
  ASSERT_NE(translation, nullptr) << "qtbase_de missing (tools/install-deps.sh installs it)";
  QFileDialog files;
  files.setOption(QFileDialog::DontUseNativeDialog);
  files.setAcceptMode(QFileDialog::AcceptOpen);
  auto* fileButtons = files.findChild<QDialogButtonBox*>();
  ASSERT_NE(fileButtons, nullptr);
  QMessageBox box(QMessageBox::Question, QStringLiteral("t"), QStringLiteral("q"),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel);
  const std::pair<QAbstractButton*, const char*> buttons[] = {
      {fileButtons->button(QDialogButtonBox::Open), "\xC3\x96" "ffnen"},
      {fileButtons->button(QDialogButtonBox::Cancel), "Abbrechen"},
      {box.button(QMessageBox::Yes), "Ja"},
      {box.button(QMessageBox::No), "Nein"},
      {box.button(QMessageBox::Cancel), "Abbrechen"},
  };
  for (const auto& [button, german] : buttons) {
    ASSERT_NE(button, nullptr) << german;
    EXPECT_EQ(button->text().remove(QLatin1Char('&')), QString::fromUtf8(german));
  }
  QCoreApplication::removeTranslator(translation.get());
}

TEST_F(StationStarts, ExceptionInAHandlerReachesTheErrorBox) {
  std::vector<std::string> shown;
  const station::StandardErrorHandler before =
      station::SetStandardErrorHandler([&shown](const std::string& text) { shown.push_back(text); });
  struct ThrowingHandler {
    const char* name;
    std::function<void()> handler;
    std::string text;
  };
  const ThrowingHandler handlers[] = {
      {"rtl exception", [] { throw rtl::Exception("Fehler \xFC" "ber Fehler"); }, "Fehler \xFC" "ber Fehler"},
      {"std exception", [] { throw std::runtime_error("kaputt"); }, "kaputt"},
      {"anything else", [] { throw 42; }, "Unbekannter Fehler"},
  };
  QObject receiver;
  QTimer timer;
  timer.setSingleShot(true);
  for (const ThrowingHandler& h : handlers) {
    SCOPED_TRACE(h.name);
    shown.clear();
    // A timer's slot and a queued call: both reach the handler from the event loop.
    const QMetaObject::Connection timeout = QObject::connect(&timer, &QTimer::timeout, &receiver, h.handler);
    timer.start(0);
    QMetaObject::invokeMethod(&receiver, h.handler, Qt::QueuedConnection);
    kxtest::RunEvents(20);
    QObject::disconnect(timeout);
    EXPECT_EQ(shown, (std::vector<std::string>{h.text, h.text}));
  }
  station::SetStandardErrorHandler(before);
  // The loop goes on delivering.
  bool delivered = false;
  QMetaObject::invokeMethod(&receiver, [&delivered] { delivered = true; }, Qt::QueuedConnection);
  kxtest::RunEvents(10);
  EXPECT_TRUE(delivered);
}

}  // namespace
