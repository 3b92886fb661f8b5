// The station's store-and-refresh of one shot, through the data module
// and on SQLite with the same tables, indexes and rows, in one run: a
// working database from CreateStationDatabase with N shots in orders of
// 50 (--n=N, default 100000). One operation moves to a random order, edits
// and posts the result fields of its last shot, then closes and opens the
// five queries reading every row and field; on SQLite the UPDATE and the
// five SELECTs with bound parameters. After Google Benchmark's table:
//   ratio store_refresh <ours/sqlite>
//   store_refresh_ms <ours, median>
//   store_refresh_part_ms <step> <ours, median>   (move, post, each query)
// --sync=on|off as bench_storage (durable flushes; SQLite synchronous FULL
// or NORMAL).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "app/core/kxdm.h"
#include "app/core/kxdm_sql.h"
#include "app/core/station_files.h"
#include "app/core/station_layout.h"
#include "bench/ratio_reporter.h"
#include "bench/scratch_folder.h"
#include "db/access/access_state.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/start/kxinit.h"

namespace {

using Clock = std::chrono::steady_clock;
// Both sides divide the requested shots by this with integer division, so a remainder is dropped:
// --n=120 gives 2 orders and 100 rows.
constexpr int kShotsPerOrder = 50;

struct Options {
  bool sync = true;
  std::int32_t shots = 100000;
};

// Pads to at least five digits, so order 7 becomes "A00007" on both sides. The buffer has room for
// the letter, the widest int and the terminator.
std::string OrderNr(int order) {
  char text[16];
  std::snprintf(text, sizeof text, "A%05d", order);
  return text;
}

// The values of shot s of an order, the same on both sides.
struct ShotValues {
  int Messwertnr;
  double Regelparameter;
  int Zuendergebnis;
  int Regelstufe;
  double Widerstand;
  double Verzoegerung;
};

// Takes four draws per call. The braced list evaluates left to right, so the same seed yields the
// same rows on both sides; reordering the draws on one side would make the data differ. Level 3,
// for example, gives Regelparameter 1.75 and Regelstufe 3.
ShotValues ShotOf(std::mt19937& random, int s) {
  const int level = static_cast<int>(random() % 8);
  return {s + 1, 1.0 + 0.25 * level, static_cast<int>(random() % 2), level, 2.0 + (random() % 100) / 100.0,
          0.1 + (random() % 50) / 100.0};
}

// Takes the vector by value so that sorting leaves the caller's order alone. With an even count it
// returns the upper of the two middle values: of 10 times, the sixth smallest.
double MedianMs(std::vector<double> values) {
  if (values.empty()) return 0;
  std::sort(values.begin(), values.end());
  return values[values.size() / 2];
}

// ---------------------------------------------------------------------------
// Our side: the data module over a program folder.

class OurStation {
 public:
  // Fill works through its own database object and has closed it before the module is created, so
  // the bulk load and the measured connection don't overlap.
  OurStation(const Options& options, const std::string& folder) {
    db::dnInitEngine();
    kx::InitProgramFolder("/bench/STATION", folder);
    const std::string file = station::WorkingDatabaseFileName();
    station::CreateStationDatabase(file);
    Fill(file, options.shots / kShotsPerOrder);
    // The same quotient that Fill received, so each order number drawn in StoreRefresh has rows.
    orders_ = options.shots / kShotsPerOrder;
    module_ = std::make_unique<station::Tkxdm>();
    // Flushes follow --sync from here on: the setting is read on connect.
    CloseAll();
    module_->KTVDB.SetSyncWrites(options.sync);
    module_->KTVDB.Open();
    // Opens in the order of DataSets, with the orders and shots ahead of the queries; CloseAll
    // goes the other way.
    for (ds::TDataSet* d : DataSets()) d->Open();
  }
  ~OurStation() {
    // The module is dropped by hand because members are otherwise destroyed after this body, when
    // the engine would already be shut down.
    module_.reset();
    kx::FinalizeKXInit();
    db::dnDoneEngine();
  }

