// The order editor on a program folder with both databases: the edge cases
// of regulation, units and closing in one table, driven through the
// controls as a user does (clicks, picks, typing, leaving an edit); a
// duplicate key, a cancelled new order, small values through seconds, the
// settings' bad input, and a screenshot of a new order.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPixmap>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "app/core/station_fixture.h"
#include "app/models/db_check_box_qt.h"
#include "app/models/db_combo_box_qt.h"
#include "app/models/db_double_spin_box_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/widgets/fo_edit_auftrag_qt.h"
#include "kxlib/settings/settings.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/format_settings.h"
#include "rtl/rtl_state.h"

namespace {

using station::TFoEditAuftrag;

// Drives the order editor through its own controls over a real data module, then checks the
// order's fields, the state of the controls and the messages recorded by the ui. The fixture
// creates the module on first use and opens the editor on a new or an existing order; the short
// readers then look at whichever order is current in the module. Tests therefore open the module
// first, act on the editor, and select an order again by its key before reading what was stored.
// Typing and picking also send the signals that a real user's action would cause.
class FoEditAuftragQt : public apptest::StationTest {
 protected:
  // The editor works on the module's data, so it is destroyed before the base class tears down its
  // part.
  void TearDown() override {
    editor.reset();
    apptest::StationTest::TearDown();
  }
  // The data module over both databases.
  station::Tkxdm& Module() {
    // Only the first call builds the databases and starts the module. Later calls return the same
    // one, so orders saved by one row of a table test are still there for the next.
    if (!module) {
      MakeBoth();
      Start();
    }
    return *module;
  }
  // The editor on a freshly inserted order with the defaults, shown and active.
  TFoEditAuftrag& NewOrder() {
    station::Tkxdm& m = Module();
    // The order matters: the dataset is already inserting when the editor is built, and the
    // defaults are in the record before the editor is shown.
    m.Auftraege.Append();
    editor = std::make_unique<TFoEditAuftrag>();
    editor->NeuerAuftragVorbelegen();
    return Shown();
  }
  // The editor on the current order, shown and active.
  TFoEditAuftrag& CurrentOrder() {
    editor = std::make_unique<TFoEditAuftrag>();
    return Shown();
  }
  TFoEditAuftrag& Shown() {
    editor->show();
    // Waits at most 200 rounds of 5 ms, about a second, for the window to become active; the focus
    // checks in the tests depend on that. A failure here is recorded, but the test goes on.
    for (int i = 0; i < 200 && !editor->isActiveWindow(); ++i) kxtest::RunEvents(5);
    EXPECT_TRUE(editor->isActiveWindow());
    EXPECT_FALSE(editor->Aktualisierung);
    return *editor;
  }

  // Uses the module pointer directly and does not create it, so Module(), NewOrder() or a setup
  // that calls Module() must have run before this and the three readers below.
  ds::TDataSet& A() { return module->Auftraege; }
  double F(const char* name) { return A().FieldByName(name).AsFloat(); }
  int I(const char* name) { return A().FieldByName(name).AsInteger(); }
  std::string S(const char* name) { return A().FieldByName(name).AsString(); }
  std::string LastLine() const { return ui->lines.empty() ? std::string() : ui->lines.back(); }

