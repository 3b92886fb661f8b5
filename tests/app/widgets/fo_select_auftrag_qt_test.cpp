// The order list on the station's databases: open orders above closed ones
// and the table's first record current; Enter and a double click accept,
// Cancel keeps the cursor where the operator left it; the two buttons
// delete and archive through the data module and the list follows; the
// header's menu shows columns and regroups, and the layout survives the
// list being reread.
#include <gtest/gtest.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QTest>
#include <QTreeView>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/station_fixture.h"
#include "app/core/station_layout.h"
#include "app/models/grouping_proxy_qt.h"
#include "app/widgets/fo_select_auftrag_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "rtl/datetime.h"

namespace {

using SelectKeys = std::vector<std::string>;

// A double click as the window system delivers it: press, release, then the double click.
void SelectDoubleClick(QTreeView* view, const QModelIndex& index) {
  // visualRect is given in viewport coordinates, so the clicks below go to the viewport and not to
  // the view around it. The row must be visible, that is, its group expanded.
  const QPoint at = view->visualRect(index).center();
  QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, at);
  QTest::mouseDClick(view->viewport(), Qt::LeftButton, {}, at);
}

// Records the questions and answers them from a list (no once it is empty).
using SelectUi = apptest::AnsweringUi;

// Fixture for the order list over real databases. Filled provides the data; the static helpers
// read either the list's model and view or the tables behind it, so a test can compare what is
// shown with what is stored. MakeBoth has to run before Filled wherever a test does not create the
// databases itself.
class SelectAuftragQt : public apptest::StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    // The base set-up runs first and is then overridden. The same object serves the fixture's ui
    // and the global one, so questions from the data module end up in selectUi->lines.
    selectUi = std::make_shared<SelectUi>();
    ui = selectUi;
    kx::SetUi(selectUi);
  }

  // Orders in table order: K1 closed (2 shots), O1 open (1 shot), K2
  // closed, O2 open (none); the right "Loeschen" granted.
  station::Tkxdm& Filled() {
    kx::State().User.Rechte.Add("Loeschen=1");
    station::Tkxdm& m = Start();
    AddOrder(m, "K1", "1", {{"Abgeschlossen", rtl::Variant(1)}, {"Object", rtl::Variant("Zuender K")}});
    // A shot belongs to the order that is current, here the one just added, so the AddShot calls
    // must stay directly below their order.
    AddShot(m, 1, 1.5, 1, 1);
    AddShot(m, 2, 2.5, 0, 2);
    AddOrder(m, "O1", "1", {{"Abgeschlossen", rtl::Variant(0)}, {"Verantwortlich", rtl::Variant("Meier")}});
    AddShot(m, 1, 3.0, 1, 1);
    AddOrder(m, "K2", "1", {{"Abgeschlossen", rtl::Variant(1)}, {"Verantwortlich", rtl::Variant("Meier")}});
    AddOrder(m, "O2", "1", {{"Abgeschlossen", rtl::Variant(0)}});
    return m;
  }

  static station::GroupingProxyModel& Proxy(station::TFoSelectAuftrag& dialog) {
    // The cast is unchecked and relies on the dialog giving its tree a GroupingProxyModel as
    // model.
    return *static_cast<station::GroupingProxyModel*>(dialog.Auftraege->model());
  }
  // Group texts with the order numbers under each: "Abgeschlossen: 0 O1 O2".
  static SelectKeys Groups(station::TFoSelectAuftrag& dialog) {
    station::GroupingProxyModel& proxy = Proxy(dialog);
    SelectKeys groups;
    // Top-level rows are groups, and their children are the orders, with the number in column 0.
    // The model is read, not the view, so folded groups are listed in full as well.
    for (int g = 0; g < proxy.rowCount(); ++g) {
      const QModelIndex group = proxy.index(g, 0);
      std::string line = group.data().toString().toStdString();
      for (int r = 0; r < proxy.rowCount(group); ++r)
        line += " " + proxy.index(r, 0, group).data().toString().toStdString();
      groups.push_back(line);
    }
    return groups;
  }
  // The fields of the shown columns, left to right.
  static SelectKeys ShownColumns(station::TFoSelectAuftrag& dialog) {
    QHeaderView* header = dialog.Auftraege->header();
    SelectKeys shown;
    // Walks the places from left to right and maps each to its column, so the result follows the
    // order on screen even if columns have been moved.
    for (int place = 0; place < header->count(); ++place) {
      const int column = header->logicalIndex(place);
      if (!header->isSectionHidden(column))
        shown.push_back(dialog.Auftraege->model()->headerData(column, Qt::Horizontal).toString().toStdString());
    }
    return shown;
  }
  // The order number of the view's current row ("" on none or a group row).
  static std::string ViewCurrent(station::TFoSelectAuftrag& dialog) {
    const QModelIndex current = dialog.Auftraege->currentIndex();
    // A group row has no counterpart in the source model, and neither has an invalid index; both
    // map to an invalid index and give "".
    if (!Proxy(dialog).MapToSource(current).isValid()) return "";
    // The current index may stand in any column, so the number is fetched from column 0 of the
    // same row.
    return current.sibling(current.row(), 0).data().toString().toStdString();
  }
  // The view's index of an order (column 0).
  static QModelIndex RowOf(station::TFoSelectAuftrag& dialog, const std::string& nr) {
    // Searches the groups in turn, since an order's parent depends on the grouping in force. An
    // unknown number gives an invalid index.
    station::GroupingProxyModel& proxy = Proxy(dialog);
    for (int g = 0; g < proxy.rowCount(); ++g)
      for (int r = 0; r < proxy.rowCount(proxy.index(g, 0)); ++r) {
        const QModelIndex row = proxy.index(r, 0, proxy.index(g, 0));
        if (row.data().toString().toStdString() == nr) return row;
      }
    return {};
  }
  // The order under the table's own cursor, the counterpart to ViewCurrent.
  static std::string Current(station::Tkxdm& m) { return m.Auftraege.FieldByName("Auftragsnr").AsString(); }
  // Stimuli of the shots the (linked) shot table shows for an order.
  static std::vector<double> SelectShots(station::Tkxdm& m, ds::TDataSet& orders, ds::TDataSet& shots,
                                         const std::string& nr) {
    std::vector<double> values;
    // Returns {-1.0} when the order does not exist, which keeps it apart from {}, an order without
    // shots. Locate also moves the order cursor, which links the shots to it, so a test that goes
    // on to use the list must choose its row again.
    if (!orders.Locate(station::kOrderKeyFields, {rtl::Variant(nr), rtl::Variant("1")}, {})) return {-1.0};
    (void)m;
    for (shots.First(); !shots.Eof(); shots.Next()) values.push_back(shots.FieldByName("Regelparameter").AsFloat());
    return values;
  }
  std::vector<double> WorkingShots(station::Tkxdm& m, const std::string& nr) {
    return SelectShots(m, m.Auftraege, m.Messwerte, nr);
  }
  std::vector<double> ArchivedShots(station::Tkxdm& m, const std::string& nr) {
    // Leaves the archive's order table on the order found, so its fields can be read straight
    // afterwards.
    return SelectShots(m, m.ArchivAuftraege, m.Archivmesswerte, nr);
  }

  // The same object as ui, kept under its own type so that tests can set answers and read lines.
  std::shared_ptr<SelectUi> selectUi;
};

