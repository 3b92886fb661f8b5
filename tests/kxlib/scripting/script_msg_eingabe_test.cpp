// The message-window and input-dialog script libraries over fake hooks:
// what reaches the hooks, what is written back, and which objects the
// FoMsg and ModalerDialog variables accept.
#include <memory>
#include <string>
#include <vector>

#include "kxlib/scripting/script_control.h"
#include "kxlib/support/script_fixture.h"

namespace kxtest {
namespace {

// The source doubles as the failure text, so a mismatch in a table shows which script caused it.
struct ScriptCase {
  std::string source;    // a main block
  std::string expected;  // printed lines joined by "|", then "!" and the error
};

// A message window that is also a control, as the window target's is.
class FakeWindow : public kx::MessageWindowView, public kx::ScriptControl {
 public:
  // The log is FakeUi's calls list, held by reference and shared by windows and dialogs, so it
  // must outlive their use and keeps their calls in one order.
  explicit FakeWindow(std::vector<std::string>& log) : log_(log) {}
  void Timer1Timer() override { log_.push_back("Timer1Timer"); }
  // The close action is left untouched, so a script that passes 1 gets 1 back.
  void FormClose(int&) override { log_.push_back("FormClose"); }
  void Panel1Click() override { log_.push_back("Panel1Click"); }
  void reset() override { log_.push_back("reset"); }
  void restart() override { log_.push_back("restart"); }

  std::string Name() const override { return "FoMsg"; }
  void SetName(const std::string&) override {}
  bool Visible() const override { return visible; }
  void SetVisible(bool v) override { visible = v; }
  // The odd width makes a printed 739 recognisable as coming from this window.
  int Width() const override { return 739; }
  void SetWidth(int) override {}
  // Public so that a test can hide the window directly; bw then reports 0 instead of the width.
  bool visible = true;

 private:
  std::vector<std::string>& log_;
};

// Unlike FakeWindow it is not a ScriptControl, which is why bw refuses it.
class FakeDialog : public kx::InputDialogView {
 public:
  explicit FakeDialog(std::vector<std::string>& log) : log_(log) {}
  // The key is logged before it is changed. Keys 13 and 27 are swallowed by setting them to 0, so
  // the log shows "key 13 1" while the script's variable ends as 0.
  void StrEditKeyDown(int& key, int shift) override {
    log_.push_back("key " + std::to_string(key) + " " + std::to_string(shift));
    if (key == 13 || key == 27) key = 0;
  }
  // Writes a fixed 2 and no log entry; a script that passes an unset variable sees the 2 and
  // thereby proves the write-back.
  void FormClose(int& action) override { action = 2; }
  void FormPaint() override { log_.push_back("FormPaint"); }
  void FormActivate() override {}
  void FormCreate() override {}
  void ValEditChange() override {}
  void AuswahllisteDblClick() override {}
  void BCReaderRxChar(int count) override { log_.push_back("rx " + std::to_string(count)); }
  void formatfields() override { log_.push_back("formatfields"); }

