// TFakeDatabase: store selection, the memory copy rule and the delegation
// to the registered file systems.
#include "db/storage/support/fake_database.h"

#include <exception>

#include "rtl/exceptions.h"

namespace db::testing {

TFakeDatabase::TFakeDatabase(TPFSManager& registry, TFakeDatabaseConfig config)
    : registry_(registry), config_(std::move(config)) {}

TFileStoreMode TFakeDatabase::ModeOf(TFileStoreMode storeMode) const {
  if (storeMode == 0) return config_.OwnStore;
  if (storeMode == fsmMemory && config_.OwnStore == fsmSingleFile && config_.InMemory) return config_.OwnStore;
  return storeMode;
}

const std::string& TFakeDatabase::NameOf(TFileStoreMode mode) const {
  return mode == fsmTemporary && config_.OwnStore != fsmTemporary ? config_.TempFolder : config_.Location;
}

std::shared_ptr<TAbstractPlainFileSystem> TFakeDatabase::FileSystemOf(TFileStoreMode storeMode) {
  const TFileStoreMode mode = ModeOf(storeMode);
  bool readOnly = readOnly_;
  auto fs = registry_.GetPFSHandle(NameOf(mode), config_.Password, usfs::TDatabaseFileMode::dfmNormal,
                                   config_.InMemory, readOnly, mode);
  if (mode == fsmSingleFile) readOnly_ = readOnly;
  if (fs) fs->SetSyncWrites(syncWrites_);
  return fs;
}

TFileRef TFakeDatabase::OpenFile(const std::string& fileName, TFileStoreMode storeMode, const TOpenFileFlags& flags) {
  auto fs = FileSystemOf(storeMode);
  if (!fs) {
    if (flags.Create) throw rtl::EFCreateError("Cannot create file \"" + fileName + "\"");
    throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
  }
  if (fs->StoreMode() != fsmMemory || flags.Create || fs->FileExists(fileName))
    return fs->OpenFile(fileName, flags.Create, flags.ReadOnly, flags.Exclusive);
  // The memory store starts a file as a copy of the own store's file.
  auto own = FileSystemOf(0);
  if (!own) throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
  TFileRef source = own->OpenFile(fileName, false, true, false);
  try {
    TFileRef copy = fs->OpenFile(fileName, true, flags.ReadOnly, flags.Exclusive);
    try {
      copy->CopyFrom(*source, 0);
    } catch (...) {
      fs->DeleteFile(fileName);
      throw;
    }
    copy->SetPosition(0);
    own->CloseFile(*source);
    return copy;
  } catch (...) {
    own->CloseFile(*source);
    throw;
  }
}

void TFakeDatabase::CloseFile(TAbstractFile& file) { file.FileSystem().CloseFile(file); }

bool TFakeDatabase::FileExists(const std::string& fileName, TFileStoreMode storeMode) {
  auto fs = FileSystemOf(storeMode);
  return fs && fs->FileExists(fileName);
}

bool TFakeDatabase::DeleteFile(const std::string& fileName, TFileStoreMode storeMode) {
  auto fs = FileSystemOf(storeMode);
  return fs && fs->DeleteFile(fileName);
}

bool TFakeDatabase::RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) {
  auto fs = FileSystemOf(storeMode);
  return fs && fs->RenameFile(oldName, newName);
}

bool TFakeDatabase::ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode storeMode) {
  auto fs = FileSystemOf(storeMode);
  return fs && fs->ReplaceFile(tempName, fileName);
}

void TFakeDatabase::SaveFileFromMemory(const std::string& fileName) {
  try {
    auto memory = FileSystemOf(fsmMemory);
    auto own = FileSystemOf(0);
    if (!memory || !own || memory == own || !memory->FileExists(fileName)) return;
    TFileRef source = memory->OpenFile(fileName, false, true, false);
    TFileRef target = own->OpenFile(fileName, true, false, false);
    try {
      target->CopyFrom(*source, 0);
    } catch (...) {
      own->CloseFile(*target);
      throw;
    }
    own->CloseFile(*target);
  } catch (const std::exception&) {
    // Saving is best effort, as the database manager's own.
  }
}

}  // namespace db::testing
