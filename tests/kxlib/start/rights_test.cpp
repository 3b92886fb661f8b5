// Rights and passwords: the hash text, the rights test, the rights request
// with a fake password prompt, the stored keys (old checksum keys, hash keys,
// "not set"), the profile folder and the station-passwd tool.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <deque>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"
#include "kxlib/start/personal.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/start/rights.h"
#include "kxlib/str/str_names.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"
#include "kxlib/support/settings_fixture.h"

namespace {

namespace fs = std::filesystem;

constexpr int kCheap = 1000;  // iterations of the hashes the tests store
const std::string kInvalid = "error: Unzul\xE4" "ssige Eingabe.";
const std::string kNoRight = "error: Keine Berechtigung.";
const std::string kAsk = "ask: Eingabe des Passwortes";

// Answers password prompts from a list; nullopt (or an empty list) cancels.
class PromptUi : public kxtest::RecordingUi {
 public:
  std::optional<std::string> askPassword(const std::string& caption) override {
    lines.push_back("ask: " + caption);
    if (answers.empty()) return std::nullopt;
    std::optional<std::string> answer = answers.front();
    answers.pop_front();
    return answer;
  }
  std::deque<std::optional<std::string>> answers;
};

class RightsTest : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    prompt = std::make_shared<PromptUi>();
    kx::SetUi(prompt);
  }
  static std::vector<std::string> RightsLines() {
    const rtl::TStringList& r = kx::State().User.Rechte;
    std::vector<std::string> lines;
    for (int i = 0; i < r.Count(); ++i) lines.push_back(r[i]);
    return lines;
  }
  static void SetRights(const std::vector<std::string>& lines) {
    rtl::TStringList& r = kx::State().User.Rechte;
    r.Clear();
    for (const std::string& l : lines) r.Add(l);
  }
  std::shared_ptr<PromptUi> prompt;
};

// text has shape's characters, where each "#" of shape stands for a
// lower-case hex digit.
bool HasShape(const std::string& text, const std::string& shape) {
  if (text.size() != shape.size()) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f');
    if (shape[i] == '#' ? !hex : c != shape[i]) return false;
  }
  return true;
}

TEST(PasswordHash, FormAndVerification) {
  const std::string hash = kx::HashPassword("  Geheim ", kCheap);
  EXPECT_TRUE(HasShape(hash, "pbkdf2-sha256$1000$" + std::string(32, '#') + "$" + std::string(64, '#')))
      << hash;
  EXPECT_NE(kx::HashPassword("  Geheim ", kCheap), hash);  // fresh salt
  EXPECT_TRUE(kx::VerifyPasswordHash(hash, "GEHEIM"));
  EXPECT_TRUE(kx::VerifyPasswordHash(hash, "\tgeheim\r\n"));
  EXPECT_FALSE(kx::VerifyPasswordHash(hash, "geheim2"));
  EXPECT_TRUE(kx::VerifyPasswordHash(rtl::UpperCase(hash).replace(0, 13, "pbkdf2-sha256"), "geheim"));

  const std::string binary("\0\xFF\x80\xE4" "x", 5);
  const std::string binaryHash = kx::HashPassword(binary, 1);
  EXPECT_TRUE(kx::VerifyPasswordHash(binaryHash, binary));
  EXPECT_FALSE(kx::VerifyPasswordHash(binaryHash, "\xC4" "X"));  // only ASCII letters fold
  EXPECT_NE(kx::HashPassword("x").find("$600000$"), std::string::npos);
  EXPECT_THROW(kx::HashPassword("x", 0), rtl::Exception);
}

