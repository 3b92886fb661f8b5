// The database components beside SQLite on the same rows in one run: the
// shot table `Messwerte` of the test station (16 columns, its running
// number the record id), N rows over N / 50 orders, with index 0 and an
// index on "Auftragsnr;AuftragSuffix;Messwertnr", made once per run in a
// temporary folder through the table storage; SQLite gets the same rows and
// index. Operations:
//   open_walk  ours: open database and dataset, First to Eof reading all 16
//              fields through the fields, close. SQLite: open the file, step
//              "SELECT * FROM Messwerte ORDER BY rowid" reading 16 columns.
//   locate     ours: 10,000 Locate calls on an open TUlvoTable over
//              "Auftragsnr;AuftragSuffix;Messwertnr" with random existing
//              keys, reading the 16 fields after each. SQLite: a prepared
//              SELECT with the three equalities (its composite index),
//              reading 16 columns. Both open before the timing.
//   filtered_walk_key   ours, on an open dataset: Filter
//              "Auftragsnr = 'A0042'" with foNoPartialCompare set by
//              Filtered (compiled, matched through the composite index),
//              then the 50 visible records walked reading the 16 fields.
//              SQLite, on an open connection: the same WHERE prepared and
//              stepped (through ixAuftrag), reading 16 columns.
//   filtered_walk_half  the same with "Zuendergebnis = 1": half the rows,
//              no index on either side.
// After Google Benchmark's table one line per operation gives the time
// ratio: `ratio <operation> <ours/sqlite>`.
//
// Flags (before Google Benchmark's own): --n=N (rows; default 100000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/scratch_folder.h"
#include "dataset/field.h"
#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/ulvo_dataset.h"
#include "db/access/ulvo_table.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/support/fake_dataset_link.h"
#include "rtl/datetime.h"
#include "rtl/str_to_num.h"

