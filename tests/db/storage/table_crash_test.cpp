// Durability of the table storage under a process stop, on a disk folder
// and on a single-file container: a child changes a table with two indexes
// and a Memo field as a dataset does, acknowledging each returned change;
// it is killed after a random number of acknowledgements (crash test) or
// stopped at each of its disk writes in turn (stop sweep). After every stop
// the table opens, holds every acknowledged change and the change in flight
// wholly or not at all, and its orders and container are sound.
#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <random>
#include <thread>

#include "engine_fixture.h"
#include "table_crash_fixture.h"

namespace db::testing {
namespace {

class TableCrashBase : public EngineTest {
 protected:
  void SetUp() override {
    EngineTest::SetUp();
    usfs::ResetState();
  }
  void TearDown() override {
    usfs::ResetState();
    EngineTest::TearDown();
  }

  // The database files of a table: the container, or the folder's files.
  using TFiles = std::vector<std::pair<std::filesystem::path, std::string>>;
  static TFiles Snapshot(const TCrashTable& table) {
    TFiles files;
    if (table.Store() == fsmSingleFile) {
      files.emplace_back(table.ContainerPath(), ReadDisk(table.ContainerPath()));
    } else {
      for (const auto& entry : std::filesystem::directory_iterator(table.Folder()))
        files.emplace_back(entry.path().filename(), ReadDisk(entry.path()));
    }
    return files;
  }
  // Puts a snapshot in place as the files of `table` (on the same store).
  static void Restore(const TFiles& files, const TCrashTable& table) {
    if (table.Store() == fsmSingleFile) {
      WriteDisk(table.ContainerPath(), files.front().second);
      return;
    }
    std::filesystem::remove_all(table.Folder());
    std::filesystem::create_directories(table.Folder());
    for (const auto& [name, bytes] : files) WriteDisk(std::filesystem::path(table.Folder()) / name, bytes);
  }

  // A clock that moves 7 ms at every reading, from 1,000 s on at each
  // restart, so that a run and its repetition make the same writes.
  void PinClock() {
    db::State().MillisecondClock = [this] { return tick_ += 7; };
  }
  void RestartClock() { tick_ = 1'000'000; }

  ScratchDir dir;

 private:
  std::int64_t tick_ = 1'000'000;
};

class TableCrashTest : public TableCrashBase, public ::testing::WithParamInterface<TFileStoreMode> {};

// How often the change in flight was found torn in one of the known forms.
void ReportTears(const TTears& tears) {
  ::testing::Test::RecordProperty("torn_modifies", tears.Modify);
  ::testing::Test::RecordProperty("torn_deletes", tears.Delete);
  std::printf("torn changes in flight: %d modifies, %d deletes\n", tears.Modify, tears.Delete);
}

bool KilledBySignal(int status) { return WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL; }

// 50 kills, each after 1 to 30 acknowledged changes and a random pause of up
// to a millisecond; each child goes on from the state the last check found.
TEST_P(TableCrashTest, KillAfterAcknowledgedChangesKeepsThem) {
  constexpr int kKills = 50;
  TCrashTable table(GetParam(), dir / "db", dir / "tables.udb");
  table.Create();
  const std::vector<TCrashChange> script = MakeCrashScript(7, 4000, 40);
  std::mt19937 random(11);
  TCrashModel model;
  TTears tears;
  std::size_t done = 0;
  for (int round = 0; round < kKills && !HasFailure(); ++round) {
    const auto stopAfter = std::uniform_int_distribution<std::size_t>(1, 30)(random);
    const auto pause = std::uniform_int_distribution<int>(0, 1000)(random);
    SCOPED_TRACE("kill " + std::to_string(round + 1) + " after change " + std::to_string(done + stopAfter));
    TCrashChild child(table, script, done);
    while (child.Acks() < stopAfter && child.NextAck()) {
    }
    std::this_thread::sleep_for(std::chrono::microseconds(pause));
    const int status = child.Finish(true);
    ASSERT_TRUE(KilledBySignal(status)) << "the child ended by itself, status " << status;
    ASSERT_GE(child.Acks(), stopAfter);
    const std::size_t acked = done + child.Acks();
    for (std::size_t k = done; k < acked; ++k) ApplyChange(model, script[k]);
    done = CheckAfterStop(table, script, acked, model, tears);
  }
  ReportTears(tears);
}

// The stop sweep in parts that CTest runs one by one: each part sweeps every
// kSweepParts-th session of the same scenario.
constexpr std::size_t kSweepParts = 6;

// The parameter: store mode + 256 * part.
class TableStopSweepTest : public TableCrashBase, public ::testing::WithParamInterface<int> {
 protected:
  TFileStoreMode Store() const { return static_cast<TFileStoreMode>(GetParam() % 256); }
  std::size_t Part() const { return static_cast<std::size_t>(GetParam() / 256); }
};

// A scripted run of 60 changes on a table of a few records, in sessions of
// five changes (open, changes, close), each session stopped at its N-th disk
// write for every N, from a copy of the files before it. Freed BLOB blocks
// are reused within a session. Several children run side by side, each on
// its own copy.
TEST_P(TableStopSweepTest, StopAtEveryWriteKeepsAcknowledgedChanges) {
  constexpr std::size_t kSetup = 6;
  constexpr std::size_t kChanges = 60;
  constexpr std::size_t kSession = 5;
  constexpr std::size_t kParallel = 4;
  TCrashTable table(Store(), dir / "db", dir / "tables.udb");
  table.Create();
  const std::vector<TCrashChange> script = MakeCrashScript(23, kSetup + kChanges, 10);
  PinClock();
  ASSERT_EQ(table.Open(), kOpenOk);
  for (std::size_t k = 0; k < kSetup; ++k) table.Apply(script[k]);
  table.Release();

  // The sessions run once in this process: the files before each, its writes.
  struct TSession {
    std::size_t First;      // its first change
    TFiles Files;           // the files before it
    TCrashModel Before;     // the table before it
    std::int64_t Writes;    // its disk writes, open and close included
  };
  std::vector<TSession> sessions;
  TCrashModel model;
  for (std::size_t k = 0; k < kSetup; ++k) ApplyChange(model, script[k]);
  for (std::size_t first = kSetup; first < script.size(); first += kSession) {
    TFiles files = Snapshot(table);
    usfs::State().WriteFault = {};
    RestartClock();
    ASSERT_EQ(table.Open(), kOpenOk);
    const std::size_t end = std::min(first + kSession, script.size());
    for (std::size_t k = first; k < end; ++k) table.Apply(script[k]);
    table.Release();
    sessions.push_back({first, std::move(files), model, usfs::State().WriteFault.WriteCount});
    for (std::size_t k = first; k < end; ++k) ApplyChange(model, script[k]);
    ASSERT_GE(sessions.back().Writes, static_cast<std::int64_t>(end - first));
  }

  std::vector<std::unique_ptr<TCrashTable>> copies;
  for (std::size_t i = 0; i < kParallel; ++i) {
    const std::string slot = "slot" + std::to_string(i);
    copies.push_back(std::make_unique<TCrashTable>(Store(), dir / (slot + "db"), dir / (slot + ".udb")));
  }
  TTears tears;
  std::int64_t stops = 0;
  for (std::size_t s = Part(); s < sessions.size() && !HasFailure(); s += kSweepParts) {
    const TSession& session = sessions[s];
    const std::vector<TCrashChange> part(script.begin(),
                                         script.begin() + static_cast<std::ptrdiff_t>(
                                                              std::min(session.First + kSession, script.size())));
    for (std::int64_t first = 1; first <= session.Writes && !HasFailure(); first += kParallel) {
      const std::int64_t last = std::min<std::int64_t>(first + kParallel - 1, session.Writes);
      std::vector<std::unique_ptr<TCrashChild>> children;
      for (std::int64_t n = first; n <= last; ++n) {
        TCrashTable& copy = *copies[static_cast<std::size_t>(n - first)];
        Restore(session.Files, copy);
        RestartClock();
        children.push_back(std::make_unique<TCrashChild>(copy, part, session.First, n));
      }
      for (std::int64_t n = first; n <= last; ++n) {
        SCOPED_TRACE("session " + std::to_string(s) + ", stop at write " + std::to_string(n) + " of " +
                     std::to_string(session.Writes));
        TCrashChild& child = *children[static_cast<std::size_t>(n - first)];
        const int status = child.Finish(false);
        EXPECT_TRUE(KilledBySignal(status)) << "the child ended by itself, status " << status;
        TCrashModel after = session.Before;
        const std::size_t acked = session.First + child.Acks();
        for (std::size_t k = session.First; k < acked; ++k) ApplyChange(after, script[k]);
        CheckAfterStop(*copies[static_cast<std::size_t>(n - first)], part, acked, after, tears);
        ++stops;
      }
    }
  }
  EXPECT_GT(stops, 0);
  std::printf("stops %lld\n", static_cast<long long>(stops));
  ReportTears(tears);
}

INSTANTIATE_TEST_SUITE_P(Stores, TableCrashTest, ::testing::Values(fsmDisk, fsmSingleFile),
                         [](const auto& info) { return std::string(StoreName(info.param)); });
INSTANTIATE_TEST_SUITE_P(StoresAndParts, TableStopSweepTest,
                         ::testing::ValuesIn([] {
                           std::vector<int> params;
                           for (const int store : {fsmDisk, fsmSingleFile})
                             for (std::size_t part = 0; part < kSweepParts; ++part)
                               params.push_back(store + 256 * static_cast<int>(part));
                           return params;
                         }()),
                         [](const auto& info) {
                           return std::string(StoreName(static_cast<TFileStoreMode>(info.param % 256))) + "_part" +
                                  std::to_string(info.param / 256 + 1);
                         });

}  // namespace
}  // namespace db::testing
