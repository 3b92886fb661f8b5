// BLOB values of a dataset's current record. BLOB fields keep nothing in
// the record: the dataset holds one memory stream per storage field (the
// BLOB cache, TBlobCacheSlot) for the record it stands on, and the
// framework's fields reach a slot through a short-lived TUlvoBlobStream.
// The slot streams belong to the dataset and outlive the wrappers; posting
// a record writes them to the table's BLOB files.
#pragma once

#include <cstdint>
#include <memory>

#include "dataset/db_common.h"
#include "dataset/stream.h"
#include "db/storage/files/byte_stream.h"

namespace ds {
class TField;
}

namespace db {

class TUlvoDataset;

// One slot of the BLOB cache: the cached value (none until first used) and
// the mode it was last opened with.
struct TBlobCacheSlot {
  std::unique_ptr<ds::TStringStream> Stream;
  ds::TBlobStreamMode Mode = ds::bmRead;
};

// The framework's view of one BLOB field of the dataset's current record.
// Made without a current record it stays unopened: it reads and seeks
// nothing and writes nothing (a write still marks it modified).
class TUlvoBlobStream : public ds::TStream {
 public:
  // The stream of a field of dataset. A mode other than read on a
  // read-only dataset raises; a write-mode stream empties the cached value
  // at once.
  TUlvoBlobStream(TUlvoDataset& dataset, ds::TField& field, ds::TBlobStreamMode mode);
  // A modified stream sends the field-change event; then the dataset sets
  // the field's null bit from the cached value (CloseBlob).
  ~TUlvoBlobStream() override;
  TUlvoBlobStream(const TUlvoBlobStream&) = delete;
  TUlvoBlobStream& operator=(const TUlvoBlobStream&) = delete;

  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Raises "Error in TUlvoBlobStream.Write - blob stream is read only!" in read mode.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  std::int64_t Seek(std::int64_t offset, ds::TSeekOrigin origin) override;
  std::int64_t Size() override;
  // Cuts or grows the cached value; refused like Write in read mode.
  void SetSize(std::int64_t size) override;
  // Cuts the value at the current position.
  void Truncate();

  bool Modified() const { return modified_; }
  bool Opened() const { return opened_; }

 private:
  TUlvoDataset* dataset_;
  ds::TField* field_;
  ds::TBlobStreamMode mode_;
  ds::TStream* inner_ = nullptr;  // a slot stream of the dataset's BLOB cache
  bool modified_ = false;
  bool opened_ = false;
};

// The storage's byte-stream interface over a framework stream, so the
// table's BLOB calls read into and write from cache slots directly.
class TByteStreamAdapter : public TByteStream {
 public:
  explicit TByteStreamAdapter(ds::TStream& stream) : stream_(&stream) {}
  std::int64_t Size() const override { return stream_->Size(); }
  std::int64_t Position() const override { return stream_->Seek(0, ds::soCurrent); }
  void SetPosition(std::int64_t position) override { stream_->Seek(position, ds::soBeginning); }
  std::int64_t Read(void* buffer, std::int64_t count) override { return stream_->Read(buffer, count); }
  std::int64_t Write(const void* buffer, std::int64_t count) override { return stream_->Write(buffer, count); }
  void SetSize(std::int64_t size) override { stream_->SetSize(size); }

 private:
  ds::TStream* stream_;
};

}  // namespace db
