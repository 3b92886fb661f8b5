// Editing of TUlvoDataset: the framework's insert, post, cancel, delete and
// refresh hooks, the required-field and unique-key checks, and the upkeep
// of VisibleRecords in place (one search and one insertion, move or
// deletion per change instead of a rebuild).
//
// Every check runs before anything is written, so a refused record leaves
// the table and the list as they were. The writes of one post or delete are
// bracketed by DisableAutoSave / EnableAutoSave(true): the storage commits
// once at the end, so a Post or Delete that returned is on disk. One that
// fails after it began to change the storage (a BLOB written, then the
// filter raising on the new record) has the storage drop its uncommitted
// changes first, so no part of it is saved later; a save batch around it
// learns of the drop through the storage's DiscardCount. IsRecordVisible
// tests the master range, the key range, the filter text and the SQL filter.
//
// A direct insert (the SQL engine filling a table) keeps its record in a
// buffer of its own, which GetActiveRecordBuffer hands every field read and
// write, and posts through InternalPost without the dataset's events.
#include <algorithm>
#include <cstring>
#include <exception>
#include <string>
#include <vector>

#include "db/access/blob_stream.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/index/index_order.h"
#include "db/storage/table/record_cache.h"
#include "db/storage/search/search_parser.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// A name in double quotes, embedded double quotes doubled.
std::string Quoted(const std::string& name) {
  std::string out = "\"";
  for (char c : name) {
    out += c;
    if (c == '"') out += '"';
  }
  return out + "\"";
}

// Resumes the storage's saving with a save at once; a failure while
// another error is under way gives way to that error, after the storage
// dropped what the failed change had begun (changed).
void ResumeSaving(TUlvoDataManager& dm, bool failing, bool changed = false) {
  if (!failing) {
    dm.EnableAutoSave(true);
    return;
  }
  try {
    if (changed) dm.DiscardUncommitted();
    dm.EnableAutoSave(true);
  } catch (...) {
  }
}

// Whether a post will write BLOB values: a slot holds one.
bool AnyBlobValue(const std::vector<TBlobCacheSlot>& cache) {
  return std::any_of(cache.begin(), cache.end(), [](const TBlobCacheSlot& slot) { return slot.Stream != nullptr; });
}

// Whether a post or delete that failed had changed the storage: a record
// change counts in ChangeCounter; BLOB writes (or a delete's dropped BLOB
// row) do not, so they count as made once the change may have reached them.
class TStorageChange {
 public:
  TStorageChange(const TUlvoDataManager& dm, bool touchesBlobs)
      : counter_(dm.TableHeader().ChangeCounter), touchesBlobs_(touchesBlobs) {}
  bool Made(const TUlvoDataManager& dm) const { return touchesBlobs_ || dm.TableHeader().ChangeCounter != counter_; }

 private:
  std::int32_t counter_;
  bool touchesBlobs_;
};

}  // namespace

// --- Checks ------------------------------------------------------------------------------

void TUlvoDataset::CheckRequiredFields(const std::uint8_t* buffer) {
  const auto& fields = dataManager_->FieldHeaders();
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (fields[i].Required != 0 && FieldIsNull(buffer, static_cast<std::int32_t>(i)))
      throw rtl::Exception("Field '" + fields[i].Name + "' must have a value");
  }
}

void TUlvoDataset::CheckUniqueKeys(std::uint8_t* buffer, bool post) {
  TUlvoDataManager& dm = *dataManager_;
  const std::uint8_t wanted = post ? (ixUnique | ixPrimary) : ixUnique;
  // A new record is in no order yet: any equal key is another record's.
  const bool isNew = !post || State() == ds::dsInsert;
  for (std::int32_t i = 0; i < dm.Indexes().IndexCount(); ++i) {
    const IndexHeaderType& index = dm.Indexes().Header(i);
    if ((index.Options & wanted) == 0) continue;
    const auto n = static_cast<std::int32_t>(index.Fields.size());
    const std::int32_t position = SearchIndexOrder(buffer, i, n, true, true);
    if (position < 0) continue;
    if (post && isNew && n == 1 && index.Fields.front() < 0) {
      const std::int32_t next =
          static_cast<std::int32_t>(static_cast<std::uint32_t>(dm.TableHeader().LastAutoInc) + 1u);
      std::memcpy(buffer + dm.Geometry().RecordDataSize, &next, 4);
      continue;
    }
    const std::int32_t found = RecordIdOf(dm.GetRecordBuffer(dm.Indexes().Order(i).Item(position)));
    if (!isNew && found == RecordIdOf(buffer)) continue;
    throw ds::EDatabaseError(std::string("TUlvoDataSet.") + (post ? "InternalPost" : "InternalAddRecord") +
                             " - key violation.\r\nTable name = " + Quoted(tableName_) +
                             ".\r\nUnique index name = " + Quoted(index.Name) + ".");
  }
}

