// About box, password form and dialog, the Qt UI hooks' boxes, the log
// timer and the list-box adapter.
#include <QEnterEvent>
#include <QMessageBox>
#include <QMouseEvent>
#include <string>

#include "kxlib/ui/about_qt.h"
#include "kxlib/ui/list_box_view_qt.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/start/rights.h"
#include "kxlib/settings/settings.h"
#include "kxlib/ui/windows_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

using kxtest::OnModal;
using kxtest::QtWindowsTest;

using AboutTest = QtWindowsTest;
using PasswordFormTest = QtWindowsTest;
using QtHooksTest = QtWindowsTest;

// Sends the press and release straight to the widget at its centre, so both have been handled when
// the call returns and no real pointer is involved. The last button argument is the state after
// the event: left still held for the press, none for the release.
void Click(QWidget* widget) {
  const QPointF at(widget->width() / 2.0, widget->height() / 2.0);
  QMouseEvent press(QEvent::MouseButtonPress, at, widget->mapToGlobal(at), Qt::LeftButton,
                    Qt::LeftButton, Qt::NoModifier);
  QMouseEvent release(QEvent::MouseButtonRelease, at, widget->mapToGlobal(at), Qt::LeftButton,
                      Qt::NoButton, Qt::NoModifier);
  QCoreApplication::sendEvent(widget, &press);
  QCoreApplication::sendEvent(widget, &release);
}

// OnModal is armed before ShowKXAbout, which returns only once the box is closed; the lambda runs
// meanwhile and fills the captured locals. One round for each label shows that either one closes
// the box by itself.
TEST_F(AboutTest, ShowsBothTextsAndClosesOnAClickOnEither) {
  // Held as Windows-1252 bytes, where \xFC is "ü". The literal has to be split before "fstand",
  // because f is a hex digit and would be read as part of the escape.
  kx::State().Prog.Produktname = "Z\xFC" "ndpr\xFC" "fstand";
  kx::State().Prog.Buildinfo = "Build 1.2.3";
  for (const char* label : {"Produktlabel", "VersionLabel"}) {
    QString product, version;
    OnModal([&](QDialog* dialog) {
      EXPECT_EQ(dialog->objectName(), "AboutVelmoranForm");
      product = dialog->findChild<QLabel*>("Produktlabel")->text();
      version = dialog->findChild<QLabel*>("VersionLabel")->text();
      Click(dialog->findChild<QLabel*>(label));
      if (dialog->isVisible()) dialog->reject();  // the test fails below, but ends
    });
    kx::ShowKXAbout();
    EXPECT_EQ(kx::FromQ(product), kx::State().Prog.Produktname);
    EXPECT_EQ(version, "Build 1.2.3");
  }
}

// The form is not shown here; enter and leave events are sent by hand, and the palette is read
// right after each one.
TEST_F(AboutTest, HoverColourAndWrapping) {
  kx::TAboutVelmoranForm form;
  kx::THoverLabel* label = form.Produktlabel;
  EXPECT_EQ(label->cursor().shape(), Qt::PointingHandCursor);
  EXPECT_EQ(label->palette().color(QPalette::Window), QColor(0, 187, 187));
  EXPECT_EQ(form.Bevel1->height(), 2);
  QEnterEvent enter(QPointF(1, 1), QPointF(1, 1), QPointF(1, 1));
  QCoreApplication::sendEvent(label, &enter);
  // Colours are compared with the application palette instead of fixed values, so the test holds
  // under any style. Leaving has to bring back the normal text colour.
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::Highlight));
  QEvent leave(QEvent::Leave);
  QCoreApplication::sendEvent(label, &leave);
  EXPECT_EQ(label->palette().color(QPalette::WindowText), QApplication::palette().color(QPalette::WindowText));
  // Only the product text tracks the mouse.
  const QColor versionText = form.VersionLabel->palette().color(QPalette::WindowText);
  QCoreApplication::sendEvent(form.VersionLabel, &enter);
  EXPECT_EQ(form.VersionLabel->palette().color(QPalette::WindowText), versionText);

  label->setText("Ein sehr langer Produktname, der nicht in eine Zeile passt");
  const int lineHeight = label->fontMetrics().height();
  EXPECT_TRUE(label->wordWrap());
  // At the form's width the long name must need at least two text lines, which shows that wordWrap
  // takes effect in the layout height.
  EXPECT_GE(label->heightForWidth(form.width()), 2 * lineHeight);
}

