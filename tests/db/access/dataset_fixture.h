// Test support for TUlvoDataset: a database component "DB" on a single-file
// container or a folder in the scratch folder, tables of a given layout
// made and filled through the table storage (CreateTable, AppendRecord,
// the BLOB calls, dnDeleteRecord) — posting through a dataset comes later —
// and datasets on them, owned by the fixture.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "db/access/access_fixture.h"
#include "dataset/db_common.h"
#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/registries.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/support/fake_dataset_link.h"
#include "rtl/datetime.h"

namespace db::testing {

// One value of a row in its stored form: null, the value's bytes (copied
// into the field, cut to its size; a String keeps its terminating zero), or
// a BLOB value written through the storage's BLOB calls.
struct TCell {
  enum TKind { kNull, kBytes, kBlob } Kind = kNull;
  std::string Bytes;
};

template <class T>
TCell Num(T value) {
  TCell c{TCell::kBytes, std::string(sizeof value, '\0')};
  std::memcpy(c.Bytes.data(), &value, sizeof value);
  return c;
}
inline TCell Null() { return {}; }
inline TCell Str(const std::string& text) { return {TCell::kBytes, text}; }
inline TCell I16(std::int16_t v) { return Num(v); }
inline TCell U16(std::uint16_t v) { return Num(v); }
inline TCell I32(std::int32_t v) { return Num(v); }
inline TCell I64(std::int64_t v) { return Num(v); }
inline TCell F64(double v) { return Num(v); }
inline TCell Bool(bool v) { return Num(static_cast<std::int16_t>(v ? 1 : 0)); }
// Date: int32 day number; Time: int32 ms of the day; DateTime: double ms.
inline TCell Date(rtl::TDateTime v) { return Num(ds::DateTimeToNativeDate(v)); }
inline TCell Time(rtl::TDateTime v) { return Num(ds::DateTimeToNativeTime(v)); }
inline TCell DateTime(rtl::TDateTime v) { return Num(ds::DateTimeToNativeDateTime(v)); }
inline TCell Wide(const std::u16string& text) {
  TCell c{TCell::kBytes, {}};
  for (char16_t u : text) {
    c.Bytes.push_back(static_cast<char>(u & 0xFF));
    c.Bytes.push_back(static_cast<char>(u >> 8));
  }
  return c;
}
inline TCell Blob(const std::string& bytes) { return {TCell::kBlob, bytes}; }

// One row: a cell per stored field, in field order (the AutoInc column that
// serves as record id is no stored field and has no cell).
using TRow = std::vector<TCell>;

// The id of the record the dataset stands on (its bookmark).
inline std::int32_t CurrentId(TUlvoDataset& ds) {
  const ds::TBookmark b = ds.GetBookmark();
  std::int32_t id = -1;
  if (b.size() >= 4) std::memcpy(&id, b.data(), 4);
  return id;
}

// The random tests' seed: ACCESS_SEED when set, to replay a failure.
inline std::uint32_t AccessSeed() {
  const char* text = std::getenv("ACCESS_SEED");
  return text != nullptr ? static_cast<std::uint32_t>(std::strtoul(text, nullptr, 10)) : 20261217u;
}

inline FieldDef Fld(const std::string& name, TFieldType type, std::int32_t size = 0, bool required = false) {
  return FieldDef{name, type, size, required};
}
inline IndexDef Idx(const std::string& name, const std::string& fields, std::uint8_t options = 0,
                    const std::string& descFields = "", const std::string& caseInsFields = "") {
  return IndexDef{name, fields, options, descFields, caseInsFields};
}

// Settings of a table made by CreateTable.
struct TTableOptions {
  bool AutoIndexes = false;
  std::string Password;               // encrypts the table when not empty
  std::uint8_t BLOBCompression = 0;   // TCompressionLevel ordinal
  std::int32_t BLOBBlockSize = 512;
};

// A row in the table's record layout with that record id (BLOB cells only
// decide the null bit; their values go through the BLOB calls).
inline std::vector<std::uint8_t> EncodeRow(const TUlvoDataManager& m, const TRow& row, std::int32_t id) {
  const auto& g = m.Geometry();
  const auto& fields = m.FieldHeaders();
  std::vector<std::uint8_t> record(static_cast<std::size_t>(g.RecordSize), 0);
  for (std::size_t f = 0; f < fields.size() && f < row.size(); ++f) {
    const TCell& cell = row[f];
    if (cell.Kind == TCell::kNull || (cell.Kind == TCell::kBlob && cell.Bytes.empty())) {
      record[static_cast<std::size_t>(g.NullBitmapOffset) + f / 8] |= static_cast<std::uint8_t>(1u << (f % 8));
    }
    if (cell.Kind != TCell::kBytes) continue;
    std::size_t room = static_cast<std::size_t>(fields[f].Size);
    if (fields[f].FieldType == ftString && room > 0) --room;
    if (fields[f].FieldType == ftWideString && room > 1) room -= 2;
    std::memcpy(record.data() + g.FieldOffsets[f], cell.Bytes.data(), std::min(room, cell.Bytes.size()));
  }
  std::memcpy(record.data() + g.RecordDataSize, &id, 4);
  return record;
}

// What the storage reads of a connected dataset; used to fill tables.
class TStorageLink : public TFakeDatasetLink {
 public:
  explicit TStorageLink(const std::string& password) {
    PasswordValue = password;
    EncryptedValue = !password.empty();
  }
};

class DatasetTest : public AccessTest {
 protected:
  enum class TStoreKind { SingleFile, Folder };

