// Test support of the record cache and the write log: a table of numbered
// records in a .dat file of a chosen store (disk, container, memory), each
// record telling its own number, and a file wrapper whose writes can be
// made to fail or fall short.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/table/record_cache.h"
#include "db/storage/format/record_table.h"
#include "db/storage/table/write_log.h"
#include "db/storage/support/store_fixture.h"

namespace db::testing {

inline constexpr std::int32_t kRecordSize = 16;
inline constexpr std::int64_t kDataStart = 100;

// Record r: its number (4 bytes little-endian), then `salt`-dependent bytes.
inline std::vector<std::uint8_t> RecordOf(std::int32_t r, std::uint8_t salt = 0) {
  std::vector<std::uint8_t> rec(kRecordSize);
  const auto u = static_cast<std::uint32_t>(r);
  for (int i = 0; i < 4; ++i) rec[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u >> (8 * i));
  for (int i = 4; i < kRecordSize; ++i)
    rec[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(u * 7 + static_cast<std::uint32_t>(i) + salt);
  return rec;
}

inline bool HoldsRecord(const std::uint8_t* p, std::int32_t r, std::uint8_t salt = 0) {
  return std::memcmp(p, RecordOf(r, salt).data(), kRecordSize) == 0;
}

// Forwards to a real file; write number FailAt (1-based) writes only
// ShortBy bytes less (ShortBy < 0: fails with -1).
class FaultyFile : public TAbstractFile {
 public:
  explicit FaultyFile(TFileRef inner)
      : TAbstractFile(inner->FileSystem(), false, false, inner->FileName()), inner_(std::move(inner)) {}
  void SetSize(std::int64_t size) override { inner_->SetSize(size); }
  void Close() override { inner_->Close(); }
  void Flush() override { inner_->Flush(); }
  void Open(bool create) override { inner_->Open(create); }
  bool IsOpen() const override { return inner_->IsOpen(); }
  std::int64_t Read(void* buffer, std::int64_t count) override { return inner_->Read(buffer, count); }
  std::int64_t Seek(std::int64_t offset, int origin) override { return inner_->Seek(offset, origin); }
  std::int64_t Write(const void* buffer, std::int64_t count) override {
    if (++Writes == FailAt) {
      if (ShortBy < 0) return -1;
      return inner_->Write(buffer, count - ShortBy);
    }
    return inner_->Write(buffer, count);
  }
  TAbstractFile& Inner() { return *inner_; }

  std::int64_t FailAt = 0;
  std::int64_t ShortBy = -1;
  std::int64_t Writes = 0;

 private:
  TFileRef inner_;
};

// A store with one .dat file of `count` records behind a kDataStart header.
class RecordStoreTest : public StoreTest, public ::testing::WithParamInterface<TFileStoreMode> {
 protected:
  void SetUp() override {
    StoreTest::SetUp();
    store = MakeStore(GetParam());
    dat = store->OpenFile("t.dat", true, false, false);
    table.TableName = "t";
    table.DataFile = dat.get();
    table.DataStart = kDataStart;
    table.RecordSize = kRecordSize;
  }
  void TearDown() override {
    dat.reset();
    store.reset();
    StoreTest::TearDown();
  }

  // Writes the header and records 0..count-1 (the last one cut to `lastBytes`).
  void WriteTable(std::int32_t count, std::int32_t lastBytes = kRecordSize) {
    std::string bytes(static_cast<std::size_t>(kDataStart), '\xAA');
    for (std::int32_t r = 0; r < count; ++r) {
      const auto rec = RecordOf(r);
      std::vector<std::uint8_t> stored = rec;
      if (table.EncodeRecord) table.EncodeRecord(stored.data(), r);
      bytes.append(reinterpret_cast<const char*>(stored.data()),
                   r == count - 1 ? static_cast<std::size_t>(lastBytes) : stored.size());
    }
    dat->SetPosition(0);
    Put(*dat, bytes);
    table.RecordCount = count;
  }

  // The stored bytes of record r in the file.
  std::vector<std::uint8_t> FileRecord(std::int32_t r) {
    std::vector<std::uint8_t> rec(kRecordSize);
    dat->SetPosition(kDataStart + std::int64_t{r} * kRecordSize);
    dat->ReadBuffer(rec.data(), kRecordSize);
    return rec;
  }

  std::shared_ptr<TAbstractPlainFileSystem> store;
  TFileRef dat;
  TRecordTable table;
};

inline std::string StoreParamName(const ::testing::TestParamInfo<TFileStoreMode>& info) {
  return StoreName(info.param);
}

}  // namespace db::testing