// Opening the list must set the table's cursor itself, group the orders, expand the groups and
// choose the shown columns.
TEST_F(SelectAuftragQt, OpenOrdersFirstTheFirstRecordCurrentThePartsColumns) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  // Puts the cursor on O2 first, so finding K1 current later is the dialog's doing.
  m.Auftraege.Last();
  station::TFoSelectAuftrag dialog;
  dialog.show();
  EXPECT_EQ(dialog.objectName(), QStringLiteral("FoSelectAuftrag"));
  EXPECT_EQ(dialog.windowTitle(), QStringLiteral("FoSelectAuftrag"));
  // Within a group the table's order is kept: K1, O1, K2, O2 splits into O1 O2 and K1 K2.
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1 O2", "Abgeschlossen: 1 K1 K2"}));
  EXPECT_TRUE(dialog.Auftraege->isExpanded(Proxy(dialog).GroupIndex(0)));
  EXPECT_TRUE(dialog.Auftraege->isExpanded(Proxy(dialog).GroupIndex(1)));
  // The table's first record, though its group stands second.
  EXPECT_EQ(Current(m), "K1");
  EXPECT_EQ(ViewCurrent(dialog), "K1");
  EXPECT_EQ(dialog.focusWidget(), dialog.Auftraege);
  EXPECT_EQ(ShownColumns(dialog),
            (SelectKeys{"Auftragsnr", "AuftragSuffix", "Startzeit", "Object", "Verantwortlich", "RegelungText", "Xq",
                        "S", "DeltaXq", "Deltas", "Mue", "Sigma", "TTest", "FTest", "BewertetNach"}));
  EXPECT_EQ(dialog.Auftraege->model()->columnCount(), m.Auftraege.Fields().Count()) << "every field a column";
  // Counts the four orders; the two group rows are not included.
  EXPECT_EQ(dialog.Fusszeile->text(), QStringLiteral("Anzahl: 4"));
  EXPECT_EQ(dialog.Auftraege->palette().color(QPalette::AlternateBase), QColor(0, 255, 255));
  EXPECT_TRUE(dialog.Auftraege->alternatingRowColors());
  EXPECT_EQ(dialog.deletebtn->text(), QString::fromUtf8("Auftrag l\xC3\xB6schen"));
  EXPECT_EQ(dialog.archivbtn->text(), QStringLiteral("Auftrag archivieren"));

  // The view and the table's cursor follow each other.
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "O2"));
  EXPECT_EQ(Current(m), "O2");
  m.Auftraege.First();
  EXPECT_EQ(ViewCurrent(dialog), "K1");
  dialog.Auftraege->setCurrentIndex(Proxy(dialog).GroupIndex(0));
  EXPECT_EQ(Current(m), "K1") << "a group row leaves the cursor";
}

