// The SQL engine beside SQLite on the station's two tables in one run.
// Data, made once per size N by a seeded generator and written through the
// table storage (SQLite: the same rows, WAL): `Auftraege` with N / 50
// orders (one in twenty without shots, half with Methode 'Bruceton') and
// `Messwerte` with 50 shots per order that has shots (Regelstufe 1 .. 12,
// Regelparameter one of 12 levels shared by all orders, Zuendergebnis 0 or
// 1 with 2 % null, Zeit on both sides the same millisecond number). The
// same indexes on both sides: the unique "Auftragsnr;AuftragSuffix" on
// Auftraege, "Auftragsnr;AuftragSuffix;Messwertnr", Messwertnr,
// Regelparameter and Regelstufe on Messwerte.
//
// Items (each "<item>_<N>"):
//   zuendungen, keinezuendung, mwsortiert, bewertung, regelstufen (every N):
//       the station's query texts over 200 random orders. Ours: that one
//       query linked to an open Auftraege (the other four closed), the
//       master moved to each order (the reopen), every field of every row
//       read. SQLite: prepare, bind, step reading every column, finalize,
//       per order.
//   station_move (every N): the same 200 moves with all five queries open
//       and linked, each read whole after every move; SQLite runs the five
//       per order.
//   select_key (every N): one shot by its three key fields, 10,000 random
//       existing keys; our query reopened per key, SQLite prepared per key.
//   group_few, group_many, join_inner, join_left, order_noindex, distinct,
//       union (the largest N): our query opened afresh per run, SQLite
//       prepared and stepped.
//   insert (the largest N): one script of 10,000 INSERT ... VALUES through
//       one ExecSQL, against sqlite3_exec of the same text in autocommit,
//       into a fresh table made outside the timing.
//   update, delete (the largest N): "... WHERE Messwertnr <= 5" doubling
//       Zuendverzoegerung on Messwerte (halved back outside the timing), and
//       "... WHERE Messwertnr > 45" on a fresh copy of Messwerte with its
//       indexes; about a tenth of the rows each.
// Tables a statement writes are held open by a table component meanwhile,
// as the station holds its tables.
// Before the timing every item's results are compared between the engines
// (rows sorted; numbers within a relative 1e-12); a difference ends the
// run with exit code 1. After Google Benchmark's table one line per item:
// `ratio <item>_<N> <ours/sqlite>`.
//
// Flags (before Google Benchmark's own): --sync=on|off (durable writes;
// SQLite synchronous=FULL or NORMAL; default on), --n=N[,N...] (sizes;
// default 10000,100000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/scratch_folder.h"
#include "dataset/data_link.h"
#include "dataset/field.h"
#include "db/access/access_state.h"
#include "db/access/database.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/station_tables.h"
#include "db/access/ulvo_table.h"
#include "db/sql/query.h"
#include "db/sql/sql_engine.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/table/data_manager.h"
#include "rtl/string_list.h"

