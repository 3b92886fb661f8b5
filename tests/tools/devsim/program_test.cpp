// The devsim program as a user starts it: the READY line, serving until
// SIGTERM or SIGINT with exit code 0, SIGUSR1 ending an unplug, the
// self-test, and bad options refused with exit code 2.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "tests/tools/devsim/devsim_helpers.h"
#include "tools/devsim/client.h"
#include "tools/devsim/options.h"

// Starts the real program as a child process and talks to it through the terminal path it prints
// after READY. DevsimProcess owns the child and the read ends of its two pipes; a LoopbackClient
// opens the path, signals steer the child, and Wait collects the exit code. A serving test reads
// the first line before it connects, because that line carries the path. environ is declared for
// posix_spawn, which takes the child's environment as an argument.
extern char** environ;

namespace {

using namespace devsim_test;

// The program running with its standard output and error on pipes.
class DevsimProcess {
 public:
  explicit DevsimProcess(std::vector<std::string> args) {
    int out[2], err[2];
    // Close-on-exec keeps the original pipe ends out of the child; the copies that dup2 makes as
    // descriptors 1 and 2 stay open there.
    EXPECT_EQ(::pipe2(out, O_CLOEXEC), 0);
    EXPECT_EQ(::pipe2(err, O_CLOEXEC), 0);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_adddup2(&actions, err[1], 2);
    args.insert(args.begin(), DEVSIM_PROGRAM);
    std::vector<char*> argv;
    // argv points into the strings of args, so the program name is inserted before this and args
    // must stay unchanged until the spawn.
    for (std::string& a : args) argv.push_back(a.data());
    argv.push_back(nullptr);
    EXPECT_EQ(::posix_spawn(&pid_, DEVSIM_PROGRAM, &actions, nullptr, argv.data(), environ), 0);
    posix_spawn_file_actions_destroy(&actions);
    ::close(out[1]);
    ::close(err[1]);
    // The parent has closed its write ends, so a read reaches end of file once the child's copies
    // are gone.
    out_ = out[0];
    err_ = err[0];
  }
  ~DevsimProcess() {
    // Reached with a live child when an ASSERT leaves the test early. Once Wait has reaped it, the
    // pid may belong to another process and must not be signalled.
    if (pid_ > 0 && !exited_) {
      ::kill(pid_, SIGKILL);
      Wait();
    }
    ::close(out_);
    ::close(err_);
  }
  // Standard output up to its first line end, or all of it at end of file.
  std::string FirstLine() {
    // Reads byte by byte so that nothing after the line end is taken from a later Output.
    std::string line;
    char c;
    while (Poll(out_) && ::read(out_, &c, 1) == 1 && c != '\n') line += c;
    return line;
  }
  // Standard output to its end.
  std::string Output() { return ReadToEnd(out_); }
  // Standard error to its end.
  std::string Errors() { return ReadToEnd(err_); }
  // Sends a signal.
  void Signal(int sig) { ::kill(pid_, sig); }
  // The exit code; -1 when it did not exit normally.
  int Wait() {
    int status = 0;
    // Blocks until the child ends, and records that it was reaped so that the destructor does not
    // kill or wait again.
    exited_ = ::waitpid(pid_, &status, 0) == pid_;
    return exited_ && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }

 private:
  static std::string ReadToEnd(int fd) {
    std::string all;
    char buf[256];
    // The time limit applies to each chunk, not to the whole; end of file, a read error or a
    // silent period ends the loop.
    for (ssize_t n; Poll(fd) && (n = ::read(fd, buf, sizeof buf)) > 0;) all.append(buf, static_cast<std::size_t>(n));
    return all;
  }
  static bool Poll(int fd) {
    pollfd p{fd, POLLIN, 0};
    // A closed pipe also counts as an event, so the following read can report end of file; a
    // timeout gives 0 and therefore false.
    return ::poll(&p, 1, static_cast<int>(std::chrono::milliseconds(kDevsimWait).count())) > 0;
  }
  pid_t pid_ = -1;
  bool exited_ = false;
  int out_ = -1;
  int err_ = -1;
};

TEST(DevsimProgram, ServesUntilSigtermOrSigint) {
  for (int sig : {SIGTERM, SIGINT}) {
    DevsimProcess p({"--prefix", "K1", "--r-sd", "0"});
    const std::string ready = p.FirstLine();
    // "READY /dev/pts/" has 15 characters, so this leaves the terminal number; the path itself
    // starts at 6.
    const std::string number = ready.starts_with("READY /dev/pts/") ? ready.substr(15) : "";
    ASSERT_TRUE(!number.empty() && number.find_first_not_of("0123456789") == std::string::npos) << ready;
    devsim::LoopbackClient client(ready.substr(6));
    // The command carries the prefix K1, the reply comes back without it.
    ASSERT_TRUE(client.Send("K1M;"));
    EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "M;2000\r\n");
    p.Signal(sig);
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.Errors(), "");
  }
}