  // The user's actions.
  static void Pick(station::DbComboBox* list, const char* cp1252) {
    // A text missing from the list fails the test but leaves only this helper; the caller's next
    // lines still run.
    const int index = list->findText(kx::ToQ(cp1252));
    ASSERT_GE(index, 0) << cp1252;
    list->setCurrentIndex(index);
    // Qt sends activated() for a user's choice only, not for setCurrentIndex(), so it is emitted
    // by hand to make the pick count as the user's.
    Q_EMIT list->activated(index);
  }
  // Clears the text and types into the list's line edit, so the unit need not be an entry of the
  // list. The keys arrive singly: for "MS" the editor meets an empty text and the "M" before the
  // whole unit.
  static void TypeUnit(station::DbComboBox* list, const char* cp1252) {
    list->lineEdit()->selectAll();
    QTest::keyClick(list->lineEdit(), Qt::Key_Backspace);
    QTest::keyClicks(list->lineEdit(), kx::ToQ(cp1252));
  }
  // Types a number with the program's separator and leaves the edit.
  static void TypeNumber(station::DbDoubleSpinBox* edit, const std::string& dotted) {
    std::string text = dotted;
    // Tests write numbers with a dot; with a comma as separator "0.5" is typed as "0,5".
    for (char& c : text)
      if (c == '.') c = rtl::GlobalFormatSettings().DecimalSeparator;
    QLineEdit* line = edit->findChild<QLineEdit*>();
    line->selectAll();
    QTest::keyClick(line, Qt::Key_Backspace);
    QTest::keyClicks(line, QString::fromStdString(text));
    // The focus does not move here, so the signal that normally follows from leaving the edit is
    // sent by hand. The editor's checks and copying of values hang on it.
    Q_EMIT edit->editingFinished();
  }
  // The first key replaces the selected text. An empty text sends no key and would leave the old
  // content standing.
  static void TypeText(QLineEdit* edit, const char* text) {
    edit->selectAll();
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }

  std::unique_ptr<TFoEditAuftrag> editor;
};

// One row of the table test. Setup runs before the editor exists, Act once it is shown; the test's
// loop closes an editor that Act leaves open.
struct EditAuftragCase {
  const char* Name;
  // Makes and selects the order the editor opens on; none: a new order.
  std::function<void()> Setup;
  // The user's actions and their checks, the editor open and active.
  std::function<void(TFoEditAuftrag&)> Act;
};

TEST_F(FoEditAuftragQt, RegulationUnitsAndClosingEdgeCases) {
  // The literal is split after \xFC where a "b" or "f" follows, because a hex escape swallows
  // every hex digit after it. In "f\xFCr" the "r" is no hex digit, so no split is needed.
  const QString stepText = kx::ToQ("Bitte \xFC" "berpr\xFC" "fen Sie die Einstellung f\xFCr die Schrittweite.");
  const auto withShots = [this](const char* nr, int shots, std::optional<int> abgeschlossen) {
    // Captures by copy: the returned function runs from the table, long after this call's
    // parameters are gone.
    return [=, this] {
      std::vector<std::pair<std::string, rtl::Variant>> fields = {{"AnzahlPrueflinge", rtl::Variant(20)}};
      // Without a value the field is not passed at all, which differs from storing 0.
      if (abgeschlossen) fields.emplace_back("Abgeschlossen", rtl::Variant(*abgeschlossen));
      AddOrder(Module(), nr, "1", fields);
      for (int s = 1; s <= shots; ++s) AddShot(*module, s, 1.0, 1, 1);
      ASSERT_TRUE(GotoOrder(*module, nr, "1"));
    };
  };
  // Expects an order with shots to have its regulation and key locked, and its Abgeschlossen flag
  // worked out from the shots even when the user cancels: 20 shots of 20 give 1, while 12 of 20
  // give 0 although the flag was stored as 1.
  const auto closedAfterCancel = [this](const char* nr, int expected) {
    return [=, this](TFoEditAuftrag& e) {
      EXPECT_FALSE(e.Regelparameter->isEnabled());
      EXPECT_FALSE(e.PanelRegelung->isEnabled());
      EXPECT_FALSE(e.EditAuftragsnr->isEnabled());
      EXPECT_FALSE(e.Editauftragsuffix->isEnabled());
      e.BtnAbbrechen->click();
      EXPECT_FALSE(e.isVisible());
      EXPECT_EQ(A().State(), ds::dsBrowse);
      ASSERT_TRUE(GotoOrder(*module, nr, "1"));
      EXPECT_EQ(I("Abgeschlossen"), expected);
    };
  };
  // The rows share one module and run in this order. Their functions refer to locals of this test,
  // which is fine as the loop below runs them before it returns.
  const std::vector<EditAuftragCase> cases = {
      {"defaults", nullptr,
       [&](TFoEditAuftrag& e) {
         EXPECT_EQ(S("RegelungText"), "Z\xFCndspannung (V)");
         EXPECT_EQ(S("RegelungSpannungEinheitT"), "V");
         EXPECT_TRUE(e.Editregelungspannung->isChecked());
         EXPECT_FALSE(e.EditRegelungstrom->isChecked());
         EXPECT_FALSE(e.EditRegelungZeit->isChecked());
         // The regulated quantity's default value is locked because it follows the start value.
         // The unregulated current shows its "Auto" label in place of an edit. isHidden() is
         // asked, not isVisible(), as it tells an explicitly hidden control from one whose parent
         // is not showing.
         EXPECT_FALSE(e.EditDefaultwertSpannung->isEnabled());
         EXPECT_TRUE(e.EditDefaultwertStrom->isHidden());
         EXPECT_FALSE(e.Autostrom->isHidden());
         EXPECT_TRUE(e.Autospannung->isHidden());
         EXPECT_FALSE(e.EditKapazitaet->isHidden());
         EXPECT_EQ(e.Lschrittweite->text(), QStringLiteral("V"));
         EXPECT_DOUBLE_EQ(e.editstartwert->Minimum(), 0.000001);
         EXPECT_DOUBLE_EQ(e.EditDefaultwertStrom->Maximum(), 0.01);  // 10 mA in A
         EXPECT_EQ(e.EditAnzahlPrueflinge->minimum(), 1);
         EXPECT_EQ(e.EditRundown_Gruppengroesse->minimum(), 0);
       }},
      {"temperature, then step checked before closing", nullptr,
       [&](TFoEditAuftrag& e) {
         TypeText(e.EditAuftragsnr, "T1");
         // OK checks the temperature before the step. Each refusal gives its notice, keeps the
         // editor open and puts the focus on the entry at fault, so the two are met one after the
         // other.
         e.BtnOK->click();
         EXPECT_EQ(LastLine(), "notice: Bitte eine Temperatur eingeben.");
         EXPECT_TRUE(e.isVisible());
         EXPECT_TRUE(e.EditTemperatur->hasFocus());
         TypeText(e.EditTemperatur, "20");
         e.BtnOK->click();
         EXPECT_EQ(kx::ToQ(LastLine()), QStringLiteral("notice: ") + stepText);
         EXPECT_TRUE(e.isVisible());
         EXPECT_TRUE(e.editschrittweite->hasFocus());
         TypeNumber(e.editschrittweite, "0.5");
         e.BtnOK->click();
         EXPECT_FALSE(e.isVisible());
         EXPECT_EQ(e.result(), QDialog::Accepted);
         // The suffix was never typed: "1" comes from the new order's defaults.
         ASSERT_TRUE(GotoOrder(*module, "T1", "1"));
         EXPECT_DOUBLE_EQ(F("Schrittweite"), 0.5);
         EXPECT_EQ(S("Temperatur"), "20");
       }},
      {"time unit ms to us and back, not regulated", nullptr,
       [&](TFoEditAuftrag& e) {
         // The factor counts microseconds per unit, and values are multiplied by old factor over
         // new: 1 ms becomes 1 * 1000 / 1 = 1000. The limits convert too, the lower one from 0.02
         // ms to 20. All this holds for a time that is not being regulated.
         Pick(e.EditRegelungZeitEinheitT, "\xB5s");
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 1000);
         EXPECT_DOUBLE_EQ(F("MaximaleImpulsdauer"), 10000);
         EXPECT_EQ(I("RegelungZeitEinheit"), 1);
         EXPECT_DOUBLE_EQ(e.EditDefaultwertZeit->Minimum(), 20);
         EXPECT_DOUBLE_EQ(e.EditMaximaleImpulsdauer->Maximum(), 500000000);
         Pick(e.EditRegelungZeitEinheitT, "ms");
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 1);
         EXPECT_DOUBLE_EQ(F("MaximaleImpulsdauer"), 10);
         EXPECT_DOUBLE_EQ(e.EditDefaultwertZeit->Minimum(), 0.02);
         EXPECT_EQ(I("RegelungSpannung"), 1);
       }},
      {"regulated current A to mA", nullptr,
       [&](TFoEditAuftrag& e) {
         e.EditRegelungstrom->click();
         EXPECT_TRUE(e.EditRegelungstrom->isChecked());
         // Beyond the 10 mA bound that typing keeps: a control script's values.
         A().FieldByName("Startwert").SetAsFloat(0.25);
         A().FieldByName("Schrittweite").SetAsFloat(0.05);
         Q_EMIT e.editstartwert->editingFinished();  // leaving the start value
         EXPECT_DOUBLE_EQ(F("DefaultwertStrom"), 0.25);
         TypeNumber(e.editschrittweite, "0.5");
         EXPECT_DOUBLE_EQ(F("Schrittweite"), 0.05);  // typing beyond the bound is refused
         // rfind with position 0 matches at the start only, so this is a test for the prefix; the
         // limits in the message stay open.
         EXPECT_EQ(LastLine().rfind("error: Wert muss zwischen ", 0), 0u) << LastLine();
         A().FieldByName("Schrittweite").SetAsFloat(0.05);
         Pick(e.EditRegelungStromEinheitT, "mA");
         // A change of unit converts stored values without applying the typing bound: 0.25 A
         // becomes 250 mA although typing stops at 10 mA. The default value, copied from the start
         // value before, converts along with it.
         EXPECT_DOUBLE_EQ(F("Startwert"), 250);
         EXPECT_DOUBLE_EQ(F("Schrittweite"), 50);
         EXPECT_DOUBLE_EQ(F("DefaultwertStrom"), 250);
         EXPECT_EQ(S("RegelungText"), "Z\xFCndstrom (mA)");
         EXPECT_FALSE(e.EditDefaultwertStrom->isEnabled());
         EXPECT_TRUE(e.EditDefaultwertSpannung->isHidden());
         EXPECT_FALSE(e.Autospannung->isHidden());
         EXPECT_EQ(e.Lschrittweite->text(), QStringLiteral("mA"));
       }},
      {"a new selection starts at the lower bound", nullptr,
       [&](TFoEditAuftrag& e) {
         e.EditRegelungZeit->click();
         EXPECT_DOUBLE_EQ(F("Startwert"), 0.02);  // 20 us in ms
         EXPECT_TRUE(e.EditDefaultwertSpannung->isHidden());  // a current-controlled device by default
         EXPECT_FALSE(e.Autospannung->isHidden());
         EXPECT_FALSE(e.EditDefaultwertStrom->isHidden());
         EXPECT_TRUE(e.EditKapazitaet->isHidden());
         // Choosing one quantity releases the others, so exactly one of the three fields is 1.
         // Start value and step fall back to the lower bound of the new quantity.
         e.Editregelungspannung->click();
         EXPECT_EQ(I("RegelungZeit"), 0);
         EXPECT_EQ(I("RegelungStrom"), 0);
         EXPECT_EQ(I("RegelungSpannung"), 1);
         EXPECT_FALSE(e.EditRegelungZeit->isChecked());
         EXPECT_TRUE(e.Editregelungspannung->isChecked());
         EXPECT_DOUBLE_EQ(F("Startwert"), 0.000001);
         EXPECT_DOUBLE_EQ(F("Schrittweite"), 0.000001);
         TypeText(e.EditAuftragsnr, "T2");
         TypeText(e.EditTemperatur, "20");
         e.BtnOK->click();
         // A step still at the lower bound that the selection put there does not count as entered,
         // so OK refuses it.
         EXPECT_EQ(kx::ToQ(LastLine()), QStringLiteral("notice: ") + stepText);
         EXPECT_TRUE(e.isVisible());
       }},
      {"the regulated box ticked again", nullptr,
       [&](TFoEditAuftrag& e) {
         TypeNumber(e.editstartwert, "1.5");
         TypeNumber(e.editschrittweite, "0.1");
         // The click would untick the box, leaving nothing regulated. The editor keeps it ticked
         // and, unlike a change to another quantity, leaves the start value and step as typed.
         e.Editregelungspannung->click();
         EXPECT_TRUE(e.Editregelungspannung->isChecked());
         EXPECT_EQ(I("RegelungSpannung"), 1);
         EXPECT_DOUBLE_EQ(F("Startwert"), 1.5);
         EXPECT_DOUBLE_EQ(F("Schrittweite"), 0.1);
         EXPECT_DOUBLE_EQ(F("DefaultwertSpannung"), 1.5);
       }},
      {"capacitor test hidden and unticked", nullptr,
       [&](TFoEditAuftrag& e) {
         // The capacitor test goes with a regulated voltage only. Switching to current must clear
         // the stored field as well as hide the box, or the order would keep a setting the user
         // can no longer see.
         e.EditRegelungKondensator->click();
         EXPECT_EQ(I("RegelungKondensator"), 1);
         e.EditRegelungstrom->click();
         EXPECT_TRUE(e.EditRegelungKondensator->isHidden());
         EXPECT_FALSE(e.EditRegelungKondensator->isChecked());
         EXPECT_EQ(I("RegelungKondensator"), 0);
         EXPECT_TRUE(e.EditKapazitaet->isHidden());
         EXPECT_TRUE(e.LabelRegelungKondensator->isHidden());
       }},
      {"20 of 20 shots", withShots("Full", 20, std::nullopt), closedAfterCancel("Full", 1)},
      {"12 shots after a script set 1", withShots("Part", 12, 1), closedAfterCancel("Part", 0)},
      {"a missing factor counts as its unit text's",
       [this] {
         // No RegelungZeitEinheit is given, so the old factor has to come from the text "ms", that
         // is 1000: 2 ms become 2 * 1000 / 1 = 2000.
         AddOrder(Module(), "NoFactor", "1",
                  {{"RegelungSpannung", rtl::Variant(1)}, {"RegelungSpannungEinheitT", rtl::Variant(std::string("V"))},
                   {"RegelungZeitEinheitT", rtl::Variant(std::string("ms"))}, {"DefaultwertZeit", rtl::Variant(2.0)}});
         ASSERT_TRUE(GotoOrder(*module, "NoFactor", "1"));
         ASSERT_TRUE(A().FieldByName("RegelungZeitEinheit").IsNull());
       },
       [&](TFoEditAuftrag& e) {
         Pick(e.EditRegelungZeitEinheitT, "\xB5s");
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 2000);
         EXPECT_EQ(I("RegelungZeitEinheit"), 1);
       }},
      {"unit texts fold ASCII letters", nullptr,
       [&](TFoEditAuftrag& e) {
         TypeUnit(e.EditRegelungZeitEinheitT, "MS");
         EXPECT_EQ(I("RegelungZeitEinheit"), 1000);
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 1);
         // The text is stored as typed, with the capital S; only the comparison that finds the
         // factor ignores the case.
         TypeUnit(e.EditRegelungZeitEinheitT, "\xB5S");
         EXPECT_EQ(S("RegelungZeitEinheitT"), "\xB5S");
         EXPECT_EQ(I("RegelungZeitEinheit"), 1);
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 1000);
         // "us" is not a known time unit and falls back to the factor 1000000, that of seconds:
         // 1000 * 1 / 1000000 = 0.001. For current and voltage an unknown text gives 1000, and the
         // regulation text shows it unchanged.
         TypeUnit(e.EditRegelungZeitEinheitT, "us");
         EXPECT_EQ(I("RegelungZeitEinheit"), 1000000);
         EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 0.001);
         TypeUnit(e.EditRegelungStromEinheitT, "us");
         EXPECT_EQ(I("RegelungStromEinheit"), 1000);
         TypeUnit(e.EditRegelungSpannungEinheitT, "us");
         EXPECT_EQ(I("RegelungSpannungEinheit"), 1000);
         EXPECT_EQ(S("RegelungText"), "Z\xFCndspannung (us)");
       }},
  };
  for (const EditAuftragCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // An empty Setup stands for a new order. A failed ASSERT inside Setup or Act leaves just that
    // function, so the steps below still run.
    if (c.Setup) {
      c.Setup();
      CurrentOrder();
    } else {
      NewOrder();
    }
    c.Act(*editor);
    // Rejecting an editor left open takes back its pending order. The dataset must be browsing
    // again, since the next row appends or selects on the same table.
    if (editor->isVisible()) editor->reject();
    EXPECT_EQ(A().State(), ds::dsBrowse);
    editor.reset();
  }
}

