// The whole start as a program: copies build/bin/kxstart to <tmp>/prog/station
// and runs it there headless (own XDG_RUNTIME_DIR, LC_ALL=C.UTF-8), checking
// the fresh settings file byte for byte, the folders, the published
// variables, the single-instance rules and the fatal exits.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;

std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// A started copy of the program with its output in files.
class Process {
 public:
  Process(const fs::path& exe, const fs::path& cwd, const std::vector<std::string>& args,
          const std::vector<std::string>& env, const fs::path& out, const fs::path& err)
      : out_(out), err_(err) {
    std::vector<std::string> argvText{exe.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    std::vector<std::string> envText = env;
    std::vector<char*> envp;
    for (auto& e : envText) envp.push_back(e.data());
    envp.push_back(nullptr);
    pid_ = ::fork();
    if (pid_ == 0) {
      const int o = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      const int e = ::open(err.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
      if (o < 0 || e < 0 || ::dup2(o, 1) < 0 || ::dup2(e, 2) < 0 || ::chdir(cwd.c_str()) != 0) ::_exit(127);
      ::execve(argv[0], argv.data(), envp.data());
      ::_exit(127);
    }
  }
  Process(const Process&) = delete;
  Process& operator=(const Process&) = delete;
  ~Process() {
    if (pid_ > 0) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
  }
  // Exit code (-1 when killed or not started).
  int Wait() {
    if (pid_ <= 0) return code_;
    int status = 0;
    while (::waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = 0;
    code_ = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return code_;
  }
  void Kill() {
    if (pid_ > 0) ::kill(pid_, SIGKILL);
    Wait();
  }
  // Waits until stdout holds "holding" (the start is done); false on time-out.
  bool WaitHolding() {
    for (int i = 0; i < 600; ++i) {
      if (ReadFile(out_).find("holding") != std::string::npos) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
  }
  std::string Out() const { return ReadFile(out_); }
  std::string Err() const { return ReadFile(err_); }

 private:
  pid_t pid_ = -1;
  int code_ = -1;
  fs::path out_;
  fs::path err_;
};

struct Result {
  int code;
  std::string out;
  std::string err;
};

class KxStart : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root = fs::temp_directory_path() / (std::string("kxstart_") + info->name() + "_" + std::to_string(::getpid()));
    fs::remove_all(root);
    fs::create_directories(root / "run");
    fs::permissions(root / "run", fs::perms::owner_all);
    fs::create_directories(root / "logs");
    source = fs::read_symlink("/proc/self/exe").parent_path() / "kxstart";
    ASSERT_TRUE(fs::exists(source)) << "build kxstart first: " << source;
  }
  void TearDown() override { fs::remove_all(root); }

  // Copies the program to folder/station.
  fs::path Install(const fs::path& folder) {
    fs::create_directories(folder);
    const fs::path exe = folder / "station";
    fs::copy_file(source, exe, fs::copy_options::overwrite_existing);
    return exe;
  }
  std::vector<std::string> Env(const std::string& action) const {
    std::vector<std::string> env{"LC_ALL=C.UTF-8", "XDG_RUNTIME_DIR=" + (root / "run").string(),
                                 "HOME=" + (root / "home").string(), "KXSTART_ACTION=" + action};
    for (const char* keep : {"PATH", "ASAN_OPTIONS", "UBSAN_OPTIONS", "LSAN_OPTIONS"})
      if (const char* v = std::getenv(keep)) env.push_back(std::string(keep) + "=" + v);
    return env;
  }
  std::unique_ptr<Process> Launch(const fs::path& exe, const fs::path& cwd, const std::string& action,
                                  const std::vector<std::string>& args = {}) {
    const std::string n = std::to_string(++runs);
    return std::make_unique<Process>(exe, cwd, args, Env(action), root / "logs" / (n + ".out"),
                                     root / "logs" / (n + ".err"));
  }
  Result Run(const fs::path& exe, const fs::path& cwd, const std::string& action = "exit",
             const std::vector<std::string>& args = {}) {
    auto p = Launch(exe, cwd, action, args);
    const int code = p->Wait();
    return {code, p->Out(), p->Err()};
  }

  fs::path root;
  fs::path source;
  int runs = 0;
};

std::string ExpectedIni(const std::string& P, const std::string& D) {
  const char* lines[] = {
      "[PATH]",
      "Datapath=P/Data",
      "Exportpath=P/Export",
      "CommonfilePath=D/Gemeinsame Dateien",
      "CommonAppPath=D/Gemeinsame Dateien/STATION",
      "Helppath=P/Help",
      "Reportspath=P/Reports",
      "Scriptspath=P/Scripts",
      "Temppath=P/Temp",
      "Defaultspath=P/Defaults",
      "Resourcepath=P/Resource",
      "Ramdiskpath=P/Data",
      "Archivpath=P/Archiv",
      "",
      "[PROGRAMM]",
      "DebugModus=false",
      "Default_NKStellen=4",
      "Fullscreen=true",
      "CSV_Kommazeichen_Wert=46",
      "CSV_Trennzeichen_Wert=44",
      "CSV_Dateierweiterung=csv",
      "MyDatetimeFormat=DD.MM.YYYY hh:mm:ss",
      "Testmodus=false",
      "UseExterneProgramme=false",
      "KundenProgrammHeader=_",
      "Projekt=_",
      "Hintdauer=5000",
      "Localized_Boolean=true",
      "",
      "[STRING_CONSTANTS]",
      "fail_String=fail",
      "Pass_String=pass",
      "Inaktiv_String=inaktiv",
      "Aktiv_String=aktiv",
      "False_String=false",
      "True_String=true",
      "Falsch_String=nein",
      "Wahr_String=ja",
      "aus_String=aus",
      "ein_String=ein",
      "",
  };
  std::string text;
  for (std::string line : lines) {
    if (line.find("=P/") != std::string::npos) line.replace(line.find("=P/") + 1, 1, P);
    if (line.find("=D/") != std::string::npos) line.replace(line.find("=D/") + 1, 1, D);
    text += line + "\r\n";
  }
  return text;
}

TEST_F(KxStart, FreshStartWritesTheCatalogueAndPublishesTheVariables) {
  const fs::path prog = root / "prog";
  const fs::path exe = Install(prog);
  const std::string P = prog.string();
  const std::string D = root.string();

  const Result first = Run(exe, prog, "vars");
  ASSERT_EQ(first.code, 0) << first.err;
  const fs::path ini = prog / "Config" / "VELMORAN.INI";
  EXPECT_EQ(ReadFile(ini), ExpectedIni(P, D));
  for (const char* folder : {"Config", "Data", "Export", "Help", "Reports", "Scripts", "Temp", "Defaults",
                             "Resource", "Archiv"})
    EXPECT_TRUE(fs::is_directory(prog / folder)) << folder;
  EXPECT_TRUE(fs::is_directory(root / "Gemeinsame Dateien" / "STATION"));

  std::vector<std::string> vars;
  std::istringstream lines(first.out);
  for (std::string line; std::getline(lines, line);) vars.push_back(line);
  const auto has = [&](const std::string& line) {
    return std::find(vars.begin(), vars.end(), line) != vars.end();
  };
  for (const std::string& line :
       {"PATH.Datapath=" + P + "/Data", "PATH.Exportpath=" + P + "/Export",
        "PATH.CommonfilePath=" + D + "/Gemeinsame Dateien",
        "PATH.CommonAppPath=" + D + "/Gemeinsame Dateien/STATION", "PATH.Archivpath=" + P + "/Archiv",
        "PATH.Ramdiskpath=" + P + "/Data", "PATH.AppPath=" + P, "PATH.DORUZEPath=" + D,
        "PATH.Configpath=" + P + "/Config", "PROGRAMM.AppName=" + P + "/station",
        std::string("USER.Profil=STANDARD"), std::string("USER.Name="), std::string("USER.Fullname=")})
    EXPECT_TRUE(has(line)) << line;
  const char* systemPaths[] = {
      "CommonFiles", "Current", "ProgramFiles", "Windows", "WindowsSystem", "WindowsTemp",
      "DesktopFolder", "ProgramsFolder", "PersonalFolder", "FavoritesFolder", "StartupFolder",
      "RecentFolder", "SendToFolder", "StartmenuFolder", "DesktopDirectoryFolder", "NethoodFolder",
      "FontsFolder", "CommonStartmenuFolder", "CommonProgramsFolder", "CommonStartupFolder",
      "CommonDesktopdirectoryFolder", "CommonAppdataFolder", "AppdataFolder", "PrinthoodFolder",
      "CommonFavoritesFolder", "TemplatesFolder", "InternetCacheFolder", "CookiesFolder",
      "HistoryFolder", "ProfileFolder"};
  int systemCount = 0;
  for (const std::string& v : vars)
    if (v.rfind("SystemPath.", 0) == 0) ++systemCount;
  EXPECT_EQ(systemCount, 30);
  for (const char* name : systemPaths) {
    const std::string prefix = std::string("SystemPath.") + name + "=";
    EXPECT_TRUE(std::any_of(vars.begin(), vars.end(),
                            [&](const std::string& v) { return v.rfind(prefix, 0) == 0; }))
        << name;
  }
  EXPECT_TRUE(has("SystemPath.Current=" + P));

  const Result second = Run(exe, prog);
  EXPECT_EQ(second.code, 0) << second.err;
  EXPECT_EQ(ReadFile(ini), ExpectedIni(P, D));
}

TEST_F(KxStart, SingleInstance) {
  const fs::path prog = root / "prog";
  const fs::path exe = Install(prog);
  const std::string refused = "plain: STATION l\xC3\xA4uft bereits auf diesem Rechner\n";

  auto first = Launch(exe, prog, "hold:60");
  ASSERT_TRUE(first->WaitHolding()) << first->Err();

  const Result without = Run(exe, prog);
  EXPECT_EQ(without.code, 2);
  EXPECT_EQ(without.err, refused);

  const Result with = Run(exe, prog, "exit", {"x"});
  EXPECT_EQ(with.code, 0) << with.err;

  auto withParameter = Launch(exe, prog, "hold:60", {"x"});
  ASSERT_TRUE(withParameter->WaitHolding()) << withParameter->Err();
  first->Kill();
  const Result third = Run(exe, prog);  // only the copy with a parameter runs
  EXPECT_EQ(third.code, 2);
  EXPECT_EQ(third.err, refused);

  withParameter->Kill();
  EXPECT_EQ(Run(exe, prog).code, 0);  // the lock went with the last copy

  // A copy of another name is not blocked.
  auto held = Launch(exe, prog, "hold:60");
  ASSERT_TRUE(held->WaitHolding());
  const fs::path other = prog / "station2";
  fs::copy_file(exe, other);
  EXPECT_EQ(Run(other, prog).code, 0);
}

TEST_F(KxStart, StartFolderRulesAndFatalEnds) {
  struct Case {
    const char* what;
    fs::path folder;         // where the program lies
    fs::path cwd;            // where it is started
    void (*prepare)(const fs::path& root, const fs::path& folder);
    int code;
    std::string err;         // whole stderr
    fs::path mustExist;      // "" for none
  };
  const auto none = [](const fs::path&, const fs::path&) {};
  const Case cases[] = {
      {"below Desktop", root / "Desktop" / "prog", root / "Desktop" / "prog", none, 1,
       "confirmation: Startpfad (Desktop) nicht erlaubt\n", {}},
      {"below desktop", root / "desktop" / "prog", root / "desktop" / "prog", none, 0, "",
       root / "desktop" / "prog" / "Config" / "VELMORAN.INI"},
      {"started from the root folder", root / "p2", "/", none, 0, "", root / "p2" / "Config" / "VELMORAN.INI"},
      {"lock file is a symlink", root / "p3", root / "p3",
       [](const fs::path& r, const fs::path&) { fs::create_symlink(r / "elsewhere", r / "run" / "STATION.lock"); },
       1, "confirmation: Fehler Apphandle\n", {}},
      {"lock file of another user", root / "p5", root / "p5",
       [](const fs::path& r, const fs::path&) {
         const fs::path lock = r / "run" / "STATION.lock";
         std::ofstream{lock};
         // Only root can give a file away; others test the symlink instead.
         if (::chown(lock.c_str(), 65534, 65534) != 0) {
           fs::remove(lock);
           fs::create_symlink(r / "elsewhere", lock);
         }
       },
       1, "confirmation: Fehler Apphandle\n", {}},
      {"catalogue folder cannot be created", root / "p4", root / "p4",
       [](const fs::path&, const fs::path& f) {
         fs::create_directories(f / "Config");
         std::ofstream(f / "Config" / "VELMORAN.INI", std::ios::binary)
             << "[PATH]\r\nDatapath=/proc/kxstart-test/Data\r\n";
       },
       1, "confirmation: Fehler Verzeichnis kann nicht erstellt werden\n", {}},
      {"settings file cannot be written", root / "p6", root / "p6",
       [](const fs::path&, const fs::path& f) { std::ofstream{f / "Config"}; },
       1, "confirmation: Fehler beim Schliessen von " + (root / "p6" / "Config" / "VELMORAN.INI").string() + "\n",
       {}},
  };
  for (const Case& c : cases) {
    const fs::path exe = Install(c.folder);
    c.prepare(root, c.folder);
    const Result r = Run(exe, c.cwd);
    EXPECT_EQ(r.code, c.code) << c.what << "\n" << r.err;
    EXPECT_EQ(r.err, c.err) << c.what;
    if (!c.mustExist.empty()) {
      EXPECT_TRUE(fs::exists(c.mustExist)) << c.what;
    }
    fs::remove(root / "run" / "STATION.lock");
  }
}

}  // namespace
