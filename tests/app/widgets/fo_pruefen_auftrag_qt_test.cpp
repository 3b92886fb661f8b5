// The test frame in the main window over small control scripts: a script
// that is missing, does not compile or raises opens no dialog (and leaves
// no record); the refresh tick's caption, "Auto" placement and start
// buttons (Handeingabe 0 ignores F3); the navigation keys; one manual shot
// stored through F3 whose end routine closes the order, so the results
// frame follows within one tick; Esc, the close and the edit button; a
// screenshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/core/kxdm.h"
#include "app/models/db_label_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/widgets/decimal_edit_qt.h"
#include "app/widgets/fo_handeingabe_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/mainform_fixture_qt_test.h"
#include "app/widgets/vertical_label_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace {

using PruefenFields = std::vector<std::pair<std::string, rtl::Variant>>;

// A preparation that appends shot RecordCount + 1 of the current order and returns true.
constexpr const char* kPruefenAppend =
    "  Messwerte.Append;\n"
    "  Messwerte.FieldByName('Auftragsnr').AsString := Auftraege.FieldByName('Auftragsnr').AsString;\n"
    "  Messwerte.FieldByName('AuftragSuffix').AsString := Auftraege.FieldByName('AuftragSuffix').AsString;\n"
    "  Messwerte.FieldByName('Messwertnr').AsInteger := Messwerte.RecordCount + 1;\n"
    "  Messwerte.FieldByName('Regelparameter').AsFloat := 1.5;\n"
    "  Messwerte.FieldByName('Impulsdauer').AsFloat := 1500;\n"
    "  Messwerte.Post;\n"
    "  Result := True;\n";
// An end routine that closes the order once AnzahlPrueflinge shots are there.
constexpr const char* kPruefenCloseWhenDone =
    "  if Messwerte.RecordCount >= Auftraege.FieldByName('AnzahlPrueflinge').AsInteger then begin\n"
    "    Auftraege.Edit; Auftraege.FieldByName('Abgeschlossen').AsInteger := 1; Auftraege.Post;\n"
    "  end;\n"
    "  Result := True;\n";

// Fixture for the tests of the test frame inside the real main window. Shown comes first in a
// test, since it builds the databases, the data module and the windows that the other helpers
// reach through. After that a test changes data or presses a key, lets the refresh fire, and
// compares the widgets with the order and shot tables. The refresh timer's Enabled state is part
// of what is tested: armed means a redraw is pending, disarmed means it has been done.
class PruefenFrameQt : public mainformtest::MainformTest {
 protected:
  void TearDown() override {
    // Tests install handlers that capture a local vector by reference. Resetting the handler
    // before the base teardown keeps an error raised while closing down from writing into a vector
    // that has already gone.
    station::SetStandardErrorHandler({});
    MainformTest::TearDown();
  }

