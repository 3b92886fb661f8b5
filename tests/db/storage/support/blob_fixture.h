// Test support of the BLOB storage: a table of two BLOB fields (a Memo and a
// Graphic, with plain fields between) whose `.bif` and `.bdf` live in a fake
// database, a write log over a scratch `.dat`, and a TBlobStorage driven
// without a data manager: make, write, read, flush (log, then `.bif`),
// reopen from the files.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "db/storage/table/blob_storage.h"
#include "db/storage/files/byte_stream.h"
#include "db/storage/compression/compression.h"
#include "db/storage/format/le_codec.h"
#include "db/storage/format/record_table.h"
#include "db/storage/table/write_log.h"
#include "db/storage/support/table_file_fixture.h"

namespace db::testing {

inline constexpr std::int32_t kMemoField = 1;
inline constexpr std::int32_t kGraphicField = 3;
inline constexpr std::int32_t kPlainField = 2;

// Bytes that compress somewhat: a repeating text with a running counter.
inline std::vector<std::uint8_t> ValueBytes(std::size_t size, std::uint32_t seed = 1) {
  std::vector<std::uint8_t> v(size);
  std::uint32_t x = seed * 2654435761u + 12345u;
  for (std::size_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = (i % 7 == 0) ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>("Messwert "[i % 9]);
  }
  return v;
}

// The `.bif` file form of an image: length, then its zlib form.
inline std::vector<std::uint8_t> PackedBif(const std::vector<std::uint8_t>& image) {
  std::vector<std::uint8_t> packed;
  std::int32_t size = 0;
  EXPECT_TRUE(dnCompressBuffer(image.data(), static_cast<std::int32_t>(image.size()), packed, clFastest, size));
  TLeWriter out;
  out.I32(static_cast<std::int32_t>(image.size()));
  out.Bytes(std::span<const std::uint8_t>(packed.data(), static_cast<std::size_t>(size)));
  return out.Take();
}

class BlobStorageTest : public TableFileTest {
 protected:
  void SetUp() override {
    TableFileTest::SetUp();
    fields = {Field("Name", ftString, 10), Field("Notes", ftMemo, 0), Field("N", ftInteger, 4),
              Field("Pic", ftGraphic, 0)};
    header.Version = kCurrentTableVersion;
    header.FieldCount = static_cast<std::int32_t>(fields.size());
  }
  void TearDown() override {
    CloseFiles();
    TableFileTest::TearDown();
  }

  // A new table on `store` with empty BLOB headers saved.
  void Make(std::int32_t blockSize = 512, std::uint8_t level = 0, bool encrypted = false,
            TFileStoreMode store = fsmDisk) {
    Database(store);
    database->SetSyncWrites(false);
    header.BLOBCompression = level;
    header.Encrypted = encrypted ? 1 : 0;
    dat = database->OpenFile("t.dat", 0, {.Create = true});
    bif = database->OpenFile("t.bif", 0, {.Create = true});
    bdf = database->OpenFile("t.bdf", 0, {.Create = true});
    blobs = std::make_unique<TBlobStorage>();
    blobs->InitHeader(blockSize, header.Version);
    blobs->Clear(Table());
    blobs->Save(Table(), true);
    MakeLog();
  }

  // The files opened again and the headers loaded from them (raises as Load does).
  void Reopen() {
    CloseFiles();
    dat = database->OpenFile("t.dat", 0, {});
    bif = database->OpenFile("t.bif", 0, {});
    bdf = database->OpenFile("t.bdf", 0, {});
    blobs = std::make_unique<TBlobStorage>();
    blobs->InitHeader(kDefaultBLOBBlockSize, header.Version);
    blobs->Load(Table());
    MakeLog();
  }

  void MakeLog() {
    records = TRecordTable{};
    records.DataFile = dat.get();
    records.RecordSize = 16;
    log = std::make_unique<TdnBufferLogArray>(records, bdf.get(), blobs->BlockSize(), 0);
  }

  void CloseFiles() {
    log.reset();
    for (TFileRef* f : {&dat, &bif, &bdf}) {
      if (*f && database) database->CloseFile(**f);
      f->reset();
    }
  }

  TBlobTable Table() {
    TBlobTable t;
    t.TableName = "t";
    t.Header = &header;
    t.Fields = &fields;
    t.Password = password;
    t.Files = database.get();
    t.BifName = "t.bif";
    t.Bif = &bif;
    t.Bdf = bdf.get();
    t.Log = log.get();
    return t;
  }

  void AddRecords(std::int32_t n) {
    for (std::int32_t i = 0; i < n; ++i) blobs->AddRecord(Table());
  }
  void Write(std::int32_t recNo, std::int32_t fieldNo, const std::vector<std::uint8_t>& bytes) {
    TMemoryByteStream s(bytes);
    blobs->WriteValue(Table(), &s, fieldNo, recNo);
  }
  std::vector<std::uint8_t> Read(std::int32_t recNo, std::int32_t fieldNo) {
    TMemoryByteStream s;
    blobs->ReadValue(Table(), &s, fieldNo, recNo);
    EXPECT_EQ(s.Position(), 0);
    return s.Bytes();
  }
  // Log first, then the `.bif`: the manager's commit order.
  void Flush() {
    log->FlushBuffers();
    blobs->Save(Table(), false);
  }
  std::int32_t RowOf(std::int32_t recNo, std::int32_t fieldNo) {
    return blobs->RowOf(Table(), fieldNo, recNo, "test");
  }
  std::vector<BLOBExtent> PartsOf(std::int32_t recNo, std::int32_t fieldNo) {
    return blobs->Headers().Parts(RowOf(recNo, fieldNo));
  }
  // The whole content of an open file.
  static std::vector<std::uint8_t> BytesOf(TAbstractFile& file) {
    const std::string s = Content(file);
    return std::vector<std::uint8_t>(s.begin(), s.end());
  }
  std::vector<BLOBExtent> Free() const {
    const TdnBLOBPartsArray& f = blobs->FreeParts();
    return std::vector<BLOBExtent>(f.Items(), f.Items() + f.Count());
  }

  std::vector<TFieldHeader> fields;
  TTableHeader header;
  std::string password = "Pr\xFC" "fstand";
  TFileRef dat, bif, bdf;
  TRecordTable records;
  std::unique_ptr<TdnBufferLogArray> log;
  std::unique_ptr<TBlobStorage> blobs;
};

}  // namespace db::testing

namespace db {
// Extents compare and print in tests (found by argument lookup).
inline bool operator==(const BLOBExtent& a, const BLOBExtent& b) {
  return a.FirstBlock == b.FirstBlock && a.BlockCount == b.BlockCount;
}
inline std::ostream& operator<<(std::ostream& os, const BLOBExtent& e) {
  return os << "(" << e.FirstBlock << "," << e.BlockCount << ")";
}
}  // namespace db
