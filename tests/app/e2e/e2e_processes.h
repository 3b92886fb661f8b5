// Child processes of the end-to-end tests: a program started in a folder
// with its standard output in a file (read while it runs), waited for by
// a line it prints or by its end, and killed outright where a test cuts
// the power.
#pragma once

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

namespace e2etest {

class E2eChild {
 public:
  // Starts args[0] with args in folder, offscreen; standard output to outFile,
  // standard error to outFile + ".err"; standard input from inText.
  E2eChild(const std::filesystem::path& folder, const std::vector<std::string>& args,
           const std::filesystem::path& outFile, const std::string& inText = {});
  // Kills the process when it still runs.
  ~E2eChild();
  E2eChild(const E2eChild&) = delete;
  E2eChild& operator=(const E2eChild&) = delete;

  // Everything written to standard output so far.
  std::string Output() const;
  // Standard error so far.
  std::string Errors() const;
  // Waits until a line of the output equals line (true), the process ends or the limit passes (false).
  bool WaitForLine(const std::string& line, std::chrono::seconds limit);
  // Waits until a line starts with prefix; that line, or none as WaitForLine.
  std::optional<std::string> WaitForLineStarting(const std::string& prefix, std::chrono::seconds limit);
  // Waits for the end: the exit code, or -signal; none after the limit (then killed).
  std::optional<int> Wait(std::chrono::seconds limit);
  // SIGKILL, then waits for the end.
  void Kill();
  // Sends a signal.
  void Signal(int signal) const;

 private:
  bool Ended();

  pid_t pid_ = -1;
  std::filesystem::path out_;
  std::optional<int> status_;
};

// The lines of a text.
std::vector<std::string> E2eLines(const std::string& text);
// Runs a program to its end in folder: exit code (or -signal, none after the limit) and output.
std::pair<std::optional<int>, std::string> E2eRun(const std::filesystem::path& folder,
                                                   const std::vector<std::string>& args,
                                                   const std::filesystem::path& outFile,
                                                   const std::string& inText = {});

}  // namespace e2etest
