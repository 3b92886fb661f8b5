// Every command of the main window's tool bar and menu in one table: what
// it opens or does, whether it asks for the administration right, and which
// frame is shown afterwards (the test frame is shown before each).
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QTest>
#include <filesystem>
#include <functional>
#include <string>

#include "app/qt/standard_error_qt.h"
#include "app/models/db_double_spin_box_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/widgets/fo_edit_auftrag_qt.h"
#include "app/widgets/fo_select_auftrag_qt.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "app/widgets/mainform_fixture_qt_test.h"

namespace {

using mainformtest::MainformTest;

// One row is one command. The loop runs it, then compares the counted prompts, the dialog name,
// the opened template and the caption with the remaining fields.
struct MainformActionRow {
  const char* action;
  std::function<void(station::TMainform&)> run;
  int prompts;                           // password prompts (the "Admin" request)
  const char* dialog;                    // objectName of the modal dialog shown, or ""
  std::function<void(QDialog*)> answer;  // what the test does in it (reject when empty)
  std::string designed;                  // template the designer opened, or ""
  const char* captionAfter;              // the main panel's caption afterwards (Windows-1252)
};

// The rows share one window and run in order, so " Ende", which closes it, has to stay last.
TEST_F(MainformTest, ToolBarAndMenuActions) {
  const std::string reports = kx::State().Path.Reportspath;
  std::filesystem::create_directories(reports);
  MakeBoth();
  // The test frame is shown on the open order 201 (on a closed one its
  // first tick would hand over to the results frame); 200 is chosen closed.
  AddOrder(Start(), "200", "A", {{"Abgeschlossen", rtl::Variant(1)}});
  AddOrder(*module, "201", "A");
  station::TMainform& m = MakeMain();
  kx::TFoTMSScriptEditor editor(*host, &m);
  m.SetScriptEditor(&editor);
  m.show();

  // The literal is split because a hex escape takes every hex digit that follows: "\xFCf" would
  // swallow the f of "fung".
  const char* pruefung = "[Pr\xFC" "fung]";
  const MainformActionRow rows[] = {
      {"Bericht erstellen", [](station::TMainform& w) { w.Berichterstellen->trigger(); }, 0, "", {},
       reports + "/Neuer Bericht.fr3", pruefung},
      {"Bericht bearbeiten (new name: created after asking)",
       [](station::TMainform& w) { w.Berichtbearbeiten->trigger(); }, 1, "OpenDialog1",
       [&](QDialog* d) {
         auto* files = qobject_cast<QFileDialog*>(d);
         ASSERT_NE(files, nullptr);
         // Checks that the dialog starts in the reports folder, before a name is typed.
         EXPECT_EQ(kx::FromQ(files->directory().absolutePath()), reports);
         // Typed, as the file list fills asynchronously.
         auto* edit = files->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
         ASSERT_NE(edit, nullptr);
         edit->setText(kx::ToQ(reports + "/Pruefbericht.fr3"));
         d->accept();  // QFileDialog::accept, reached through QDialog
       },
       reports + "/Pruefbericht.fr3", pruefung},
      {"Bericht bearbeiten (cancelled)", [](station::TMainform& w) { w.Berichtbearbeiten->trigger(); }, 1,
       "OpenDialog1", {}, "", pruefung},
      {"Scripteditor", [](station::TMainform& w) { w.Scripteditor->trigger(); }, 1, "FoTMSScriptEditor", {}, "",
       pruefung},
      {"Passwortverwaltung", [](station::TMainform& w) { w.Passwortverwaltung1->trigger(); }, 1, "FoPasswortaendern",
       {}, "", pruefung},
      {"about box (tool bar)",
       [](station::TMainform& w) {
         // Three pixels from the right edge, the press is meant for the bar itself and not for one
         // of its buttons.
         QTest::mousePress(w.JvToolBar1, Qt::LeftButton, {}, QPoint(w.JvToolBar1->width() - 3, 3));
       },
       0, "AboutVelmoranForm", {}, "", pruefung},
      {"Passwort zur\xC3\xBC" "cksetzen",
       [](station::TMainform& w) {
         // The loop has just cleared the rights, so one is added here to give the button something
         // to remove; the count must then fall back to 0.
         kx::State().User.Rechte.Add("Admin=1");
         w.ToolButton4->click();
         EXPECT_EQ(kx::State().User.Rechte.Count(), 0);
       },
       0, "", {}, "", pruefung},
      {"System", [](station::TMainform& w) { w.WeitereFunktionen->click(); }, 0, "", {}, "", ""},
      {"Pr\xC3\xBC" "fauftr\xC3\xA4" "ge (cancelled)", [](station::TMainform& w) { w.ToolButton1->click(); }, 0,
       "FoSelectAuftrag", {}, "", ""},
      {"Pr\xC3\xBC" "fauftr\xC3\xA4" "ge (closed order chosen)", [](station::TMainform& w) { w.ToolButton1->click(); },
       0, "FoSelectAuftrag",
       [](QDialog* d) {
         // Choosing means moving the order table while the dialog is open; accepting it with the
         // closed order 200 current leads to "[Bewertung]".
         ASSERT_TRUE(GotoOrder(*station::kxdm(), "200", "A"));
         d->accept();
       },
       "", "[Bewertung]"},
      {"Neuen Pr\xC3\xBC" "fauftrag anlegen (cancelled)", [](station::TMainform& w) { w.ToolButton3->click(); }, 0,
       "FoEditAuftrag", {}, "", ""},
      {" Ende", [](station::TMainform& w) { w.ToolButton11->click(); }, 0, "", {}, "", ""},
  };
  for (const MainformActionRow& row : rows) {
    SCOPED_TRACE(row.action);
    // Rights left by an earlier row would make this row's prompt count depend on the order of the
    // table.
    kx::State().User.Rechte.Clear();
    SetPasswords();
    mainUi->prompts = 0;
    mainUi->answers = {mainformtest::kMainformAdmin};
    designed->clear();
    // The row that chooses order 200 leaves it current, so the open order is restored before the
    // test frame is shown again.
    ASSERT_TRUE(GotoOrder(*station::kxdm(), "201", "A"));
    pruefen->PruefenAnzeigen();
    QString seen;
    // The answer is registered before the command runs, because a modal dialog blocks until it is
    // closed. With no dialog expected nothing is registered, and seen stays empty to match "".
    if (*row.dialog != '\0')
      kxtest::OnModal([&](QDialog* d) {
        seen = d->objectName();
        if (row.answer)
          row.answer(d);
        else
          d->reject();
      });
    row.run(m);
    // Lets queued events and short timers run before the results are compared.
    kxtest::RunEvents(20);
    EXPECT_EQ(mainUi->prompts, row.prompts);
    EXPECT_EQ(seen.toStdString(), row.dialog);
    // Comparing whole lists also catches a template opened twice, or one opened by a row that
    // expects none.
    EXPECT_EQ(*designed, row.designed.empty() ? std::vector<std::string>{} : std::vector<std::string>{row.designed});
    EXPECT_EQ(kx::FromQ(m.PanelCaption()), row.captionAfter);
  }
  EXPECT_EQ(station::kxdm()->Auftraege.RecordCount(), 2);  // the cancelled new order was dropped
  EXPECT_FALSE(m.isVisible());                             // " Ende" closed the window
}

// A full click on a button of the bar must not count as a press on the bar, which opens the about
// box in the table above.
TEST_F(MainformTest, ToolButtonPressDoesNotOpenTheAboutBox) {
  station::TMainform& m = MakeMain();
  m.show();
  // Set up before the click, so that a dialog opened by mistake would be closed and reported
  // instead of blocking the test.
  RejectModals();
  QTest::mouseClick(m.ToolButton4, Qt::LeftButton);
  EXPECT_TRUE(StopRejectingModals().isEmpty());
}

// Fills in the new order by keyboard, as a user would, and expects the order to be stored and the
// test frame to be shown.
TEST_F(MainformTest, NewOrderConfirmedOpensTheTestFrame) {
  MakeBoth();
  Start();
  station::TMainform& m = MakeMain();
  m.show();
  kxtest::OnModal([](QDialog* d) {
    auto* editor = qobject_cast<station::TFoEditAuftrag*>(d);
    ASSERT_NE(editor, nullptr);
    // The casts give both pairs the same type, which the braced list needs in order to be
    // iterated.
    for (auto [edit, text] : {std::pair{static_cast<QLineEdit*>(editor->EditAuftragsnr), "N1"},
                              std::pair{static_cast<QLineEdit*>(editor->EditTemperatur), "20"}}) {
      // With the old text selected, typing replaces it instead of adding to it.
      edit->selectAll();
      QTest::keyClicks(edit, QString::fromLatin1(text));
    }
    editor->editschrittweite->setFocus();
    // The keys go to the line edit inside the spin box, where the text is edited.
    QLineEdit* step = editor->editschrittweite->findChild<QLineEdit*>();
    step->selectAll();
    QTest::keyClick(step, Qt::Key_Backspace);
    QTest::keyClick(step, Qt::Key_1);
    // Emitted by hand so that whatever listens for the end of editing has run before OK is
    // clicked.
    Q_EMIT editor->editschrittweite->editingFinished();
    editor->BtnOK->click();
  });
  m.ToolButton3->click();
  EXPECT_EQ(kx::FromQ(m.PanelCaption()), "[Pr\xFC" "fung]");
  EXPECT_EQ(m.ShownFrame(), pruefen.get());
  EXPECT_EQ(station::kxdm()->Auftraege.FieldByName("Auftragsnr").AsString(), "N1");
}

// The first click fails on the closed order table and must yield exactly one message; the second
// must add none and leave the window visible.
TEST_F(MainformTest, HandlerErrorsGoToTheStandardErrorBox) {
  std::vector<std::string> shown;
  station::SetStandardErrorHandler([&](const std::string& text) { shown.push_back(text); });
  station::TMainform& m = MakeMain();  // no database: the order table stays closed
  m.show();
  m.ToolButton3->click();
  m.ToolButton4->click();  // the window goes on
  // The handler refers to the local list, so it is removed before the assertion below can leave
  // the test early.
  station::SetStandardErrorHandler({});
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("geschlossen"), std::string::npos) << shown[0];
  EXPECT_TRUE(m.isVisible());
}

}  // namespace
