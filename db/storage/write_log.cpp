// The write log and its buffer list (see write_log.h).
#include "db/storage/write_log.h"

#include <algorithm>
#include <string>

#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

std::int64_t Now() { return State().MillisecondClock(); }

// Grows the vector's room to the capacity the growth rule chose; room is
// given back when the vector is emptied.
template <typename T>
void Reserve(std::vector<T>& v, std::int32_t capacity) {
  const auto size = static_cast<std::size_t>(capacity);
  if (size > v.capacity()) v.reserve(size);
}

}  // namespace

TdnBuffersArray::TdnBuffersArray() : growth_(1000, 100, 10000, 10, 10) {}

std::int32_t TdnBuffersArray::Add(std::vector<std::uint8_t> buffer) {
  Reserve(buffers_, growth_.CapacityFor(Count(), Count() + 1));
  totalBytes_ += static_cast<std::int64_t>(buffer.size());
  buffers_.push_back(std::move(buffer));
  return Count() - 1;
}

void TdnBuffersArray::SetCount(std::int32_t n) {
  DN_ASSERT(n >= 0 && n <= Count());
  Reserve(buffers_, growth_.CapacityFor(Count(), n));
  if (n == 0) {
    std::vector<std::vector<std::uint8_t>>().swap(buffers_);
    totalBytes_ = 0;
    return;
  }
  while (Count() > n) {
    totalBytes_ -= static_cast<std::int64_t>(buffers_.back().size());
    buffers_.pop_back();
  }
}

TdnBufferLogArray::TdnBufferLogArray(TRecordTable& table, TAbstractFile* blobFile, std::int32_t blockSize,
                                     std::int32_t initialCount)
    : table_(table), blobFile_(blobFile), blockSize_(blockSize), growth_(1000, 1000, 10000, 100, 100) {
  const std::uint64_t available = State().AvailableMemory();
  maxBytes_ = static_cast<std::int64_t>(std::min<std::uint64_t>(available / 20 + 1, kMaxBytesCap));
  // Room only: an entry without a buffer has nothing to write.
  if (initialCount > 0) Reserve(entries_, growth_.CapacityFor(0, initialCount));
}

void TdnBufferLogArray::AddEntry(std::uint8_t kind, std::vector<std::uint8_t> data, std::int32_t recNo,
                                 const BLOBExtent* extents, std::int32_t extentCount) {
  TLogEntry entry;
  entry.Tick = Now();
  entry.RecNo = recNo;
  entry.Kind = kind;
  if (kind == kLogRecord) {
    if (table_.EncodeRecord) table_.EncodeRecord(data.data(), recNo);
  } else if (extentCount > 0) {
    entry.Extents.AppendParts(extents, extentCount);
  }
  Reserve(entries_, growth_.CapacityFor(Count(), Count() + 1));
  entry.BufferNo = bufferList_.Add(std::move(data));
  entries_.push_back(std::move(entry));
  if (kind == kLogRecord) newest_[recNo] = Count() - 1;
}

const std::uint8_t* TdnBufferLogArray::FindRecord(std::int32_t recNo) const {
  const auto it = newest_.find(recNo);
  if (it == newest_.end()) return nullptr;
  return bufferList_.Buffer(entries_[static_cast<std::size_t>(it->second)].BufferNo).data();
}

bool TdnBufferLogArray::IsDue() const {
  if (entries_.empty()) return false;
  // Unsigned age: a clock that went back counts as very old.
  const auto age = static_cast<std::uint64_t>(Now() - entries_.front().Tick);
  return bufferList_.TotalBytes() >= maxBytes_ || Count() >= kMaxEntries ||
         age > static_cast<std::uint64_t>(kMaxAge);
}

bool TdnBufferLogArray::FlushIfDue() {
  if (!IsDue()) return false;
  FlushBuffers();
  return true;
}

void TdnBufferLogArray::WriteAt(TAbstractFile& file, std::int64_t offset, const std::uint8_t* data,
                                std::int64_t count, const char* what) {
  if (file.GetPosition() != offset) file.SetPosition(offset);
  const std::int64_t written = count > 0 ? file.Write(data, count) : 0;
  if (written != count) {
    throw rtl::Exception(std::string("TdnBufferLogArray.FlushBuffers - error writing data to ") + what +
                         ", xx = " + std::to_string(written) + ", bc = " + std::to_string(count));
  }
}

void TdnBufferLogArray::FlushBuffers() {
  for (const TLogEntry& entry : entries_) {
    const std::vector<std::uint8_t>& data = bufferList_.Buffer(entry.BufferNo);
    if (entry.Kind == kLogRecord) {
      const auto size = static_cast<std::int64_t>(data.size());
      WriteAt(*table_.DataFile, table_.DataStart + entry.RecNo * size, data.data(), size, "data file");
      continue;
    }
    std::int64_t done = 0;
    for (std::int32_t i = 0; i < entry.Extents.Count(); ++i) {
      const BLOBExtent& extent = entry.Extents[i];
      const std::int64_t expected = std::int64_t{extent.BlockCount} * blockSize_;
      // Data shorter than its extents is written as far as it goes and
      // reported like a short write.
      const std::int64_t available = std::min(expected, static_cast<std::int64_t>(data.size()) - done);
      if (available < expected) {
        WriteAt(*blobFile_, std::int64_t{extent.FirstBlock} * blockSize_, data.data() + done, available,
                "blob file");
        throw rtl::Exception("TdnBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                             std::to_string(available) + ", bc = " + std::to_string(expected));
      }
      WriteAt(*blobFile_, std::int64_t{extent.FirstBlock} * blockSize_, data.data() + done, expected, "blob file");
      done += expected;
    }
  }
  growth_.CapacityFor(Count(), 0);
  std::vector<TLogEntry>().swap(entries_);
  newest_.clear();
  bufferList_.SetCount(0);
}

}  // namespace db
