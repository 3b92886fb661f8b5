// The same table work on our table storage (a table in a single-file
// container) and on SQLite (WAL, prepared statements) in one run: bulk
// insert, point lookups through an index, a filtered full scan, updates
// that change the key, deletes, and BLOB writes and reads. Each operation
// runs once per size; after Google Benchmark's table one line per
// operation and size gives the time ratio: `ratio <operation>_<N> <ours/sqlite>`.
// The post items (post_insert, post_update, each in a folder and in a
// container database) make kPosts single-record changes, each its own
// durable commit as a dataset's Post makes it, against SQLite in autocommit.
//
// Flags (before Google Benchmark's own): --sync=on|off (durable flushes;
// SQLite synchronous=FULL or NORMAL), --n=N[,N...] (sizes; default
// 10000,100000).
#include <benchmark/benchmark.h>
#include <sqlite3.h>
#include <stdlib.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include "bench/ratio_reporter.h"
#include "bench/scratch_folder.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/container/file_mode.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/engine_state.h"
#include "db/storage/index/key_compare.h"
#include "db/storage/files/pfs_manager.h"
#include "db/storage/search/search_operation.h"
#include "db/storage/search/search_parser.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/fake_dataset_link.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace {

namespace fs = std::filesystem;

// ParseOptions takes the bench's own flags out of argv, then main builds one OurWork and one
// SqliteWork per size and registers their methods in pairs. The benchmarks run later, once each,
// in registration order, and every pair works on the tables the earlier ones left behind: inserted
// rows are looked up, scanned, updated and then deleted. When a filter skips a fill, the first
// operation that needs the table makes it itself. Both sides take their rows from MakeRows and
// mostly repeat the same random seeds, so they do matching work. The single-commit items run last
// on objects of their own.
constexpr std::int32_t kLookups = 10000;
constexpr std::int32_t kChanges = 10000;
constexpr std::int32_t kBlobCount = 1000;
constexpr std::int32_t kPosts = 2000;
// One pass over the BLOBs moves kBlobCount * kBlobSize = 1000 * 16384 = 16,384,000 bytes.
constexpr std::size_t kBlobSize = 16 * 1024;

// Each size must be at least 1, because the operations take random numbers modulo the row count.
struct Options {
  bool sync = true;
  std::vector<std::int32_t> sizes{10000, 100000};
};

// One row of the test table: id, indexed random key, a float, a flag and a
// 20-character text.
struct Row {
  std::int32_t key = 0;
  double f = 0;
  bool b = false;
  std::string s;
};

// The fixed seed gives both sides identical rows. All fields draw from one generator in turn, so a
// smaller table is a prefix of a larger one, and changing the order or number of draws changes
// every later row.
std::vector<Row> MakeRows(std::int32_t n) {
  std::mt19937 rng(42);
  // Both bounds are included, so keys run from 0 to 2^30 and fit a signed 32-bit integer. Nothing
  // keeps them unique: with 100000 rows about five pairs of equal keys are to be expected.
  std::uniform_int_distribution<std::int32_t> key(0, 1 << 30);
  std::uniform_real_distribution<double> real(0.0, 1.0);
  std::vector<Row> rows(static_cast<std::size_t>(n));
  for (Row& r : rows) {
    r.key = key(rng);
    r.f = real(rng);
    r.b = (rng() & 1) != 0;
    r.s.resize(20);
    for (char& c : r.s) c = static_cast<char>('a' + rng() % 26);
  }
  return rows;
}

// ---------------------------------------------------------------------------
// Our storage

// What the filter needs of a dataset, over the records of one table: a
// condition compares one Float or Boolean field with its operand.
class TableFilterLink : public db::testing::TFakeDatasetLink, public db::ISearchTable {
 public:
  // Holds only a reference, so the table must outlive the link.
  explicit TableFilterLink(db::TUlvoDataManager& table) : table_(table) {}

  std::int32_t InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const override {
    return table_.InternalGetFieldNo(name, raiseIfMissing);
  }
  std::int32_t RecordCount() const override { return table_.TableHeader().RecordCount; }

