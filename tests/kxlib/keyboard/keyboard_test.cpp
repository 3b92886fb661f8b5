// Keyboard keys: the layout stream read and written byte-exact (every value
// form, the damaged-stream cases), the shipped layouts, the file lookup and
// the scaling of a layout to a panel.
#include "kxlib/keyboard/keyboard.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <climits>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace {

using kx::KeyRect;
using kx::TKey;
using kx::TKeyCollection;

// The int parameters let the tests write bytes above 0x7F as plain hex; where char is signed, a
// braced list of char would reject them as narrowing. Zero bytes are stored like the others, so
// the result can't be handled as a C string.
std::string Bytes(std::initializer_list<int> bytes) {
  std::string out;
  for (int b : bytes) out.push_back(static_cast<char>(b));
  return out;
}

// The documented example key: "1" / "!" at (22, 4), 8 × 8.
const std::string kExample =
    Bytes({0x01, 0x02, 0x00, 0x06, 0x01, 0x31, 0x06, 0x01, 0x21, 0x06, 0x00, 0x06, 0x01, 0x31,
           0x06, 0x01, 0x21, 0x06, 0x00, 0x02, 0x16, 0x02, 0x04, 0x02, 0x08, 0x02, 0x08, 0x09,
           0x09, 0x06, 0x13}) +
    "Lucida Sans Unicode" + Bytes({0x02, 0x0E, 0x04, 0x08, 0x00, 0x00, 0xFF, 0x02, 0x01, 0x00});

// Kind, size, Visible and Enabled are left at the defaults of TKey. Comparing this key with
// kExample therefore also pins those defaults: 8 × 8, visible and enabled. Changing a default in
// TKey breaks the stream tests.
TKey ExampleKey() {
  TKey k;
  k.Caption = {"1", "!", ""};
  k.Value = {"1", "!", ""};
  k.Left = 22;
  k.Top = 4;
  k.Font = {"Lucida Sans Unicode", 14, kx::clWindowText, kx::fsBold};
  return k;
}

// ReadItems advances pos past the end mark, so pos must equal the data size. A reader that
// misjudges the length of one value is caught here even if the values look right. EXPECT is used
// because ASSERT can't return from a function that has a result.
TKeyCollection Read(const std::string& data) {
  TKeyCollection keys;
  std::size_t pos = 0;
  keys.ReadItems(data, pos);
  EXPECT_EQ(pos, data.size());
  return keys;
}

// The string is taken by value, so kExample itself stays as it is. The new bytes may be longer or
// shorter than those they replace; whatever follows moves along.
std::string Replace(std::string s, std::size_t at, std::size_t count, const std::string& with) {
  return s.replace(at, count, with);
}

// Offsets in kExample of the caption "1" (3 bytes) and the left value (2 bytes).
constexpr std::size_t kCaptionAt = 3;
// Byte 0 starts the list and bytes 1 and 2 hold the kind. The six strings then take 3 + 3 + 2 + 3
// + 3 + 2 = 16 bytes from offset 3, which puts the left value at 19. Changing a string in kExample
// moves this offset and the two below.
constexpr std::size_t kLeftAt = 19;
constexpr std::size_t kVisibleAt = 27;
constexpr std::size_t kWidthAt = 23;

// Each direction is checked against fixed bytes. A plain round trip would let an error shared by
// writer and reader cancel out.
TEST(KeyStream, ExampleKeyWritesAndReadsExactly) {
  TKeyCollection keys;
  keys.Add(ExampleKey());
  EXPECT_EQ(keys.WriteItems(), kExample);
  const TKeyCollection back = Read(kExample);
  ASSERT_EQ(back.Count(), 1);
  EXPECT_EQ(back.Items(0), ExampleKey());
}