  // One store and refresh; the steps' times are added to parts.
  void StoreRefresh(std::mt19937& random, std::map<std::string, std::vector<double>>& parts) {
    station::Tkxdm& m = *module_;
    // First of two draws per call; the second is the Zuendergebnis below.
    // SqliteStation::StoreRefresh draws in the same sequence, so equal seeds visit the same
    // orders. The result lies in 1..orders_, as Fill numbers them.
    const std::string nr = OrderNr(static_cast<int>(random() % static_cast<unsigned>(orders_)) + 1);
    Clock::time_point t = Clock::now();
    // Each lap starts where the last one ended, so the steps adjoin without gaps. Storing a time
    // happens after the clock is read and thus counts towards the following step.
    auto lap = [&](const std::string& part) {
      const Clock::time_point now = Clock::now();
      parts[part].push_back(std::chrono::duration<double, std::milli>(now - t).count());
      t = now;
    };
    // The values follow the order of the field names; "1" is the suffix Fill gives every order. A
    // miss throws, because timing an edit of some other order would be meaningless.
    if (!m.Auftraege.Locate("Auftragsnr;AuftragSuffix", {rtl::Variant(nr), rtl::Variant("1")}, {})) {
      throw std::runtime_error("order not found");
    }
    lap("move");
    // Counterpart of the MAX(Messunglfdnr) subquery in SQLite's UPDATE. The fixed values written
    // below must match the constants in that statement.
    m.Messwerte.Last();
    m.Messwerte.Edit();
    m.Messwerte.FieldByName("Zeit").SetAsFloat(46000.5);
    m.Messwerte.FieldByName("Zuendergebnis").SetAsInteger(static_cast<int>(random() % 2));
    m.Messwerte.FieldByName("Zuenderwiderstand").SetAsFloat(2.5);
    m.Messwerte.FieldByName("Zuenderwiderstandnachher").SetAsFloat(3.5);
    m.Messwerte.FieldByName("Zuendverzoegerung").SetAsFloat(0.25);
    m.Messwerte.Post();
    lap("post");
    // All five are closed before the first reopens. This runs after the "post" lap, so the time
    // for closing them is counted in the first query's step, Zuendungen.
    for (db::TUlvoQuery* q : Queries()) q->Close();
    for (db::TUlvoQuery* q : Queries()) {
      q->Open();
      for (q->First(); !q->Eof(); q->Next()) {
        // DoNotOptimize keeps the compiler from dropping reads whose values nobody uses.
        for (int i = 0; i < q->Fields().Count(); ++i) benchmark::DoNotOptimize(q->Fields()[i].AsVariant());
      }
      lap(q->Name());
    }
  }

 private:
  // SqliteStation prepares its SELECTs in this same order. The pointers refer to members of the
  // module and are valid only while module_ lives.
  std::vector<db::TUlvoQuery*> Queries() {
    station::Tkxdm& m = *module_;
    return {&m.Zuendungen, &m.KeineZuendung, &m.Bewertung, &m.Regelstufen, &m.MWSortiert};
  }
  std::vector<ds::TDataSet*> DataSets() {
    station::Tkxdm& m = *module_;
    return {&m.Auftraege, &m.Messwerte, &m.Zuendungen, &m.KeineZuendung, &m.Bewertung, &m.Regelstufen, &m.MWSortiert};
  }
  // Closes the data sets in reverse of their opening order and the connection last.
  void CloseAll() {
    std::vector<ds::TDataSet*> sets = DataSets();
    for (auto it = sets.rbegin(); it != sets.rend(); ++it) (*it)->Close();
    module_->KTVDB.Close();
  }
  // The rows through plain tables (no master link, no queries), flushes off.
  static void Fill(const std::string& file, int orders) {
    db::TUlvoDatabase database;
    database.SetDatabaseName("BENCHFILL");
    database.SetDatabaseFileName(file);
    database.SetSyncWrites(false);
    database.Open();
    {
      // The inner block ends the tables' lifetime before the database they are attached to is
      // closed.
      db::TUlvoTable auftraege, messwerte;
      for (auto [table, name] : {std::pair{&auftraege, station::kOrderTable}, std::pair{&messwerte, station::kShotTable}}) {
        table->SetDatabaseName("BENCHFILL");
        table->SetTableName(name);
        table->Open();
      }
      // SqliteStation fills with the same seed and the same loop order, which is what makes the
      // rows equal.
      std::mt19937 random(47);
      for (int o = 1; o <= orders; ++o) {
        auftraege.Append();
        auftraege.FieldByName("Auftragsnr").SetAsString(OrderNr(o));
        auftraege.FieldByName("AuftragSuffix").SetAsString("1");
        auftraege.FieldByName("RegelungZeit").SetAsInteger(1);
        auftraege.FieldByName("RegelungZeitEinheit").SetAsInteger(1000);
        auftraege.Post();
        for (int s = 0; s < kShotsPerOrder; ++s) {
          const ShotValues v = ShotOf(random, s);
          messwerte.Append();
          messwerte.FieldByName("Auftragsnr").SetAsString(OrderNr(o));
          messwerte.FieldByName("AuftragSuffix").SetAsString("1");
          messwerte.FieldByName("Messwertnr").SetAsInteger(v.Messwertnr);
          messwerte.FieldByName("Regelparameter").SetAsFloat(v.Regelparameter);
          messwerte.FieldByName("Zuendergebnis").SetAsInteger(v.Zuendergebnis);
          messwerte.FieldByName("Regelstufe").SetAsInteger(v.Regelstufe);
          messwerte.FieldByName("Zuenderwiderstand").SetAsFloat(v.Widerstand);
          messwerte.FieldByName("Zuendverzoegerung").SetAsFloat(v.Verzoegerung);
          messwerte.Post();
        }
      }
      messwerte.Close();
      auftraege.Close();
    }
    database.Close();
  }