// Four ways to leave the list, each after choosing O2. Accepting and cancelling differ only in the
// value returned, since the cursor stands on O2 either way.
TEST_F(SelectAuftragQt, EnterAndDoubleClickAcceptCancelKeepsTheCursor) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  struct SelectWayCase {
    const char* name;
    // A plain function pointer, so the lambdas in the table must not capture anything; they get
    // the dialog and the row as arguments.
    void (*act)(station::TFoSelectAuftrag&, const QModelIndex&);
    bool accepted;
  };
  const SelectWayCase cases[] = {
      {"Enter", [](station::TFoSelectAuftrag& d, const QModelIndex&) { kxtest::PressKey(d.Auftraege, Qt::Key_Return); },
       true},
      {"double click",
       [](station::TFoSelectAuftrag& d, const QModelIndex& row) { SelectDoubleClick(d.Auftraege, row); },
       true},
      {"arrow from a button, then Enter",
       [](station::TFoSelectAuftrag& d, const QModelIndex&) {
         // Starts with the focus on a button: Down must hand it to the list, or the Enter that
         // follows would go to the button. Key_Enter is the keypad's key, where the first case
         // uses Key_Return.
         d.deletebtn->setFocus();
         kxtest::PressKey(d.deletebtn, Qt::Key_Down);
         EXPECT_EQ(d.focusWidget(), d.Auftraege);
         kxtest::PressKey(d.Auftraege, Qt::Key_Enter);
       },
       true},
      {"Cancel", [](station::TFoSelectAuftrag& d, const QModelIndex&) { d.BitBtn2->click(); }, false},
  };
  for (const SelectWayCase& c : cases) {
    SCOPED_TRACE(c.name);
    bool acted = false;
    kxtest::OnModal([&](QDialog* shown) {
      auto* dialog = qobject_cast<station::TFoSelectAuftrag*>(shown);
      ASSERT_NE(dialog, nullptr);
      acted = true;
      // A double click on a group row only folds it.
      SelectDoubleClick(dialog->Auftraege, Proxy(*dialog).GroupIndex(1));
      EXPECT_TRUE(dialog->isVisible());
      EXPECT_FALSE(dialog->Auftraege->isExpanded(Proxy(*dialog).GroupIndex(1)));
      const QModelIndex o2 = RowOf(*dialog, "O2");
      dialog->Auftraege->setCurrentIndex(o2);
      c.act(*dialog, o2);
      // If the action failed to close the list, it is rejected here, because AuftragAuswaehlen
      // would otherwise never return. The check on the result then reports the case.
      if (dialog->isVisible()) dialog->reject();
    });
    EXPECT_EQ(station::AuftragAuswaehlen(), c.accepted);
    EXPECT_TRUE(acted);
    EXPECT_EQ(Current(m), "O2");
  }
}