namespace {

// Also the smallest size --n accepts and the numbering step of the insert script. A change here
// shifts the generated orders, the inserted keys and the share of rows that update and delete
// touch (5 of 50).
constexpr std::int32_t kShotsPerOrder = 50;
// Regelstufe is drawn from 1 to this number and Regelparameter is computed from it, so both
// columns fall into the same groups.
constexpr std::int32_t kLevels = 12;
constexpr std::size_t kOrdersPerRun = 200;
constexpr std::size_t kKeysPerRun = 10000;
constexpr std::size_t kInsertRows = 10000;

// ---------------------------------------------------------------------------
// Generated data

struct Order {
  std::string Auftragsnr, AuftragSuffix, Object, Methode;
  // False for orders 19, 39, 59 and so on. MakeData makes no shots for them, so a station query
  // can also meet an empty result.
  bool HasShots = true;
};

struct Shot {
  std::size_t Order = 0;  // index into the orders
  std::int32_t Messwertnr = 0;
  double Regelparameter = 0, Zuendstrom = 0, Zuendspannung = 0, Impulsdauer = 0;
  double Zuenderwiderstand = 0, Zuenderwiderstandnachher = 0;
  // When set, Zuendergebnis still holds a drawn 0 or 1. Both fill functions write null instead,
  // while the insert script uses the number.
  bool ErgebnisNull = false;
  std::int32_t Zuendergebnis = 0;
  double Zuendverzoegerung = 0;
  double ZeitMs = 0;  // the platform's timestamp: milliseconds, whole
  std::int32_t Regelstufe = 0, Pruefschritt = 0;
  std::string Pruefschritt_txt;
};

struct Data {
  std::vector<Order> Orders;
  std::vector<Shot> Shots;
};

// Orders come first, then the shots order by order. Both engines are filled in this sequence, so a
// shot gets the same record id on both sides. The seed depends on n alone, so repeating a size
// gives the same rows. With n = 10000 there are 200 orders, 10 of them without shots, which leaves
// 190 * 50 = 9500 shots.
Data MakeData(std::int32_t n) {
  std::mt19937 random(20261218u + static_cast<std::uint32_t>(n));
  std::uniform_real_distribution<double> unit(0.0, 1.0);
  Data data;
  const std::int32_t orders = std::max(1, n / kShotsPerOrder);
  for (std::int32_t o = 0; o < orders; ++o) {
    char nr[16];
    std::snprintf(nr, sizeof nr, "A%06d", static_cast<int>(o));
    // The number alone is unique per order, so number and suffix together are too, as the unique
    // index on Auftraege needs.
    Order order{nr, std::to_string(1 + o % 3), "Zuender Typ " + std::to_string(o % 17),
                (o % 2) == 0 ? "Bruceton" : "Probit", (o % 20) != 19};
    data.Orders.push_back(order);
  }
  const double day0 = 63'000'000'000'000.0;  // about the year 1996 in milliseconds
  for (std::size_t o = 0; o < data.Orders.size(); ++o) {
    if (!data.Orders[o].HasShots) continue;
    for (std::int32_t m = 1; m <= kShotsPerOrder; ++m) {
      Shot s;
      s.Order = o;
      s.Messwertnr = m;
      // The sequence of the statements decides which draw goes to which field, so moving one of
      // them changes the values generated after it.
      s.Regelstufe = 1 + static_cast<std::int32_t>(random() % kLevels);
      // Runs from 102.5 at level 1 to 130 at level 12. These values are exact in binary, so
      // grouping by this floating-point column gives one group per level.
      s.Regelparameter = 100.0 + 2.5 * s.Regelstufe;
      s.Zuendstrom = 1.0 + unit(random);
      s.Zuendspannung = 10.0 + unit(random);
      s.Impulsdauer = 5.0 + std::floor(unit(random) * 10);
      s.Zuenderwiderstand = 1.5 + unit(random);
      s.Zuenderwiderstandnachher = unit(random) < 0.5 ? 1e6 : 2.0 + unit(random);
      s.ErgebnisNull = random() % 50 == 0;
      s.Zuendergebnis = static_cast<std::int32_t>(random() % 2);
      s.Zuendverzoegerung = unit(random) * 3.0;
      // Adds up to about 23 days. Whole milliseconds of this size lie far below 2^53 and stay
      // exact in a double.
      s.ZeitMs = day0 + static_cast<double>(random() % 2'000'000'000u);
      s.Pruefschritt = static_cast<std::int32_t>(random() % 4);
      s.Pruefschritt_txt = "Schritt " + std::to_string(s.Pruefschritt);
      data.Shots.push_back(s);
    }
  }
  return data;
}

// ---------------------------------------------------------------------------
// Values read back, for comparing the engines

struct Value {
  bool Null = true;
  bool Text = false;
  double Number = 0;
  std::string String;
  // Nulls sort first, then numbers, then texts. Two nulls count as equal because their other
  // members keep the defaults; std::sort needs such a consistent order.
  bool operator<(const Value& o) const {
    if (Null != o.Null) return Null;
    if (Text != o.Text) return !Text;
    return Text ? String < o.String : Number < o.Number;
  }
};
using Row = std::vector<Value>;
using Rows = std::vector<Row>;

// Two nulls match, a null and a value do not. The tolerance grows with the larger number: at 1e6 a
// difference of up to 1e-6 passes. Sums and averages can differ in their last bits when the
// engines add the rows in another sequence.
bool SameValue(const Value& a, const Value& b) {
  if (a.Null || b.Null) return a.Null == b.Null;
  if (a.Text != b.Text) return false;
  if (a.Text) return a.String == b.String;
  return a.Number == b.Number || std::fabs(a.Number - b.Number) <= 1e-12 * std::max(std::fabs(a.Number), std::fabs(b.Number));
}

std::string ValueText(const Value& v) {
  if (v.Null) return "NULL";
  return v.Text ? "'" + v.String + "'" : std::to_string(v.Number);
}

// "" when the two row sets hold the same rows in any order, else what differs.
std::string CompareRows(Rows ours, Rows sqlite) {
  // Without ORDER BY an engine may deliver rows in any sequence. The parameters are copies, so
  // sorting them leaves the caller's rows as they were.
  std::sort(ours.begin(), ours.end());
  std::sort(sqlite.begin(), sqlite.end());
  if (ours.size() != sqlite.size()) {
    return "rows: ours " + std::to_string(ours.size()) + ", sqlite " + std::to_string(sqlite.size());
  }
  for (std::size_t r = 0; r < ours.size(); ++r) {
    if (ours[r].size() != sqlite[r].size()) return "columns differ in row " + std::to_string(r);
    for (std::size_t c = 0; c < ours[r].size(); ++c) {
      if (!SameValue(ours[r][c], sqlite[r][c])) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": ours " + ValueText(ours[r][c]) +
               ", sqlite " + ValueText(sqlite[r][c]);
      }
    }
  }
  return "";
}

// ---------------------------------------------------------------------------
// Our side

// Stored record of the table's layout from per-field values (null where none).
class RecordWriter {
 public:
  // Keeps a reference to the data manager, which must outlive the writer. A row is made by Begin,
  // then the Put calls, then Finish.
  explicit RecordWriter(const db::TUlvoDataManager& m) : m_(m) {}
  void Begin() {
    // Zeroing removes what the previous row left, so a text shorter than its field is followed by
    // zero bytes. All fields then count as null until Put gives them a value.
    record_.assign(static_cast<std::size_t>(m_.Geometry().RecordSize), 0);
    for (std::size_t f = 0; f < m_.FieldHeaders().size(); ++f) SetNull(f);
  }
  // Copies the raw bytes to the field's offset and clears its null bit; size has to stay within
  // the field's width in the record. Field 9, for example, has its bit in bitmap byte 9 / 8 = 1
  // with the mask 1 << 1 = 2.
  void Put(const std::string& field, const void* value, std::size_t size) {
    const std::size_t f = FieldNo(field);
    std::memcpy(record_.data() + m_.Geometry().FieldOffsets[f], value, size);
    record_[static_cast<std::size_t>(m_.Geometry().NullBitmapOffset) + f / 8] &= static_cast<std::uint8_t>(~(1u << (f % 8)));
  }
  void Text(const std::string& field, const std::string& text) { Put(field, text.data(), text.size()); }
  void Int(const std::string& field, std::int32_t v) { Put(field, &v, 4); }
  void Float(const std::string& field, double v) { Put(field, &v, 8); }
  // The record id goes right behind the field data, as four bytes. The result refers to the
  // writer's own buffer, which the next Begin overwrites, so the row must be appended before that.
  std::vector<std::uint8_t>& Finish(std::int32_t id) {
    std::memcpy(record_.data() + m_.Geometry().RecordDataSize, &id, 4);
    return record_;
  }

