// The carry-less range coder under the PPM model: 32-bit low and range,
// a byte is shifted out whenever the top byte of the interval is settled
// (TOP) or the range has shrunk below BOT, in which case the range is cut
// to the next BOT boundary so that no carry can ever reach bytes already
// written. Totals given to the coder must not exceed BOT. The encoder ends
// with four flush bytes; the decoder reads exactly as many bytes as the
// encoder wrote, which lets the caller check a stream's length.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace db::ppmd {

inline constexpr std::uint32_t kRangeTop = 1u << 24;
inline constexpr std::uint32_t kRangeBot = 1u << 15;  // also the largest total

class RangeEncoder {
 public:
  explicit RangeEncoder(std::vector<std::uint8_t>& out) : out_(out) {}

  void Encode(std::uint32_t cum, std::uint32_t freq, std::uint32_t total) {
    range_ /= total;
    low_ += cum * range_;
    range_ *= freq;
    Normalize();
  }
  void Flush() {
    for (int i = 0; i < 4; ++i) {
      out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      low_ <<= 8;
    }
  }

 private:
  void Normalize() {
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kRangeTop) {
        if (range_ >= kRangeBot) break;
        range_ = (0u - low_) & (kRangeBot - 1);
      }
      out_.push_back(static_cast<std::uint8_t>(low_ >> 24));
      low_ <<= 8;
      range_ <<= 8;
    }
  }

  std::vector<std::uint8_t>& out_;
  std::uint32_t low_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
};

class RangeDecoder {
 public:
  RangeDecoder(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {
    for (int i = 0; i < 4; ++i) code_ = (code_ << 8) | NextByte();
  }

  // The cumulative count the next symbol falls on, in 0..total-1; a value
  // outside marks a damaged stream (Failed()).
  std::uint32_t GetFreq(std::uint32_t total) {
    range_ /= total;
    const std::uint32_t value = (code_ - low_) / range_;
    if (value >= total) {
      failed_ = true;
      return 0;
    }
    return value;
  }
  void Decode(std::uint32_t cum, std::uint32_t freq) {
    low_ += cum * range_;
    range_ *= freq;
    for (;;) {
      if ((low_ ^ (low_ + range_)) >= kRangeTop) {
        if (range_ >= kRangeBot) break;
        range_ = (0u - low_) & (kRangeBot - 1);
      }
      code_ = (code_ << 8) | NextByte();
      low_ <<= 8;
      range_ <<= 8;
    }
  }

  bool Failed() const { return failed_; }
  // True when the stream was read to its last byte and not beyond.
  bool AtEnd() const { return !failed_ && pos_ == size_; }

 private:
  std::uint32_t NextByte() {
    if (pos_ >= size_) {
      failed_ = true;
      return 0;
    }
    return data_[pos_++];
  }

  const std::uint8_t* data_;
  std::size_t size_;
  std::size_t pos_ = 0;
  bool failed_ = false;
  std::uint32_t low_ = 0;
  std::uint32_t code_ = 0;
  std::uint32_t range_ = 0xFFFFFFFFu;
};

}  // namespace db::ppmd
