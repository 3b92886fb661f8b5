// The shipped control scripts driven through the shot protocol: each shot
// is prepared by the script, answered with a given outcome and stored into
// Messwerte, so a case reads "outcomes per shot -> levels, stimuli, steps".
// Beside the rules: the regulated quantity, the refusals with their texts
// and the order closed exactly at AnzahlPrueflinge.
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/core/shot_protocol.h"
#include "app/methods/shipped_scripts_fixture.h"
#include "rtl/datetime.h"

namespace {

// One prepared shot as the dialog sees it.
struct ControlShot {
  // Offset from Startwert in units of Schrittweite: with start 5 and step 0.25, level -1 stands
  // for 4.75. Under Langlie it stays 0 and only the stimulus moves.
  int Level = 0;
  double Stimulus = 0;
  // The expected lists below show the shot number here for the methods that decide shot by shot,
  // and the group number for RunDown.
  int Step = 0;
  std::string StepText;
};

// The tests make an order, which becomes the current one, shoot it through ControlShotWith and
// then read module, ui->lines and shots. Both lists keep growing across orders, so a test that
// compares them whole has to clear them between its cases.
class ControlScripts : public apptest::ShippedScriptsTest {
 protected:
  void SetUp() override {
    StartWithScripts({"Steuerung_RunDown.psc", "Steuerung_Bruceton.psc", "Steuerung_Nygaard.psc",
                      "Steuerung_Langlie.psc", "Steuerung_Logit.psc"});
  }

  // A new current order of this method: start 5, step 0.25, the pulse regulated,
  // default current 2.5 (voltage null); fields add or override.
  void ControlOrder(const std::string& methode, int count,
                    const std::vector<std::pair<std::string, rtl::Variant>>& fields = {}) {
    std::vector<std::pair<std::string, rtl::Variant>> all{
        {"Methode", rtl::Variant(methode)},   {"Startwert", rtl::Variant(5.0)},
        {"Schrittweite", rtl::Variant(0.25)}, {"RegelungZeit", rtl::Variant(1)},
        {"DefaultwertZeit", rtl::Variant(7.0)}, {"DefaultwertStrom", rtl::Variant(2.5)},
        {"AnzahlPrueflinge", rtl::Variant(count)}};
    // Appended behind the defaults, so an entry that repeats a default's name comes after it in
    // the list.
    all.insert(all.end(), fields.begin(), fields.end());
    AddOrder(*module, "M" + std::to_string(++orders), "A", all);
  }
  // One shot answered with this outcome; the prepared shot lands in `shots`.
  station::ShotOutcome ControlShotWith(int fired) {
    // The callback runs after the script has prepared the shot and before the result is stored, so
    // Messwerte stands on the new row and the fields read here are the script's choice, made
    // without knowing this outcome. A refused preparation does not get here and leaves shots as it
    // was.
    return station::MessungDurchfuehren(*module, *host, [this, fired](const station::PreparedShot&) {
      ds::TDataSet& w = module->Messwerte;
      shots.push_back({w.FieldByName("Regelstufe").AsInteger(), w.FieldByName("Regelparameter").AsFloat(),
                       w.FieldByName("Pruefschritt").AsInteger(), w.FieldByName("Pruefschritt_txt").AsString()});
      return std::optional<station::ShotResult>(station::ShotResult{fired, 0.5, 2.0, 2.1});
    });
  }
  // The script's message, then the protocol's for the refused preparation.
  static std::vector<std::string> ControlRefused(const std::string& message, const std::string& methode) {
    // The tests compare the whole of ui->lines with this list, so both the order and the absence
    // of further messages count.
    return {"error: " + message,
            "error: Messung konnte nicht vorbereitet werden. (Steuerung_" + methode + "> Messungvorbereiten)"};
  }
  int Closed() { return module->Auftraege.FieldByName("Abgeschlossen").AsInteger(); }