  // Sets bits but never clears one, so a record that fails the condition keeps whatever bit the
  // caller passed in.
  void MatchSearchOperation(const db::TSearchOperation& op, std::uint8_t options, db::TBitsArray& matches) override {
    const std::int32_t n = RecordCount();
    for (std::int32_t r = 0; r < n; ++r)
      if (RecordMatchesOperation(op, options, table_.GetRecordBuffer(r))) matches.SetValue(r, 1);
  }
  // The operand sits in a buffer laid out like a record, so one field offset serves both sides.
  // The comparison is first reduced to -1, 0 or 1 and the operator then tests that sign.
  bool RecordMatchesOperation(const db::TSearchOperation& op, std::uint8_t, const std::uint8_t* record) override {
    const std::int32_t offset = table_.Geometry().FieldOffsets[static_cast<std::size_t>(op.FieldNo)];
    int c = 0;
    if (table_.GetFieldDataType(op.FieldNo) == db::ftFloat) {
      double a = 0, b = 0;
      std::memcpy(&a, record + offset, 8);
      std::memcpy(&b, op.ValueBuffer.data() + offset, 8);
      // For a record with 0.7 and an operand of 0.5 this is 1 - 0 = 1, which satisfies soGreater;
      // equal values give 0.
      c = (a > b) - (a < b);
    } else {
      // Any non-zero byte counts as true. Only the first byte is read, although FillRecord stores
      // the flag in two; on a little-endian machine that byte holds the 1.
      c = (record[offset] != 0) - (op.ValueBuffer[static_cast<std::size_t>(offset)] != 0);
    }
    switch (op.Operator) {
      case db::soEqual: return c == 0;
      case db::soNotEqual: return c != 0;
      case db::soLess: return c < 0;
      case db::soLessEqual: return c <= 0;
      case db::soGreater: return c > 0;
      case db::soGreaterEqual: return c >= 0;
      // An operator not listed above matches no record.
      default: return false;
    }
  }
  void PrepareValueBuffer(std::int32_t fieldNo, std::uint8_t&, std::vector<std::uint8_t>& buffer,
                          const std::string& text) override {
    // The buffer is as long as a whole record, with the operand at its field's own offset, because
    // RecordMatchesOperation reads it there. Text other than "1" or "True" becomes false for a
    // field that is not a Float.
    buffer.assign(static_cast<std::size_t>(table_.Geometry().RecordSize), 0);
    std::uint8_t* place = buffer.data() + table_.Geometry().FieldOffsets[static_cast<std::size_t>(fieldNo)];
    if (table_.GetFieldDataType(fieldNo) == db::ftFloat) {
      const double v = rtl::StrToFloat(text, rtl::GlobalFormatSettings());
      std::memcpy(place, &v, 8);
    } else {
      *place = text == "1" || text == "True" ? 1 : 0;
    }
  }

 private:
  db::TUlvoDataManager& table_;
};

// Owns a database and the tables opened in it. Members are destroyed in reverse order, so the
// store lets go of its tables before the link and the database they were given, and the registry
// goes last. Keep that order when adding members.
class OurStore {
 public:
  // A container database, or (folder true) a folder database.
  OurStore(const fs::path& folder, bool sync, bool inFolder = false) : container_((folder / "bench.udb").string()) {
    db::testing::TFakeDatabaseConfig config;
    if (inFolder) {
      config.OwnStore = db::fsmDisk;
      config.Location = (folder / "db").string();
      // The folder for the table files is made before the database object that points to it.
      fs::create_directories(config.Location);
    } else {
      // The container has to be created through the same registry that the database then receives;
      // a failure ends the run with an exception.
      if (!registry_.CreatePFS(container_, "", usfs::TDatabaseFileMode::dfmNormal, false))
        throw std::runtime_error("cannot create " + container_);
      config.OwnStore = db::fsmSingleFile;
      config.Location = container_;
    }
    database_ = std::make_unique<db::testing::TFakeDatabase>(registry_, config);
    database_->SetSyncWrites(sync);
  }

  // A new table of the bench's layout (or one Blob field), open.
  db::TUlvoDataManager& Create(const std::string& name, bool blobs) {
    // The store keeps a shared pointer to the manager, so the returned reference stays usable
    // until the table is closed or the store goes away.
    auto manager = std::make_shared<db::TUlvoDataManager>(name, *database_);
    std::vector<db::FieldDef> fields;
    std::vector<db::IndexDef> indexes;
    if (blobs) {
      fields = {{"Data", db::ftBlob, 0, false}};
    } else {
      // FillRecord addresses these fields by position 0 to 3 and assumes their types, so the two
      // must change together.
      fields = {{"Key", db::ftInteger, 0, false},
                {"F", db::ftFloat, 0, false},
                {"B", db::ftBoolean, 0, false},
                {"S", db::ftString, 20, false}};
      // The index exists before the first row, so each insert pays for its upkeep, as on the
      // SQLite side.
      indexes = {{"ixKey", "Key", 0, "", ""}};
    }
    manager->CreateTable(fields, indexes, 1000, false);
    // The table joins tables_ only after it has opened; otherwise the exception drops the manager.
    if (manager->ConnectDataset(link_) != db::kOpenOk) throw std::runtime_error("cannot open " + name);
    tables_.push_back(manager);
    return *manager;
  }
  void Close(db::TUlvoDataManager& m) {
    m.DisconnectDataset(link_);
    std::erase_if(tables_, [&](const auto& t) { return t.get() == &m; });
  }

