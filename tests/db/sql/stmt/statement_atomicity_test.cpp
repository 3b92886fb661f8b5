// A data-changing statement is all or nothing: one that fails half way (a
// key violation, a value that does not convert, a disk write that fails)
// leaves its table as before, in memory and on disk, and one killed at any
// disk write leaves the table before or after it, the container sound and
// the commits before it in place. Tables of more than one save group
// (TSaveBatch::kRowsPerSave rows) with BLOB values, so the statement's
// intermediate saves are crossed too.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

#include "db/access/save_batch.h"
#include "db/sql/support/query_fixture.h"
#include "db/storage/container/check_container.h"
#include "db/storage/container/usfs_state.h"

namespace db::testing {
namespace {

constexpr std::int32_t kRows = TSaveBatch::kRowsPerSave + 300;

// The three kinds of statement over the table of MakeSaved.
const char* const kStatements[] = {
    "UPDATE t SET v = v * 2, flag = flag + 10 WHERE flag = 1",
    "INSERT INTO t (v, flag, m) SELECT v, flag, m FROM t",
    "DELETE FROM t WHERE flag = 0",
};

class StatementAtomicity : public QueryTest {
 protected:
  // Connects "DB" of that kind without disk syncs: a killed process keeps
  // what it wrote, and the faults need no syncs.
  void Connect(TStoreKind kind) {
    TUlvoDatabase& database = Database(kind);
    database.Close();
    database.SetSyncWrites(false);
    database.Open();
  }
  // A new database of that kind holding table t (id AUTOINC, v INTEGER,
  // flag INTEGER, m MEMO): kRows rows, v = i, flag = i % 2, a Memo value on
  // every 7th row; its files are saved for Restore.
  void MakeSaved(TStoreKind kind) {
    kind_ = kind;
    CloseDatabases();
    std::filesystem::remove_all(Files());
    Connect(kind);
    Exec("CREATE TABLE t (id AUTOINC, v INTEGER, flag INTEGER, m MEMO)");
    std::vector<TRow> rows;
    for (std::int32_t i = 1; i <= kRows; ++i) {
      rows.push_back({I32(i), I32(i % 2), i % 7 == 0 ? Blob(std::string(40 + i % 900, 'a' + i % 26)) : Null()});
    }
    AppendRows("t", rows);
    CloseDatabases();
    std::filesystem::remove_all(Path("saved"));
    std::filesystem::copy(Files(), Path("saved"), std::filesystem::copy_options::recursive);
  }
  // The database's files as MakeSaved left them, connected.
  void Restore() {
    CloseDatabases();
    std::filesystem::remove_all(Files());
    std::filesystem::copy(Path("saved"), Files(), std::filesystem::copy_options::recursive);
    Connect(kind_);
  }
  std::string Files() const { return kind_ == TStoreKind::SingleFile ? Path("DB.udb") : Path("DB"); }
  // The table's counts and sums through a query, then every row with its
  // Memo value.
  std::string Digest() {
    auto query = MakeQuery("SELECT COUNT(*), SUM(v), SUM(flag) FROM t");
    query->Open();
    return DatasetRows(*query) + " / " + TableRows("t");
  }
  std::int64_t Writes() const { return usfs::State().WriteFault.WriteCount; }
  // Runs the statement and closes the database; the disk writes of both.
  std::int64_t WritesOf(const char* sql) {
    const std::int64_t start = Writes();
    Exec(sql);
    CloseDatabases();
    return Writes() - start;
  }
  static std::string Trace(const char* sql, TStoreKind kind) {
    return std::string(sql) + (kind == TStoreKind::Folder ? " (folder)" : " (container)");
  }

