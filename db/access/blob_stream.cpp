// BLOB values of a TUlvoDataset: the BLOB cache (one memory stream per
// storage field for the current record), its loading from and writing to
// the table's BLOB files, and TUlvoBlobStream, the wrapper the framework's
// fields read and write through. In browse state every access reloads the
// stored value; in edit and insert state the cached value is what the user
// wrote and stays until the record is posted or given up. A value that
// fails to load leaves no stream in its slot, so a post never writes back
// a partial value.
#include "db/access/blob_stream.h"

#include <exception>

#include "dataset/field.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

// --- TUlvoBlobStream ------------------------------------------------------------

TUlvoBlobStream::TUlvoBlobStream(TUlvoDataset& dataset, ds::TField& field, ds::TBlobStreamMode mode)
    : dataset_(&dataset), field_(&field), mode_(mode) {
  TSessionLock lock(dataset.GetSession());
  if (mode != ds::bmRead && dataset.ReadOnly())
    throw rtl::Exception("Error in TUlvoBlobStream.Create - Dataset is read only!");
  if (dataset.GetActiveRecordBuffer() == nullptr) return;
  // The field is looked up again by name, so the slot is chosen from the dataset's own field
  // object rather than from the one passed in.
  inner_ = dataset.InternalCreateBLOBStream(dataset.FieldByName(field.FieldName()), mode);
  opened_ = inner_ != nullptr;
  if (opened_ && mode == ds::bmWrite) inner_->SetSize(0);
}

TUlvoBlobStream::~TUlvoBlobStream() {
  if (!opened_) return;
  try {
    TSessionLock lock(dataset_->GetSession());
    if (modified_) dataset_->DataEvent(ds::deFieldChange, field_);
    dataset_->CloseBlob(*field_);
  } catch (const std::exception& e) {
    // A destructor cannot raise: the failure goes to the error-notice hook.
    NotifyError(e.what());
  }
}

std::int64_t TUlvoBlobStream::Read(void* buffer, std::int64_t count) {
  return opened_ ? inner_->Read(buffer, count) : 0;
}

std::int64_t TUlvoBlobStream::Write(const void* buffer, std::int64_t count) {
  if (mode_ == ds::bmRead) throw rtl::Exception("Error in TUlvoBlobStream.Write - blob stream is read only!");
  const std::int64_t written = opened_ ? inner_->Write(buffer, count) : 0;
  modified_ = true;
  return written;
}

std::int64_t TUlvoBlobStream::Seek(std::int64_t offset, ds::TSeekOrigin origin) {
  return opened_ ? inner_->Seek(offset, origin) : 0;
}

std::int64_t TUlvoBlobStream::Size() { return opened_ ? inner_->Size() : 0; }

void TUlvoBlobStream::SetSize(std::int64_t size) {
  if (mode_ == ds::bmRead) throw rtl::Exception("Error in TUlvoBlobStream.Write - blob stream is read only!");
  if (opened_) inner_->SetSize(size);
  modified_ = true;
}

// The current position becomes the new size: at position 10 of a 40-byte value, 10 bytes remain.
// In read mode SetSize raises and nothing is cut.
void TUlvoBlobStream::Truncate() { SetSize(Seek(0, ds::soCurrent)); }

// --- the dataset's BLOB cache ------------------------------------------------

std::unique_ptr<ds::TStream> TUlvoDataset::CreateBlobStream(ds::TField& field, ds::TBlobStreamMode mode) {
  TSessionLock lock(GetSession());
  if (mode != ds::bmRead && readOnly_)
    throw rtl::Exception("Error in TUlvoDataset.CreateBlobStream - Dataset is read only!");
  return std::make_unique<TUlvoBlobStream>(*this, field, mode);
}

void TUlvoDataset::CloseBlob(ds::TField& field) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || !dataManager_) return;
  std::uint8_t* record = GetActiveRecordBuffer();
  const std::int32_t slot = BlobSlotIndex(field);
  if (record == nullptr || slot < 0) return;
  const TBlobCacheSlot& cached = blobCache_[static_cast<std::size_t>(slot)];
  // An empty value counts as null. A slot without a stream was not opened for this record, so its
  // null bit stays as it was.
  if (cached.Stream) SetFieldNull(record, slot, cached.Stream->Size() == 0);
}

// Turns the 1-based field number into a storage index, going through the field map when one is
// active: FieldNo 3 becomes 2, and if fieldMap_[2] is 5 the slot is 5. Numbers with no slot, such
// as 0, give -1, which callers must test before indexing the cache.
std::int32_t TUlvoDataset::BlobSlotIndex(const ds::TField& field) const {
  std::int32_t n = field.FieldNo() - 1;
  if (fieldMapActive_ && n >= 0 && n < static_cast<std::int32_t>(fieldMap_.size()))
    n = fieldMap_[static_cast<std::size_t>(n)];
  if (n < 0 || n >= static_cast<std::int32_t>(blobCache_.size())) return -1;
  return n;
}

// The missing record is tested before the closed table, so without a record buffer the caller gets
// nullptr and not an exception. A field without a slot also gives nullptr.
ds::TStream* TUlvoDataset::InternalCreateBLOBStream(ds::TField& field, ds::TBlobStreamMode mode) {
  TSessionLock lock(GetSession());
  if (GetActiveRecordBuffer() == nullptr) return nullptr;
  if (!tableOpen_ || !dataManager_)
    throw rtl::Exception("Error in TUlvoDataSet.InternalCreateBLOBStream - table is not opened.");
  const std::int32_t slot = BlobSlotIndex(field);
  if (slot < 0) return nullptr;
  return OpenBlobSlot(slot, mode);
}