 private:
  db::TPFSManager registry_;
  std::string container_;
  std::unique_ptr<db::testing::TFakeDatabase> database_;
  db::testing::TFakeDatasetLink link_;
  std::vector<std::shared_ptr<db::TUlvoDataManager>> tables_;
};

// Compares names one by one and throws when none fits, so callers can use the result without a
// check.
std::int32_t IndexNo(const db::TUlvoDataManager& m, const std::string& name) {
  for (std::int32_t i = 0; i < m.Indexes().IndexCount(); ++i)
    if (m.Indexes().Header(i).Name == name) return i;
  throw std::runtime_error("no index " + name);
}

// Writes a row into a record buffer of the bench layout.
void FillRecord(const db::TUlvoDataManager& m, const Row& row, std::int32_t id, std::vector<std::uint8_t>& record) {
  const db::TRecordGeometry& g = m.Geometry();
  // Zeroing first clears what an earlier row left in the reused buffer, including bytes that no
  // field below writes.
  record.assign(static_cast<std::size_t>(g.RecordSize), 0);
  const auto at = [&](int field) { return record.data() + g.FieldOffsets[static_cast<std::size_t>(field)]; };
  std::memcpy(at(0), &row.key, 4);
  std::memcpy(at(1), &row.f, 8);
  // The flag is stored as a 16-bit value, unlike the one-byte bool in Row.
  const std::uint16_t b = row.b ? 1 : 0;
  std::memcpy(at(2), &b, 2);
  // Copies the text without a terminator. MakeRows makes it exactly 20 characters, the declared
  // size of the field.
  std::memcpy(at(3), row.s.data(), row.s.size());
  // The id goes right behind the field data, not into a field of its own.
  std::memcpy(record.data() + g.RecordDataSize, &id, 4);
}

// The table state one size works on, kept across the operations in order.
class OurWork {
 public:
  OurWork(std::int32_t n, bool sync) : n_(n), rows_(MakeRows(n)), store_(folder_.path(), sync) {}

  // Automatic saving is off during the loop and comes back with one save at the end, the
  // counterpart of SQLite's single transaction. Ids start at 1, so row i gets id i + 1.
  void Insert() {
    table_ = &store_.Create("t", false);
    ixKey_ = IndexNo(*table_, "ixKey");
    std::vector<std::uint8_t> record;
    table_->DisableAutoSave();
    for (std::int32_t i = 0; i < n_; ++i) {
      FillRecord(*table_, rows_[static_cast<std::size_t>(i)], i + 1, record);
      table_->AppendRecord(record.data(), ixKey_);
    }
    table_->EnableAutoSave(true);
  }

  // Searches the index order for keys taken from rows_, so it expects the keys as Insert wrote
  // them, before Updates changes them. It counts at most one hit per lookup, while the SQLite side
  // steps through all rows with an equal key.
  std::int64_t Lookups() {
    Ensure();
    table_->Indexes().PrepareIndex(ixKey_, 0);
    const db::TKeyComparator cmp = db::TKeyComparator::ForRecords(table_->Indexes().Header(ixKey_),
                                                                  table_->FieldHeaders(), table_->Geometry());
    const db::TIndexOrder& order = table_->Indexes().Order(ixKey_);
    std::mt19937 rng(7);
    std::vector<std::uint8_t> key;
    std::int64_t found = 0;
    for (std::int32_t i = 0; i < kLookups; ++i) {
      const std::int32_t count = table_->TableHeader().RecordCount;
      // The divisor is the current record count, which must be above zero. While the table is full
      // it equals n_, so seed 7 picks the same rows here as in SqliteWork.
      const Row& row = rows_[rng() % static_cast<std::uint32_t>(count)];
      // Builds a whole record as the search key, because the comparator works on records; the id 0
      // is just a filler.
      FillRecord(*table_, row, 0, key);
      const std::int32_t pos = db::SteppingSearch(order.Count(), [&](std::int32_t p) {
        return cmp.Compare(key.data(), table_->GetRecordBuffer(order.Item(p)), 1);
      });
      // The position may lie past the end or on a record with another key, so the key is compared
      // again before it counts as found.
      if (pos < order.Count()) {
        const std::uint8_t* record = table_->GetRecordBuffer(order.Item(pos));
        if (cmp.Compare(key.data(), record, 1) == 0) ++found;
        benchmark::DoNotOptimize(record);
      }
    }
    return found;
  }

