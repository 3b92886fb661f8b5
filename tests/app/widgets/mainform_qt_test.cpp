// The main window: its form, the first activation (settings, script names),
// frame hosting, opening an order, rights, the key preview and " Ende".
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <filesystem>
#include <string>
#include <vector>

#include "app/core/kxdm.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "mainform_fixture_qt_test.h"
#include "tools/devsim/pty.h"

namespace {

using mainformtest::MainformTest;

// A frame that records the keys it is handed and consumes F2.
class MainformKeyFrame : public station::TStationFrame {
 public:
  void Anzeigen() override {}
  void Schliessen() override {}
  // Recording comes before the F2 test, so `keys` holds consumed keys too. Accepting the event
  // marks it as consumed and keeps it from the widget it was aimed at; other keys pass on
  // unaccepted.
  void FormKeyDown(QKeyEvent* event) override {
    keys.push_back(event->key());
    if (event->key() == Qt::Key_F2) event->accept();
  }
  std::vector<int> keys;
};

TEST_F(MainformTest, FormCaptionToolBarAndMenu) {
  station::TMainform& m = MakeMain();
  rtl::Variant info;
  ASSERT_TRUE(kx::WertVon("PROGRAMM.Produkinfo", info));
  // Checked first, because the title comparison below would otherwise also pass with two empty
  // texts.
  ASSERT_FALSE(info.AsString().empty());
  EXPECT_EQ(kx::FromQ(m.windowTitle()), info.AsString());
  EXPECT_EQ(m.objectName(), QStringLiteral("Mainform"));
  EXPECT_TRUE(m.windowState().testFlag(Qt::WindowMaximized));
  // windowFlags() holds the window type and the hints in one value, so the type bits are masked
  // out here and checked separately through windowType().
  EXPECT_EQ(m.windowFlags() & ~Qt::WindowType_Mask,
            Qt::CustomizeWindowHint | Qt::WindowTitleHint);  // no title-bar buttons
  EXPECT_EQ(m.windowType(), Qt::Window);
  EXPECT_TRUE(m.PanelCaption().isEmpty());
  EXPECT_EQ(m.JvToolBar1->toolTip(), QString::fromUtf8("Über KTV418"));
  EXPECT_EQ(m.JvToolBar1->toolButtonStyle(), Qt::ToolButtonTextBesideIcon);

  struct ButtonRow {
    const char* name;
    const char* caption;
    const char* hint;
  };
  const ButtonRow rows[] = {
      {"ToolButton1", "Prüfaufträge", "Prüfaufträge bearbeiten"},
      {"ToolButton3", "Neuen Prüfauftrag anlegen", "Neuen Prüfauftrag anlegen"},
      {"ToolButton4", "Passwort zurücksetzen", "Zugangsberechtigungen löschen"},
      {"WeitereFunktionen", "System", "Systemverwaltung, Berichterstellung"},
      {"ToolButton11", " Ende", "Programm beenden"},
  };
  std::vector<QString> order;
  // A toolbar's actions may include some without a button, such as separators, so only those whose
  // widget is a QToolButton enter the order.
  for (QAction* action : m.JvToolBar1->actions())
    if (QWidget* w = m.JvToolBar1->widgetForAction(action); w != nullptr && qobject_cast<QToolButton*>(w))
      order.push_back(w->objectName());
  // Must be an ASSERT: the loop below indexes `order` by the rows and would read past its end if a
  // button were missing.
  ASSERT_EQ(order.size(), std::size(rows));
  for (std::size_t i = 0; i < std::size(rows); ++i) {
    SCOPED_TRACE(rows[i].name);
    EXPECT_EQ(order[i], QLatin1String(rows[i].name));
    auto* button = kxtest::Child<QToolButton>(&m, rows[i].name);
    ASSERT_NE(button, nullptr);
    EXPECT_EQ(button->text(), QString::fromUtf8(rows[i].caption));
    EXPECT_EQ(button->toolTip(), QString::fromUtf8(rows[i].hint));
  }
  EXPECT_EQ(m.WeitereFunktionen->popupMode(), QToolButton::MenuButtonPopup);
  EXPECT_EQ(m.WeitereFunktionen->menu(), m.PopupMenu1);
  QStringList items;
  for (QAction* action : m.PopupMenu1->actions()) items << action->text();
  EXPECT_EQ(items, (QStringList{"Passwortverwaltung", "Bericht erstellen", "Bericht bearbeiten", "Scripteditor"}));
  EXPECT_EQ(m.OpenDialog1->nameFilters(), QStringList{"Reports (*.fr3)"});
  EXPECT_EQ(m.OpenDialog1->defaultSuffix(), QStringLiteral("fr3"));
  for (const char* name : {"Mainpanel", "Systembar1", "OpenDialog1", "PopupMenu1"})
    EXPECT_NE(m.findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  // Clock and date change from run to run, so only their shape is checked: a colon in the time,
  // two hyphens in a date such as "Fri 18-Dec-2026".
  EXPECT_TRUE(m.ZeitPanel->text().contains(QLatin1Char(':')));
  EXPECT_EQ(m.DatumPanel->text().count(QLatin1Char('-')), 2);
}

// Covers both starts: with no data module the window makes one and takes it along when destroyed;
// with one made by Start() it uses that one and adds none.
TEST_F(MainformTest, DataModuleMadeOnlyWhenMissingAndOwnedByTheWindow) {
  MakeBoth();
  MakeMain();
  station::Tkxdm* made = station::kxdm();
  ASSERT_NE(made, nullptr);
  EXPECT_TRUE(made->Auftraege.Active());
  // `made` dangles from here on, so only the global accessor may be asked.
  main.reset();
  EXPECT_EQ(station::kxdm(), nullptr);

  station::Tkxdm& existing = Start();
  MakeMain();
  EXPECT_EQ(station::kxdm(), &existing);
  EXPECT_EQ(kx::Screen().DataModules().size(), 1u);
}

TEST_F(MainformTest, ScripteditorItemFollowsTheSettingWrittenBackAsDefault) {
  MakeMain();
  ShowMain();
  EXPECT_FALSE(main->Scripteditor->isVisible());
  // The first activation has written the missing entry back, so it is looked for in the file's
  // bytes, not through the settings calls.
  const std::string ini = ReadBytes(kx::State().Path.DORUZEIniFilename);
  EXPECT_NE(ini.find("Scripteditor=nein"), std::string::npos) << ini;

  // The file now says "ja", but this window has already been activated once; the item staying
  // hidden shows that the setting is read only on the first activation.
  ASSERT_TRUE(kx::WriteKXSIniSTring("Programm", "Scripteditor", "ja"));
  main->FormActivate();  // later activations change nothing
  EXPECT_FALSE(main->Scripteditor->isVisible());
  // Same order as in TearDown: the window was given raw pointers to the frames and the host, and
  // the host may be replaced only after the window is gone. The new window then has a first
  // activation of its own.
  pruefen.reset();
  ergebnis.reset();
  main.reset();
  host = std::make_unique<kx::KXLIB_ScriptHost>();
  MakeMain();
  ShowMain();
  EXPECT_TRUE(main->Scripteditor->isVisible());
}

TEST_F(MainformTest, FirstActivationNamesTheDataModuleAndSevenDatasets) {
  MakeBoth();
  MakeMain();
  // Before the window's first activation the script does not know the name, and the engine throws.
  // This shows that the activation registers it, not the making of the host or the window.
  EXPECT_THROW(RunScript("begin print(Auftraege.Name); end."), std::exception);
  ShowMain();
  main->FormActivate();  // a second activation registers nothing twice
  // Nine printed lines are joined by "|". "Auftraege" comes twice, once reached through KXDM and
  // once by its bare name, and "same" shows that both lead to one object.
  EXPECT_EQ(RunScript("begin print(KXDM.Auftraege.Name); print(Messwerte.Name); print(Auftraege.Name); "
                      "print(Zuendungen.Name); print(KeineZuendung.Name); print(Bewertung.Name); "
                      "print(Regelstufen.Name); print(MWSortiert.Name); "
                      "if KXDM.Auftraege = Auftraege then print('same'); end."),
            "Auftraege|Messwerte|Auftraege|Zuendungen|KeineZuendung|Bewertung|Regelstufen|MWSortiert|same");
}

TEST(MainformCaptionQt, FrameTitles) {
  // Each "&" is dropped, the rest is split at "/", and each part gets its brackets: "A&b/Cd" gives
  // "Ab" and "Cd", so "[Ab][Cd]". Empty parts count, so "/" gives "[][]" and "" gives "[]"; "&&"
  // does not leave a literal ampersand. The literal is broken after \xFC because the "f" of "fung"
  // would otherwise be read as another hex digit.
  const std::pair<const char*, const char*> cases[] = {
      {"A&b/Cd", "[Ab][Cd]"},       {"Pr\xFC" "fung", "[Pr\xFC" "fung]"}, {"", "[]"},
      {"&&", "[]"},                 {"a/b/c", "[a][b][c]"},              {"/", "[][]"},
  };
  for (const auto& [title, caption] : cases) EXPECT_EQ(station::FrameCaption(title), caption) << title;
}

TEST_F(MainformTest, FramesSwitchInTheMainPanelAndLeaveIt) {
  station::TMainform& m = MakeMain();
  m.show();
  m.FrameAnzeigen(pruefen.get(), "A&b/Cd");
  EXPECT_EQ(m.PanelCaption(), QStringLiteral("[Ab][Cd]"));
  EXPECT_EQ(m.ShownFrame(), pruefen.get());
  EXPECT_TRUE(m.Mainpanel->isAncestorOf(pruefen.get()));
  EXPECT_TRUE(pruefen->isVisible());

  // No window is passed: the results frame puts itself into the main window's panel, and the frame
  // shown before has to give way.
  ergebnis->ErgebnisAnzeigen();
  EXPECT_EQ(m.PanelCaption(), QStringLiteral("[Bewertung]"));
  EXPECT_FALSE(pruefen->isVisible());
  EXPECT_TRUE(ergebnis->isVisible());

  m.WeitereFunktionen->click();  // "System" closes the shown frame
  EXPECT_EQ(m.ShownFrame(), nullptr);
  EXPECT_TRUE(m.PanelCaption().isEmpty());
  EXPECT_FALSE(ergebnis->isVisible());
  // The panel must give up its parenthood, not merely hide the frame, because the fixture's
  // unique_ptr owns it.
  EXPECT_EQ(ergebnis->parentWidget(), nullptr);

  // A frame still in the panel does not go with the window.
  pruefen->PruefenAnzeigen();
  // Qt deletes the children of a destroyed widget. A frame left in the panel would be deleted here
  // and again by its unique_ptr, so the window has to detach it first.
  main.reset();
  EXPECT_EQ(pruefen->parentWidget(), nullptr);
  EXPECT_FALSE(pruefen->isVisible());
}

TEST_F(MainformTest, ClosedOrderOpensTheResultsOpenOneTheTest) {
  MakeBoth();
  station::Tkxdm& dm = Start();
  AddOrder(dm, "100", "A", {{"Abgeschlossen", rtl::Variant(1)}});
  AddOrder(dm, "101", "A", {{"Abgeschlossen", rtl::Variant(0)}});
  station::TMainform& m = MakeMain();
  m.show();
  // The open order comes last, so the test frame is the one still shown when the check after the
  // loop looks for it.
  const std::pair<const char*, const char*> cases[] = {{"100", "[Bewertung]"}, {"101", "[Pr\xFC" "fung]"}};
  for (const auto& [nr, caption] : cases) {
    // AuftragOeffnen takes no argument and works on the current order, so the dataset has to be
    // moved there first.
    ASSERT_TRUE(GotoOrder(dm, nr, "A"));
    m.AuftragOeffnen();
    EXPECT_EQ(kx::FromQ(m.PanelCaption()), caption) << nr;
  }
  EXPECT_EQ(m.ShownFrame(), pruefen.get());
}

TEST_F(MainformTest, DroppedRightsAreAskedForAgain) {
  SetPasswords();
  station::TMainform& m = MakeMain();
  // One answer is enough for both requests below: the first uses it up and gains the right, the
  // second finds the right held and does not prompt. A second prompt would find the queue empty
  // and count as cancelled.
  mainUi->answers = {mainformtest::kMainformLoeschen};
  EXPECT_TRUE(kx::RechteAnfordern("Loeschen"));
  EXPECT_TRUE(kx::RechteAnfordern("Loeschen"));
  EXPECT_EQ(mainUi->prompts, 1);
  m.ToolButton4->click();  // "Passwort zurücksetzen"
  EXPECT_EQ(kx::State().User.Rechte.Count(), 0);
  EXPECT_FALSE(kx::RechteAnfordern("Loeschen"));  // asked, cancelled
  EXPECT_EQ(mainUi->prompts, 2);
}

// The prompt counter runs through the whole test: 1 for the cancelled try, 2 for the granted one,
// 3 for the deletion right asked for at the end.
TEST_F(MainformTest, PasswortverwaltungAsksForAdminAndLeavesTheRightsRequestWorking) {
  SetPasswords();
  station::TMainform& m = MakeMain();
  // Started before the trigger, so that a form opened against expectation is closed and its name
  // recorded instead of holding up the test.
  RejectModals();
  m.Passwortverwaltung1->trigger();  // cancelled prompt: no form
  EXPECT_EQ(mainUi->prompts, 1);
  EXPECT_TRUE(StopRejectingModals().isEmpty());
  int shown = 0;

  // Granted: a new form sets the passwords; afterwards a dropped right asks
  // and the new deletion password grants it.
  mainUi->answers = {mainformtest::kMainformAdmin};
  // Has to be in place before the trigger, since the modal form is open while the trigger runs and
  // nothing after that call could reach it.
  kxtest::OnModal([&](QDialog* d) {
    auto* form = qobject_cast<kx::TFoPasswortaendern*>(d);
    // Inside the lambda a failed ASSERT leaves only the lambda; `shown` then stays 0 and the check
    // after the trigger fails as well.
    ASSERT_NE(form, nullptr);
    ++shown;
    form->Editloeschen->setText(QStringLiteral("NEU8"));
    form->JvBitBtn1->click();
  });
  m.Passwortverwaltung1->trigger();
  EXPECT_EQ(shown, 1);
  EXPECT_EQ(mainUi->prompts, 2);
  // Drops the rights held so far, so that the request below has to prompt and really tests the new
  // password.
  m.ToolButton4->click();
  mainUi->answers = {"NEU8"};
  EXPECT_TRUE(kx::RechteAnfordern("Loeschen"));
  EXPECT_EQ(mainUi->prompts, 3);
}

// SetPasswords is left out on purpose: with no admin password there is nothing to ask for, and the
// prompt counter must stay 0.
TEST_F(MainformTest, PasswortverwaltungOpensWithoutAskingWhileNoAdminPasswordExists) {
  station::TMainform& m = MakeMain();
  bool shown = false;
  kxtest::OnModal([&](QDialog* d) {
    shown = qobject_cast<kx::TFoPasswortaendern*>(d) != nullptr;
    // The form has to be closed here, or the trigger below would not return.
    d->reject();
  });
  m.Passwortverwaltung1->trigger();
  EXPECT_TRUE(shown);
  EXPECT_EQ(mainUi->prompts, 0);
}

TEST_F(MainformTest, KeysOfTheWindowReachTheShownFrameFirst) {
  station::TMainform& m = MakeMain();
  MainformKeyFrame frame;
  // Puts the recording frame in the place of the test frame, so the window routes its keys there.
  m.SetFrames(&frame, ergebnis.get());
  auto* edit = new QLineEdit(m.Mainpanel);
  m.show();
  m.FrameAnzeigen(&frame, "Tasten");
  QTest::keyClick(edit, Qt::Key_F2);  // consumed by the frame
  QTest::keyClick(edit, Qt::Key_A);   // seen by the frame, typed into the edit
  EXPECT_EQ(frame.keys, (std::vector<int>{Qt::Key_F2, Qt::Key_A}));
  EXPECT_EQ(edit->text(), QStringLiteral("a"));
  // Ignored by the label, the key climbs to the window: the frame saw it once.
  auto* label = new QLabel(m.Mainpanel);
  // The recorded keys are now F2, A and F5. A label does not handle keys, so Qt offers the event
  // to its parents in turn; routing it again at each of them would give more than three entries.
  QTest::keyClick(label, Qt::Key_F5);
  EXPECT_EQ(frame.keys.size(), 3u);

  QWidget other;  // another window's keys are not routed
  QTest::keyClick(&other, Qt::Key_F6);
  EXPECT_EQ(frame.keys.size(), 3u);
  m.FrameVerbergen(&frame);
  QTest::keyClick(edit, Qt::Key_F7);  // no frame shown
  EXPECT_EQ(frame.keys.size(), 3u);
}

TEST_F(MainformTest, LowerCaseMShowsTheTrafficWindowOnceTheLinkExists) {
  station::TMainform& m = MakeMain();
  m.show();
  // Without a device link there is no traffic window to show, so the key must neither create one
  // nor report anything through the UI.
  ASSERT_EQ(station::FoMessgeraet(), nullptr);
  QTest::keyClick(&m, 'm');
  EXPECT_EQ(station::FoMessgeraet(), nullptr);
  EXPECT_TRUE(mainUi->lines.empty());

  station::InitDeviceLink();
  ASSERT_TRUE(station::MessgeraetBereitstellen());
  station::TrafficWindow& traffic = station::FoMessgeraet()->Window();
  // For both letters QTest sends the same key code, Key_M, and only the text of the event differs.
  // The window therefore has to judge by the text.
  QTest::keyClick(&m, 'M');  // "M" is not "m"
  EXPECT_FALSE(traffic.isVisible());
  QWidget other;
  QTest::keyClick(&other, 'm');
  EXPECT_FALSE(traffic.isVisible());
  QTest::keyClick(&m, 'm');
  EXPECT_TRUE(traffic.isVisible());
}

TEST_F(MainformTest, EndeClosesPortFrameAndWindow) {
  // A pseudo terminal stands in for the serial port, so the port can really be opened without a
  // device. `pty` has to outlive the open port.
  devsim::Pty pty = devsim::Pty::Open();
  ASSERT_TRUE(kx::WriteKXSIniSTring("Messgeraet", "Port", pty.slavePath()));
  station::InitDeviceLink();
  ASSERT_TRUE(station::MessgeraetBereitstellen());
  station::TFoMessgeraet* link = station::FoMessgeraet();
  ASSERT_TRUE(link->PortOeffnen());
  ASSERT_TRUE(link->Messgeraet->isOpen());

  station::TMainform& m = MakeMain();
  m.show();
  pruefen->PruefenAnzeigen();
  ASSERT_TRUE(pruefen->isVisible());
  // One click has to do it all: set the end flag and the link's abort flag, close the port, take
  // the frame out of the panel and close the window. The link object itself survives until
  // TearDown, so `link` stays valid for the checks.
  m.ToolButton11->click();
  EXPECT_TRUE(kx::State().Start.programmende);
  EXPECT_TRUE(link->Link().State().Abbruch);
  EXPECT_FALSE(link->Messgeraet->isOpen());
  EXPECT_FALSE(pruefen->isVisible());
  EXPECT_EQ(m.ShownFrame(), nullptr);
  EXPECT_FALSE(m.isVisible());
}

TEST_F(MainformTest, EndeWithoutLinkOrFrame) {
  station::TMainform& m = MakeMain();
  m.show();
  m.ToolButton11->click();
  EXPECT_TRUE(kx::State().Start.programmende);
  // Ending the program must not create a link merely to close it.
  EXPECT_EQ(station::FoMessgeraet(), nullptr);
  EXPECT_FALSE(m.isVisible());
}

// The picture is not compared with anything; the test only requires that the window can be drawn
// and the file saved.
TEST_F(MainformTest, Screenshot) {
  MakeBoth();
  station::TMainform& m = MakeMain();
  m.resize(1024, 700);
  m.show();
  pruefen->PruefenAnzeigen();
  // Fills the status bar at once, so the picture shows current texts without waiting for a
  // refresh.
  m.SystembarAktualisieren();
  const std::filesystem::path folder =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "test-artifacts";
  std::filesystem::create_directories(folder);
  const QPixmap shot = m.grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString((folder / "mainform.png").string())));
}

}  // namespace