 private:
  std::vector<std::string>& log_;
};

// Records messages and answers dialogs; each error or info makes a window
// when none is current, as the real message window does.
class FakeUi : public RecordingUi {
 public:
  void error(const std::string& text) override { Show("error: " + text); }
  void info(const std::string& text) override { Show("info: " + text); }
  // Records a line without going through Show, so it makes no window.
  void keinFehler() override { lines.push_back("Keinfehler"); }
  void progendeMeldung() override { lines.push_back("ProgendeMeldung"); }
  kx::MessageWindowView* messageWindow() override { return current; }
  // Replaces the current pointer and nothing else. A window dropped this way stays in windows and
  // can be made current again.
  void setMessageWindow(kx::MessageWindowView* w) override { current = w; }
  // Compares addresses and does not dereference w, so it can be asked about a window that is
  // already destroyed.
  bool messageWindowAlive(const kx::MessageWindowView* w) const override {
    for (const auto& own : windows)
      if (own.get() == w) return true;
    return false;
  }
  kx::InputDialogView* inputDialog() override { return dialog.get(); }
  // Nil destroys the dialog; any other pointer is ignored, so assigning ModalerDialog to itself
  // changes nothing.
  void setInputDialog(kx::InputDialogView* d) override {
    if (d == nullptr) dialog.reset();
  }
  // The incoming text is logged before the answer replaces it, so one call checks both directions
  // of the argument.
  bool eingabe(const std::string& prompt, std::string& text, int left, int top, const std::string& port) override {
    lines.push_back("Eingabe " + prompt + " " + text + " " + std::to_string(left) + " " + std::to_string(top) +
                    " " + port);
    text = answer;
    return true;
  }
  bool editAuswahl(const std::string& prompt, const std::string& choices, std::string& selected) override {
    lines.push_back("EditAuswahl " + prompt + " " + selected);
    // Picks the last choice: "a\r\nb" gives "b". Without a line break rfind returns npos, npos + 1
    // wraps to 0, and the whole text is selected.
    selected = choices.substr(choices.rfind('\n') + 1);
    return true;
  }
  // Both inputs enter the result, so a lost argument shows: 1.5 * 2 + 2 = 5.
  double wertEingabe(const std::string&, double value, int decimals) override { return value * 2 + decimals; }
  double wertEingabeFormated(const std::string&, double value, double minimum, double maximum, int,
                             const std::string& unit) override {
    lines.push_back("unit " + unit);
    // With value 1, minimum 2 and maximum 3 the script must print 6; the decimals are not part of
    // the sum.
    return value + minimum + maximum;
  }
  bool prompt(const std::string& q) override { return q == "yes"; }
  bool deletePrompt(const std::string& q) override { return q == "yes"; }

  // Owns the windows. Holding them by pointer keeps their addresses valid when the vector grows,
  // as current and script references point to them.
  std::vector<std::unique_ptr<FakeWindow>> windows;
  kx::MessageWindowView* current = nullptr;
  std::unique_ptr<FakeDialog> dialog;
  std::vector<std::string> calls;  // handlers run on windows and dialogs
  std::string answer = "typed";

 private:
  // Makes a window when none is current, before recording the line. After FoMsg := nil the next
  // message therefore lands in a second window.
  void Show(const std::string& line) {
    if (current == nullptr) {
      windows.push_back(std::make_unique<FakeWindow>(calls));
      current = windows.back().get();
    }
    lines.push_back(line);
  }
};

class MsgEingabeTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    fake = std::make_shared<FakeUi>();
    // The test keeps its own shared pointer to the installed fake, so it can read the recorded
    // lines and swap dialogs between scripts.
    kx::SetUi(fake);
  }
  std::shared_ptr<FakeUi> fake;
};

TEST_F(MsgEingabeTest, MessageRoutinesReachTheWindow) {
  // FoMsg is nil until the first message creates the window, hence True and then False. The number
  // 42 arrives at the hook as text.
  EXPECT_EQ(Out("begin print(FoMsg = nil); fehlermeldung(42); Info('i'); Keinfehler; ProgendeMeldung;"
                " print(FoMsg = nil) end."),
            "True|False");
  EXPECT_EQ(fake->lines, (std::vector<std::string>{"error: 42", "info: i", "Keinfehler", "ProgendeMeldung"}));
  // Without a uses clause and with one, in any case.
  EXPECT_EQ(Out("uses KXLIB_MSG, kxlib_eingabe; begin fehlermeldung('x') end."), "");
  EXPECT_EQ(fake->lines.back(), "error: x");
}

TEST_F(MsgEingabeTest, DisplayTimeIsSetForLaterMessages) {
  EXPECT_EQ(Out("begin print(AnzeigeZeitFehler); AnzeigeZeitFehler := 5000; print(AnzeigeZeitFehler) end."),
            "2000|5000");
  // The value is read from the fake, which shows that the assignment left the script and reached
  // the program side.
  EXPECT_EQ(fake->displayTime(), 5000);
}