  // Both conditions hold for about half the rows and are independent, so roughly a quarter match:
  // some 2500 of 10000.
  std::int64_t Scan() {
    Ensure();
    TableFilterLink link(*table_);
    db::TSearchParser parser(link, link);
    parser.Prepare("F > 0.5 and B = 1");
    const db::TBitsArray& matches = parser.Parse();
    std::int64_t count = 0;
    for (std::int32_t r = 0; r < table_->TableHeader().RecordCount; ++r) count += matches.GetValue(r) != 0;
    return count;
  }

  // Needs all n_ records in place, since record numbers are drawn from 0 to n_ - 1; it therefore
  // has to run before Deletes. Seed 11 and the order of draws, row first and then key, match
  // SqliteWork::Updates, where record r is id r + 1.
  void Updates() {
    Ensure();
    std::mt19937 rng(11);
    std::vector<std::uint8_t> record;
    table_->DisableAutoSave();
    for (std::int32_t i = 0; i < kChanges; ++i) {
      const std::int32_t recNo = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(n_));
      const std::uint8_t* old = table_->GetRecordBuffer(recNo);
      // Works on a copy, so the table's own buffer stays unchanged until ModifyRecord gets the new
      // record. Only the key differs.
      record.assign(old, old + table_->Geometry().RecordSize);
      // The mask keeps 30 bits, so new keys are 0 to 1073741823 and never negative.
      const std::int32_t key = static_cast<std::int32_t>(rng() & 0x3FFFFFFF);
      std::memcpy(record.data() + table_->Geometry().FieldOffsets[0], &key, 4);
      table_->ModifyRecord(record.data(), ixKey_, recNo);
    }
    table_->EnableAutoSave(true);
  }

  void Deletes() {
    Ensure();
    std::mt19937 rng(13);
    table_->DisableAutoSave();
    // The number is drawn below the shrinking record count, so it stays in range. With 10000 rows
    // the table ends empty, with 100000 it keeps 90000, and the count check stops smaller tables
    // early.
    for (std::int32_t i = 0; i < kChanges && table_->TableHeader().RecordCount > 0; ++i) {
      const auto count = static_cast<std::uint32_t>(table_->TableHeader().RecordCount);
      table_->dnDeleteRecord(ixKey_, static_cast<std::int32_t>(rng() % count));
    }
    table_->EnableAutoSave(true);
  }

  void BlobWrites() {
    blobs_ = &store_.Create("b", true);
    std::vector<std::uint8_t> record;
    db::TMemoryByteStream stream;
    const std::vector<std::uint8_t> value = BlobValue();
    blobs_->DisableAutoSave();
    for (std::int32_t i = 0; i < kBlobCount; ++i) {
      record.assign(static_cast<std::size_t>(blobs_->Geometry().RecordSize), 0);
      const std::int32_t id = i + 1;
      std::memcpy(record.data() + blobs_->Geometry().RecordDataSize, &id, 4);
      blobs_->dnAddBLOBRecord();
      blobs_->AppendRecord(record.data(), 0);
      // The stream is reused, so it is emptied first and holds just one value when it is written
      // to record i.
      stream.SetSize(0);
      stream.Write(value.data(), static_cast<std::int64_t>(value.size()));
      blobs_->WriteBLOBValue(&stream, 0, i);
    }
    blobs_->EnableAutoSave(true);
  }

  std::int64_t BlobReads() {
    if (blobs_ == nullptr) BlobWrites();
    db::TMemoryByteStream stream;
    std::int64_t bytes = 0;
    for (std::int32_t i = 0; i < kBlobCount; ++i) {
      blobs_->ReadBLOBValue(&stream, 0, i);
      bytes += stream.Size();
    }
    return bytes;
  }

  // Alternates 32 random bytes with 32 counting ones: bytes 0 to 31 are random, bytes 32 to 63
  // hold 32 to 63. It is public and static so that SqliteWork writes the same content.
  static std::vector<std::uint8_t> BlobValue() {
    std::vector<std::uint8_t> v(kBlobSize);
    std::mt19937 rng(5);
    for (std::size_t i = 0; i < v.size(); ++i) v[i] = static_cast<std::uint8_t>(i % 64 < 32 ? rng() : i);
    return v;
  }

 private:
  // Makes the table when the insert item was filtered out. That fill then happens inside the timed
  // operation and counts towards its time. An emptied table is not filled again.
  void Ensure() {
    if (table_ == nullptr) Insert();
  }

  std::int32_t n_;
  std::vector<Row> rows_;
  // Must stay declared before store_, whose constructor uses its path; in reverse, the store is
  // destroyed before the folder object.
  bench::ScratchFolder folder_{"bench-storage"};
  OurStore store_;
  db::TUlvoDataManager* table_ = nullptr;
  db::TUlvoDataManager* blobs_ = nullptr;
  std::int32_t ixKey_ = 0;
};

