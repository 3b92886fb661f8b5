// The "Building indexes..." window behind the index-progress hooks: the
// table's name, the gauge stepping to 100, one window at a time, none after
// the finish; pending events handled while a large index is built.
#include <gtest/gtest.h>

#include <QObject>
#include <QTimer>
#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "db/access/ui/form_build_index_qt.h"
#include "db/access/ui/ui_fixture_qt_test.h"
#include "db/access/ulvo_dataset.h"
#include "db/access/ulvo_table.h"
#include "kxlib/ui/qt_text_qt.h"

namespace db::testing {
namespace {

// What the window showed at each report, seen right after the hook ran.
struct TSeen {
  std::vector<std::int32_t> Progress;  // the gauge at each step
  std::vector<std::string> Tables;     // lbTable at each step
  // Stays 0 if no report ever found a window, since look() updates it before its early return.
  std::size_t MostWindows = 0;
  // One sighting of a hidden window turns this false for good. It also stays true when nothing was
  // seen, so it means something only beside a filled Progress.
  bool AlwaysVisible = true;
  std::int32_t ProgressAtEnd = -1;     // the gauge just before the window goes
  // The 99 can't be taken for the expected 0, so a build that never runs the end hook fails the
  // check.
  std::size_t WindowsAfterEnd = 99;
};

// Watch() wraps whatever hooks are installed when it is called, so a test calls it after the
// fixture's SetUp and before the build it wants recorded.
class BuildIndexWindow : public AccessUiTest {
 protected:
  // Wraps the installed progress hooks to record what the window shows.
  void Watch() {
    TAccessHooks& hooks = AccessState().Hooks;
    const auto look = [this] {
      const std::vector<TFormBuildIndex*> windows = BuildIndexWindows();
      seen.MostWindows = std::max(seen.MostWindows, windows.size());
      if (windows.empty()) return;
      seen.AlwaysVisible = seen.AlwaysVisible && windows.front()->isVisible();
      seen.Progress.push_back(windows.front()->Gauge->Progress());
      seen.Tables.push_back(kx::FromQ(windows.front()->lbTable->text()));
    };
    // The init capture copies the old hook before the assignment replaces it. Calling through the
    // hooks reference instead would make the wrapper call itself without end.
    hooks.IndexProgressBegin = [look, begin = hooks.IndexProgressBegin](const std::string& table, std::int32_t p) {
      begin(table, p);
      look();
    };
    hooks.IndexProgressStep = [look, step = hooks.IndexProgressStep](std::int32_t p) {
      step(p);
      look();
    };
    // The gauge is read before end() runs, because that call removes the window; afterwards the
    // windows are looked up anew rather than through the old pointers.
    hooks.IndexProgressEnd = [this, end = hooks.IndexProgressEnd] {
      const std::vector<TFormBuildIndex*> windows = BuildIndexWindows();
      if (!windows.empty()) seen.ProgressAtEnd = windows.front()->Gauge->Progress();
      end();
      seen.WindowsAfterEnd = BuildIndexWindows().size();
    };
  }

