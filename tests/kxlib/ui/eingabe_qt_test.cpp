// Input dialogs: set-up per routine, Enter and cancel, layout and placement,
// the list, the number dialogs with their formats and bounds, and the
// barcode reader fed through a pseudo-terminal.
#include <pty.h>
#include <unistd.h>

#include <QGuiApplication>
#include <QScreen>
#include <QToolTip>
#include <chrono>
#include <string>

#include "kxlib/ui/kxlib_eingabe_qt.h"
#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/str/str_numbers.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "rtl/rtl_state.h"

namespace {

using kxtest::Child;
using kxtest::OnModal;
using kxtest::PressKey;
using kxtest::QtWindowsTest;
using kxtest::RunEvents;

class EingabeTest : public QtWindowsTest {
 protected:
  static QRect Screen() { return QGuiApplication::primaryScreen()->geometry(); }
  // Sets both separators together, so that the decimal and the thousands sign are never the same:
  // a comma for decimals gives a point for thousands, and any other sign gives a comma.
  static void SetSeparator(char decimal) {
    rtl::GlobalFormatSettings().DecimalSeparator = decimal;
    rtl::GlobalFormatSettings().ThousandSeparator = decimal == ',' ? '.' : ',';
  }
};

// What a dialog looked like when it was answered.
struct Seen {
  QString caption, okText, escText, label;
  bool escVisible = false;
  QString defaultButton;
};

// Has to run while the dialog is open, as the widgets it reads go away with the dialog. It relies
// on both buttons and the label being present under these names in each dialog it is given.
Seen Look(QDialog* dialog) {
  Seen s;
  s.caption = dialog->windowTitle();
  auto* ok = dialog->findChild<QPushButton*>("OKBtn");
  auto* esc = dialog->findChild<QPushButton*>("ESCBtn");
  s.okText = ok->text();
  s.escText = esc->text();
  // isHidden() tells whether the button itself was hidden, while isVisible() would also be false
  // if only its window were not shown.
  s.escVisible = !esc->isHidden();
  s.defaultButton = ok->isDefault() ? "OKBtn" : esc->isDefault() ? "ESCBtn" : "";
  s.label = dialog->findChild<QLabel*>("Label1")->text();
  return s;
}

// The label and the log treat the same text differently. For the first case the label is trimmed
// and its line break becomes <BR>, while the log keeps the leading blank and has one blank each
// for CR and LF. prompt keeps the outer blanks in its label. DeletePrompt makes the ESC button the
// default, so that Enter answers no.
TEST_F(EingabeTest, EachRoutineSetsUpItsDialogAndAnswersEnter) {
  struct Case {
    const char* name;
    std::function<std::string()> run;  // the routine's result as text
    // The ESC text is compared only if the button is visible, so the one given for Meldung has no
    // effect.
    Seen expected;
    std::string result;                // after Enter
    std::string logged;
  };
  const Case cases[] = {
      {"Eingabe",
       [] {
         std::string text = "vorher";
         return kx::Eingabe(" Name?\r\nbitte ", text, 0, 0, "") ? "true " + text : "false";
       },
       {"Eingabe", "OK", "ESC", "Name?<BR>bitte", true, "OKBtn"}, "true vorher",
       "DLG       ;Eingabe  Name?  bitte"},
      {"EditAuswahl",
       [] {
         std::string chosen = "b";
         return kx::EditAuswahl("Farbe", "a\r\nb", chosen) ? "true " + chosen : "false";
       },
       {"Auswahl", "OK", "ESC", "Farbe", true, "OKBtn"}, "true b", "DLG       ;Auswahl Farbe"},
      {"WertEingabe", [] { return kx::Real2strNK(kx::WertEingabe("Wert", 3.25, 2), 2); },
       {"Eingabe", "&OK", "&ESC", "Wert", true, "OKBtn"}, "3.25", "DLG       ;Eingabe Wert"},
      {"WertEingabeFormated",
       [] { return kx::Real2strNK(kx::WertEingabeFormated("Strom", 4, 0, 0, 1, "mA"), 1); },
       {"Eingabe", "&OK", "&ESC", "Strom", true, "OKBtn"}, "4.0", "DLG       ;Eingabe Strom"},
      {"prompt", [] { return std::string(kx::prompt(" Weiter? ") ? "true" : "false"); },
       {"Frage", "&Ja", "&Nein", " Weiter? ", true, "OKBtn"}, "true", "DLG       ;Frage  Weiter?"},
      {"DeletePrompt", [] { return std::string(kx::DeletePrompt("L\xF6schen?") ? "true" : "false"); },
       {"Frage", "&Ja", "&Nein", kx::ToQ("L\xF6schen?"), true, "ESCBtn"}, "false",
       "DLG       ;Frage L\xF6schen?"},
      {"Meldung", [] { kx::Meldung("Fertig"); return std::string("done"); },
       {"Hinweis", "&Weiter", "Abbruch", "Fertig", false, "OKBtn"}, "done",
       "DLG       ;Hinweis Fertig"},
  };
  EnableLog();
  for (const Case& c : cases) {
    Seen seen;
    bool winEscDuring = false;
    // Starts from a known value, so that a true seen inside the handler can only have been set by
    // the dialog. After the call it must be false again.
    kx::State().Prog.useWinEsc = false;
    OnModal([&seen, &winEscDuring](QDialog* dialog) {
      seen = Look(dialog);
      winEscDuring = kx::State().Prog.useWinEsc;
      PressKey(dialog, Qt::Key_Return);
    });
    EXPECT_EQ(c.run(), c.result) << c.name;
    // Every asking dialog sets useWinEsc while it exists; Meldung leaves it.
    EXPECT_EQ(winEscDuring, std::string(c.name) != "Meldung") << c.name;
    EXPECT_FALSE(kx::State().Prog.useWinEsc) << c.name;
    EXPECT_EQ(seen.caption, c.expected.caption) << c.name;
    EXPECT_EQ(seen.okText, c.expected.okText) << c.name;
    EXPECT_EQ(seen.escVisible, c.expected.escVisible) << c.name;
    if (c.expected.escVisible) {
      EXPECT_EQ(seen.escText, c.expected.escText) << c.name;
    }
    EXPECT_EQ(seen.defaultButton, c.expected.defaultButton) << c.name;
    EXPECT_EQ(seen.label, c.expected.label) << c.name;
    // The log grows over all cases, so the entry is searched for in it instead of being compared
    // with the whole text.
    EXPECT_NE(LogText().find(c.logged), std::string::npos) << c.name;
  }
  // Once every dialog has closed, none may remain registered as the modal one.
  EXPECT_EQ(kx::ModalerDialog(), nullptr);
}

// The edit is changed before Escape is pressed, so an unchanged result shows that the typed text
// was dropped and not merely that nothing was entered. The number dialogs return the value they
// were given: 12.5 comes back and is printed as 12.500 with three decimals.
TEST_F(EingabeTest, CancelLeavesArgumentsUnchanged) {
  struct Case {
    const char* name;
    std::function<std::string()> run;
    std::string result;
  };
  const Case cases[] = {
      {"Eingabe",
       [] {
         std::string text = "alt";
         // The result is stored before the text is appended, so that the text is read only after
         // the dialog has had its chance to change it.
         const bool ok = kx::Eingabe("x", text, 0, 0, "");
         return std::string(ok ? "true " : "false ") + text;
       },
       "false alt"},
      {"EditAuswahl",
       [] {
         // Differs from the list entry only in case. A confirmed choice would return the entry's
         // spelling, so the capital B shows that cancelling wrote nothing back.
         std::string chosen = "B";
         const bool ok = kx::EditAuswahl("x", "a\r\nb", chosen);
         return std::string(ok ? "true " : "false ") + chosen;
       },
       "false B"},
      {"WertEingabe", [] { return kx::Real2strNK(kx::WertEingabe("x", 12.5, 2), 3); }, "12.500"},
      {"WertEingabeFormated",
       [] { return kx::Real2strNK(kx::WertEingabeFormated("x", 7.5, 0, 100, 1, "V"), 2); }, "7.50"},
      {"prompt", [] { return std::string(kx::prompt("x") ? "true" : "false"); }, "false"},
  };
  for (const Case& c : cases) {
    OnModal([](QDialog* dialog) {
      // The handler uses StrEdit in each case, so the yes or no dialog must contain this edit as
      // well, even though it asks for no text.
      dialog->findChild<QLineEdit*>("StrEdit")->setText("geaendert");
      PressKey(dialog, Qt::Key_Escape);
    });
    EXPECT_EQ(c.run(), c.result) << c.name;
  }
}

// Left and top of zero together mean centred; with 30 and 0 the left position is used as given.
// Positions beyond the screen are moved back until the whole frame fits, so 2000 ends with the
// right edges in line, and -50 gives a left edge of at least 0.
TEST_F(EingabeTest, PlacementKeepsTheDialogOnTheScreen) {
  struct Case {
    int left, top;
    bool centred;
  };
  const Case cases[] = {{0, 0, true}, {2000, 10, false}, {-50, 5000, false}, {30, 0, false}};
  for (const Case& c : cases) {
    QRect frame;
    OnModal([&frame](QDialog* dialog) {
      // The frame is measured with its title bar and borders, as these have to stay on the screen
      // too.
      frame = dialog->frameGeometry();
      dialog->reject();
    });
    std::string text;
    kx::Eingabe("wo", text, c.left, c.top, "");
    const QRect s = Screen();
    if (c.centred) {
      // One pixel of tolerance, because half of an odd remainder cannot be split evenly.
      EXPECT_LE(std::abs(frame.center().x() - s.center().x()), 1);
      EXPECT_LE(std::abs(frame.center().y() - s.center().y()), 1);
      continue;
    }
    EXPECT_GE(frame.left(), 0) << c.left;
    EXPECT_LE(frame.right(), s.right()) << c.left;
    EXPECT_LE(frame.bottom(), s.bottom()) << c.top;
    if (c.left == 2000) {
      EXPECT_EQ(frame.right(), s.right());
    }
    if (c.left == 30) {
      EXPECT_EQ(frame.left(), 30);
    }
  }
}

// ROT matches the first two entries, as case is ignored, and the later one in row 1 is selected.
// Confirming replaces the caller's text with the spelling of that entry, rot.
TEST_F(EingabeTest, ChoiceListSelectsTheLastMatchAndFitsItsItems) {
  int listHeight = 0;
  // currentRow() gives -1 when nothing is selected, so a -2 left at the end would mean that the
  // handler never ran.
  int selectedRow = -2;
  OnModal([&](QDialog* dialog) {
    auto* list = dialog->findChild<QListWidget*>("Auswahlliste");
    // The frame is taken off at top and bottom, leaving the space for the entries: 60 pixels for
    // three of them, 20 each.
    listHeight = list->height() - 2 * list->frameWidth();
    selectedRow = list->currentRow();
    dialog->findChild<QPushButton*>("OKBtn")->click();
  });
  std::string chosen = "ROT";
  EXPECT_TRUE(kx::EditAuswahl("Farbe", "Rot\r\nrot\r\nBlau", chosen));
  EXPECT_EQ(listHeight, 60);
  EXPECT_EQ(selectedRow, 1);
  EXPECT_EQ(chosen, "rot");
}

// Gelb is not in the list, so no row is selected and OK stays disabled. Enter must not get round
// this.
TEST_F(EingabeTest, ChoiceWithoutSelectionCannotBeConfirmed) {
  bool okEnabled = true;
  OnModal([&](QDialog* dialog) {
    okEnabled = dialog->findChild<QPushButton*>("OKBtn")->isEnabled();
    PressKey(dialog, Qt::Key_Return);
    // Closes the dialog that Enter was expected to leave open, as the call under test would
    // otherwise not return.
    if (dialog->isVisible()) dialog->reject();
  });
  std::string chosen = "Gelb";
  EXPECT_FALSE(kx::EditAuswahl("Farbe", "Rot\r\nBlau", chosen));
  EXPECT_FALSE(okEnabled);
  EXPECT_EQ(chosen, "Gelb");
}

// The number is shown with the decimal sign set at the time of the call, so 12.5 with two decimals
// reads 12,50 or 12.50. Cancelling returns the number that was passed in.
TEST_F(EingabeTest, WertEingabeShowsTheSeparatorAndRefusesNonNumbers) {
  for (const char separator : {'.', ','}) {
    SetSeparator(separator);
    QString shown;
    OnModal([&shown](QDialog* dialog) {
      shown = dialog->findChild<QLineEdit*>("StrEdit")->text();
      dialog->reject();
    });
    EXPECT_EQ(kx::WertEingabe("Wert", 12.5, 2), 12.5);
    EXPECT_EQ(shown, separator == ',' ? "12,50" : "12.50");
  }

  // Back to the point, as 7.25 is typed below and the text is converted with the current
  // separator.
  SetSeparator('.');
  bool stayedOpen = false;
  QString error;
  OnModal([&](QDialog* dialog) {
    auto* edit = dialog->findChild<QLineEdit*>("StrEdit");
    edit->setText("abc");
    dialog->findChild<QPushButton*>("OKBtn")->click();
    // Both the open dialog and the error text are read before the valid number is entered, because
    // the second click closes the dialog.
    stayedOpen = dialog->isVisible();
    if (kx::FoMsg() != nullptr && kx::FoMsg()->isVisible()) error = kx::FoMsg()->MsgLabel->text();
    edit->setText("7.25");
    dialog->findChild<QPushButton*>("OKBtn")->click();
  });
  // A negative number of decimals is accepted and does not keep 7.25 from coming back exactly.
  EXPECT_EQ(kx::WertEingabe("Wert", 1, -3), 7.25);
  EXPECT_TRUE(stayedOpen);
  std::string conversionError;
  // The expected text is taken from the conversion itself, so the check holds whatever the wording
  // is: the dialog has to pass the error on unchanged.
  try {
    kx::Str2float("abc");
  } catch (const std::exception& e) {
    conversionError = e.what();
  }
  EXPECT_EQ(kx::FromQ(error), conversionError);
}

// A value outside the range is not refused. After a notice the call returns the nearest bound, so
// 150 becomes 100 and -5 becomes 0. Equal bounds switch the check off, and then 150 passes and the
// range appears neither in the label nor in the tooltip.
TEST_F(EingabeTest, WertEingabeFormatedRangeFormatAndBounds) {
  struct Case {
    double minimum, maximum;
    double typed;
    double result;
    std::string notice;  // empty: none
  };
  // The bounds have the same number of decimals as the value, one here, and use the comma that is
  // set below.
  const std::string hint = "Wertebereich (0,0 ... 100,0)";
  const Case cases[] = {
      {0, 100, 150, 100, "Wert darf nicht gr\xF6\xDF" "er als 100,0 sein."},
      {0, 100, -5, 0, "Wert darf nicht kleiner als 0,0 sein."},
      {0, 100, 42.5, 42.5, ""},
      {0, 0, 150, 150, ""},
  };
  SetSeparator(',');
  for (const Case& c : cases) {
    QString tooltip, label, format, shown;
    std::string notice;
    OnModal([&](QDialog* dialog) {
      auto* edit = dialog->findChild<kx::TValEdit*>("ValEdit");
      tooltip = edit->toolTip();
      label = dialog->findChild<QLabel*>("Label1")->text();
      format = kx::ToQ(edit->DisplayFormat());
      shown = edit->text();
      edit->setValue(c.typed);
      if (c.notice.empty()) {
        dialog->findChild<QPushButton*>("OKBtn")->click();
        return;
      }
      // The notice opens inside the click on OK, so its handler must be ready before the click.
      // Passing dialog makes it wait for another window than the one already open.
      OnModal([&notice](QDialog* meldung) {
        notice = kx::FromQ(meldung->findChild<QLabel*>("Label1")->text());
        meldung->accept();
      }, dialog);
      dialog->findChild<QPushButton*>("OKBtn")->click();
    });
    EXPECT_EQ(kx::WertEingabeFormated(" Strom ", 2, c.minimum, c.maximum, 1, "mA"), c.result)
        << c.typed;
    // The display format is neutral: it has a point whatever the separator, the positive form
    // first and the negative one after the semicolon. Only the text shown in the edit has the
    // comma.
    EXPECT_EQ(format, ",0.0 mA;-,0.0 mA");
    EXPECT_EQ(shown, "2,0 mA");
    EXPECT_EQ(notice, c.notice);
    if (c.minimum != c.maximum) {
      EXPECT_EQ(kx::FromQ(tooltip), hint);
      EXPECT_EQ(kx::FromQ(label), "Strom<BR>" + hint);
    } else {
      EXPECT_TRUE(tooltip.isEmpty());
      EXPECT_EQ(label, "Strom");
    }
  }
}

// Up to 6 decimals give a format with as many zeros; from 7 on the format is empty, which the case
// with a million shows to be a limit and not a longer string. formatfields() works on the fields
// alone, so the dialog need not be shown.
TEST_F(EingabeTest, DisplayFormatByDecimals) {
  struct Case {
    int decimals;
    std::string format;
  };
  const Case cases[] = {{0, ",0 V;-,0 V"}, {-2, ",0 V;-,0 V"}, {3, ",0.000 V;-,0.000 V"},
                        {6, ",0.000000 V;-,0.000000 V"}, {7, ""}, {1000000, ""}};
  for (const Case& c : cases) {
    kx::TFoEingabe dialog;
    // The field gets no negative numbers here: -2 becomes 0 and yields the same format as the
    // first case.
    dialog.NKStellen = std::max(0, c.decimals);
    dialog.Einheit = "V";
    dialog.formatfields();
    EXPECT_EQ(dialog.ValEdit->DisplayFormat(), c.format) << c.decimals;
  }
}

// A pseudo-terminal standing in for the barcode reader.
class Pty {
 public:
  Pty() {
    // openpty opens both ends and writes the path of the slave into name_. On failure both ends
    // are set to -1, so that ok() is false and the destructor closes nothing.
    if (::openpty(&master_, &slave_, name_, nullptr, nullptr) != 0) master_ = slave_ = -1;
  }
  ~Pty() {
    if (master_ >= 0) ::close(master_);
    if (slave_ >= 0) ::close(slave_);
  }
  bool ok() const { return master_ >= 0; }
  std::string name() const { return name_; }
  // Returns nothing because ASSERT_EQ needs a void function. A write that takes only part of the
  // bytes counts as a failure too.
  void Send(const std::string& bytes) const {
    ASSERT_EQ(::write(master_, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  }

 private:
  int master_ = -1;
  // Kept open for the whole life of the object, so the line does not hang up when the dialog
  // closes its own end.
  int slave_ = -1;
  char name_[256] = {};
};

// The pieces are joined until a line end arrives, and the first complete line wins, so 22 is never
// used. After 4096 characters without a line end the surplus is thrown away and AB alone is left.
// The last case shows that bytes above 7F arrive unchanged.
TEST_F(EingabeTest, BarcodeLinesFillTheEditAndConfirm) {
  struct Case {
    std::vector<std::string> pieces;
    std::string text;
  };
  const Case cases[] = {
      {{"1234", "5678\r\n"}, "12345678"},
      {{"11\r\n22\r\n"}, "11"},
      {{std::string(2048, '9'), std::string(2048, '9'), "AB\r\n"}, "AB"},
      {{"Pr\xFC" "f\r\n"}, "Pr\xFC" "f"},
  };
  for (const Case& c : cases) {
    Pty pty;
    ASSERT_TRUE(pty.ok());
    using Clock = std::chrono::steady_clock;
    Clock::time_point sent;
    OnModal([&](QDialog*) {
      RunEvents(100);  // the port opens after the first paint
      // Sends all pieces but the last, with a pause after each so that they arrive as separate
      // reads. Writing i + 1 on the left avoids subtracting from an unsigned size.
      for (std::size_t i = 0; i + 1 < c.pieces.size(); ++i) {
        pty.Send(c.pieces[i]);
        RunEvents(50);
      }
      sent = Clock::now();
      pty.Send(c.pieces.back());
    });
    std::string text = "alt";
    // The handler neither presses a key nor clicks a button, so the true result comes from the
    // received line alone.
    EXPECT_TRUE(kx::Eingabe("Scan", text, 0, 0, pty.name()));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - sent);
    EXPECT_EQ(text, c.text);
    // The dialog confirms itself no sooner than half a second after the line was sent. The clock
    // starts before the last write, so the measured time includes it.
    EXPECT_GE(waited.count(), 500) << c.text;
  }
}

// A port that cannot be opened must not block the dialog: the error is shown, and the typed text
// is accepted as usual.
TEST_F(EingabeTest, UnopenablePortIsReportedOnceAndTypingWorks) {
  QString shown;
  EnableLog();
  OnModal([&](QDialog* dialog) {
    RunEvents(100);
    if (kx::FoMsg() != nullptr && kx::FoMsg()->isVisible()) shown = kx::FoMsg()->MsgLabel->text();
    dialog->findChild<QLineEdit*>("StrEdit")->setText("getippt");
    PressKey(dialog, Qt::Key_Return);
  });
  std::string text;
  EXPECT_TRUE(kx::Eingabe("Scan", text, 0, 0, "/nonexistent/ttyS9"));
  EXPECT_EQ(text, "getippt");
  const std::string log = LogText();
  const std::size_t first = log.find("ErrInfo");
  ASSERT_NE(first, std::string::npos);
  // Searching on from the first entry shows that opening is not tried and reported again while the
  // dialog stays open.
  EXPECT_EQ(log.find("ErrInfo", first + 1), std::string::npos);
  EXPECT_TRUE(shown.startsWith("/nonexistent/ttyS9: ")) << shown.toStdString();
}

}  // namespace