// Single-record changes, each committed on its own as a dataset's Post does
// (saving off around the change, then on with a save).
class OurPosts {
 public:
  OurPosts(bool inFolder, bool sync) : rows_(MakeRows(kPosts)), store_(folder_.path(), sync, inFolder) {}

  void Inserts() {
    table_ = &store_.Create("p", false);
    ixKey_ = IndexNo(*table_, "ixKey");
    std::vector<std::uint8_t> record;
    // The save inside the loop makes each record a commit of its own, where OurWork::Insert saves
    // once for the whole batch.
    for (std::int32_t i = 0; i < kPosts; ++i) {
      FillRecord(*table_, rows_[static_cast<std::size_t>(i)], i + 1, record);
      table_->DisableAutoSave();
      table_->AppendRecord(record.data(), ixKey_);
      table_->EnableAutoSave(true);
    }
  }

  void Updates() {
    if (table_ == nullptr) Inserts();
    // The same seed and order of draws as SqliteWork::PostUpdates, so both sides change the same
    // rows to the same keys.
    std::mt19937 rng(17);
    std::vector<std::uint8_t> record;
    for (std::int32_t i = 0; i < kPosts; ++i) {
      const auto recNo = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(kPosts));
      const std::uint8_t* old = table_->GetRecordBuffer(recNo);
      record.assign(old, old + table_->Geometry().RecordSize);
      const std::int32_t key = static_cast<std::int32_t>(rng() & 0x3FFFFFFF);
      std::memcpy(record.data() + table_->Geometry().FieldOffsets[0], &key, 4);
      table_->DisableAutoSave();
      table_->ModifyRecord(record.data(), ixKey_, recNo);
      table_->EnableAutoSave(true);
    }
  }

 private:
  std::vector<Row> rows_;
  bench::ScratchFolder folder_{"bench-storage"};
  OurStore store_;
  db::TUlvoDataManager* table_ = nullptr;
  std::int32_t ixKey_ = 0;
};

// ---------------------------------------------------------------------------
// SQLite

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
  // Steps to the end; the number of rows seen.
  std::int64_t Run() {
    std::int64_t rows = 0;
    int rc;
    while ((rc = sqlite3_step(stmt_)) == SQLITE_ROW) ++rows;
    // Anything but SQLITE_DONE at the end is an error, so a failed insert or update stops the run
    // instead of giving a false time.
    if (rc != SQLITE_DONE) throw std::runtime_error("sqlite step failed");
    // The reset makes the statement ready to bind and run again; without it the next bind would be
    // refused.
    sqlite3_reset(stmt_);
    return rows;
  }

 private:
  sqlite3_stmt* stmt_ = nullptr;
};

// Mirrors OurWork's method names so that one generic lambda can drive both. The Statement objects
// are locals of the methods, so all are finalized before the destructor closes the connection, and
// the file is closed before folder_ is destroyed.
class SqliteWork {
 public:
  SqliteWork(std::int32_t n, bool sync) : n_(n), rows_(MakeRows(n)) {
    const std::string file = (folder_.path() / "bench.sqlite").string();
    if (sqlite3_open(file.c_str(), &db_) != SQLITE_OK) throw std::runtime_error("cannot open " + file);
    Exec("PRAGMA journal_mode=WAL");
    // In WAL mode FULL flushes the log at each commit, while NORMAL leaves flushing to the
    // checkpoints.
    Exec(sync ? "PRAGMA synchronous=FULL" : "PRAGMA synchronous=NORMAL");
  }
  ~SqliteWork() { sqlite3_close(db_); }
  SqliteWork(const SqliteWork&) = delete;
  SqliteWork& operator=(const SqliteWork&) = delete;

