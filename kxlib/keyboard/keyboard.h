// Keyboard: the keys of the on-screen keyboard as plain data, their layout
// stream, and the arithmetic that scales a layout to a panel. The buttons
// that show the keys live in the Qt target (keyboard_qt.h).
//
// Layout stream (a layout file is this stream and nothing else): typed
// values, each one type byte and its data, numbers little-endian.
//   0x01 list start                0x00 list end
//   0x02 int8   0x03 int16   0x04 int32
//   0x06 string: 1-byte length + ANSI (Windows-1252) bytes
//   0x0C string: 4-byte length + ANSI bytes
//   0x14 string: 4-byte length + UTF-8 bytes
//   0x12 string: 4-byte count of UTF-16 units + twice as many bytes
//   0x08 false  0x09 true
// A layout is 0x01, 17 values per key, 0x00. Per key: kind (int), three
// captions, three texts (strings, levels normal/Shift/AltGr), left, top,
// width, height (ints, grid units), visible, enabled (booleans), font name
// (string), font size, font colour, font style (ints).
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "rtl/exceptions.h"

namespace kx {

// The three levels a key has a caption and a sent text for.
enum TKeyLevel : std::uint8_t { klNormal = 0, klShift = 1, klAltGr = 2 };

using TKeyLevelCaption = std::array<std::string, 3>;
using TKeyLevelValue = std::array<std::string, 3>;

// Key kinds (TKey::KeyType).
namespace keykind {
inline constexpr std::uint8_t kChar = 0;
inline constexpr std::uint8_t kShift = 1;
inline constexpr std::uint8_t kCaps = 2;
inline constexpr std::uint8_t kEsc = 3;
inline constexpr std::uint8_t kAltGr = 4;
inline constexpr std::uint8_t kEnter = 5;
inline constexpr std::uint8_t kTab = 6;
inline constexpr std::uint8_t kBackspace = 7;
inline constexpr std::uint8_t kInsert = 8;
inline constexpr std::uint8_t kDelete = 9;
inline constexpr std::uint8_t kHome = 10;
inline constexpr std::uint8_t kEnd = 11;
inline constexpr std::uint8_t kPageUp = 12;
inline constexpr std::uint8_t kPageDown = 13;
inline constexpr std::uint8_t kLeft = 14;
inline constexpr std::uint8_t kRight = 15;
inline constexpr std::uint8_t kUp = 16;
inline constexpr std::uint8_t kDown = 17;
}  // namespace keykind

// The virtual key a key-down kind sends (3 and 8..17); 0 for other kinds.
int VirtualKeyOf(std::uint8_t keyType);

// Colour values are stored as 0x00BBGGRR; a high byte of 0xFF marks a system
// colour whose low byte is its index.
inline constexpr std::int32_t clWindowText = -16777208;  // 0xFF000008
inline constexpr std::int32_t clRed = 0x000000FF;

// Font style bits.
inline constexpr std::int32_t fsBold = 1;
inline constexpr std::int32_t fsItalic = 2;
inline constexpr std::int32_t fsUnderline = 4;
inline constexpr std::int32_t fsStrikeOut = 8;

// A button's font as the layout stores it.
struct FontSpec {
  std::string Name = "Tahoma";
  std::int32_t Size = 8;              // points; 0 or below: the toolkit's default
  std::int32_t Color = clWindowText;  // 0x00BBGGRR or a system colour
  std::int32_t Style = 0;             // fs* bits; others ignored
  bool operator==(const FontSpec&) const = default;
};

// One key of the keyboard.
struct TKey {
  TKeyLevelCaption Caption;  // text on the button per level
  std::uint8_t KeyType = 0;  // kind, keykind::*
  TKeyLevelValue Value;      // text sent per level (kind 0 only)
  std::int32_t Top = 0;      // grid units (4 pixels before scaling)
  std::int32_t Left = 0;
  std::uint8_t Width = 8;
  std::uint8_t Height = 8;
  bool Visible = true;
  bool Enabled = true;
  FontSpec Font;
  bool operator==(const TKey&) const = default;
};

// "Invalid property value": a stream value of the wrong type, a length past
// the end, or a stream that ends early.
inline constexpr const char* SInvalidPropValue = "Invalid property value";
// "File %s not found!": a layout file that does not exist.
inline constexpr const char* SLayoutNotFound = "File %s not found!";

// The keys of a keyboard in layout order; owns them.
class TKeyCollection {
 public:
  int Count() const { return static_cast<int>(items_.size()); }
  // index 0..Count()-1; EListError beyond.
  TKey& Items(int index);
  const TKey& Items(int index) const;
  // Appends a key and returns it.
  TKey& Add(TKey key = {});
  void Delete(int index);
  // Removes the key from the list and hands it over.
  std::unique_ptr<TKey> Extract(int index);
  void Clear() { items_.clear(); }

  // Appends the keys of a layout stream starting at data[pos]; pos ends
  // after the list's end mark. EReadError (SInvalidPropValue) on a bad
  // stream: the keys read completely before stay.
  void ReadItems(std::string_view data, std::size_t& pos);
  // The layout stream of all keys.
  std::string WriteItems() const;
  // Clear, then read the whole file. EFOpenError when it cannot be read.
  void LoadFromFile(const std::string& fileName);

  std::vector<std::unique_ptr<TKey>>::const_iterator begin() const { return items_.begin(); }
  std::vector<std::unique_ptr<TKey>>::const_iterator end() const { return items_.end(); }

 private:
  std::vector<std::unique_ptr<TKey>> items_;
};

// A layout file name as a native path: "\" as "/", UTF-8; when the file does
// not exist, a file of its folder whose name matches ignoring ASCII case.
std::string FindLayoutFile(const std::string& fileName);

// Where ArrangeKeys puts one key's button, in pixels.
struct KeyRect {
  std::int64_t Left = 0;
  std::int64_t Top = 0;
  std::int64_t Width = 0;
  std::int64_t Height = 0;
  bool operator==(const KeyRect&) const = default;
};

// The buttons' places for a panel of the given client size: the layout's
// top-left key at the corner, stretched to leave a margin of 16 pixels right
// and 8 at the bottom. A direction whose span is 0 stays unscaled (grid × 4).
std::vector<KeyRect> ArrangeRects(const TKeyCollection& keys, int clientWidth, int clientHeight);

}  // namespace kx
