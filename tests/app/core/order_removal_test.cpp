// Deleting and archiving an order with its shots: the right and the
// questions come first, other orders keep their shots, an archived copy of
// the same key is replaced, and a failure while copying leaves the working
// database untouched and says so.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/order_removal.h"
#include "app/core/station_fixture.h"
#include "app/core/station_layout.h"

namespace {

// Records the questions and answers them from a list (no once it is empty).
using RemovalUi = apptest::AnsweringUi;

class OrderRemoval : public apptest::StationTest {
 protected:
  void SetUp() override {
    StationTest::SetUp();
    removalUi = std::make_shared<RemovalUi>();
    ui = removalUi;
    kx::SetUi(removalUi);
  }
  static void GrantRight() { kx::State().User.Rechte.Add("Loeschen=1"); }
  // Orders A (3 shots), B (2 shots), C (none) with the right granted.
  station::Tkxdm& Filled() {
    GrantRight();
    station::Tkxdm& m = Start();
    AddOrder(m, "A", "1", {{"Object", rtl::Variant("first")}});
    for (int s = 1; s <= 3; ++s) AddShot(m, s, 1.0 * s, 1, 1);
    AddOrder(m, "B", "1");
    for (int s = 1; s <= 2; ++s) AddShot(m, s, 5.0, 0, 1);
    AddOrder(m, "C", "1");
    return m;
  }
  // The stimuli of the shots the (linked) shot table shows.
  static std::vector<double> Shots(ds::TDataSet& shots) {
    std::vector<double> values;
    shots.First();
    for (; !shots.Eof(); shots.Next()) values.push_back(shots.FieldByName("Regelparameter").AsFloat());
    return values;
  }
  static bool Archived(station::Tkxdm& m, const std::string& nr) {
    return m.ArchivAuftraege.Locate(station::kOrderKeyFields, {rtl::Variant(nr), rtl::Variant("1")}, {});
  }
  bool Archive(station::Tkxdm& m) {
    return station::AuftragArchivieren(m.Auftraege, m.Messwerte, m.ArchivAuftraege, m.Archivmesswerte);
  }
  static const char* AskArchive() { return "ask: Auftrag in das Archiv verschieben?"; }
  static const char* AskDelete() { return "ask: Auftrag l\xF6schen?"; }

  std::shared_ptr<RemovalUi> removalUi;
};

TEST_F(OrderRemoval, DeleteRemovesTheOrderAndOnlyItsShots) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  removalUi->answers = {true, true};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_TRUE(station::AuftragLoeschen(m.Auftraege, m.Messwerte));
  EXPECT_EQ(removalUi->lines, (std::vector<std::string>{AskDelete()}));
  EXPECT_EQ(m.Auftraege.FieldByName("Auftragsnr").AsString(), "B");  // reopened on the first order
  ASSERT_TRUE(GotoOrder(m, "C", "1"));
  EXPECT_TRUE(station::AuftragLoeschen(m.Auftraege, m.Messwerte));  // without shots
  EXPECT_EQ(m.Auftraege.RecordCount(), 1);
  ASSERT_TRUE(GotoOrder(m, "B", "1"));
  EXPECT_EQ(Shots(m.Messwerte), (std::vector<double>{5.0, 5.0}));
  // No shot of A is left behind for an order of the same key.
  AddOrder(m, "A", "1");
  EXPECT_EQ(m.Messwerte.RecordCount(), 0);
}

TEST_F(OrderRemoval, RefusedRightOrNoChangesNothing) {
  MakeBoth();
  station::Tkxdm& m = Start();
  AddOrder(m, "A", "1");
  AddShot(m, 1, 1.0, 1, 1);
  // No right and no password entered: not even asked.
  EXPECT_FALSE(station::AuftragLoeschen(m.Auftraege, m.Messwerte));
  EXPECT_FALSE(Archive(m));
  EXPECT_EQ(removalUi->lines, (std::vector<std::string>{"error: Keine Berechtigung.", "error: Keine Berechtigung."}));
  GrantRight();
  removalUi->lines.clear();
  EXPECT_FALSE(station::AuftragLoeschen(m.Auftraege, m.Messwerte));
  EXPECT_FALSE(Archive(m));
  EXPECT_EQ(removalUi->lines, (std::vector<std::string>{AskDelete(), AskArchive()}));
  EXPECT_FALSE(Archived(m, "A"));
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_EQ(m.Messwerte.RecordCount(), 1);
}