// Starts from two old numeric entries and changes one field only. The changed entry must become a
// hash, while the untouched one keeps its number both in the file and in the state.
TEST_F(PasswordFormTest, StoresOnlyChangedFieldsAsHashes) {
  // SetIni also drops the open settings object, so LoadPasswords reads these bytes and not an
  // earlier content.
  SetIni("[PROGRAMM]\r\nAdminPasswort=4711\r\nLoeschenPasswort=815\r\n");
  kx::LoadPasswords();
  {
    kx::TFoPasswortaendern form;
    EXPECT_EQ(form.objectName(), "FoPasswortaendern");
    EXPECT_EQ(form.size(), QSize(380, 195));
    EXPECT_EQ(form.Editloeschen->echoMode(), QLineEdit::Password);
    EXPECT_EQ(form.EditAdmin->echoMode(), QLineEdit::Password);
    // The blanks around the word and its case do not count: " geheim " is stored, and "GEHEIM"
    // matches it below.
    form.Editloeschen->setText(" geheim ");
    form.JvBitBtn1->click();
    EXPECT_EQ(form.result(), QDialog::Accepted);
  }
  const std::string ini = ReadBytes(IniPath());
  EXPECT_NE(ini.find("LoeschenPasswortHash=pbkdf2-sha256$"), std::string::npos) << ini;
  // The equals sign matters: "LoeschenPasswort=" cannot match inside "LoeschenPasswortHash=", so
  // this proves that the old numeric entry is gone.
  EXPECT_EQ(ini.find("LoeschenPasswort="), std::string::npos) << ini;
  EXPECT_NE(ini.find("AdminPasswort=4711"), std::string::npos) << ini;
  EXPECT_EQ(ini.find("AdminPasswortHash"), std::string::npos) << ini;
  const kx::PasswordState& stored = kx::State().Passwords;
  EXPECT_TRUE(kx::PasswordMatches(stored.Loeschen, "GEHEIM"));
  EXPECT_EQ(stored.Admin.Checksum, 4711);

  // A field changed back to empty stores the empty password.
  kx::TFoPasswortaendern form;
  // The field ends up empty, just like the untouched one in the first form, yet here the password
  // must be replaced. An edit therefore counts as a change even if the final text is empty.
  form.EditAdmin->setText("x");
  form.EditAdmin->clear();
  form.JvBitBtn1->click();
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Admin, ""));
  EXPECT_TRUE(kx::PasswordMatches(kx::State().Passwords.Loeschen, "geheim"));
}

// Each row types a text and then presses OK or Cancel. Cancel must give nullopt although text was
// typed, so a caller can tell it from an empty password.
TEST_F(QtHooksTest, PasswordPromptAnswersOrCancels) {
  struct Case {
    bool confirm;
    QString typed;
    std::optional<std::string> result;
  };
  // In the second row the characters that Windows-1252 lacks turn into "?". The emoji gives a
  // single "?" although QString holds it as two units, hence "?1 ?".
  const Case cases[] = {
      {true, kx::ToQ("Gr\xFC" "n 1"), std::string("Gr\xFC" "n 1")},
      {true, QString::fromUtf8("\xF0\x9F\x98\x80" "1 \xCE\xA9"), std::string("?1 ?")},  // as the tool reads it
      {false, kx::ToQ("Gr\xFC" "n 1"), std::nullopt},
  };
  for (const Case& c : cases) {
    QString caption, okText, cancelText, label;
    OnModal([&](QDialog* dialog) {
      EXPECT_EQ(dialog->objectName(), "PasswordDlg");
      caption = dialog->windowTitle();
      auto* edit = dialog->findChild<QLineEdit*>("PasswordEdit");
      EXPECT_EQ(edit->echoMode(), QLineEdit::Password);
      edit->setText(c.typed);
      okText = dialog->findChild<QPushButton*>("OKButton")->text();
      cancelText = dialog->findChild<QPushButton*>("CancelButton")->text();
      dialog->findChild<QPushButton*>(c.confirm ? "OKButton" : "CancelButton")->click();
    });
    EXPECT_EQ(kx::Ui().askPassword("Eingabe des Passwortes"), c.result);
    EXPECT_EQ(caption, "Eingabe des Passwortes");
    EXPECT_EQ(okText, "OK");
    EXPECT_EQ(cancelText, "Cancel");
  }
}