TEST_F(SelectAuftragQt, WithoutTheDatabaseTheListIsEmpty) {
  station::Tkxdm& m = Start();
  // No database was created before Start, so the order table stayed closed; the list must open all
  // the same.
  ASSERT_FALSE(m.Auftraege.Active());
  kxtest::OnModal([](QDialog* shown) {
    auto* dialog = qobject_cast<station::TFoSelectAuftrag*>(shown);
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->Auftraege->model()->rowCount(), 0);
    EXPECT_EQ(dialog->Fusszeile->text(), QStringLiteral("Anzahl: 0"));
    // OK is accepted even with no row to choose, so a true result does not by itself mean that an
    // order is current.
    dialog->OkBtn->click();
  });
  EXPECT_TRUE(station::AuftragAuswaehlen());
}

// Deletes K1 with two shots and then O2 with none. The list, the footer count and the remaining
// shots are checked along the way.
TEST_F(SelectAuftragQt, DeleteWithAndWithoutShots) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  station::TFoSelectAuftrag dialog;
  dialog.show();
  // One answer is used up per question. Both are gone after the second delete, so the third
  // question, for O1, gets a "no".
  selectUi->answers = {true, true};
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "K1"));
  dialog.deletebtn->click();
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1 O2", "Abgeschlossen: 1 K2"}));
  EXPECT_EQ(dialog.Fusszeile->text(), QStringLiteral("Anzahl: 3"));
  EXPECT_EQ(ViewCurrent(dialog), Current(m)) << "reopened, the view on the table's record";
  EXPECT_TRUE(dialog.Auftraege->isExpanded(Proxy(dialog).GroupIndex(1)));
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "O2"));
  dialog.deletebtn->click();
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1", "Abgeschlossen: 1 K2"}));
  EXPECT_EQ(selectUi->lines, (SelectKeys{"ask: Auftrag l\xF6schen?", "ask: Auftrag l\xF6schen?"}));
  EXPECT_EQ(WorkingShots(m, "O1"), (std::vector<double>{3.0}));
  // Shots are linked to orders by key. Adding K1/1 again would bring back to light any shots that
  // had stayed behind under that key, so a count of 0 shows they were deleted too.
  AddOrder(m, "K1", "1");
  EXPECT_EQ(m.Messwerte.RecordCount(), 0) << "no shot of K1 left behind";

  // A "no" changes nothing.
  selectUi->lines.clear();
  // WorkingShots and AddOrder have moved the table's cursor since the last choice, so O1 is chosen
  // again before the button acts on it.
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "O1"));
  dialog.deletebtn->click();
  EXPECT_EQ(selectUi->lines, (SelectKeys{"ask: Auftrag l\xF6schen?"}));
  EXPECT_EQ(WorkingShots(m, "O1"), (std::vector<double>{3.0}));
}