  void Insert() {
    FillTable("t", "ixKey", n_, true);
    filled_ = true;
  }

  std::int64_t Lookups() {
    Ensure();
    Statement select(db_, "SELECT id, k, f, b, s FROM t WHERE k = ?");
    std::mt19937 rng(7);
    std::int64_t found = 0;
    for (std::int32_t i = 0; i < kLookups; ++i) {
      const Row& row = rows_[rng() % static_cast<std::uint32_t>(n_)];
      sqlite3_bind_int(select.get(), 1, row.key);
      // Keys can repeat, so all matching rows are stepped through. Column 4 is the text s, fetched
      // so that the row's content is really read.
      while (sqlite3_step(select.get()) == SQLITE_ROW) {
        benchmark::DoNotOptimize(sqlite3_column_text(select.get(), 4));
        ++found;
      }
      sqlite3_reset(select.get());
    }
    return found;
  }

  std::int64_t Scan() {
    Ensure();
    // There is no index on f or b, so SQLite has to read the whole table.
    Statement count(db_, "SELECT count(*) FROM t WHERE f > 0.5 AND b = 1");
    std::int64_t result = 0;
    if (sqlite3_step(count.get()) == SQLITE_ROW) result = sqlite3_column_int64(count.get(), 0);
    return result;
  }