TEST(PasswordHash, MalformedTextsAreNoHash) {
  const std::string salt(32, 'a');
  const std::string digest(64, 'b');
  const std::string cases[] = {
      "",
      "pbkdf2-sha256$",
      "pbkdf2-sha1$1$" + salt + "$" + digest,
      "PBKDF2-SHA256$1$" + salt + "$" + digest,
      "pbkdf2-sha256$0$" + salt + "$" + digest,
      "pbkdf2-sha256$01$" + salt + "$" + digest,
      "pbkdf2-sha256$-1$" + salt + "$" + digest,
      "pbkdf2-sha256$+1$" + salt + "$" + digest,
      "pbkdf2-sha256$1x$" + salt + "$" + digest,
      "pbkdf2-sha256$999999999999$" + salt + "$" + digest,
      "pbkdf2-sha256$200000000$" + salt + "$" + digest,
      "pbkdf2-sha256$1$" + salt.substr(1) + "$" + digest,
      "pbkdf2-sha256$1$" + salt + "$" + digest + "0",
      "pbkdf2-sha256$1$" + salt + "$" + digest + "$",
      "pbkdf2-sha256$1$" + salt + "$" + digest.substr(0, 63) + "g",
      "pbkdf2-sha256$1$" + salt + digest,
      std::string("pbkdf2-sha256$1$") + '\0' + salt.substr(1) + "$" + digest,
  };
  for (const std::string& c : cases) {
    EXPECT_FALSE(kx::IsPasswordHash(c)) << c;
    EXPECT_FALSE(kx::VerifyPasswordHash(c, "")) << c;
  }
  EXPECT_TRUE(kx::IsPasswordHash("pbkdf2-sha256$100000000$" + salt + "$" + digest));
}

TEST_F(RightsTest, HatRechte) {
  const struct {
    std::vector<std::string> rights;
    std::vector<std::string> names;
    bool expected;
  } cases[] = {
      {{"Admin=YES"}, {"Loeschen", "Anything"}, true},
      {{"admin=wahr"}, {"Loeschen"}, true},
      {{}, {}, true},
      {{"Loeschen=1"}, {"loeschen"}, true},
      {{"Loeschen=Ja", "Export=true"}, {"Loeschen", "EXPORT"}, true},
      {{"Loeschen=1"}, {"Loeschen", "Admin"}, false},
      {{"Loeschen=ein"}, {"Loeschen"}, false},
      {{"Loeschen= 1"}, {"Loeschen"}, false},
      {{"Loeschen"}, {"Loeschen"}, false},
      {{"Admin=0"}, {"Admin"}, false},
  };
  for (const auto& c : cases) {
    SetRights(c.rights);
    EXPECT_EQ(kx::HatRechte(c.names), c.expected) << rtl::Trim(c.rights.empty() ? "" : c.rights[0]);
  }
}

// How one password is stored for a row.
struct Stored {
  std::optional<std::string> hashOf;      // a hash key of this text
  std::optional<std::string> checksumOf;  // an old integer key of crypt(text)
};

struct RequestCase {
  const char* name;
  std::vector<std::string> rightsBefore;
  const char* right;
  Stored admin;
  Stored loeschen;
  std::vector<std::optional<std::string>> answers;
  bool result;
  std::vector<std::string> rightsAfter;
  std::vector<std::string> messages;  // prompts and errors in order
};

kx::StoredPassword Make(const Stored& s) {
  kx::StoredPassword p;
  if (s.hashOf) p.Hash = kx::HashPassword(*s.hashOf, kCheap);
  if (s.checksumOf) p.Checksum = kx::crypt(*s.checksumOf);
  return p;
}

