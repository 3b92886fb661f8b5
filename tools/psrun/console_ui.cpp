// Console dialogs of psrun: every dialog leaves a line on standard error and
// takes the next --answer.
#include "console_ui.h"

#include <cstdint>
#include <cstdio>

#include "rtl/encoding.h"
#include "rtl/format_settings.h"
#include "rtl/str_to_num.h"
#include "rtl/strutils.h"

namespace psrun {

namespace {
// Stands in for interactive dialogs: each call writes a line to standard error, and those that
// expect input take one entry from the shared answer queue. ShowMessage only writes. The script
// dialogs read the queue directly, while the library hooks go through YesNo, Text and Number,
// passing a fixed routine name as the label. Since both classes can hold the same queue, answers
// are used up in the order the dialogs appear, whichever side opens them.
constexpr int kMrCancel = 2;
}

void WriteLine(std::FILE* f, const std::string& cp1252) {
  const std::string utf8 = rtl::cp1252ToUtf8(cp1252);
  std::fwrite(utf8.data(), 1, utf8.size(), f);
  std::fputc('\n', f);
  std::fflush(f);
}

// An empty answer is still an answer; only an exhausted queue gives nullopt.
std::optional<std::string> Answers::Next() {
  if (queue_.empty()) return std::nullopt;
  std::string a = std::move(queue_.front());
  queue_.pop_front();
  return a;
}

void ConsoleScriptUi::ShowMessage(const std::string& text) { WriteLine(stderr, "ShowMessage: " + text); }

int ConsoleScriptUi::MessageDlg(const std::string& text, int, int) {
  WriteLine(stderr, "MessageDlg: " + text);
  const std::optional<std::string> a = answers_->Next();
  std::int64_t v = 0;
  // The answer is the numeric result code itself, so "6" returns 6. No answer or text that is not
  // a number gives cancel, but such text is used up all the same.
  return a && rtl::TryStrToInt64(*a, v) ? static_cast<int>(v) : kMrCancel;
}

bool ConsoleScriptUi::InputQuery(const std::string& caption, const std::string& prompt, std::string& value) {
  WriteLine(stderr, "InputQuery: " + caption + " " + prompt);
  const std::optional<std::string> a = answers_->Next();
  // The caller's value stays unchanged when no answer is left.
  if (!a) return false;
  value = *a;
  return true;
}

std::string ConsoleScriptUi::InputBox(const std::string& caption, const std::string& prompt,
                                      const std::string& def) {
  WriteLine(stderr, "InputBox: " + caption + " " + prompt);
  const std::optional<std::string> a = answers_->Next();
  return a ? *a : def;
}

bool ConsoleKxUi::YesNo(const std::string& routine, const std::string& question) {
  WriteLine(stderr, routine + ": " + question);
  const std::optional<std::string> a = answers_->Next();
  // Only the full word counts, in any case: "YES" is true, "y" is false.
  return a && rtl::SameText(*a, "yes");
}

bool ConsoleKxUi::Text(const std::string& routine, const std::string& prompt, std::string& text) {
  WriteLine(stderr, routine + ": " + prompt);
  const std::optional<std::string> a = answers_->Next();
  if (!a) return false;
  text = *a;
  return true;
}

double ConsoleKxUi::Number(const std::string& routine, const std::string& prompt, double value) {
  WriteLine(stderr, routine + ": " + prompt);
  const std::optional<std::string> a = answers_->Next();
  rtl::FormatSettings fs;
  // Set on a local copy, so "2.5" reads the same whatever separator the program uses.
  fs.DecimalSeparator = '.';
  double v = 0;
  // A missing or unreadable answer keeps the value the caller passed in.
  return a && rtl::TryStrToFloat(*a, v, fs) ? v : value;
}

bool ConsoleKxUi::eingabe(const std::string& prompt, std::string& text, int, int, const std::string&) {
  return Text("Eingabe", prompt, text);
}

bool ConsoleKxUi::editAuswahl(const std::string& prompt, const std::string&, std::string& selected) {
  return Text("EditAuswahl", prompt, selected);
}

double ConsoleKxUi::wertEingabe(const std::string& prompt, double value, int) {
  return Number("WertEingabe", prompt, value);
}

double ConsoleKxUi::wertEingabeFormated(const std::string& prompt, double value, double, double, int,
                                        const std::string&) {
  return Number("WertEingabeFormated", prompt, value);
}

bool ConsoleKxUi::prompt(const std::string& question) { return YesNo("prompt", question); }

bool ConsoleKxUi::deletePrompt(const std::string& question) { return YesNo("DeletePrompt", question); }

}  // namespace psrun