// --- Visibility ----------------------------------------------------------------------------

bool TUlvoDataset::IsFilterActive() const { return Filtered() && !rtl::Trim(Filter()).empty(); }

bool TUlvoDataset::IsRecordListRestricted() {
  return IsMasterLinkActive() || Filtered() || rangeActive_ || sqlFilter_ != nullptr || maxRows_ != -1;
}

bool TUlvoDataset::IsRecordVisible(const std::uint8_t* buffer, bool withEvent) {
  return IsRecordVisible(buffer, withEvent, -1);
}

bool TUlvoDataset::IsRecordVisible(const std::uint8_t* buffer, bool withEvent, std::int32_t recNo) {
  TSessionLock lock(GetSession());
  if (IsMasterLinkActive()) {
    TSearchParser& range = RangeParser();
    if (range.CompiledCount() == 0) PrepareMasterRange(masterLink_->Fields());
    if (!range.MatchRecord(buffer)) return false;
  }
  if (rangeActive_ && keyBuffers_.size() >= 3) {
    const TKeyBuffer& start = keyBuffers_[1];
    const TKeyBuffer& end = keyBuffers_[2];
    if (CompareKeys(buffer, start.Record.data(), start.FieldCount, currentIndex_) < 0) return false;
    if (CompareKeys(buffer, end.Record.data(), end.FieldCount, currentIndex_) > 0) return false;
  }
  if (IsFilterActive()) {
    TSearchParser& parser = FilterParser();
    if (parser.Text() != Filter() || parser.CompiledCount() == 0) {
      parser.SetOptions(FilterOptionsByte());
      parser.Prepare(Filter());
    }
    if (!parser.MatchRecord(buffer)) return false;
  }
  if (sqlFilter_ != nullptr) {
    // The expression reads the record under test: through the dataset's
    // field reads (the current buffer meanwhile) or by its physical number
    // (EvaluatingRecNo), as in a rebuild.
    if (recNo < 0) {
      const std::int32_t position = SearchIndexOrder(buffer, 0, 1, true, true);
      if (position >= 0) recNo = dataManager_->Indexes().Order(0).Item(position);
    }
    struct TRestore {
      TUlvoDataset& dataset;
      std::int32_t recNo;
      std::uint8_t* buffer;
      ~TRestore() {
        dataset.evaluatingRecNo_ = recNo;
        dataset.evaluatingBuffer_ = buffer;
      }
    } restore{*this, evaluatingRecNo_, evaluatingBuffer_};
    evaluatingRecNo_ = recNo;
    evaluatingBuffer_ = const_cast<std::uint8_t*>(buffer);
    if (!SqlFilterAccepts(1071)) return false;
  }
  if (withEvent && Filtered() && OnFilterRecord) return DoFilterRecord(const_cast<std::uint8_t*>(buffer));
  return true;
}

std::int32_t TUlvoDataset::CompareInVisibleOrder(const std::uint8_t* a, const std::uint8_t* b) {
  if (const std::int32_t r = CompareKeysTolerant(a, b, currentIndex_); r != 0) return r;
  const auto idA = static_cast<std::uint32_t>(RecordIdOf(a));
  const auto idB = static_cast<std::uint32_t>(RecordIdOf(b));
  return idA < idB ? -1 : (idA > idB ? 1 : 0);
}

bool TUlvoDataset::KeepsVisiblePlace(const std::uint8_t* buffer, std::int32_t position) {
  TUlvoDataManager& dm = *dataManager_;
  const auto at = static_cast<std::size_t>(position);
  if (position > 0) {
    const TRecordPin pin = dm.RecordCache().PinRecord(Visible()[at - 1]);
    if (CompareInVisibleOrder(buffer, pin.Data()) <= 0) return false;
  }
  if (position + 1 < VisibleCount()) {
    const TRecordPin pin = dm.RecordCache().PinRecord(Visible()[at + 1]);
    if (CompareInVisibleOrder(buffer, pin.Data()) > 0) return false;
  }
  return true;
}

