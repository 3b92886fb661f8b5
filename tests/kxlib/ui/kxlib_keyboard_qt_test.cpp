// The pop-up keyboard inside real input dialogs: when it appears and with
// which layout, its settings, placement, Enter/Esc/Backspace, physical keys,
// clicks through the window system while the dialog is modal, and a
// missing layout file.
#include <QAbstractButton>
#include <QGuiApplication>
#include <QLineEdit>
#include <QScreen>
#include <QTest>
#include <functional>
#include <string>

#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_keyboard_qt.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

using kxtest::OnModal;
using kxtest::RunEvents;

// Runs the real text and number dialogs with an action that works on them from inside their modal
// loop. The action waits for the keyboard, presses its keys and reads the dialog's edit, and must
// close the dialog so that the blocked call returns its result. Settings, ini file and keyboard
// are shared through kx::State() and the fixture, so SetUp puts touchscreen mode and both layouts
// in place before a test changes them.
class FoKbTest : public kxtest::QtWindowsTest {
 protected:
  void SetUp() override {
    QtWindowsTest::SetUp();
    kx::InstallKeyboard();
    res = root / "res";
    std::filesystem::create_directories(res);
    // Works on copies, so a test can delete a layout from res without touching the source
    // directory.
    for (const char* name : {"german.kbl", "numpad.kbl"})
      std::filesystem::copy_file(std::filesystem::path(KX_LAYOUT_DIR) / name, res / name);
    kx::State().Path.ResourcePath = res.string();
    kx::ProgramSettings& prog = kx::State().Prog;
    prog.Touchscreen = true;
    prog.StdKeyboardLayout = "german.kbl";
    prog.NumKeyboardlayout = "numpad.kbl";
  }
  void TearDown() override {
    RunEvents(10);  // closed keyboards are deleted by the event loop
    QtWindowsTest::TearDown();
  }

  // The keyboard once the dialog's first paint has asked for it.
  static kx::TFoKb* Keyboard() {
    RunEvents(60);
    return kx::FoKb();
  }
  // Counts live widgets instead of asking FoKb(), which is already null for a closed keyboard
  // whose widget still waits for deletion.
  static int KeyboardWidgets() {
    int n = 0;
    for (QWidget* w : QApplication::allWidgets())
      if (w->objectName() == QLatin1String("FoKb")) ++n;
    return n;
  }
  // Looks the key up by its caption on the normal level, so the letter key is "Q" although a click
  // on it types "q". An unknown caption records a failure and gives nullptr, which Click skips.
  static kx::TKeyControl* KeyButton(kx::TFoKb* fo, const char* caption) {
    kx::TKey* key = fo->KB->FindKey(caption, kx::klNormal);
    EXPECT_NE(key, nullptr) << caption;
    return key != nullptr ? fo->KB->Control(*key) : nullptr;
  }
  static void Click(kx::TFoKb* fo, const char* caption) {
    if (kx::TKeyControl* button = KeyButton(fo, caption)) button->click();
  }
  // No selection, the caret at the end: typing appends (whether the first
  // paint's selection survives depends on the window system).
  static void Caret(QDialog* dialog) { Edit(dialog)->end(false); }
  static QLineEdit* Edit(QDialog* dialog) { return dialog->findChild<QLineEdit*>("StrEdit"); }
  static std::string Text(QDialog* dialog) { return kx::FromQ(Edit(dialog)->text()); }
  // sendEvent delivers the event before it returns, so the effect can be checked on the next line
  // without running the event loop.
  static void Press(QWidget* target, int key, const char* text) {
    QKeyEvent press(QEvent::KeyPress, key, Qt::NoModifier, QString::fromLatin1(text));
    QCoreApplication::sendEvent(target, &press);
  }

  // Runs a text (Eingabe) or number (WertEingabe) dialog; act sees it shown.
  static std::string Run(bool number, const std::string& start, std::function<void(QDialog*)> act) {
    OnModal(std::move(act));
    if (number) return kx::Real2strNK(kx::WertEingabe("Wert", 1, 0), 0);
    std::string text = start;
    return kx::Eingabe("Name", text, 0, 0, "") ? "ok " + text : "cancel";
  }

  std::filesystem::path res;
};

// The two layout settings are independent: with an empty StdKeyboardLayout the text dialog has no
// keyboard, while the number dialog still gets its own from NumKeyboardlayout. Without a
// touchscreen neither dialog has one.
TEST_F(FoKbTest, AppearsOnlyOnTouchscreensWithALayoutForTheDialog) {
  const struct {
    const char* name;
    bool touch;
    const char* textLayout;
    bool number;
    const char* keyOfLayout;  // nullptr: no keyboard
  } cases[] = {
      {"no touchscreen, text", false, "german.kbl", false, nullptr},
      {"no touchscreen, number", false, "german.kbl", true, nullptr},
      {"no text layout, text", true, "", false, nullptr},
      {"no text layout, number", true, "", true, "7"},
      {"text", true, "german.kbl", false, "Q"},
      {"number", true, "german.kbl", true, "7"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    kx::State().Prog.Touchscreen = c.touch;
    kx::State().Prog.StdKeyboardLayout = c.textLayout;
    bool shown = false;
    Run(c.number, "", [&](QDialog* dialog) {
      kx::TFoKb* fo = Keyboard();
      // Recorded here because the keyboard is gone once the dialog has closed, which the checks
      // after Run confirm.
      shown = fo != nullptr;
      EXPECT_EQ(KeyboardWidgets(), shown ? 1 : 0);
      if (fo != nullptr) {
        EXPECT_NE(fo->KB->FindKey(c.keyOfLayout, kx::klNormal), nullptr);
        EXPECT_EQ(fo->KB->LinkedControl(), Edit(dialog));
        EXPECT_TRUE(fo->isVisible());
      }
      dialog->findChild<QAbstractButton*>("ESCBtn")->click();
    });
    EXPECT_EQ(shown, c.keyOfLayout != nullptr);
    kx::State().Prog.Touchscreen = true;
    RunEvents(10);
    EXPECT_EQ(kx::FoKb(), nullptr);
    EXPECT_EQ(KeyboardWidgets(), 0);
  }
}

TEST_F(FoKbTest, FirstShowWritesTheDesignedSizeToTheSettings) {
  Run(false, "", [&](QDialog* dialog) {
    kx::TFoKb* fo = Keyboard();
    ASSERT_NE(fo, nullptr);
    // The form is 2 pixels higher than the height setting: 228 gives 230. The key panel starts at
    // 2 and measures 617 by 226.
    EXPECT_EQ(fo->size(), QSize(621, 228 + 2));
    EXPECT_EQ(fo->KB->geometry(), QRect(0, 2, 621 - 4, 228 - 2));
    EXPECT_TRUE(fo->Hinweis->isHidden());
    dialog->reject();
  });
  // The first show has to store the size even though nobody changed it. The stored height is 228,
  // without the 2 pixels added for the form.
  const std::string ini = ReadBytes(IniPath());
  EXPECT_NE(ini.find("[KEYBOARDLAYOUTS]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("german.kbl.breite=621"), std::string::npos) << ini;
  EXPECT_NE(ini.find("german.kbl.hoehe=228"), std::string::npos) << ini;
}

TEST_F(FoKbTest, NearTheBottomTheKeyboardGoesAboveTheDialogsEdge) {
  const QRect screen = QGuiApplication::primaryScreen()->geometry();
  const struct {
    const char* name;
    bool number;
    int height;  // the keyboard height setting
  } cases[] = {
      {"text", false, 228},
      {"text, clipped at the top", false, screen.height() + 50},
      {"number", true, screen.height() / 2 + 50},  // a centred dialog's bottom is below the middle
      {"number, not clipped", true, screen.height() + 50},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const char* layout = c.number ? "numpad.kbl" : "german.kbl";
    // Only the height is set; the width keeps its designed 621, which the x check below relies on.
    SetIni("[KEYBOARDLAYOUTS]\r\n" + std::string(layout) + ".hoehe=" + std::to_string(c.height) + "\r\n");
    OnModal([&](QDialog* dialog) {
      kx::TFoKb* fo = Keyboard();
      ASSERT_NE(fo, nullptr);
      const int x = dialog->x();
      const int y = dialog->y() + dialog->frameGeometry().height();
      // Guards the case itself: if the keyboard fitted below the dialog, the positions expected
      // here would not apply. With a screen 600 high the "number" height is 350, so a dialog
      // bottom at 330 needs 682.
      ASSERT_GT(y + c.height + 2, screen.height());  // the keyboard would not fit below
      if (c.number) {
        // The number keyboard ends at the dialog's bottom edge and may start above the screen:
        // bottom 330 and height 350 give 330 - 350 - 2 = -22.
        EXPECT_EQ(fo->y(), y - c.height - 2);
        EXPECT_EQ(fo->x(), x);
      } else {
        // The text keyboard also leaves room for the height of the edit and stops at the top of
        // the screen. Bottom 600, height 228 and an edit of 20 give 350; height 650 would give -72
        // and becomes 0.
        EXPECT_EQ(fo->y(), std::max(0, y - c.height - Edit(dialog)->height() - 2));
        // Moved left until its 621 pixels fit: on a screen 800 wide a dialog at x 500 gets the
        // keyboard at 179.
        EXPECT_EQ(fo->x(), std::min(x, screen.width() - 621));
      }
      dialog->reject();
    });
    if (c.number) {
      kx::WertEingabe("Wert", 1, 0);
    } else {
      std::string text;
      kx::Eingabe("Name", text, 700, 5000, "");  // kept on the screen at its bottom right
    }
  }
}

TEST_F(FoKbTest, EnterAcceptsAndEscRejectsAndEmpties) {
  // Shift applies to the D clicked after it, so "ab" becomes "abcD". The number edit holds 1 at
  // the start, so 7 and 4 make 174. Esc empties the edit in both dialogs, yet the number dialog
  // still returns its starting 1.
  const struct {
    const char* name;
    bool number;
    std::vector<const char*> clicks;
    const char* editAfter;
    const char* result;
  } cases[] = {
      {"Enter", false, {"C", "Shift", "D", "Enter"}, "abcD", "ok abcD"},
      {"Esc", false, {"C", "Esc"}, "", "cancel"},
      {"number Enter", true, {"7", "4", "Enter"}, "174", "174"},
      {"number Esc", true, {"7", "Esc"}, "", "1"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const std::string result = Run(c.number, "ab", [&](QDialog* dialog) {
      kx::TFoKb* fo = Keyboard();
      ASSERT_NE(fo, nullptr);
      Caret(dialog);
      for (const char* caption : c.clicks) Click(fo, caption);
      EXPECT_EQ(Text(dialog), c.editAfter);
      EXPECT_FALSE(dialog->isVisible());
    });
    EXPECT_EQ(result, c.result);
    RunEvents(10);
    EXPECT_EQ(KeyboardWidgets(), 0);
  }
}

TEST_F(FoKbTest, BackspaceRemovesOneCharacter) {
  const std::string result = Run(false, "abc", [&](QDialog* dialog) {
    kx::TFoKb* fo = Keyboard();
    ASSERT_NE(fo, nullptr);
    // Caret is not called here, so one character must go even if the first paint left the text
    // selected.
    Click(fo, "<-");
    EXPECT_EQ(Text(dialog), "ab");
    EXPECT_EQ(Edit(dialog)->cursorPosition(), 2);
    Click(fo, "<-");
    Click(fo, "X");
    EXPECT_EQ(Text(dialog), "ax");
    Click(fo, "Enter");
  });
  EXPECT_EQ(result, "ok ax");
}

TEST_F(FoKbTest, PhysicalKeysClickTheKeyWithThatCaption) {
  const std::string result = Run(false, "ab", [&](QDialog* dialog) {
    kx::TFoKb* fo = Keyboard();
    ASSERT_NE(fo, nullptr);
    Caret(dialog);
    int clicks = 0;
    // Counts clicks on the button itself, to show that a physical key goes through the on-screen
    // key and fires it exactly once.
    QObject::connect(KeyButton(fo, "Q"), &QAbstractButton::clicked, [&clicks] { ++clicks; });
    Press(fo, Qt::Key_Q, "q");
    EXPECT_EQ(clicks, 1);
    EXPECT_EQ(Text(dialog), "abq");
    // From "abq" the w gives "abqw", the bracket changes nothing, Backspace returns to "abq" and
    // the second w ends at "abqw".
    Press(fo, Qt::Key_W, "w");
    Press(fo, Qt::Key_BracketLeft, "[");  // no key has this caption
    Press(fo, Qt::Key_Backspace, "\b");
    Press(fo, Qt::Key_W, "w");
    EXPECT_EQ(Text(dialog), "abqw");
    Press(fo, Qt::Key_Return, "\r");
  });
  EXPECT_EQ(result, "ok abqw");

  // A physical Escape sent to the keyboard form, not to the dialog, must still cancel the dialog.
  EXPECT_EQ(Run(false, "ab", [&](QDialog*) {
              kx::TFoKb* fo = Keyboard();
              ASSERT_NE(fo, nullptr);
              Press(fo, Qt::Key_Escape, "\x1b");
            }),
            "cancel");
}

// Sends mouse events to the native windows instead of calling click(), because only that way does
// Qt's modal blocking apply. The keyboard is a separate window from the dialog and must be exempt
// from the blocking, while the button in the other window must stay dead.
TEST_F(FoKbTest, MouseClicksReachTheEditWhileTheDialogIsModal) {
  // Another top-level window is blocked while the dialog runs.
  QWidget other;
  auto* button = new QPushButton("b", &other);
  button->setGeometry(0, 0, 50, 30);
  other.setGeometry(0, 0, 60, 40);
  other.show();
  int otherClicks = 0;
  QObject::connect(button, &QPushButton::clicked, [&otherClicks] { ++otherClicks; });

  const std::string result = Run(false, "", [&](QDialog* dialog) {
    kx::TFoKb* fo = Keyboard();
    ASSERT_NE(fo, nullptr);
    ASSERT_NE(fo->windowHandle(), nullptr);
    for (const char* caption : {"H", "I"}) {
      kx::TKeyControl* key = KeyButton(fo, caption);
      // The event goes to the form's window, so the centre of the key has to be converted to form
      // coordinates.
      QTest::mouseClick(fo->windowHandle(), Qt::LeftButton, {}, key->mapTo(fo, key->rect().center()));
    }
    // The point (10, 10) lies inside the 50 by 30 button, so a click that got through would be
    // counted.
    QTest::mouseClick(other.windowHandle(), Qt::LeftButton, {}, QPoint(10, 10));
    EXPECT_EQ(Text(dialog), "hi");
    EXPECT_TRUE(dialog->isVisible());
    QTest::mouseClick(fo->windowHandle(), Qt::LeftButton, {},
                      KeyButton(fo, "Enter")->mapTo(fo, KeyButton(fo, "Enter")->rect().center()));
  });
  EXPECT_EQ(result, "ok hi");
  EXPECT_EQ(otherClicks, 0);
}

TEST_F(FoKbTest, MissingLayoutIsReportedOnceAndTheDialogWorks) {
  EnableLog();
  std::filesystem::remove(res / "german.kbl");
  const std::string result = Run(false, "ab", [&](QDialog* dialog) {
    EXPECT_EQ(Keyboard(), nullptr);
    EXPECT_EQ(KeyboardWidgets(), 0);
    dialog->findChild<QAbstractButton*>("OKBtn")->click();
  });
  EXPECT_EQ(result, "ok ab");
  const std::string log = LogText();
  const std::string message = "File " + kx::FromQ(QString::fromStdString(res.string())) + "/german.kbl not found!";
  const std::size_t first = log.find(message);
  EXPECT_NE(first, std::string::npos) << log;
  // Searching from first + 1 finds a repeated message. Had the first search failed, npos + 1 wraps
  // to 0 and the whole log is searched again.
  EXPECT_EQ(log.find(message, first + 1), std::string::npos) << log;
}

TEST_F(FoKbTest, HintLineAndHideKeyboard) {
  QLineEdit edit;
  kx::State().Prog.useWinEsc = false;
  // Called directly with a bare edit, without a dialog. The hint loses its outer blanks and gets a
  // single leading one.
  kx::ShowKeyboard(&edit, 10, 10, "  Bitte tippen ");
  kx::TFoKb* fo = kx::FoKb();
  ASSERT_NE(fo, nullptr);
  EXPECT_TRUE(kx::State().Prog.useWinEsc);  // true while the form exists
  EXPECT_EQ(fo->Hinweis->text(), " Bitte tippen");
  EXPECT_FALSE(fo->Hinweis->isHidden());
  // The hint line takes 24 pixels: 24 + 228 + 2 = 254 for the form, and the panel moves from 2 to
  // 26. Clearing the hint moves it back to 2.
  EXPECT_EQ(fo->height(), 24 + 228 + 2);
  EXPECT_EQ(fo->KB->y(), 26);
  EXPECT_LE(fo->KB->geometry().bottom(), fo->height());  // the panel stays inside the form
  fo->SetHinweis("");
  EXPECT_TRUE(fo->Hinweis->isHidden());
  EXPECT_EQ(fo->KB->y(), 2);

  kx::State().Prog.Touchscreen = false;
  kx::HideKeyboard();  // nothing while the station is no touchscreen
  EXPECT_EQ(kx::FoKb(), fo);
  kx::State().Prog.Touchscreen = true;
  kx::HideKeyboard();
  EXPECT_EQ(kx::FoKb(), nullptr);
  EXPECT_FALSE(kx::State().Prog.useWinEsc);  // restored by the close
  RunEvents(10);
  EXPECT_EQ(KeyboardWidgets(), 0);
}

}  // namespace
