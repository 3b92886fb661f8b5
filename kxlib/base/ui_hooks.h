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

// The message window as scripts hold it (FoMsg): its handlers by name.
class MessageWindowView {
 public:
  virtual ~MessageWindowView() = default;
  virtual void Timer1Timer() = 0;
  virtual void FormClose(int& action) = 0;
  virtual void Panel1Click() = 0;
  virtual void reset() = 0;
  virtual void restart() = 0;
};

// The input dialog being shown as scripts hold it (ModalerDialog).
class InputDialogView {
 public:
  virtual ~InputDialogView() = default;
  virtual void StrEditKeyDown(int& key, int shift) = 0;
  virtual void FormClose(int& action) = 0;
  virtual void FormPaint() = 0;
  virtual void FormActivate() = 0;
  virtual void FormCreate() = 0;
  virtual void ValEditChange() = 0;
  virtual void AuswahllisteDblClick() = 0;
  virtual void BCReaderRxChar(int count) = 0;
  virtual void formatfields() = 0;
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

  // The rest of the message window; by default nothing is shown.
  virtual void info(const std::string& /*text*/) {}
  virtual void keinFehler() {}
  virtual void progendeMeldung() {}
  // How long a message stays, ms (AnzeigeZeitFehler); not stored anywhere.
  virtual int displayTime() const { return displayTime_; }
  virtual void setDisplayTime(int ms) { displayTime_ = ms; }
  // The message window (nullptr before the first message). Setting nullptr
  // drops it (it stays where it is, freed at the program's end; the next
  // message makes a new one); a window handed out before becomes current.
  virtual MessageWindowView* messageWindow() { return nullptr; }
  virtual void setMessageWindow(MessageWindowView* /*window*/) {}
  // True while window is a message window handed out and not freed.
  virtual bool messageWindowAlive(const MessageWindowView* /*window*/) const { return false; }
  // The input dialog being shown, or nullptr; setting nullptr forgets it.
  virtual InputDialogView* inputDialog() { return nullptr; }
  virtual void setInputDialog(InputDialogView* /*dialog*/) {}

  // The input dialogs; by default each is cancelled (false, the value given).
  virtual bool eingabe(const std::string& /*prompt*/, std::string& /*text*/, int /*left*/, int /*top*/,
                       const std::string& /*port*/) {
    return false;
  }
  virtual bool editAuswahl(const std::string& /*prompt*/, const std::string& /*choices*/,
                           std::string& /*selected*/) {
    return false;
  }
  virtual double wertEingabe(const std::string& /*prompt*/, double value, int /*decimals*/) { return value; }
  virtual double wertEingabeFormated(const std::string& /*prompt*/, double value, double /*minimum*/,
                                     double /*maximum*/, int /*decimals*/, const std::string& /*unit*/) {
    return value;
  }
  virtual bool prompt(const std::string& /*question*/) { return false; }
  virtual bool deletePrompt(const std::string& /*question*/) { return false; }

 private:
  int displayTime_ = 2000;
};

// Without windows: one UTF-8 line per box, notice or error on stderr
// ("confirmation: ", "information: ", "plain: ", "notice: ", "error: ",
// "info: " + text); prompts are cancelled, the rest does nothing.
class HeadlessUi : public UiHooks {
 public:
  void messageBox(BoxKind kind, const std::string& text) override;
  void notice(const std::string& text) override;
  void error(const std::string& text) override;
  void info(const std::string& text) override;  // "info: " + text
  void processMessages() override {}
  void busyCursor(bool) override {}
  std::optional<std::string> askPassword(const std::string&) override { return std::nullopt; }
};

// The hooks in use (kept in kx::State(); the headless set after a reset).
UiHooks& Ui();
// Installs hooks; nullptr goes back to the headless set.
void SetUi(std::shared_ptr<UiHooks> hooks);

}  // namespace kx
