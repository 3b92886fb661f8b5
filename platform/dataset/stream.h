// TStream: the byte stream through which BLOB fields read and write their
// whole value (CreateBlobStream). Positions and sizes are 64-bit.
#pragma once
#include <cstdint>
#include <string>

namespace ds {

// Seek from the start, the current position or the end.
enum TSeekOrigin { soBeginning, soCurrent, soEnd };

class TStream {
 public:
  virtual ~TStream() = default;
  // Bytes actually read or written; never more than `count`.
  virtual std::int64_t Read(void* buffer, std::int64_t count) = 0;
  virtual std::int64_t Write(const void* buffer, std::int64_t count) = 0;
  // New position, clamped to 0 .. Size().
  virtual std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) = 0;
  // Bytes in the stream.
  virtual std::int64_t Size() = 0;
  // Cuts or zero-extends; the position stays within the new size.
  virtual void SetSize(std::int64_t size) = 0;
};

// A stream over a string it owns.
class TStringStream : public TStream {
 public:
  // Starts at position 0.
  explicit TStringStream(std::string data = {}) : data_(std::move(data)) {}
  std::int64_t Read(void* buffer, std::int64_t count) override;
  // Write overwrites from the position and extends the string; a count <= 0 does nothing.
  std::int64_t Write(const void* buffer, std::int64_t count) override;
  // A target beyond the int64 range lands on 0 or Size().
  std::int64_t Seek(std::int64_t offset, TSeekOrigin origin) override;
  std::int64_t Size() override { return static_cast<std::int64_t>(data_.size()); }
  void SetSize(std::int64_t size) override;
  // The bytes; Data changes them directly, the position is not adjusted.
  const std::string& DataString() const { return data_; }
  std::string& Data() { return data_; }

 private:
  std::string data_;
  std::int64_t position_ = 0;
};

// The whole content of a stream from its start.
// Leaves the position at the end.
std::string ReadWholeStream(TStream& stream);

}  // namespace ds