  // Order 47/A (Methode "T", the given fields) with shots 1..shots, the main
  // window shown, the test frame on the order and its first tick done.
  station::Tkxdm& Shown(const PruefenFields& fields, int shots) {
    // The databases have to exist before Start, because a data module started without them leaves
    // the order table inactive, and AddOrder needs it open.
    MakeBoth();
    station::Tkxdm& dm = Start();
    PruefenFields all{{"Methode", rtl::Variant("T")}, {"RegelungText", rtl::Variant("Impulsdauer [ms]")}};
    // The caller's fields go behind the two defaults, so a test names only the fields it is about.
    all.insert(all.end(), fields.begin(), fields.end());
    AddOrder(dm, "47", "A", all);
    // The values differ from shot to shot so that a wrong record shows up. Shot 4, for example,
    // gets 1.4, 0, 4 and 2.01, and shot 3 gets 1.3, 1, 3 and 2.00.
    for (int n = 1; n <= shots; ++n) AddShot(dm, n, 1.0 + n / 10.0, n % 2, n, 2.0 + (n % 3) / 100.0);
    MakeMain();
    main->resize(1100, 720);
    ShowMain();
    pruefen->PruefenAnzeigen();
    // PruefenAnzeigen leaves the refresh pending. Running the events here lets it fire, so each
    // test starts with a drawn frame and a disarmed timer.
    kxtest::RunEvents(300);
    return dm;
  }
  // Arms the refresh and lets it tick.
  void Tick() {
    // Tests move the cursor or post order fields directly on the data module. Arming the timer by
    // hand makes the frame read those changes without going through a key or button.
    pruefen->Frgrafik()->t1->SetEnabled(true);
    kxtest::RunEvents(300);
  }
  // A key pressed in the main window while a start button has the focus.
  void Press(int key) { kxtest::PressKey(pruefen->BtnAutomessen, key); }
  // Sets order fields and posts.
  static void SetOrder(station::Tkxdm& dm, const PruefenFields& fields) {
    // The fields are written between one Edit and one Post, so the order is stored once with the
    // whole set and is back in browse state before the next tick reads it.
    dm.Auftraege.Edit();
    for (const auto& [name, value] : fields) dm.Auftraege.FieldByName(name).SetAsVariant(value);
    dm.Auftraege.Post();
  }
  // The shot under the table's cursor, which is independent of the number of shots: after Home it
  // is 1 while RecordCount stays at 6.
  static int CurrentShot(station::Tkxdm& dm) { return dm.Messwerte.FieldByName("Messwertnr").AsInteger(); }
  // Writes Steuerung_T.psc with the two routines' bodies (an empty prepare: no file).
  static void WritePruefenScript(const std::string& prepare, const std::string& end = "  Result := True;\n") {
    const std::filesystem::path file = std::filesystem::path(kx::State().Path.Scriptspath) / "Steuerung_T.psc";
    // The old script goes first, so that returning early on an empty prepare really leaves no
    // file, even if an earlier case wrote one.
    std::filesystem::remove(file);
    if (prepare.empty()) return;
    // The scripts folder may not exist yet, and writing the file needs it. The call does nothing
    // if the folder is already there.
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file, "function Messungvorbereiten: Boolean;\nbegin\n" + prepare +
                         "end;\n\nfunction MessreiheBeenden: Boolean;\nbegin\n" + end + "end;\n");
  }
  // The grid row "Auto" stands in (0 current, 1 voltage), -1 while hidden.
  int AutoRow() const {
    // A hidden label still keeps its cell in the grid, so visibility has to be asked first. The
    // row alone could not tell "hidden" from "placed".
    if (!pruefen->AutoLabel->isVisible()) return -1;
    auto* grid = qobject_cast<QGridLayout*>(pruefen->Messbox->layout());
    int row = -1, column = -1, rows = 0, columns = 0;
    grid->getItemPosition(grid->indexOf(pruefen->AutoLabel), &row, &column, &rows, &columns);
    return row;
  }
};

// One way for the preparation to fail. Each case fills either message or box, because a script
// that cannot be found or compiled is reported through the message window, while one that raises
// at run time goes to the standard error handler.
struct PruefenScriptCase {
  const char* name;
  std::string prepare;  // "" for no script file
  const char* message;  // the message window's text ("" for none)
  const char* box;      // the standard error box's text ("" for none)
};

// Runs each failing script through both start keys, F2 and F3, and expects the same outcome: one
// report, no dialog, two shots, and the test frame still shown.
TEST_F(PruefenFrameQt, AScriptThatIsMissingBrokenOrRaisingOpensNoDialogAndLeavesNoRecord) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)}}, 2);
  std::vector<std::string> boxes;
  station::SetStandardErrorHandler([&](const std::string& text) { boxes.push_back(text); });
  const PruefenScriptCase cases[] = {
      {"missing", "", "error: Pruefsteuerung-Script nicht gefunden", ""},
      {"not compiling", "  Result := ;\n",
       "error: Messungprogramm konnte nicht compiliert werden. (Steuerung_T> Messungvorbereiten)<BR>", ""},
      {"appending, then raising", std::string(kPruefenAppend) + "  raise Exception.Create('kaputt');\n", "",
       "kaputt"},
  };
  for (const PruefenScriptCase& c : cases) {
    for (const int key : {Qt::Key_F2, Qt::Key_F3}) {
      SCOPED_TRACE(std::string(c.name) + (key == Qt::Key_F2 ? " F2" : " F3"));
      // The script is written anew for each key, so the second key does not depend on what the
      // first left behind.
      WritePruefenScript(c.prepare);
      mainUi->lines.clear();
      boxes.clear();
      // Disarmed on purpose: if the timer is enabled after the key, the failure path must have
      // armed it.
      pruefen->Frgrafik()->t1->SetEnabled(false);
      RejectModals();
      Press(key);
      // The list holds the dialogs that were turned away while the key was handled. Had one
      // opened, it would have been rejected instead of blocking the test, and would show up here.
      EXPECT_TRUE(StopRejectingModals().isEmpty());
      std::string message;
      // Other lines may be recorded too; only those marked as errors count, and the last one wins.
      for (const std::string& line : mainUi->lines)
        if (line.rfind("error: ", 0) == 0) message = line;
      // Compares just the leading part, so text after the expected start, such as compiler
      // details, may vary. With an empty expectation this compares "" with "" and proves nothing,
      // which is why the next check compares whether a message came at all.
      EXPECT_EQ(message.substr(0, std::string(c.message).size()), c.message);
      EXPECT_EQ(message.empty(), *c.message == '\0');
      ASSERT_EQ(boxes.size(), *c.box == '\0' ? 0u : 1u);
      if (!boxes.empty()) {
        EXPECT_NE(boxes.front().find(c.box), std::string::npos) << boxes.front();
        EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());  // the refresh armed after the clean-up
      }
      // In the raising case the script had already posted shot 3 when it failed, so a count of 2
      // means the record was taken out again. Browse state means no half-finished edit is left
      // either.
      EXPECT_EQ(dm.Messwerte.RecordCount(), 2);
      EXPECT_EQ(dm.Messwerte.State(), ds::dsBrowse);
      EXPECT_EQ(main->ShownFrame(), pruefen.get());
    }
  }
}

