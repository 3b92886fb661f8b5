// The shot chart's "switch" and "löschen": renumbering by shot number, the
// order reopened when it falls short of its specimens, the right asked
// first, and failures that leave no dataset in edit mode.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "app/core/shot_chart_steps.h"
#include "app/core/shot_records.h"
#include "app/core/station_fixture.h"
#include "kxlib/start/rights.h"
#include "rtl/exceptions.h"

namespace {

// Answers the password prompt from a list (cancel once it is empty).
class ChartStepsUi : public kxtest::RecordingUi {
 public:
  // Each prompt uses up one entry, so a step that asked twice would find the list empty and get a
  // cancel.
  std::optional<std::string> askPassword(const std::string&) override {
    if (passwords.empty()) return std::nullopt;
    std::string next = passwords.front();
    passwords.erase(passwords.begin());
    return next;
  }
  std::vector<std::string> passwords;
};

class ShotChartSteps : public apptest::StationTest {
 protected:
  // The same object is held three times: as stepsUi so that tests can fill its password list, as
  // the fixture's ui, and as the UI the library asks. It is installed after the base setup so that
  // it is the one in effect.
  void SetUp() override {
    StationTest::SetUp();
    stepsUi = std::make_shared<ChartStepsUi>();
    ui = stepsUi;
    kx::SetUi(stepsUi);
    // Only a hash is configured; the password itself is typed by the attempts of the rights test.
    kx::State().Passwords.Loeschen.Hash = kx::HashPassword("geheim", 1000);
    MakeBoth();
    Start();
  }
  // Writes to the global state, so a test that depends on a missing right has to clear the list
  // first.
  static void GrantRight() { kx::State().User.Rechte.Add("Loeschen=1"); }
  // Order 47/A (time regulated unless told) with shots numbered as given,
  // appended in that order, at stimulus 10 × number, fired when odd.
  void Order(const std::vector<int>& numbers, int anzahl, int abgeschlossen, int regelungZeit = 1) {
    // The order is added first because it then becomes the current one, and AddShot attaches its
    // shots to the current order.
    station::Tkxdm& m = *module;
    AddOrder(m, "47", "A",
             {{"RegelungZeit", rtl::Variant(regelungZeit)}, {"AnzahlPrueflinge", rtl::Variant(anzahl)},
              {"Abgeschlossen", rtl::Variant(abgeschlossen)}});
    for (const int nr : numbers) AddShot(m, nr, 10.0 * nr, nr % 2, 1);
  }
  // Stimuli of the order's shots in shot-number order; each number must be its place.
  std::vector<double> StimuliByNumber() {
    // Numbers and stimuli are collected as pairs and sorted by number, since the table may show
    // the shots in another order. A gap or a repeated number fails the place check: 1, 2, 4 fails
    // at index 2, where 3 is due. Callers that check the current shot afterwards rely on the walk
    // returning to the record it started from.
    std::vector<std::pair<int, double>> shots;
    ds::ForEachRecord(module->Messwerte, [&shots](ds::TDataSet& d) {
      shots.emplace_back(d.FieldByName("Messwertnr").AsInteger(), d.FieldByName("Regelparameter").AsFloat());
    });
    std::sort(shots.begin(), shots.end());
    std::vector<double> stimuli;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      EXPECT_EQ(shots[i].first, static_cast<int>(i) + 1);
      stimuli.push_back(shots[i].second);
    }
    return stimuli;
  }
  bool GotoShot(int nr) { return module->Messwerte.Locate("Messwertnr", {rtl::Variant(nr)}, {}); }
  double CurrentStimulus() { return module->Messwerte.FieldByName("Regelparameter").AsFloat(); }

  std::shared_ptr<ChartStepsUi> stepsUi;
};