// Archives K1, creates a new order under the same key and archives that as well. The second run
// must leave a single archived order that carries only the new shot.
TEST_F(SelectAuftragQt, ArchivingOverAnArchivedKeyReplacesItAndItsShots) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  station::TFoSelectAuftrag dialog;
  dialog.show();
  // Archiving asks twice: first whether to move the order, then whether to delete it from the
  // working database. Both need a "yes" for a full move.
  selectUi->answers = {true, true};
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "K1"));
  dialog.archivbtn->click();
  EXPECT_EQ(selectUi->lines, (SelectKeys{"ask: Auftrag in das Archiv verschieben?", "ask: Auftrag l\xF6schen?"}));
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1 O2", "Abgeschlossen: 1 K2"}));
  EXPECT_EQ(ArchivedShots(m, "K1"), (std::vector<double>{1.5, 2.5}));

  // The order is added while the list is open, and the list takes it up without being reopened. It
  // stands after K2 because it is now the last record in the table.
  AddOrder(m, "K1", "1", {{"Abgeschlossen", rtl::Variant(1)}, {"Object", rtl::Variant("neu")}});
  AddShot(m, 1, 9.0, 1, 1);
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1 O2", "Abgeschlossen: 1 K2 K1"}));
  selectUi->answers = {true, true};
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "K1"));
  dialog.archivbtn->click();
  EXPECT_EQ(m.ArchivAuftraege.RecordCount(), 1);
  // Only 9.0 may remain; 1.5 and 2.5 from the first run would mean the old shots were mixed with
  // the new one.
  EXPECT_EQ(ArchivedShots(m, "K1"), (std::vector<double>{9.0}));
  // Reads the record on which ArchivedShots has just placed the cursor.
  EXPECT_EQ(m.ArchivAuftraege.FieldByName("Object").AsString(), "neu");
  EXPECT_EQ(WorkingShots(m, "K1"), (std::vector<double>{-1.0})) << "gone from the working database";
}

// Archiving that keeps the order in the working database, with its shots.
TEST_F(SelectAuftragQt, ArchivingThatKeepsTheWorkingOrder) {
  // One way in which the working order survives. archived is compared only if an archive file
  // exists; {-1} stands for an order that never arrived there.
  struct SelectKeepCase {
    const char* name;
    bool archiveFile;
    bool failSecondShot;
    std::vector<bool> answers;
    std::vector<double> archived;  // shots of O1 in the archive; {-1} when not there
    const char* message;           // the last line shown
  };
  const SelectKeepCase cases[] = {
      {"no to the first question", true, false, {false}, {-1.0}, "ask: Auftrag in das Archiv verschieben?"},
      {"Nein to the second question", true, false, {true, false}, {3.0, 4.0}, "ask: Auftrag l\xF6schen?"},
      {"archive missing", false, false, {true, true}, {}, "error: Auftrag konnte nicht archiviert werden: "},
      {"failing copy", true, true, {true, true}, {3.0}, "error: Auftrag konnte nicht archiviert werden: Platte voll"},
  };
  for (const SelectKeepCase& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case needs fresh databases, so the fixture is taken down and set up by hand. The first
    // TearDown pairs with the framework's SetUp, and the last SetUp with the framework's TearDown.
    TearDown();
    SetUp();
    // The files are created one by one in place of MakeBoth, so that a case can leave out the
    // archive.
    station::CreateStationDatabase(WorkingFile());
    if (c.archiveFile) station::CreateStationDatabase(ArchiveFile());
    station::Tkxdm& m = Filled();
    // Filled ends on another order, so O1 must be made current before the shot is added. O1 then
    // holds 3.0 and 4.0.
    ASSERT_TRUE(GotoOrder(m, "O1", "1"));
    AddShot(m, 2, 4.0, 0, 1);
    int posts = 0;
    // Throws on the second shot posted to the archive. The first, 3.0, is already there and stays,
    // so this case expects {3.0} in the archive while the working database keeps both shots.
    if (c.failSecondShot)
      m.Archivmesswerte.BeforePost = [&posts](ds::TDataSet&) {
        if (++posts == 2) throw std::runtime_error("Platte voll");
      };
    station::TFoSelectAuftrag dialog;
    dialog.show();
    selectUi->answers = c.answers;
    dialog.Auftraege->setCurrentIndex(RowOf(dialog, "O1"));
    dialog.archivbtn->click();
    ASSERT_FALSE(selectUi->lines.empty());
    // Only the start of the last line is compared, so for the missing archive the reason after the
    // colon may vary.
    EXPECT_EQ(selectUi->lines.back().rfind(c.message, 0), 0u) << selectUi->lines.back();
    EXPECT_EQ(Groups(dialog), (SelectKeys{"Abgeschlossen: 0 O1 O2", "Abgeschlossen: 1 K1 K2"}));
    EXPECT_EQ(WorkingShots(m, "O1"), (std::vector<double>{3.0, 4.0}));
    EXPECT_EQ(WorkingShots(m, "K1"), (std::vector<double>{1.5, 2.5}));
    if (c.archiveFile) {
      EXPECT_EQ(ArchivedShots(m, "O1"), c.archived);
    }
    // The hook refers to posts, which ends with this pass of the loop, so it is removed before
    // that.
    m.Archivmesswerte.BeforePost = nullptr;
  }
}

