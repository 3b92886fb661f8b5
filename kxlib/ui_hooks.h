// The library's only way to reach the user interface. Plain-C++ code calls
// kx::Ui(); the Qt program installs its window-based hooks at start, tests
// install fakes, and until then the headless set below is in use. Texts are
// Windows-1252.
#pragma once

#include <memory>
#include <optional>
#include <string>

namespace kx {

// The three modal message boxes of the library.
enum class BoxKind {
  Confirmation,  // caption "Bestätigung", question icon, button OK
  Information,   // caption "Informationen", information icon, button OK
  Plain,         // no icon, button OK
};

class UiHooks {
 public:
  virtual ~UiHooks() = default;
  // Shows a modal message box and returns after OK.
  virtual void messageBox(BoxKind kind, const std::string& text) = 0;
  // The modal notice `Meldung` of the input dialogs.
  virtual void notice(const std::string& text) = 0;
  // An error in the message window (`fehlermeldung`).
  virtual void error(const std::string& text) = 0;
  // Lets the application process its pending window messages.
  virtual void processMessages() = 0;
  // Shows (true) or removes (false) the busy cursor.
  virtual void busyCursor(bool busy) = 0;
  // Asks for a password in a modal dialog with this caption; nullopt when
  // the user cancels.
  virtual std::optional<std::string> askPassword(const std::string& caption) = 0;
};

// Without windows: one UTF-8 line per box, notice or error on stderr
// ("confirmation: ", "information: ", "plain: ", "notice: ", "error: " +
// text); prompts are cancelled, the rest does nothing.
class HeadlessUi : public UiHooks {
 public:
  void messageBox(BoxKind kind, const std::string& text) override;
  void notice(const std::string& text) override;
  void error(const std::string& text) override;
  void processMessages() override {}
  void busyCursor(bool) override {}
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
};

// The hooks in use (kept in kx::State(); the headless set after a reset).
UiHooks& Ui();
// Installs hooks; nullptr goes back to the headless set.
void SetUi(std::shared_ptr<UiHooks> hooks);

}  // namespace kx
