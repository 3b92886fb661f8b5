// The results frame in the main window over small evaluation and print
// scripts: the evaluation at the first tick of an order without Xq (and
// only then); the stimulus axes of both charts from the tested range, and
// automatic in every degenerate case; a missing, broken or raising
// evaluation script; the print button; "Tabelle" and the bars after "Neu
// bewerten"; "switch" evaluated at the next tick with the new counts; the
// result displays in their formats; keys, buttons and a screenshot.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <cmath>
#include <filesystem>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "app/core/kxdm.h"
#include "app/models/dataset_table_model_qt.h"
#include "app/models/db_label_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/widgets/bar_chart_qt.h"
#include "app/widgets/chart_axes_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/mainform_fixture_qt_test.h"
#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/ui/qt_text_qt.h"
#include "report/report.h"
#include "rtl/rtl_state.h"

namespace {

using ErgebnisFields = std::vector<std::pair<std::string, rtl::Variant>>;

// The evaluation's trace: one printed line per run, the Bewertung rows as
// "<Regelparameter>:<NX>/<N0>" joined by blanks.
constexpr const char* kErgebnisTrace =
    "  s := '';\n"
    "  Bewertung.First;\n"
    "  while not Bewertung.Eof do begin\n"
    "    s := s + Bewertung.FieldByName('Regelparameter').AsString + ':' + Bewertung.FieldByName('NX').AsString +\n"
    "         '/' + Bewertung.FieldByName('N0').AsString + ' ';\n"
    "    Bewertung.Next;\n"
    "  end;\n"
    "  print(Trim(s));\n";
// Fills Xq as an evaluation does.
constexpr const char* kErgebnisSetXq =
    "  Auftraege.Edit; Auftraege.FieldByName('Xq').AsFloat := 4.8125; Auftraege.Post;\n";

// Fixture for the results frame. Most tests call Shown() for an order that is already evaluated
// and idle, then write a script, change the order or the shots through dm, and trigger a run with
// the button or the timer t1. What a run did is read back from three places: the console lines
// (Runs), the standard error texts (boxes) and the bars (BarsText).
class ErgebnisFrameQt : public mainformtest::MainformTest {
 protected:
  void SetUp() override {
    MainformTest::SetUp();
    // The handler captures this and appends to boxes, so it may stay installed only as long as the
    // fixture lives; TearDown takes it out again.
    station::SetStandardErrorHandler([this](const std::string& text) { boxes.push_back(text); });
  }
  void TearDown() override {
    // Emptied before the base class tears down, so an error reported during that teardown does not
    // reach this fixture's boxes.
    station::SetStandardErrorHandler({});
    MainformTest::TearDown();
  }