TEST_F(FoEditAuftragQt, DuplicateKeyKeepsTheEditorOpenWithTheTypedOrder) {
  station::Tkxdm& m = Module();
  AddOrder(m, "A", "1");
  AddShot(m, 1, 1.0, 1, 1);  // the shots follow the typed key: they must not lock it
  m.Auftraege.Append();
  editor = std::make_unique<TFoEditAuftrag>();
  editor->NeuerAuftragVorbelegen();
  bool stayedOpen = false;
  bool keyEditable = false;
  bool numberFocused = false;
  std::string message;
  // Set up before exec(), which does not return until the editor closes; the steps run inside its
  // event loop. They note what they saw in the flags above, and the checks follow after exec().
  kxtest::OnModal([&](QDialog*) {
    TypeText(editor->EditAuftragsnr, "a");  // the key index ignores case
    TypeText(editor->EditTemperatur, "20");
    TypeText(editor->EditObject, "typed");
    TypeNumber(editor->editschrittweite, "0.5");
    // The count taken here proves that the refused OK gave one message and no more; otherwise the
    // message stays empty and its check fails.
    const std::size_t before = ui->lines.size();
    editor->BtnOK->click();
    kxtest::RunEvents(20);  // the editor is activated again after the message
    stayedOpen = editor->isVisible() && A().State() == ds::dsInsert && S("Object") == "typed";
    keyEditable = editor->EditAuftragsnr->isEnabled() && editor->Editauftragsuffix->isEnabled() &&
                  editor->PanelRegelung->isEnabled();
    numberFocused = editor->focusWidget() == editor->EditAuftragsnr;
    if (ui->lines.size() == before + 1) message = LastLine();
    // Changing only the number is enough to get through: the rest of the typed order is still in
    // the record. Together with "A" this makes two orders.
    TypeText(editor->EditAuftragsnr, "B");
    editor->BtnOK->click();
  });
  EXPECT_EQ(editor->exec(), QDialog::Accepted);
  EXPECT_TRUE(stayedOpen);
  EXPECT_TRUE(keyEditable);
  EXPECT_TRUE(numberFocused);
  EXPECT_EQ(message, "notice: Ein Auftrag a/1 existiert bereits.");
  EXPECT_EQ(A().RecordCount(), 2);
  ASSERT_TRUE(GotoOrder(m, "B", "1"));
  EXPECT_EQ(S("Object"), "typed");
}

