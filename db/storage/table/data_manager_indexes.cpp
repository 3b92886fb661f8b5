// Adding and deleting indexes of an open table for the access layer: the
// index set does the work; these hold the table lock and hand it the
// table's `.idx` so the definitions are written where the caller asks.
#include "db/storage/table/data_manager.h"

namespace db {

void TUlvoDataManager::AddIndex(std::string_view name, std::string_view fields, bool noSave,
                                std::string_view caseInsFields, std::string_view descFields, std::uint8_t options) {
  TDataManagerLock hold(*this);
  TIndexFileAccess access = IndexFileAccess();
  indexes_.AddIndex(name, fields, noSave, caseInsFields, descFields, options, &access);
}

std::string TUlvoDataManager::CreateAutoIndex(std::string_view fields, std::string_view descFields,
                                              std::string_view caseInsFields) {
  TDataManagerLock hold(*this);
  return indexes_.CreateAutoIndex(fields, descFields, caseInsFields);
}

std::int32_t TUlvoDataManager::DeleteIndex(std::string_view name) {
  TDataManagerLock hold(*this);
  TIndexFileAccess access = IndexFileAccess();
  return indexes_.DeleteIndex(name, false, &access);
}

}  // namespace db
