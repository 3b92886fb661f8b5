// TStringStream and whole-stream reading.
#include "dataset/stream.h"

#include <algorithm>
#include <cstring>

namespace ds {

// A byte string serves as a stream with one position shared by reading and writing. Read stops at
// the end, whereas Write grows the string. Seek and SetSize keep the position within the content,
// and ReadWholeStream drains any TStream through its virtual methods.
std::int64_t TStringStream::Read(void* buffer, std::int64_t count) {
  std::int64_t size = Size();
  if (count <= 0 || position_ >= size) return 0;
  std::int64_t n = std::min(count, size - position_);
  std::memcpy(buffer, data_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TStringStream::Write(const void* buffer, std::int64_t count) {
  if (count <= 0) return 0;
  std::size_t end = static_cast<std::size_t>(position_) + static_cast<std::size_t>(count);
  // Resizing comes before the copy because it may move the bytes. Writing 4 bytes at position 3 of
  // a 5-byte string extends it to 7.
  if (end > data_.size()) data_.resize(end);
  std::memcpy(data_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

std::int64_t TStringStream::Seek(std::int64_t offset, TSeekOrigin origin) {
  std::int64_t base = origin == soBeginning ? 0 : origin == soCurrent ? position_ : Size();
  std::int64_t target = 0;
  if (__builtin_add_overflow(base, offset, &target)) target = offset < 0 ? 0 : Size();
  position_ = std::clamp<std::int64_t>(target, 0, Size());
  return position_;
}

void TStringStream::SetSize(std::int64_t size) {
  data_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  position_ = std::min(position_, Size());
}

std::string ReadWholeStream(TStream& stream) {
  stream.Seek(0, soBeginning);
  std::string out;
  char chunk[4096];
  // Short reads are fine; only a result of 0 or less ends the loop.
  for (;;) {
    std::int64_t n = stream.Read(chunk, sizeof chunk);
    if (n <= 0) break;
    out.append(chunk, static_cast<std::size_t>(n));
  }
  return out;
}

}  // namespace ds
