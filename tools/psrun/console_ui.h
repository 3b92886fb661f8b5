// The dialogs of a psrun run on the console. One queue of --answer values
// serves both the engine's own dialogs (MessageDlg, InputBox, InputQuery:
// "<Routine>: <text>" on standard error) and the library's hooks (kxlib's
// headless lines on standard error); an empty queue answers no / cancel.
#pragma once

#include <deque>
#include <memory>
#include <optional>
#include <string>

#include "kxlib/base/ui_hooks.h"
#include "script/engine.h"

namespace psrun {

// Writes a Windows-1252 line to f as UTF-8 and flushes, so print lines and
// dialog lines keep their order when both streams go to one place.
void WriteLine(std::FILE* f, const std::string& cp1252);

class Answers {
 public:
  void Add(std::string answer) { queue_.push_back(std::move(answer)); }
  std::optional<std::string> Next();

 private:
  std::deque<std::string> queue_;
};

class ConsoleScriptUi : public script::ScriptUi {
 public:
  explicit ConsoleScriptUi(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  void ShowMessage(const std::string& text) override;
  int MessageDlg(const std::string& text, int dlgType, int buttons) override;
  bool InputQuery(const std::string& caption, const std::string& prompt, std::string& value) override;
  std::string InputBox(const std::string& caption, const std::string& prompt, const std::string& def) override;

 private:
  std::shared_ptr<Answers> answers_;
};

// kxlib's headless lines, and for each input dialog "<Routine>: <prompt>":
// prompt and DeletePrompt take yes or no, Eingabe and EditAuswahl a text,
// the value dialogs a number ('.' as decimal point).
class ConsoleKxUi : public kx::HeadlessUi {
 public:
  explicit ConsoleKxUi(std::shared_ptr<Answers> answers) : answers_(std::move(answers)) {}
  bool eingabe(const std::string& prompt, std::string& text, int left, int top, const std::string& port) override;
  bool editAuswahl(const std::string& prompt, const std::string& choices, std::string& selected) override;
  double wertEingabe(const std::string& prompt, double value, int decimals) override;
  double wertEingabeFormated(const std::string& prompt, double value, double minimum, double maximum, int decimals,
                             const std::string& unit) override;
  bool prompt(const std::string& question) override;
  bool deletePrompt(const std::string& question) override;

 private:
  bool YesNo(const std::string& routine, const std::string& question);
  bool Text(const std::string& routine, const std::string& prompt, std::string& text);
  double Number(const std::string& routine, const std::string& prompt, double value);

  std::shared_ptr<Answers> answers_;
};

}  // namespace psrun