TEST_F(QtHooksTest, MessageBoxesHaveTheirCaptionsAndIcons) {
  struct Case {
    kx::BoxKind kind;
    QString caption;
    QMessageBox::Icon icon;
  };
  // The plain box takes its caption from this name, as the third row expects.
  kx::State().Path.KXAppName = "STATION";
  const Case cases[] = {
      {kx::BoxKind::Confirmation, kx::ToQ("Best\xE4tigung"), QMessageBox::Question},
      {kx::BoxKind::Information, "Informationen", QMessageBox::Information},
      {kx::BoxKind::Plain, "STATION", QMessageBox::NoIcon},
  };
  for (const Case& c : cases) {
    QString caption, text;
    // Critical occurs in no row, so if the lambda never ran, the icon check below would fail
    // instead of passing on a leftover value.
    QMessageBox::Icon icon = QMessageBox::Critical;
    int buttons = 0;
    OnModal([&](QDialog* dialog) {
      auto* box = qobject_cast<QMessageBox*>(dialog);
      // Inside the lambda a failed ASSERT leaves only the lambda, not the whole test.
      ASSERT_NE(box, nullptr);
      caption = box->windowTitle();
      text = box->text();
      icon = box->icon();
      buttons = static_cast<int>(box->buttons().size());
      box->button(QMessageBox::Ok)->click();
    });
    kx::Ui().messageBox(c.kind, "Text \xE4");
    EXPECT_EQ(caption, c.caption);
    EXPECT_EQ(icon, c.icon);
    EXPECT_EQ(text, kx::ToQ("Text \xE4"));
    EXPECT_EQ(buttons, 1);
  }
}

// The timer is single-shot, so it goes on only if its handler starts it again. The test fires it
// twice, before and after the program end flag is set.
TEST_F(QtHooksTest, LogTimerIsArmedAgainUntilProgramEnd) {
  kx::StartLogTimer();
  QTimer* timer = kx::Windows().LogTimer.get();
  ASSERT_NE(timer, nullptr);
  EXPECT_TRUE(timer->isSingleShot());
  EXPECT_EQ(timer->interval(), 60000);
  EXPECT_TRUE(timer->isActive());
  // Stopped first, so that being active afterwards can only come from the handler.
  timer->stop();
  // QTimer::timeout is a private signal that outside code cannot emit, so it is invoked by name.
  // The direct call runs the handler at once, without waiting the minute of the interval.
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  EXPECT_TRUE(timer->isActive());
  timer->stop();
  kx::State().Start.programmende = true;
  QMetaObject::invokeMethod(timer, "timeout", Qt::DirectConnection);
  EXPECT_FALSE(timer->isActive());
}

// The view is made before the mode, current row and selection change, so the later checks show
// that it reads the widget live.
TEST(QtListBoxViewTest, ReadsTheWidget) {
  QListWidget list;
  list.addItems({"eins", QString::fromUtf8("zw\xC3\xB6lf"), "drei"});
  kx::QtListBoxView view(list);
  EXPECT_FALSE(view.MultiSelect());
  EXPECT_EQ(view.ItemIndex(), -1);
  list.setSelectionMode(QAbstractItemView::MultiSelection);
  // NoUpdate moves the current row without touching the selection. Row 2 is then current and only
  // row 1 selected, which shows that ItemIndex follows the current row.
  list.setCurrentRow(2, QItemSelectionModel::NoUpdate);
  list.item(1)->setSelected(true);
  EXPECT_TRUE(view.MultiSelect());
  EXPECT_EQ(view.Count(), 3);
  EXPECT_EQ(view.Item(1), "zw\xF6lf");
  EXPECT_TRUE(view.Selected(1));
  EXPECT_EQ(view.ItemIndex(), 2);
  // Just below the range, just past the end (there are three items) and far outside: each must
  // give false and an empty text instead of failing.
  for (int bad : {-1, 3, 1 << 30}) {
    EXPECT_FALSE(view.Selected(bad));
    EXPECT_EQ(view.Item(bad), "");
  }
}

}  // namespace
