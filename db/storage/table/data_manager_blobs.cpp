// The data manager's BLOB operations: each takes the table lock, describes
// the table to TBlobStorage (files, log, headers, password) and delegates;
// and the completion of a delete that stopped before its header committed,
// which moves BLOB rows and drops the duplicated last record at open.
#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "db/storage/table/blob_storage.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/record_cache.h"

namespace db {
namespace {
// Counters wrap instead of overflowing.
std::int32_t NextCounter(std::int32_t value) { return static_cast<std::int32_t>(static_cast<std::uint32_t>(value) + 1u); }
}  // namespace

TBlobTable TBlobStorage::TableOf(TUlvoDataManager& manager) {
  TBlobTable table;
  table.TableName = manager.tableName_;
  table.Header = &manager.headers_.Table;
  table.Fields = &manager.headers_.Fields;
  table.ReadOnly = manager.readOnly_;
  table.Password = manager.password;
  table.Files = manager.databaseManager_;
  table.StoreMode = manager.fileStoreMode_;
  table.BifName = manager.tableName_ + ".bif";
  table.Bif = &manager.bifFile_;
  table.Bdf = manager.bdfFile_.get();
  table.Log = manager.writeLog_.get();
  return table;
}

// Made on first use, so opening and creating need not make it; the manager
// drops it with the other table state.
TBlobStorage& TUlvoDataManager::Blobs() {
  if (!blobs_) blobs_ = std::make_unique<TBlobStorage>(*this);
  return *blobs_;
}

void TUlvoDataManager::LoadBLOBHeaders() {
  TDataManagerLock hold(*this);
  Blobs().Load(TBlobStorage::TableOf(*this));
  // The block size of the loaded storage replaces the setting, so a later ClearBLOBHeaders sets up
  // the header with this table's own size and not the default of 512.
  blobBlockSizeSetting = Blobs().BlockSize();
}

void TUlvoDataManager::SaveBLOBHeaders(bool force) {
  TDataManagerLock hold(*this);
  Blobs().Save(TBlobStorage::TableOf(*this), force);
}

void TUlvoDataManager::ClearBLOBHeaders() {
  TDataManagerLock hold(*this);
  // Takes the block size setting and the table version as they stand, so both must be set before
  // this call.
  Blobs().InitHeader(blobBlockSizeSetting, headers_.Table.Version);
  Blobs().Clear(TBlobStorage::TableOf(*this));
}

void TUlvoDataManager::dnAddBLOBRecord() {
  TDataManagerLock hold(*this);
  Blobs().AddRecord(TBlobStorage::TableOf(*this));
}

void TUlvoDataManager::DeleteBLOBRecord(std::int32_t recNo) {
  TDataManagerLock hold(*this);
  Blobs().DeleteRecord(TBlobStorage::TableOf(*this), recNo);
}

void TUlvoDataManager::DeleteBLOBValue(std::int32_t fieldNo, std::int32_t recNo) {
  TDataManagerLock hold(*this);
  Blobs().DeleteValue(TBlobStorage::TableOf(*this), fieldNo, recNo);
}

void TUlvoDataManager::ReadBLOBValue(TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo) {
  TDataManagerLock hold(*this);
  Blobs().ReadValue(TBlobStorage::TableOf(*this), stream, fieldNo, recNo);
}

void TUlvoDataManager::WriteBLOBValue(TByteStream* stream, std::int32_t fieldNo, std::int32_t recNo) {
  TDataManagerLock hold(*this);
  // Decided before the write, from the stream and row count as they were passed in. A null or
  // empty stream, or a storage without rows, does not trigger a save.
  const bool logged = stream != nullptr && stream->Size() > 0 && Blobs().FileHeader().RecordCount > 0;
  Blobs().WriteValue(TBlobStorage::TableOf(*this), stream, fieldNo, recNo);
  if (logged) AutoSaveHeaders();
}

void TUlvoDataManager::RepairBLOBRowCount() {
  TDataManagerLock hold(*this);
  Blobs().RepairRowCount(TBlobStorage::TableOf(*this), headers_.Table.RecordCount);
  // Advanced before the flush, so the new value is written along with the repaired rows.
  headers_.Table.ChangeCounter = NextCounter(headers_.Table.ChangeCounter);
  FlushBuffers();
}

// Looks for an earlier record with the same bytes as the last one, reading .dat directly and not
// through the cache. The first match is taken as the freed slot; without a match nothing is
// changed.
bool TUlvoDataManager::RepairInterruptedDelete() {
  TDataManagerLock hold(*this);
  const std::int32_t n = headers_.Table.RecordCount;
  const std::int64_t size = headers_.Geometry.RecordSize;
  const std::int64_t start = headers_.Geometry.DataStart;
  // A duplicate needs two records, and a file shorter than its header claims cannot be compared:
  // with 3 records of 100 bytes starting at 500, it must hold at least 800.
  if (readOnly_ || !active_ || n < 2 || size <= 0 || datFile_->GetSize() < start + n * size) return false;

  // Stored forms compare as the plain ones: the cipher has no per-record state.
  std::vector<std::uint8_t> last(static_cast<std::size_t>(size));
  datFile_->SetPosition(start + (n - 1) * size);
  datFile_->ReadBuffer(last.data(), size);
  // Reads about 64 KB at a time but at least one record: 655 records of 100 bytes, or 1 of 100000.
  const std::int64_t perChunk = std::max<std::int64_t>(1, 65536 / size);
  std::vector<std::uint8_t> chunk;
  std::int32_t slot = -1;
  // Stops before record n - 1, which would match itself. With n = 1000 and 655 per chunk, the
  // reads cover records 0 to 654, then 655 to 998.
  for (std::int64_t first = 0; first < n - 1 && slot < 0; first += perChunk) {
    const std::int64_t count = std::min<std::int64_t>(perChunk, n - 1 - first);
    chunk.resize(static_cast<std::size_t>(count * size));
    datFile_->SetPosition(start + first * size);
    datFile_->ReadBuffer(chunk.data(), count * size);
    for (std::int64_t i = 0; i < count; ++i) {
      if (std::memcmp(chunk.data() + i * size, last.data(), static_cast<std::size_t>(size)) == 0) {
        slot = static_cast<std::int32_t>(first + i);
        break;
      }
    }
  }
  if (slot < 0) return false;

  // A row count of n shows that the rows have not followed the move yet. With any other count this
  // step is skipped, as deleting again could remove the row of a live record.
  if (HasBLOBs() && Blobs().FileHeader().RecordCount == n) DeleteBLOBRecord(slot);
  // The slot already holds the last record's bytes, so nothing is copied and only the count drops.
  // The header and recordTable_ each keep a count, and the two must change together.
  headers_.Table.RecordCount = n - 1;
  recordTable_.RecordCount = n - 1;
  recordCache_->DeleteRecord(n - 1);
  headers_.Table.ChangeCounter = NextCounter(headers_.Table.ChangeCounter);
  FlushBuffers();
  return true;
}

}  // namespace db