std::int32_t TUlvoDataset::VisiblePlaceOf(const std::uint8_t* buffer) {
  TUlvoDataManager& dm = *dataManager_;
  std::int32_t lo = 0, hi = VisibleCount();
  while (lo < hi) {
    const std::int32_t mid = lo + (hi - lo) / 2;
    const TRecordPin pin = dm.RecordCache().PinRecord(Visible()[static_cast<std::size_t>(mid)]);
    if (CompareInVisibleOrder(buffer, pin.Data()) > 0) {
      lo = mid + 1;
    } else {
      hi = mid;
    }
  }
  return lo;
}

// --- The visible records in step -----------------------------------------------------------

void TUlvoDataset::AppendRecordInOrder(const std::uint8_t* buffer) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  Visible();  // a deferred list is copied before the order takes the record
  TUlvoDataManager& dm = *dataManager_;
  std::int32_t p = dm.AppendRecord(buffer, currentIndex_);
  const std::int32_t recNo = dm.TableHeader().RecordCount - 1;
  if (IsRecordListRestricted()) {
    if (IsRecordVisible(buffer, false, recNo)) {
      const std::int32_t at = VisibleCount() == 0 ? 0 : VisiblePlaceOf(buffer);
      Visible().insert(Visible().begin() + at, recNo);
      currentPos_ = at;
    }
  } else {
    p = std::clamp(p, 0, VisibleCount());
    Visible().insert(Visible().begin() + p, recNo);
    currentPos_ = p;
  }
  findMatchesStale_ = true;
}

void TUlvoDataset::ModifyRecordInOrder(const std::uint8_t* buffer) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (currentPos_ < 0 || currentPos_ >= VisibleCount()) ds::DatabaseError(ds::msg::SRecordNotFound, this);
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t from = currentPos_;
  const std::int32_t recNo = Visible()[static_cast<std::size_t>(from)];
  const std::int32_t p = dm.ModifyRecord(buffer, currentIndex_, recNo);
  if (IsRecordListRestricted()) {
    const bool visible = IsRecordVisible(buffer, false, recNo);
    if (visible && KeepsVisiblePlace(buffer, from)) {
      findMatchesStale_ = true;
      return;  // still passes and keeps its place: the entry stays put
    }
    Visible().erase(Visible().begin() + from);
    if (visible) {
      // Placed among the others, which are in order once its entry has left.
      const std::int32_t at = VisiblePlaceOf(buffer);
      Visible().insert(Visible().begin() + at, recNo);
      currentPos_ = at;
    } else if (currentPos_ >= VisibleCount()) {
      --currentPos_;
    }
  } else if (p != from && p != from + 1) {
    // p is an insertion point counted with the old entry present.
    const std::int32_t to = std::clamp(p > from ? p - 1 : p, 0, VisibleCount() - 1);
    Visible().erase(Visible().begin() + from);
    Visible().insert(Visible().begin() + to, recNo);
    currentPos_ = to;
  }
  findMatchesStale_ = true;
}

void TUlvoDataset::DeleteRecordInOrder() {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  if (currentPos_ < 0 || currentPos_ >= VisibleCount()) ds::DatabaseError(ds::msg::SRecordNotFound, this);
  TUlvoDataManager& dm = *dataManager_;
  const std::int32_t item = Visible()[static_cast<std::size_t>(currentPos_)];
  const std::int32_t last = dm.TableHeader().RecordCount - 1;
  const bool restricted = IsRecordListRestricted();
  bool lastVisible = true;
  std::int32_t idx = -1;
  if (restricted && item < last) {
    {
      const TRecordPin pin = dm.RecordCache().PinRecord(last);
      lastVisible = IsRecordVisible(pin.Data(), false, last);
    }
    if (lastVisible) idx = PhysRecNoToPosition(last);
  }
  const std::int32_t b = dm.dnDeleteRecord(currentIndex_, item);
  if (item < last) {
    // The last record took number item; positions still count the deleted entry.
    if (!restricted && b >= 0 && b < VisibleCount()) {
      Visible()[static_cast<std::size_t>(b)] = item;
    } else if (restricted && idx >= 0) {
      Visible()[static_cast<std::size_t>(idx)] = item;
    }
  }
  Visible().erase(Visible().begin() + currentPos_);
  if (Visible().empty()) {
    currentPos_ = -1;
  } else {
    currentPos_ = std::min(currentPos_, VisibleCount() - 1);
  }
  findMatchesStale_ = true;
}

