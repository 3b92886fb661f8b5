// Child processes over fork and exec; output goes through files, so a
// killed child leaves all it wrote readable.
#include "tests/app/e2e/e2e_processes.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <sstream>
#include <thread>

namespace e2etest {

namespace {

using namespace std::chrono_literals;

// Reads the whole file byte for byte. A file that cannot be opened gives an empty string, so a
// poll that comes before the child has created its output simply sees no lines.
std::string E2eReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

}  // namespace

E2eChild::E2eChild(const std::filesystem::path& folder, const std::vector<std::string>& args,
                   const std::filesystem::path& outFile, const std::string& inText)
    : out_(outFile) {
  const std::filesystem::path inFile = outFile.string() + ".in";
  // The temporary stream closes at the end of this statement, so the input is complete on disk
  // before the child opens it.
  std::ofstream(inFile, std::ios::binary) << inText;
  const std::string errFile = outFile.string() + ".err";
  // execv wants writable char pointers, so argv points into these copies, which must stay
  // unchanged until the exec. args needs at least the program's path as its first element.
  std::vector<std::string> owned = args;
  std::vector<char*> argv;
  for (std::string& a : owned) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_ = ::fork();
  if (pid_ == 0) {
    // Opened before the chdir below, so relative paths still resolve against the parent's working
    // directory; a relative program path, in contrast, resolves against folder.
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int in = ::open(inFile.c_str(), O_RDONLY);
    // _exit ends the forked copy without running the parent's exit handlers or flushing its stream
    // buffers a second time. Wait reports 126 when this set-up fails and 127 when execv does.
    if (out < 0 || err < 0 || in < 0 || ::dup2(out, STDOUT_FILENO) < 0 || ::dup2(err, STDERR_FILENO) < 0 ||
        ::dup2(in, STDIN_FILENO) < 0 || ::chdir(folder.c_str()) != 0)
      ::_exit(126);
    ::setenv("QT_QPA_PLATFORM", "offscreen", 1);
    ::execv(argv[0], argv.data());
    ::_exit(127);
  }
}

E2eChild::~E2eChild() {
  if (pid_ > 0 && !status_) Kill();
}

std::string E2eChild::Output() const { return E2eReadFile(out_); }

std::string E2eChild::Errors() const { return E2eReadFile(out_.string() + ".err"); }

bool E2eChild::WaitForLine(const std::string& line, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const std::string& l : E2eLines(Output()))
      if (l == line) return true;
    // Tested after the scan, so the output is looked at once even with a limit of zero.
    if (Ended() || std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<std::string> E2eChild::WaitForLineStarting(const std::string& prefix, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  for (;;) {
    for (const std::string& l : E2eLines(Output()))
      if (l.starts_with(prefix)) return l;
    if (Ended() || std::chrono::steady_clock::now() > end) return std::nullopt;
    std::this_thread::sleep_for(20ms);
  }
}

std::optional<int> E2eChild::Wait(std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!Ended()) {
    if (std::chrono::steady_clock::now() > end) {
      // Kill also reaps the child and stores -9 in status_, yet the caller gets none, which tells
      // a timeout from a child killed by another's signal.
      Kill();
      return std::nullopt;
    }
    std::this_thread::sleep_for(20ms);
  }
  return status_;
}

void E2eChild::Kill() {
  // Once status_ is set the child is reaped and the system may give its pid to another process, so
  // no signal may go out any more.
  if (pid_ <= 0 || status_) return;
  ::kill(pid_, SIGKILL);
  int status = 0;
  ::waitpid(pid_, &status, 0);
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
}

void E2eChild::Signal(int signal) const {
  if (pid_ > 0 && !status_) ::kill(pid_, signal);
}

// Polls without blocking: waitpid returns 0 while the child runs. An exit status can be collected
// only once, so it is kept in status_ for later calls. An exit with 3 is stored as 3, an end by
// SIGTERM as -15.
bool E2eChild::Ended() {
  if (status_) return true;
  int status = 0;
  if (::waitpid(pid_, &status, WNOHANG) != pid_) return false;
  status_ = WIFEXITED(status) ? WEXITSTATUS(status) : -WTERMSIG(status);
  return true;
}

std::vector<std::string> E2eLines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  // "a\n\nb\n" gives "a", "" and "b": blank lines stay, and the final newline adds no line.
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::pair<std::optional<int>, std::string> E2eRun(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& args,
                                                   const std::filesystem::path& outFile, const std::string& inText) {
  E2eChild child(folder, args, outFile, inText);
  const std::optional<int> code = child.Wait(120s);
  // By now the child has ended or been killed, so both files are final; standard error follows
  // standard output in the text.
  return {code, child.Output() + child.Errors()};
}

}  // namespace e2etest
