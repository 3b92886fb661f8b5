// Table maintenance under a process stop, on a folder and on a container
// database: a child restructures, renames or imports into a table of 50 rows with a Memo
// field and is killed at its N-th disk write, for every N until it
// finishes. After each stop the database opens, the table opens (under one
// name) with every row, in the old or the new structure, no maintenance
// marker, temporary table or backup is left, and the container passes its
// check.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "dataset/data_link.h"
#include "dataset/mem_dataset.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/container/check_container.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/table_swap.h"

namespace db::testing {
namespace {

constexpr int kTableRows = 50;

std::string NameOf(int row) { return "row" + std::to_string(row); }
std::string NoteOf(int row) { return std::string(static_cast<std::size_t>(row * 37 % 700), static_cast<char>('a' + row % 26)); }

class MaintenanceCrash : public DatasetTest, public ::testing::WithParamInterface<bool> {
 protected:
  TStoreKind Kind() const { return GetParam() ? TStoreKind::SingleFile : TStoreKind::Folder; }
  std::filesystem::path Store() const { return GetParam() ? Path("DB.udb") : Path("DB"); }

  void MakeTable() {
    Database(Kind());
    CreateTable("T", {Fld("ID", ftAutoInc), Fld("Name", ftString, 10), Fld("Note", ftMemo)}, {Idx("ByName", "Name")});
    std::vector<TRow> rows;
    for (int i = 1; i <= kTableRows; ++i) rows.push_back({Str(NameOf(i)), Blob(NoteOf(i))});
    AppendRows("T", rows);
    CloseDatabases();
  }

  void CopyStore(const std::filesystem::path& from, const std::filesystem::path& to) {
    std::filesystem::remove_all(to);
    std::filesystem::copy(from, to, std::filesystem::copy_options::recursive);
  }

  // Runs `work` in a child killed at its stopAt-th disk write; true when
  // the child was killed, false when it finished first.
  bool RunKilledAt(std::int64_t stopAt, const std::function<void()>& work) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid < 0) throw std::runtime_error("fork failed");
    if (pid == 0) {
      int code = 0;
      try {
        Database(Kind());
        usfs::State().WriteFault = {};
        usfs::State().WriteFault.FailAt = stopAt;
        usfs::State().WriteFault.Action = usfs::TWriteFaultAction::Kill;
        work();
      } catch (const std::exception& e) {
        std::fprintf(stderr, "maintenance child: %s\n", e.what());
        code = 2;
      }
      std::fflush(stderr);
      _exit(code);
    }
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) return true;
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "child status " << status;
    return false;
  }

  // The table `name` holds every row; nothing of an interrupted step is left.
  void ExpectIntact(const std::string& name) {
    Database(Kind());
    TUlvoDataset& t = Open(name);
    ASSERT_EQ(t.RecordCount(), kTableRows);
    int row = 0;
    for (t.First(); !t.Eof(); t.Next()) {
      ++row;
      EXPECT_EQ(t.FieldByName("ID").AsInteger(), row);
      EXPECT_EQ(t.FieldByName("Name").AsString(), NameOf(row));
      EXPECT_EQ(t.FieldByName("Note").AsString(), NoteOf(row));
    }
    t.Close();
    IDatabaseFiles& files = Storage(name)->DatabaseManager();
    for (const std::string& left : {name + kMarkerExt, TempTableName(name) + ".dat", name + "_backup.dat"}) {
      EXPECT_FALSE(files.FileExists(left, 0)) << left;
    }
    CloseDatabases();
    if (GetParam()) {
      const usfs::TCheckResult check = usfs::CheckContainer(Store().string(), "");
      for (const std::string& f : check.Faults) ADD_FAILURE() << "container: " << f;
    }
  }

  // Stops `work` at each of its writes in turn, from the same start; the
  // rows end up under one of `names`, and the others are gone.
  void SweepStops(const std::function<void()>& work, const std::vector<std::string>& names) {
    MakeTable();
    const std::filesystem::path start = Path("start");
    CopyStore(Store(), start);
    std::int64_t stops = 0;
    for (std::int64_t n = 1; n < 100000 && !HasFailure(); ++n) {
      SCOPED_TRACE("stop at write " + std::to_string(n));
      CopyStore(start, Store());
      if (!RunKilledAt(n, work)) break;
      ++stops;
      Database(Kind());
      std::vector<std::string> held;
      for (const std::string& name : names) {
        if (Dataset(name).GetExists()) held.push_back(name);
      }
      ASSERT_EQ(held.size(), 1u) << "tables of the rows: " << held.size();
      ExpectIntact(held.front());
    }
    EXPECT_GT(stops, 0);
    std::printf("%lld stops\n", static_cast<long long>(stops));
  }
};

TEST_P(MaintenanceCrash, RestructureKeepsEveryRow) {
  SweepStops(
      [&] {
        TUlvoDataset& t = Dataset("T");
        t.Open();
        t.Close();
        t.StorageFieldDefs().Add("Extra", ds::ftInteger, 0, false);
        usfs::State().WriteFault.WriteCount = 0;
        t.InternalRestructureTable(false, "", clDefault, 512);
      },
      {"T"});
}

TEST_P(MaintenanceCrash, RenameKeepsEveryRow) {
  SweepStops(
      [&] {
        usfs::State().WriteFault.WriteCount = 0;
        Dataset("T").InternalRenameTable("U", false);
      },
      {"T", "U"});
}

// The import replaces the table with the same rows in another structure.
TEST_P(MaintenanceCrash, ImportIntoAnExistingTableKeepsEveryRow) {
  SweepStops(
      [&] {
        ds::TMemDataSet data;
        data.FieldDefs().Add("ID", ds::ftInteger, 0, false);
        data.FieldDefs().Add("Name", ds::ftString, 10, false);
        data.FieldDefs().Add("Note", ds::ftMemo, 0, false);
        data.FieldDefs().Add("Extra", ds::ftInteger, 0, false);
        data.Open();
        for (int row = 1; row <= kTableRows; ++row) {
          data.Append();
          data.FieldByName("ID").SetAsInteger(row);
          data.FieldByName("Name").SetAsString(NameOf(row));
          data.FieldByName("Note").SetAsString(NoteOf(row));
          data.Post();
        }
        data.First();
        ds::TDataSource source;
        source.SetDataSet(&data);
        std::string log;
        usfs::State().WriteFault.WriteCount = 0;
        if (!Dataset("T").InternalImportTable(&source, nullptr, log)) throw std::runtime_error(log);
      },
      {"T"});
}

INSTANTIATE_TEST_SUITE_P(Stores, MaintenanceCrash, ::testing::Bool(),
                         [](const auto& info) { return info.param ? "Container" : "Folder"; });

}  // namespace
}  // namespace db::testing