// programmVariable belongs to the program but is not a message window, so the last row is refused
// with the same message as a list made by the script.
TEST_F(MsgEingabeTest, FoMsgTakesNilOrAProgramWindow) {
  const ScriptCase cases[] = {
      // nil drops the window: the next message makes a second one.
      {"var W: TFoMsg; begin fehlermeldung('a'); W := FoMsg; FoMsg := nil; print(FoMsg = nil);"
       " fehlermeldung('b'); print(FoMsg = W) end.",
       "True|False"},
      // A window handed out before becomes current again.
      {"var W: TFoMsg; begin fehlermeldung('a'); W := FoMsg; FoMsg := nil; fehlermeldung('b'); FoMsg := W;"
       " print(FoMsg = W) end.",
       "True"},
      {"begin FoMsg := TStringList.Create end.",
       "!Only nil or a program object can be assigned to 'FoMsg' (line 1, column 7)"},
      {"begin fehlermeldung('a'); FoMsg := programmVariable end.",
       "!Only nil or a program object can be assigned to 'FoMsg' (line 1, column 27)"},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(Out(c.source), c.expected) << c.source;
}

TEST_F(MsgEingabeTest, ProgramWindowCannotBeFreed) {
  const ScriptRun r = Run("var W: TFoMsg; begin fehlermeldung('a'); W := FoMsg; ReleaseObject(W) end.");
  EXPECT_NE(r.error.find("owned by the program"), std::string::npos) << r.error;
  // The count shows that the refused release left the window in place and that no second one was
  // made.
  EXPECT_EQ(fake->windows.size(), 1u);
}

// The sender argument, nil here, does not reach the C++ handlers, which take none. The log fixes
// the order of the calls.
TEST_F(MsgEingabeTest, WindowMethodsRunTheHandlers) {
  EXPECT_EQ(Out("var A: Integer; begin fehlermeldung('a'); A := 1; FoMsg.FormClose(nil, A); print(A);"
                " FoMsg.Timer1Timer(nil); FoMsg.Panel1Click(nil); FoMsg.reset; FoMsg.restart end."),
            "1");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"FormClose", "Timer1Timer", "Panel1Click", "reset", "restart"}));
}

TEST_F(MsgEingabeTest, DialogRoutinesWriteBack) {
  const ScriptCase cases[] = {
      {"var s: String; begin s := 'old'; print(Eingabe('P', s, 10, 20, 'ttyS0')); print(s) end.", "True|typed"},
      {"var s: String; begin s := 'a'; print(EditAuswahl('W', 'a'#13#10'b', s)); print(s) end.", "True|b"},
      {"begin print(WertEingabe('v', 1.5, 2)) end.", "5"},
      {"begin print(WertEingabeFormated('v', 1, 2, 3, 1, 'mA')) end.", "6"},
      {"begin print(prompt('yes')); print(prompt('no')); print(DeletePrompt('yes')) end.", "True|False|True"},
      {"begin Meldung('m') end.", ""},
  };
  for (const ScriptCase& c : cases) EXPECT_EQ(Out(c.source), c.expected) << c.source;
  // "P old" and "W a" are the texts before the write-back. The plain WertEingabe and the prompts
  // record no line.
  EXPECT_EQ(fake->lines, (std::vector<std::string>{"Eingabe P old 10 20 ttyS0", "EditAuswahl W a", "unit mA",
                                                   "notice: m"}));
}