  std::unique_ptr<station::Tkxdm> module_;
  int orders_ = 1;
};

// ---------------------------------------------------------------------------
// SQLite: the same tables, indexes and rows.

class Statement {
 public:
  Statement(sqlite3* db, const std::string& sql) {
    // On failure SQLite leaves the handle null, so throwing from the constructor, which skips the
    // destructor, leaks nothing.
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("sqlite prepare: ") + sqlite3_errmsg(db) + " in " + sql);
    }
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  // A copy would finalize the same handle twice.
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Only text and floating types are singled out; every other field type becomes INTEGER. Dates are
// REAL, which is why Zeit can be bound as a double.
std::string SqlType(ds::TFieldType type) {
  switch (type) {
    case ds::ftString:
    case ds::ftMemo: return "TEXT";
    case ds::ftFloat:
    case ds::ftDateTime: return "REAL";
    default: return "INTEGER";
  }
}

template <std::size_t N>
std::string CreateSql(const char* table, const std::array<station::StationField, N>& fields) {
  std::string sql = std::string("CREATE TABLE ") + table + " (";
  for (const station::StationField& f : fields) {
    // An opening bracket at the end means no column has been added yet, so the first one gets no
    // comma.
    if (sql.back() != '(') sql += ", ";
    sql += std::string(f.Name) + " " + (f.Type == ds::ftAutoInc ? "INTEGER PRIMARY KEY AUTOINCREMENT" : SqlType(f.Type));
    if (f.Required) sql += " NOT NULL";
  }
  return sql + ")";
}

// The data module's SQL text with :name parameters as ?1 and ?2.
template <std::size_t N>
std::string QuerySql(const std::array<const char*, N>& lines) {
  std::string sql;
  // The line break keeps the last word of one line apart from the first word of the next.
  for (const char* line : lines) sql += std::string(line) + "\n";
  for (const auto& [from, to] : {std::pair<std::string, std::string>{":auftragsnr", "?1"}, {":Auftragsuffix", "?2"}}) {
    // Matches the exact spelling, including case. Searching again from the start ends because the
    // replacement doesn't contain the name. Numbered parameters let repeated uses share one value,
    // so two binds serve each query.
    for (std::size_t at = sql.find(from); at != std::string::npos; at = sql.find(from)) sql.replace(at, from.size(), to);
  }
  return sql;
}

class SqliteStation {
 public:
  SqliteStation(const Options& options, const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("sqlite open");
    Exec("PRAGMA journal_mode=WAL");
    Exec(options.sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    Exec(CreateSql(station::kOrderTable, station::kOrderFields));
    Exec(CreateSql(station::kShotTable, station::kShotFields));
    // Both indexes exist before the rows go in, so each insert maintains them.
    Exec("CREATE UNIQUE INDEX Auftragsschluessel ON Auftraege (Auftragsnr COLLATE NOCASE, AuftragSuffix COLLATE NOCASE)");
    Exec("CREATE INDEX Auftrag ON Messwerte (Auftragsnr, AuftragSuffix)");
    orders_ = options.shots / kShotsPerOrder;
    // One transaction around the whole fill saves a commit for every row.
    Exec("BEGIN");
    {
      // The block finalizes both insert statements before the COMMIT.
      Statement order(db_, "INSERT INTO Auftraege (Auftragsnr, AuftragSuffix, RegelungZeit, RegelungZeitEinheit) "
                           "VALUES (?1, '1', 1, 1000)");
      Statement shot(db_, "INSERT INTO Messwerte (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, "
                          "Zuendergebnis, Regelstufe, Zuenderwiderstand, Zuendverzoegerung) "
                          "VALUES (?1, '1', ?2, ?3, ?4, ?5, ?6, ?7)");
      std::mt19937 random(47);
      for (int o = 1; o <= orders_; ++o) {
        const std::string nr = OrderNr(o);
        sqlite3_bind_text(order.get(), 1, nr.c_str(), -1, SQLITE_TRANSIENT);
        Step(order.get());
        for (int s = 0; s < kShotsPerOrder; ++s) {
          const ShotValues v = ShotOf(random, s);
          sqlite3_bind_text(shot.get(), 1, nr.c_str(), -1, SQLITE_TRANSIENT);
          sqlite3_bind_int(shot.get(), 2, v.Messwertnr);
          sqlite3_bind_double(shot.get(), 3, v.Regelparameter);
          sqlite3_bind_int(shot.get(), 4, v.Zuendergebnis);
          sqlite3_bind_int(shot.get(), 5, v.Regelstufe);
          sqlite3_bind_double(shot.get(), 6, v.Widerstand);
          sqlite3_bind_double(shot.get(), 7, v.Verzoegerung);
          Step(shot.get());
        }
      }
    }
    Exec("COMMIT");
    // ?1 and ?2 are the order's key, as in the SELECTs; ?3 and ?4 are the time and the result.
    // Prepared once and reused, so StoreRefresh doesn't pay for parsing.
    update_ = std::make_unique<Statement>(
        db_, "UPDATE Messwerte SET Zeit = ?3, Zuendergebnis = ?4, Zuenderwiderstand = 2.5, "
             "Zuenderwiderstandnachher = 3.5, Zuendverzoegerung = 0.25 WHERE Messunglfdnr = "
             "(SELECT MAX(Messunglfdnr) FROM Messwerte WHERE Auftragsnr = ?1 AND AuftragSuffix = ?2)");
    for (const std::string& sql : {QuerySql(station::kZuendungenSql), QuerySql(station::kKeineZuendungSql),
                                   QuerySql(station::kBewertungSql), QuerySql(station::kRegelstufenSql),
                                   QuerySql(station::kMWSortiertSql)}) {
      queries_.push_back(std::make_unique<Statement>(db_, sql));
    }
  }
  ~SqliteStation() {
    // Statements must be finalized first: sqlite3_close refuses to close a connection that still
    // has some.
    update_.reset();
    queries_.clear();
    sqlite3_close(db_);
  }

  // There is no separate move step, since the order number goes straight into the statements. The
  // UPDATE runs outside an explicit transaction, so its Step includes the commit.
  void StoreRefresh(std::mt19937& random) {
    const std::string nr = OrderNr(static_cast<int>(random() % static_cast<unsigned>(orders_)) + 1);
    sqlite3_stmt* u = update_->get();
    sqlite3_bind_text(u, 1, nr.c_str(), -1, SQLITE_TRANSIENT);
    // A literal outlives the statement and needs no copy, unlike the local nr.
    sqlite3_bind_text(u, 2, "1", -1, SQLITE_STATIC);
    sqlite3_bind_double(u, 3, 46000.5);
    sqlite3_bind_int(u, 4, static_cast<int>(random() % 2));
    Step(u);
    for (const auto& q : queries_) {
      sqlite3_stmt* s = q->get();
      sqlite3_bind_text(s, 1, nr.c_str(), -1, SQLITE_TRANSIENT);
      sqlite3_bind_text(s, 2, "1", -1, SQLITE_STATIC);
      while (sqlite3_step(s) == SQLITE_ROW) {
        for (int c = 0; c < sqlite3_column_count(s); ++c) {
          // Reads each value by its stored type. NULL falls to the default, and text is copied
          // into a string so that its bytes are really read.
          switch (sqlite3_column_type(s, c)) {
            case SQLITE_INTEGER: benchmark::DoNotOptimize(sqlite3_column_int64(s, c)); break;
            case SQLITE_FLOAT: benchmark::DoNotOptimize(sqlite3_column_double(s, c)); break;
            case SQLITE_TEXT: benchmark::DoNotOptimize(std::string(reinterpret_cast<const char*>(sqlite3_column_text(s, c)))); break;
            default: break;
          }
        }
      }
      // A statement must be reset before new values can be bound in the next call.
      sqlite3_reset(s);
    }
  }

 private:
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // The message is copied before it is freed, because SQLite allocated it and the exception
      // outlives it.
      const std::string text = error == nullptr ? "?" : error;
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + text + " in " + sql);
    }
  }
  // For statements that return no rows; a row would count as an error here. The reset keeps the
  // bindings but readies the statement for the next ones.
  void Step(sqlite3_stmt* stmt) {
    if (sqlite3_step(stmt) != SQLITE_DONE) throw std::runtime_error(std::string("sqlite step: ") + sqlite3_errmsg(db_));
    sqlite3_reset(stmt);
  }

  sqlite3* db_ = nullptr;
  std::unique_ptr<Statement> update_;
  std::vector<std::unique_ptr<Statement>> queries_;
  int orders_ = 1;
};

