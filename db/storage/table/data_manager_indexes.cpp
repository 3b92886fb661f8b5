// Adding and deleting indexes of an open table for the access layer: the
// index set does the work; these hold the table lock and hand it the
// table's `.idx` so the definitions are written where the caller asks. A
// unique index is checked against the records before it is written.
#include "db/storage/table/data_manager.h"

#include "rtl/exceptions.h"

namespace db {

void TUlvoDataManager::AddIndex(std::string_view name, std::string_view fields, bool noSave,
                                std::string_view caseInsFields, std::string_view descFields, std::uint8_t options) {
  TDataManagerLock hold(*this);
  TIndexFileAccess access = IndexFileAccess();
  indexes_.AddIndex(name, fields, true, caseInsFields, descFields, options, nullptr);
  // A unique index over records that already share a key is refused, and
  // nothing of it stays.
  const std::int32_t added = indexes_.IndexCount() - 1;
  if ((options & (ixUnique | ixPrimary)) != 0 && indexes_.HasDuplicateKeys(added)) {
    const std::string stored = indexes_.Header(added).Name;
    indexes_.DeleteIndex(stored, true, nullptr);
    throw rtl::Exception("TUlvoDataManager.AddIndex - key violation.\r\nTable name = \"" + TableName() +
                         "\".\r\nUnique index name = \"" + stored + "\".");
  }
  if (!noSave) indexes_.SaveIndexes(access);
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