TEST_F(FoEditAuftragQt, AValueOutOfItsRangeIsRefusedAndKeepsTheFocus) {
  TFoEditAuftrag& e = NewOrder();
  const double before = F("XMax_Test");
  const double maximum = e.EditXMax_Test->Maximum();
  ASSERT_LT(maximum, 1e6);
  // Opening the editor may have left lines behind; after this the refusal's message must be the
  // only one.
  ui->lines.clear();
  QLineEdit* line = e.EditXMax_Test->findChild<QLineEdit*>();
  e.EditXMax_Test->setFocus();
  line->selectAll();
  // The cast drops any fraction, so adding 2 ends more than 1 above the bound: a maximum of 10.5
  // gives 12. Whole digits also avoid the decimal separator.
  QTest::keyClicks(line, QString::number(static_cast<long long>(maximum) + 2));
  // Here the focus really moves, unlike in TypeNumber, because the test is about the refused entry
  // getting it back. The events run afterwards give that time to happen.
  e.EditTemperatur->setFocus();  // leaving the entry ends the edit
  kxtest::RunEvents(20);
  EXPECT_DOUBLE_EQ(F("XMax_Test"), before);
  ASSERT_EQ(ui->lines.size(), 1u);
  const std::string& message = ui->lines.front();
  EXPECT_EQ(message.rfind("error: Wert muss zwischen ", 0), 0u) << message;
  EXPECT_EQ(message.find('E'), std::string::npos) << message;  // fixed notation
  EXPECT_TRUE(e.EditXMax_Test->hasFocus()) << message;
  e.BtnAbbrechen->click();
}

