// IDatabaseFiles: what the storage engine asks of a database manager for
// the files of its tables. The database components implement it, so the
// engine never links them. Store selector: 0 = the database's own store,
// 3 = memory (the database's own store when the database itself is an
// in-memory single file), 4 = the temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "db/storage/files/plain_file.h"

namespace db {

// How OpenFile opens a file.
struct TOpenFileFlags {
  bool Create = false;     // create it (an existing file becomes empty)
  bool Exclusive = false;  // nobody else may open it meanwhile
  bool ReadOnly = false;   // open for reading only
};

class IDatabaseFiles {
 public:
  virtual ~IDatabaseFiles() = default;

  // The open file; the file system's exceptions pass on. In the memory
  // store a missing file not to be created is copied from the own store.
  // ReadOnly of the result tells whether it could only be opened read-only.
  virtual TFileRef OpenFile(const std::string& fileName, TFileStoreMode storeMode, const TOpenFileFlags& flags) = 0;
  // Closes the file through the file system that opened it.
  virtual void CloseFile(TAbstractFile& file) = 0;
  // False when the store has no file system.
  virtual bool FileExists(const std::string& fileName, TFileStoreMode storeMode) = 0;
  virtual bool DeleteFile(const std::string& fileName, TFileStoreMode storeMode) = 0;
  virtual bool RenameFile(const std::string& oldName, const std::string& newName, TFileStoreMode storeMode) = 0;
  // Gives fileName the contents of tempName atomically (both closed).
  virtual bool ReplaceFile(const std::string& tempName, const std::string& fileName, TFileStoreMode storeMode) = 0;
  // Copies a file of the memory store into the own store; errors are swallowed.
  virtual void SaveFileFromMemory(const std::string& fileName) = 0;
  // Whether flushes reach the disk before they return.
  virtual bool SyncWrites() const { return true; }
};

// Every byte of a database file, opened read-only and closed again, also
// when the read fails.
std::vector<std::uint8_t> ReadDatabaseFile(IDatabaseFiles& files, const std::string& fileName,
                                           TFileStoreMode storeMode);

}  // namespace db
