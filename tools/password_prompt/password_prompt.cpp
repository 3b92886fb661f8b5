// One byte at a time from the descriptor, so a second password piped in
// after the first stays unread for the next call.
#include "tools/password_prompt/password_prompt.h"

#include <termios.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>

namespace tools {

namespace {

// One line of fd without its line end; nullopt at end of input before any byte.
std::optional<std::string> ReadPromptLine(int fd) {
  std::string line;
  bool any = false;
  char c = 0;
  for (;;) {
    const ssize_t n = ::read(fd, &c, 1);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    any = true;
    if (c == '\n') break;
    line += c;
  }
  if (!any) return std::nullopt;
  if (!line.empty() && line.back() == '\r') line.pop_back();
  return line;
}

// Asks on the terminal with echo off.
std::optional<std::string> AskHidden(const char* prompt) {
  std::fputs(prompt, stderr);
  std::fflush(stderr);
  termios saved{};
  const bool haveTerm = ::tcgetattr(STDIN_FILENO, &saved) == 0;
  if (haveTerm) {
    termios quiet = saved;
    quiet.c_lflag &= ~static_cast<tcflag_t>(ECHO);
    ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &quiet);
  }
  std::optional<std::string> line = ReadPromptLine(STDIN_FILENO);
  if (haveTerm) ::tcsetattr(STDIN_FILENO, TCSAFLUSH, &saved);
  std::fputs("\n", stderr);
  return line;
}

}  // namespace

std::optional<std::string> ReadNewPassword(const char* prompt, const char* repeatPrompt, std::string& error) {
  if (::isatty(STDIN_FILENO)) {
    const std::optional<std::string> first = AskHidden(prompt);
    const std::optional<std::string> second = first ? AskHidden(repeatPrompt) : std::nullopt;
    if (!first || !second) {
      error = "no password given";
      return std::nullopt;
    }
    if (*first != *second) {
      error = "the two entries differ";
      return std::nullopt;
    }
    return first;
  }
  std::optional<std::string> line = ReadPromptLine(STDIN_FILENO);
  if (!line) error = "no password given";
  return line;
}

}  // namespace tools
