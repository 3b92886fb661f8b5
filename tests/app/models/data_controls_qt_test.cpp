// The data-aware controls over a TMemDataSet: what they show while browsing
// and editing, that only a user change writes (starting an edit when
// AutoEdit allows, refused otherwise), null, and the check box's "1"/"0".
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>
#include <memory>
#include <string>

#include "app/models/db_check_box_qt.h"
#include "app/models/db_combo_box_qt.h"
#include "app/models/db_label_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/models/db_memo_qt.h"
#include "app/models/db_spin_box_qt.h"
#include "dataset/field.h"
#include "dataset/mem_dataset.h"
#include "rtl/encoding.h"

namespace {

// One order-like table: a text, a flag stored as text, a number, a memo.
struct DataControlsTable {
  // Members are destroyed in reverse order, so the source goes before the dataset it points to.
  ds::TMemDataSet data;
  ds::TDataSource source;
  DataControlsTable() {
    data.FieldDefs().Add("Name", ds::ftString, 20);
    data.FieldDefs().Add("Flag", ds::ftString, 1);
    data.FieldDefs().Add("Anzahl", ds::ftInteger);
    data.FieldDefs().Add("Notiz", ds::ftMemo);
    data.Open();
    // Text is stored in single bytes: \xB5 is the micro sign, which the controls must show as the
    // UTF-8 pair C2 B5. The memo holds a CR LF line end, which the memo control shows as a plain
    // LF.
    data.AppendRecord({rtl::Variant(std::string("A\xB5")), rtl::Variant(std::string("1")), rtl::Variant(20),
                       rtl::Variant(std::string("x\r\ny"))});
    data.AppendRecord({rtl::Variant(std::string("B")), rtl::Variant(std::string("0")), rtl::Variant(12),
                       rtl::Variant()});
    // An all-null record, which has to show as empty text and as an unchecked box.
    data.AppendRecord({rtl::Variant(), rtl::Variant(), rtl::Variant(), rtl::Variant()});
    // The tests count on starting at the first record: A\xB5, "1", 20.
    data.First();
    source.SetDataSet(&data);
  }
};

// Gives a new control the address of t.source, so the table must outlive it. Each test declares
// the table first, which destroys the controls before it.
template <typename Control>
std::unique_ptr<Control> DataControlsBind(DataControlsTable& t, const char* field) {
  auto control = std::make_unique<Control>();
  control->SetDataSource(&t.source);
  control->SetDataField(field);
  return control;
}

// All six controls hang on one source, so a single Next() must refresh each of them.
TEST(DataControlsQt, ShowRecordsAsTheyMove) {
  DataControlsTable t;
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Name");
  auto label = DataControlsBind<station::DbLabel>(t, "Name");
  auto check = DataControlsBind<station::DbCheckBox>(t, "Flag");
  auto spin = DataControlsBind<station::DbSpinBox>(t, "Anzahl");
  auto memo = DataControlsBind<station::DbMemo>(t, "Notiz");
  auto combo = DataControlsBind<station::DbComboBox>(t, "Name");
  struct Row {
    const char* name;
    bool checked;
    const char* count;
    const char* note;
  };
  // The expected texts are UTF-8, one row for each record; the last row is the null record.
  const Row rows[] = {{"A\xC2\xB5", true, "20", "x\ny"}, {"B", false, "12", ""}, {"", false, "", ""}};
  for (const Row& row : rows) {
    const QString name = QString::fromUtf8(row.name);
    EXPECT_EQ(edit->text(), name);
    EXPECT_EQ(label->text(), name);
    EXPECT_EQ(combo->currentText(), name);
    EXPECT_EQ(check->isChecked(), row.checked) << row.name;
    // The number is read from the inner line edit because value() is always an integer and could
    // not tell a null field from a number.
    EXPECT_EQ(spin->findChild<QLineEdit*>()->text(), QString::fromUtf8(row.count)) << row.name;
    EXPECT_EQ(memo->toPlainText(), QString::fromUtf8(row.note));
    t.data.Next();
  }
  EXPECT_EQ(t.data.State(), ds::dsBrowse) << "showing never starts an edit";
  EXPECT_FALSE(t.data.Modified());
}

TEST(DataControlsQt, DisplayTextWhileBrowsingTextWhileEditing) {
  DataControlsTable t;
  auto& anzahl = t.data.FieldByName("Anzahl");
  // The format applies to browsing only: 20 shows as "20 Stk", while an editor needs the bare "20"
  // to type into.
  anzahl.DisplayFormat = "0 Stk";
  auto label = DataControlsBind<station::DbLabel>(t, "Anzahl");
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Anzahl");
  EXPECT_EQ(label->text(), QStringLiteral("20 Stk"));
  EXPECT_EQ(edit->text(), QStringLiteral("20 Stk"));
  // No field changes here, so the line edit must react to the change of state alone, and Cancel()
  // must bring the formatted text back.
  t.data.Edit();
  EXPECT_EQ(edit->text(), QStringLiteral("20"));
  t.data.Cancel();
  EXPECT_EQ(edit->text(), QStringLiteral("20 Stk"));
}

TEST(DataControlsQt, UserChangesWriteAndStartAnEdit) {
  DataControlsTable t;
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Name");
  edit->setFocus();
  // With the old text selected, the first key replaces A\xB5 instead of adding to it.
  edit->selectAll();
  QTest::keyClicks(edit.get(), QStringLiteral("N"));
  // The umlaut is sent as a key event that carries its own text, and the line edit inserts that
  // text. The field must then hold the single byte E4, not the UTF-8 pair C3 A4.
  QKeyEvent umlaut(QEvent::KeyPress, Qt::Key_unknown, Qt::NoModifier, QString::fromUtf8("\xC3\xA4"));
  QApplication::sendEvent(edit.get(), &umlaut);
  EXPECT_EQ(t.data.State(), ds::dsEdit);
  EXPECT_EQ(t.data.FieldByName("Name").AsString(), "N\xE4");
  EXPECT_EQ(edit->text(), QString::fromUtf8("N\xC3\xA4"));
  t.data.Post();
  EXPECT_EQ(edit->text(), QString::fromUtf8("N\xC3\xA4"));

  auto memo = DataControlsBind<station::DbMemo>(t, "Notiz");
  memo->moveCursor(QTextCursor::End);
  // The Post() above ended the first edit, so this key must start a new one.
  QTest::keyClick(memo.get(), Qt::Key_Return);
  QTest::keyClicks(memo.get(), QStringLiteral("z"));
  // Line ends go back as CR LF, both the one just typed and the one that was stored before and
  // shown as LF.
  EXPECT_EQ(t.data.FieldByName("Notiz").AsString(), "x\r\ny\r\nz");

  auto spin = DataControlsBind<station::DbSpinBox>(t, "Anzahl");
  // The range has to include both 20 and 21, or the step could not give the expected value.
  spin->setRange(0, 100);
  spin->stepBy(1);
  EXPECT_EQ(t.data.FieldByName("Anzahl").AsInteger(), 21);

  auto combo = DataControlsBind<station::DbComboBox>(t, "Name");
  combo->addItems({QStringLiteral("Eins"), QStringLiteral("Zwei")});
  // Qt emits activated() only for a user's choice, so setCurrentIndex() must leave the field at
  // "N\xE4". The signal is then emitted by hand to stand for the user picking item 1, "Zwei".
  combo->setCurrentIndex(1);
  EXPECT_EQ(t.data.FieldByName("Name").AsString(), "N\xE4") << "a programmatic pick writes nothing";
  emit combo->activated(1);
  EXPECT_EQ(t.data.FieldByName("Name").AsString(), "Zwei");
  EXPECT_EQ(combo->currentText(), QStringLiteral("Zwei"));
  t.data.Post();
  EXPECT_EQ(t.data.FieldByName("Name").AsString(), "Zwei");
}

TEST(DataControlsQt, AutoEditOffRefusesInput) {
  DataControlsTable t;
  t.source.AutoEdit = false;
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Name");
  auto check = DataControlsBind<station::DbCheckBox>(t, "Flag");
  auto spin = DataControlsBind<station::DbSpinBox>(t, "Anzahl");
  spin->setRange(0, 100);
  QTest::keyClicks(edit.get(), QStringLiteral("x"));
  // A click toggles a check box by itself, so a refused click must also set the box back to the
  // field's "1". The same holds for the spin box, which must return to 20.
  check->click();
  spin->stepBy(1);
  EXPECT_EQ(t.data.State(), ds::dsBrowse);
  EXPECT_EQ(edit->text(), QString::fromUtf8("A\xC2\xB5"));
  EXPECT_TRUE(check->isChecked());
  EXPECT_EQ(spin->value(), 20);
  EXPECT_EQ(t.data.FieldByName("Name").AsString(), "A\xB5");

  // Once the dataset edits, the same input is taken.
  t.data.Edit();
  // The stored "0" also shows that the refused click left the box checked: from an unchecked box
  // this click would have stored "1".
  check->click();
  EXPECT_EQ(t.data.FieldByName("Flag").AsString(), "0");
}

TEST(DataControlsQt, CheckBoxStoresOneAndZero) {
  struct CheckCase {
    int record;            // 0-based
    bool checkedBefore;
    const char* stored;    // after one click
  };
  // Record 0 goes from "1" to "0", record 1 from "0" to "1", and the null of record 2 counts as
  // unchecked, so its first click stores "1".
  const CheckCase cases[] = {{0, true, "0"}, {1, false, "1"}, {2, false, "1"}};
  for (const CheckCase& c : cases) {
    // A new table for each case makes sure that dsEdit below comes from this one click.
    DataControlsTable t;
    t.data.MoveBy(c.record);
    auto check = DataControlsBind<station::DbCheckBox>(t, "Flag");
    EXPECT_EQ(check->isChecked(), c.checkedBefore) << c.record;
    check->click();
    EXPECT_EQ(t.data.FieldByName("Flag").AsString(), c.stored) << c.record;
    EXPECT_EQ(t.data.State(), ds::dsEdit);
  }
}

TEST(DataControlsQt, ReadOnlyFieldRefusesInput) {
  DataControlsTable t;
  // The source still allows edits here, so the refusal rests on the field alone.
  t.data.FieldByName("Name").ReadOnly = true;
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Name");
  QTest::keyClicks(edit.get(), QStringLiteral("x"));
  EXPECT_EQ(t.data.State(), ds::dsBrowse);
  EXPECT_EQ(edit->text(), QString::fromUtf8("A\xC2\xB5"));
}

TEST(DataControlsQt, ClosedDatasetShowsNothing) {
  DataControlsTable t;
  auto edit = DataControlsBind<station::DbLineEdit>(t, "Name");
  auto check = DataControlsBind<station::DbCheckBox>(t, "Flag");
  // The controls have shown A\xB5 and a checked box by now, so closing must clear both. Keys typed
  // afterwards must leave no text behind, as there is no record to take them.
  t.data.Close();
  EXPECT_EQ(edit->text(), QString());
  EXPECT_FALSE(check->isChecked());
  QTest::keyClicks(edit.get(), QStringLiteral("x"));
  EXPECT_EQ(edit->text(), QString());
}

}  // namespace
