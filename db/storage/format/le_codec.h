// Little-endian field codecs for the table files: a writer that appends
// integers, doubles, short strings and zero padding to a byte vector, and a
// reader over a byte span that never reads past its end (a short read
// yields zeros and marks the reader failed, so a caller checks once after a
// run of fields). Layouts are built field by field with these, never by
// copying structs, so the bytes do not depend on the compiler's layout.
#pragma once

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

namespace db {

class TLeWriter {
 public:
  void U8(std::uint8_t value) { bytes_.push_back(value); }
  void I32(std::int32_t value) { U32(static_cast<std::uint32_t>(value)); }
  void U32(std::uint32_t value) {
    for (int i = 0; i < 4; ++i) bytes_.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
  }
  void F64(double value) {
    const auto bits = std::bit_cast<std::uint64_t>(value);
    for (int i = 0; i < 8; ++i) bytes_.push_back(static_cast<std::uint8_t>(bits >> (8 * i)));
  }
  void Zeros(std::size_t count) { bytes_.insert(bytes_.end(), count, 0); }
  void Bytes(std::span<const std::uint8_t> data) { bytes_.insert(bytes_.end(), data.begin(), data.end()); }
  // Short string of `width` bytes: length byte, at most width - 1 characters,
  // zeros after the text.
  void ShortString(std::string_view text, std::size_t width) {
    const std::size_t n = std::min(text.size(), std::min<std::size_t>(width - 1, 255));
    bytes_.push_back(static_cast<std::uint8_t>(n));
    bytes_.insert(bytes_.end(), text.begin(), text.begin() + static_cast<std::ptrdiff_t>(n));
    bytes_.insert(bytes_.end(), width - 1 - n, 0);
  }

  std::size_t Size() const { return bytes_.size(); }
  const std::vector<std::uint8_t>& Result() const { return bytes_; }
  std::vector<std::uint8_t> Take() { return std::move(bytes_); }

 private:
  std::vector<std::uint8_t> bytes_;
};

class TLeReader {
 public:
  explicit TLeReader(std::span<const std::uint8_t> data, std::size_t position = 0)
      : data_(data), pos_(std::min(position, data.size())), failed_(position > data.size()) {}

  std::uint8_t U8() {
    std::uint8_t b[1]{};
    Take(b, 1);
    return b[0];
  }
  std::uint32_t U32() {
    std::uint8_t b[4]{};
    Take(b, 4);
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
  }
  std::int32_t I32() { return static_cast<std::int32_t>(U32()); }
  double F64() {
    std::uint8_t b[8]{};
    Take(b, 8);
    std::uint64_t bits = 0;
    for (int i = 7; i >= 0; --i) bits = bits << 8 | b[i];
    return std::bit_cast<double>(bits);
  }
  void Skip(std::size_t count) {
    if (count > Remaining()) {
      failed_ = true;
      pos_ = data_.size();
    } else {
      pos_ += count;
    }
  }
  std::vector<std::uint8_t> Bytes(std::size_t count) {
    std::vector<std::uint8_t> out(std::min(count, Remaining()));
    Take(out.data(), out.size());
    if (out.size() < count) {
      failed_ = true;
      out.resize(count);
    }
    return out;
  }
  // Short string of `width` bytes; a length byte beyond width - 1 is cut.
  std::string ShortString(std::size_t width) {
    if (width > Remaining()) {
      Skip(width);
      return {};
    }
    const std::size_t n = std::min<std::size_t>(data_[pos_], width - 1);
    std::string text(reinterpret_cast<const char*>(data_.data() + pos_ + 1), n);
    pos_ += width;
    return text;
  }

  std::size_t Position() const { return pos_; }
  std::size_t Remaining() const { return data_.size() - pos_; }
  // Whether a read ran past the end.
  bool Failed() const { return failed_; }

 private:
  void Take(std::uint8_t* out, std::size_t count) {
    if (count > Remaining()) {
      failed_ = true;
      pos_ = data_.size();
      return;
    }
    std::copy_n(data_.data() + pos_, count, out);
    pos_ += count;
  }

  std::span<const std::uint8_t> data_;
  std::size_t pos_;
  bool failed_;
};

}  // namespace db