namespace {

namespace fs = std::filesystem;

constexpr std::int32_t kRowsPerOrder = 50;
constexpr const char* kTable = "Messwerte";
constexpr const char* kAlias = "BenchDB";

// One shot of the table, in its column order (Messunglfdnr is the row's id).
struct Shot {
  std::string Auftragsnr;
  std::string AuftragSuffix;
  std::int32_t Messwertnr = 0;
  double Regelparameter = 0, Zuendstrom = 0, Zuendspannung = 0, Impulsdauer = 0;
  double Zuenderwiderstand = 0, Zuenderwiderstandnachher = 0;
  std::int32_t Zuendergebnis = 0;
  double Zuendverzoegerung = 0;
  rtl::TDateTime Zeit = 0;
  std::int32_t Regelstufe = 0, Pruefschritt = 0;
  std::string Pruefschritt_txt;
};

std::vector<Shot> MakeShots(std::int32_t n) {
  std::vector<Shot> shots(static_cast<std::size_t>(n));
  const rtl::TDateTime start = rtl::EncodeDateTime(2026, 3, 2, 8, 0, 0, 0);
  for (std::int32_t i = 0; i < n; ++i) {
    Shot& s = shots[static_cast<std::size_t>(i)];
    const std::int32_t order = i / kRowsPerOrder;
    char nr[16];
    std::snprintf(nr, sizeof nr, "A%04d", static_cast<int>(order));
    s.Auftragsnr = nr;
    s.AuftragSuffix = std::to_string(order % 7);
    s.Messwertnr = i % kRowsPerOrder + 1;
    s.Regelparameter = 100.0 + (i % 97) * 0.5;
    s.Zuendstrom = 1.25 + (i % 13) * 0.01;
    s.Zuendspannung = 12.0 + (i % 17) * 0.1;
    s.Impulsdauer = 10.0 + (i % 5);
    s.Zuenderwiderstand = 2.0 + (i % 11) * 0.001;
    s.Zuenderwiderstandnachher = (i % 3) == 0 ? 1e6 : 2.1;
    s.Zuendergebnis = (i % 2) == 0 ? 1 : 0;
    s.Zuendverzoegerung = 0.25 + (i % 23) * 0.01;
    s.Zeit = start + i / 1440.0;
    s.Regelstufe = i % 9;
    s.Pruefschritt = i % 4;
    s.Pruefschritt_txt = "Pr\xFC" "fschritt " + std::to_string(s.Pruefschritt);
  }
  return shots;
}

// ---------------------------------------------------------------------------
// Our side

// Writes the shots into a new table of a single-file database through the
// storage, as posting datasets would.
void FillOurs(const std::string& file, const std::vector<Shot>& shots) {
  db::TUlvoDatabase database(nullptr);
  database.SetDatabaseName(kAlias);
  database.SetDatabaseFileName(file);
  database.SetSyncWrites(false);
  database.Open();
  const auto table = db::dnGetDataManager(kTable, database.Handle());
  const std::vector<db::FieldDef> fields = {
      {"Auftragsnr", db::ftString, 40, false},       {"AuftragSuffix", db::ftString, 5, false},
      {"Messunglfdnr", db::ftAutoInc, 0, false},     {"Messwertnr", db::ftInteger, 0, false},
      {"Regelparameter", db::ftFloat, 0, false},     {"Zuendstrom", db::ftFloat, 0, false},
      {"Zuendspannung", db::ftFloat, 0, false},      {"Impulsdauer", db::ftFloat, 0, false},
      {"Zuenderwiderstand", db::ftFloat, 0, false},  {"Zuenderwiderstandnachher", db::ftFloat, 0, false},
      {"Zuendergebnis", db::ftInteger, 0, false},    {"Zuendverzoegerung", db::ftFloat, 0, false},
      {"Zeit", db::ftDateTime, 0, false},            {"Regelstufe", db::ftInteger, 0, false},
      {"Pruefschritt", db::ftInteger, 0, false},     {"Pruefschritt_txt", db::ftString, 40, false},
  };
  table->CreateTable(fields, {{"ixAuftrag", "Auftragsnr;AuftragSuffix;Messwertnr", 0, "", ""}}, 1000, false);

  db::testing::TFakeDatasetLink link;  // the one writer that fills the table
  if (table->ConnectDataset(link) != db::kOpenOk) throw std::runtime_error("cannot open the new table");
  const db::TRecordGeometry& g = table->Geometry();
  std::vector<std::uint8_t> record;
  std::size_t field = 0;
  const auto put = [&](const void* value, std::size_t size) {
    std::memcpy(record.data() + g.FieldOffsets[field++], value, size);
  };
  const auto putText = [&](const std::string& text) { put(text.data(), text.size()); };
  table->DisableAutoSave();
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    record.assign(static_cast<std::size_t>(g.RecordSize), 0);
    field = 0;
    putText(s.Auftragsnr);
    putText(s.AuftragSuffix);
    put(&s.Messwertnr, 4);
    for (const double v : {s.Regelparameter, s.Zuendstrom, s.Zuendspannung, s.Impulsdauer, s.Zuenderwiderstand,
                           s.Zuenderwiderstandnachher}) {
      put(&v, 8);
    }
    put(&s.Zuendergebnis, 4);
    put(&s.Zuendverzoegerung, 8);
    std::uint8_t zeit[8];
    db::DateTimeToFieldData(db::ftDateTime, zeit, s.Zeit);
    put(zeit, 8);
    put(&s.Regelstufe, 4);
    put(&s.Pruefschritt, 4);
    putText(s.Pruefschritt_txt);
    const auto id = static_cast<std::int32_t>(i + 1);
    std::memcpy(record.data() + g.RecordDataSize, &id, 4);
    table->AppendRecord(record.data(), 0);
  }
  table->EnableAutoSave(true);
  table->DisconnectDataset(link);
  database.Close();
}

// The database and a table component of type Table on it, open while this
// lives, with the table's fields in order.
template <class Table>
struct OpenTable {
  explicit OpenTable(const std::string& file) {
    database.SetDatabaseName(kAlias);
    database.SetDatabaseFileName(file);
    database.Open();
    table.SetDatabaseName(kAlias);
    table.SetTableName(kTable);
    table.Open();
    fields.assign(table.Fields().begin(), table.Fields().end());
    if (fields.size() != 16) throw std::runtime_error("the dataset does not show the 16 columns");
  }
  ~OpenTable() {
    table.Close();
    database.Close();
  }
  OpenTable(const OpenTable&) = delete;
  OpenTable& operator=(const OpenTable&) = delete;