// One deletion. As each stimulus is ten times the number the shot was created with, Stimuli tells
// which shots survived even after they were renumbered.
struct ChartDeleteCase {
  const char* Name;
  std::vector<int> Numbers;  // in append order
  int Anzahl;
  int AbgeschlossenBefore;
  int RegelungZeit;
  int Delete;
  std::vector<double> Stimuli;  // afterwards, by shot number
  double Current;               // stimulus of the current shot afterwards
  int AbgeschlossenAfter;
};

// Deleting shot 3 of five moves 4 to 3 and 5 to 4 while their stimuli stay, leaving 10, 20, 40,
// 50. The shot that takes over the deleted number becomes current (40), or the new last one when
// the last was deleted.
TEST_F(ShotChartSteps, DeletingRenumbersTheLaterShotsAndRecomputesTheOrderState) {
  // A closed order is reopened when fewer shots than specimens remain: 4 of 5 sets Abgeschlossen
  // to 0, while 4 with 3 specimens leaves it at 1. With no regulated quantity the call still
  // succeeds, but the five shots stay as they were, the order stays closed and the last shot is
  // current.
  const ChartDeleteCase cases[] = {
      {"third of five", {1, 2, 3, 4, 5}, 10, 0, 1, 3, {10, 20, 40, 50}, 40, 0},
      {"first of five", {1, 2, 3, 4, 5}, 10, 0, 1, 1, {20, 30, 40, 50}, 20, 0},
      {"last of five", {1, 2, 3, 4, 5}, 10, 0, 1, 5, {10, 20, 30, 40}, 40, 0},
      {"closed with as many shots as specimens", {1, 2, 3, 4, 5}, 5, 1, 1, 2, {10, 30, 40, 50}, 30, 0},
      {"still enough shots", {1, 2, 3, 4, 5}, 3, 1, 1, 2, {10, 30, 40, 50}, 30, 1},
      {"appended out of number order", {1, 2, 3, 5, 4}, 10, 0, 1, 3, {10, 20, 40, 50}, 40, 0},
      {"no regulated quantity", {1, 2, 3, 4, 5}, 10, 1, 0, 3, {10, 20, 30, 40, 50}, 50, 1},
  };
  GrantRight();
  station::Tkxdm& m = *module;
  for (const ChartDeleteCase& c : cases) {
    SCOPED_TRACE(c.Name);
    // Removes the order of the previous row, its shots first: they are reached through the current
    // order, and numbers start at 1, so "above 0" takes them all.
    if (GotoOrder(m, "47", "A")) {
      station::DeleteShotsAbove(m.Messwerte, 0);
      m.Auftraege.Delete();
    }
    Order(c.Numbers, c.Anzahl, c.AbgeschlossenBefore, c.RegelungZeit);
    // Keys of the shots that keep their number.
    std::vector<std::pair<std::int32_t, int>> kept;
    // The key is noted with the number, because after the renumbering a number alone could not
    // tell whether it is still the same record.
    for (const station::ShotInfo& s : station::OrderShots(m.Messwerte))
      if (s.Messwertnr < c.Delete) kept.emplace_back(s.Messunglfdnr, s.Messwertnr);
    ASSERT_TRUE(GotoShot(c.Delete));
    // Starts false in each round, so that a true afterwards can only come from the call.
    bool bewertungNoetig = false;
    EXPECT_TRUE(station::MesswertLoeschen(m, bewertungNoetig));
    EXPECT_TRUE(bewertungNoetig);
    EXPECT_EQ(StimuliByNumber(), c.Stimuli);
    EXPECT_DOUBLE_EQ(CurrentStimulus(), c.Current);
    EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), c.AbgeschlossenAfter);
    EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse);
    EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
    // Shots before the deleted one must keep both key and number. LocateShot moves the cursor, so
    // this has to come after the check of the current shot.
    for (const auto& [key, nr] : kept) {
      ASSERT_TRUE(station::LocateShot(m.Messwerte, key));
      EXPECT_EQ(m.Messwerte.FieldByName("Messwertnr").AsInteger(), nr);
    }
    // The firing queries follow the change (fired: odd stimulus / 10).
    const auto fired = std::count_if(c.Stimuli.begin(), c.Stimuli.end(),
                                     [](double s) { return static_cast<int>(s / 10) % 2 == 1; });
    // The query must have been refreshed by the step. For the first row 10 and 50 belong to the
    // odd shots 1 and 5, so it shows 2 records.
    EXPECT_EQ(m.Zuendungen.RecordCount(), fired);
  }
}