// One combination of the three regulation flags with the row in which "Auto" is expected. The
// label stands in place of the edit field of that row, so the row also decides which of the two
// edits is hidden.
struct PruefenAutoCase {
  const char* name;
  int zeit, strom, spannung;
  bool stromSteuerung;
  int autoRow;  // 0 over the current, 1 over the voltage, -1 hidden
};

// Checks what a single refresh writes into the frame. The order is changed between the ticks, and
// the frame itself is never rebuilt.
TEST_F(PruefenFrameQt, TheTickSetsCaptionAutoLabelStartButtonsAndResistanceLine) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)}, {"Widerstanderfassen", rtl::Variant(1)}}, 9);
  // The literal is split after \xFC because "f" is a hexadecimal digit and would otherwise be read
  // as part of the escape.
  EXPECT_EQ(kx::FromQ(main->PanelCaption()), "[Pr\xFC" "fung]");
  EXPECT_EQ(pruefen->Messbox->title(), QStringLiteral("Messung : 9"));  // shown on the last shot
  EXPECT_EQ(pruefen->Frgrafik()->leftlabel->text(), QStringLiteral("Impulsdauer [ms]"));
  EXPECT_FALSE(pruefen->Frgrafik()->t1->Enabled());
  // Moves the cursor off the last shot, so that caption and marker must come from the current
  // record and not from the count of 9.
  ASSERT_TRUE(dm.Messwerte.Locate("Messwertnr", {rtl::Variant(7)}, {}));
  Tick();
  EXPECT_EQ(pruefen->Messbox->title(), QStringLiteral("Messung : 7"));
  EXPECT_TRUE(pruefen->Frgrafik()->MarkerActive());
  EXPECT_EQ(pruefen->Frgrafik()->MarkerValue(), 7.0);
  EXPECT_EQ(pruefen->editdefaultwertzeit->text(), kx::ToQ(dm.Messwerte.FieldByName("Impulsdauer").DisplayText()));

  const PruefenAutoCase cases[] = {
      {"pulse, current set by the program", 1, 0, 0, true, 1},
      {"pulse, voltage set by the program", 1, 0, 0, false, 0},
      {"current", 0, 1, 0, false, 1},
      {"voltage", 0, 0, 1, true, 0},
      {"nothing regulated", 0, 0, 0, true, -1},
  };
  for (const PruefenAutoCase& c : cases) {
    SCOPED_TRACE(c.name);
    // This flag lives on the data module, not in the order. It decides the row only for pulse
    // regulation; in the "current" and "voltage" cases it is set to the value that would give the
    // other row, which shows it is not consulted there.
    dm.StromSteuerung_Bei_ZeitParameter = c.stromSteuerung;
    SetOrder(dm, {{"RegelungZeit", rtl::Variant(c.zeit)},
                  {"RegelungStrom", rtl::Variant(c.strom)},
                  {"RegelungSpannung", rtl::Variant(c.spannung)}});
    Tick();
    EXPECT_EQ(AutoRow(), c.autoRow);
    EXPECT_EQ(pruefen->AutoLabel->text(), QStringLiteral("Auto"));
    // With "Auto" in row 0 the current's edit is hidden, in row 1 the voltage's. With -1 both
    // conditions are true and both edits stay visible.
    EXPECT_EQ(pruefen->editdefaultwertstrom->isVisible(), c.autoRow != 0);
    EXPECT_EQ(pruefen->editdefaultertspannung->isVisible(), c.autoRow != 1);
  }

  // Without resistance capture the line and its label go; Handeingabe 0 (or
  // null) disables the manual start, and F3 then does nothing.
  EXPECT_TRUE(pruefen->Frgrafik()->widerstand->isVisible());
  EXPECT_TRUE(pruefen->BtnHandeingabe->isEnabled());
  for (const rtl::Variant& handeingabe : {rtl::Variant(0), rtl::Variant()}) {
    SetOrder(dm, {{"Handeingabe", handeingabe}, {"Widerstanderfassen", rtl::Variant(0)}});
    Tick();
    EXPECT_FALSE(pruefen->Frgrafik()->widerstand->isVisible());
    EXPECT_FALSE(pruefen->Frgrafik()->rightlabel->isVisible());
    EXPECT_TRUE(pruefen->BtnAutomessen->isEnabled());
    EXPECT_FALSE(pruefen->BtnHandeingabe->isEnabled());
    // A script that would append a shot is in place, so an unchanged count of 9 and an empty
    // message list come from the disabled start and not from a missing script.
    WritePruefenScript(kPruefenAppend);
    mainUi->lines.clear();
    RejectModals();
    Press(Qt::Key_F3);
    EXPECT_TRUE(StopRejectingModals().isEmpty());
    EXPECT_TRUE(mainUi->lines.empty());
    EXPECT_EQ(dm.Messwerte.RecordCount(), 9);
  }
}