 private:
  std::size_t FieldNo(const std::string& name) const {
    const auto& fields = m_.FieldHeaders();
    for (std::size_t f = 0; f < fields.size(); ++f) {
      // Names are compared with case, so the fill functions must spell them as the table's headers
      // do. An unknown name throws instead of writing to a wrong offset.
      if (fields[f].Name == name) return f;
    }
    throw std::runtime_error("no field " + name);
  }
  void SetNull(std::size_t f) {
    record_[static_cast<std::size_t>(m_.Geometry().NullBitmapOffset) + f / 8] |= static_cast<std::uint8_t>(1u << (f % 8));
  }
  const db::TUlvoDataManager& m_;
  std::vector<std::uint8_t> record_;
};

std::vector<db::FieldDef> StorageFields(const std::vector<db::testing::TFieldSpec>& specs) {
  std::vector<db::FieldDef> fields;
  // The type number of the field spec is taken over unchanged as a db::TFieldType, so the two
  // numberings have to agree.
  for (const auto& f : specs) fields.push_back({f.Name, static_cast<db::TFieldType>(f.Type), f.Size, false});
  return fields;
}

// Used for Messwerte, Einfuegen and Loeschen. CreateSqliteShotTable makes the same four for
// SQLite; an index added on one side alone would give the two engines different work.
const std::vector<db::IndexDef> kShotIndexes = {{"ixAuftrag", "Auftragsnr;AuftragSuffix;Messwertnr", 0, "", ""},
                                                {"ixMesswertnr", "Messwertnr", 0, "", ""},
                                                {"ixRegelparameter", "Regelparameter", 0, "", ""},
                                                {"ixRegelstufe", "Regelstufe", 0, "", ""}};

// Creates a table through the storage and appends rows made by `fill`
// (called with the writer and the row number), saved once at the end.
void FillTable(db::TUlvoDatabase& database, const std::string& name, const std::vector<db::FieldDef>& fields,
               const std::vector<db::IndexDef>& indexes, std::size_t rows,
               const std::function<void(RecordWriter&, std::size_t)>& fill) {
  const auto table = db::dnGetDataManager(name, database.Handle());
  table->CreateTable(fields, indexes, 1000, false);
  db::testing::TFakeDatasetLink link;
  if (table->ConnectDataset(link) != db::kOpenOk) throw std::runtime_error("cannot open the new table " + name);
  RecordWriter writer(*table);
  // Saving is held back while the rows are appended and switched on again after the loop, which
  // spares a save per row.
  table->DisableAutoSave();
  for (std::size_t i = 0; i < rows; ++i) {
    writer.Begin();
    fill(writer, i);
    // The id continues from the last one in the table's header. SELECT * shows this id, so the
    // comparison relies on it matching the numbers FillSqlite counts up from 1.
    table->AppendRecord(writer.Finish(table->TableHeader().LastAutoInc + 1).data(), 0);
    if (table->HasBLOBs()) table->dnAddBLOBRecord();
  }
  table->EnableAutoSave(true);
  // The link is a local object, so it has to be disconnected before it goes out of scope.
  table->DisconnectDataset(link);
}

// A shot table `name` holding the generated shots.
void FillShots(db::TUlvoDatabase& database, const std::string& name, const Data& data) {
  FillTable(database, name, StorageFields(db::testing::ShotFields()), kShotIndexes, data.Shots.size(),
            [&](RecordWriter& w, std::size_t i) {
              const Shot& s = data.Shots[i];
              const Order& o = data.Orders[s.Order];
              w.Text("Auftragsnr", o.Auftragsnr);
              w.Text("AuftragSuffix", o.AuftragSuffix);
              w.Int("Messwertnr", s.Messwertnr);
              w.Float("Regelparameter", s.Regelparameter);
              w.Float("Zuendstrom", s.Zuendstrom);
              w.Float("Zuendspannung", s.Zuendspannung);
              w.Float("Impulsdauer", s.Impulsdauer);
              w.Float("Zuenderwiderstand", s.Zuenderwiderstand);
              w.Float("Zuenderwiderstandnachher", s.Zuenderwiderstandnachher);
              // When this is left out, the field keeps the null bit that Begin set.
              if (!s.ErgebnisNull) w.Int("Zuendergebnis", s.Zuendergebnis);
              w.Float("Zuendverzoegerung", s.Zuendverzoegerung);
              w.Float("Zeit", s.ZeitMs);
              w.Int("Regelstufe", s.Regelstufe);
              w.Int("Pruefschritt", s.Pruefschritt);
              w.Text("Pruefschritt_txt", s.Pruefschritt_txt);
            });
}

void FillOurs(db::TUlvoDatabase& database, const Data& data) {
  FillTable(database, "Auftraege", StorageFields(db::testing::OrderFields()),
            {{"Key", "Auftragsnr;AuftragSuffix", 2, "", ""}}, data.Orders.size(), [&](RecordWriter& w, std::size_t i) {
              const Order& o = data.Orders[i];
              w.Text("Auftragsnr", o.Auftragsnr);
              w.Text("AuftragSuffix", o.AuftragSuffix);
              w.Text("Object", o.Object);
              w.Text("Methode", o.Methode);
            });
  FillShots(database, "Messwerte", data);
}

// The current record's fields; with `rows` also kept. Returns a sum so
// nothing is optimised away.
double ReadFields(ds::TDataSet& data, Rows* rows) {
  double sum = 0;
  Row row;
  for (int i = 0; i < data.Fields().Count(); ++i) {
    ds::TField& f = data.Fields()[i];
    Value v;
    if (!f.IsNull()) {
      v.Null = false;
      switch (f.DataType()) {
        case ds::ftString: case ds::ftMemo: case ds::ftWideString:
          v.Text = true;
          v.String = f.AsString();
          sum += static_cast<double>(v.String.size());
          break;
        // The field delivers Zeit as a date-time value; converting it back gives the millisecond
        // number that SQLite holds in its REAL column.
        case ds::ftDateTime: v.Number = ds::DateTimeToNativeDateTime(f.AsDateTime()); break;
        case ds::ftFloat: case ds::ftCurrency: v.Number = f.AsFloat(); break;
        // Integer columns and counts arrive here. As doubles they can be compared directly with
        // what StepAll reads.
        default: v.Number = static_cast<double>(f.AsLargeInt()); break;
      }
      // A text has already added its length and leaves Number at 0, so this adds nothing more for
      // it.
      sum += v.Number;
    }
    // The timed runs pass null, so the values are read but not kept. StepAll does the same, which
    // keeps the reading work of both sides alike.
    if (rows != nullptr) row.push_back(std::move(v));
  }
  if (rows != nullptr) rows->push_back(std::move(row));
  return sum;
}

double ReadAll(ds::TDataSet& data, Rows* rows) {
  double sum = 0;
  // First goes back to the start, so the dataset may stand on any row when this is called. An
  // empty result is at Eof at once and gives 0.
  for (data.First(); !data.Eof(); data.Next()) sum += ReadFields(data, rows);
  return sum;
}

rtl::TStringList Lines(const std::string& text) {
  rtl::TStringList lines;
  // SetSQL takes a string list, so the text is split at its line breaks; the insert script becomes
  // one line per INSERT.
  lines.SetText(text);
  return lines;
}

// ---------------------------------------------------------------------------
// SQLite (the record-id column Messunglfdnr comes last, where our dataset
// shows it, so "SELECT *" gives the same columns)

class SqliteDb {
 public:
  explicit SqliteDb(const std::string& file) {
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
  }
  // sqlite3_close refuses to close a connection that still has unfinalized statements. The
  // Statement objects are locals of the functions that use them, so they are gone by now.
  ~SqliteDb() { sqlite3_close(db_); }
  SqliteDb(const SqliteDb&) = delete;
  SqliteDb& operator=(const SqliteDb&) = delete;
  sqlite3* get() const { return db_; }
  void Exec(const std::string& sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql.c_str(), nullptr, nullptr, &error) != SQLITE_OK) {
      // Copied before sqlite3_free, because the exception needs the text after the buffer is
      // released.
      const std::string text = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + text);
    }
  }

 private:
  sqlite3* db_ = nullptr;
};