TEST_F(MsgEingabeTest, ModalerDialogIsTheDialogShown) {
  EXPECT_EQ(Out("begin print(ModalerDialog = nil) end."), "True");
  fake->dialog = std::make_unique<FakeDialog>(fake->calls);
  // K goes in as 13 and comes back as 0, and the unset A comes back as 2. The final
  // self-assignment must leave the dialog in place.
  EXPECT_EQ(Out("var K, A: Integer; begin K := 13; ModalerDialog.StrEditKeyDown(nil, K, 1); print(K);"
                " ModalerDialog.FormClose(nil, A); print(A); ModalerDialog.BCReaderRxChar(nil, 3);"
                " ModalerDialog.formatfields; ModalerDialog.FormPaint(nil); ModalerDialog := ModalerDialog end."),
            "0|2");
  EXPECT_EQ(fake->calls, (std::vector<std::string>{"key 13 1", "rx 3", "formatfields", "FormPaint"}));
  // A held dialog that is no longer shown is an error, not a dangling call.
  const ScriptRun r = Run("var D: TFoEingabe; begin D := ModalerDialog; ModalerDialog := nil; D.formatfields end.");
  EXPECT_NE(r.error.find("freed"), std::string::npos) << r.error;
  // Assigning nil in the script went through setInputDialog and destroyed the fake's dialog.
  EXPECT_EQ(fake->dialog, nullptr);
  // A new dialog gets its own handle; the old one stays stale.
  fake->dialog = std::make_unique<FakeDialog>(fake->calls);
  // The variable itself reads as nil, while D still holds its stale reference; the error appears
  // only when a method is called on D.
  EXPECT_EQ(Out("var D: TFoEingabe; begin D := ModalerDialog; ModalerDialog := nil; print(ModalerDialog = nil);"
                " D.formatfields end."),
            "True!Object has been freed (line 1, column 98)");
  EXPECT_EQ(Out("begin ModalerDialog := TStringList.Create end."),
            "!Only nil or a program object can be assigned to 'ModalerDialog' (line 1, column 7)");
}

TEST_F(MsgEingabeTest, WindowsAreControlsWhileTheLibraryHasThem) {
  // Without the window target there is no TForm: the forms are plain classes.
  EXPECT_FALSE(Engine().FindClass("TForm"));
  EXPECT_EQ(Engine().FindClass("TFoMsg")->Parent()->Name(), "TObject");
  EXPECT_EQ(Engine().FindClass("TFoEingabe")->Parent()->Name(), "TObject");

  EXPECT_EQ(Out("begin fehlermeldung('a'); print(bw(FoMsg)) end."), "739");
  fake->windows.front()->visible = false;
  EXPECT_EQ(Out("begin print(bw(FoMsg)) end."), "0");
  fake->dialog = std::make_unique<FakeDialog>(fake->calls);
  // Two refusals with different texts: nil is no control at all, while the dialog is an object of
  // a class that bw cannot use.
  const ScriptCase errors[] = {
      {"begin print(bw(nil)) end.", "!A control is needed (line 1, column 13)"},
      {"begin print(bw(ModalerDialog)) end.", "!Object of class 'TFoEingabe' cannot be used here (line 1, column 13)"},
  };
  for (const ScriptCase& c : errors) EXPECT_EQ(Out(c.source), c.expected) << c.source;
  // A window the library has let go of is freed for bw, never touched.
  const script::ObjectRef old = Engine().HostObject<kx::MessageWindowView>(fake->windows.front().get(), "TFoMsg");
  host->AddObject("Alt", old);
  // The current pointer does not own the window and would dangle once the list is cleared, so it
  // is reset first.
  fake->current = nullptr;
  fake->windows.clear();
  EXPECT_EQ(Out("begin print(bw(Alt)) end."), "!Object has been freed (line 1, column 13)");
}

TEST_F(MsgEingabeTest, HeadlessDialogsAreCancelled) {
  // Replaces the fake from SetUp with no user interface. Each dialog then acts as cancelled:
  // Eingabe returns False and keeps 'old', WertEingabe returns the 1.5 it was given, and prompt
  // answers False.
  kx::SetUi(nullptr);
  EXPECT_EQ(Out("var s: String; begin s := 'old'; print(Eingabe('P', s, 0, 0, '')); print(s);"
                " print(WertEingabe('v', 1.5, 2)); print(prompt('q')); print(FoMsg = nil);"
                " print(ModalerDialog = nil) end."),
            "False|old|1.5|False|True|True");
}

}  // namespace
}  // namespace kxtest
