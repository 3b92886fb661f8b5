// TDatabaseFilesBase: the file operations shared by every IDatabaseFiles.
#include "db/storage/files/database_files_base.h"

#include <exception>

#include "rtl/exceptions.h"

namespace db {

// Maps each file request to the file system behind a store selector and forwards it there, with
// GetFileSystem as the one hook a derived class supplies. Opening a file missing from the memory
// store first copies it in from the own store, and SaveFileFromMemory copies it back. Both copies
// run between two open files, which are closed on the error paths too. A selector without a file
// system makes OpenFile throw, while the calls that return bool answer false.
TFileStoreMode TDatabaseFilesBase::SelectedStoreMode(TFileStoreMode storeMode, TFileStoreMode ownStore,
                                                     bool inMemory) {
  if (storeMode == 0) return ownStore;
  // With ownStore fsmSingleFile, a request for fsmMemory gives fsmSingleFile if inMemory is true
  // and stays fsmMemory if it is false.
  if (storeMode == fsmMemory && inMemory && ownStore == fsmSingleFile) return ownStore;
  return storeMode;
}

TFileRef TDatabaseFilesBase::OpenFile(const std::string& fileName, TFileStoreMode storeMode,
                                      const TOpenFileFlags& flags) {
  auto fs = GetFileSystem(storeMode);
  if (!fs) {
    if (flags.Create) throw rtl::EFCreateError("Cannot create file \"" + fileName + "\"");
    throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
  }
  // Only a memory file that is missing and not being created goes on to the copy below.
  if (fs->StoreMode() != fsmMemory || flags.Create || fs->FileExists(fileName))
    return fs->OpenFile(fileName, flags.Create, flags.ReadOnly, flags.Exclusive);
  // A memory file not yet there starts as a copy of the own store's file.
  auto own = GetFileSystem(0);
  if (!own || own == fs) throw rtl::EFOpenError("Cannot open file \"" + fileName + "\"");
  // Opened before the try, so a failure here has nothing to close.
  TFileRef source = own->OpenFile(fileName, false, true, false);
  try {
    TFileRef copy = fs->OpenFile(fileName, true, flags.ReadOnly, flags.Exclusive);
    try {
      copy->CopyFrom(*source, 0);
    } catch (...) {
      fs->CloseFile(*copy);
      // The partial copy has to go, or the next open would find it with FileExists and take it for
      // the whole file.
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

// The file knows its own file system, so closing needs no selector.
void TDatabaseFilesBase::CloseFile(TAbstractFile& file) { file.FileSystem().CloseFile(file); }

bool TDatabaseFilesBase::FileExists(const std::string& fileName, TFileStoreMode storeMode) {
  auto fs = GetFileSystem(storeMode);
  return fs && fs->FileExists(fileName);
}

bool TDatabaseFilesBase::DeleteFile(const std::string& fileName, TFileStoreMode storeMode) {
  auto fs = GetFileSystem(storeMode);
  return fs && fs->DeleteFile(fileName);
}

bool TDatabaseFilesBase::RenameFile(const std::string& oldName, const std::string& newName,
                                    TFileStoreMode storeMode) {
  auto fs = GetFileSystem(storeMode);
  return fs && fs->RenameFile(oldName, newName);
}

bool TDatabaseFilesBase::ReplaceFile(const std::string& tempName, const std::string& fileName,
                                     TFileStoreMode storeMode) {
  auto fs = GetFileSystem(storeMode);
  return fs && fs->ReplaceFile(tempName, fileName);
}

void TDatabaseFilesBase::SaveFileFromMemory(const std::string& fileName) {
  try {
    auto memory = GetFileSystem(fsmMemory);
    auto own = GetFileSystem(0);
    if (!memory || !own || memory == own || !memory->FileExists(fileName)) return;
    TFileRef source = memory->OpenFile(fileName, false, true, false);
    try {
      TFileRef target = own->OpenFile(fileName, true, false, false);
      try {
        target->CopyFrom(*source, 0);
        // Flushed while the target is still open, so a write error takes the same cleanup path as
        // a failed copy.
        target->Flush();
      } catch (...) {
        own->CloseFile(*target);
        throw;
      }
      own->CloseFile(*target);
    } catch (...) {
      memory->CloseFile(*source);
      throw;
    }
    memory->CloseFile(*source);
  } catch (const std::exception&) {
    // Saving back is best effort: every failure is swallowed.
  }
}

}  // namespace db