// --- BLOB values of a post ---------------------------------------------------------------------

void TUlvoDataset::WriteBlobCacheTo(std::uint8_t* buffer, std::int32_t recNo) {
  for (std::size_t i = 0; i < blobCache_.size(); ++i) {
    TBlobCacheSlot& slot = blobCache_[i];
    if (!slot.Stream) continue;
    TByteStreamAdapter stream(*slot.Stream);
    dataManager_->WriteBLOBValue(&stream, static_cast<std::int32_t>(i), recNo);
    SetFieldNull(buffer, static_cast<std::int32_t>(i), slot.Stream->Size() == 0);
  }
}

// --- Framework hooks ---------------------------------------------------------------------------

void TUlvoDataset::InternalInsert() {
  TSessionLock lock(GetSession());
  // The new record starts without BLOB values: none read from another record goes with it.
  FreeBlobCache();
  appendingFlag_ = true;
  // A direct insert left open (one posted by the framework's Post) ends here.
  if (directInsert_) {
    directInsert_ = false;
    FreeRecordBuffer(tempBuffer_);
  }
}

void TUlvoDataset::InternalCancel() {
  TSessionLock lock(GetSession());
  FreeBlobCache();
  // A cancelled insert ends here: a later post of an edit must not write its
  // BLOB values to the number a new record would get.
  appendingFlag_ = false;
  if (directInsert_) {
    directInsert_ = false;
    FreeRecordBuffer(tempBuffer_);
  }
}

void TUlvoDataset::BeginDirectInsert() {
  TSessionLock lock(GetSession());
  CheckActive();
  FreeRecordBuffer(tempBuffer_);
  tempBuffer_ = AllocRecordBuffer();
  // A new record: every field null and the next record id, as Insert gives.
  InternalInitRecord(tempBuffer_.data());
  FreeBlobCache();
  appendingFlag_ = true;
  directInsert_ = true;
  SetState(ds::dsInsert);
}

void TUlvoDataset::PostDirectInsert() {
  TSessionLock lock(GetSession());
  if (!directInsert_) return;
  // A failed post leaves the direct insert open, as a failed Post leaves an insert.
  InternalPost();
  directInsert_ = false;
  FreeRecordBuffer(tempBuffer_);
  SetState(ds::dsBrowse);
}

void TUlvoDataset::InternalAddRecord(ds::TRecordBuffer buffer, bool) {
  TSessionLock lock(GetSession());
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.InternalAddRecord - 0 pointer to Buffer.");
  if (readOnly_) throw rtl::Exception("Error in TUlvoDataSet.InternalAddRecord - table is read only.");
  CheckTableOpen("InternalAddRecord");
  RefreshIfChanged();
  CheckRequiredFields(buffer);
  CheckUniqueKeys(buffer, false);
  TUlvoDataManager& dm = *dataManager_;
  dm.DisableAutoSave();
  TStorageChange change(dm, AnyBlobValue(blobCache_));
  try {
    const std::int32_t recNo = dm.TableHeader().RecordCount;
    if (dm.HasBLOBs()) {
      dm.dnAddBLOBRecord();
      try {
        AppendRecordInOrder(buffer);
      } catch (...) {
        // The BLOB row of a record that was not appended goes again.
        if (dm.TableHeader().RecordCount == recNo) dm.DeleteBLOBRecord(recNo);
        throw;
      }
    } else {
      AppendRecordInOrder(buffer);
    }
    lastBookmark_ = RecordIdOf(buffer);
    if (dm.HasBLOBs()) {
      WriteBlobCacheTo(buffer, recNo);
      FreeBlobCache();
    }
  } catch (...) {
    ResumeSaving(dm, true, change.Made(dm));
    throw;
  }
  ResumeSaving(dm, false);
  changeStamp_ = dm.TableHeader().ChangeCounter;
  ForgetUnreachableBookmark();
}

