// TPFSManager: registration, look-up and the single-file probes.
#include "db/storage/files/pfs_manager.h"

#include <unistd.h>

#include <algorithm>
#include <exception>

#include "db/storage/container/posix_file.h"
#include "db/storage/container/usfs_names.h"
#include "db/storage/files/disk_file_system.h"
#include "db/storage/files/memory_file_system.h"
#include "db/storage/files/usfs_file_system.h"
#include "rtl/encoding.h"

namespace db {

// Keeps a registry of shared file systems, keyed by name and store mode, so that repeated requests
// get the same object. GetPFSHandle looks an entry up or builds the kind its store mode calls for,
// probing a single file first to settle whether it can be written. CreatePFS makes a new
// single-file store, and ReleasePFS drops the registry's reference to one. The registry methods
// work under lock_, and failed construction is reported through lastFailure_ rather than thrown.
bool ProbeWriteAccess(const std::string& diskPath) {
  // Settles permissions and read-only mounts cheaply; the open below also meets the share modes of
  // current holders.
  if (access(diskPath.c_str(), W_OK) != 0) return false;
  usfs::TPosixFile probe;
  usfs::TPosixOpenMode mode;
  mode.Write = true;
  mode.DenyWrite = true;
  return probe.Open(diskPath, mode) == 0;
}

TPFSManager::~TPFSManager() {
  std::lock_guard guard(lock_);
  // Drops the references in the order of registration. A file system that is still held elsewhere
  // lives on.
  for (auto& fs : fileSystems_) fs.reset();
  fileSystems_.clear();
}

std::shared_ptr<TAbstractPlainFileSystem> TPFSManager::FindPFS(const std::string& name, TFileStoreMode storeMode) {
  // GetPFSHandle, ReleasePFS and CreatePFS call this while holding lock_, so the mutex has to
  // allow locking again by the same thread.
  std::lock_guard guard(lock_);
  for (auto it = fileSystems_.rbegin(); it != fileSystems_.rend(); ++it)
    if ((*it)->StoreMode() == storeMode &&
        // Folders and container files are told apart exactly (on Linux a.udb
        // and A.UDB are two files); memory stores are names of our own.
        (storeMode == fsmMemory ? usfs::SameName((*it)->Name(), name) : (*it)->Name() == name))
      return *it;
  return nullptr;
}

std::shared_ptr<TAbstractPlainFileSystem> TPFSManager::GetPFSHandle(const std::string& name,
                                                                    const std::string& password,
                                                                    usfs::TDatabaseFileMode fileMode, bool inMemory,
                                                                    bool& readOnly, TFileStoreMode storeMode) {
  std::lock_guard guard(lock_);
  if (auto found = FindPFS(name, storeMode)) {
    // readOnly works both ways: the caller gets the mode the shared file system already has, not
    // the one it asked for.
    if (storeMode == fsmSingleFile) readOnly = static_cast<TUSFSPlainFileSystem&>(*found).ReadOnly();
    return found;
  }
  std::shared_ptr<TAbstractPlainFileSystem> made;
  try {
    switch (storeMode) {
      case fsmDisk: made = std::make_shared<TDiskPlainFileSystem>(name, fsmDisk); break;
      case fsmSingleFile: {
        const std::string diskPath = rtl::cp1252ToUtf8(name);
        if (!TDiskPlainFileSystem::IsRegularFile(diskPath)) {
          lastFailure_ = "Cannot open file \"" + name + "\"";
          return nullptr;
        }
        // A file that cannot be written is opened for reading only, and the caller learns of it
        // through readOnly.
        if (!readOnly && !ProbeWriteAccess(diskPath)) readOnly = true;
        made = std::make_shared<TUSFSPlainFileSystem>(name, false, inMemory, readOnly, fileMode, fsmSingleFile,
                                                      password);
        break;
      }
      case fsmMemory: made = std::make_shared<TMemoryPlainFileSystem>(name, fsmMemory); break;
      case fsmTemporary: made = std::make_shared<TTemporaryPlainFileSystem>(name, fsmTemporary); break;
      default: return nullptr;
    }
  } catch (const std::exception& e) {
    lastFailure_ = e.what();
    return nullptr;
  }
  // Registered only after construction succeeded, so a failure leaves no entry.
  fileSystems_.push_back(made);
  return made;
}

void TPFSManager::ReleasePFS(const std::string& name, bool) {
  std::lock_guard guard(lock_);
  auto found = FindPFS(name, fsmSingleFile);
  if (!found) return;
  // found still holds a reference, so if it is the last one, the file system is destroyed after
  // the erase and before the lock is released.
  fileSystems_.erase(std::find(fileSystems_.begin(), fileSystems_.end(), found));
}

bool TPFSManager::CreatePFS(const std::string& name, const std::string& password, usfs::TDatabaseFileMode fileMode,
                            bool inMemory) {
  std::lock_guard guard(lock_);
  // A store with open files is not replaced; an idle one is released below, before the new one is
  // built.
  if (auto found = FindPFS(name, fsmSingleFile); found && found->OpenFileCount() > 0) {
    lastFailure_ = "Cannot create file \"" + name + "\"";
    return false;
  }
  ReleasePFS(name, inMemory);
  try {
    fileSystems_.push_back(
        std::make_shared<TUSFSPlainFileSystem>(name, true, inMemory, false, fileMode, fsmSingleFile, password));
  } catch (const std::exception& e) {
    lastFailure_ = e.what();
    return false;
  }
  // A store on disk is released again, and a later GetPFSHandle opens it with its own mode. One in
  // memory stays registered, as this reference is what keeps it alive.
  if (!inMemory) ReleasePFS(name, inMemory);
  return true;
}

}  // namespace db