  std::vector<ControlShot> shots;
  int orders = 0;  // orders made so far, for unique numbers
};

// Outcomes, Levels and Steps run parallel, one entry per shot, and so does Stimuli unless it is
// empty. A level follows from the outcomes before it, so the last outcome of a case has no effect
// on Levels.
struct ControlRuleCase {
  const char* Name;
  const char* Methode;
  std::vector<std::pair<std::string, rtl::Variant>> Fields;
  std::vector<int> Outcomes;
  std::vector<int> Levels;
  std::vector<double> Stimuli;  // empty: Startwert + level * Schrittweite
  std::vector<int> Steps;
  const char* LastText;
};

TEST_F(ControlScripts, RulesChooseLevelsAndStimuliFromTheOutcomes) {
  const rtl::Variant noFire("No-Fire");
  const std::vector<int> bruceton{1, 0, 1, 1, 0, 0, 1, 0, 1, 1};
  // One step down after a fire, one up after a no-fire: the fire at 0 leads to -1, the no-fire
  // there back to 0, and the fires at 0 and -1 that follow lead to -2.
  const std::vector<int> brucetonLevels{0, -1, 0, -1, -2, -1, 0, -1, 0, -1};
  const std::vector<int> oneByOne{1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  // Decided per group of three: 1 1 1 moves down to -1, 1 0 1 moves up to 0 because of its one
  // miss, and 1 1 1 moves down again. Under No-Fire a group containing a fire moves down, so the
  // same outcomes give 0, -1, -2, -3.
  const std::vector<int> runDown{1, 1, 1, 1, 0, 1, 1, 1, 1, 0};
  const std::vector<int> groups{1, 1, 1, 2, 2, 2, 3, 3, 3, 4};
  // With k 2 two fires in a row move down and a single miss moves up: fires at 0 and 0 lead to -1,
  // the fire there stays, the miss after it returns to 0. No-Fire swaps the roles: each fire moves
  // down at once and two misses in a row are needed to move up, as at -5, -5, then -4.
  const std::vector<int> nygaard{1, 1, 1, 0, 1, 1, 0, 0, 1, 1};
  // Langlie starts midway between its limits, (4 + 6) / 2 = 5. The fire has no counterpart yet, so
  // the next is (5 + 4) / 2 = 4.5; fire and miss then balance, giving (5 + 4.5) / 2 = 4.75. The
  // second miss in a row leaves no balance and averages with the upper limit, (4.75 + 6) / 2 =
  // 5.375.
  const ControlRuleCase cases[] = {
      {"Bruceton", "Bruceton", {}, bruceton, brucetonLevels, {}, oneByOne, "Stufe -1"},
      {"Bruceton No-Fire is not mirrored", "Bruceton", {{"Verfahren", noFire}}, bruceton, brucetonLevels, {}, oneByOne,
       "Stufe -1"},
      {"Logit", "Logit", {}, bruceton, brucetonLevels, {}, oneByOne, "Stufe -1"},
      {"RunDown g 3", "RunDown", {{"Rundown_Gruppengroesse", rtl::Variant(3)}}, runDown,
       {0, 0, 0, -1, -1, -1, 0, 0, 0, -1}, {}, groups, "Gruppe 4"},
      {"RunDown g 3 No-Fire", "RunDown", {{"Rundown_Gruppengroesse", rtl::Variant(3)}, {"Verfahren", noFire}}, runDown,
       {0, 0, 0, -1, -1, -1, -2, -2, -2, -3}, {}, groups, "Gruppe 4"},
      {"RunDown without a group size is one shot a group", "RunDown", {}, {1, 0, 0}, {0, -1, 0}, {}, {1, 2, 3},
       "Gruppe 3"},
      {"Nygaard k 2", "Nygaard", {{"Nygaard_AnzErfolgeFehler", rtl::Variant(2)}}, nygaard,
       {0, 0, -1, -1, 0, 0, -1, 0, 1, 1}, {}, oneByOne, "Stufe 1"},
      {"Nygaard k 2 No-Fire", "Nygaard", {{"Nygaard_AnzErfolgeFehler", rtl::Variant(2)}, {"Verfahren", noFire}},
       nygaard, {0, -1, -2, -3, -3, -4, -5, -5, -4, -5}, {}, oneByOne, "Stufe -5"},
      {"Nygaard without k is Bruceton", "Nygaard", {{"Nygaard_AnzErfolgeFehler", rtl::Variant(0)}}, bruceton,
       brucetonLevels, {}, oneByOne, "Stufe -1"},
      {"Langlie", "Langlie", {{"XMin_Test", rtl::Variant(4.0)}, {"XMax_Test", rtl::Variant(6.0)}}, {1, 0, 0, 1, 0, 1},
       {0, 0, 0, 0, 0, 0}, {5, 4.5, 4.75, 5.375, 5.0625, 5.21875}, {1, 2, 3, 4, 5, 6}, "Schritt 6"},
  };
  for (const ControlRuleCase& c : cases) {
    SCOPED_TRACE(c.Name);
    shots.clear();
    // The refusal that ends one case would otherwise still be in the list when the next case
    // compares it.
    ui->lines.clear();
    ControlOrder(c.Methode, static_cast<int>(c.Outcomes.size()), c.Fields);
    // Closed exactly with the last shot of the series, refused after it.
    for (std::size_t i = 0; i < c.Outcomes.size(); ++i) {
      ASSERT_EQ(ControlShotWith(c.Outcomes[i]), station::ShotOutcome::Stored) << i;
      EXPECT_EQ(Closed(), i + 1 == c.Outcomes.size() ? 1 : 0) << i;
    }
    EXPECT_EQ(ControlShotWith(1), station::ShotOutcome::NotPrepared);
    // The literal is split after \xFC because a hex escape takes in as many hex digits as follow,
    // and the f of the next letters is one.
    EXPECT_EQ(ui->lines, ControlRefused("Serie vollst\xE4ndig: " + std::to_string(c.Outcomes.size()) +
                                            " Pr\xFC" "flinge",
                                        c.Methode));
    // One shot more was attempted than there are outcomes, so equal sizes also show that the
    // refused one did not reach the callback.
    ASSERT_EQ(shots.size(), c.Outcomes.size());
    std::vector<int> levels, steps;
    for (std::size_t i = 0; i < shots.size(); ++i) {
      levels.push_back(shots[i].Level);
      steps.push_back(shots[i].Step);
      const double x = c.Stimuli.empty() ? 5 + shots[i].Level * 0.25 : c.Stimuli[i];
      EXPECT_DOUBLE_EQ(shots[i].Stimulus, x) << i;
    }
    EXPECT_EQ(levels, c.Levels);
    EXPECT_EQ(steps, c.Steps);
    EXPECT_EQ(shots.back().StepText, c.LastText);
    // Earlier cases stored shots too, so this holds only while Messwerte shows those of the
    // current order alone.
    EXPECT_EQ(module->Messwerte.RecordCount(), static_cast<int>(c.Outcomes.size()));
  }
}

// The three flags go into RegelungZeit, RegelungStrom and RegelungSpannung. When several are set,
// time goes before current and current before voltage, and the 2 in the second case shows that a
// flag need not be exactly 1.
struct ControlRegulatedCase {
  int Zeit, Strom, Spannung;
  const char* Regulated;
};

TEST_F(ControlScripts, TheRegulatedFieldTakesTheStimulusTheOthersTheDefaults) {
  const ControlRegulatedCase cases[] = {
      {1, 1, 1, "Impulsdauer"}, {0, 2, 1, "Zuendstrom"}, {0, 0, 1, "Zuendspannung"}};
  const std::pair<const char*, const char*> fields[] = {
      {"Impulsdauer", "DefaultwertZeit"}, {"Zuendstrom", "DefaultwertStrom"}, {"Zuendspannung", "DefaultwertSpannung"}};
  int n = 0;
  for (const ControlRegulatedCase& c : cases) {
    SCOPED_TRACE(c.Regulated);
    AddOrder(*module, "R" + std::to_string(++n), "A",
             {{"Methode", rtl::Variant("Bruceton")}, {"Startwert", rtl::Variant(5.0)},
              {"Schrittweite", rtl::Variant(0.25)}, {"AnzahlPrueflinge", rtl::Variant(5)},
              {"RegelungZeit", rtl::Variant(c.Zeit)}, {"RegelungStrom", rtl::Variant(c.Strom)},
              {"RegelungSpannung", rtl::Variant(c.Spannung)}, {"DefaultwertZeit", rtl::Variant(7.0)},
              {"DefaultwertStrom", rtl::Variant(2.5)}});
    // The order gets its start time with the first shot, not when it is made.
    EXPECT_TRUE(module->Auftraege.FieldByName("Startzeit").IsNull());
    const double before = rtl::Now();
    ASSERT_EQ(ControlShotWith(1), station::ShotOutcome::Stored);
    const double start = module->Auftraege.FieldByName("Startzeit").AsDateTime();
    EXPECT_GE(start, before - 1e-6);
    EXPECT_LE(start, rtl::Now() + 1e-6);
    ASSERT_EQ(ControlShotWith(0), station::ShotOutcome::Stored);
    EXPECT_EQ(module->Auftraege.FieldByName("Startzeit").AsDateTime(), start);  // set once
    ds::TDataSet& w = module->Messwerte;
    // The second shot is the telling one: the fire on the first moved the level to -1, so the
    // stimulus is 5 - 0.25 = 4.75 and differs from Startwert and from the defaults 7.0 and 2.5.
    ASSERT_TRUE(w.Locate("Messwertnr", {rtl::Variant(2)}, {}));
    EXPECT_DOUBLE_EQ(w.FieldByName("Regelparameter").AsFloat(), 4.75);
    for (const auto& [field, defaultField] : fields) {
      SCOPED_TRACE(field);
      if (std::string(field) == c.Regulated) {
        EXPECT_DOUBLE_EQ(w.FieldByName(field).AsFloat(), 4.75);
      } else if (std::string(defaultField) == "DefaultwertSpannung") {
        // The order was made without DefaultwertSpannung, and that null has to arrive as null, not
        // as a voltage of 0.
        EXPECT_TRUE(w.FieldByName(field).IsNull());
      } else {
        EXPECT_DOUBLE_EQ(w.FieldByName(field).AsFloat(),
                         module->Auftraege.FieldByName(defaultField).AsFloat());
      }
    }
  }
  EXPECT_TRUE(ui->lines.empty());
}

// Fields replace values of a working base order, so a case differs from a shootable one just in
// what causes its refusal.
struct ControlRefusalCase {
  const char* Name;
  const char* Methode;
  std::vector<std::pair<std::string, rtl::Variant>> Fields;
  std::vector<int> Before;  // outcomes of the shots stored first
  const char* Message;
};

TEST_F(ControlScripts, RefusalsAppendNothingAndSayWhy) {
  const rtl::Variant none(0);
  // The stimulus cases need one stored fire to get out of range: 0.25 - 0.25 = 0 and 0.1 - 0.25 =
  // -0.15. A missing start value counts as 0, equal Langlie limits are refused like missing ones,
  // and a missing series size counts as a series of 0 that is already complete.
  const ControlRefusalCase cases[] = {
      {"no regulated quantity", "RunDown", {{"RegelungZeit", none}, {"RegelungStrom", none}}, {},
       "Keine Regelgr\xF6\xDF" "e gew\xE4hlt"},
      {"stimulus zero", "Bruceton", {{"Startwert", rtl::Variant(0.25)}}, {1}, "Reizwert nicht positiv: 0"},
      {"stimulus negative", "Nygaard", {{"Startwert", rtl::Variant(0.1)}}, {1}, "Reizwert nicht positiv: -0.15"},
      {"no start value", "Logit", {{"Startwert", rtl::Variant()}}, {}, "Reizwert nicht positiv: 0"},
      {"Langlie without limits", "Langlie", {}, {}, "Langlie: Start Xmin < Start Xmax eingeben"},
      {"Langlie without upper limit", "Langlie", {{"XMin_Test", rtl::Variant(4.0)}}, {},
       "Langlie: Start Xmin < Start Xmax eingeben"},
      {"Langlie limits the wrong way", "Langlie", {{"XMin_Test", rtl::Variant(6.0)}, {"XMax_Test", rtl::Variant(6.0)}},
       {}, "Langlie: Start Xmin < Start Xmax eingeben"},
      {"no series size", "Bruceton", {{"AnzahlPrueflinge", rtl::Variant()}}, {}, "Serie vollst\xE4ndig: 0 Pr\xFC" "flinge"},
  };
  int n = 0;
  for (const ControlRefusalCase& c : cases) {
    SCOPED_TRACE(c.Name);
    std::vector<std::pair<std::string, rtl::Variant>> fields = c.Fields;
    AddOrder(*module, "F" + std::to_string(++n), "A",
             {{"Methode", rtl::Variant(c.Methode)}, {"Startwert", rtl::Variant(5.0)},
              {"Schrittweite", rtl::Variant(0.25)}, {"RegelungZeit", rtl::Variant(1)},
              {"AnzahlPrueflinge", rtl::Variant(10)}});
    // Written over the finished order, so that a null variant can take away a value the base order
    // has set.
    module->Auftraege.Edit();
    for (const auto& [name, value] : fields) module->Auftraege.FieldByName(name).SetAsVariant(value);
    module->Auftraege.Post();
    for (int fired : c.Before) ASSERT_EQ(ControlShotWith(fired), station::ShotOutcome::Stored);
    ui->lines.clear();
    EXPECT_EQ(ControlShotWith(1), station::ShotOutcome::NotPrepared);
    EXPECT_EQ(ui->lines, ControlRefused(c.Message, c.Methode));
    // Shots stored before the refusal stay; the refused one leaves no row behind.
    EXPECT_EQ(module->Messwerte.RecordCount(), static_cast<int>(c.Before.size()));
    // A refusal does not close the order, not even the one that reports a series of 0 as complete.
    EXPECT_EQ(Closed(), 0);
  }
}

}  // namespace