// Takes out its own options and moves the others forward, shrinking argc, so Google Benchmark sees
// just what remains. The program name in argv[0] stays, as out starts at 1.
Options ParseOptions(int& argc, char** argv) {
  Options options;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sync=on" || arg == "--sync=off") {
      options.sync = arg == "--sync=on";
    } else if (arg.rfind("--n=", 0) == 0) {
      // At least one full order, so --n=10 becomes 50 and the modulo by orders_ never divides by
      // zero. Text that is not a number makes stoi throw.
      options.shots = std::max(kShotsPerOrder, std::stoi(arg.substr(4)));
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return options;
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  bench::ScratchFolder scratch("bench_app");
  std::map<std::string, std::vector<double>> parts;
  std::vector<double> oursMs;
  {
    // Both stations live inside this block and the scratch folder outside it, so their files are
    // closed before the folder goes.
    OurStation ours(options, (scratch.path() / "prog").string());
    SqliteStation sqlite(options, (scratch.path() / "station.sqlite").string());
    // Separate generators with one seed: each side gets the same sequence although all of ours
    // runs before SQLite starts.
    std::mt19937 ourRandom(11), sqliteRandom(11);
    const int iterations = options.shots >= 50000 ? 10 : 30;
    // The lambdas capture locals by reference, so the benchmarks have to run before this block
    // ends.
    benchmark::RegisterBenchmark("store_refresh/ours", [&](benchmark::State& state) {
      for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        ours.StoreRefresh(ourRandom, parts);
        oursMs.push_back(std::chrono::duration<double, std::milli>(Clock::now() - start).count());
      }
    })->Iterations(iterations)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("store_refresh/sqlite", [&](benchmark::State& state) {
      for (auto _ : state) sqlite.StoreRefresh(sqliteRandom);
    })->Iterations(iterations)->Unit(benchmark::kMillisecond);

    bench::RatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    // Google Benchmark appends the fixed iteration count to the names, and the suffix must match
    // it, for example "/iterations:10" with the default 100000 shots.
    reporter.PrintRatios({"store_refresh"}, "/iterations:" + std::to_string(iterations));
  }
  std::printf("store_refresh_ms %.3f\n", MedianMs(oursMs));
  // The map is sorted by name, so the steps print alphabetically and not in the order they ran.
  for (const auto& [part, times] : parts) std::printf("store_refresh_part_ms %s %.3f\n", part.c_str(), MedianMs(times));
  benchmark::Shutdown();
  return 0;
}