  void TearDown() override {
    datasets_.clear();
    databases_.clear();
    AccessTest::TearDown();
  }

  // The database component `alias` (default "DB"), made and connected on
  // first use: a container Path(alias + ".udb") (created by Open) or a
  // folder Path(alias) (created here). It stays connected for the test.
  TUlvoDatabase& Database(TStoreKind kind = TStoreKind::SingleFile, const std::string& alias = "DB") {
    for (auto& d : databases_) {
      if (d->DatabaseName() == alias) return *d;
    }
    auto database = std::make_unique<TUlvoDatabase>(nullptr);
    database->SetDatabaseName(alias);
    if (kind == TStoreKind::SingleFile) {
      database->SetDatabaseFileName(Path(alias + ".udb"));
    } else {
      std::filesystem::create_directories(Path(alias));
      database->SetFolder(Path(alias));
    }
    database->Open();
    databases_.push_back(std::move(database));
    return *databases_.back();
  }

  // Closes and frees every database component the fixture made.
  void CloseDatabases() { databases_.clear(); }

  // Creates a table in the database through the storage's CreateTable.
  void CreateTable(const std::string& table, const std::vector<FieldDef>& fields,
                   const std::vector<IndexDef>& indexes = {}, const TTableOptions& options = {},
                   const std::string& alias = "DB") {
    const auto manager = Storage(table, alias);
    manager->blobCompressionSetting = options.BLOBCompression;
    manager->blobBlockSizeSetting = options.BLOBBlockSize;
    manager->encryptedSetting = !options.Password.empty();
    manager->password = options.Password;
    manager->CreateTable(fields, indexes, 1000, options.AutoIndexes);
  }

