// DbNavigator: each button moves or refreshes the dataset after BeforeAction,
// which can stop it; buttons follow the position and the state.
#include <gtest/gtest.h>

#include <QToolButton>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/models/db_navigator_qt.h"
#include "dataset/field.h"
#include "dataset/mem_dataset.h"

namespace {

using station::TNavigateBtn;

// Three records with N from 1 to 3, starting at 1, so the value of N also tells the position.
struct NavigatorFixture : ::testing::Test {
  ds::TMemDataSet data;
  ds::TDataSource source;
  station::DbNavigator navigator;
  std::vector<std::string> log;

  void SetUp() override {
    data.FieldDefs().Add("N", ds::ftInteger);
    data.Open();
    for (int i = 1; i <= 3; ++i) data.AppendRecord({rtl::Variant(i)});
    data.First();
    source.SetDataSet(&data);
    navigator.SetDataSource(&source);
    // The field is read at the time of the call, so the logged value shows that the hook ran
    // before the move.
    navigator.BeforeAction = [this](TNavigateBtn b) {
      log.push_back("before " + std::to_string(static_cast<int>(b)) + " at " +
                    std::to_string(data.FieldByName("N").AsInteger()));
    };
  }
  int Current() { return data.FieldByName("N").AsInteger(); }
};

TEST_F(NavigatorFixture, ButtonsMoveAfterBeforeAction) {
  struct NavCase {
    TNavigateBtn button;
    int after;
    const char* logged;
  };
  // The cases form a chain, each starting where the one before ended: 1, 2, 3, 2, 1, 1. Reordering
  // them changes the expected values. The first number in each log text is the button's enum
  // value.
  const NavCase cases[] = {
      {TNavigateBtn::nbNext, 2, "before 2 at 1"}, {TNavigateBtn::nbLast, 3, "before 3 at 2"},
      {TNavigateBtn::nbPrior, 2, "before 1 at 3"}, {TNavigateBtn::nbFirst, 1, "before 0 at 2"},
      {TNavigateBtn::nbRefresh, 1, "before 4 at 1"},
  };
  for (const NavCase& c : cases) {
    navigator.Button(c.button)->click();
    EXPECT_EQ(Current(), c.after) << c.logged;
    ASSERT_FALSE(log.empty());
    EXPECT_EQ(log.back(), c.logged);
  }
}

TEST_F(NavigatorFixture, RaisingBeforeActionStops) {
  navigator.BeforeAction = [](TNavigateBtn) { throw std::runtime_error("nein"); };
  // BtnClick() is called directly because Qt does not support exceptions passing through its
  // signal delivery, as a click() would require.
  EXPECT_THROW(navigator.BtnClick(TNavigateBtn::nbNext), std::runtime_error);
  EXPECT_EQ(Current(), 1);
}

TEST_F(NavigatorFixture, ButtonsFollowPositionAndState) {
  auto enabled = [this](TNavigateBtn b) { return navigator.Button(b)->isEnabled(); };
  // On the first record only the ways forward are open; after Last() it is the reverse.
  EXPECT_FALSE(enabled(TNavigateBtn::nbFirst));
  EXPECT_FALSE(enabled(TNavigateBtn::nbPrior));
  EXPECT_TRUE(enabled(TNavigateBtn::nbNext));
  EXPECT_TRUE(enabled(TNavigateBtn::nbRefresh));
  data.Last();
  EXPECT_TRUE(enabled(TNavigateBtn::nbFirst));
  EXPECT_FALSE(enabled(TNavigateBtn::nbNext));
  EXPECT_FALSE(enabled(TNavigateBtn::nbLast));
  // Refresh is barred while a record is being edited.
  data.Edit();
  EXPECT_FALSE(enabled(TNavigateBtn::nbRefresh));
  data.Cancel();
  data.Close();
  // A closed dataset disables the buttons whatever the last position was.
  for (TNavigateBtn b : {TNavigateBtn::nbFirst, TNavigateBtn::nbNext, TNavigateBtn::nbRefresh})
    EXPECT_FALSE(enabled(b));
  EXPECT_EQ(navigator.Button(TNavigateBtn::nbLast)->objectName(), QStringLiteral("Last"));
}

}  // namespace
