// The message-window and input-dialog script libraries on the real windows
// (offscreen): what a script's call shows, the display time it sets, the
// second window after FoMsg := nil, and text written back from a dialog.
#include <QLineEdit>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>

#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/ui/windows_qt.h"
#include "kxlib/support/script_qt_fixture_qt_test.h"

namespace {

using kxtest::OnModal;

// Adds to the shared fixture of the same name a reader for the label text of a message window. The
// tests run a script through Out and then inspect the real windows through FoMsg, Windows and Ui,
// so a script's effect is judged by what is on screen as well as by what it prints.
class ScriptWindowsTest : public kxtest::ScriptWindowsTest {
 protected:
  static std::string Shown(const kx::TFoMsg* msg) { return kx::FromQ(msg->MsgLabel->text()); }
};

TEST_F(ScriptWindowsTest, ArgumentsAreShownAsText) {
  const struct {
    const char* source;
    std::string shown;
  } cases[] = {
      {"begin fehlermeldung(42) end.", "42"},
      {"begin fehlermeldung(1.5) end.", "1.5"},
      {"begin Info('Hin<br>weis') end.", "Hin\nweis"},
  };
  for (const auto& c : cases) {
    // These scripts print nothing, so any text here would be an error message starting with "!".
    EXPECT_EQ(Out(c.source), "") << c.source;
    ASSERT_NE(kx::FoMsg(), nullptr) << c.source;
    EXPECT_TRUE(kx::FoMsg()->isVisible()) << c.source;
    // Numbers arrive as their text, and the <br> in "Hin<br>weis" has become a line break.
    EXPECT_EQ(Shown(kx::FoMsg()), c.shown) << c.source;
  }
}

TEST_F(ScriptWindowsTest, DisplayTimeHoldsForLaterMessagesAndIsNotStored) {
  const std::filesystem::path ini = kx::State().Path.DORUZEIniFilename;
  { std::ofstream(ini) << "[PROGRAMM]\r\nFehlermeldezeit=2000\r\n"; }
  // Binary mode makes the later comparison cover the line ends too.
  const auto read = [&ini] {
    std::ifstream in(ini, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  const std::string before = read();
  // The script's 5000 must win over the 2000 in the ini file, and the timer of the window must
  // take it over.
  EXPECT_EQ(Out("begin AnzeigeZeitFehler := 5000; fehlermeldung('a'); print(AnzeigeZeitFehler) end."), "5000");
  ASSERT_NE(kx::FoMsg(), nullptr);
  EXPECT_TRUE(kx::FoMsg()->Timer1->isActive());
  EXPECT_EQ(kx::FoMsg()->Timer1->interval(), 5000);
  // A separate run that sets no time still gets 5000: the value outlives the script that set it
  // and holds for Info as well as fehlermeldung.
  EXPECT_EQ(Out("begin Info('b') end."), "");
  EXPECT_EQ(kx::FoMsg()->Timer1->interval(), 5000);
  EXPECT_EQ(read(), before);
}

TEST_F(ScriptWindowsTest, FoMsgNilMakesASecondWindow) {
  EXPECT_EQ(Out("begin print(FoMsg = nil); fehlermeldung('a'); FoMsg.reset; FoMsg := nil;"
                " print(FoMsg = nil) end."),
            "True|True");
  // The dropped window is kept in DroppedFoMsg, not destroyed, so `first` stays valid while the
  // second window is made.
  ASSERT_EQ(kx::Windows().DroppedFoMsg.size(), 1u);
  const kx::TFoMsg* first = kx::Windows().DroppedFoMsg.front().get();
  // Taken before the second message, to show later that the new window did not move the old one.
  const QPoint where = first->pos();
  EXPECT_EQ(Out("begin fehlermeldung('b') end."), "");
  ASSERT_NE(kx::FoMsg(), nullptr);
  EXPECT_NE(kx::FoMsg(), first);
  EXPECT_EQ(Shown(kx::FoMsg()), "b");
  // The first stays where it was, with its text.
  EXPECT_TRUE(first->isVisible());
  EXPECT_EQ(first->pos(), where);
  EXPECT_EQ(Shown(first), "a");
  // Column 7 is where FoMsg starts, after the six characters of "begin ".
  EXPECT_EQ(Out("begin FoMsg := TStringList.Create end."),
            "!Only nil or a program object can be assigned to 'FoMsg' (line 1, column 7)");
}

TEST_F(ScriptWindowsTest, EingabeWritesBack) {
  const struct {
    const char* name;
    std::function<void(QDialog*)> answer;
    std::string expected;
  } cases[] = {
      {"OK",
       [](QDialog* d) {
         d->findChild<QLineEdit*>("StrEdit")->setText("neu");
         kxtest::PressKey(d, Qt::Key_Return);
       },
       "True|neu"},
      {"cancel", [](QDialog* d) { kxtest::PressKey(d, Qt::Key_Escape); }, "False|alt"},
      // The dialog's key handler reached through ModalerDialog's view.
      {"key handler",
       [](QDialog* d) {
         d->findChild<QLineEdit*>("StrEdit")->setText("per Taste");
         kx::InputDialogView* view = kx::Ui().inputDialog();
         ASSERT_NE(view, nullptr);
         int key = 13;
         // The key goes in by reference, and the handler sets it to 0 once it has dealt with it.
         // The expected "True|per Taste" shows that this also confirms the dialog.
         view->StrEditKeyDown(key, 0);
         EXPECT_EQ(key, 0);
       },
       "True|per Taste"},
  };
  for (const auto& c : cases) {
    OnModal(c.answer);
    // s starts as 'alt', so the cancel case can show that a dismissed dialog leaves the variable
    // as it was.
    EXPECT_EQ(Out("var s: String; begin s := 'alt'; print(Eingabe('Name', s, 0, 0, '')); print(s) end."),
              c.expected)
        << c.name;
    // The view is withdrawn when the dialog closes, so the next case starts without a leftover.
    EXPECT_EQ(kx::Ui().inputDialog(), nullptr) << c.name;
  }
}

}  // namespace
