// TUlvoDatabase: the database component that forms and data modules place
// and name. It is a folder of table files, a single-file container or a
// set of tables in memory; connected it is served by the shared
// TUlvoDatabaseManager of that physical database. Datasets name it by
// DatabaseName through their session and add themselves to its dataset
// list. Passwords live in memory only and never reach an error text.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "dataset/component.h"
#include "db/storage/container/file_mode.h"

namespace db {

class TUlvoSession;
class TUlvoDatabaseManager;
class IUlvoDatasetClient;

using TDatabaseFileMode = usfs::TDatabaseFileMode;

// Kinds of long table operations in progress events.
enum TdnProgressProcess {
  dnppImport, dnppExport, dnppRestructure, dnppRepair, dnppChangeCompression, dnppCompactDB, dnppRepairDB,
  dnppChangeEncryption, dnppChangeEncryptionDB, dnppAddingRecords
};
using TProgressEvent =
    std::function<void(ds::TComponent* sender, double percentDone, TdnProgressProcess process, bool& cancel)>;

class TUlvoDatabase : public ds::TComponent {
 public:
  explicit TUlvoDatabase(ds::TComponent* owner = nullptr);
  ~TUlvoDatabase() override;

  std::string ClassName() const override { return "TUlvoDatabase"; }

  // --- Published properties ---
  bool Connected() const { return manager_ != nullptr; }
  void SetConnected(bool value);
  TDatabaseFileMode DatabaseFileMode() const { return fileMode_; }
  void SetDatabaseFileMode(TDatabaseFileMode value) { fileMode_ = value; }
  const std::string& DatabaseFileName() const { return databaseFileName_; }
  void SetDatabaseFileName(const std::string& value);
  const std::string& DatabaseName() const { return databaseName_; }
  void SetDatabaseName(const std::string& value);
  // The container's encrypted flag (registered container, else the file's header).
  bool Encrypted() const;
  bool InMemory() const { return inMemory_; }
  void SetInMemory(bool value);
  const std::string& Password() const { return password_; }
  void SetPassword(const std::string& value) { password_ = value; }
  bool ReadOnly() const { return readOnly_; }
  void SetReadOnly(bool value) { readOnly_ = value; }
  TProgressEvent OnProgress;  // raised by no operation of this system
  bool HandleShared() const { return handleShared_; }
  void SetHandleShared(bool value) { handleShared_ = value; }
  bool KeepConnection() const { return keepConnection_; }
  void SetKeepConnection(bool value);
  const std::string& SessionName() const { return sessionName_; }
  void SetSessionName(const std::string& value);
  // Whether flushes of its files reach the disk before they return.
  bool SyncWrites() const { return syncWrites_; }
  void SetSyncWrites(bool value) { syncWrites_ = value; }

  void Open() { SetConnected(true); }
  void Close() { SetConnected(false); }
  // Creates the single-file container named by DatabaseFileName.
  void CreateDatabase();
  void CreateDatabase(const std::string& fileName);
  // Attaches a manager given from outside (closing first).
  void SetHandle(TUlvoDatabaseManager* manager);
  TUlvoDatabaseManager* Handle() const { return manager_; }
  bool Exists() const;

  // The datasets that hold this database.
  void AddDataset(IUlvoDatasetClient& dataset);
  void RemoveDataset(IUlvoDatasetClient& dataset);
  IUlvoDatasetClient* GetDataset(std::int32_t index) const;
  std::int32_t GetDatasetCount() const { return static_cast<std::int32_t>(datasets_.size()); }

  TUlvoSession* Session() const { return session_; }
  bool Temporary() const { return temporary_; }
  void SetTemporary(bool value) { temporary_ = value; }
  std::int32_t RefCount() const { return refCount_; }
  void AddRef() { ++refCount_; }
  void Release() { if (refCount_ > 0) --refCount_; }
  bool Destroying() const { return destroying_; }
  // The folder of a folder database ("" for none).
  const std::string& Folder() const { return folder_; }
  // Clears or sets the folder; the database must be closed (1080).
  void SetFolder(const std::string& value);
  // Native error 1080 while connected.
  void CheckInactive() const;

 private:
  friend class TUlvoSession;
  friend class TUlvoDataset;  // CheckSessionName for a dataset naming it
  void DoOpen();
  void DoClose();
  void Connect();
  void Disconnect();
  void CheckDatabaseName() const;
  // Moves the database to the session SessionName names; required: an
  // unknown name raises 1072 and the session is started.
  void CheckSessionName(bool required);
  void ValidateName(const std::string& name);
  bool FindSharedHandle();
  // The session is going: a database of another session than the default
  // one closes and moves to the default session.
  void LeaveSession(TUlvoSession& session);

  std::vector<IUlvoDatasetClient*> datasets_;
  bool keepConnection_ = true;
  bool temporary_ = false;
  bool handleAttached_ = false;
  bool handleShared_ = false;
  bool readOnly_ = false;
  std::int32_t refCount_ = 0;
  TUlvoDatabaseManager* manager_ = nullptr;
  TUlvoSession* session_ = nullptr;
  std::string sessionName_;
  std::string databaseName_;
  std::string folder_;
  std::string databaseFileName_;
  bool inMemory_ = false;
  std::string password_;
  TDatabaseFileMode fileMode_ = TDatabaseFileMode::dfmNormal;
  bool syncWrites_ = true;
  bool destroying_ = false;
};

}  // namespace db