void TUlvoDataset::InternalPost() {
  TSessionLock lock(GetSession());
  if (!directInsert_) ds::TDataSet::CheckRequiredFields();
  if (readOnly_) throw rtl::Exception("Error in TUlvoDataSet.InternalPost - table is read only.");
  if (!tableOpen_ || dataManager_ == nullptr)
    throw rtl::Exception("Error in TUlvoDataSet.InternalPost - table is not open.");
  if (State() != ds::dsEdit && State() != ds::dsInsert)
    throw rtl::Exception("Error in TUlvoDataSet.InternalPost - invalid state.");
  std::uint8_t* buffer = GetActiveRecordBuffer();
  if (buffer == nullptr) throw rtl::Exception("Error in TUlvoDataSet.InternalPost - 0 pointer to buffer.");
  RefreshIfChanged();
  currentPos_ = VisibleCount() == 0 ? -1 : std::clamp(currentPos_, 0, VisibleCount() - 1);
  CheckRequiredFields(buffer);
  CheckUniqueKeys(buffer, true);

  TUlvoDataManager& dm = *dataManager_;
  dm.DisableAutoSave();
  lastBookmark_ = RecordIdOf(buffer);
  TStorageChange change(dm, AnyBlobValue(blobCache_));
  try {
    if (State() == ds::dsInsert) {
      const std::int32_t recNo = dm.TableHeader().RecordCount;
      if (dm.HasBLOBs()) {
        dm.dnAddBLOBRecord();
        try {
          WriteBlobCacheTo(buffer, recNo);
          AppendRecordInOrder(buffer);
          FreeBlobCache();
        } catch (...) {
          if (dm.TableHeader().RecordCount == recNo) dm.DeleteBLOBRecord(recNo);
          throw;
        }
      } else {
        AppendRecordInOrder(buffer);
      }
    } else {
      // Found by the id it had when the edit began: a post may change it.
      std::uint8_t edited[4];
      GetBookmarkData(buffer, edited);
      std::int32_t editedId = 0;
      std::memcpy(&editedId, edited, 4);
      const std::int32_t position = FindRecordByID(editedId);
      if (position < 0) ds::DatabaseError(ds::msg::SRecordNotFound, this);
      currentPos_ = position;
      if (dm.HasBLOBs()) WriteBlobCacheTo(buffer, Visible()[static_cast<std::size_t>(position)]);
      ModifyRecordInOrder(buffer);
      FreeBlobCache();
    }
  } catch (...) {
    ResumeSaving(dm, true, change.Made(dm));
    throw;
  }
  ResumeSaving(dm, false);
  appendingFlag_ = false;
  changeStamp_ = dm.TableHeader().ChangeCounter;
  ForgetUnreachableBookmark();
}

void TUlvoDataset::ForgetUnreachableBookmark() {
  // The fetch that follows a post finds nothing to re-find the record in
  // and would keep the id for a later First or Last, which then started
  // from that record once it is visible again.
  if (VisibleCount() == 0) lastBookmark_ = -1;
}

void TUlvoDataset::InternalDelete() {
  TSessionLock lock(GetSession());
  if (readOnly_) throw rtl::Exception("Error in TUlvoDataSet.InternalDelete - table is read only.");
  if (!tableOpen_ || dataManager_ == nullptr)
    throw rtl::Exception("Error in TUlvoDataSet.InternalDelete - table is not open.");
  RefreshIfChanged();
  if (VisibleCount() == 0) throw rtl::Exception("Error in TUlvoDataSet.InternalDelete - no records in table.");
  if (currentPos_ < 0 || currentPos_ >= VisibleCount()) ds::DatabaseError(ds::msg::SRecordNotFound, this);
  TUlvoDataManager& dm = *dataManager_;
  dm.DisableAutoSave();
  // A BLOB table's delete starts by dropping the record's BLOB row.
  TStorageChange change(dm, dm.HasBLOBs());
  try {
    if (dm.HasBLOBs()) {
      FreeBlobCache();
      dm.DeleteBLOBRecord(Visible()[static_cast<std::size_t>(currentPos_)]);
    }
    DeleteRecordInOrder();
  } catch (...) {
    ResumeSaving(dm, true, change.Made(dm));
    throw;
  }
  ResumeSaving(dm, false);
  changeStamp_ = dm.TableHeader().ChangeCounter;
  if (ActiveBuffer() != nullptr) RefreshActiveRecord();
}

void TUlvoDataset::InternalRefresh() {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || !Active()) return;
  DataEvent(ds::deDataSetChange);
  RebuildRecordList();
}

}  // namespace db