TEST(KeyStream, ReadsEveryIntegerAndStringForm) {
  struct Case {
    const char* name;
    std::size_t at, count;
    std::string with;
    std::int32_t left;
    std::string caption;
  };
  // Integers are little-endian: D4 FE is 0xFED4, 65236 − 65536 = −300. The length after 0x0C and
  // 0x14 counts bytes, but after 0x12 it counts 16-bit units, so 2 covers the four bytes AC 20 41
  // 00. Captions are held in code page 1252, where the euro sign is 0x80; what can't be decoded or
  // has no place there becomes "?".
  const Case cases[] = {
      {"int8 negative", kLeftAt, 2, Bytes({0x02, 0xFB}), -5, "1"},
      {"int16", kLeftAt, 2, Bytes({0x03, 0xD4, 0xFE}), -300, "1"},
      {"int32", kLeftAt, 2, Bytes({0x04, 0xA0, 0x86, 0x01, 0x00}), 100000, "1"},
      {"int32 minimum", kLeftAt, 2, Bytes({0x04, 0x00, 0x00, 0x00, 0x80}), INT32_MIN, "1"},
      {"long ANSI string", kCaptionAt, 3, Bytes({0x0C, 0x01, 0x00, 0x00, 0x00, 0xE4}), 22, "\xE4"},
      {"UTF-8 string", kCaptionAt, 3, Bytes({0x14, 0x02, 0x00, 0x00, 0x00, 0xC3, 0x9F}), 22, "\xDF"},
      {"UTF-16 string", kCaptionAt, 3, Bytes({0x12, 0x02, 0x00, 0x00, 0x00, 0xAC, 0x20, 0x41, 0x00}),
       22, "\x80" "A"},
      {"empty UTF-16", kCaptionAt, 3, Bytes({0x12, 0x00, 0x00, 0x00, 0x00}), 22, ""},
      {"invalid UTF-8", kCaptionAt, 3, Bytes({0x14, 0x03, 0x00, 0x00, 0x00, 0xFF, 0x41, 0xC3}), 22, "?A?"},
      {"unpaired surrogate", kCaptionAt, 3, Bytes({0x12, 0x02, 0x00, 0x00, 0x00, 0x00, 0xD8, 0x42, 0x00}),
       22, "?B"},
      {"character outside 1252", kCaptionAt, 3, Bytes({0x14, 0x02, 0x00, 0x00, 0x00, 0xD0, 0x96}), 22, "?"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const TKeyCollection keys = Read(Replace(kExample, c.at, c.count, c.with));
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys.Items(0).Left, c.left);
    EXPECT_EQ(keys.Items(0).Caption[kx::klNormal], c.caption);
    // The font name lies behind the replaced value, so it is right only if the reader consumed
    // exactly the length of the new form.
    EXPECT_EQ(keys.Items(0).Font.Name, "Lucida Sans Unicode");
  }
}

TEST(KeyStream, BooleanIsTrueOnlyFor09AndTakesOneByte) {
  // Elsewhere several of these bytes announce a payload, such as 0x02 with one more byte or 0x06
  // with a length. Here they must not: if the reader took more than one byte, Enabled and the font
  // size behind it would be read from the wrong place.
  for (int type : {0x08, 0x02, 0x06, 0x00, 0x01, 0x14}) {
    SCOPED_TRACE(type);
    const TKeyCollection keys = Read(Replace(kExample, kVisibleAt, 1, Bytes({type})));
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_FALSE(keys.Items(0).Visible);
    EXPECT_TRUE(keys.Items(0).Enabled);
    EXPECT_EQ(keys.Items(0).Font.Size, 14);
  }
}

TEST(KeyStream, WidthAndHeightCountModulo256) {
  // The four bytes replaced are width and height together. Only the low byte counts: 300 − 256 =
  // 44, and −1 + 256 = 255.
  const TKeyCollection keys = Read(Replace(kExample, kWidthAt, 4, Bytes({0x03, 0x2C, 0x01, 0x04, 0xFF, 0xFF, 0xFF, 0xFF})));
  EXPECT_EQ(keys.Items(0).Width, 44);    // 300
  EXPECT_EQ(keys.Items(0).Height, 255);  // -1
}

// The bytes of the first value after the six strings of a key whose
// strings are all empty: that is its left edge.
std::string LeftBytes(std::int32_t left) {
  TKeyCollection keys;
  TKey k;
  k.Left = left;
  keys.Add(k);
  const std::string out = keys.WriteItems();
  // One byte of list start, two of kind and six empty strings of two bytes each make 15. The type
  // byte found there then decides how many bytes belong to the integer.
  const std::string field = out.substr(15);
  const std::size_t length = field[0] == 0x02 ? 2 : field[0] == 0x03 ? 3 : 5;
  return field.substr(0, length);
}