// The steps build on each other: each shotAfter is counted from where the previous key left the
// cursor, so the rows cannot be reordered.
struct PruefenMoveCase {
  int key;
  int shotAfter;
};

// From shot 6 the cursor goes 1, 2, 3, 6, 5. The table moves at once, while caption and marker
// follow only with the refresh that the key arms.
TEST_F(PruefenFrameQt, HomeEndLeftRightMoveThroughTheShotsAndArmTheRefresh) {
  station::Tkxdm& dm = Shown({}, 6);
  ASSERT_EQ(CurrentShot(dm), 6);
  const PruefenMoveCase cases[] = {
      {Qt::Key_Home, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3}, {Qt::Key_End, 6}, {Qt::Key_Left, 5}};
  for (const PruefenMoveCase& c : cases) {
    SCOPED_TRACE(c.key);
    // The refresh of the step before must be over, or the armed timer found after the key would
    // prove nothing.
    ASSERT_FALSE(pruefen->Frgrafik()->t1->Enabled());
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    pruefen->FormKeyDown(&press);
    EXPECT_TRUE(press.isAccepted());
    EXPECT_EQ(CurrentShot(dm), c.shotAfter);
    EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
    kxtest::RunEvents(300);
    EXPECT_FALSE(pruefen->Frgrafik()->t1->Enabled());
    EXPECT_EQ(pruefen->Messbox->title(), QStringLiteral("Messung : %1").arg(c.shotAfter));
    EXPECT_EQ(pruefen->Frgrafik()->MarkerValue(), c.shotAfter);
  }
  // Through the main window's key preview as well.
  Press(Qt::Key_Home);
  // Read without running events: the cursor has already moved and the redraw is still pending.
  EXPECT_EQ(CurrentShot(dm), 1);
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  // Other keys are left to the focused control.
  QKeyEvent other(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier);
  pruefen->FormKeyDown(&other);
  // A QKeyEvent starts out accepted, so false means FormKeyDown explicitly passed the key on.
  EXPECT_FALSE(other.isAccepted());
}

