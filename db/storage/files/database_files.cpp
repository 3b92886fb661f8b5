// Reading a whole database file through the database's file operations.
#include "db/storage/files/database_files.h"

namespace db {

std::vector<std::uint8_t> ReadDatabaseFile(IDatabaseFiles& files, const std::string& fileName,
                                           TFileStoreMode storeMode) {
  TFileRef file = files.OpenFile(fileName, storeMode, {.ReadOnly = true});
  std::vector<std::uint8_t> bytes;
  try {
    bytes = ReadWholeFile(*file);
  } catch (...) {
    files.CloseFile(*file);
    throw;
  }
  files.CloseFile(*file);
  return bytes;
}

}  // namespace db
