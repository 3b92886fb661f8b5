// Test support for the data-manager tests: a database on a disk folder or a
// single-file container (parameter), a database wrapper that can refuse a
// chosen delete or rename and records the file operations, tables written
// as `.dat` images or made with CreateTable, and datasets to connect.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/container/usfs_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/format/record_crypt.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/table_file_fixture.h"

namespace db::testing {

// Passes every call to a database; refuses the delete of FailDelete and the
// rename number FailRenameAt (1-based); Log holds "delete X" / "rename X>Y".
class TFaultyDatabase : public IDatabaseFiles {
 public:
  explicit TFaultyDatabase(IDatabaseFiles& inner) : inner_(inner) {}

  TFileRef OpenFile(const std::string& fileName, TFileStoreMode storeMode, const TOpenFileFlags& flags) override {
    return inner_.OpenFile(fileName, storeMode, flags);
  }
  void CloseFile(TAbstractFile& file) override { inner_.CloseFile(file); }
  bool FileExists(const std::string& fileName, TFileStoreMode storeMode) override {
    return inner_.FileExists(fileName, storeMode);
  }
  bool DeleteFile(const std::string& fileName, TFileStoreMode storeMode) override {
    Log.push_back("delete " + fileName);
    if (fileName == FailDelete) return false;
    return inner_.DeleteFile(fileName, storeMode);
  }
  bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) override {
    Log.push_back("rename " + oldName + ">" + newName);
    if (++renames_ == FailRenameAt) return false;
    return inner_.RenameFile(oldName, newName, storeMode);
  }
  bool ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode storeMode) override {
    return inner_.ReplaceFile(tempName, fileName, storeMode);
  }
  void SaveFileFromMemory(const std::string& fileName) override { inner_.SaveFileFromMemory(fileName); }

  std::string FailDelete;
  int FailRenameAt = 0;
  std::vector<std::string> Log;

 private:
  IDatabaseFiles& inner_;
  int renames_ = 0;
};

class ManagerTest : public TableFileTest, public ::testing::WithParamInterface<TFileStoreMode> {
 protected:
  void SetUp() override {
    TableFileTest::SetUp();
    Database(GetParam());
  }
  void TearDown() override {
    managers_.clear();
    TableFileTest::TearDown();
  }

  IDatabaseFiles& Db() { return *database; }

  // The same database opened afresh (its container too), files kept.
  void ReopenDatabase() {
    database.reset();
    registry = std::make_unique<TPFSManager>();
    TFakeDatabaseConfig c;
    c.OwnStore = GetParam();
    c.Location = GetParam() == fsmSingleFile ? ContainerPath() : Folder();
    database = std::make_unique<TFakeDatabase>(*registry, c);
  }

  // A manager of the table on the test's database (or on `files`).
  TUlvoDataManager& Manager(const std::string& table, IDatabaseFiles* files = nullptr) {
    managers_.push_back(std::make_shared<TUlvoDataManager>(table, files ? *files : *database));
    return *managers_.back();
  }

  // Fields Name (String 10) and Age (Integer); record-id column "ID".
  static std::vector<TFieldHeader> PeopleFields() { return {Field("Name", ftString, 11), Field("Age", ftInteger, 4)}; }

  // A `.dat` of the people fields with `count` records (Name "n<i>", Age
  // count - i, id i + 1); `encryptWith` enciphers them with that password.
  std::vector<std::uint8_t> PeopleImage(std::int32_t count, const std::string& encryptWith = "") {
    const std::vector<TFieldHeader> fields = PeopleFields();
    TTableHeader h = Header(kCurrentTableVersion, fields, count);
    h.Encrypted = encryptWith.empty() ? 0 : 1;
    const TRecordGeometry g = ComputeRecordGeometry(fields, kCurrentTableVersion);
    std::vector<std::vector<std::uint8_t>> records;
    for (std::int32_t i = 0; i < count; ++i) {
      records.push_back(Record(g, PeopleData(i, count), i + 1));
      if (!encryptWith.empty()) TRecordCipher(encryptWith, g).ChangeBufferEncryption(records.back().data(), true);
    }
    return DatImage(h, fields, records);
  }
  static std::vector<std::uint8_t> PeopleData(std::int32_t i, std::int32_t count) {
    std::vector<std::uint8_t> data(15, 0);
    const std::string name = "n" + std::to_string(i);
    std::memcpy(data.data(), name.data(), name.size());
    const std::vector<std::uint8_t> age = Int32Bytes(count - i);
    std::memcpy(data.data() + 11, age.data(), 4);
    return data;
  }
  void WritePeople(const std::string& table, std::int32_t count, const std::string& encryptWith = "") {
    WriteFile(Db(), table + ".dat", PeopleImage(count, encryptWith));
  }

  static std::string NameOf(const std::uint8_t* record) { return reinterpret_cast<const char*>(record); }
  static std::int32_t IdOf(TUlvoDataManager& m, const std::uint8_t* record) {
    std::int32_t id = 0;
    std::memcpy(&id, record + m.Geometry().RecordDataSize, 4);
    return id;
  }

  // The whole `.dat` read through the manager's open file.
  static std::vector<std::uint8_t> DatBytes(TUlvoDataManager& m) {
    const std::string s = Content(*m.DatFile());
    return {s.begin(), s.end()};
  }
  // One writable open and close of the table (creates a missing `.idx`).
  void OpenAndClose(const std::string& table) {
    TUlvoDataManager& m = Manager(table);
    TFakeDatasetLink ds;
    ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
    m.DisconnectDataset(ds);
  }

  static TTableHeader StoredHeader(const std::vector<std::uint8_t>& dat) { return DecodeTableHeader(dat, false); }

  bool Exists(const std::string& name) { return Db().FileExists(name, 0); }

 private:
  std::vector<std::shared_ptr<TUlvoDataManager>> managers_;
};

inline std::string ManagerStoreName(const ::testing::TestParamInfo<TFileStoreMode>& info) {
  return StoreName(info.param);
}

}  // namespace db::testing
