// Structural checks of picture files; see picture_check.h.
#include "report/picture_check.h"

#include <array>
#include <cstdint>

namespace report {

namespace {

// Recognises an image by its first bytes and then checks that its structure is whole. PictureKind
// names the kind, and PictureDefect passes the bytes to that kind's checker, which returns the
// first fault found or nothing. Numbers are read high byte first for PNG and JPEG, low byte first
// for BMP and GIF. These readers do no range check, so each checker compares lengths with the size
// before reading. No pixels are decoded.
std::uint32_t Be32(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 24 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 16 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 2])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 3]));
}

std::uint32_t Be16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) << 8 |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1]));
}

std::uint32_t Le16(std::string_view b, std::size_t at) {
  return static_cast<std::uint32_t>(static_cast<unsigned char>(b[at])) |
         static_cast<std::uint32_t>(static_cast<unsigned char>(b[at + 1])) << 8;
}

std::uint32_t Le32(std::string_view b, std::size_t at) { return Le16(b, at) | Le16(b, at + 2) << 16; }

// CRC-32 as PNG defines it (polynomial 0xEDB88320, reflected).
std::uint32_t Crc32(std::string_view data) {
  // Built on the first call and kept for later ones.
  static const std::array<std::uint32_t, 256> table = [] {
    std::array<std::uint32_t, 256> t{};
    for (std::uint32_t n = 0; n < 256; ++n) {
      std::uint32_t c = n;
      for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xEDB88320u ^ (c >> 1) : c >> 1;
      t[n] = c;
    }
    return t;
  }();
  std::uint32_t c = 0xFFFFFFFFu;
  for (const char ch : data) c = table[(c ^ static_cast<unsigned char>(ch)) & 0xFF] ^ (c >> 8);
  return c ^ 0xFFFFFFFFu;
}

std::optional<std::string> PngDefect(std::string_view b) {
  // Skips the eight signature bytes that PictureKind has matched.
  std::size_t at = 8;
  bool header = false, data = false;
  while (at + 12 <= b.size()) {
    const std::uint32_t length = Be32(b, at);
    // A chunk is length, type, data and CRC, so 12 bytes besides its data. Subtracting cannot
    // wrap, because the loop condition ensures at + 12 fits.
    if (length > b.size() - at - 12) return "chunk beyond the end of the file";
    const std::string type(b.substr(at + 4, 4));
    // The CRC covers the type and the data but not the length field, hence 4 + length bytes.
    if (Crc32(b.substr(at + 4, 4 + length)) != Be32(b, at + 8 + length)) return "CRC error in chunk " + type;
    if (!header) {
      if (type != "IHDR" || length != 13) return std::string("no IHDR chunk at the start");
      if (Be32(b, at + 8) == 0 || Be32(b, at + 12) == 0) return std::string("width or height 0");
      header = true;
    }
    if (type == "IDAT") data = true;
    if (type == "IEND") return data ? std::nullopt : std::optional<std::string>("no image data");
    // IHDR at 8 with 13 data bytes puts the next chunk at 33.
    at += 12 + length;
  }
  return std::string("truncated (no IEND chunk)");
}

std::optional<std::string> JpegDefect(std::string_view b) {
  std::size_t at = 2;
  bool frame = false;
  while (at + 4 <= b.size()) {
    if (static_cast<unsigned char>(b[at]) != 0xFF) return std::string("bad segment marker");
    const unsigned marker = static_cast<unsigned char>(b[at + 1]);
    if (marker == 0xFF) {  // fill byte
      ++at;
      continue;
    }
    if (marker == 0xD8 || marker == 0xD9 || (marker >= 0xD0 && marker <= 0xD7))
      return std::string("unexpected marker before the scan");
    const std::uint32_t length = Be16(b, at + 2);
    if (length < 2 || length > b.size() - at - 2) return std::string("segment beyond the end of the file");
    // C4, C8 and CC lie within the frame marker range but do not start a frame.
    const bool sof = marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 && marker != 0xCC;
    if (sof) {
      if (length < 8) return std::string("short frame header");
      // After the length and one precision byte come height, then width.
      if (Be16(b, at + 5) == 0 || Be16(b, at + 7) == 0) return std::string("width or height 0");
      frame = true;
    }
    if (marker == 0xDA) {
      if (!frame) return std::string("scan without a frame header");
      // The entropy-coded data ends with the end-of-image marker.
      const std::size_t end = b.rfind("\xFF\xD9");
      // The last end marker must lie behind the scan header; bytes after it are accepted.
      if (end == std::string_view::npos || end < at + 2 + length) return std::string("truncated (no end marker)");
      return std::nullopt;
    }
    // The length counts its own two bytes but not the marker, so a segment at 2 with length 16
    // leads to 20.
    at += 2 + length;
  }
  return std::string("truncated (no scan)");
}

