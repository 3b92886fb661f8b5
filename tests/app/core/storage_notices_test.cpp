// The storage engine's notices reach the log once the station installed the
// bridge; without it they go nowhere.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/storage_notices.h"
#include "db/storage/engine_state.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/support/settings_fixture.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"

namespace {

// Drives db::NotifyError and then reads the log file back from disk, so the whole path from engine
// notice to written line is exercised. Debug mode, a temporary log folder and a fixed clock are
// set up first, which makes file name and line prefix predictable.
class StorageNotices : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    db::ResetState();
    kx::State().Path.CommonAppPath = root.string();
    kx::State().Prog.Debugmodus = true;
    // The date gives the file name STATION_260314.Log and the time the prefix 09:05:03:007, so
    // both can be compared literally.
    rtl::State().Clock = [] { return rtl::EncodeDate(2026, 3, 14) + rtl::EncodeTime(9, 5, 3, 7); };
  }
  void TearDown() override {
    kx::FinalizeLogging();
    db::ResetState();
    SettingsTest::TearDown();
  }
  // The day's log after the run ended.
  std::string Log() {
    // Logging is finalized before the file is read; TearDown then finalizes it a second time.
    kx::FinalizeLogging();
    return ReadBytes(root / "STATION_260314.Log");
  }
};

TEST_F(StorageNotices, ReachTheLogOnceInstalled) {
  const std::string lost =
      "Index file \"t.idx\" of table \"t\" is damaged or missing: the default indexes replace its indexes; "
      "lost: \"Unique\" (unique); uniqueness is no longer enforced";
  // Sent before the bridge is installed, so its absence below also shows that earlier notices are
  // not delivered later.
  db::NotifyError("before the bridge");
  station::InstallStorageNotices();
  db::NotifyError(lost);
  const std::string log = Log();
  EXPECT_NE(log.find("09:05:03:007;ErrInfo   ;" + lost), std::string::npos) << log;
  EXPECT_EQ(log.find("before the bridge"), std::string::npos) << log;
}

}  // namespace