  TStoreKind kind_ = TStoreKind::SingleFile;
};

TEST_F(StatementAtomicity, AStatementFailingHalfWayChangesNothing) {
  // k: a = 10, 20, ... 15000 and 12011, which the 1201st row of the update
  // meets; src: the 1201st value does not convert to an integer.
  Connect(TStoreKind::SingleFile);
  Exec("CREATE TABLE k (a INTEGER, b INTEGER)");
  Exec("CREATE TABLE src (s STRING(5))");
  Exec("CREATE TABLE u (a INTEGER)");
  std::vector<TRow> keys, texts, us;
  for (int i = 1; i <= 1500; ++i) {
    keys.push_back({I32(i * 10), I32(0)});
    texts.push_back({Str(i == 1201 ? std::string("x1") : std::to_string(i))});
    if (i % 300 == 0) us.push_back({I32(i)});
  }
  keys.push_back({I32(12011), I32(0)});
  AppendRows("k", keys);
  AppendRows("src", texts);
  AppendRows("u", us);
  Exec("CREATE UNIQUE INDEX ix ON k (a)");
  const std::string keyBefore = TableRows("k");
  const std::string uBefore = TableRows("u");

  const std::pair<const char*, const char*> cases[] = {
      {"UPDATE k SET b = 7, a = a + 1", "k"},
      {"INSERT INTO u SELECT s FROM src", "u"},
  };
  for (const auto& [sql, table] : cases) {
    SCOPED_TRACE(sql);
    EXPECT_NE(ExecError(sql), "");
    EXPECT_EQ(TableRows(table), table == std::string("k") ? keyBefore : uBefore);
  }
  CloseDatabases();
  Connect(TStoreKind::SingleFile);
  EXPECT_EQ(TableRows("k"), keyBefore);
  EXPECT_EQ(TableRows("u"), uBefore);
  // The table takes the next statement as usual.
  Exec("UPDATE k SET b = 1 WHERE a <= 30");
  EXPECT_EQ(TableRows("k").substr(0, 14), "10|1; 20|1; 30");
}

// Disk writes of each statement and the close after it made to fail in
// turn (sampled): a statement that reports the failure leaves the table as
// before, in memory and after a reopen; one that returns leaves the state
// after it, also after a reopen.
TEST_F(StatementAtomicity, AWriteFailingAnywhereLeavesTheTableBeforeOrAfter) {
  for (const TStoreKind kind : {TStoreKind::SingleFile, TStoreKind::Folder}) {
    MakeSaved(kind);
    for (const char* sql : kStatements) {
      SCOPED_TRACE(Trace(sql, kind));
      Restore();
      const std::string before = Digest();
      CloseDatabases();
      Connect(kind);
      const std::int64_t writes = WritesOf(sql);
      Connect(kind);
      const std::string after = Digest();
      ASSERT_NE(after, before);
      int failed = 0;
      for (std::int64_t k = 1; k <= writes; k += 1 + k / 4) {
        Restore();
        usfs::State().WriteFault.FailAt = Writes() + k;
        const std::string error = ExecError(sql);
        if (!error.empty()) {
          ++failed;
          usfs::State().WriteFault.FailAt = 0;
          EXPECT_EQ(Digest(), before) << "write " << k << " failed: " << error;
        }
        CloseDatabases();
        usfs::State().WriteFault.FailAt = 0;
        Connect(kind);
        EXPECT_EQ(Digest(), error.empty() ? after : before) << "reopened; write " << k << " failed: " << error;
      }
      EXPECT_GT(failed, 0);
    }
  }
}

// A child runs one statement and is killed at a random disk write of it;
// the table then holds the state before or after the statement, with the
// single-row commits made just before it, and the container checks sound.
TEST_F(StatementAtomicity, AKilledStatementLeavesTheTableBeforeOrAfter) {
  constexpr int kRoundsPerCase = 34;  // 3 statements x 2 stores x 34 > 200 rounds
  // An append and an edit that leaves an entry in the table's journal.
  constexpr const char* kEarlierCommit = "INSERT INTO t (v, flag) VALUES (-1, 5); UPDATE t SET v = -2 WHERE id = 3";
  std::mt19937 random(AccessSeed());
  int rounds = 0;
  int beforeStates = 0;
  int afterStates = 0;
  for (const TStoreKind kind : {TStoreKind::SingleFile, TStoreKind::Folder}) {
    MakeSaved(kind);
    for (const char* sql : kStatements) {
      SCOPED_TRACE(Trace(sql, kind));
      Restore();
      Exec(kEarlierCommit);
      const std::int64_t writes = WritesOf(sql);
      Restore();
      Exec(kEarlierCommit);
      const std::string before = Digest();
      CloseDatabases();
      Connect(kind);
      Exec(sql);
      const std::string after = Digest();

      for (int round = 0; round < kRoundsPerCase; ++round) {
        Restore();
        CloseDatabases();
        const std::int64_t at = std::uniform_int_distribution<std::int64_t>(1, writes)(random);
        std::fflush(nullptr);
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
          int code = 0;
          try {
            Connect(kind);
            Exec(kEarlierCommit);
            usfs::State().WriteFault.Action = usfs::TWriteFaultAction::Kill;
            usfs::State().WriteFault.FailAt = Writes() + at;
            Exec(sql);
            CloseDatabases();
          } catch (const std::exception& e) {
            std::fprintf(stderr, "statement child: %s\n", e.what());
            code = 2;
          }
          std::fflush(nullptr);
          _exit(code);
        }
        int status = 0;
        waitpid(pid, &status, 0);
        ASSERT_TRUE(WIFSIGNALED(status) || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) << "write " << at;
        ++rounds;
        if (kind == TStoreKind::SingleFile) {
          const usfs::TCheckResult check = usfs::CheckContainer(Path("DB.udb"), "");
          for (const std::string& fault : check.Faults) ADD_FAILURE() << "write " << at << ": " << fault;
        }
        Connect(kind);
        const std::string now = Digest();
        if (now == before) {
          ++beforeStates;
        } else if (now == after) {
          ++afterStates;
        } else {
          ADD_FAILURE() << "killed at write " << at << " of " << writes
                        << ": the table holds neither the state before nor after the statement";
        }
      }
    }
  }
  CloseDatabases();
  EXPECT_GE(rounds, 200);
  // Kills land both before and after the commit point.
  EXPECT_GT(beforeStates, 0);
  EXPECT_GT(afterStates, 0);
}

}  // namespace
}  // namespace db::testing