struct ChartSwitchCase {
  rtl::Variant Before;
  int After;
};

// A result above 0 counts as fired and becomes 0, and anything else becomes 1. So 2 turns into 0,
// while null and -1 turn into 1, and after one switch the field holds a plain 0 or 1.
TEST_F(ShotChartSteps, SwitchFlipsTheCurrentShotsResult) {
  GrantRight();
  Order({1}, 10, 0);
  station::Tkxdm& m = *module;
  const ChartSwitchCase cases[] = {{rtl::Variant(1), 0}, {rtl::Variant(0), 1}, {rtl::Variant(), 1},
                                   {rtl::Variant(-1), 1}, {rtl::Variant(2), 0}};
  for (const ChartSwitchCase& c : cases) {
    SCOPED_TRACE(c.After);
    // The starting value is posted, so the step begins in browse mode as it does when called from
    // the chart.
    m.Messwerte.Edit();
    m.Messwerte.FieldByName("Zuendergebnis").SetAsVariant(c.Before);
    m.Messwerte.Post();
    bool bewertungNoetig = false;
    EXPECT_TRUE(station::ZuendergebnisUmschalten(m, bewertungNoetig));
    EXPECT_TRUE(bewertungNoetig);
    EXPECT_EQ(m.Messwerte.FieldByName("Zuendergebnis").AsInteger(), c.After);
    EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
    // The order has this one shot, so it appears in exactly one of the two queries: for After = 1
    // the counts are 1 and 0.
    EXPECT_EQ(m.Zuendungen.RecordCount(), c.After);
    EXPECT_EQ(m.KeineZuendung.RecordCount(), 1 - c.After);
  }
}

// Both steps have the same signature, so one loop runs them through a function pointer. They share
// one order, and its evaluation is filled in again before each step.
TEST_F(ShotChartSteps, SwitchAndDeleteClearTheOrdersEvaluation) {
  GrantRight();
  const struct {
    const char* name;
    bool (*step)(station::Tkxdm&, bool&);
  } cases[] = {{"switch", station::ZuendergebnisUmschalten}, {"delete", station::MesswertLoeschen}};
  Order({1, 2, 3}, 10, 0);
  station::Tkxdm& m = *module;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    m.Auftraege.Edit();
    m.Auftraege.FieldByName("Xq").SetAsFloat(5.25);
    m.Auftraege.FieldByName("Bewertung").SetAsInteger(1);
    m.Auftraege.FieldByName("BewertungText").SetAsString("n = 3");
    m.Auftraege.FieldByName("XMax_Test").SetAsFloat(30.0);  // an input, no result
    m.Auftraege.Post();
    bool bewertungNoetig = false;
    ASSERT_TRUE(c.step(m, bewertungNoetig));
    EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse);
    // Reopening makes the checks read what was stored, not what a record buffer still holds. The
    // order has to be located again, since an open dataset starts on its first record.
    m.Auftraege.Close();
    m.Auftraege.Open();
    ASSERT_TRUE(GotoOrder(m, "47", "A"));
    for (const char* name : {"Xq", "Bewertung", "BewertungText"})
      EXPECT_TRUE(m.Auftraege.FieldByName(name).IsNull()) << name;
    EXPECT_DOUBLE_EQ(m.Auftraege.FieldByName("XMax_Test").AsFloat(), 30.0);
  }
}