// Picks between the cached value, a reload and an empty stream. Browse state reloads for reading,
// edit and insert keep a stream that exists, and bmWrite starts empty in every state. The pointer
// returned still belongs to the cache.
ds::TStream* TUlvoDataset::OpenBlobSlot(std::int32_t slotNo, ds::TBlobStreamMode mode) {
  // The cache belongs to one record: moving to another releases it.
  const std::int32_t position = FindRecordByID(RecordIdOf(GetActiveRecordBuffer()));
  if (position != currentPos_) {
    currentPos_ = position;
    FreeBlobCache();
  }
  TBlobCacheSlot& slot = blobCache_.at(static_cast<std::size_t>(slotNo));
  const bool editing = State() == ds::dsEdit || State() == ds::dsInsert;
  bool load = false;
  if (slot.Stream) {
    // Outside edit and insert a fresh stream replaces the cached one, so the load below fills an
    // empty stream and no tail of a longer old value can remain.
    if (!editing) slot.Stream = std::make_unique<ds::TStringStream>();
    if (mode == ds::bmWrite)
      slot.Stream->SetSize(0);
    else
      load = !editing;
  } else {
    slot.Stream = std::make_unique<ds::TStringStream>();
    load = mode != ds::bmWrite;
  }
  if (load) {
    try {
      ReadBLOB(slotNo, false, -1);
    } catch (...) {
      // Dropping the stream matters because WriteAllBLOBs writes every slot that has one.
      blobCache_.at(static_cast<std::size_t>(slotNo)).Stream.reset();
      throw;
    }
  }
  // ReadBLOB may have run RefreshIfChanged, so the slot is indexed afresh instead of through the
  // reference taken before the load.
  TBlobCacheSlot& loaded = blobCache_.at(static_cast<std::size_t>(slotNo));
  if (!loaded.Stream) loaded.Stream = std::make_unique<ds::TStringStream>();
  loaded.Mode = mode;
  // Loading, or an earlier user of the cached stream, can leave the position anywhere; each
  // opening starts at byte 0.
  loaded.Stream->Seek(0, ds::soBeginning);
  return loaded.Stream.get();
}

// Fills a slot from the table. With direct set, recordNumber is the physical record and no refresh
// is done; otherwise recordNumber is ignored, which is why OpenBlobSlot can pass -1, and the
// current position is translated by VisibleAt.
void TUlvoDataset::ReadBLOB(std::int32_t fieldIndex, bool direct, std::int32_t recordNumber) {
  TSessionLock lock(GetSession());
  if (!direct) {
    RefreshIfChanged();
    // A record being inserted has no stored value to fetch, so the slot keeps what it holds.
    if (State() == ds::dsInsert) return;
  }
  if (!dataManager_ || currentPos_ < 0 || currentPos_ >= VisibleCount()) return;
  TBlobCacheSlot& slot = blobCache_.at(static_cast<std::size_t>(fieldIndex));
  if (!slot.Stream) slot.Stream = std::make_unique<ds::TStringStream>();
  const std::int32_t recNo = direct ? recordNumber : VisibleAt(currentPos_);
  TByteStreamAdapter stream(*slot.Stream);
  dataManager_->ReadBLOBValue(&stream, fieldIndex, recNo);
}

void TUlvoDataset::WriteBLOB(std::int32_t fieldIndex) {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  std::uint8_t* record = GetActiveRecordBuffer();
  TBlobCacheSlot& slot = blobCache_.at(static_cast<std::size_t>(fieldIndex));
  if (!dataManager_ || record == nullptr || !slot.Stream) return;
  std::int32_t recNo = 0;
  if (appendingFlag_) {
    // An appended record is not looked up by position; the header's record count serves as its
    // number, so a count of 12 gives recNo 12.
    recNo = dataManager_->TableHeader().RecordCount;
  } else {
    // The position is found from the record id, since physical numbers shift when other records
    // are deleted while ids stay. Failing here raises before anything is written, so no other
    // record's BLOB is overwritten.
    const std::int32_t position = FindRecordByID(RecordIdOf(record));
    if (position < 0 || position >= VisibleCount()) {
      throw rtl::Exception(
          "Error in TUlvoDataSet.dnWriteBLOBValue - error while detecting physical position, tPos = " +
          rtl::IntToStr(position));
    }
    recNo = VisibleAt(position);
  }
  TByteStreamAdapter stream(*slot.Stream);
  dataManager_->WriteBLOBValue(&stream, fieldIndex, recNo);
  SetFieldNull(record, fieldIndex, slot.Stream->Size() == 0);
}

void TUlvoDataset::WriteAllBLOBs() {
  TSessionLock lock(GetSession());
  for (std::size_t i = 0; i < blobCache_.size(); ++i) {
    // Slots that were not opened have no stream and are skipped, which leaves their stored values
    // alone. An opened but empty stream is written, and that makes the field null.
    if (blobCache_[i].Stream) WriteBLOB(static_cast<std::int32_t>(i));
  }
}

// Removes the stored BLOBs of the record in the active buffer, found by id as in WriteBLOB. A
// record that is not visible is passed over silently, and the cache is not touched.
void TUlvoDataset::DeleteBLOBs() {
  TSessionLock lock(GetSession());
  RefreshIfChanged();
  const std::uint8_t* record = GetActiveRecordBuffer();
  if (!dataManager_ || record == nullptr) return;
  const std::int32_t position = FindRecordByID(RecordIdOf(record));
  if (position >= 0 && position < VisibleCount())
    dataManager_->DeleteBLOBRecord(VisibleAt(position));
}

void TUlvoDataset::FreeBlobCache() {
  // Only the streams go; the slots stay, so indexes from BlobSlotIndex remain usable and the next
  // opening loads again.
  for (TBlobCacheSlot& slot : blobCache_) slot.Stream.reset();
}

}  // namespace db