TEST_F(FoEditAuftragQt, CancelledNewOrderLeavesOtherOrdersAlone) {
  // The order is marked closed with no shots out of 20, which working out the flag anew would turn
  // into 0. The 1 found at the end thus shows that cancelling the new order did not touch this
  // one.
  AddOrder(Module(), "Other", "1", {{"AnzahlPrueflinge", rtl::Variant(20)}, {"Abgeschlossen", rtl::Variant(1)}});
  TFoEditAuftrag& e = NewOrder();
  TypeText(e.EditAuftragsnr, "New");
  e.BtnAbbrechen->click();
  EXPECT_EQ(e.result(), QDialog::Rejected);
  EXPECT_EQ(A().State(), ds::dsBrowse);
  EXPECT_EQ(A().RecordCount(), 1);
  ASSERT_TRUE(GotoOrder(*module, "Other", "1"));
  EXPECT_EQ(I("Abgeschlossen"), 1);
}

TEST_F(FoEditAuftragQt, SmallPulseThroughSecondsAndStartLimitsConverted) {
  TFoEditAuftrag& e = NewOrder();
  e.EditRegelungZeit->click();
  Pick(e.EditRegelungZeitEinheitT, "\xB5s");
  TypeNumber(e.editstartwert, "250");
  TypeNumber(e.EditXMin_Test, "100");
  TypeNumber(e.EditXMax_Test, "400");
  EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 250);  // leaving "Start Xmin" copies the start value
  // From microseconds to seconds divides by 1000000: 250 becomes 0.00025 and the limits 100 and
  // 400 become 0.0001 and 0.0004. Going back must give the same numbers, so no digits may be lost
  // on the way.
  Pick(e.EditRegelungZeitEinheitT, "s");
  EXPECT_DOUBLE_EQ(F("Startwert"), 0.00025);
  EXPECT_DOUBLE_EQ(F("DefaultwertZeit"), 0.00025);
  EXPECT_DOUBLE_EQ(F("XMin_Test"), 0.0001);
  EXPECT_DOUBLE_EQ(F("XMax_Test"), 0.0004);
  // The control may hold no value, so this is checked before it is dereferenced.
  ASSERT_TRUE(e.editstartwert->Value());
  EXPECT_DOUBLE_EQ(*e.editstartwert->Value(), 0.00025);
  EXPECT_DOUBLE_EQ(e.editstartwert->Minimum(), 0.00002);
  Pick(e.EditRegelungZeitEinheitT, "\xB5s");
  EXPECT_DOUBLE_EQ(F("Startwert"), 250);
  EXPECT_DOUBLE_EQ(F("XMin_Test"), 100);
  EXPECT_DOUBLE_EQ(F("XMax_Test"), 400);
  EXPECT_EQ(S("RegelungText"), "Impulsdauer (\xB5s)");
}

