// TMemoryByteStream and IsStreamGraphic.
#include "db/storage/files/byte_stream.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace db {

// Keeps a stream in a byte vector, with a position that may lie past the end. There a read returns
// 0, because the clamp lifts the negative remainder to 0, and a write first resizes the vector,
// which fills the gap with zeros. Shrinking pulls the position back to the new end.
std::int64_t TMemoryByteStream::Read(void* buffer, std::int64_t count) {
  const std::int64_t n = std::clamp<std::int64_t>(Size() - position_, 0, std::max<std::int64_t>(count, 0));
  if (n > 0) std::memcpy(buffer, bytes_.data() + position_, static_cast<std::size_t>(n));
  position_ += n;
  return n;
}

std::int64_t TMemoryByteStream::Write(const void* buffer, std::int64_t count) {
  // Compares by subtraction, since position_ + count could itself overflow.
  if (count <= 0 || position_ > INT64_MAX - count) return 0;
  if (position_ + count > Size()) bytes_.resize(static_cast<std::size_t>(position_ + count));
  std::memcpy(bytes_.data() + position_, buffer, static_cast<std::size_t>(count));
  position_ += count;
  return count;
}

void TMemoryByteStream::SetSize(std::int64_t size) {
  bytes_.resize(static_cast<std::size_t>(std::max<std::int64_t>(size, 0)));
  position_ = std::min(position_, Size());
}

bool IsStreamGraphic(TByteStream& stream) {
  constexpr std::int64_t kHeaderBytes = 10;  // 8-byte graphic header + "BM"
  // Rewinds before the size check, so a stream that is too short also ends at 0.
  stream.SetPosition(0);
  if (stream.Size() < kHeaderBytes) return false;
  std::array<std::uint8_t, kHeaderBytes> b{};
  const std::int64_t n = stream.Read(b.data(), kHeaderBytes);
  stream.SetPosition(0);
  return n == kHeaderBytes && b[0] == 1 && b[1] == 0 && b[2] == 0 && b[3] == 1 && b[8] == 'B' && b[9] == 'M';
}

}  // namespace db