TEST(KeyStream, WritesTheShortestIntegerForm) {
  // The values sit on both sides of each limit. 127 fits into one byte, while 128 as 02 80 would
  // read back as −128 and so needs 03 80 00.
  const struct {
    std::int32_t value;
    std::string bytes;
  } cases[] = {
      {0, Bytes({0x02, 0x00})},
      {127, Bytes({0x02, 0x7F})},
      {-128, Bytes({0x02, 0x80})},
      {128, Bytes({0x03, 0x80, 0x00})},
      {-129, Bytes({0x03, 0x7F, 0xFF})},
      {32767, Bytes({0x03, 0xFF, 0x7F})},
      {-32768, Bytes({0x03, 0x00, 0x80})},
      {32768, Bytes({0x04, 0x00, 0x80, 0x00, 0x00})},
      {-32769, Bytes({0x04, 0xFF, 0x7F, 0xFF, 0xFF})},
      {INT32_MAX, Bytes({0x04, 0xFF, 0xFF, 0xFF, 0x7F})},
  };
  for (const auto& c : cases) EXPECT_EQ(LeftBytes(c.value), c.bytes) << c.value;
}

TEST(KeyStream, WritesStringFormsByContentAndReadsThemBack) {
  // Plain ASCII takes 0x06 while its length fits into one byte, and 0x0C from 256 characters on.
  // Text with a character above ASCII takes 0x14, whose length counts UTF-8 bytes: in the last
  // case 1 + 3 + 1 = 5.
  const struct {
    std::string text;
    std::string head;  // type byte and length
  } cases[] = {
      {"", Bytes({0x06, 0x00})},
      {std::string(255, 'x'), Bytes({0x06, 0xFF})},
      {std::string(256, 'x'), Bytes({0x0C, 0x00, 0x01, 0x00, 0x00})},
      {"\xDF", Bytes({0x14, 0x02, 0x00, 0x00, 0x00})},       // sharp s
      {"\x80", Bytes({0x14, 0x03, 0x00, 0x00, 0x00})},       // euro sign
      {"a\x80" "b", Bytes({0x14, 0x05, 0x00, 0x00, 0x00})},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text.substr(0, 8));
    TKeyCollection keys;
    TKey k;
    k.Caption[kx::klShift] = c.text;
    keys.Add(k);
    const std::string out = keys.WriteItems();
    EXPECT_EQ(out.substr(5, c.head.size()), c.head);  // after 01, kind, first caption
    const TKeyCollection back = Read(out);
    EXPECT_EQ(back.Items(0).Caption[kx::klShift], c.text);
  }
}

TEST(KeyStream, BadStreamsRaiseAndKeepTheKeysReadBefore) {
  // Without the start and end marks a key has 58 bytes, so the second key begins at 59. Its kind
  // takes two bytes, which is why the string cases below change second + 2.
  const std::string key = kExample.substr(1, kExample.size() - 2);  // one key's values
  const std::string two = "\x01" + key + key + std::string(1, '\0');
  const std::size_t second = 1 + key.size();
  // A key is kept only once all its values are read. A missing end mark still raises, but then
  // both keys are complete and stay. The huge lengths must be rejected against the bytes left:
  // 0x7FFFFFFF UTF-16 units would be 4294967294 bytes, more than a signed 32-bit count can hold.
  const struct {
    const char* name;
    std::string data;
    int keysKept;
  } cases[] = {
      {"empty file", "", 0},
      {"no list start", Replace(kExample, 0, 1, "\x02"), 0},
      {"string where the kind is", Replace(kExample, 1, 2, Bytes({0x06, 0x00})), 0},
      {"integer where a caption is", Replace(kExample, kCaptionAt, 3, Bytes({0x02, 0x31})), 0},
      {"boolean where an integer is", Replace(kExample, kLeftAt, 2, Bytes({0x09})), 0},
      {"unknown type", Replace(two, second, 1, Bytes({0x07})), 1},
      {"string length past the end", Replace(two, second + 2, 3, Bytes({0x0C, 0xFF, 0xFF, 0xFF, 0x7F})), 1},
      {"negative string length", Replace(two, second + 2, 3, Bytes({0x14, 0xFF, 0xFF, 0xFF, 0xFF})), 1},
      {"UTF-16 count past the end", Replace(two, second + 2, 3, Bytes({0x12, 0xFF, 0xFF, 0xFF, 0x7F})), 1},
      {"short ANSI string", two.substr(0, second + 4), 1},
      {"ends inside an integer", two.substr(0, second + 1), 1},
      {"ends inside a key", two.substr(0, two.size() - 5), 1},
      {"no end mark", two.substr(0, two.size() - 1), 2},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // The collection is declared outside the try block because its contents are checked after the
    // exception.
    TKeyCollection keys;
    std::size_t pos = 0;
    try {
      keys.ReadItems(c.data, pos);
      ADD_FAILURE() << "no error";
    } catch (const rtl::EReadError& e) {
      EXPECT_EQ(e.Message(), "Invalid property value");
    }
    ASSERT_EQ(keys.Count(), c.keysKept);
    for (const auto& k : keys) EXPECT_EQ(*k, ExampleKey());
  }
}

class LayoutFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the unique name over the six X in place, so it needs a writable buffer, and
    // the finished path is taken from pattern afterwards.
    std::string pattern = (std::filesystem::temp_directory_path() / "kxlayout.XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    dir = pattern;
  }
  void TearDown() override {
    // With an error_code, a failed clean-up doesn't throw out of TearDown.
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
  }
  // The extra parentheses keep the return expression from being parsed as a function declaration.
  // A file that can't be opened gives an empty string, so callers that need content must check for
  // it.
  static std::string ReadBytes(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  }
  std::filesystem::path dir;
};

TEST_F(LayoutFiles, ShippedLayoutsRewriteToTheSameBytes) {
  for (const char* name : {"german.kbl", "numpad.kbl"}) {
    SCOPED_TRACE(name);
    const std::string file = std::string(KX_LAYOUT_DIR) + "/" + name;
    const std::string bytes = ReadBytes(file);
    ASSERT_FALSE(bytes.empty());
    TKeyCollection keys;
    keys.LoadFromFile(file);
    EXPECT_GT(keys.Count(), 10);
    // Equality holds only if the shipped files use the same forms the writer picks. A layout with
    // a short caption stored as 0x0C would load, yet fail here.
    EXPECT_EQ(keys.WriteItems(), bytes);
  }
}

TEST_F(LayoutFiles, FoundIgnoringCaseAndWithBackslashes) {
  // The temporary stream is destroyed at the end of this statement, so the bytes are in the file
  // before the load starts.
  std::ofstream(dir / "NumPad.KBL", std::ios::binary) << kExample;
  for (const std::string& asked : {(dir / "numpad.kbl").string(), dir.string() + "\\NUMPAD.kbl"}) {
    SCOPED_TRACE(asked);
    TKeyCollection keys;
    // This extra key must vanish: loading replaces the keys instead of adding to them.
    keys.Add();
    keys.LoadFromFile(asked);
    ASSERT_EQ(keys.Count(), 1);
    EXPECT_EQ(keys.Items(0), ExampleKey());
  }
}

TEST_F(LayoutFiles, MissingFileRaisesOpenErrorAfterClearing) {
  TKeyCollection keys;
  keys.Add();
  EXPECT_THROW(keys.LoadFromFile((dir / "none.kbl").string()), rtl::EFOpenError);
  EXPECT_EQ(keys.Count(), 0);
}

TEST(KeyCollection, DeleteAndExtractRemoveByIndex) {
  TKeyCollection keys;
  for (int i = 0; i < 3; ++i) keys.Add().Left = i;
  // Extract hands the key over to the caller, leaving the lefts 0 and 2. Delete(0) then leaves 2,
  // and index 1 is just past the end.
  std::unique_ptr<TKey> taken = keys.Extract(1);
  EXPECT_EQ(taken->Left, 1);
  keys.Delete(0);
  ASSERT_EQ(keys.Count(), 1);
  EXPECT_EQ(keys.Items(0).Left, 2);
  EXPECT_THROW(keys.Delete(1), rtl::EListError);
}

// Keys at the given (left, top, width, height) grid places.
TKeyCollection Grid(std::initializer_list<std::array<int, 4>> places) {
  // Positions keep the full int range, but sizes are cut to eight bits, so they must lie within 0
  // to 255.
  TKeyCollection keys;
  for (const auto& p : places) {
    TKey& k = keys.Add();
    k.Left = p[0];
    k.Top = p[1];
    k.Width = static_cast<std::uint8_t>(p[2]);
    k.Height = static_cast<std::uint8_t>(p[3]);
  }
  return keys;
}