struct EditAuftragSettingCase {
  const char* Section;
  const char* Key;
  const char* Value;  // nullptr: not set
  std::function<void(TFoEditAuftrag&)> Check;
};

// Each row writes its setting and leaves it in place for the rows after it. The row with
// Feld_Prüfparameter unset must therefore stand before the two that set it, as nothing removes a
// setting again.
TEST_F(FoEditAuftragQt, SettingsBadInputKeepsDefaultsOrGivesEmptyControls) {
  const std::vector<EditAuftragSettingCase> cases = {
      {"SYSTEMPARAMETER", "Max_Widerstand", "viel",
       [](TFoEditAuftrag& e) {
         // "viel" is no number, so the maximum stays at its default of 100, for the lower
         // resistance edit as well.
         EXPECT_DOUBLE_EQ(e.editMaxWiderstand->Maximum(), 100);
         EXPECT_DOUBLE_EQ(e.EditMinWiderstand->Maximum(), 100);
       }},
      {"SYSTEMPARAMETER", "Max_Strom_Wert", "2,5,0",
       [](TFoEditAuftrag& e) { EXPECT_DOUBLE_EQ(e.EditDefaultwertStrom->Maximum(), 10); }},
      {"SYSTEMPARAMETER", "Katalog_Verfahren", "", [](TFoEditAuftrag& e) { EXPECT_EQ(e.EditVerfahren->count(), 0); }},
      {"SYSTEMPARAMETER", "Katalog_Mitarbeiter", "\"Weber, A.\",\"Kern\"",
       [](TFoEditAuftrag& e) {
         // The quotes keep the comma inside a name: two entries, not three.
         ASSERT_EQ(e.EditVerantwortlich->count(), 2);
         EXPECT_EQ(e.EditVerantwortlich->itemText(0), QStringLiteral("Weber, A."));
       }},
      {"Programm", "Feld_Pr\xFC" "fparameter", nullptr,
       [](TFoEditAuftrag& e) {
         EXPECT_TRUE(e.LabelPruefparameter->isHidden());
         EXPECT_TRUE(e.EditPruefparameter->isHidden());
       }},
      {"Programm", "Feld_Pr\xFC" "fparameter", "",
       [](TFoEditAuftrag& e) {
         // A setting that is present but empty still shows the edit, under a blank label; only a
         // missing one hides both.
         EXPECT_TRUE(e.LabelPruefparameter->text().isEmpty());
         EXPECT_FALSE(e.EditPruefparameter->isHidden());
       }},
      {"Programm", "Feld_Pr\xFC" "fparameter", "Charge",
       [](TFoEditAuftrag& e) {
         EXPECT_EQ(e.LabelPruefparameter->text(), QStringLiteral("Charge"));
         EXPECT_FALSE(e.LabelPruefparameter->isHidden());
       }},
  };
  Module();
  kx::openKXSIni();
  for (const EditAuftragSettingCase& c : cases) {
    SCOPED_TRACE(std::string(c.Key) + "=" + (c.Value ? c.Value : "(unset)"));
    if (c.Value != nullptr) {
      ASSERT_TRUE(kx::WriteKXSIniSTring(c.Section, c.Key, c.Value));
    }
    // Built anew for each row because the settings are read during construction; the checks follow
    // without the editor ever being shown.
    TFoEditAuftrag e;
    c.Check(e);
  }
}