// The station's own question boxes over the modal list: "&Ja" to moving
// into the archive, "&Nein" to deleting leaves the order in both databases.
TEST_F(SelectAuftragQt, NeinInTheQuestionBoxKeepsTheOrderInBothDatabases) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  // Replaces the recording ui from SetUp, so the questions appear as real modal boxes and the
  // answers have to be clicked.
  kx::InstallQtUi();
  std::vector<QString> questions;
  // Notes the text of the question before pressing the button, as the box closes with the click.
  auto answer = [&questions](QDialog* box, const char* button) {
    questions.push_back(box->findChild<QLabel*>(QStringLiteral("Label1"))->text().trimmed());
    auto* pressed = box->findChild<QPushButton*>(QLatin1String(button));
    ASSERT_NE(pressed, nullptr);
    pressed->click();
  };
  kxtest::OnModal([&](QDialog* list) {
    // The handlers are set up from the outside in, because each click blocks until the box it
    // opens is answered. The one for the first question must be ready before archivbtn is clicked,
    // and the one for the second before the first is answered with OKBtn.
    kxtest::OnModal(
        [&, list](QDialog* first) {
          kxtest::OnModal([&](QDialog* second) { answer(second, "ESCBtn"); }, list);
          answer(first, "OKBtn");
        },
        list);
    auto* dialog = qobject_cast<station::TFoSelectAuftrag*>(list);
    ASSERT_NE(dialog, nullptr);
    dialog->Auftraege->setCurrentIndex(RowOf(*dialog, "O1"));
    dialog->archivbtn->click();
    // Leaves the list through Cancel, hence the false below; what was archived stays archived all
    // the same.
    dialog->BitBtn2->click();
  });
  EXPECT_FALSE(station::AuftragAuswaehlen());
  EXPECT_EQ(questions, (std::vector<QString>{QStringLiteral("Auftrag in das Archiv verschieben?"),
                                             QString::fromUtf8("Auftrag l\xC3\xB6schen?")}));
  EXPECT_EQ(WorkingShots(m, "O1"), (std::vector<double>{3.0}));
  EXPECT_EQ(ArchivedShots(m, "O1"), (std::vector<double>{3.0}));
}