class Statement {
 public:
  // Compiling belongs to the timed work of the query items, which make a new Statement per order,
  // key or run. On failure SQLite leaves the handle null, so nothing is left to finalize although
  // the destructor does not run.
  Statement(sqlite3* db, const std::string& sql) {
    if (sqlite3_prepare_v2(db, sql.c_str(), -1, &stmt_, nullptr) != SQLITE_OK)
      throw std::runtime_error(std::string("sqlite: ") + sqlite3_errmsg(db));
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;
  sqlite3_stmt* get() const { return stmt_; }
  // SQLITE_TRANSIENT makes SQLite copy the text, so the caller's string need not live until the
  // step. The name includes its colon and is matched with case.
  void BindText(const char* name, const std::string& text) {
    sqlite3_bind_text(stmt_, sqlite3_bind_parameter_index(stmt_, name), text.data(), static_cast<int>(text.size()),
                      SQLITE_TRANSIENT);
  }
  // Steps every row, reading every column; returns the sum of what was read.
  double StepAll(Rows* rows) {
    double sum = 0;
    int rc;
    const int columns = sqlite3_column_count(stmt_);
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) {
      Row row;
      for (int c = 0; c < columns; ++c) {
        Value v;
        // The type is asked for each row, since in SQLite it belongs to the value and not to the
        // column. A null needs no work because a new Value starts out as null.
        switch (sqlite3_column_type(stmt_, c)) {
          case SQLITE_NULL: break;
          case SQLITE_TEXT:
            v.Null = false;
            v.Text = true;
            v.String.assign(reinterpret_cast<const char*>(sqlite3_column_text(stmt_, c)),
                            static_cast<std::size_t>(sqlite3_column_bytes(stmt_, c)));
            sum += static_cast<double>(v.String.size());
            break;
          // Integers and reals are both read as double, as ReadFields does. Whole numbers up to
          // 2^53 stay exact, the millisecond times included.
          default:
            v.Null = false;
            v.Number = sqlite3_column_double(stmt_, c);
            sum += v.Number;
            break;
        }
        if (rows != nullptr) row.push_back(std::move(v));
      }
      if (rows != nullptr) rows->push_back(std::move(row));
    }
    // The loop also ends on an error; without this test a half-read result would pass for a
    // complete one.
    if (rc != SQLITE_DONE) throw std::runtime_error("sqlite step failed");
    return sum;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// The columns must follow the shot fields of our table with the id last, because FillSqlite binds
// by position and the comparison goes column by column. INTEGER PRIMARY KEY is SQLite's own row
// id, so it needs no index of its own.
const char* const kSqliteShotColumns =
    "(Auftragsnr TEXT, AuftragSuffix TEXT, Messwertnr INTEGER, "
    "Regelparameter REAL, Zuendstrom REAL, Zuendspannung REAL, Impulsdauer REAL, Zuenderwiderstand REAL, "
    "Zuenderwiderstandnachher REAL, Zuendergebnis INTEGER, Zuendverzoegerung REAL, Zeit REAL, "
    "Regelstufe INTEGER, Pruefschritt INTEGER, Pruefschritt_txt TEXT, Messunglfdnr INTEGER PRIMARY KEY)";

// Mirrors kShotIndexes column for column. Index names must be unique within a SQLite database,
// hence the table name in front: Messwerte_a, Loeschen_a.
void CreateSqliteShotTable(SqliteDb& db, const std::string& name) {
  db.Exec("CREATE TABLE " + name + kSqliteShotColumns);
  db.Exec("CREATE INDEX " + name + "_a ON " + name + "(Auftragsnr, AuftragSuffix, Messwertnr)");
  db.Exec("CREATE INDEX " + name + "_m ON " + name + "(Messwertnr)");
  db.Exec("CREATE INDEX " + name + "_p ON " + name + "(Regelparameter)");
  db.Exec("CREATE INDEX " + name + "_s ON " + name + "(Regelstufe)");
}

void FillSqlite(SqliteDb& db, const Data& data) {
  db.Exec("CREATE TABLE Auftraege (Auftragsnr TEXT, AuftragSuffix TEXT, Object TEXT, Methode TEXT)");
  db.Exec("CREATE UNIQUE INDEX Auftraege_k ON Auftraege(Auftragsnr, AuftragSuffix)");
  CreateSqliteShotTable(db, "Messwerte");
  // One transaction covers the rows of both tables. In autocommit SQLite would commit after each
  // row, which would make the fill far slower.
  db.Exec("BEGIN");
  Statement order(db.get(), "INSERT INTO Auftraege VALUES (?, ?, ?, ?)");
  for (const Order& o : data.Orders) {
    int c = 1;
    for (const std::string* text : {&o.Auftragsnr, &o.AuftragSuffix, &o.Object, &o.Methode}) {
      // SQLITE_STATIC keeps just the pointer, which is enough because the strings belong to data
      // and outlive the step. Parameter positions count from 1.
      sqlite3_bind_text(order.get(), c++, text->data(), static_cast<int>(text->size()), SQLITE_STATIC);
    }
    if (sqlite3_step(order.get()) != SQLITE_DONE) throw std::runtime_error("sqlite insert failed");
    // A statement that has been stepped must be reset before it accepts new bindings.
    sqlite3_reset(order.get());
  }
  Statement shot(db.get(), "INSERT INTO Messwerte VALUES (?,?,?,?,?,?,?,?,?,?,?,?,?,?,?,?)");
  std::int32_t id = 0;
  for (const Shot& s : data.Shots) {
    sqlite3_stmt* st = shot.get();
    const Order& o = data.Orders[s.Order];
    int c = 1;
    sqlite3_bind_text(st, c++, o.Auftragsnr.data(), static_cast<int>(o.Auftragsnr.size()), SQLITE_STATIC);
    sqlite3_bind_text(st, c++, o.AuftragSuffix.data(), static_cast<int>(o.AuftragSuffix.size()), SQLITE_STATIC);
    sqlite3_bind_int(st, c++, s.Messwertnr);
    // These are positions 4 to 9, in the column order of kSqliteShotColumns.
    for (const double v : {s.Regelparameter, s.Zuendstrom, s.Zuendspannung, s.Impulsdauer, s.Zuenderwiderstand,
                           s.Zuenderwiderstandnachher}) {
      sqlite3_bind_double(st, c++, v);
    }
    if (s.ErgebnisNull) {
      sqlite3_bind_null(st, c++);
    } else {
      sqlite3_bind_int(st, c++, s.Zuendergebnis);
    }
    sqlite3_bind_double(st, c++, s.Zuendverzoegerung);
    sqlite3_bind_double(st, c++, s.ZeitMs);
    sqlite3_bind_int(st, c++, s.Regelstufe);
    sqlite3_bind_int(st, c++, s.Pruefschritt);
    sqlite3_bind_text(st, c++, s.Pruefschritt_txt.data(), static_cast<int>(s.Pruefschritt_txt.size()), SQLITE_STATIC);
    // Ids count 1, 2, 3 in the sequence of data.Shots, the same in which FillShots appends on our
    // side.
    sqlite3_bind_int(st, c++, ++id);
    if (sqlite3_step(st) != SQLITE_DONE) throw std::runtime_error("sqlite insert failed");
    sqlite3_reset(st);
  }
  db.Exec("COMMIT");
}

// ---------------------------------------------------------------------------
// The items

const char* const kWhereOrder = "  auftragsnr = :auftragsnr and auftragsuffix = :Auftragsuffix\n";

struct AppQuery {
  const char* Name;
  std::string Ours;    // the station's text
  std::string Sqlite;  // the same meaning in SQLite
};

// Builds the five texts around the shared WHERE part. Their place in the list is also the sequence
// in which station_move opens and reads them.
std::vector<AppQuery> AppQueries() {
  const std::string shots = std::string("select * from messwerte\nwhere\n") + kWhereOrder;
  // With levels set the text groups by Regelstufe, otherwise by Regelparameter with further
  // averages, minima and maxima. The N0 column is passed in, being the one part that differs
  // between the engines.
  const auto grouped = [](const std::string& n0, bool levels) {
    std::string text = "SELECT  \n";
    if (levels) {
      text += "  M.Regelstufe,\n  SUM(M.Zuendergebnis) AS NX, \n" + n0 +
              "  COUNT(M.Messwertnr) as Anzahl,\n  AVG(M.Regelparameter) AS Regelparameter\n";
    } else {
      text += "  M.Regelparameter, \n  SUM(M.Zuendergebnis) AS NX, \n" + n0 +
              "  COUNT(M.Messwertnr) as Anzahl, \n  AVG(M.Zuenderwiderstand) as Xq_Widerstand, \n"
              "  AVG(M.Zuendverzoegerung) as Xq_Verzoegerung, \n  Min(M.Zuenderwiderstand) as Min_Widerstand, \n"
              "  Min(M.Zuendverzoegerung) as Min_Verzoegerung, \n  Max(M.Zuenderwiderstand) as Max_Widerstand, \n"
              "  Max(M.Zuendverzoegerung) as Max_Verzoegerung\n";
    }
    const std::string by = levels ? "M.Regelstufe" : "M.Regelparameter";
    return text + "FROM  Messwerte M\nWHERE  \n" + kWhereOrder + "GROUP BY  " + by + "\nORDER BY  " + by + "\n\n";
  };
  const std::string oursN0 = "  COUNT(M.Messwertnr) - SUM(M.Zuendergebnis) AS N0,\n";
  // In SQLite the SUM of a group of nulls is null, and COUNT minus null is null as well. IFNULL
  // makes it COUNT - 0, so three shots without a result give N0 = 3. The check in Register holds
  // our engine's plain form to the same number.
  const std::string sqliteN0 = "  COUNT(M.Messwertnr) - IFNULL(SUM(M.Zuendergebnis), 0) AS N0,\n";
  const std::string zuend = shots + "and zuendergebnis > 0\norder by messwertnr\n";
  const std::string keine = shots + "and zuendergebnis <1\norder by messwertnr\n";
  const std::string sortiert = shots + "order by Regelparameter\n";
  return {{"zuendungen", zuend, zuend},
          {"keinezuendung", keine, keine},
          {"mwsortiert", sortiert, sortiert},
          {"bewertung", grouped(oursN0, false), grouped(sqliteN0, false)},
          {"regelstufen", grouped(oursN0, true), grouped(sqliteN0, true)}};
}

// One text serves both engines. Our side names the parameters without the colon, SQLite with it.
const char* const kSelectKey =
    "SELECT * FROM Messwerte WHERE Auftragsnr = :a AND AuftragSuffix = :s AND Messwertnr = :m";

struct BigQuery {
  const char* Name;
  const char* Sql;
};

// Each text goes unchanged to both engines, so it must keep to SQL that both understand.
// Regelparameter gives at most 12 groups, Auftragsnr one per order with shots, which is 1900 for N
// = 100000. The distinct item can give at most 12 * 3 = 36 rows, because Zuendergebnis is 0, 1 or
// null.
const std::vector<BigQuery> kBigQueries = {
    {"group_few",
     "SELECT Regelparameter, COUNT(*), SUM(Zuendergebnis), AVG(Zuenderwiderstand), MIN(Zeit), MAX(Zeit) "
     "FROM Messwerte GROUP BY Regelparameter"},
    {"group_many",
     "SELECT Auftragsnr, COUNT(*), SUM(Zuendergebnis), AVG(Zuenderwiderstand), MIN(Zeit), MAX(Zeit) "
     "FROM Messwerte GROUP BY Auftragsnr"},
    {"join_inner",
     "SELECT A.Object, M.Messwertnr, M.Zuendergebnis FROM Auftraege A JOIN Messwerte M "
     "ON A.Auftragsnr = M.Auftragsnr AND A.AuftragSuffix = M.AuftragSuffix WHERE A.Methode = 'Bruceton'"},
    {"join_left",
     "SELECT A.Object, M.Messwertnr, M.Zuendergebnis FROM Auftraege A LEFT JOIN Messwerte M "
     "ON A.Auftragsnr = M.Auftragsnr AND A.AuftragSuffix = M.AuftragSuffix WHERE A.Methode = 'Bruceton'"},
    {"order_noindex", "SELECT * FROM Messwerte ORDER BY Zuendverzoegerung"},
    {"distinct", "SELECT DISTINCT Regelstufe, Zuendergebnis FROM Messwerte"},
    {"union",
     "SELECT Auftragsnr, Messwertnr FROM Messwerte WHERE Zuendergebnis = 1 UNION "
     "SELECT Auftragsnr, Messwertnr FROM Messwerte WHERE Regelstufe > 6"},
};

// One size: both databases, filled, and the draws both sides share.
class Workload {
 public:
  // Fills both databases, draws the orders and keys, then opens the tables that stay open. Alias
  // and file names carry n, so several sizes can be open side by side. The generated data stays in
  // memory because the draws are indexes into it and the query parameters are taken from it.
  Workload(std::int32_t n, bool sync, const std::filesystem::path& folder)
      : n_(n), alias_("BenchSQL" + std::to_string(n)), data_(MakeData(n)),
        sqlite_((folder / ("bench" + std::to_string(n) + ".sqlite")).string()) {
    database_.SetDatabaseName(alias_);
    database_.SetDatabaseFileName((folder / ("bench" + std::to_string(n) + ".udb")).string());
    // The same choice sets SQLite's synchronous level below. Changing one side alone would compare
    // writes of different durability.
    database_.SetSyncWrites(sync);
    database_.Open();
    FillOurs(database_, data_);
    sqlite_.Exec("PRAGMA journal_mode=WAL");
    sqlite_.Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
    // SQLite could otherwise build a temporary index while a query runs; switched off, it works
    // with the declared indexes.
    sqlite_.Exec("PRAGMA automatic_index=OFF");
    FillSqlite(sqlite_, data_);
    // Drawn once and kept, so both engines visit the same orders and keys in the same sequence, in
    // the check as in the timed runs.
    std::mt19937 random(4711u + static_cast<std::uint32_t>(n));
    for (std::size_t i = 0; i < kOrdersPerRun; ++i) orderDraw_.push_back(random() % data_.Orders.size());
    // The test for shots keeps the modulo below from dividing by zero.
    for (std::size_t i = 0; i < kKeysPerRun && !data_.Shots.empty(); ++i) {
      keyDraw_.push_back(random() % data_.Shots.size());
    }
    master_.SetDatabaseName(alias_);
    master_.SetTableName("Auftraege");
    masterSource_.SetDataSet(&master_);
    master_.Open();
    // The station holds its shot table open all the time; so do we, and the
    // insert target while a script runs: a table nobody holds is opened from
    // disk by every statement.
    shots_.SetDatabaseName(alias_);
    shots_.SetTableName("Messwerte");
    shots_.Open();
  }
  ~Workload() {
    // The tables are closed before their database. Linked queries handed out by LinkedQuery must
    // be gone by now, since they point at masterSource_.
    deleteHold_.reset();
    insertHold_.reset();
    shots_.Close();
    master_.Close();
    database_.Close();
  }
  Workload(const Workload&) = delete;
  Workload& operator=(const Workload&) = delete;

  std::int32_t N() const { return n_; }

  // --- the station's queries: ours linked to the master, moved per order ---
  // Made closed; an item opens the queries it runs and closes them after.
  std::unique_ptr<db::TUlvoQuery> LinkedQuery(const AppQuery& q) {
    auto query = NewQuery(q.Ours);
    // With the source set, the parameters are taken from the master's fields of the same names, so
    // no ParamByName call is needed. The caller owns the query and must destroy it before this
    // object.
    query->SetDataSource(&masterSource_);
    return query;
  }
  // The queries opened for one run, closed again after it.
  double OursOrders(const std::vector<db::TUlvoQuery*>& queries, Rows* rows) {
    // Opened before the loop, so that a move of the master meets open queries and makes them run
    // again for the new order.
    for (db::TUlvoQuery* query : queries) query->Open();
    double sum = 0;
    try {
      for (const std::size_t o : orderDraw_) {
        const Order& order = data_.Orders[o];
        // This move is what reruns the linked queries, so the timed run includes the lookup. The
        // drawn orders come from the data the table was filled with; a miss would make the result
        // meaningless and therefore throws.
        if (!master_.Locate("Auftragsnr;AuftragSuffix", {order.Auftragsnr, order.AuftragSuffix}, {})) {
          throw std::runtime_error("order not found");
        }
        for (db::TUlvoQuery* query : queries) sum += ReadAll(*query, rows);
      }
    } catch (...) {
      for (db::TUlvoQuery* query : queries) query->Close();
      throw;
    }
    // A linked query left open would run again at later moves of the master and add its cost to
    // other items.
    for (db::TUlvoQuery* query : queries) query->Close();
    return sum;
  }
  double SqliteOrders(const std::vector<AppQuery>& queries, Rows* rows) {
    double sum = 0;
    // Nested like OursOrders, with a fresh Statement for each pair of order and query: 200 orders
    // and five queries make 1000 prepares.
    for (const std::size_t o : orderDraw_) {
      for (const AppQuery& q : queries) {
        Statement st(sqlite_.get(), q.Sqlite);
        st.BindText(":auftragsnr", data_.Orders[o].Auftragsnr);
        st.BindText(":Auftragsuffix", data_.Orders[o].AuftragSuffix);
        sum += st.StepAll(rows);
      }
    }
    return sum;
  }

  // --- select_key ---
  std::unique_ptr<db::TUlvoQuery> KeyQuery() { return NewQuery(kSelectKey); }
  double OursKeys(db::TUlvoQuery& query, Rows* rows) {
    double sum = 0;
    for (const std::size_t k : keyDraw_) {
      const Shot& s = data_.Shots[k];
      // The query is closed before its parameters change, and Open then runs it for the new key.
      // After the last key it stays open until the next call closes it here.
      query.Close();
      query.ParamByName("a").SetAsString(data_.Orders[s.Order].Auftragsnr);
      query.ParamByName("s").SetAsString(data_.Orders[s.Order].AuftragSuffix);
      query.ParamByName("m").SetAsInteger(s.Messwertnr);
      query.Open();
      sum += ReadAll(query, rows);
    }
    return sum;
  }
  double SqliteKeys(Rows* rows) {
    double sum = 0;
    for (const std::size_t k : keyDraw_) {
      const Shot& s = data_.Shots[k];
      Statement st(sqlite_.get(), kSelectKey);
      st.BindText(":a", data_.Orders[s.Order].Auftragsnr);
      st.BindText(":s", data_.Orders[s.Order].AuftragSuffix);
      sqlite3_bind_int(st.get(), sqlite3_bind_parameter_index(st.get(), ":m"), s.Messwertnr);
      sum += st.StepAll(rows);
    }
    return sum;
  }

  // --- the large queries, opened afresh ---
  double OursOnce(const std::string& sql, Rows* rows) {
    // A new query object per call, so that taking in the SQL text is timed here as the prepare is
    // in SqliteOnce.
    auto query = NewQuery(sql);
    query->Open();
    const double sum = ReadAll(*query, rows);
    query->Close();
    return sum;
  }
  double SqliteOnce(const std::string& sql, Rows* rows) {
    Statement st(sqlite_.get(), sql);
    return st.StepAll(rows);
  }

  // --- insert: a fresh table each run (made outside the timing) ---
  std::string InsertScript() const {
    std::string script;
    for (std::size_t i = 0; i < kInsertRows; ++i) {
      // The numbers come from shot i, starting over when there are fewer shots than rows. The key
      // comes from i itself: i = 123 gives order 'B000002' (123 / 50) and Messwertnr 24 (123 % 50
      // + 1).
      const Shot& s = data_.Shots[i % data_.Shots.size()];
      char line[256];
      // %.17g writes enough digits for a double to read back as the same value, so both engines
      // can store equal numbers.
      std::snprintf(line, sizeof line,
                    "INSERT INTO Einfuegen (Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuendstrom, "
                    "Zuendergebnis, Regelstufe) VALUES ('B%06zu', '1', %d, %.17g, %.17g, %d, %d);\n",
                    i / kShotsPerOrder, static_cast<int>(i % kShotsPerOrder + 1), s.Regelparameter, s.Zuendstrom,
                    static_cast<int>(s.Zuendergebnis), static_cast<int>(s.Regelstufe));
      script += line;
    }
    return script;
  }
  void ResetInsertTables() {
    // The held table has to be let go before it can be deleted. The first call finds no table yet,
    // hence the test below.
    insertHold_.reset();
    db::TUlvoTable table(nullptr);
    table.SetDatabaseName(alias_);
    table.SetTableName("Einfuegen");
    if (table.GetExists()) table.DeleteTable();
    const auto manager = db::dnGetDataManager("Einfuegen", database_.Handle());
    manager->CreateTable(StorageFields(db::testing::ShotFields()), kShotIndexes, 1000, false);
    insertHold_ = std::make_unique<db::TUlvoTable>(nullptr);
    insertHold_->SetDatabaseName(alias_);
    insertHold_->SetTableName("Einfuegen");
    insertHold_->Open();
    // Dropping a table drops its indexes too, which frees their names for CreateSqliteShotTable.
    sqlite_.Exec("DROP TABLE IF EXISTS Einfuegen");
    CreateSqliteShotTable(sqlite_, "Einfuegen");
  }
  // delete: a fresh copy of the shots, `Loeschen`, each run (outside the timing).
  void ResetDeleteTables() {
    deleteHold_.reset();
    db::TUlvoTable table(nullptr);
    table.SetDatabaseName(alias_);
    table.SetTableName("Loeschen");
    if (table.GetExists()) table.DeleteTable();
    // Our copy is made from the generated data, SQLite's from its Messwerte table. The two agree
    // as long as that table holds its original values, so Register undoes the update before it
    // checks the delete.
    FillShots(database_, "Loeschen", data_);
    deleteHold_ = std::make_unique<db::TUlvoTable>(nullptr);
    deleteHold_->SetDatabaseName(alias_);
    deleteHold_->SetTableName("Loeschen");
    deleteHold_->Open();
    sqlite_.Exec("DROP TABLE IF EXISTS Loeschen");
    CreateSqliteShotTable(sqlite_, "Loeschen");
    // SELECT * carries the record ids over, and both tables have the same column list.
    sqlite_.Exec("INSERT INTO Loeschen SELECT * FROM Messwerte");
  }
  // The query is a temporary object, so making and destroying it is part of the timed work.
  void OursExec(const std::string& script) { NewQuery(script)->ExecSQL(); }
  void SqliteExec(const std::string& script) { sqlite_.Exec(script); }

  std::unique_ptr<db::TUlvoQuery> NewQuery(const std::string& sql) {
    auto query = std::make_unique<db::TUlvoQuery>(nullptr);
    query->SetDatabaseName(alias_);
    query->SetSQL(Lines(sql));
    return query;
  }

 private:
  std::int32_t n_;
  std::string alias_;
  Data data_;
  // Declared before the tables, so that it is destroyed after them.
  db::TUlvoDatabase database_{nullptr};
  SqliteDb sqlite_;
  db::TUlvoTable master_{nullptr};
  ds::TDataSource masterSource_{nullptr};
  db::TUlvoTable shots_{nullptr};
  std::unique_ptr<db::TUlvoTable> insertHold_;  // Einfuegen, held open
  std::unique_ptr<db::TUlvoTable> deleteHold_;  // Loeschen, held open
  // Positions in data_.Orders, counted from 0; keyDraw_ holds positions in data_.Shots.
  std::vector<std::size_t> orderDraw_;
  std::vector<std::size_t> keyDraw_;
};

// ---------------------------------------------------------------------------

struct Options {
  bool sync = true;
  std::vector<std::int32_t> sizes = {10000, 100000};
};

// Takes out this program's own flags and closes the gaps in argv: "prog --n=100
// --benchmark_filter=x" becomes "prog --benchmark_filter=x" with argc 2. The rest is for Google
// Benchmark, so this must run before its Initialize.
Options ParseOptions(int& argc, char** argv) {
  Options options;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sync=on" || arg == "--sync=off") {
      options.sync = arg == "--sync=on";
    } else if (arg.rfind("--n=", 0) == 0) {
      // A list replaces the default sizes, and a second --n replaces the first.
      options.sizes.clear();
      std::size_t pos = 4;
      while (pos < arg.size()) {
        // For --n=100,5000 the first pass finds the comma at 7, reads 100 and goes on at 8. The
        // second finds none; npos - pos is then so large a count that substr takes the whole rest,
        // 5000.
        const std::size_t comma = arg.find(',', pos);
        const int n = std::stoi(arg.substr(pos, comma - pos));
        // Smaller sizes would all end up as one order of 50 shots and no longer match the number
        // in the item's name.
        if (n < kShotsPerOrder) throw std::runtime_error("--n needs sizes of at least 50");
        options.sizes.push_back(n);
        pos = comma == std::string::npos ? arg.size() : comma + 1;
      }
    } else {
      argv[out++] = argv[i];
    }
  }
  argc = out;
  return options;
}

