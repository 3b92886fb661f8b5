// TPFSManager: the registry that hands out one file system per name and
// store mode (folder and container names exactly, memory-store names with
// a fixed case fold), under a re-entrant lock. File systems are shared:
// releasing one only unregisters it, and it lives on while a file of it is
// held (see plain_file.h). Failures to make a file system are swallowed;
// the last one's text is kept for the caller.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "db/storage/container/file_mode.h"
#include "db/storage/files/plain_file.h"

namespace db {

class TPFSManager {
 public:
  TPFSManager() = default;
  // Frees every registered file system in list order.
  ~TPFSManager();
  TPFSManager(const TPFSManager&) = delete;
  TPFSManager& operator=(const TPFSManager&) = delete;

  void Lock() { lock_.lock(); }
  void Unlock() { lock_.unlock(); }

  // The most recently registered file system of that name and store mode.
  std::shared_ptr<TAbstractPlainFileSystem> FindPFS(const std::string& name, TFileStoreMode storeMode);
  // The file system for name and store mode, made and registered when
  // absent; null when it cannot be made. readOnly is in-out for store mode 2.
  std::shared_ptr<TAbstractPlainFileSystem> GetPFSHandle(const std::string& name, const std::string& password,
                                                         usfs::TDatabaseFileMode fileMode, bool inMemory,
                                                         bool& readOnly, TFileStoreMode storeMode);
  // Unregisters the single-file file system of that name, if any.
  void ReleasePFS(const std::string& name, bool inMemory = false);
  // Creates a new single-file database; false on any failure, also while a
  // registered file system of that name still has open files.
  bool CreatePFS(const std::string& name, const std::string& password, usfs::TDatabaseFileMode fileMode,
                 bool inMemory);

  // Text of the last failure GetPFSHandle or CreatePFS swallowed ("" = none).
  const std::string& LastFailure() const { return lastFailure_; }
  std::size_t Count() const { return fileSystems_.size(); }

 private:
  std::recursive_mutex lock_;
  std::vector<std::shared_ptr<TAbstractPlainFileSystem>> fileSystems_;
  std::string lastFailure_;
};

// Whether the disk file may be written: access(W_OK) and an open for
// reading and writing with others allowed only to read.
bool ProbeWriteAccess(const std::string& diskPath);

}  // namespace db