// Follows one shot from preparation through the dialog and the end routine to the change of
// frames. Two shots exist and AnzahlPrueflinge is 3, so this one shot makes 3 >= 3 true in the
// script and closes the order.
TEST_F(PruefenFrameQt, AManualShotIsStoredAndTheClosedOrderBringsTheResultsFrameWithinOneTick) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)},
                              {"Widerstanderfassen", rtl::Variant(1)},
                              {"RegelungZeit", rtl::Variant(1)},
                              {"AnzahlPrueflinge", rtl::Variant(3)}},
                             2);
  WritePruefenScript(kPruefenAppend, kPruefenCloseWhenDone);
  QString shownImpulsdauer;
  // Registered before the key is pressed, because F3 does not return until the modal dialog has
  // been closed.
  kxtest::OnModal([&](QDialog* d) {
    auto* dialog = qobject_cast<station::TFoHandeingabe*>(d);
    ASSERT_NE(dialog, nullptr);
    // Copied out for the check below, as the dialog must not be touched once it has closed. The
    // 1500 comes from the record the script prepared.
    shownImpulsdauer = dialog->editdefaultwertzeit->text();
    for (const auto& [edit, text] : {std::pair{dialog->Editzuenderwiderstand, "2.013"},
                                     std::pair{dialog->Editzuendverzoegerung, "0.34"},
                                     std::pair{dialog->Editzuenderwiderstandnachher, "1.5"}}) {
      // The field is emptied first, so the typed digits replace a preset value instead of being
      // added to it.
      edit->setFocus();
      edit->selectAll();
      QTest::keyClick(edit, Qt::Key_Delete);
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    // F3 here belongs to the dialog and sets the result that is later read as Zuendergebnis 1. End
    // then closes the dialog and stores the shot, so it has to come last.
    kxtest::PressKey(dialog->Editzuenderwiderstandnachher, Qt::Key_F3);  // fired
    kxtest::PressKey(dialog->Editzuenderwiderstandnachher, Qt::Key_End);
  });
  Press(Qt::Key_F3);
  EXPECT_EQ(shownImpulsdauer, QStringLiteral("1500"));
  ASSERT_EQ(dm.Messwerte.RecordCount(), 3);
  dm.Messwerte.Last();
  EXPECT_EQ(CurrentShot(dm), 3);
  // The preparation script does not fill Zeit, so a value here shows that the storing step ran.
  EXPECT_FALSE(dm.Messwerte.FieldByName("Zeit").IsNull());
  EXPECT_EQ(dm.Messwerte.FieldByName("Zuendergebnis").AsInteger(), 1);
  EXPECT_DOUBLE_EQ(dm.Messwerte.FieldByName("Zuenderwiderstand").AsFloat(), 2.013);
  EXPECT_DOUBLE_EQ(dm.Messwerte.FieldByName("Zuendverzoegerung").AsFloat(), 0.34);
  EXPECT_DOUBLE_EQ(dm.Messwerte.FieldByName("Zuenderwiderstandnachher").AsFloat(), 1.5);
  EXPECT_EQ(dm.Auftraege.FieldByName("Abgeschlossen").AsInteger(), 1);

  // The hand-over waits for the refresh, which the shot armed.
  EXPECT_EQ(main->ShownFrame(), pruefen.get());
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  kxtest::RunEvents(300);
  EXPECT_EQ(main->ShownFrame(), ergebnis.get());
  EXPECT_EQ(kx::FromQ(main->PanelCaption()), "[Bewertung]");
  EXPECT_FALSE(pruefen->isVisible());
  EXPECT_FALSE(pruefen->BtnAutomessen->isEnabled());
  EXPECT_FALSE(pruefen->BtnHandeingabe->isEnabled());
  // Taken away, the frame's refresh is detached: an armed timer changes nothing.
  pruefen->Frgrafik()->t1->SetEnabled(true);
  kxtest::RunEvents(300);
  // A tick that still reached the frame would have disarmed the timer, as it does in the
  // navigation test.
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  EXPECT_EQ(main->ShownFrame(), ergebnis.get());
}

// The script has already posted shot 3 when the dialog opens, so Esc must remove a stored record
// and not merely cancel an edit.
TEST_F(PruefenFrameQt, CancellingTheManualDialogDropsThePreparedShot) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)}}, 2);
  WritePruefenScript(kPruefenAppend);
  bool opened = false;
  kxtest::OnModal([&](QDialog* d) {
    opened = qobject_cast<station::TFoHandeingabe*>(d) != nullptr;
    kxtest::PressKey(d, Qt::Key_Escape);
  });
  pruefen->BtnHandeingabe->click();
  EXPECT_TRUE(opened);
  EXPECT_EQ(dm.Messwerte.RecordCount(), 2);
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  EXPECT_EQ(main->ShownFrame(), pruefen.get());
}