TEST(DevsimProgram, Sigusr1EndsAnUnplug) {
  // mkdtemp replaces the X characters in place and needs a writable string.
  std::string pattern = (std::filesystem::temp_directory_path() / "devsim_XXXXXX").string();
  const std::filesystem::path dir = ::mkdtemp(pattern.data());
  const std::string link = (dir / "ktv").string();
  DevsimProcess p({"--link", link, "--fault", "V@1:unplug", "--transcript", (dir / "t.jsonl").string()});
  const std::string ready = p.FirstLine();
  ASSERT_TRUE(ready.starts_with("READY /dev/pts/")) << ready;
  EXPECT_EQ(std::filesystem::read_symlink(link), ready.substr(6));
  {
    // The inner scope closes this client before the signal, so the second one starts on a fresh
    // connection.
    devsim::LoopbackClient client(link);
    ASSERT_TRUE(client.Send("V;"));
    EXPECT_TRUE(client.WaitForHangUp(kDevsimWait));
  }
  p.Signal(SIGUSR1);
  const auto deadline = std::chrono::steady_clock::now() + kDevsimWait;
  // The signal takes effect at some later moment, so wait for the link to be there before opening
  // it. The fault names the first V, and the second is answered normally.
  while (!std::filesystem::is_symlink(link) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(10ms);
  devsim::LoopbackClient client(link);
  ASSERT_TRUE(client.Send("V;"));
  EXPECT_EQ(client.ReadUntil("\r\n", kDevsimWait), "V;\r\n");
  p.Signal(SIGTERM);
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_FALSE(std::filesystem::is_symlink(link));
  std::filesystem::remove_all(dir);
}

TEST(DevsimProgram, SelfTestPasses) {
  DevsimProcess p({"--selftest"});
  EXPECT_EQ(p.Wait(), 0);
  EXPECT_EQ(p.Errors(), "");
}

// The usage names every option and fault kind; it serves nothing.
TEST(DevsimProgram, HelpPrintsTheUsage) {
  for (const char* flag : {"--help", "-h"}) {
    SCOPED_TRACE(flag);
    DevsimProcess p({flag});
    // Read before Wait: a child whose usage overfills the pipe would block on writing and not
    // exit.
    const std::string usage = p.Output();
    EXPECT_EQ(p.Wait(), 0);
    EXPECT_EQ(p.Errors(), "");
    EXPECT_TRUE(usage.starts_with("usage: devsim")) << usage;
    // The trailing space keeps a name from matching as the mere beginning of a longer option.
    for (const std::string& name : devsim::ValueOptionNames()) EXPECT_NE(usage.find("--" + name + " "), std::string::npos) << name;
    for (const char* kind : {"drop", "slow=", "error=", "fcode=", " B ", "garbage[=N]", "1048576", "nonint", "corrupt",
                             "split=", "bytewise", "noeol", "blankline", "lfcr", "comment", "stale", "double", "unplug"})
      EXPECT_NE(usage.find(kind), std::string::npos) << kind;
  }
}

TEST(DevsimProgram, BadOptionsAreRefused) {
  // Also covers the --name=value form, and that "-1" after --seed is taken as its value and not as
  // another option.
  const std::pair<std::vector<std::string>, const char*> cases[] = {
      {{"--bogus", "1"}, "error: unknown option '--bogus'\n"},
      {{"--seed"}, "error: option '--seed' needs a value\n"},
      {{"--seed", "-1"}, "error: bad value '-1' of --seed\n"},
      {{"--open-rate=1.5"}, "error: bad value '1.5' of --open-rate\n"},
      {{"--line-end", "cr"}, "error: bad value 'cr' of --line-end\n"},
      {{"--stimulus", "power"}, "error: bad stimulus 'power'\n"},
      {{"--threshold", "lognormal:1"}, "error: bad threshold law 'lognormal:1'\n"},
      {{"--fault", "M@1:melt"}, "error: bad fault rule 'M@1:melt'\n"},
      {{"serve"}, "error: unexpected argument 'serve'\n"},
  };
  for (const auto& [args, message] : cases) {
    SCOPED_TRACE(args.front());
    DevsimProcess p(args);
    EXPECT_EQ(p.Wait(), 2);
    EXPECT_EQ(p.Errors(), message);
    // Empty output shows that the program gave up before announcing a terminal.
    EXPECT_EQ(p.FirstLine(), "");
  }
}

}  // namespace
