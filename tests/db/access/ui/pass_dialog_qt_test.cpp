// The "Table authentication" dialog: the typed text as a Windows-1252
// password of at most 255 characters, and the prompt through the hook
// storing it in the table's data manager with OK and keeping the old one
// with Cancel.
#include <gtest/gtest.h>

#include <QTest>
#include <string>

#include "db/access/access_state.h"
#include "db/access/ui/pass_dialog_qt.h"
#include "db/access/ui/ui_fixture_qt_test.h"
#include "db/storage/table/data_manager.h"

namespace db::testing {
namespace {

using PassDialog = AccessUiTest;

TEST(PassDialogText, TypedTextBecomesAWindows1252PasswordOfAtMost255Characters) {
  struct Case {
    const char* what;
    QString typed;
    std::string password;
  };
  // Hex escapes swallow every hex digit that follows, so the literals are split: "\xDFe" would be
  // read as a single escape. In the last case the emoji is character 255 although it takes two
  // UTF-16 units; it becomes one "?" and "bc" is cut.
  const Case cases[] = {
      {"plain", QStringLiteral("Geheim42"), "Geheim42"},
      {"nothing typed", QString(), ""},
      {"1252 letters", QStringLiteral(u"Stra\u00DFe \u20AC5"), "Stra\xDF" "e \x80" "5"},
      {"outside 1252", QStringLiteral(u"\u03A9x\u4E2D"), "?x?"},
      {"beyond the BMP is one character", QStringLiteral(u"a\U0001F600b"), "a?b"},
      {"longer than 255", QString(300, QLatin1Char('p')), std::string(255, 'p')},
      {"cut after the 255th character", QString(254, QLatin1Char('a')) + QStringLiteral(u"\U0001F600bc"),
       std::string(254, 'a') + "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TPassDialog dialog;
    TypeText(dialog.Pass, c.typed);
    // The edit still holds the whole text, all 300 characters in the long case, so the cut to 255
    // and the "?" replacements come from Password() and not from the input field.
    ASSERT_EQ(dialog.Pass->text(), c.typed);
    dialog.cbOk->click();
    EXPECT_EQ(dialog.result(), QDialog::Accepted);
    EXPECT_EQ(dialog.Password(), c.password);
  }
}

TEST_F(PassDialog, OkStoresTheTypedPasswordAndCancelKeepsTheOldOne) {
  enum TClose { kClickOk, kReturn, kClickCancel, kEscape };
  struct Case {
    const char* what;
    QString typed;
    TClose close;
    bool result;
    std::string password;
  };
  // The Cancel and Escape cases type a password too, so finding "alt" afterwards shows that the
  // typed text was dropped.
  const Case cases[] = {
      {"OK clicked", QStringLiteral("Geheim42"), kClickOk, true, "Geheim42"},
      {"Return: OK is the default", QStringLiteral("Geheim42"), kReturn, true, "Geheim42"},
      {"OK with nothing typed", QString(), kClickOk, true, ""},
      {"outside 1252", QStringLiteral(u"Pa\u00DF\u20AC\u4E2D"), kClickOk, true, "Pa\xDF\x80?"},
      {"Cancel clicked", QStringLiteral("Geheim42"), kClickCancel, false, "alt"},
      {"Escape", QStringLiteral("Geheim42"), kEscape, false, "alt"},
  };
  const auto table = Storage("Geheim");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The cases share one data manager, so the old password is set anew each time; otherwise a
    // case would start with what the previous one stored.
    table->password = "alt";
    bool looked = false;
    // Must be queued before the dialog is opened, since ShowTablePasswordDialog returns only once
    // the dialog has closed. The lambda runs inside that call, which keeps its references to c and
    // looked valid.
    WhenModal([&](QDialog* shown) {
      auto* dialog = qobject_cast<TPassDialog*>(shown);
      // A failed ASSERT here leaves only the lambda, not the test; looked then stays false and is
      // checked after the dialog has closed.
      ASSERT_NE(dialog, nullptr);
      looked = true;
      EXPECT_EQ(dialog->windowTitle(), QStringLiteral("Table authentication"));
      EXPECT_EQ(dialog->lbName->text(), QStringLiteral("Geheim"));
      EXPECT_EQ(dialog->Label1->text(), QStringLiteral("Password:"));
      EXPECT_EQ(dialog->Pass->echoMode(), QLineEdit::Password);
      EXPECT_TRUE(dialog->Pass->text().isEmpty());
      EXPECT_EQ(dialog->focusWidget(), dialog->Pass);
      TypeText(dialog->Pass, c.typed);
      // Both keys go to the password field and not to a button, so Return has to reach the default
      // button and Escape the dialog from there.
      switch (c.close) {
        case kClickOk: QTest::mouseClick(dialog->cbOk, Qt::LeftButton); break;
        case kReturn: QTest::keyClick(dialog->Pass, Qt::Key_Return); break;
        case kClickCancel: QTest::mouseClick(dialog->cbCancel, Qt::LeftButton); break;
        case kEscape: QTest::keyClick(dialog->Pass, Qt::Key_Escape); break;
      }
    });
    EXPECT_EQ(ShowTablePasswordDialog(*table, "Geheim"), c.result);
    EXPECT_TRUE(looked);
    EXPECT_EQ(table->password, c.password);
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr) << "the dialog is freed";
  }
}

}  // namespace
}  // namespace db::testing