  db::TUlvoDatabase database{nullptr};
  Table table{nullptr};
  std::vector<ds::TField*> fields;
};

// What the current record's fields read, summed so nothing is optimised away.
double SumOfFields(const std::vector<ds::TField*>& fields) {
  double sum = 0;
  for (const ds::TField* f : fields) {
    switch (f->DataType()) {
      case ds::ftString: sum += static_cast<double>(f->AsString().size()); break;
      case ds::ftFloat: sum += f->AsFloat(); break;
      case ds::ftDateTime: sum += f->AsDateTime(); break;
      default: sum += f->AsInteger(); break;
    }
  }
  return sum;
}

// One open_walk: the sum of what was read.
double WalkOurs(const std::string& file, std::int64_t& rows) {
  OpenTable<db::TUlvoDataset> open(file);
  double sum = 0;
  rows = 0;
  for (open.table.First(); !open.table.Eof(); open.table.Next()) {
    sum += SumOfFields(open.fields);
    ++rows;
  }
  return sum;
}

// ---------------------------------------------------------------------------
// SQLite

void SqliteExec(sqlite3* db, const char* sql) {
  char* error = nullptr;
  if (sqlite3_exec(db, sql, nullptr, nullptr, &error) != SQLITE_OK) {
    const std::string text = error != nullptr ? error : "?";
    sqlite3_free(error);
    throw std::runtime_error("sqlite: " + text);
  }
}