  void Updates() {
    Ensure();
    Statement update(db_, "UPDATE t SET k = ? WHERE id = ?");
    std::mt19937 rng(11);
    Exec("BEGIN");
    for (std::int32_t i = 0; i < kChanges; ++i) {
      const auto id = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(n_)) + 1;
      sqlite3_bind_int(update.get(), 1, static_cast<std::int32_t>(rng() & 0x3FFFFFFF));
      sqlite3_bind_int(update.get(), 2, id);
      update.Run();
    }
    Exec("COMMIT");
  }

  void Deletes() {
    Ensure();
    std::vector<std::int32_t> ids(static_cast<std::size_t>(n_));
    for (std::int32_t i = 0; i < n_; ++i) ids[static_cast<std::size_t>(i)] = i + 1;
    // Shuffled ids make each delete hit a different existing row. The order differs from
    // OurWork::Deletes, but the number of deleted rows is the same.
    std::shuffle(ids.begin(), ids.end(), std::mt19937(13));
    Statement erase(db_, "DELETE FROM t WHERE id = ?");
    Exec("BEGIN");
    for (std::int32_t i = 0; i < kChanges && i < n_; ++i) {
      sqlite3_bind_int(erase.get(), 1, ids[static_cast<std::size_t>(i)]);
      erase.Run();
    }
    Exec("COMMIT");
  }

  void BlobWrites() {
    // A second call would fail here because the table already exists; blobs_ keeps BlobReads from
    // making one.
    Exec("CREATE TABLE b(id INTEGER PRIMARY KEY, data BLOB)");
    const std::vector<std::uint8_t> value = OurWork::BlobValue();
    Statement insert(db_, "INSERT INTO b VALUES(?, ?)");
    Exec("BEGIN");
    for (std::int32_t i = 0; i < kBlobCount; ++i) {
      sqlite3_bind_int(insert.get(), 1, i + 1);
      // SQLITE_STATIC makes SQLite use the buffer without copying it. This holds because value is
      // declared before the statement and outlives it.
      sqlite3_bind_blob(insert.get(), 2, value.data(), static_cast<int>(value.size()), SQLITE_STATIC);
      insert.Run();
    }
    Exec("COMMIT");
    blobs_ = true;
  }

  // The post items: one autocommit statement per row.
  void PostInserts() {
    // The index gets a name other than ixKey because index names are shared across a SQLite
    // database. With no surrounding transaction, each insert commits by itself.
    FillTable("p", "ixPKey", std::min(kPosts, n_), false);
    posts_ = true;
  }
  void PostInsertsAgain() {
    // Dropping the table also drops its index, so both can be created again under the same names.
    // IF EXISTS covers a run where the first round was filtered out.
    Exec("DROP TABLE IF EXISTS p");
    PostInserts();
  }
  void PostUpdates() {
    if (!posts_) PostInserts();
    Statement update(db_, "UPDATE p SET k = ? WHERE id = ?");
    std::mt19937 rng(17);
    for (std::int32_t i = 0; i < kPosts; ++i) {
      const auto id = static_cast<std::int32_t>(rng() % static_cast<std::uint32_t>(kPosts)) + 1;
      sqlite3_bind_int(update.get(), 1, static_cast<std::int32_t>(rng() & 0x3FFFFFFF));
      sqlite3_bind_int(update.get(), 2, id);
      update.Run();
    }
  }

  std::int64_t BlobReads() {
    if (!blobs_) BlobWrites();
    Statement select(db_, "SELECT data FROM b WHERE id = ?");
    std::int64_t bytes = 0;
    std::vector<std::uint8_t> copy;
    for (std::int32_t i = 0; i < kBlobCount; ++i) {
      sqlite3_bind_int(select.get(), 1, i + 1);
      if (sqlite3_step(select.get()) == SQLITE_ROW) {
        const auto* data = static_cast<const std::uint8_t*>(sqlite3_column_blob(select.get(), 0));
        // The pointer from SQLite is valid only until the next step or reset, so the bytes are
        // copied first. This also matches our side, which reads each value into a stream.
        copy.assign(data, data + sqlite3_column_bytes(select.get(), 0));
        bytes += static_cast<std::int64_t>(copy.size());
      }
      sqlite3_reset(select.get());
    }
    return bytes;
  }

 private:
  // Table `name` of the bench layout with its key index, filled with the
  // first `count` rows in one transaction or (autocommit) one per row.
  void FillTable(const std::string& name, const std::string& index, std::int32_t count, bool oneTransaction) {
    // Names cannot be bound as parameters, so they are joined into the SQL text. An INTEGER
    // PRIMARY KEY is the rowid itself and needs no separate index.
    Exec(("CREATE TABLE " + name + "(id INTEGER PRIMARY KEY, k INTEGER, f REAL, b INTEGER, s TEXT)").c_str());
    Exec(("CREATE INDEX " + index + " ON " + name + "(k)").c_str());
    // Prepared only after the CREATE statements, because preparing fails while the table is
    // missing.
    Statement insert(db_, ("INSERT INTO " + name + " VALUES(?, ?, ?, ?, ?)").c_str());
    if (oneTransaction) Exec("BEGIN");
    for (std::int32_t i = 0; i < count; ++i) {
      const Row& r = rows_[static_cast<std::size_t>(i)];
      sqlite3_bind_int(insert.get(), 1, i + 1);
      sqlite3_bind_int(insert.get(), 2, r.key);
      sqlite3_bind_double(insert.get(), 3, r.f);
      sqlite3_bind_int(insert.get(), 4, r.b ? 1 : 0);
      // Not copied by SQLite; the text stays in rows_, which is not changed after construction.
      sqlite3_bind_text(insert.get(), 5, r.s.data(), static_cast<int>(r.s.size()), SQLITE_STATIC);
      insert.Run();
    }
    if (oneTransaction) Exec("COMMIT");
  }
  void Exec(const char* sql) {
    char* error = nullptr;
    if (sqlite3_exec(db_, sql, nullptr, nullptr, &error) != SQLITE_OK) {
      // The message is copied before sqlite3_free releases it, since the exception needs the text
      // afterwards.
      const std::string text = error != nullptr ? error : "?";
      sqlite3_free(error);
      throw std::runtime_error("sqlite: " + text);
    }
  }
  void Ensure() {
    if (!filled_) Insert();
  }

  std::int32_t n_;
  std::vector<Row> rows_;
  bench::ScratchFolder folder_{"bench-storage"};
  sqlite3* db_ = nullptr;
  bool filled_ = false;
  bool blobs_ = false;
  bool posts_ = false;
};

// ---------------------------------------------------------------------------

// Registers ours then SQLite for one operation; both state objects live in
// the caller's vectors for the whole run.
template <class Ours, class Theirs, class OurFn, class TheirFn>
void RegisterPair(const std::string& name, Ours& ours, Theirs& sqlite, OurFn ourFn, TheirFn theirFn) {
  // Runs long after this function has returned, so the function object is captured by copy and the
  // state object by reference. One iteration is fixed because a repeat would meet tables that
  // already exist or have changed.
  benchmark::RegisterBenchmark((name + "/ours").c_str(), [&ours, ourFn](benchmark::State& state) {
    for (auto _ : state) ourFn(ours);
  })->Iterations(1)->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark((name + "/sqlite").c_str(), [&sqlite, theirFn](benchmark::State& state) {
    for (auto _ : state) theirFn(sqlite);
  })->Iterations(1)->Unit(benchmark::kMillisecond);
}