TEST_F(RightsTest, RechteAnfordern) {
  const std::nullopt_t cancel = std::nullopt;
  const Stored none;
  const Stored adminPw{"Chef", {}};
  const Stored loeschPw{"Weg", {}};
  const std::vector<std::string> both = {"Loeschen=1", "Admin=1"};
  const std::vector<std::string> loeschOnly = {"Loeschen=1"};
  const std::vector<RequestCase> cases = {
      {"Admin=ja passes Loeschen without a dialog", {"Admin=ja"}, "Loeschen", adminPw, loeschPw, {},
       true, {"Admin=ja"}, {}},
      {"empty right name passes", {}, "", adminPw, loeschPw, {}, true, {}, {}},
      {"Loeschen=ein asks; cancel keeps the rights", {"Loeschen=ein"}, "Loeschen", adminPw, loeschPw,
       {cancel}, false, {"Loeschen=ein"}, {kAsk, kNoRight}},
      {"deletion password at an Admin request", {}, "Admin", adminPw, loeschPw, {"weg"}, false,
       loeschOnly, {kAsk, kNoRight}},
      {"entering nothing clears the rights", {"Export=1"}, "Loeschen", adminPw, loeschPw, {"   "}, false,
       {}, {kAsk, kNoRight}},
      {"case and blanks do not matter", {}, "Admin", adminPw, loeschPw, {" cHEF\t"}, true, both, {kAsk}},
      {"deletion password grants Loeschen", {"Export=1"}, "Loeschen", adminPw, loeschPw, {"Weg"}, true,
       loeschOnly, {kAsk}},
      {"wrong entry asks again", {}, "Loeschen", adminPw, loeschPw, {"falsch", "chef"}, true, both,
       {kAsk, kInvalid, kAsk}},
      {"wrong entries until cancel", {}, "Loeschen", adminPw, loeschPw, {"a", "b", cancel}, false, {},
       {kAsk, kInvalid, kAsk, kInvalid, kAsk, kNoRight}},
      {"admin checksum 0: empty entry grants Admin", {}, "Admin", Stored{{}, ""}, loeschPw, {""}, true,
       both, {kAsk}},
      {"empty admin hash: empty entry grants Admin", {}, "Admin", Stored{"", {}}, loeschPw, {" "}, true,
       both, {kAsk}},
      {"only deletion checksum 0: empty entry clears", {"Loeschen=1"}, "Admin", adminPw,
       Stored{{}, ""}, {""}, false, {}, {kAsk, kNoRight}},
      {"equal passwords grant Admin", {}, "Loeschen", Stored{"Gleich", {}}, Stored{"gleich", {}},
       {"GLEICH"}, true, both, {kAsk}},
      {"nothing set: no entry matches", {}, "Loeschen", none, none, {"chef", "weg", ""}, false, {},
       {kAsk, kInvalid, kAsk, kInvalid, kAsk, kNoRight}},
      {"old integer keys are honoured", {}, "Admin", Stored{{}, "Alt"}, none, {"alt"}, true, both,
       {kAsk}},
      {"hash wins over the old key", {}, "Admin", Stored{"Neu", "Alt"}, none, {"alt", "neu"}, true,
       both, {kAsk, kInvalid, kAsk}},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetRights(c.rightsBefore);
    kx::State().User.Profil = "STANDARD";
    kx::State().Passwords.Admin = Make(c.admin);
    kx::State().Passwords.Loeschen = Make(c.loeschen);
    prompt->lines.clear();
    prompt->answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(kx::RechteAnfordern(c.right), c.result);
    EXPECT_EQ(RightsLines(), c.rightsAfter);
    EXPECT_EQ(prompt->lines, c.messages);
    EXPECT_EQ(kx::State().User.Profil, c.messages.empty() ? "STANDARD" : "Standard");
    EXPECT_TRUE(prompt->answers.empty());
  }
}

// A new installation has neither password; either one, as an old key or
// a hash, makes it no longer new.
TEST_F(RightsTest, KeinePasswoerterGesetzt) {
  struct NewInstallationCase {
    Stored admin;
    Stored loeschen;
    bool keinePasswoerter;
  };
  const Stored none;
  const NewInstallationCase cases[] = {
      {none, none, true},
      {none, Stored{"Weg", {}}, false},
      {Stored{"Chef", {}}, none, false},
      {Stored{{}, "Alt"}, none, false},
      {none, Stored{{}, ""}, false},
  };
  for (const NewInstallationCase& c : cases) {
    kx::State().Passwords.Admin = Make(c.admin);
    kx::State().Passwords.Loeschen = Make(c.loeschen);
    EXPECT_EQ(kx::KeinePasswoerterGesetzt(), c.keinePasswoerter) << (&c - cases);
  }
}

// The password management of a new installation opens without a prompt
// only while no administration password exists, and grants nothing else.
TEST_F(RightsTest, PasswortverwaltungAnfordern) {
  struct ManagementCase {
    const char* name;
    Stored admin;
    Stored loeschen;
    std::vector<std::optional<std::string>> answers;
    bool result;
    std::vector<std::string> messages;
  };
  const Stored none;
  const std::vector<ManagementCase> cases = {
      {"nothing set: opens without asking", none, none, {}, true, {}},
      {"only deletion set: opens without asking", none, Stored{"Weg", {}}, {}, true, {}},
      {"admin hash set: asks", Stored{"Chef", {}}, none, {"chef"}, true, {kAsk}},
      {"admin hash set: cancel refuses", Stored{"Chef", {}}, none, {std::nullopt}, false, {kAsk, kNoRight}},
      {"old admin key set: asks", Stored{{}, "Alt"}, none, {"alt"}, true, {kAsk}},
  };
  for (const ManagementCase& c : cases) {
    SCOPED_TRACE(c.name);
    SetRights({});
    kx::State().Passwords.Admin = Make(c.admin);
    kx::State().Passwords.Loeschen = Make(c.loeschen);
    prompt->lines.clear();
    prompt->answers.assign(c.answers.begin(), c.answers.end());
    EXPECT_EQ(kx::PasswortverwaltungAnfordern(), c.result);
    EXPECT_EQ(prompt->lines, c.messages);
    EXPECT_TRUE(prompt->answers.empty());
    if (c.messages.empty()) {
      EXPECT_TRUE(RightsLines().empty());
    }
  }
}