  // Closed order 47/A (Berechnung "T", the given fields) with the shots
  // (stimulus, fired) numbered from 1, the main window shown, the results
  // frame on the order and its first tick done.
  station::Tkxdm& Shown(const ErgebnisFields& fields, const std::vector<std::pair<double, int>>& shots) {
    // The order and its shots are stored before the main window is made, so the frame finds them
    // when it is shown. Fields given by the caller follow the three defaults in the list. If Xq is
    // among them, the first tick passes without an evaluation, which leaves the console empty for
    // the test's own run.
    MakeBoth();
    station::Tkxdm& dm = Start();
    ErgebnisFields all{{"Berechnung", rtl::Variant("T")},
                       {"Abgeschlossen", rtl::Variant(1)},
                       {"RegelungText", rtl::Variant("Impulsdauer [ms]")}};
    all.insert(all.end(), fields.begin(), fields.end());
    AddOrder(dm, "47", "A", all);
    int n = 0;
    for (const auto& [stimulus, fired] : shots) AddShot(dm, ++n, stimulus, fired, 0);
    MakeMain();
    main->resize(1200, 760);
    ShowMain();
    ergebnis->ErgebnisAnzeigen();
    // Long enough for t1 to fire and switch itself off. Tests that later check whether t1 is
    // enabled rely on it being idle here.
    kxtest::RunEvents(300);
    return dm;
  }
  // Writes Bewertung_T.psc with the body of "Bewerten" (empty: no file).
  static void WriteBewertung(const std::string& body) {
    // The body lands in a procedure that already declares the string s, so a body may use s but
    // must not declare it. An empty body is passed on as empty text, which means no file at all.
    WriteErgebnisScript("Bewertung_T.psc", body.empty() ? "" : "procedure Bewerten;\nvar s: string;\nbegin\n" + body + "end;\n");
  }
  static void WriteErgebnisScript(const std::string& name, const std::string& text) {
    const std::filesystem::path file = std::filesystem::path(kx::State().Path.Scriptspath) / name;
    // Removing comes first so that a script from an earlier case cannot survive when the text is
    // empty. A file that does not exist is no error for remove.
    std::filesystem::remove(file);
    if (text.empty()) return;
    std::filesystem::create_directories(file.parent_path());
    WriteBytes(file, text);
  }
  // Works on the record Auftraege currently stands on and posts at once. An empty Variant in the
  // list is how a test sets a field to null.
  static void SetOrder(station::Tkxdm& dm, const ErgebnisFields& fields) {
    dm.Auftraege.Edit();
    for (const auto& [name, value] : fields) dm.Auftraege.FieldByName(name).SetAsVariant(value);
    dm.Auftraege.Post();
  }
  // The lines the evaluations printed.
  std::vector<std::string> Runs() const { return host->ConsoleLines(); }
  // The stimulus axes of the bar chart and of the shot chart.
  std::vector<QValueAxis*> StimulusAxes() const {
    return {ergebnis->DBChart2->LeftAxis, ergebnis->Frgrafik()->LeftAxis};
  }
  // The Bewertung rows as the bar chart read them.
  std::string BarsText() const {
    // Each level is cut to four characters of its six-decimal text: 4.5 becomes "4.500000" and
    // then "4.50". That keeps two decimals for levels below 10, which covers the tests that use
    // it; 12.25 would come out as "12.2". NX counts the shots that fired, N0 those that did not.
    std::string text;
    for (const station::ResultBar& bar : ergebnis->DBChart2->Bars())
      text += (text.empty() ? "" : " ") + std::to_string(bar.Level).substr(0, 4) + ":" +
              std::to_string(static_cast<int>(bar.NX)) + "/" + std::to_string(static_cast<int>(bar.N0));
    return text;
  }
  // Reads the number at the cursor of Messwerte, so it follows each move through the shots without
  // waiting for the tick that refreshes the display.
  static int CurrentShot(station::Tkxdm& dm) { return dm.Messwerte.FieldByName("Messwertnr").AsInteger(); }

