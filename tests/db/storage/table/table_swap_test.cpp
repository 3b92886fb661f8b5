// The maintenance marker and the steps it finishes: the codec refuses torn
// and damaged markers, and an open finishes a swap or a rename stopped
// before any of its renames and deletes, on a folder and in a container.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "db/storage/support/manager_fixture.h"
#include "db/storage/table/table_swap.h"

namespace db::testing {
namespace {

using TableSwapTest = ManagerTest;

// Decoding the whole encoding gives back all four fields; every shorter prefix and every copy with
// one bit changed must give no marker.
TEST(MaintenanceMarker, TornOrDamagedMarkersAreRefused) {
  const TMaintenanceMarker marker{TMaintenanceStep::Swap, "Orders", "Orders_backup", TempTableName("Orders")};
  const std::vector<std::uint8_t> bytes = EncodeMaintenanceMarker(marker);
  const auto decoded = DecodeMaintenanceMarker(bytes);
  ASSERT_TRUE(decoded);
  EXPECT_EQ(decoded->Step, marker.Step);
  EXPECT_EQ(decoded->Table, marker.Table);
  EXPECT_EQ(decoded->Target, marker.Target);
  EXPECT_EQ(decoded->Temp, marker.Temp);
  // n starts at 0, so empty input counts as a cut, and stops before bytes.size(), because the full
  // length is the valid marker. The same n picks the byte to flip, so each position is damaged
  // once.
  for (std::size_t n = 0; n < bytes.size(); ++n) {
    EXPECT_FALSE(DecodeMaintenanceMarker(std::span(bytes).first(n))) << "cut to " << n;
    std::vector<std::uint8_t> flipped = bytes;
    flipped[n] ^= 0x10;
    EXPECT_FALSE(DecodeMaintenanceMarker(flipped)) << "byte " << n << " flipped";
  }
}

// Passes every call on; the stopAt-th rename or delete raises instead.
class TStoppingDatabase : public TFaultyDatabase {
 public:
  TStoppingDatabase(IDatabaseFiles& inner, int stopAt) : TFaultyDatabase(inner), stopAt_(stopAt) {}
  bool DeleteFile(const std::string& fileName, TFileStoreMode storeMode) override {
    // Counting comes before the forwarded call, so the stopping change never reaches the files:
    // with stopAt 3, two changes are made and the third is not.
    Step();
    return TFaultyDatabase::DeleteFile(fileName, storeMode);
  }
  bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) override {
    Step();
    return TFaultyDatabase::RenameFile(oldName, newName, storeMode);
  }
  // A type of its own keeps the planned stop apart from real errors, which pass the catch in the
  // test and fail it.
  struct TStop {};

 private:
  void Step() {
    if (++done_ == stopAt_) throw TStop{};
  }
  int stopAt_;
  int done_ = 0;
};

TEST_P(TableSwapTest, OpenFinishesAStepStoppedAnywhere) {
  struct Case {
    const char* what;
    TMaintenanceMarker marker;
    std::vector<std::string> oldExts, newExts;  // files of T (mark 1) and of the temporary table (mark 2)
    std::string result;                         // the table holding the outcome
    std::vector<std::string> resultExts;
    std::uint8_t resultMark;
  };
  const std::string temp = TempTableName("T");
  const std::vector<Case> cases = {
      {"swap to a table without BLOBs", {TMaintenanceStep::Swap, "T", "T_backup", temp},
       {".jnl", ".bdf", ".bif", ".idx", ".dat"}, {".idx", ".dat"}, "T", {".idx", ".dat"}, 2},
      {"swap to a table with BLOBs", {TMaintenanceStep::Swap, "T", "T_backup", temp},
       {".idx", ".dat"}, {".bdf", ".bif", ".idx", ".dat"}, "T", {".bdf", ".bif", ".idx", ".dat"}, 2},
      {"rename", {TMaintenanceStep::Rename, "T", "U", ""},
       {".bdf", ".bif", ".idx", ".dat"}, {}, "U", {".bdf", ".bif", ".idx", ".dat"}, 1},
  };
  const std::vector<std::string> all = {".jnl", ".bdf", ".bif", ".idx", ".dat", ".mnt"};
  for (const Case& c : cases) {
    // The loop needs no upper bound: if Finish makes k deletes and renames, rounds 1 to k stop and
    // round k + 1 runs through and ends it.
    for (int stopAt = 1;; ++stopAt) {
      SCOPED_TRACE(std::string(c.what) + ", stopped at change " + std::to_string(stopAt));
      for (const std::string& table : {std::string("T"), std::string("U"), std::string("T_backup"), temp})
        for (const std::string& e : all)
          if (Exists(table + e)) Db().DeleteFile(table + e, 0);
      for (const std::string& e : c.oldExts) WriteFile(Db(), "T" + e, {1});
      for (const std::string& e : c.newExts) WriteFile(Db(), temp + e, {2});
      // The marker is written through Db(), not the stopping database, so only the changes Finish
      // makes are counted.
      TTableFileSteps(Db(), 0).WriteMarker(c.marker);
      TStoppingDatabase stopping(Db(), stopAt);
      bool stopped = false;
      try {
        TTableFileSteps(stopping, 0).Finish(c.marker);
      } catch (const TStoppingDatabase::TStop&) {
        stopped = true;
      }
      // Recover reports whether it had a step to finish: true after a stop, even one before the
      // first change, and false once Finish has completed. It is asked for T in the rename case
      // too, though the files end up under U.
      EXPECT_TRUE(TTableFileSteps(Db(), 0).Recover("T", false) == stopped);
      for (const std::string& table : {std::string("T"), std::string("U"), std::string("T_backup"), temp}) {
        for (const std::string& e : all) {
          // Only the result table's listed extensions may remain. A left-over T.mnt, T_backup file
          // or temporary file fails the round.
          const bool kept = table == c.result && std::find(c.resultExts.begin(), c.resultExts.end(), e) !=
                                                     c.resultExts.end();
          ASSERT_EQ(Exists(table + e), kept) << table + e;
          if (kept) {
            // Existence alone proves little after a swap, since T.dat is there before it as well;
            // the mark 2 shows that the content came from the temporary table.
            EXPECT_EQ(ReadFile(Db(), table + e), std::vector<std::uint8_t>{c.resultMark}) << table + e;
          }
        }
      }
      if (!stopped) break;
    }
  }
}

// With true as its second argument, Recover must raise and leave both the data file and the
// marker, so a later writable open can still finish the rename.
TEST_P(TableSwapTest, ReadOnlyOpenRefusesAnUnfinishedStep) {
  WriteFile(Db(), "T.dat", {1});
  TTableFileSteps(Db(), 0).WriteMarker({TMaintenanceStep::Rename, "T", "U", ""});
  try {
    TTableFileSteps(Db(), 0).Recover("T", true);
    ADD_FAILURE() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_NE(e.Message().find("not completed"), std::string::npos) << e.Message();
  }
  EXPECT_TRUE(Exists("T.dat"));
  EXPECT_TRUE(Exists("T.mnt"));
}

INSTANTIATE_TEST_SUITE_P(Stores, TableSwapTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing
