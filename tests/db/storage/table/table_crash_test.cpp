// Durability of the table storage under a process stop, on a disk folder
// and on a single-file container: a child changes a table with two indexes
// and a Memo field as a dataset does, acknowledging each returned change;
// it is killed after a random number of acknowledgements (crash test), or
// its files are taken as a stop at each of its disk writes leaves them
// (stop sweep, with real stops to show they agree). After every stop
// the table opens, holds every acknowledged change and the change in flight
// wholly or not at all, and its orders and container are sound.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <random>
#include <thread>

#include "db/storage/support/engine_fixture.h"
#include "db/storage/support/table_crash_fixture.h"

namespace db::testing {
namespace {

class TableCrashBase : public EngineAndContainerTest {
 protected:
  using TFiles = TTableFiles;
  static TFiles Snapshot(const TCrashTable& table) { return SnapshotFiles(table); }
  static void Restore(const TFiles& files, const TCrashTable& table) { RestoreFiles(files, table); }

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
    done = CheckAfterStop(table, script, acked, model);
  }
}

// The stop sweep in parts that CTest runs one by one: each part sweeps every
// kSweepParts-th session of the same scenario.
constexpr std::size_t kSweepParts = 6;

// STATION_SWEEP_ALL_STOPS=1 makes every stop of the sweep also for real (a
// child killed at that write) instead of one per session.
bool KillEveryStop() {
  const char* all = std::getenv("STATION_SWEEP_ALL_STOPS");
  return all != nullptr && std::string(all) == "1";
}

// The parameter: store mode + 256 * part.
class TableStopSweepTest : public TableCrashBase, public ::testing::WithParamInterface<int> {
 protected:
  TFileStoreMode Store() const { return static_cast<TFileStoreMode>(GetParam() % 256); }
  std::size_t Part() const { return static_cast<std::size_t>(GetParam() / 256); }
};

// Two snapshots of a disk folder hold the same files.
bool SameFiles(const std::vector<std::pair<std::filesystem::path, std::string>>& a,
               const std::vector<std::pair<std::filesystem::path, std::string>>& b) {
  if (a.size() != b.size()) return false;
  auto sorted = [](auto files) {
    std::sort(files.begin(), files.end());
    return files;
  };
  const auto x = sorted(a), y = sorted(b);
  for (std::size_t i = 0; i < x.size(); ++i) {
    if (x[i] != y[i]) return false;
  }
  return true;
}

// A scripted run of 60 changes on a table of a few records, in sessions of
// five changes (open, changes, close), each stopped at its N-th disk write
// for every N. A stop at a write leaves on disk exactly what was written
// before it, so the session runs once with the files copied at each of its
// writes, and every copy is checked as a stopped child would leave it. Real
// stops (a forked child killed at that write, from a copy of the files
// before the session) show that the copies are those states: one per
// session, or every one with STATION_SWEEP_ALL_STOPS=1. Freed BLOB blocks
// are reused within a session.
TEST_P(TableStopSweepTest, StopAtEveryWriteKeepsAcknowledgedChanges) {
  constexpr std::size_t kSetup = 6;
  constexpr std::size_t kChanges = 60;
  constexpr std::size_t kSession = 5;
  TCrashTable table(Store(), dir / "db", dir / "tables.udb");
  table.Create();
  const std::vector<TCrashChange> script = MakeCrashScript(23, kSetup + kChanges, 10);
  PinClock();
  ASSERT_EQ(table.Open(), kOpenOk);
  for (std::size_t k = 0; k < kSetup; ++k) table.Apply(script[k]);
  table.Release();

  TCrashTable copy(Store(), dir / "copydb", dir / "copy.udb");
  const bool killAll = KillEveryStop();
  TCrashModel model;
  for (std::size_t k = 0; k < kSetup; ++k) ApplyChange(model, script[k]);
  std::int64_t stops = 0, kills = 0;
  std::size_t session = 0;
  for (std::size_t first = kSetup; first < script.size() && !HasFailure(); first += kSession, ++session) {
    const std::size_t end = std::min(first + kSession, script.size());
    const bool swept = session % kSweepParts == Part();
    const TFiles before = Snapshot(table);
    // The session, with the files as a stop at each write would leave them.
    struct TStop {
      std::int64_t Write;
      std::size_t Acked;  // changes returned before that write
      TFiles Files;
    };
    std::vector<TStop> stopStates;
    std::size_t acked = first;
    usfs::State().WriteFault = {};
    if (swept) {
      usfs::State().BeforeWrite = [&](std::int64_t n) { stopStates.push_back({n, acked, Snapshot(table)}); };
    }
    RestartClock();
    ASSERT_EQ(table.Open(), kOpenOk);
    for (std::size_t k = first; k < end; ++k) {
      table.Apply(script[k]);
      acked = k + 1;
    }
    table.Release();
    const std::int64_t writes = usfs::State().WriteFault.WriteCount;
    usfs::State().WriteFault = {};
    usfs::State().BeforeWrite = nullptr;
    ASSERT_GE(writes, static_cast<std::int64_t>(end - first));
    if (!swept) {
      for (std::size_t k = first; k < end; ++k) ApplyChange(model, script[k]);
      continue;
    }
    ASSERT_EQ(stopStates.size(), static_cast<std::size_t>(writes));

    const std::vector<TCrashChange> part(script.begin(), script.begin() + static_cast<std::ptrdiff_t>(end));
    for (const TStop& stop : stopStates) {
      if (HasFailure()) break;
      SCOPED_TRACE("session " + std::to_string(session) + ", stop at write " + std::to_string(stop.Write) + " of " +
                   std::to_string(writes));
      TCrashModel after = model;
      for (std::size_t k = first; k < stop.Acked; ++k) ApplyChange(after, script[k]);
      if (killAll || stop.Write == (writes + 1) / 2) {
        Restore(before, copy);
        RestartClock();
        TCrashChild child(copy, part, first, stop.Write);
        const int status = child.Finish(false);
        EXPECT_TRUE(KilledBySignal(status)) << "the child ended by itself, status " << status;
        EXPECT_EQ(first + child.Acks(), stop.Acked);
        ++kills;
        // Disk files must match byte for byte; a container also stamps its
        // files with the wall clock, so its stopped state is checked too.
        if (Store() != fsmSingleFile) {
          EXPECT_TRUE(SameFiles(Snapshot(copy), stop.Files))
              << "a stopped child left other bytes than the copy made at that write";
          CheckAfterStop(copy, part, stop.Acked, after);
          ++stops;
          continue;
        }
        TCrashModel killed = after;
        CheckAfterStop(copy, part, stop.Acked, killed);
      }
      Restore(stop.Files, copy);
      CheckAfterStop(copy, part, stop.Acked, after);
      ++stops;
    }
    for (std::size_t k = first; k < end; ++k) ApplyChange(model, script[k]);
  }
  EXPECT_GT(stops, 0);
  std::printf("stops %lld, %lld of them also made by a killed child\n", static_cast<long long>(stops),
              static_cast<long long>(kills));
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
