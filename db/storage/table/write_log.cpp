// The write log and its buffer list (see write_log.h).
#include "db/storage/table/write_log.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>

#include "db/storage/engine_state.h"
#include "rtl/exceptions.h"

namespace db {

namespace {

std::int64_t WriteLogNow() { return State().MillisecondClock(); }

// Room for the initial count. Later the growth rule only reports Capacity
// and the vectors grow geometrically: reserving each step exactly moved
// every entry again and again. Room is given back when the log is emptied.
template <typename T>
void Reserve(std::vector<T>& v, std::int32_t capacity) {
  const auto size = static_cast<std::size_t>(capacity);
  if (size > v.capacity()) v.reserve(size);
}

// A flush writes each record's newest copy in record-number order, in
// spans of one write each: neighbouring numbers join a span, and so do
// numbers apart by at most kMaxGapBytes of unlogged records, whose current
// bytes are read from the file and written back unchanged. A span stops at
// about kMaxRunBytes.
constexpr std::int64_t kMaxGapBytes = 4096;
constexpr std::int64_t kMaxRunBytes = std::int64_t{64} << 10;  // small enough to stay in the CPU caches

}  // namespace

TdnBuffersArray::TdnBuffersArray() : growth_(1000, 100, 10000, 10, 10) {}

std::int32_t TdnBuffersArray::Add(std::span<const std::uint8_t> bytes) {
  growth_.CapacityFor(Count(), Count() + 1);
  if (bytes.size() > chunkRoom_ - chunkUsed_) {
    chunkRoom_ = std::max(kChunkBytes, bytes.size());
    chunks_.push_back(std::make_unique_for_overwrite<std::uint8_t[]>(chunkRoom_));
    chunkUsed_ = 0;
  }
  std::uint8_t* at = chunks_.back().get() + chunkUsed_;
  if (!bytes.empty()) std::memcpy(at, bytes.data(), bytes.size());
  chunkUsed_ += bytes.size();
  totalBytes_ += static_cast<std::int64_t>(bytes.size());
  places_.emplace_back(at, bytes.size());
  return Count() - 1;
}

void TdnBuffersArray::SetCount(std::int32_t n) {
  STATION_ASSERT(n >= 0 && n <= Count());
  growth_.CapacityFor(Count(), n);
  if (n == 0) {
    std::vector<std::span<std::uint8_t>>().swap(places_);
    std::vector<std::unique_ptr<std::uint8_t[]>>().swap(chunks_);
    chunkUsed_ = chunkRoom_ = 0;
    totalBytes_ = 0;
    return;
  }
  // The bytes stay in their chunk until the buffers are dropped.
  while (Count() > n) {
    totalBytes_ -= static_cast<std::int64_t>(places_.back().size());
    places_.pop_back();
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
  entry.Tick = WriteLogNow();
  entry.RecNo = recNo;
  entry.Kind = kind;
  if (kind == kLogRecord) {
    if (table_.EncodeRecord) table_.EncodeRecord(data.data(), recNo);
  } else if (extentCount > 0) {
    entry.Extents.AppendParts(extents, extentCount);
  }
  growth_.CapacityFor(Count(), Count() + 1);
  entry.BufferNo = bufferList_.Add(data);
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
  const auto age = static_cast<std::uint64_t>(WriteLogNow() - entries_.front().Tick);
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

std::vector<TdnBufferLogArray::TRecordWrite> TdnBufferLogArray::NewestRecords() const {
  std::vector<TRecordWrite> records;
  records.reserve(newest_.size());
  for (const auto& [recNo, index] : newest_) {
    const std::span<const std::uint8_t> data = bufferList_.Buffer(entries_[static_cast<std::size_t>(index)].BufferNo);
    records.push_back({recNo, data.data(), static_cast<std::int64_t>(data.size())});
  }
  std::sort(records.begin(), records.end(),
            [](const TRecordWrite& a, const TRecordWrite& b) { return a.RecNo < b.RecNo; });
  return records;
}

void TdnBufferLogArray::WriteBLOBEntries() {
  // Extents that follow each other in the file, in log order, go out as one
  // write of up to kMaxBlobRun bytes: new values take consecutive blocks, and
  // a write into a container file also rewrites the file's directory entry.
  constexpr std::int64_t kMaxBlobRun = std::int64_t{1} << 20;
  std::vector<std::uint8_t> run;
  std::int64_t runStart = 0;
  const auto writeRun = [&] {
    if (!run.empty()) WriteAt(*blobFile_, runStart, run.data(), static_cast<std::int64_t>(run.size()), "blob file");
    run.clear();
  };
  for (const TLogEntry& entry : entries_) {
    if (entry.Kind != kLogBLOB) continue;
    const std::span<const std::uint8_t> data = bufferList_.Buffer(entry.BufferNo);
    std::int64_t done = 0;
    for (std::int32_t i = 0; i < entry.Extents.Count(); ++i) {
      const BLOBExtent& extent = entry.Extents[i];
      const std::int64_t at = std::int64_t{extent.FirstBlock} * blockSize_;
      const std::int64_t expected = std::int64_t{extent.BlockCount} * blockSize_;
      // Data shorter than its extents is written as far as it goes and
      // reported like a short write.
      const std::int64_t available = std::min(expected, static_cast<std::int64_t>(data.size()) - done);
      if (available < expected) {
        writeRun();
        WriteAt(*blobFile_, at, data.data() + done, available, "blob file");
        throw rtl::Exception("TdnBufferLogArray.FlushBuffers - error writing data to blob file, xx = " +
                             std::to_string(available) + ", bc = " + std::to_string(expected));
      }
      const auto runSize = static_cast<std::int64_t>(run.size());
      if (run.empty() || at != runStart + runSize || runSize + expected > kMaxBlobRun) {
        writeRun();
        runStart = at;
      }
      if (expected >= kMaxBlobRun) {
        WriteAt(*blobFile_, at, data.data() + done, expected, "blob file");  // large enough alone
      } else {
        run.insert(run.end(), data.begin() + done, data.begin() + done + expected);
      }
      done += expected;
    }
  }
  writeRun();
}

void TdnBufferLogArray::WriteRecords(const std::vector<TRecordWrite>& records) {
  if (records.empty()) return;
  TAbstractFile& file = *table_.DataFile;
  const std::int64_t fileSize = file.GetSize();
  // Every byte of a span is read or copied in before it is written.
  std::unique_ptr<std::uint8_t[]> span;
  std::int64_t spanRoom = 0;
  std::size_t first = 0;
  while (first < records.size()) {
    const std::int64_t size = records[first].Size;
    const std::int64_t start = table_.DataStart + records[first].RecNo * size;
    std::size_t end = first + 1;
    std::int64_t gapEnd = start;  // end of the last unlogged stretch inside the span
    while (end < records.size() && size > 0 && records[end].Size == size) {
      const std::int64_t at = table_.DataStart + records[end].RecNo * size;
      const std::int64_t gap = at - (table_.DataStart + records[end - 1].RecNo * size) - size;
      // Gap bytes come from the file, so they must lie inside it.
      if (gap > kMaxGapBytes || (gap > 0 && at > fileSize) || at + size - start > kMaxRunBytes) break;
      if (gap > 0) gapEnd = at;
      ++end;
    }
    if (end - first == 1) {
      WriteAt(file, start, records[first].Data, size, "data file");
      first = end;
      continue;
    }
    const std::int64_t length = table_.DataStart + records[end - 1].RecNo * size + size - start;
    if (length > spanRoom) {
      span = std::make_unique_for_overwrite<std::uint8_t[]>(static_cast<std::size_t>(length));
      spanRoom = length;
    }
    if (gapEnd > start) {
      if (file.GetPosition() != start) file.SetPosition(start);
      const std::int64_t want = gapEnd - start;
      if (file.Read(span.get(), want) != want) {
        // The file changed under the log: each record on its own instead.
        for (std::size_t i = first; i < end; ++i) {
          WriteAt(file, table_.DataStart + records[i].RecNo * size, records[i].Data, size, "data file");
        }
        first = end;
        continue;
      }
    }
    for (std::size_t i = first; i < end; ++i) {
      const std::int64_t at = table_.DataStart + records[i].RecNo * size - start;
      std::memcpy(span.get() + at, records[i].Data, static_cast<std::size_t>(size));
    }
    if (file.GetPosition() != start) file.SetPosition(start);
    const std::int64_t written = file.Write(span.get(), length);
    if (written != length) {
      // Reported as the record-by-record writes would have been: the record
      // the write stopped in, and how much of it was written.
      const std::int64_t part = written < 0 ? written : written % size;
      throw rtl::Exception("TdnBufferLogArray.FlushBuffers - error writing data to data file, xx = " +
                           std::to_string(part) + ", bc = " + std::to_string(size));
    }
    first = end;
  }
}

void TdnBufferLogArray::FlushBuffers() {
  WriteBLOBEntries();
  FlushRecords();
}

void TdnBufferLogArray::FlushRecords() {
  WriteRecords(NewestRecords());
  growth_.CapacityFor(Count(), 0);
  std::vector<TLogEntry>().swap(entries_);
  newest_.clear();
  bufferList_.SetCount(0);
}

bool TdnBufferLogArray::WriteUncommitted(std::int32_t firstUncommitted) {
  const bool anyBlob = std::any_of(entries_.begin(), entries_.end(), [](const TLogEntry& e) { return e.Kind == kLogBLOB; });
  const bool anyBeyond = std::any_of(newest_.begin(), newest_.end(), [&](const auto& n) { return n.first >= firstUncommitted; });
  if (!anyBlob && !anyBeyond) return false;  // a log of rewrites only: nothing may go yet
  WriteBLOBEntries();
  std::vector<TRecordWrite> beyond;
  for (const auto& [recNo, index] : newest_) {
    if (recNo < firstUncommitted) continue;
    const std::span<const std::uint8_t> data = bufferList_.Buffer(entries_[static_cast<std::size_t>(index)].BufferNo);
    beyond.push_back({recNo, data.data(), static_cast<std::int64_t>(data.size())});
  }
  std::sort(beyond.begin(), beyond.end(), [](const TRecordWrite& a, const TRecordWrite& b) { return a.RecNo < b.RecNo; });
  WriteRecords(beyond);
  // The newest copies of the records below stay, in log order, as the new log.
  std::vector<TLogEntry> entries;
  TdnBuffersArray kept;
  for (std::size_t i = 0; i < entries_.size(); ++i) {
    TLogEntry& entry = entries_[i];
    if (entry.Kind != kLogRecord || entry.RecNo >= firstUncommitted ||
        newest_.at(entry.RecNo) != static_cast<std::int32_t>(i)) {
      continue;
    }
    entry.BufferNo = kept.Add(bufferList_.Buffer(entry.BufferNo));
    entries.push_back(std::move(entry));
  }
  growth_.CapacityFor(Count(), static_cast<std::int32_t>(entries.size()));
  entries_ = std::move(entries);
  bufferList_ = std::move(kept);
  newest_.clear();
  for (std::size_t i = 0; i < entries_.size(); ++i) newest_[entries_[i].RecNo] = static_cast<std::int32_t>(i);
  return true;
}

}  // namespace db