  // Appends rows through the storage as a dataset would post them, saved
  // once at the end; each gets record id LastAutoInc + 1. Returns the ids given.
  std::vector<std::int32_t> AppendRows(const std::string& table, const std::vector<TRow>& rows,
                                       const std::string& password = "", const std::string& alias = "DB") {
    std::vector<std::int32_t> ids;
    WithTable(table, password, alias, [&](TUlvoDataManager& m) {
      const auto& fields = m.FieldHeaders();
      m.DisableAutoSave();
      for (const TRow& row : rows) {
        EXPECT_EQ(row.size(), fields.size()) << "one cell per stored field";
        const std::int32_t id = m.TableHeader().LastAutoInc + 1;
        std::vector<std::uint8_t> record = EncodeRow(m, row, id);
        std::vector<std::pair<std::int32_t, std::string>> blobs;
        for (std::size_t f = 0; f < fields.size() && f < row.size(); ++f) {
          if (row[f].Kind == TCell::kBlob && !row[f].Bytes.empty()) blobs.emplace_back(static_cast<std::int32_t>(f), row[f].Bytes);
        }
        m.DisableAutoSave();
        m.AppendRecord(record.data(), 0);
        if (m.HasBLOBs()) {
          m.dnAddBLOBRecord();
          const std::int32_t recNo = m.TableHeader().RecordCount - 1;
          for (const auto& [field, bytes] : blobs) {
            TMemoryByteStream value(std::vector<std::uint8_t>(bytes.begin(), bytes.end()));
            m.WriteBLOBValue(&value, field, recNo);
          }
        }
        m.EnableAutoSave(true);
        ids.push_back(id);
      }
      m.EnableAutoSave(true);
    });
    return ids;
  }

  // Deletes the record with physical number recNo through the storage.
  void DeleteRow(const std::string& table, std::int32_t recNo, const std::string& password = "",
                 const std::string& alias = "DB") {
    WithTable(table, password, alias, [&](TUlvoDataManager& m) {
      m.DisableAutoSave();
      if (m.HasBLOBs()) m.DeleteBLOBRecord(recNo);
      m.dnDeleteRecord(0, recNo);
      m.EnableAutoSave(true);
    });
  }

  // The physical record number of the record with that id, -1 when none.
  std::int32_t PhysRecNoOf(const std::string& table, std::int32_t id, const std::string& password = "",
                           const std::string& alias = "DB") {
    std::int32_t found = -1;
    WithTable(table, password, alias, [&](TUlvoDataManager& m) {
      for (std::int32_t r = 0; r < m.TableHeader().RecordCount && found < 0; ++r) {
        std::int32_t recordId = 0;
        std::memcpy(&recordId, m.GetRecordBuffer(r) + m.Geometry().RecordDataSize, 4);
        if (recordId == id) found = r;
      }
    });
    return found;
  }

  // A closed dataset on the table of database `alias`, owned by the fixture
  // (T: TUlvoDataset or a test's subclass of it).
  template <class T = TUlvoDataset>
  T& Dataset(const std::string& table, const std::string& alias = "DB") {
    auto made = std::make_unique<T>(nullptr);
    T& ds = *made;
    datasets_.push_back(std::move(made));
    ds.SetDatabaseName(alias);
    ds.SetTableName(table);
    return ds;
  }
  // The same, opened.
  template <class T = TUlvoDataset>
  T& Open(const std::string& table, const std::string& alias = "DB") {
    T& ds = Dataset<T>(table, alias);
    ds.Open();
    return ds;
  }

  // The table's storage object (shared with open datasets on it).
  std::shared_ptr<TUlvoDataManager> Storage(const std::string& table, const std::string& alias = "DB") {
    TUlvoDatabase& database = DatabaseByAlias(alias);
    if (!database.Connected()) database.Open();
    return dnGetDataManager(table, database.Handle());
  }

  // Runs fn on the table's storage with the table open for it.
  template <class Fn>
  void WithTable(const std::string& table, const std::string& password, const std::string& alias, Fn&& fn) {
    const auto manager = Storage(table, alias);
    TStorageLink link(password);
    ASSERT_EQ(manager->ConnectDataset(link), kOpenOk) << table;
    try {
      fn(*manager);
    } catch (...) {
      manager->DisconnectDataset(link);
      throw;
    }
    manager->DisconnectDataset(link);
  }

 private:
  TUlvoDatabase& DatabaseByAlias(const std::string& alias) {
    for (auto& d : databases_) {
      if (d->DatabaseName() == alias) return *d;
    }
    return Database(TStoreKind::SingleFile, alias);
  }

  std::vector<std::unique_ptr<TUlvoDataset>> datasets_;
  std::vector<std::unique_ptr<TUlvoDatabase>> databases_;
};

}  // namespace db::testing