class SqliteDb {
 public:
  explicit SqliteDb(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
  }
  ~SqliteDb() { sqlite3_close(db_); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  sqlite3* get() const { return db_; }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

void FillSqlite(const std::string& file, const std::vector<Shot>& shots) {
  SqliteDb db(file);
  SqliteExec(db.get(),
             "CREATE TABLE Messwerte(Auftragsnr TEXT, AuftragSuffix TEXT, Messunglfdnr INTEGER PRIMARY KEY, "
             "Messwertnr INTEGER, Regelparameter REAL, Zuendstrom REAL, Zuendspannung REAL, Impulsdauer REAL, "
             "Zuenderwiderstand REAL, Zuenderwiderstandnachher REAL, Zuendergebnis INTEGER, "
             "Zuendverzoegerung REAL, Zeit REAL, Regelstufe INTEGER, Pruefschritt INTEGER, "
             "Pruefschritt_txt TEXT)");
  SqliteExec(db.get(), "CREATE INDEX ixAuftrag ON Messwerte(Auftragsnr, AuftragSuffix, Messwertnr)");
  Statement insert(db.get(), "INSERT INTO Messwerte VALUES(?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  SqliteExec(db.get(), "BEGIN");
  for (std::size_t i = 0; i < shots.size(); ++i) {
    const Shot& s = shots[i];
    sqlite3_stmt* st = insert.get();
    int c = 1;
    sqlite3_bind_text(st, c++, s.Auftragsnr.data(), static_cast<int>(s.Auftragsnr.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, c++, s.AuftragSuffix.data(), static_cast<int>(s.AuftragSuffix.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, c++, static_cast<int>(i + 1));
    sqlite3_bind_int(st, c++, s.Messwertnr);
    for (const double v : {s.Regelparameter, s.Zuendstrom, s.Zuendspannung, s.Impulsdauer, s.Zuenderwiderstand,
                           s.Zuenderwiderstandnachher}) {
      sqlite3_bind_double(st, c++, v);
    }
    sqlite3_bind_int(st, c++, s.Zuendergebnis);
    sqlite3_bind_double(st, c++, s.Zuendverzoegerung);
    sqlite3_bind_double(st, c++, s.Zeit);
    sqlite3_bind_int(st, c++, s.Regelstufe);
    sqlite3_bind_int(st, c++, s.Pruefschritt);
    sqlite3_bind_text(st, c++, s.Pruefschritt_txt.data(), static_cast<int>(s.Pruefschritt_txt.size()),
                      SQLITE_STATIC);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("sqlite insert failed");
    sqlite3_reset(st);
  }
  SqliteExec(db.get(), "COMMIT");
}

// What the current row's 16 columns read, summed as SumOfFields does.
double SumOfColumns(sqlite3_stmt* st) {
  double sum = 0;
  for (int c = 0; c < 16; ++c) {
    switch (sqlite3_column_type(st, c)) {
      case SQLITE_TEXT: {
        const auto* text = reinterpret_cast<const char*>(sqlite3_column_text(st, c));
        sum += static_cast<double>(std::string(text, static_cast<std::size_t>(sqlite3_column_bytes(st, c))).size());
        break;
      }
      case SQLITE_FLOAT: sum += sqlite3_column_double(st, c); break;
      default: sum += sqlite3_column_int(st, c); break;
    }
  }
  return sum;
}

double WalkSqlite(const std::string& file, std::int64_t& rows) {
  SqliteDb db(file);
  Statement select(db.get(), "SELECT * FROM Messwerte ORDER BY rowid");
  sqlite3_stmt* st = select.get();
  double sum = 0;
  rows = 0;
  int rc;
  while ((rc = sqlite3_step(st)) == SQLITE_ROW) {
    sum += SumOfColumns(st);
    ++rows;
  }
  if (rc != SQLITE_DONE) throw std::runtime_error("sqlite step failed");
  return sum;
}

// ---------------------------------------------------------------------------

// locate

constexpr std::size_t kLocateCount = 10000;
constexpr const char* kLocateFields = "Auftragsnr;AuftragSuffix;Messwertnr";

struct ShotKey {
  std::string Auftragsnr;
  std::string AuftragSuffix;
  std::int32_t Messwertnr = 0;
};

// The same seeded draw of existing keys for both sides.
std::vector<ShotKey> MakeLocateKeys(const std::vector<Shot>& shots) {
  std::mt19937 random(4711);
  std::uniform_int_distribution<std::size_t> pick(0, shots.size() - 1);
  std::vector<ShotKey> keys(kLocateCount);
  for (ShotKey& key : keys) {
    const Shot& s = shots[pick(random)];
    key = {s.Auftragsnr, s.AuftragSuffix, s.Messwertnr};
  }
  return keys;
}


void RegisterLocate(const std::string& ours, const std::string& sqlite, const std::vector<ShotKey>& keys) {
  benchmark::RegisterBenchmark("locate/ours", [ours, keys](benchmark::State& state) {
    OpenTable<db::TUlvoTable> open(ours);
    db::TUlvoTable& table = open.table;
    const std::vector<ds::TField*>& fields = open.fields;
    for (auto _ : state) {
      double sum = 0;
      std::size_t found = 0;
      for (const ShotKey& key : keys) {
        if (!table.Locate(kLocateFields, {key.Auftragsnr, key.AuftragSuffix, key.Messwertnr}, {})) continue;
        ++found;
        sum += SumOfFields(fields);
      }
      benchmark::DoNotOptimize(sum);
      if (found != keys.size()) {
        state.SkipWithError("a key was not found");
        break;
      }
    }
  })->Unit(benchmark::kMillisecond);

  benchmark::RegisterBenchmark("locate/sqlite", [sqlite, keys](benchmark::State& state) {
    SqliteDb db(sqlite);
    Statement select(db.get(),
                     "SELECT * FROM Messwerte WHERE Auftragsnr = ?1 AND AuftragSuffix = ?2 AND Messwertnr = ?3");
    sqlite3_stmt* st = select.get();
    for (auto _ : state) {
      double sum = 0;
      std::size_t found = 0;
      for (const ShotKey& key : keys) {
        sqlite3_bind_text(st, 1, key.Auftragsnr.data(), static_cast<int>(key.Auftragsnr.size()), SQLITE_STATIC);
        sqlite3_bind_text(st, 2, key.AuftragSuffix.data(), static_cast<int>(key.AuftragSuffix.size()), SQLITE_STATIC);
        sqlite3_bind_int(st, 3, key.Messwertnr);
        if (sqlite3_step(st) == SQLITE_ROW) {
          ++found;
          sum += SumOfColumns(st);
        }
        sqlite3_reset(st);
      }
      benchmark::DoNotOptimize(sum);
      if (found != keys.size()) {
        state.SkipWithError("a key was not found");
        break;
      }
    }
  })->Unit(benchmark::kMillisecond);
}

// ---------------------------------------------------------------------------

// filtered_walk_key, filtered_walk_half

// Registers a filtered walk of both sides; each must see `expected` rows.
// Database, dataset and connection open before the timing; each run sets
// the filter (ours: Filter and Filtered, which compiles it and rebuilds the
// visible records; SQLite: prepares the statement) and reads every row.
void RegisterFilteredWalk(const std::string& op, const std::string& ours, const std::string& sqlite,
                          const std::string& where, std::int64_t expected) {
  benchmark::RegisterBenchmark((op + "/ours").c_str(), [ours, where, expected](benchmark::State& state) {
    OpenTable<db::TUlvoDataset> open(ours);
    db::TUlvoDataset& table = open.table;
    const std::vector<ds::TField*>& fields = open.fields;
    for (auto _ : state) {
      table.SetFilter(where);
      table.FilterOptions = {};
      table.FilterOptions.Include(ds::foNoPartialCompare);
      table.Filtered(true);
      double sum = 0;
      std::int64_t rows = 0;
      for (table.First(); !table.Eof(); table.Next()) {
        sum += SumOfFields(fields);
        ++rows;
      }
      benchmark::DoNotOptimize(sum);
      if (rows != expected) {
        state.SkipWithError("the walk missed rows");
        break;
      }
    }
  })->Unit(benchmark::kMicrosecond);

  benchmark::RegisterBenchmark((op + "/sqlite").c_str(), [sqlite, where, expected](benchmark::State& state) {
    SqliteDb db(sqlite);
    const std::string sql = "SELECT * FROM Messwerte WHERE " + where;
    for (auto _ : state) {
      Statement select(db.get(), sql.c_str());
      double sum = 0;
      std::int64_t rows = 0;
      while (sqlite3_step(select.get()) == SQLITE_ROW) {
        sum += SumOfColumns(select.get());
        ++rows;
      }
      benchmark::DoNotOptimize(sum);
      if (rows != expected) {
        state.SkipWithError("the walk missed rows");
        break;
      }
    }
  })->Unit(benchmark::kMicrosecond);
}

// ---------------------------------------------------------------------------

// Registers one side of an operation; the walk must see every row.
template <class Walk>
void Register(const std::string& name, const std::string& file, std::int64_t expected, Walk walk) {
  benchmark::RegisterBenchmark(name.c_str(), [file, expected, walk](benchmark::State& state) {
    for (auto _ : state) {
      std::int64_t rows = 0;
      benchmark::DoNotOptimize(walk(file, rows));
      if (rows != expected) {
        state.SkipWithError("the walk missed rows");
        break;
      }
    }
  })->Unit(benchmark::kMillisecond);
}

std::int32_t ParseRows(int& argc, char** argv) {
  std::int32_t rows = 100000;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg.rfind("--n=", 0) == 0) {
      if (!rtl::TryStrToInt(arg.substr(4), rows) || rows < 1) throw std::runtime_error("--n needs a positive count");
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return rows;
}

}  // namespace

int main(int argc, char** argv) {
  const std::int32_t n = ParseRows(argc, argv);
  benchmark::Initialize(&argc, argv);
  db::dnInitEngine();
  {
    bench::ScratchFolder folder("bench-access");
    const std::string ours = (folder.path() / "KTVDB.UDB").string();
    const std::string sqlite = (folder.path() / "ktvdb.sqlite").string();
    const std::vector<Shot> shots = MakeShots(n);
    FillOurs(ours, shots);
    FillSqlite(sqlite, shots);

    Register("open_walk/ours", ours, n, WalkOurs);
    Register("open_walk/sqlite", sqlite, n, WalkSqlite);
    RegisterLocate(ours, sqlite, MakeLocateKeys(shots));
    // Order 42 holds rows 2,100 .. 2,149: a smaller run finds fewer or none.
    const std::int64_t keyRows = std::clamp<std::int64_t>(n - 42 * kRowsPerOrder, 0, kRowsPerOrder);
    RegisterFilteredWalk("filtered_walk_key", ours, sqlite, "Auftragsnr = 'A0042'", keyRows);
    RegisterFilteredWalk("filtered_walk_half", ours, sqlite, "Zuendergebnis = 1", (n + 1) / 2);
    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    reporter.PrintRatios({"open_walk", "locate", "filtered_walk_key", "filtered_walk_half"});
  }
  db::dnDoneEngine();
  benchmark::Shutdown();
  return 0;
}
