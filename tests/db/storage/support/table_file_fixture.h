// Test support for the table-file tests: a fake database on a disk folder or
// on a single-file container, file helpers through it, and builders of
// `.dat` images from header values, field lists and record contents.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/files/pfs_manager.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/store_fixture.h"
#include "db/storage/format/table_format.h"

namespace db::testing {

class TableFileTest : public StoreTest {
 protected:
  // The stores where table files are tested.
  static constexpr TFileStoreMode kTableStores[] = {fsmDisk, fsmSingleFile};

  // A fresh database on `own` (its previous files are gone).
  IDatabaseFiles& Database(TFileStoreMode own) {
    database.reset();
    registry = std::make_unique<TPFSManager>();
    std::filesystem::remove_all(Folder());
    std::filesystem::create_directories(Folder());
    std::filesystem::remove(ContainerPath());
    TFakeDatabaseConfig c;
    c.OwnStore = own;
    c.Location = own == fsmSingleFile ? ContainerPath() : Folder();
    if (own == fsmSingleFile) {
      EXPECT_TRUE(registry->CreatePFS(ContainerPath(), "", usfs::TDatabaseFileMode::dfmNormal, false));
    }
    database = std::make_unique<TFakeDatabase>(*registry, c);
    return *database;
  }
  void TearDown() override {
    database.reset();
    registry.reset();
    StoreTest::TearDown();
  }

  static void WriteFile(IDatabaseFiles& db, const std::string& name, const std::vector<std::uint8_t>& bytes) {
    TFileRef f = db.OpenFile(name, 0, {.Create = true});
    f->WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    db.CloseFile(*f);
  }
  static std::vector<std::uint8_t> ReadFile(IDatabaseFiles& db, const std::string& name) {
    TFileRef f = db.OpenFile(name, 0, {});
    std::vector<std::uint8_t> bytes(static_cast<std::size_t>(f->GetSize()));
    f->SetPosition(0);
    f->ReadBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
    db.CloseFile(*f);
    return bytes;
  }

  std::unique_ptr<TPFSManager> registry;
  std::unique_ptr<TFakeDatabase> database;
};

inline TFieldHeader Field(std::string name, TFieldType type, std::int32_t size, std::uint8_t required = 0) {
  return TFieldHeader{std::move(name), type, size, required};
}

// Integer fields F0 .. F(n-1).
inline std::vector<TFieldHeader> IntegerFields(int n) {
  std::vector<TFieldHeader> fields;
  for (int i = 0; i < n; ++i) fields.push_back(Field("F" + std::to_string(i), ftInteger, 4));
  return fields;
}

inline TTableHeader Header(double version, const std::vector<TFieldHeader>& fields, std::int32_t records,
                           std::string recordIdName = "ID") {
  TTableHeader h;
  h.Version = version;
  h.RecordIdName = std::move(recordIdName);
  h.RecordIdMode = kRecordIdAutoInc;
  h.FieldCount = static_cast<std::int32_t>(fields.size());
  h.RecordCount = records;
  h.LastAutoInc = records;
  h.ChangeCounter = 7;
  return h;
}

// A record of geometry g: the data bytes (zero-filled to the data size),
// the id, the null bitmap's first byte and a checksum text.
inline std::vector<std::uint8_t> Record(const TRecordGeometry& g, const std::vector<std::uint8_t>& data,
                                        std::int32_t id, std::uint8_t nulls = 0, const std::string& crc = "") {
  std::vector<std::uint8_t> r(static_cast<std::size_t>(g.RecordSize), 0);
  std::copy_n(data.begin(), std::min<std::size_t>(data.size(), static_cast<std::size_t>(g.RecordDataSize)), r.begin());
  for (int i = 0; i < 4; ++i) r[static_cast<std::size_t>(g.RecordDataSize + i)] = static_cast<std::uint8_t>(id >> (8 * i));
  r[static_cast<std::size_t>(g.NullBitmapOffset)] = nulls;
  r[static_cast<std::size_t>(g.RecordCrcOffset)] = static_cast<std::uint8_t>(crc.size());
  std::memcpy(r.data() + g.RecordCrcOffset + 1, crc.data(), crc.size());
  return r;
}

// A whole `.dat`: headers in the layout of header.Version, then the records.
inline std::vector<std::uint8_t> DatImage(const TTableHeader& header, const std::vector<TFieldHeader>& fields,
                                          const std::vector<std::vector<std::uint8_t>>& records) {
  std::vector<std::uint8_t> bytes = EncodeTableHeaders(header, fields);
  for (const auto& r : records) bytes.insert(bytes.end(), r.begin(), r.end());
  return bytes;
}

inline std::vector<std::uint8_t> Int32Bytes(std::int32_t v) {
  return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
          static_cast<std::uint8_t>(v >> 24)};
}

inline void PutDouble(std::vector<std::uint8_t>& bytes, std::size_t offset, double value) {
  TLeWriter w;
  w.F64(value);
  std::memcpy(bytes.data() + offset, w.Result().data(), 8);
}

}  // namespace db::testing