TEST_F(RightsTest, LoadPasswordsReadsKeysAndWritesNothing) {
  const std::string altSum = rtl::IntToStr(kx::crypt("alt"));
  const std::string neuHash = kx::HashPassword("neu", kCheap);
  const struct {
    const char* name;
    std::string programm;  // lines of section PROGRAMM
    bool set;
    std::vector<std::string> accepted;
    std::vector<std::string> refused;
  } cases[] = {
      {"no keys: not set", "", false, {}, {"", "alt", "neu"}},
      {"old key", "AdminPasswort=" + altSum + "\r\n", true, {"ALT", " alt"}, {"neu", ""}},
      {"old key holding 0", "AdminPasswort=0\r\n", true, {"", "  "}, {"alt"}},
      {"hash key wins", "AdminPasswort=" + altSum + "\r\nAdminPasswortHash=" + neuHash + "\r\n", true,
       {"Neu"}, {"alt"}},
      {"invalid hash falls back to the old key", "AdminPasswortHash=kaputt\r\nAdminPasswort=" + altSum + "\r\n",
       true, {"alt"}, {"kaputt"}},
      {"invalid hash alone: not set", "AdminPasswortHash=kaputt\r\n", false, {}, {"kaputt", ""}},
      {"unparsable old key: not set", "AdminPasswort=abc\r\n", false, {}, {"abc", ""}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string ini = "[PROGRAMM]\r\n" + c.programm + "\r\n";
    SetIni(ini);
    kx::LoadPasswords();
    const kx::StoredPassword& admin = kx::State().Passwords.Admin;
    EXPECT_EQ(admin.IsSet(), c.set);
    EXPECT_FALSE(kx::State().Passwords.Loeschen.IsSet());
    for (const std::string& t : c.accepted) EXPECT_TRUE(kx::PasswordMatches(admin, t)) << t;
    for (const std::string& t : c.refused) EXPECT_FALSE(kx::PasswordMatches(admin, t)) << t;
    EXPECT_EQ(ReadBytes(IniPath()), ini);
    EXPECT_EQ(kx::State().Vars.IndexOf("PROGRAMM.AdminPasswortHash"), -1);
    EXPECT_EQ(kx::State().Vars.IndexOf("PROGRAMM.AdminPasswort"), -1);
  }
}

TEST_F(RightsTest, SetPasswordStoresHashAndRemovesOldKey) {
  SetIni("[PROGRAMM]\r\nAdminPasswort=123\r\nDebugModus=0\r\nLoeschenPasswort=456\r\n"
         "LoeschenPasswortHash=kaputt\r\n[OTHER]\r\nAdminPasswort=9\r\n");
  kx::LoadPasswords();
  EXPECT_TRUE(kx::SetPassword(kx::PasswordRight::Admin, " Neu ", kCheap));
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Admin, "NEU"));  // in force at once
  EXPECT_FALSE(kx::State().Passwords.Admin.Checksum.has_value());

  kx::IniFile ini(IniPath());
  EXPECT_FALSE(ini.ValueExists("PROGRAMM", "AdminPasswort"));
  EXPECT_EQ(ini.Find("PROGRAMM", "LoeschenPasswort"), "456");  // unchanged field left alone
  EXPECT_EQ(ini.Find("OTHER", "AdminPasswort"), "9");
  EXPECT_EQ(ini.Find("PROGRAMM", "DebugModus"), "0");
  const std::optional<std::string> hash = ini.Find("PROGRAMM", "AdminPasswortHash");
  ASSERT_TRUE(hash.has_value());
  EXPECT_TRUE(kx::VerifyPasswordHash(*hash, "neu"));

  // A hash key that is no hash is replaced; an empty password is a password.
  EXPECT_TRUE(kx::SetPassword(kx::PasswordRight::Loeschen, "", kCheap));
  kx::State().Settings.File.reset();
  kx::State().Passwords = kx::PasswordState{};
  kx::LoadPasswords();
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Admin, "neu"));
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Loeschen, ""));
  EXPECT_FALSE(kx::State().Passwords.Loeschen.Checksum.has_value());
  EXPECT_FALSE(kx::IniFile(IniPath()).ValueExists("PROGRAMM", "LoeschenPasswort"));
}