// Registers an item's two sides, one timed run each.
void RegisterPair(const std::string& item, std::function<void()> ours, std::function<void()> sqlite,
                  std::function<void()> reset = nullptr) {
  // The functions are captured by copy, because the benchmarks run long after RegisterPair has
  // returned.
  const auto side = [reset](std::function<void()> run) {
    return [run, reset](benchmark::State& state) {
      for (auto _ : state) {
        if (reset) {
          // The reset comes before the run because a write item changes its table, and another run
          // on the changed table would do different work.
          state.PauseTiming();
          reset();
          state.ResumeTiming();
        }
        run();
      }
    };
  };
  // The fixed count makes the library append "/iterations:1" to the run's name. main passes the
  // same suffix to PrintRatios, so the two must change together.
  benchmark::RegisterBenchmark((item + "/ours").c_str(), side(std::move(ours)))
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((item + "/sqlite").c_str(), side(std::move(sqlite)))
      ->Iterations(1)
      ->Unit(benchmark::kMillisecond);
}

// Fails the run when the two result sets differ.
void Check(const std::string& item, const Rows& ours, const Rows& sqlite) {
  // Called before any timing starts; the exception ends in main's catch block.
  const std::string difference = CompareRows(ours, sqlite);
  if (!difference.empty()) throw std::runtime_error(item + ": the engines differ: " + difference);
}

