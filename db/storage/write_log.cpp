// The write log and its buffer list (see write_log.h).
#include "db/storage/write_log.h"

#include <algorithm>
#include <string>

#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

std::int64_t Now() { return State().MillisecondClock(); }

// Room for the initial count. Later the growth rule only reports Capacity
// and the vectors grow geometrically: reserving each step exactly moved
// every entry again and again. Room is given back when the log is emptied.
template <typename T>
void Reserve(std::vector<T>& v, std::int32_t capacity) {
  const auto size = static_cast<std::size_t>(capacity);
  if (size > v.capacity()) v.reserve(size);
}

// Records that go to the file in one write instead of one each: adjacent
// entries for consecutive record numbers. Shorter runs are written record
// by record (little to gain); a run stops at about kMaxRunBytes.
constexpr std::size_t kMinRunRecords = 4;
constexpr std::size_t kMaxRunBytes = std::size_t{1} << 20;

}  // namespace

TdnBuffersArray::TdnBuffersArray() : growth_(1000, 100, 10000, 10, 10) {}

std::int32_t TdnBuffersArray::Add(std::vector<std::uint8_t> buffer) {
  growth_.CapacityFor(Count(), Count() + 1);
  totalBytes_ += static_cast<std::int64_t>(buffer.size());
  buffers_.push_back(std::move(buffer));
  return Count() - 1;
}

void TdnBuffersArray::SetCount(std::int32_t n) {
  DN_ASSERT(n >= 0 && n <= Count());
  growth_.CapacityFor(Count(), n);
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
  growth_.CapacityFor(Count(), Count() + 1);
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

std::size_t TdnBufferLogArray::RecordRunEnd(std::size_t first) const {
  const TLogEntry& head = entries_[first];
  const std::size_t size = bufferList_.Buffer(head.BufferNo).size();
  std::size_t end = first + 1;
  if (size == 0) return end;
  while (end < entries_.size() && (end - first) * size < kMaxRunBytes) {
    const TLogEntry& next = entries_[end];
    if (next.Kind != kLogRecord || bufferList_.Buffer(next.BufferNo).size() != size ||
        std::int64_t{next.RecNo} != std::int64_t{head.RecNo} + static_cast<std::int64_t>(end - first))
      break;
    ++end;
  }
  return end;
}

void TdnBufferLogArray::WriteRecordRun(std::size_t first, std::size_t end) {
  const std::int64_t size = static_cast<std::int64_t>(bufferList_.Buffer(entries_[first].BufferNo).size());
  std::vector<std::uint8_t> run;
  run.reserve(static_cast<std::size_t>(size) * (end - first));
  for (std::size_t i = first; i < end; ++i) {
    const std::vector<std::uint8_t>& data = bufferList_.Buffer(entries_[i].BufferNo);
    run.insert(run.end(), data.begin(), data.end());
  }
  TAbstractFile& file = *table_.DataFile;
  const std::int64_t offset = table_.DataStart + entries_[first].RecNo * size;
  if (file.GetPosition() != offset) file.SetPosition(offset);
  const auto count = static_cast<std::int64_t>(run.size());
  const std::int64_t written = file.Write(run.data(), count);
  if (written == count) return;
  // Reported as the record-by-record writes would have been: the first
  // record not written whole, and how much of it was.
  const std::int64_t whole = written > 0 ? written / size : 0;
  const std::int64_t part = written < 0 ? written : written - whole * size;
  throw rtl::Exception("TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = " +
                       std::to_string(part) + ", bc = " + std::to_string(size));
}

void TdnBufferLogArray::FlushBuffers() {
  for (std::size_t index = 0; index < entries_.size(); ++index) {
    const TLogEntry& entry = entries_[index];
    const std::vector<std::uint8_t>& data = bufferList_.Buffer(entry.BufferNo);
    if (entry.Kind == kLogRecord) {
      if (const std::size_t end = RecordRunEnd(index); end - index >= kMinRunRecords) {
        WriteRecordRun(index, end);
        index = end - 1;
        continue;
      }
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