TEST_F(OrderRemoval, ArchivingReplacesAnArchivedOrderOfTheSameKeyWithItsShots) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  removalUi->answers = {true, true};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_TRUE(Archive(m));
  EXPECT_EQ(removalUi->lines, (std::vector<std::string>{AskArchive(), AskDelete()}));
  EXPECT_FALSE(GotoOrder(m, "A", "1"));
  ASSERT_TRUE(Archived(m, "A"));
  EXPECT_EQ(Shots(m.Archivmesswerte), (std::vector<double>{1.0, 2.0, 3.0}));

  // The same key again (in other case, as the key index ignores it), fewer shots.
  AddOrder(m, "a", "1", {{"Object", rtl::Variant("second")}});
  AddShot(m, 1, 7.0, 1, 1);
  AddShot(m, 2, 8.0, 0, 1);
  // Shots in the order the working table holds them (reused record slots may
  // put them out of append order).
  const std::vector<double> working = Shots(m.Messwerte);
  const std::vector<double> appended = {7.0, 8.0};
  ASSERT_TRUE(std::is_permutation(working.begin(), working.end(), appended.begin(), appended.end()));
  removalUi->answers = {true, true};
  EXPECT_TRUE(Archive(m));
  EXPECT_EQ(m.ArchivAuftraege.RecordCount(), 1);
  ASSERT_TRUE(Archived(m, "a"));
  EXPECT_EQ(m.ArchivAuftraege.FieldByName("Object").AsString(), "second");
  EXPECT_EQ(Shots(m.Archivmesswerte), working);
  ASSERT_TRUE(GotoOrder(m, "B", "1"));  // other orders stay
  EXPECT_EQ(m.Messwerte.RecordCount(), 2);
}

TEST_F(OrderRemoval, NoToTheDeleteQuestionLeavesTheOrderInBothDatabases) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  removalUi->answers = {true, false};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_FALSE(Archive(m));
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_EQ(Shots(m.Messwerte), (std::vector<double>{1.0, 2.0, 3.0}));
  ASSERT_TRUE(Archived(m, "A"));
  EXPECT_EQ(Shots(m.Archivmesswerte), (std::vector<double>{1.0, 2.0, 3.0}));
}

TEST_F(OrderRemoval, MissingArchiveChangesNothingAndSaysSo) {
  station::CreateStationDatabase(WorkingFile());
  station::Tkxdm& m = Filled();
  removalUi->lines.clear();
  removalUi->answers = {true, true};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_FALSE(Archive(m));
  ASSERT_EQ(removalUi->lines.size(), 2u);
  EXPECT_EQ(removalUi->lines[0], AskArchive());
  EXPECT_EQ(removalUi->lines[1].rfind("error: Auftrag konnte nicht archiviert werden: ", 0), 0u) << removalUi->lines[1];
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_EQ(m.Messwerte.RecordCount(), 3);
}

TEST_F(OrderRemoval, FailingShotCopyKeepsTheWorkingOrderAndARetryReplacesThePartialCopy) {
  MakeBoth();
  station::Tkxdm& m = Filled();
  int posts = 0;
  m.Archivmesswerte.BeforePost = [&posts](ds::TDataSet&) {
    if (++posts == 2) throw std::runtime_error("Platte voll");
  };
  removalUi->answers = {true, true};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_FALSE(Archive(m));
  EXPECT_EQ(removalUi->lines.back(), "error: Auftrag konnte nicht archiviert werden: Platte voll");
  EXPECT_EQ(m.Archivmesswerte.State(), ds::dsBrowse);
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_EQ(Shots(m.Messwerte), (std::vector<double>{1.0, 2.0, 3.0}));
  ASSERT_TRUE(Archived(m, "A"));  // what was copied stays
  EXPECT_EQ(Shots(m.Archivmesswerte), (std::vector<double>{1.0}));

  m.Archivmesswerte.BeforePost = nullptr;
  removalUi->answers = {true, true};
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  EXPECT_TRUE(Archive(m));
  ASSERT_TRUE(Archived(m, "A"));
  EXPECT_EQ(Shots(m.Archivmesswerte), (std::vector<double>{1.0, 2.0, 3.0}));
  EXPECT_FALSE(GotoOrder(m, "A", "1"));
}

}  // namespace