TEST_F(RightsTest, SetPasswordWithoutSettingsFileStillHolds) {
  kx::State().Path.DORUZEIniFilename = (root / "missing" / "VELMORAN.INI").string();
  EXPECT_FALSE(kx::SetPassword(kx::PasswordRight::Admin, "x", kCheap));
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Admin, "X"));
}

TEST_F(RightsTest, Userprofilpath) {
  const std::string config = kx::State().Path.Configpath;
  const struct {
    const char* profil;
    std::string expected;
  } cases[] = {
      {"STANDARD", config + "/STANDARD"},
      {"Standard", config + "/STANDARD"},
      {"", config + "/Standard"},
      {"a/../b", config + "/" + kx::checkname("a/../b")},
  };
  for (const auto& c : cases) {
    kx::State().User.Profil = c.profil;
    EXPECT_EQ(kx::Userprofilpath(), c.expected) << c.profil;
    EXPECT_TRUE(fs::is_directory(c.expected)) << c.profil;
  }
}

// Runs build/bin/station-passwd with stdin from a pipe; returns the exit code.
int RunTool(const std::vector<std::string>& args, const std::string& input, std::string& err) {
  const fs::path tool = fs::read_symlink("/proc/self/exe").parent_path() / "station-passwd";
  int in[2];
  int errPipe[2];
  if (::pipe(in) != 0 || ::pipe(errPipe) != 0) return -1;
  const pid_t pid = ::fork();
  if (pid == 0) {
    ::dup2(in[0], 0);
    ::dup2(errPipe[1], 2);
    ::close(in[1]);
    ::close(errPipe[0]);
    std::vector<std::string> argvText{tool.string()};
    argvText.insert(argvText.end(), args.begin(), args.end());
    std::vector<char*> argv;
    for (auto& a : argvText) argv.push_back(a.data());
    argv.push_back(nullptr);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
  ::close(in[0]);
  ::close(errPipe[1]);
  if (!input.empty()) {
    EXPECT_EQ(::write(in[1], input.data(), input.size()), static_cast<ssize_t>(input.size()));
  }
  ::close(in[1]);
  err.clear();
  char buffer[256];
  for (ssize_t n; (n = ::read(errPipe[0], buffer, sizeof buffer)) > 0;) err.append(buffer, static_cast<std::size_t>(n));
  ::close(errPipe[0]);
  int status = 0;
  ::waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(RightsTest, StationPasswdSetsPasswordsOfAFreshFolder) {
  const fs::path fresh = root / "fresh";
  fs::create_directories(fresh);
  std::string err;
  ASSERT_EQ(RunTool({fresh.string(), "admin"}, "Gr\xC3\xBC" "n 1\n", err), 0) << err;
  EXPECT_EQ(err, "");
  ASSERT_EQ(RunTool({fresh.string(), "loeschen"}, "Weg\r\n", err), 0) << err;
  EXPECT_EQ(err, "");

  // A following start reads them from the new settings file.
  const auto start = [&] {
    kx::State().Settings.File.reset();
    kx::State().Path.Configpath = (fresh / "Config").string();
    kx::State().Path.DORUZEIniFilename = (fresh / "Config" / "VELMORAN.INI").string();
    kx::LoadPasswords();
    kx::State().User.Rechte.Clear();
  };
  start();
  prompt->answers = {"  gr\xFC" "n 1"};
  EXPECT_TRUE(kx::RechteAnfordern("Admin"));
  kx::State().User.Rechte.Clear();
  prompt->answers = {"weg"};
  EXPECT_TRUE(kx::RechteAnfordern("Loeschen"));
  EXPECT_EQ(RightsLines(), std::vector<std::string>{"Loeschen=1"});

  ASSERT_EQ(RunTool({fresh.string(), "admin", "--empty"}, "", err), 0) << err;
  start();
  prompt->answers = {""};
  EXPECT_TRUE(kx::RechteAnfordern("Admin"));
}

TEST_F(RightsTest, StationPasswdPasswordsHoldAtTheNextProgramStart) {
  const fs::path prog = root / "station";
  fs::create_directories(prog);
  fs::create_directories(root / "run");
  std::string err;
  ASSERT_EQ(RunTool({prog.string(), "admin"}, "Chef\n", err), 0) << err;
  ASSERT_EQ(RunTool({prog.string(), "loeschen"}, "Weg\n", err), 0) << err;

  const char* oldRuntime = std::getenv("XDG_RUNTIME_DIR");
  const std::string savedRuntime = oldRuntime != nullptr ? oldRuntime : "";
  ::setenv("XDG_RUNTIME_DIR", (root / "run").c_str(), 1);
  kx::ResetState();
  kx::SetUi(prompt);
  kx::KXInit({(prog / "station").string(), prog.string(), 0});
  prompt->answers = {"chef"};
  EXPECT_TRUE(kx::RechteAnfordern("Admin"));
  kx::State().User.Rechte.Clear();
  prompt->answers = {"weg"};
  EXPECT_TRUE(kx::RechteAnfordern("Loeschen"));
  EXPECT_EQ(RightsLines(), std::vector<std::string>{"Loeschen=1"});
  // The start wrote no old checksum key back.
  const std::string ini = ReadBytes(prog / "Config" / "VELMORAN.INI");
  EXPECT_EQ(ini.find("AdminPasswort="), std::string::npos) << ini;
  EXPECT_EQ(ini.find("LoeschenPasswort="), std::string::npos) << ini;
  kx::FinalizeKXInit();
  if (savedRuntime.empty())
    ::unsetenv("XDG_RUNTIME_DIR");
  else
    ::setenv("XDG_RUNTIME_DIR", savedRuntime.c_str(), 1);
}

// The tool reads UTF-8 and normalises like the prompt, which hands over
// Windows-1252 with "?" for characters 1252 lacks.
TEST_F(RightsTest, StationPasswdTextMatchesThePromptsText) {
  const fs::path fresh = root / "fresh";
  fs::create_directories(fresh);
  const struct {
    const char* name;
    std::string typed;    // UTF-8 on the tool's standard input
    std::string entered;  // the prompt's text that must pass
    std::string refused;  // empty: not checked
  } cases[] = {
      {"character outside 1252", "\xCE\xA9" "x\n", "?X", "x"},
      {"euro sign and blanks", " \xE2\x82\xAC" "5\t\n", "\x80" "5", ""},
      {"long text", std::string(5000, 'a') + "\n", std::string(5000, 'A'), ""},
      {"character beyond the BMP", "\xF0\x9F\x98\x80" "1\n", "?1", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string err;
    ASSERT_EQ(RunTool({fresh.string(), "admin"}, c.typed, err), 0) << err;
    kx::State().Settings.File.reset();
    kx::State().Path.DORUZEIniFilename = (fresh / "Config" / "VELMORAN.INI").string();
    kx::LoadPasswords();
    EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Admin, c.entered));
    if (!c.refused.empty()) {
      EXPECT_FALSE(kx::PasswordMatches(kx::State().Passwords.Admin, c.refused));
    }
  }
}

TEST_F(RightsTest, StationPasswdRefusals) {
  const fs::path fresh = root / "fresh";
  fs::create_directories(fresh);
  const struct {
    const char* name;
    std::vector<std::string> args;
    std::string input;
  } cases[] = {
      {"missing folder", {(root / "nowhere").string(), "admin"}, "x\n"},
      {"unknown right", {fresh.string(), "root"}, "x\n"},
      {"no arguments", {}, ""},
      {"extra argument", {fresh.string(), "admin", "--full"}, "x\n"},
      {"no input", {fresh.string(), "admin"}, ""},
      {"blank input", {fresh.string(), "admin"}, "  \n"},
  };
  for (const auto& c : cases) {
    std::string err;
    EXPECT_EQ(RunTool(c.args, c.input, err), 1) << c.name;
    EXPECT_NE(err, "") << c.name;
  }
  EXPECT_FALSE(fs::exists(fresh / "Config" / "VELMORAN.INI"));
}

}  // namespace
