// Key buffers and key ranges of TUlvoDataset. Four buffers live while the
// cursor is open: 0 the lookup key of GotoKey, 1 and 2 the range start and
// end, 3 a spare copy. Each is a record buffer in the table's layout with
// a small header (Modified, Exclusive, FieldCount), so the framework's field
// writes in dsSetKey land in it unchanged (GetActiveRecordBuffer hands out
// the buffer being edited) and the key compares with stored records by the
// index comparison. A range is the pair 1/2 applied to the visible-record
// list (KeyRangeBounds in record_list.cpp, the check in IsRecordVisible).
#include <algorithm>

#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/search/search_parser.h"
#include "rtl/station_assert.h"

namespace db {

void TUlvoDataset::AllocKeyBuffers() {
  STATION_ASSERT(SessionLockHeld());  // L2
  try {
    keyBuffers_.assign(kKeyBufferCount, TKeyBuffer{});
    for (TKeyBuffer& key : keyBuffers_) InitKeyBuffer(key);
  } catch (...) {
    keyBuffers_.clear();
    throw;
  }
  keyEditIndex_ = -1;
  rangeActive_ = false;
}

void TUlvoDataset::FreeKeyBuffers() {
  STATION_ASSERT(SessionLockHeld());  // L2
  keyBuffers_.clear();
  keyEditIndex_ = -1;
  // The find condition and its matches name this table's field and record numbers.
  keyParser_.reset();
  keyTable_.reset();
  findMatches_.clear();
  findMatchPos_ = -1;
  findMatchesStale_ = false;
}

void TUlvoDataset::InitKeyBuffer(TKeyBuffer& buffer) {
  TSessionLock lock(GetSession());
  buffer.Modified = 0;
  buffer.Exclusive = 0;
  buffer.Record.assign(static_cast<std::size_t>(std::max(recordSize_, StoredRecordSize())), 0);
  InternalInitRecord(buffer.Record.data());
  buffer.FieldCount = CurrentIndexFieldCount();
}

TKeyBuffer* TUlvoDataset::KeyBuffers(std::int32_t index) {
  TSessionLock lock(GetSession());
  if (index < 0 || index >= static_cast<std::int32_t>(keyBuffers_.size())) return nullptr;
  return &keyBuffers_[static_cast<std::size_t>(index)];
}

std::uint8_t* TUlvoDataset::KeyEditRecord() {
  TKeyBuffer* key = KeyBuffers(keyEditIndex_);
  return key != nullptr && !key->Record.empty() ? key->Record.data() : nullptr;
}

void TUlvoDataset::EditKeyBuffer(std::int32_t index, bool clear) {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  CheckTableOpen("EditKeyBuffer");
  TKeyBuffer* key = KeyBuffers(index);
  if (key == nullptr) return;
  keyEditIndex_ = index;
  if (clear) InitKeyBuffer(*key);
  SetState(ds::dsSetKey);
  DataEvent(ds::deDataSetChange);
}

void TUlvoDataset::Post() {
  TSessionLock lock(GetSession());
  ds::TDataSet::Post();
  if (State() == ds::dsSetKey) EndKeyEdit();
}

void TUlvoDataset::EndKeyEdit() {
  TSessionLock lock(GetSession());
  DataEvent(ds::deCheckBrowseMode);
  // Read before the state change, which clears the framework's flag.
  if (TKeyBuffer* key = KeyBuffers(keyEditIndex_)) key->Modified = Modified() ? 1 : 0;
  SetState(ds::dsBrowse);
  DataEvent(ds::deDataSetChange);
}

void TUlvoDataset::ApplyRange() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  SetState(ds::dsBrowse);
  ActivateRange();
  First();
}

void TUlvoDataset::CancelRange() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  SetState(ds::dsBrowse);
  UpdateCursorPos();
  DeactivateRange();
  Resync({});
}

void TUlvoDataset::ActivateRange() {
  TSessionLock lock(GetSession());
  rangeActive_ = true;
  RebuildRecordList();
  if (Active()) {
    RefreshActiveRecord();
    Refresh();
  }
}

void TUlvoDataset::DeactivateRange() {
  TSessionLock lock(GetSession());
  rangeActive_ = false;
  RebuildRecordList();
  if (Active()) {
    RefreshActiveRecord();
    Refresh();
  }
}

}  // namespace db
