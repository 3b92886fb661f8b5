// TByteStream: the storage engine's small byte-stream interface (size,
// position, read, write, set size), which the access layer adapts to its
// own streams, with a memory implementation; and IsStreamGraphic, which
// tells a picture saved with the 8-byte graphic header in front of a bitmap.
#pragma once

#include <cstdint>
#include <vector>

namespace db {

class TByteStream {
 public:
  virtual ~TByteStream() = default;
  virtual std::int64_t Size() const = 0;
  virtual std::int64_t Position() const = 0;
  virtual void SetPosition(std::int64_t position) = 0;
  // Bytes read (short at the end).
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  // Bytes written; writing past the end grows the stream.
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // Cuts or grows (with zeros); the position stays within the new size.
  virtual void SetSize(std::int64_t size) = 0;
};

class TMemoryByteStream : public TByteStream {
 public:
  TMemoryByteStream() = default;
  explicit TMemoryByteStream(std::vector<std::uint8_t> bytes) : bytes_(std::move(bytes)) {}

  std::int64_t Size() const override { return static_cast<std::int64_t>(bytes_.size()); }
  std::int64_t Position() const override { return position_; }
  void SetPosition(std::int64_t position) override { position_ = position < 0 ? 0 : position; }
  std::int64_t Read(void* buffer, std::int64_t count) override;
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  void SetSize(std::int64_t size) override;

  const std::vector<std::uint8_t>& Bytes() const { return bytes_; }

 private:
  std::vector<std::uint8_t> bytes_;
  std::int64_t position_ = 0;
};

// Bytes 0..3 are 1, 0, 0, 1 and bytes 8..9 "BM"; false below 10 bytes. The
// stream is left at position 0.
bool IsStreamGraphic(TByteStream& stream);

}  // namespace db