  TSeen seen;
};

TEST_F(BuildIndexWindow, ShowsTheTableAndEndsAtHundred) {
  CreateTable("Auftraege", {Fld("Auftragsnr", ftString, 10)});
  AppendRows("Auftraege", {{Str("47")}});
  TUlvoDataset& ds = Open("Auftraege");
  Watch();
  // The flags are start and finish, followed by the percentage. The window is inspected between
  // this call and the finishing one, while it still exists.
  ds.DoBuildIndexesProgress(true, false, 0);
  ASSERT_EQ(BuildIndexWindows().size(), 1u);
  TFormBuildIndex& form = *BuildIndexWindows().front();
  EXPECT_EQ(form.windowTitle(), QStringLiteral("Building indexes..."));
  EXPECT_FALSE(form.isModal());
  EXPECT_EQ(form.findChild<TUTGauge*>(QStringLiteral("Gauge")), form.Gauge);
  EXPECT_EQ(form.findChild<QLabel*>(QStringLiteral("lbTable")), form.lbTable);
  ds.DoBuildIndexesProgress(false, false, 40);
  ds.DoBuildIndexesProgress(false, false, 75);
  ds.DoBuildIndexesProgress(false, true, 100);

  // One entry comes from the start and three from the later calls: the finishing call also steps
  // the gauge to 100 before it ends the window.
  EXPECT_EQ(seen.Tables, (std::vector<std::string>{"Auftraege", "Auftraege", "Auftraege", "Auftraege"}));
  EXPECT_EQ(seen.Progress, (std::vector<std::int32_t>{1, 40, 75, 100})) << "0 lies below the gauge's Min of 1";
  EXPECT_TRUE(seen.AlwaysVisible);
  EXPECT_EQ(seen.ProgressAtEnd, 100);
  EXPECT_EQ(seen.WindowsAfterEnd, 0u);
  EXPECT_TRUE(BuildIndexWindows().empty());
}

TEST_F(BuildIndexWindow, OneWindowAtATime) {
  TAccessHooks& hooks = AccessState().Hooks;
  hooks.IndexProgressBegin("Auftraege", 0);
  hooks.IndexProgressStep(60);
  // No end comes before this second start, so the first window, with its 60, has to give way to a
  // new one at 10.
  hooks.IndexProgressBegin("Messwerte", 10);
  ASSERT_EQ(BuildIndexWindows().size(), 1u) << "a second start replaces the first window";
  EXPECT_EQ(kx::FromQ(BuildIndexWindows().front()->lbTable->text()), "Messwerte");
  EXPECT_EQ(BuildIndexWindows().front()->Gauge->Progress(), 10);
  hooks.IndexProgressEnd();
  EXPECT_TRUE(BuildIndexWindows().empty());
  hooks.IndexProgressStep(50);  // a step or end without a window does nothing
  hooks.IndexProgressEnd();
  EXPECT_TRUE(BuildIndexWindows().empty());

  hooks.IndexProgressBegin("Auftraege", 0);
  dnDoneEngine();  // the window goes with the hooks
  EXPECT_TRUE(BuildIndexWindows().empty());
  // Leaves the engine started again, as the test found it.
  dnInitEngine();
}

TEST_F(BuildIndexWindow, AddIndexOnTwentyThousandRows) {
  constexpr std::int32_t kRows = 20000;
  CreateTable("Messwerte", {Fld("Auftragsnr", ftString, 10), Fld("Messwertnr", ftInteger)});
  WithTable("Messwerte", "", "DB", [&](TUlvoDataManager& m) {
    m.DisableAutoSave();
    for (std::int32_t i = 0; i < kRows; ++i) {
      // Neither key column arrives in index order: the text repeats every 97 rows while the number
      // falls. Rows 0 and 97 give "0"/20000 and "0"/19903, so the later row sorts first in the new
      // index.
      const std::vector<std::uint8_t> record =
          EncodeRow(m, {Str(std::to_string(i % 97)), I32(kRows - i)}, m.TableHeader().LastAutoInc + 1);
      m.AppendRecord(record.data(), 0);
    }
    m.EnableAutoSave(true);
  });
  TUlvoTable& table = Open<TUlvoTable>("Messwerte");
  ASSERT_EQ(table.RecordCount(), kRows);
  Watch();
  // The timer copies this flag when it fires. It reads true only if events are handled inside
  // AddIndex; a timer that fired after the call would store false.
  bool building = true;
  bool timerRanInBuild = false;
  QObject scope;  // drops the timer if it never ran
  QTimer::singleShot(0, &scope, [&] { timerRanInBuild = building; });

  table.AddIndex("ByNr", "Auftragsnr;Messwertnr", "", "", {});
  building = false;

  EXPECT_TRUE(timerRanInBuild) << "pending events run while the index is built";
  EXPECT_EQ(seen.MostWindows, 1u);
  EXPECT_TRUE(seen.AlwaysVisible);
  // Has to be an ASSERT: back() below must not be called on an empty vector.
  ASSERT_GT(seen.Progress.size(), 50u);
  // Equal neighbours pass, so the same percentage may be reported twice, but the gauge must not
  // run backwards.
  EXPECT_TRUE(std::is_sorted(seen.Progress.begin(), seen.Progress.end()));
  EXPECT_EQ(seen.Progress.back(), 100);
  EXPECT_EQ(seen.ProgressAtEnd, 100);
  // The loop variable hides the dataset of the same name; the checks after the loop mean the
  // dataset again.
  for (const std::string& table : seen.Tables) ASSERT_EQ(table, "Messwerte");
  EXPECT_EQ(seen.WindowsAfterEnd, 0u);
  EXPECT_TRUE(BuildIndexWindows().empty());
  EXPECT_FALSE(table.ControlsDisabled());
  EXPECT_GE(table.IndexDefs().IndexOf("ByNr"), 0);
}

}  // namespace
}  // namespace db::testing