// The refused attempts come first because they must leave the order unchanged for those that
// follow. The last attempt is granted twice: it switches shot 2 and then deletes it.
TEST_F(ShotChartSteps, WithoutTheRightNeitherStepChangesAnything) {
  Order({1, 2, 3}, 3, 1);
  station::Tkxdm& m = *module;
  struct Attempt {
    const char* Name;
    std::vector<std::string> Passwords;
    bool Granted;
  };
  const Attempt attempts[] = {
      {"no password", {}, false}, {"wrong password", {"falsch"}, false}, {"right password", {"geheim"}, true}};
  for (const Attempt& a : attempts) {
    for (const bool deleting : {false, true}) {
      SCOPED_TRACE(std::string(a.Name) + (deleting ? " delete" : " switch"));
      // Each attempt starts without the right, so the password prompt alone decides. The list is
      // refilled each time because the prompt uses it up.
      kx::State().User.Rechte.Clear();
      stepsUi->passwords = a.Passwords;
      ASSERT_TRUE(GotoShot(2));
      bool bewertungNoetig = false;
      const bool done = deleting ? station::MesswertLoeschen(m, bewertungNoetig)
                                 : station::ZuendergebnisUmschalten(m, bewertungNoetig);
      EXPECT_EQ(done, a.Granted);
      // A refused step must not ask for a new evaluation either, as no shot has changed.
      EXPECT_EQ(bewertungNoetig, a.Granted);
      // Shot 2 was created as not fired, as its number is even, and the order as closed, so 0 and
      // 1 are the untouched values.
      if (!a.Granted) {
        EXPECT_EQ(StimuliByNumber(), (std::vector<double>{10, 20, 30}));
        ASSERT_TRUE(GotoShot(2));
        EXPECT_EQ(m.Messwerte.FieldByName("Zuendergebnis").AsInteger(), 0);
        EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), 1);
      }
    }
  }
  // Granted: shot 2 switched, then deleted; the order lacks a specimen now.
  EXPECT_EQ(StimuliByNumber(), (std::vector<double>{10, 30}));
  // Two shots remain for three specimens, so the deletion has reopened the order.
  EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), 0);
}

TEST_F(ShotChartSteps, FailuresLeaveTheOrderAndTheShotsInBrowseMode) {
  GrantRight();
  Order({1, 2, 3, 4, 5}, 5, 1);
  station::Tkxdm& m = *module;
  // Deleting shot 3 has to post the new numbers of shots 4 and 5, and this handler makes such a
  // post fail in the middle of the step. It stays attached, so the switch further down fails in
  // the same way.
  m.Messwerte.BeforePost = [](ds::TDataSet&) { throw rtl::Exception("Schreibfehler"); };
  ASSERT_TRUE(GotoShot(3));
  bool bewertungNoetig = false;
  EXPECT_THROW(station::MesswertLoeschen(m, bewertungNoetig), rtl::Exception);
  // The flag is set although the call threw: the shots may have changed by then, so an older
  // evaluation no longer fits.
  EXPECT_TRUE(bewertungNoetig);
  EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse);
  EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
  // The order's pending change was dropped, so a later post stores nothing of it.
  m.Auftraege.Close();
  m.Auftraege.Open();
  ASSERT_TRUE(GotoOrder(m, "47", "A"));
  // Still closed: the reopening of the order was pending when the renumbering failed and was
  // cancelled with it.
  EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), 1);

  // "switch": the failing post is cancelled and passed on.
  ASSERT_TRUE(GotoShot(1));
  EXPECT_THROW(station::ZuendergebnisUmschalten(m, bewertungNoetig), rtl::Exception);
  EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
  // Shot 1 was created as fired, so the 1 shows that the switched value went away with the
  // cancelled edit.
  EXPECT_EQ(m.Messwerte.FieldByName("Zuendergebnis").AsInteger(), 1);
}

}  // namespace