  std::vector<std::string> boxes;
};

// The order starts without Xq, so opening it sets BewertungNoetig and leaves the run to the first
// tick. The two shots at 4.5, one fired and one not, give "4.5:1/1"; the fired one at 4.75 gives
// "4.75:1/0".
TEST_F(ErgebnisFrameQt, AnOrderWithoutXqIsEvaluatedOnceAtTheFirstTickAndNotOnceXqIsSet) {
  MakeBoth();
  // The script itself stores Xq, and that value is what keeps the second opening further down from
  // evaluating again.
  WriteBewertung(std::string(kErgebnisTrace) + kErgebnisSetXq);
  station::Tkxdm& dm = Start();
  AddOrder(dm, "47", "A", {{"Berechnung", rtl::Variant("T")}, {"Abgeschlossen", rtl::Variant(1)}});
  AddShot(dm, 1, 4.5, 1, 0);
  AddShot(dm, 2, 4.5, 0, 0);
  AddShot(dm, 3, 4.75, 1, 0);
  MakeMain();
  ShowMain();

  main->AuftragOeffnen();
  EXPECT_EQ(main->ShownFrame(), ergebnis.get());
  EXPECT_EQ(kx::FromQ(main->PanelCaption()), "[Bewertung]");
  EXPECT_TRUE(ergebnis->Frgrafik()->BewertungNoetig);
  // Shorter than the timer's interval: the frame is up and events are handled, yet the script has
  // not run. The next wait takes in the tick.
  kxtest::RunEvents(50);
  EXPECT_TRUE(Runs().empty());  // not before the tick
  kxtest::RunEvents(300);
  EXPECT_EQ(Runs(), std::vector<std::string>{"4.5:1/1 4.75:1/0"});
  EXPECT_FALSE(ergebnis->Frgrafik()->BewertungNoetig);
  // The tick switches its timer off, so a frame nobody touches does not evaluate repeatedly.
  EXPECT_FALSE(ergebnis->Frgrafik()->t1->Enabled());
  EXPECT_DOUBLE_EQ(dm.Auftraege.FieldByName("Xq").AsFloat(), 4.8125);
  EXPECT_TRUE(ergebnis->bewerten->isEnabled());

  // Shown again with Xq set: the tick runs, the script does not.
  ergebnis->ErgebnisSchliessen();
  main->AuftragOeffnen();
  EXPECT_FALSE(ergebnis->Frgrafik()->BewertungNoetig);
  kxtest::RunEvents(300);
  EXPECT_FALSE(ergebnis->Frgrafik()->t1->Enabled());
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

// One tested range as the order may hold it, written to XMin_Test, XMax_Test and Schrittweite. An
// empty Variant stands for a null field.
struct ErgebnisAxisCase {
  const char* name;
  rtl::Variant xMin, xMax, step;
};

// A usable range is widened by half a step at both ends so the outer bars fit: 10 to 20 with step
// 2 gives 10 - 1 = 9 and 20 + 1 = 21. A range that cannot be used, or would need far too many
// ticks, leaves both axes to fit themselves to the shots. The last part checks that the fields are
// read after the script has run.
TEST_F(ErgebnisFrameQt, BothStimulusAxesShowTheTestedRangeOrRangeThemselvesWhenItIsDegenerate) {
  station::Tkxdm& dm = Shown({{"Xq", rtl::Variant(15.0)},
                              {"XMin_Test", rtl::Variant(10.0)},
                              {"XMax_Test", rtl::Variant(20.0)},
                              {"Schrittweite", rtl::Variant(2.0)}},
                             {{10, 0}, {12, 1}, {14, 0}, {16, 1}, {20, 1}});
  // Xq was given, so the opening tick ran no script; the axes checked next come from the stored
  // fields alone.
  EXPECT_TRUE(Runs().empty());
  for (QValueAxis* axis : StimulusAxes()) {
    SCOPED_TRACE(axis->parent()->objectName().toStdString());
    EXPECT_FALSE(station::AxisAutomatic(*axis));
    EXPECT_DOUBLE_EQ(axis->min(), 9);
    EXPECT_DOUBLE_EQ(axis->max(), 21);
    EXPECT_EQ(axis->tickType(), QValueAxis::TicksDynamic);
    EXPECT_DOUBLE_EQ(axis->tickAnchor(), 10);  // the labels stand at the levels, not the bar edges
    EXPECT_DOUBLE_EQ(axis->tickInterval(), 2);
  }

  // Each degenerate order gives both charts their own range after "Neu
  // bewerten" (the script leaves the fields); the charts still paint.
  WriteBewertung("  s := '';\n");
  const double inf = std::numeric_limits<double>::infinity();
  // Each row spoils one thing: a null field, a step that is zero, negative or infinite, a minimum
  // above the maximum, or a step of 1 over 0 to 1e6, which is valid arithmetic but asks for a
  // million ticks.
  const ErgebnisAxisCase cases[] = {
      {"XMin_Test null", rtl::Variant(), rtl::Variant(20.0), rtl::Variant(2.0)},
      {"XMax_Test null", rtl::Variant(10.0), rtl::Variant(), rtl::Variant(2.0)},
      {"Schrittweite null", rtl::Variant(10.0), rtl::Variant(20.0), rtl::Variant()},
      {"Schrittweite 0", rtl::Variant(10.0), rtl::Variant(20.0), rtl::Variant(0.0)},
      {"Schrittweite negative", rtl::Variant(10.0), rtl::Variant(20.0), rtl::Variant(-2.0)},
      {"Schrittweite not finite", rtl::Variant(10.0), rtl::Variant(20.0), rtl::Variant(inf)},
      {"minimum above maximum", rtl::Variant(30.0), rtl::Variant(10.0), rtl::Variant(2.0)},
      {"a million ticks", rtl::Variant(0.0), rtl::Variant(1e6), rtl::Variant(1.0)},
  };
  for (const ErgebnisAxisCase& c : cases) {
    SCOPED_TRACE(c.name);
    // All three fields are written every time, so nothing from the previous case carries over into
    // this one.
    SetOrder(dm, {{"XMin_Test", c.xMin}, {"XMax_Test", c.xMax}, {"Schrittweite", c.step}});
    // With Xq set no tick would evaluate, so the button has to start the run. It works before
    // click returns, and the axes can be checked without running events.
    ergebnis->bewerten->click();
    for (QValueAxis* axis : StimulusAxes()) {
      EXPECT_TRUE(station::AxisAutomatic(*axis));
      EXPECT_TRUE(std::isfinite(axis->min()) && std::isfinite(axis->max()));
      EXPECT_LE(axis->min(), 10);  // around the shots' stimuli
      EXPECT_GE(axis->max(), 20);
      // At most 20 intervals. An axis that fitted its range but kept the order's step of 1 or a
      // stale one could otherwise draw a flood of labels.
      EXPECT_LE((axis->max() - axis->min()) / axis->tickInterval(), 20);
    }
    // grab renders the frame, so the charts have to paint with the range they chose for
    // themselves.
    EXPECT_FALSE(ergebnis->grab().isNull());
  }

  // An evaluation that writes the tested range moves both axes to it.
  WriteBewertung(
      "  Auftraege.Edit; Auftraege.FieldByName('XMin_Test').AsFloat := 12;\n"
      "  Auftraege.FieldByName('XMax_Test').AsFloat := 16; Auftraege.Post;\n");
  // Only the step is repaired here. The fields still hold 0 and 1e6 from the last case until the
  // script replaces them with 12 and 16, and half a step of 0.5 then gives 11.75 and 16.25.
  SetOrder(dm, {{"Schrittweite", rtl::Variant(0.5)}});
  ergebnis->bewerten->click();
  for (QValueAxis* axis : StimulusAxes()) {
    EXPECT_FALSE(station::AxisAutomatic(*axis));
    EXPECT_DOUBLE_EQ(axis->min(), 11.75);
    EXPECT_DOUBLE_EQ(axis->max(), 16.25);
    EXPECT_DOUBLE_EQ(axis->tickInterval(), 0.5);
  }
  EXPECT_TRUE(boxes.empty());
}

// What one faulty script should report. A missing file goes to the message window, a compile or
// run-time error to the standard error box, so in each case one of the two texts is empty.
struct ErgebnisFailureCase {
  const char* name;
  std::string body;     // "" for no script file
  const char* message;  // the message window's text ("" for none)
  const char* box;      // the standard error box's text ("" for none)
};

// Whatever goes wrong, "Neu bewerten" has to leave the frame usable: button enabled, the five
// queries open and showing the current shots. Each case adds a fired shot at 6.0 and raises
// XMax_Test to 6.0, so stale rows show up in the bars and the axes reveal whether the new range
// was taken over.
TEST_F(ErgebnisFrameQt, AMissingBrokenOrRaisingScriptIsReportedTheButtonEnabledAndTheQueriesReopened) {
  station::Tkxdm& dm = Shown({{"Xq", rtl::Variant(5.0)},
                              {"XMin_Test", rtl::Variant(4.5)},
                              {"XMax_Test", rtl::Variant(5.0)},
                              {"Schrittweite", rtl::Variant(0.25)}},
                             {{4.5, 1}, {4.75, 0}, {5.0, 1}});
  const ErgebnisFailureCase cases[] = {
      {"missing", "", "error: Bewertungsscript nicht gefunden", ""},
      {"not compiling", "  s := ;\n", "", "expression expected"},
      {"closing a query, then raising", "  Bewertung.Close; MWSortiert.Close;\n  raise Exception.Create('kaputt');\n",
       "", "kaputt"},
  };
  int shot = 0;
  for (const ErgebnisFailureCase& c : cases) {
    SCOPED_TRACE(c.name);
    WriteBewertung(c.body);
    mainUi->lines.clear();
    boxes.clear();
    // A shot the queries have not seen yet, and a tested range the axes have not.
    dm.Messwerte.Append();
    dm.Messwerte.FieldByName("Auftragsnr").SetAsString("47");
    dm.Messwerte.FieldByName("AuftragSuffix").SetAsString("A");
    // Numbers 11, 12 and 13 for the three cases, clear of the shots 1 to 3 that Shown() stored.
    dm.Messwerte.FieldByName("Messwertnr").SetAsInteger(10 + ++shot);
    dm.Messwerte.FieldByName("Regelparameter").SetAsFloat(6.0);
    dm.Messwerte.FieldByName("Zuendergebnis").SetAsInteger(1);
    dm.Messwerte.Post();
    // Posted before the click, so the order already holds the new maximum while the axes still end
    // at 5.125.
    SetOrder(dm, {{"XMax_Test", rtl::Variant(6.0)}});
    RejectModals();
    ergebnis->bewerten->click();
    // No dialog of its own may open for these errors; they arrive through mainUi and the handler
    // that fills boxes.
    EXPECT_TRUE(StopRejectingModals().isEmpty());
    std::string message;
    // Other lines may be written during the run, so just those starting with "error: " count.
    // Without one the text stays empty, which is what the two box cases expect.
    for (const std::string& line : mainUi->lines)
      if (line.rfind("error: ", 0) == 0) message = line;
    EXPECT_EQ(message, c.message);
    // The size has to be exact before boxes.front() is read below: none for the missing file, one
    // for the others.
    ASSERT_EQ(boxes.size(), *c.box == '\0' ? 0u : 1u);
    if (!boxes.empty()) {
      EXPECT_NE(boxes.front().find(c.box), std::string::npos) << boxes.front();
    }
    EXPECT_TRUE(ergebnis->bewerten->isEnabled());
    // The last script closes Bewertung and MWSortiert itself before raising, so these two are open
    // here only if the frame reopens them after a failure.
    for (ds::TDataSet* query : {static_cast<ds::TDataSet*>(&dm.Bewertung), static_cast<ds::TDataSet*>(&dm.MWSortiert),
                                static_cast<ds::TDataSet*>(&dm.Regelstufen),
                                static_cast<ds::TDataSet*>(&dm.Zuendungen),
                                static_cast<ds::TDataSet*>(&dm.KeineZuendung)})
      EXPECT_TRUE(query->Active()) << query->Name();
    // The added shots stay stored from case to case, so level 6.00 shows 1/0, then 2/0, then 3/0.
    // Zuendungen likewise grows from the two fired shots at 4.5 and 5.0 to 3, 4 and 5 rows.
    EXPECT_EQ(BarsText(), "4.50:1/0 4.75:0/1 5.00:1/0 6.00:" + std::to_string(shot) + "/0");
    EXPECT_EQ(dm.Zuendungen.RecordCount(), 2 + shot);
    // The axes follow a successful evaluation only (the missing script
    // counts as one: nothing raised).
    const double expectedMax = *c.box == '\0' ? 6.125 : 5.125;
    EXPECT_DOUBLE_EQ(ergebnis->DBChart2->LeftAxis->max(), expectedMax);
    EXPECT_DOUBLE_EQ(ergebnis->Frgrafik()->LeftAxis->max(), expectedMax);
    // Puts the range back for the next case; otherwise a maximum of 6.125 left by the missing
    // script would look as if the failing one had moved the axes.
    SetOrder(dm, {{"XMax_Test", rtl::Variant(5.0)}});
    ergebnis->ErgebnisAnzeigen();  // the axes back at 5.125
    kxtest::RunEvents(300);
  }
}

// The first click has no Drucken.psc and must do nothing visible: no message, no box, no dialog,
// no console line. The second finds the file and calls its Ergebnis function, which can read the
// current order.
TEST_F(ErgebnisFrameQt, ThePrintButtonRunsErgebnisOfDruckenAndWithoutTheFileNothing) {
  station::Tkxdm& dm = Shown({{"Xq", rtl::Variant(5.0)}}, {{4.5, 1}});
  // Drops what opening the window wrote, so the empty check below speaks for the click alone.
  mainUi->lines.clear();
  RejectModals();
  ergebnis->JvBitBtn3->click();
  EXPECT_TRUE(StopRejectingModals().isEmpty());
  EXPECT_TRUE(mainUi->lines.empty());
  EXPECT_TRUE(boxes.empty());
  EXPECT_TRUE(Runs().empty());
  // The order must not be left in edit mode by a print that did not happen.
  EXPECT_EQ(dm.Auftraege.State(), ds::dsBrowse);

  WriteErgebnisScript("Drucken.psc", "function Ergebnis: Boolean;\nbegin\n  print('gedruckt ' + "
                                     "Auftraege.FieldByName('Auftragsnr').AsString);\n  Result := True;\nend;\n");
  ergebnis->JvBitBtn3->click();
  EXPECT_EQ(Runs(), std::vector<std::string>{"gedruckt 47"});
  EXPECT_TRUE(boxes.empty());
  EXPECT_EQ(kx::KxFr4().frxRep().ExportName, "47");  // the PDF export offers the order number
}

// Shots 1, 2 and 4 stand at 4.5, two of them fired, hence 2/1; shot 3 at 4.75 did not fire, hence
// 0/1. Table and bars both read the Bewertung query, so shots added later are invisible to them
// until the query is reopened.
TEST_F(ErgebnisFrameQt, AfterNeuBewertenTheTableAndTheBarsShowTheReopenedRows) {
  station::Tkxdm& dm = Shown({{"Xq", rtl::Variant(5.0)}, {"Schrittweite", rtl::Variant(0.25)}},
                             {{4.5, 1}, {4.5, 0}, {4.75, 0}, {4.5, 1}});
  EXPECT_EQ(BarsText(), "4.50:2/1 4.75:0/1");
  EXPECT_DOUBLE_EQ(ergebnis->DBChart2->Thickness(), 0.2);
  EXPECT_EQ(ergebnis->BewertungModel->rowCount(), 2);
  EXPECT_EQ(ergebnis->DBGridBewertung->model(), ergebnis->BewertungModel);
  EXPECT_EQ(ergebnis->PageControl1->tabText(1), QStringLiteral("Tabelle"));

  // Shots stored behind the queries' back show after "Neu bewerten".
  WriteBewertung(kErgebnisTrace);
  AddShot(dm, 5, 5.25, 1, 0);
  AddShot(dm, 6, 4.75, 1, 0);
  // Still two rows: storing a shot does not refresh the open query by itself.
  EXPECT_EQ(ergebnis->BewertungModel->rowCount(), 2);
  ergebnis->bewerten->click();
  // The script already prints the new counts, so the queries are reopened before it runs and not
  // just afterwards. Shot 6 turns 4.75 into 1/1, and shot 5 adds the level 5.25.
  EXPECT_EQ(Runs(), std::vector<std::string>{"4.5:2/1 4.75:1/1 5.25:1/0"});
  EXPECT_EQ(BarsText(), "4.50:2/1 4.75:1/1 5.25:1/0");
  // Asserted, not expected, because the loop below reads rows 0 to 2; the same goes for the two
  // column numbers, which must not be negative.
  ASSERT_EQ(ergebnis->BewertungModel->rowCount(), 3);
  const int nx = ergebnis->BewertungModel->ColumnOf("NX");
  const int level = ergebnis->BewertungModel->ColumnOf("Regelparameter");
  ASSERT_GE(nx, 0);
  ASSERT_GE(level, 0);
  std::vector<std::pair<QString, QString>> table;
  for (int row = 0; row < 3; ++row)
    table.emplace_back(ergebnis->BewertungModel->index(row, level).data().toString(),
                       ergebnis->BewertungModel->index(row, nx).data().toString());
  EXPECT_EQ(table.back().second, QStringLiteral("1"));
  EXPECT_EQ(table[1].second, QStringLiteral("1"));
  EXPECT_EQ(table[0].second, QStringLiteral("2"));
}

// Switching a shot changes the counts, so the old evaluation no longer holds even though Xq is
// set. The click just marks that and arms t1. Shot 3 at 4.5 turns from not fired to fired, which
// takes that level from 1/1 to 2/0.
TEST_F(ErgebnisFrameQt, SwitchMakesTheNextTickEvaluateTheNewCounts) {
  Shown({{"Xq", rtl::Variant(5.0)}}, {{4.5, 1}, {4.75, 0}, {4.5, 0}});
  WriteBewertung(kErgebnisTrace);
  kx::State().User.Rechte.Add("Loeschen=1");
  // The timer has to be idle first, so that the tick awaited below is the one the click armed.
  ASSERT_FALSE(ergebnis->Frgrafik()->t1->Enabled());
  ergebnis->Frgrafik()->switch1Click();  // shot 3 (current) fires now
  EXPECT_TRUE(ergebnis->Frgrafik()->BewertungNoetig);
  EXPECT_TRUE(Runs().empty());
  kxtest::RunEvents(300);
  EXPECT_EQ(Runs(), std::vector<std::string>{"4.5:2/0 4.75:0/1"});
  EXPECT_EQ(BarsText(), "4.50:2/0 4.75:0/1");
  EXPECT_FALSE(ergebnis->Frgrafik()->BewertungNoetig);
  // A second wait shows that the mark was cleared along with the run; one switch leads to one
  // evaluation.
  kxtest::RunEvents(300);
  EXPECT_EQ(Runs().size(), 1u);
  EXPECT_TRUE(boxes.empty());
}

// A display, the order field behind it, and the text expected after rounding.
struct ErgebnisFormatCase {
  const char* name;
  const char* field;
  double value;
  const char* shown;  // with "." for the program's decimal separator
};

// The values have more digits than the displays show, so rounding and the number of decimals are
// both checked: S 0.0876825 shows as "0.088". Trailing zeros stay, as in 0.1031585 shown as "0.10"
// and K3 as "3.7190".
TEST_F(ErgebnisFrameQt, ResultsShowInTheirFormatsUnderTheirNames) {
  const ErgebnisFormatCase cases[] = {
      {"DBTextXq", "Xq", 4.8125, "4.81"},          {"DBTextS", "S", 0.0876825, "0.088"},
      {"DBTextDeltaXq", "DeltaXq", 0.1031585, "0.10"}, {"DBTextDeltas", "Deltas", 0.1683594, "0.168"},
      {"DBTextMue", "Mue", 4.9156585, "4.92"},     {"DBTextSigma", "Sigma", 0.2560419, "0.256"},
      {"DBTextTTest", "TTest", 2.353, "2.35"},     {"DBTextFTest", "FTest", 8.527, "8.53"},
      {"DBTextK1", "K1", 2.326347874, "2.3263"},   {"DBTextK2", "K2", 3.090232306, "3.0902"},
      {"DBTextK3", "K3", 3.719016485, "3.7190"},   {"DBTextXmin", "Xmin", 4.1244295, "4.12"},
      {"DBTextXmax", "Xmax", 5.7068874, "5.71"},
  };
  ErgebnisFields fields;
  for (const ErgebnisFormatCase& c : cases) fields.emplace_back(c.field, rtl::Variant(c.value));
  Shown(fields, {{4.5, 1}});
  const char separator = rtl::GlobalFormatSettings().DecimalSeparator;
  for (const ErgebnisFormatCase& c : cases) {
    SCOPED_TRACE(c.name);
    auto* display = ergebnis->findChild<station::DbLabel*>(QLatin1String(c.name));
    ASSERT_NE(display, nullptr);
    std::string shown = c.shown;
    // The displays follow the program's global separator, so the expected text is converted
    // instead of assuming a point.
    for (char& ch : shown)
      if (ch == '.') ch = separator;
    EXPECT_EQ(kx::FromQ(display->text()), shown);
  }
  QStringList captions;
  for (const QLabel* label : ergebnis->PageControl1->widget(0)->findChildren<QLabel*>()) captions << label->text();
  // The captions must use the Greek letters. U+03BC is the Greek mu; the micro sign U+00B5 looks
  // the same but would not match.
  for (const QString& greek : {QStringLiteral("\u0394\u03C3"), QStringLiteral("\u0394\u03BC"),
                               QStringLiteral("\u03BC"), QStringLiteral("\u03C3")})
    EXPECT_TRUE(captions.contains(greek)) << greek.toStdString();
  EXPECT_EQ(ergebnis->bewerten->text(), QStringLiteral("Neu bewerten"));
  // The names the program's driver and the tests reach the controls by.
  for (const char* name : {"bewerten", "JvBitBtn1", "JvBitBtn2", "JvBitBtn3", "DBChart2", "Panel3", "Messbox",
                           "Frgrafik", "DBChart1", "DBNavigator1", "t1", "DBGridBewertung", "DBCheckBewertung",
                           "DBMemoBewertungText", "DBCheckBewertungzulaessig", "DBEditBewertungzulaessigText",
                           "DBEditBewertetNach", "EditXMinTest", "EditXMaxTest", "ChartEditor2"})
    EXPECT_NE(ergebnis->findChild<QObject*>(QLatin1String(name)), nullptr) << name;
  EXPECT_EQ(ergebnis->objectName(), QStringLiteral("FoErgebnisAuftrag"));
  // These three carry an icon and no caption, so a lost icon would leave a blank button.
  for (QPushButton* glyph : {ergebnis->JvBitBtn1, ergebnis->JvBitBtn2, ergebnis->JvBitBtn3}) {
    EXPECT_TRUE(glyph->text().isEmpty());
    EXPECT_FALSE(glyph->icon().isNull());
  }
}

struct ErgebnisMoveCase {
  int key;
  int shotAfter;
};

// The cases form one walk, each key starting where the last one stopped: from shot 5 to 1, 2, 3, 5
// and 4. A key moves the cursor at once and arms t1; the title and the chart's marker follow at
// the tick.
TEST_F(ErgebnisFrameQt, HomeEndLeftRightMoveThroughTheShotsAndEscTakesTheFrameAway) {
  station::Tkxdm& dm = Shown({{"Xq", rtl::Variant(5.0)}}, {{4.5, 1}, {4.75, 0}, {5.0, 1}, {4.75, 1}, {4.5, 0}});
  ASSERT_EQ(CurrentShot(dm), 5);
  EXPECT_EQ(ergebnis->Messbox->title(), QStringLiteral("Messung : 5"));
  const ErgebnisMoveCase cases[] = {
      {Qt::Key_Home, 1}, {Qt::Key_Right, 2}, {Qt::Key_Right, 3}, {Qt::Key_End, 5}, {Qt::Key_Left, 4}};
  for (const ErgebnisMoveCase& c : cases) {
    SCOPED_TRACE(c.key);
    // Must be off before each key, or the check after it could not tell that the key armed it.
    ASSERT_FALSE(ergebnis->Frgrafik()->t1->Enabled());
    // A new QKeyEvent counts as accepted, so finding it not accepted afterwards means FormKeyDown
    // ignored it on purpose and the key can go on to other handlers.
    QKeyEvent press(QEvent::KeyPress, c.key, Qt::NoModifier);
    ergebnis->FormKeyDown(&press);
    EXPECT_FALSE(press.isAccepted());  // passed on
    EXPECT_EQ(CurrentShot(dm), c.shotAfter);
    EXPECT_TRUE(ergebnis->Frgrafik()->t1->Enabled());
    kxtest::RunEvents(300);
    EXPECT_EQ(ergebnis->Messbox->title(), QStringLiteral("Messung : %1").arg(c.shotAfter));
    EXPECT_EQ(ergebnis->Frgrafik()->MarkerValue(), c.shotAfter);
  }
  // Xq is set, so all those ticks refreshed the display without evaluating.
  EXPECT_TRUE(Runs().empty());
  // Through the main window's key preview, then Esc.
  kxtest::PressKey(ergebnis->bewerten, Qt::Key_Home);
  EXPECT_EQ(CurrentShot(dm), 1);
  kxtest::PressKey(ergebnis->bewerten, Qt::Key_Escape);
  EXPECT_EQ(main->ShownFrame(), nullptr);
  EXPECT_TRUE(main->PanelCaption().isEmpty());
  EXPECT_FALSE(ergebnis->isVisible());
  // Taken away, the frame's refresh is detached.
  ergebnis->Frgrafik()->t1->SetEnabled(true);
  // While the frame is shown, its tick switches t1 off. Here the timer is still enabled after the
  // wait, so the tick no longer reaches the frame.
  kxtest::RunEvents(300);
  EXPECT_TRUE(ergebnis->Frgrafik()->t1->Enabled());
}

TEST_F(ErgebnisFrameQt, TheButtonsCloseEditTheOrderAndTheBarChartOpensItsEditor) {
  Shown({{"Xq", rtl::Variant(5.0)}}, {{4.5, 1}, {4.75, 0}});
  QStringList seen;
  for (QWidget* target : {static_cast<QWidget*>(ergebnis->JvBitBtn2), static_cast<QWidget*>(ergebnis->DBChart2)}) {
    // Registered before each click, because a modal dialog holds up the click until it is closed.
    // The callback notes the dialog's name and rejects it, which lets the loop go on.
    kxtest::OnModal([&](QDialog* d) {
      seen << d->objectName();
      d->reject();
    });
    // The chart receives its mouse events through its viewport, so the double click has to be sent
    // there and not to the chart widget.
    if (target == ergebnis->DBChart2)
      QTest::mouseDClick(ergebnis->DBChart2->viewport(), Qt::LeftButton);
    else
      ergebnis->JvBitBtn2->click();
  }
  EXPECT_EQ(seen, (QStringList{QStringLiteral("FoEditAuftrag"), QStringLiteral("ChartEditor2")}));
  EXPECT_TRUE(ergebnis->Frgrafik()->t1->Enabled());  // armed by the order editor
  ergebnis->JvBitBtn1->click();
  EXPECT_EQ(main->ShownFrame(), nullptr);
}

TEST_F(ErgebnisFrameQt, Screenshot) {
  // The first fifteen shots form an up-and-down series, one step of 0.25 down after a fired shot
  // and one up after a failed one: 5.0 fires, 4.75 does not, 5.0 fires, 4.75 fires, 4.5 does not.
  // Xq is set, so the picture shows the stored results and no script is needed.
  Shown({{"Xq", rtl::Variant(4.8125)},
         {"S", rtl::Variant(0.0876825)},
         {"Mue", rtl::Variant(4.9156585)},
         {"Sigma", rtl::Variant(0.2560419)},
         {"XMin_Test", rtl::Variant(4.5)},
         {"XMax_Test", rtl::Variant(5.25)},
         {"Schrittweite", rtl::Variant(0.25)},
         {"Startwert", rtl::Variant(5.0)},
         {"BewertetNach", rtl::Variant("Bruceton (Dixon-Mood)")},
         {"Widerstanderfassen", rtl::Variant(1)}},
        {{5.0, 1}, {4.75, 0}, {5.0, 1}, {4.75, 1}, {4.5, 0}, {4.75, 0}, {5.0, 1}, {4.75, 1}, {4.5, 0}, {4.75, 1},
         {4.5, 1}, {4.25, 0}, {4.5, 0}, {4.75, 1}, {4.5, 1}, {5.25, 1}});
  const std::filesystem::path folder =
      std::filesystem::path(QCoreApplication::applicationDirPath().toStdString()) / ".." / "test-artifacts";
  // No error if the folder is already there, so repeated runs replace the picture.
  std::filesystem::create_directories(folder);
  const QPixmap shot = ergebnis->grab();
  EXPECT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString((folder / "fo_ergebnis_auftrag.png").string())));
}

}  // namespace