// Changes columns and grouping through the menu's own actions, then deletes an order to make the
// list reread its data, and expects both settings to hold.
TEST_F(SelectAuftragQt, HeaderMenuShowsColumnsAndRegroupsAndTheLayoutStays) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  station::TFoSelectAuftrag dialog;
  dialog.show();
  auto action = [](QMenu* menu, const char* text) -> QAction* {
    // Announces the menu as a real opening would before its actions are read. An entry that is not
    // found is recorded as a failure, and callers also stop on the null pointer.
    emit menu->aboutToShow();
    for (QAction* a : menu->actions())
      if (a->text() == QLatin1String(text)) return a;
    ADD_FAILURE() << text;
    return nullptr;
  };
  QAction* los = action(dialog.Spaltenmenue, "Los");
  ASSERT_NE(los, nullptr);
  EXPECT_FALSE(los->isChecked());
  los->setChecked(true);
  QAction* object = action(dialog.Spaltenmenue, "Object");
  ASSERT_NE(object, nullptr);
  object->setChecked(false);
  // Object drops out of fourth place, and Los, newly shown, comes last.
  const SelectKeys expected = {"Auftragsnr", "AuftragSuffix", "Startzeit", "Verantwortlich", "RegelungText",
                               "Xq", "S", "DeltaXq", "Deltas", "Mue", "Sigma", "TTest", "FTest", "BewertetNach", "Los"};
  EXPECT_EQ(ShownColumns(dialog), expected);

  // Called for the announcement alone; the action it returns is not needed. The grouping submenu
  // is looked up afterwards.
  action(dialog.Spaltenmenue, "Los");
  auto* grouping = dialog.Spaltenmenue->findChild<QMenu*>(QStringLiteral("Gruppierung"));
  ASSERT_NE(grouping, nullptr);
  QAction* byPerson = action(grouping, "Verantwortlich");
  ASSERT_NE(byPerson, nullptr);
  byPerson->trigger();
  // K1 and O2 have no Verantwortlich and form a group with an empty value, which comes before
  // Meier. The two spaces are the one after the colon and the separator that Groups puts before
  // each number.
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Verantwortlich:  K1 O2", "Verantwortlich: Meier O1 K2"}));
  EXPECT_TRUE(dialog.Auftraege->isExpanded(Proxy(dialog).GroupIndex(1)));

  // Reread after a delete: grouping and columns stay.
  kx::State().User.Rechte.Add("Loeschen=1");
  selectUi->answers = {true};
  dialog.Auftraege->setCurrentIndex(RowOf(dialog, "O2"));
  dialog.deletebtn->click();
  // Only O2 is gone from its group. Falling back to the initial grouping would show up here as
  // "Abgeschlossen" headings.
  EXPECT_EQ(Groups(dialog), (SelectKeys{"Verantwortlich:  K1", "Verantwortlich: Meier O1 K2"}));
  EXPECT_EQ(ShownColumns(dialog), expected);
  EXPECT_EQ(ViewCurrent(dialog), Current(m));
}

TEST_F(SelectAuftragQt, Screenshot) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  // Filled leaves the cursor elsewhere, and the fields below are to be written to O1.
  ASSERT_TRUE(GotoOrder(m, "O1", "1"));
  m.Auftraege.Edit();
  // A fixed date and time and fixed values keep the picture's content the same from run to run.
  m.Auftraege.FieldByName("Startzeit").SetAsDateTime(rtl::EncodeDateTime(2026, 12, 18, 9, 30, 0, 0));
  m.Auftraege.FieldByName("RegelungText").SetAsString("Z\xFCndstrom (mA)");
  m.Auftraege.FieldByName("Xq").SetAsFloat(412.5);
  m.Auftraege.Post();
  station::TFoSelectAuftrag dialog;
  dialog.show();
  // Lets pending layout and paint events run before the dialog is grabbed.
  kxtest::RunEvents(50);
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
  // mkpath also returns true if the folder is already there, so repeated runs pass.
  ASSERT_TRUE(QDir().mkpath(folder));
  const QString file = folder + QStringLiteral("/fo_select_auftrag.png");
  ASSERT_TRUE(dialog.grab().save(file));
  EXPECT_GT(QFileInfo(file).size(), 0);
}

}  // namespace