std::optional<std::string> BmpDefect(std::string_view b) {
  if (b.size() < 26) return std::string("truncated header");
  const std::uint32_t offset = Le32(b, 10);
  const std::uint32_t dib = Le32(b, 14);
  if (dib != 12 && dib != 40 && dib != 52 && dib != 56 && dib != 64 && dib != 108 && dib != 124)
    return std::string("unknown header size");
  if (b.size() < 14 + static_cast<std::size_t>(dib)) return std::string("truncated header");
  std::int64_t width, height;
  std::uint32_t planes, bits, compression = 0;
  // The 12-byte header stores 16-bit sizes and has no compression field, which therefore stays 0.
  if (dib == 12) {
    width = Le16(b, 18);
    height = Le16(b, 20);
    planes = Le16(b, 22);
    bits = Le16(b, 24);
  } else {
    width = static_cast<std::int32_t>(Le32(b, 18));
    // Read as signed because a negative height means rows stored from the top down.
    height = static_cast<std::int32_t>(Le32(b, 22));
    planes = Le16(b, 26);
    bits = Le16(b, 28);
    compression = Le32(b, 30);
  }
  if (width <= 0 || height == 0) return std::string("width or height 0");
  if (planes != 1) return std::string("bad plane count");
  if (bits != 1 && bits != 4 && bits != 8 && bits != 16 && bits != 24 && bits != 32)
    return std::string("bad bit count");
  if (offset < 14 + dib || offset >= b.size()) return std::string("pixel data beyond the end of the file");
  // Only uncompressed data has a size that follows from the dimensions.
  if (compression == 0) {
    // Rows are padded to 4 bytes: 5 pixels of 24 bits are 120 bits, giving 151 / 32 = 4 words, or
    // 16 bytes.
    const std::int64_t row = (width * bits + 31) / 32 * 4;
    const std::int64_t rows = height < 0 ? -height : height;
    if (row * rows > static_cast<std::int64_t>(b.size() - offset)) return std::string("truncated pixel data");
  }
  return std::nullopt;
}

std::optional<std::string> GifDefect(std::string_view b) {
  if (b.size() < 14) return std::string("truncated header");
  if (!b.starts_with("GIF87a") && !b.starts_with("GIF89a")) return std::string("unknown version");
  if (Le16(b, 6) == 0 || Le16(b, 8) == 0) return std::string("width or height 0");
  // The trailer must be the very last byte.
  if (b.back() != ';') return std::string("truncated (no trailer)");
  return std::nullopt;
}

}  // namespace

std::string_view PictureKind(std::string_view b) {
  if (b.starts_with("\x89PNG\r\n\x1a\n")) return "PNG";
  if (b.starts_with("\xFF\xD8\xFF")) return "JPEG";
  if (b.starts_with("BM")) return "BMP";
  // Matches just the common start, so GifDefect can report an unknown version instead of the file
  // passing as no picture.
  if (b.starts_with("GIF8")) return "GIF";
  return {};
}

std::optional<std::string> PictureDefect(std::string_view b) {
  const std::string_view kind = PictureKind(b);
  if (kind == "PNG") return PngDefect(b);
  if (kind == "JPEG") return JpegDefect(b);
  if (kind == "BMP") return BmpDefect(b);
  if (kind == "GIF") return GifDefect(b);
  // For an unknown kind nothing was checked, so callers should test PictureKind first.
  return std::nullopt;
}

}  // namespace report