// Compares, then registers the items of one size. The registered functions hold w by reference and
// the queries by raw pointer, and main runs them later, so both must live until the benchmarks are
// done. The names gathered in items serve for the ratio lines.
void Register(Workload& w, bool largest, std::vector<std::string>& items,
              std::vector<std::unique_ptr<db::TUlvoQuery>>& queries) {
  const std::string suffix = "_" + std::to_string(w.N());
  std::vector<db::TUlvoQuery*> station;
  for (const AppQuery& q : AppQueries()) {
    // When the vector grows it moves the owning pointers and not the queries, so the raw pointers
    // taken below stay valid.
    queries.push_back(w.LinkedQuery(q));
    const std::vector<db::TUlvoQuery*> one = {queries.back().get()};
    const std::vector<AppQuery> same = {q};
    station.push_back(one.front());
    Rows ours, sqlite;
    // The comparison goes through the same functions as the timed runs, just with a place to keep
    // the rows.
    w.OursOrders(one, &ours);
    w.SqliteOrders(same, &sqlite);
    Check(q.Name + suffix, ours, sqlite);
    RegisterPair(
        q.Name + suffix, [&w, one] { benchmark::DoNotOptimize(w.OursOrders(one, nullptr)); },
        [&w, same] { benchmark::DoNotOptimize(w.SqliteOrders(same, nullptr)); });
    items.push_back(q.Name + suffix);
  }
  {
    const std::vector<AppQuery> all = AppQueries();
    Rows ours, sqlite;
    // The rows of all five queries land in one list. CompareRows can sort them together although
    // their column counts differ.
    w.OursOrders(station, &ours);
    w.SqliteOrders(all, &sqlite);
    Check("station_move" + suffix, ours, sqlite);
    RegisterPair(
        "station_move" + suffix, [&w, station] { benchmark::DoNotOptimize(w.OursOrders(station, nullptr)); },
        [&w, all] { benchmark::DoNotOptimize(w.SqliteOrders(all, nullptr)); });
    items.push_back("station_move" + suffix);
  }
  {
    queries.push_back(w.KeyQuery());
    // This query is not linked to the master, so it may stay open while other items move it.
    db::TUlvoQuery* query = queries.back().get();
    Rows ours, sqlite;
    w.OursKeys(*query, &ours);
    w.SqliteKeys(&sqlite);
    Check("select_key" + suffix, ours, sqlite);
    RegisterPair(
        "select_key" + suffix, [&w, query] { benchmark::DoNotOptimize(w.OursKeys(*query, nullptr)); },
        [&w] { benchmark::DoNotOptimize(w.SqliteKeys(nullptr)); });
    items.push_back("select_key" + suffix);
  }
  if (!largest) return;
  for (const BigQuery& q : kBigQueries) {
    const std::string sql = q.Sql;
    Rows ours, sqlite;
    w.OursOnce(sql, &ours);
    w.SqliteOnce(sql, &sqlite);
    Check(q.Name + suffix, ours, sqlite);
    RegisterPair(
        q.Name + suffix, [&w, sql] { benchmark::DoNotOptimize(w.OursOnce(sql, nullptr)); },
        [&w, sql] { benchmark::DoNotOptimize(w.SqliteOnce(sql, nullptr)); });
    items.push_back(q.Name + suffix);
  }
  {
    const std::string script = w.InsertScript();
    // Names the seven columns the script fills, which leaves the record id and the unfilled
    // columns out of the comparison.
    const std::string table = "SELECT Auftragsnr, AuftragSuffix, Messwertnr, Regelparameter, Zuendstrom, "
                              "Zuendergebnis, Regelstufe FROM Einfuegen";
    w.ResetInsertTables();
    w.OursExec(script);
    w.SqliteExec(script);
    Rows ours, sqlite;
    w.OursOnce(table, &ours);
    w.SqliteOnce(table, &sqlite);
    Check("insert" + suffix, ours, sqlite);
    RegisterPair(
        "insert" + suffix, [&w, script] { w.OursExec(script); }, [&w, script] { w.SqliteExec(script); },
        [&w] { w.ResetInsertTables(); });
    items.push_back("insert" + suffix);
  }
  {
    // update: doubled and halved back outside the timing (exact in binary).
    const std::string update = "UPDATE Messwerte SET Zuendverzoegerung = Zuendverzoegerung * 2 WHERE Messwertnr <= 5";
    const std::string restore = "UPDATE Messwerte SET Zuendverzoegerung = Zuendverzoegerung / 2 WHERE Messwertnr <= 5";
    const std::string table = "SELECT * FROM Messwerte";
    w.OursExec(update);
    w.SqliteExec(update);
    Rows ours, sqlite;
    w.OursOnce(table, &ours);
    w.SqliteOnce(table, &sqlite);
    Check("update" + suffix, ours, sqlite);
    // Undone at once, because the delete check below copies SQLite's Messwerte but fills our side
    // from the generated data; values left doubled would make the two differ.
    w.OursExec(restore);
    w.SqliteExec(restore);
    // Each side restores its own table after its run.
    const auto ourRun = std::make_shared<bool>(false);
    const auto sqliteRun = std::make_shared<bool>(false);
    // The flags are shared pointers because these functions outlive the call and must see the same
    // two values.
    RegisterPair(
        "update" + suffix, [&w, update, ourRun] { w.OursExec(update); *ourRun = true; },
        [&w, update, sqliteRun] { w.SqliteExec(update); *sqliteRun = true; },
        [&w, restore, ourRun, sqliteRun] {
          // Halving a table that was not doubled would spoil it, hence the flags. The first reset
          // finds both false and does nothing, then our run sets its flag. The reset before
          // SQLite's run halves our table again and clears both.
          if (*ourRun) w.OursExec(restore);
          if (*sqliteRun) w.SqliteExec(restore);
          *ourRun = *sqliteRun = false;
        });
    items.push_back("update" + suffix);
  }
  {
    // delete: on Loeschen, a copy of Messwerte with its indexes made afresh
    // outside the timing.
    const std::string remove = "DELETE FROM Loeschen WHERE Messwertnr > 45";
    w.ResetDeleteTables();
    // Removes Messwertnr 46 to 50 of each order. Unlike the update, this also has to take the rows
    // out of all four indexes.
    w.OursExec(remove);
    w.SqliteExec(remove);
    Rows ours, sqlite;
    w.OursOnce("SELECT * FROM Loeschen", &ours);
    w.SqliteOnce("SELECT * FROM Loeschen", &sqlite);
    Check("delete" + suffix, ours, sqlite);
    RegisterPair(
        "delete" + suffix, [&w, remove] { w.OursExec(remove); }, [&w, remove] { w.SqliteExec(remove); },
        [&w] { w.ResetDeleteTables(); });
    items.push_back("delete" + suffix);
  }
}

}  // namespace