TEST_F(FoEditAuftragQt, NewOrderFormAndScreenshot) {
  TFoEditAuftrag& e = NewOrder();
  EXPECT_EQ(e.objectName(), QStringLiteral("FoEditAuftrag"));
  EXPECT_EQ(e.windowTitle(), QStringLiteral("FoEditAuftrag"));
  EXPECT_EQ(e.size(), QSize(620, 900));
  EXPECT_TRUE(e.isModal());
  // Looks the controls up by object name, so renaming one in the editor fails here with that name,
  // and the loop goes on to the others.
  for (const char* name : {"EditAuftragsnr", "Editauftragsuffix", "EditMethode", "EditBerechnung", "EditVerfahren",
                           "EditReport", "EditVerantwortlich", "EditPruefparameter", "EditRegelungZeit",
                           "EditRegelungstrom", "Editregelungspannung", "EditRegelungZeitEinheitT",
                           "EditRegelungStromEinheitT", "EditRegelungSpannungEinheitT", "EditDefaultwertZeit",
                           "EditDefaultwertStrom", "EditDefaultwertSpannung", "Autostrom", "Autospannung",
                           "EditMaximaleImpulsdauer", "EditRegelungKondensator", "EditKapazitaet",
                           "LabelRegelungKondensator", "EditMinWiderstand", "editMaxWiderstand", "Lschrittweite",
                           "editstartwert", "editschrittweite", "EditTemperatur", "Regelparameter"})
    EXPECT_NE(e.findChild<QWidget*>(QLatin1String(name)), nullptr) << name;
  // The picture goes beside the folder of the executable. mkpath() also succeeds when the folder
  // is already there, so repeated runs overwrite the old picture.
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QPixmap shot = e.grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/fo_edit_auftrag.png")));
}

}  // namespace