// Keeps unknown arguments by moving them forward in argv and shortening argc. For `prog --n=5,7
// --benchmark_filter=scan` argc becomes 2 and the filter moves to argv[1].
Options ParseOptions(int& argc, char** argv) {
  Options options;
  int out = 1;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--sync=on" || arg == "--sync=off") {
      options.sync = arg == "--sync=on";
    } else if (arg.rfind("--n=", 0) == 0) {
      options.sizes.clear();
      std::size_t pos = 4;
      while (pos < arg.size()) {
        const std::size_t comma = arg.find(',', pos);
        // For `--n=10,20` the first pass takes two characters from position 4 and goes on at 7.
        // The last number has no comma, so the length is huge and substr stops at the end of the
        // text. A part that is not a number makes stoi throw.
        options.sizes.push_back(std::stoi(arg.substr(pos, comma - pos)));
        pos = comma == std::string::npos ? arg.size() : comma + 1;
      }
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
  // Comes after ParseOptions, so Google Benchmark sees only the arguments that are left.
  benchmark::Initialize(&argc, argv);
  db::StartEngine();

  std::vector<std::unique_ptr<OurWork>> ours;
  std::vector<std::unique_ptr<SqliteWork>> sqlite;
  std::vector<std::string> operations;
  for (const std::int32_t n : options.sizes) {
    // The objects live on the heap, so the references held by the registered benchmarks stay valid
    // when the vectors grow.
    ours.push_back(std::make_unique<OurWork>(n, options.sync));
    sqlite.push_back(std::make_unique<SqliteWork>(n, options.sync));
    OurWork& o = *ours.back();
    SqliteWork& s = *sqlite.back();
    const std::string suffix = "_" + std::to_string(n);
    const auto pair = [&](const std::string& op, auto fn) {
      RegisterPair(op + suffix, o, s, fn, fn);
      operations.push_back(op + suffix);
    };
    pair("insert", [](auto& w) { w.Insert(); });
    pair("lookup", [](auto& w) { benchmark::DoNotOptimize(w.Lookups()); });
    pair("scan", [](auto& w) { benchmark::DoNotOptimize(w.Scan()); });
    pair("update", [](auto& w) { w.Updates(); });
    pair("delete", [](auto& w) { w.Deletes(); });
    pair("blob_write", [](auto& w) { w.BlobWrites(); });
    pair("blob_read", [](auto& w) { benchmark::DoNotOptimize(w.BlobReads()); });
  }

  std::vector<std::unique_ptr<OurPosts>> posts;
  // One SQLite object with a file of its own serves both post rounds, and its kPosts rows equal
  // those of OurPosts.
  sqlite.push_back(std::make_unique<SqliteWork>(kPosts, options.sync));
  SqliteWork& postSqlite = *sqlite.back();
  // The folder round must come first: it creates SQLite's post table, which the container round
  // drops and makes again.
  for (const bool inFolder : {true, false}) {
    posts.push_back(std::make_unique<OurPosts>(inFolder, options.sync));
    OurPosts& o = *posts.back();
    const std::string where = inFolder ? "_folder" : "_container";
    const std::string suffix = "_" + std::to_string(kPosts);
    const auto pair = [&](const std::string& op, auto ours, auto theirs) {
      const std::string name = op + where + suffix;
      RegisterPair(name, o, postSqlite, ours, theirs);
      operations.push_back(name);
    };
    // SQLite's table is made once; its second round of inserts goes to a
    // fresh table of the same rows.
    pair("post_insert", [](OurPosts& w) { w.Inserts(); },
         [inFolder](SqliteWork& w) { inFolder ? w.PostInserts() : w.PostInsertsAgain(); });
    pair("post_update", [](OurPosts& w) { w.Updates(); }, [](SqliteWork& w) { w.PostUpdates(); });
  }

  bench::RatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  // Google Benchmark adds this ending to a name when the iteration count is fixed, so it is needed
  // to find the results.
  reporter.PrintRatios(operations, "/iterations:1");
  // The stores are destroyed while the engine is still running; EndEngine has to come after them.
  ours.clear();
  posts.clear();
  sqlite.clear();
  db::EndEngine();
  benchmark::Shutdown();
  return 0;
}