int main(int argc, char** argv) {
  const Options options = ParseOptions(argc, argv);
  benchmark::Initialize(&argc, argv);
  // The engine and its SQL part are set up before the first Workload opens tables and makes
  // queries.
  db::dnInitEngine();
  db::InstallSqlEngine();
  int code = 0;
  {
    // Declared first in the block and so destroyed last, after the databases in it are closed. The
    // block itself ends before the engine is shut down.
    bench::ScratchFolder folder("bench-sql");
    // Held by pointer, because the registered functions refer to the Workload objects while the
    // vector grows with the next size.
    std::vector<std::unique_ptr<Workload>> workloads;
    std::vector<std::unique_ptr<db::TUlvoQuery>> queries;
    std::vector<std::string> items;
    const std::int32_t largest = *std::max_element(options.sizes.begin(), options.sizes.end());
    try {
      for (const std::int32_t n : options.sizes) {
        workloads.push_back(std::make_unique<Workload>(n, options.sync, folder.path()));
        // All sizes are filled and compared before the first benchmark runs, so a difference shows
        // up before any time is spent on measuring.
        Register(*workloads.back(), n == largest, items, queries);
      }
      bench::RatioReporter reporter;
      benchmark::RunSpecifiedBenchmarks(&reporter);
      reporter.PrintRatios(items, "/iterations:1");
    } catch (const std::exception& e) {
      std::fprintf(stderr, "bench_sql: %s\n", e.what());
      code = 1;
    }
    // The queries go first because the linked ones point into their workload. The workloads then
    // close their databases while the folder still exists. This is also reached after a caught
    // exception.
    queries.clear();
    workloads.clear();
  }
  db::dnDoneEngine();
  benchmark::Shutdown();
  return code;
}