// A control script that fails at shot 3 names script, routine and line and
// leaves the frame as it was; mended in place, F3 takes shot 3 at once.
TEST_F(PruefenFrameQt, AFailingControlScriptCanBeMendedAndTheSeriesGoesOn) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)}}, 2);
  std::vector<std::string> boxes;
  station::SetStandardErrorHandler([&](const std::string& text) { boxes.push_back(text); });
  // The added line refers to a field the table lacks and runs after the Post, so the failure comes
  // when shot 3 is already in the table.
  WritePruefenScript(std::string(kPruefenAppend) + "  Messwerte.FieldByName('Fehlt').AsInteger := 1;\n");
  RejectModals();
  Press(Qt::Key_F3);
  EXPECT_TRUE(StopRejectingModals().isEmpty()) << "no measuring dialog";
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].rfind("Steuerung_T.psc, Messungvorbereiten, Zeile 11: ", 0), 0u) << boxes[0];
  EXPECT_EQ(dm.Messwerte.RecordCount(), 2) << "the prepared shot dropped";
  EXPECT_EQ(dm.Messwerte.State(), ds::dsBrowse);
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  Tick();
  EXPECT_TRUE(pruefen->BtnHandeingabe->isEnabled());

  // Only the file changes. The frame and the data module stay, so the next F3 must read the script
  // afresh.
  WritePruefenScript(kPruefenAppend);
  kxtest::OnModal([](QDialog* d) {
    auto* dialog = qobject_cast<station::TFoHandeingabe*>(d);
    ASSERT_NE(dialog, nullptr);
    kxtest::PressKey(dialog->Editzuenderwiderstandnachher, Qt::Key_End);
  });
  Press(Qt::Key_F3);
  EXPECT_EQ(boxes.size(), 1u);
  ASSERT_EQ(dm.Messwerte.RecordCount(), 3);
  dm.Messwerte.Last();
  EXPECT_EQ(CurrentShot(dm), 3);
  EXPECT_FALSE(dm.Messwerte.FieldByName("Zeit").IsNull()) << "stored";
}

// PruefenAnzeigen can bring the same frame object back after Esc, so closing hides it without
// destroying it. The second half then takes the button's way out.
TEST_F(PruefenFrameQt, EscAndTheCloseButtonTakeTheFrameAway) {
  Shown({}, 1);
  QKeyEvent esc(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
  pruefen->FormKeyDown(&esc);
  EXPECT_TRUE(esc.isAccepted());
  EXPECT_EQ(main->ShownFrame(), nullptr);
  EXPECT_TRUE(main->PanelCaption().isEmpty());
  pruefen->PruefenAnzeigen();
  EXPECT_EQ(main->ShownFrame(), pruefen.get());
  pruefen->JvBitBtn1->click();
  EXPECT_EQ(main->ShownFrame(), nullptr);
  EXPECT_FALSE(pruefen->isVisible());
}

TEST_F(PruefenFrameQt, TheEditButtonOpensTheOrderEditorAndArmsTheRefresh) {
  Shown({}, 1);
  QString seen;
  kxtest::OnModal([&](QDialog* d) {
    // The name is kept because the dialog is gone when the check runs; it stays empty if no dialog
    // opens. Rejecting shows that the refresh is armed even when the order was not changed.
    seen = d->objectName();
    d->reject();
  });
  pruefen->JvBitBtn2->click();
  EXPECT_EQ(seen, QStringLiteral("FoEditAuftrag"));
  EXPECT_TRUE(pruefen->Frgrafik()->t1->Enabled());
  EXPECT_EQ(main->ShownFrame(), pruefen.get());
}

TEST_F(PruefenFrameQt, Screenshot) {
  station::Tkxdm& dm = Shown({{"Handeingabe", rtl::Variant(1)},
                              {"Widerstanderfassen", rtl::Variant(1)},
                              {"RegelungZeit", rtl::Variant(1)},
                              {"RegelungZeitEinheitT", rtl::Variant("\xB5s")},
                              {"RegelungStromEinheitT", rtl::Variant("mA")},
                              {"RegelungSpannungEinheitT", rtl::Variant("V")}},
                             8);
  // A shot in the middle of the eight, so the picture shows the marker apart from the end of the
  // series.
  ASSERT_TRUE(dm.Messwerte.Locate("Messwertnr", {rtl::Variant(5)}, {}));
  Tick();
  const std::filesystem::path folder =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "test-artifacts";
  // Saving a pixmap does not create folders, so the target has to exist first.
  std::filesystem::create_directories(folder);
  const QPixmap shot = pruefen->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString((folder / "fo_pruefen_auftrag.png").string())));
}

}  // namespace