TEST(ArrangeKeys, TwiceTheWidthDoublesDistancesAndWidths) {
  // Span 18 × 18 grid units; 88 × 80 pixels leave exactly that (16/8 margins).
  const TKeyCollection keys = Grid({{5, 3, 8, 8}, {15, 13, 8, 8}});
  // 88 div 4 − 4 = 18 and 80 div 4 − 2 = 18, exactly the span, so a unit is 4 pixels. Places count
  // from the leftmost and topmost key: the second is 10 units away, at 40.
  const std::vector<KeyRect> normal = kx::ArrangeRects(keys, 88, 80);
  EXPECT_EQ(normal, (std::vector<KeyRect>{{0, 0, 32, 32}, {40, 40, 32, 32}}));
  // The margins don't grow with the panel. Taking 16 and 8 off the doubled size leaves 160 div 4 −
  // 4 = 36 and 152 div 4 − 2 = 36 units, twice the span.
  const std::vector<KeyRect> wide = kx::ArrangeRects(keys, 2 * 88 - 16, 2 * 80 - 8);
  EXPECT_EQ(wide, (std::vector<KeyRect>{{0, 0, 64, 64}, {80, 80, 64, 64}}));
}

TEST(ArrangeKeys, RoundsHalfToEvenAndTruncatesTowardZero) {
  // Span 32: the extra pixels per 8 units equal available − 32.
  const TKeyCollection keys = Grid({{0, 0, 4, 32}, {28, 0, 4, 32}});
  // A place is 4 pixels per unit plus units × extra / 8, cut toward zero; a size rounds its share
  // half to even. For extra 3 the left is 112 + 10 = 122 and the width 16 + 2 = 18. In the last
  // row 135 div 4 − 4 = 29 gives extra −3. The panel height leaves exactly 32 units, so the height
  // stays 128.
  const struct {
    int width;       // panel width in pixels
    KeyRect second;  // the second key's place
  } cases[] = {
      {(33 + 4) * 4, {28 * 4 + 3, 0, 16, 128}},      // extra 1: 0.5 -> 0, 28/8 -> 3
      {(35 + 4) * 4, {28 * 4 + 10, 0, 18, 128}},     // extra 3: 1.5 -> 2, 84/8 -> 10
      {(37 + 4) * 4, {28 * 4 + 17, 0, 18, 128}},     // extra 5: 2.5 -> 2
      {(31 + 4) * 4, {28 * 4 - 3, 0, 16, 128}},      // extra -1: -0.5 -> 0, -28/8 -> -3
      {(29 + 4) * 4 + 3, {28 * 4 - 10, 0, 14, 128}}, // extra -3: -1.5 -> -2; width div 4
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.width);
    const std::vector<KeyRect> r = kx::ArrangeRects(keys, c.width, (32 + 2) * 4);
    EXPECT_EQ(r[1], c.second);
  }
}

TEST(ArrangeKeys, EdgeLayouts) {
  EXPECT_TRUE(kx::ArrangeRects(TKeyCollection{}, 621, 228).empty());
  // Every key 0 wide at the same left: that direction stays unscaled.
  const TKeyCollection flat = Grid({{3, 0, 0, 8}, {3, 10, 0, 8}});
  EXPECT_EQ(kx::ArrangeRects(flat, 621, (18 + 2) * 4),
            (std::vector<KeyRect>{{0, 0, 0, 32}, {0, 40, 0, 32}}));
  const TKeyCollection none = Grid({{0, 0, 0, 0}});
  EXPECT_EQ(kx::ArrangeRects(none, 621, 228), (std::vector<KeyRect>{{0, 0, 0, 0}}));
  // The widest possible spread stays inside 64 bits and keeps its order.
  const TKeyCollection far = Grid({{INT32_MIN, INT32_MIN, 255, 255}, {INT32_MAX, INT32_MAX, 255, 255}});
  // The two lefts are 4294967295 units apart, too far for 32 bits, and a panel of size 0 leaves a
  // negative space after the margins. Squeezed keys may share a place, hence LE below.
  for (const auto& size : {std::pair{621, 228}, std::pair{INT_MAX, INT_MAX}, std::pair{0, 0}}) {
    const std::vector<KeyRect> r = kx::ArrangeRects(far, size.first, size.second);
    EXPECT_EQ(r[0].Left, 0);
    EXPECT_LE(r[0].Left, r[1].Left);
  }
}

}  // namespace
