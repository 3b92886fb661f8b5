// The on-screen keyboard's key list: layout stream reader and writer, the
// layout file lookup and the scaling of a layout to a panel. The reader
// checks every length against the bytes that are left before it takes
// anything, so a damaged file costs no more memory than its own size.
#include "kxlib/keyboard/keyboard.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "kxlib/settings/kxlib_fil.h"
#include "rtl/encoding.h"

namespace kx {

namespace {

// Type bytes of the stream.
constexpr unsigned char vaNull = 0x00;   // end of list
constexpr unsigned char vaList = 0x01;   // start of list
constexpr unsigned char vaInt8 = 0x02;   // + 1 byte
constexpr unsigned char vaInt16 = 0x03;  // + 2 bytes
constexpr unsigned char vaInt32 = 0x04;  // + 4 bytes
constexpr unsigned char vaString = 0x06;      // + 1-byte length + ANSI bytes
constexpr unsigned char vaFalse = 0x08;
constexpr unsigned char vaTrue = 0x09;
constexpr unsigned char vaLString = 0x0C;     // + 4-byte length + ANSI bytes
constexpr unsigned char vaWString = 0x12;     // + 4-byte unit count + UTF-16LE
constexpr unsigned char vaUTF8String = 0x14;  // + 4-byte length + UTF-8 bytes

// Being noreturn, it can end the default branches of Integer and String, which have no value to
// return.
[[noreturn]] void InvalidValue() { throw rtl::EReadError(SInvalidPropValue); }

// Takes typed values off the front of the data and moves the caller's position along, since pos_
// is a reference. The checks that subtract pos_ from the size rely on pos_ never being past the
// end; ReadItems ensures this by starting with ListBegin, whose Byte call throws for such a
// position.
class Reader {
 public:
  Reader(std::string_view data, std::size_t& pos) : data_(data), pos_(pos) {}

  unsigned char Byte() {
    if (pos_ >= data_.size()) InvalidValue();
    return static_cast<unsigned char>(data_[pos_++]);
  }
  unsigned char Peek() const {
    if (pos_ >= data_.size()) InvalidValue();
    return static_cast<unsigned char>(data_[pos_]);
  }
  // Reads 1 to 4 bytes, lowest first: 2C 01 gives 0x012C, or 300. The position moves only after
  // the length check has passed.
  std::uint32_t Unsigned(int bytes) {
    if (data_.size() - pos_ < static_cast<std::size_t>(bytes)) InvalidValue();
    std::uint32_t v = 0;
    for (int i = 0; i < bytes; ++i)
      v |= static_cast<std::uint32_t>(static_cast<unsigned char>(data_[pos_ + i])) << (8 * i);
    pos_ += static_cast<std::size_t>(bytes);
    return v;
  }
  // Comparing with the bytes left, rather than adding count to pos_, cannot overflow. The result
  // is a view into the data, so callers copy or convert it.
  std::string_view Bytes(std::uint64_t count) {
    if (count > data_.size() - pos_) InvalidValue();
    const std::string_view out = data_.substr(pos_, static_cast<std::size_t>(count));
    pos_ += static_cast<std::size_t>(count);
    return out;
  }

  void ListBegin() {
    if (Byte() != vaList) InvalidValue();
  }
  // Only peeks, so when another key follows, its first type byte is still there for ReadKey. An
  // empty list is just 01 00.
  bool EndOfList() const { return Peek() == vaNull; }
  void ListEnd() {
    if (Byte() != vaNull) InvalidValue();
  }

  std::int32_t Integer() {
    switch (Byte()) {
      case vaInt8:
        // The narrow signed cast restores the sign: byte FF becomes -1, not 255.
        return static_cast<std::int8_t>(Unsigned(1));
      case vaInt16:
        return static_cast<std::int16_t>(Unsigned(2));
      case vaInt32:
        return static_cast<std::int32_t>(Unsigned(4));
      default:
        InvalidValue();
    }
  }

  std::string String() {
    switch (Byte()) {
      case vaString:
        return std::string(Bytes(Unsigned(1)));
      case vaLString:
        return std::string(Bytes(Unsigned(4)));
      case vaUTF8String:
        // Both Unicode forms are converted to Windows-1252, the encoding in which the rest of the
        // key text is held; the ANSI forms are taken byte for byte.
        return rtl::utf8ToCp1252(Bytes(Unsigned(4)));
      case vaWString: {
        // The count is widened before doubling. In 32 bits a count of 0x80000001 would wrap to 2
        // and pass the length check.
        const std::string_view raw = Bytes(std::uint64_t{Unsigned(4)} * 2);
        std::u16string units(raw.size() / 2, u'\0');
        for (std::size_t i = 0; i < units.size(); ++i)
          units[i] = static_cast<char16_t>(static_cast<unsigned char>(raw[2 * i]) |
                                           (static_cast<unsigned char>(raw[2 * i + 1]) << 8));
        return rtl::utf16ToCp1252(units);
      }
      default:
        InvalidValue();
    }
  }

  // Only 0x09 is true; any other type byte is false and only it is taken.
  bool Boolean() { return Byte() == vaTrue; }

 private:
  std::string_view data_;
  std::size_t& pos_;
};

void PutLE(std::string& out, std::uint32_t v, int bytes) {
  for (int i = 0; i < bytes; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
}

// Picks the shortest form that Integer reads back with the same sign. 200 does not fit a signed
// byte, so it becomes 03 C8 00; as one byte it would come back as -56.
void WriteInteger(std::string& out, std::int32_t v) {
  const auto bits = static_cast<std::uint32_t>(v);
  if (v >= -128 && v <= 127) {
    out.push_back(static_cast<char>(vaInt8));
    PutLE(out, bits, 1);
  } else if (v >= -32768 && v <= 32767) {
    out.push_back(static_cast<char>(vaInt16));
    PutLE(out, bits, 2);
  } else {
    out.push_back(static_cast<char>(vaInt32));
    PutLE(out, bits, 4);
  }
}

void WriteString(std::string& out, std::string_view s) {
  const bool ascii = std::all_of(s.begin(), s.end(),
                                 [](char c) { return static_cast<unsigned char>(c) < 0x80; });
  // ASCII bytes are the same in ANSI and UTF-8, so such text needs no conversion; 255 is the
  // largest length one byte can hold.
  if (ascii && s.size() <= 255) {
    out.push_back(static_cast<char>(vaString));
    PutLE(out, static_cast<std::uint32_t>(s.size()), 1);
    out.append(s);
  } else if (ascii) {
    out.push_back(static_cast<char>(vaLString));
    PutLE(out, static_cast<std::uint32_t>(s.size()), 4);
    out.append(s);
  } else {
    const std::string utf8 = rtl::cp1252ToUtf8(s);
    out.push_back(static_cast<char>(vaUTF8String));
    // The length is that of the converted text: an accented letter is one byte in Windows-1252 but
    // two in UTF-8.
    PutLE(out, static_cast<std::uint32_t>(utf8.size()), 4);
    out.append(utf8);
  }
}

void WriteBoolean(std::string& out, bool v) { out.push_back(static_cast<char>(v ? vaTrue : vaFalse)); }

// The stream carries no field names, so the order of these reads is the format and must match
// WriteItems exactly. C++ evaluates the statements in sequence, which is why each field is read in
// its own one.
TKey ReadKey(Reader& r) {
  TKey key;
  // Keeps the low 8 bits instead of rejecting larger numbers: 300 becomes 44 and -1 becomes 255.
  // Width and Height are cut the same way.
  key.KeyType = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r.Integer()) & 0xFF);
  for (std::string& caption : key.Caption) caption = r.String();
  for (std::string& value : key.Value) value = r.String();
  key.Left = r.Integer();
  key.Top = r.Integer();
  key.Width = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r.Integer()) & 0xFF);
  key.Height = static_cast<std::uint8_t>(static_cast<std::uint32_t>(r.Integer()) & 0xFF);
  key.Visible = r.Boolean();
  key.Enabled = r.Boolean();
  key.Font.Name = r.String();
  key.Font.Size = r.Integer();
  key.Font.Color = r.Integer();
  key.Font.Style = r.Integer();
  return key;
}

// Folds ASCII letters only; accented letters must match byte for byte.
bool SameNameIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x + 32);
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y + 32);
    if (x != y) return false;
  }
  return true;
}

}  // namespace

// Gives the Windows virtual-key code of the editing and arrow keys, and 0 for every other key
// type.
int VirtualKeyOf(std::uint8_t keyType) {
  switch (keyType) {
    case keykind::kEsc: return 27;
    case keykind::kInsert: return 45;
    case keykind::kDelete: return 46;
    case keykind::kHome: return 36;
    case keykind::kEnd: return 35;
    case keykind::kPageUp: return 33;
    case keykind::kPageDown: return 34;
    case keykind::kLeft: return 37;
    case keykind::kRight: return 39;
    case keykind::kUp: return 38;
    case keykind::kDown: return 40;
    default: return 0;
  }
}

TKey& TKeyCollection::Items(int index) {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return *items_[static_cast<std::size_t>(index)];
}

const TKey& TKeyCollection::Items(int index) const {
  if (index < 0 || index >= Count()) throw rtl::ListIndexError(index);
  return *items_[static_cast<std::size_t>(index)];
}

// Each key has its own allocation, so a reference returned here stays valid while the list grows,
// until that key is removed.
TKey& TKeyCollection::Add(TKey key) {
  items_.push_back(std::make_unique<TKey>(std::move(key)));
  return *items_.back();
}

void TKeyCollection::Delete(int index) {
  // Called only for its range check, which throws before erase could get a bad iterator.
  Items(index);
  items_.erase(items_.begin() + index);
}

// Hands the key over to the caller; the keys behind it move down one index.
std::unique_ptr<TKey> TKeyCollection::Extract(int index) {
  Items(index);
  std::unique_ptr<TKey> key = std::move(items_[static_cast<std::size_t>(index)]);
  items_.erase(items_.begin() + index);
  return key;
}

// Appends to the keys already present. If a later key is damaged, the exception leaves those read
// before it in the list, and pos where reading stopped.
void TKeyCollection::ReadItems(std::string_view data, std::size_t& pos) {
  Reader r(data, pos);
  r.ListBegin();
  while (!r.EndOfList()) Add(ReadKey(r));
  r.ListEnd();
}

std::string TKeyCollection::WriteItems() const {
  std::string out;
  out.push_back(static_cast<char>(vaList));
  for (const auto& k : items_) {
    WriteInteger(out, k->KeyType);
    for (const std::string& caption : k->Caption) WriteString(out, caption);
    for (const std::string& value : k->Value) WriteString(out, value);
    WriteInteger(out, k->Left);
    WriteInteger(out, k->Top);
    WriteInteger(out, k->Width);
    WriteInteger(out, k->Height);
    WriteBoolean(out, k->Visible);
    WriteBoolean(out, k->Enabled);
    WriteString(out, k->Font.Name);
    WriteInteger(out, k->Font.Size);
    WriteInteger(out, k->Font.Color);
    WriteInteger(out, k->Font.Style);
  }
  out.push_back(static_cast<char>(vaNull));
  return out;
}

void TKeyCollection::LoadFromFile(const std::string& fileName) {
  // The old layout goes before the file is opened, so a missing file leaves the list empty, and a
  // damaged one leaves the keys read up to the damage.
  Clear();
  std::ifstream in(FindLayoutFile(fileName), std::ios::binary);
  if (!in) throw rtl::FOpenError(fileName);
  const std::string data((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  if (in.bad()) throw rtl::FOpenError(fileName);
  std::size_t pos = 0;
  // Bytes after the end of the list are ignored, as pos is not compared with the size.
  ReadItems(data, pos);
}

// Tries the name as given, then looks in its folder for one that differs only in ASCII case, as
// file systems may be case-sensitive. If several match, the directory's own order decides.
std::string FindLayoutFile(const std::string& fileName) {
  namespace fs = std::filesystem;
  const std::string native = NativePath(fileName);
  std::error_code ec;
  if (fs::exists(native, ec)) return native;
  const fs::path path(native);
  // A bare file name has an empty parent path, which cannot be listed, so the current folder
  // stands in.
  const fs::path folder = path.has_parent_path() ? path.parent_path() : fs::path(".");
  const std::string wanted = path.filename().string();
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    if (SameNameIgnoringCase(it->path().filename().string(), wanted)) return it->path().string();
  // With no match the name goes back unchanged, and opening it then fails in LoadFromFile.
  return native;
}

// Scales the layout to the panel: a grid unit is 4 pixels, plus or minus a share of the space left
// over. For a width of 816 and keys spanning 160 units, 816 / 4 - 4 = 200 units are available, so
// extraX is 40 / 20 * 4 = 8. The span then takes 640 + 160 = 800 pixels.
std::vector<KeyRect> ArrangeRects(const TKeyCollection& keys, int clientWidth, int clientHeight) {
  std::vector<KeyRect> rects;
  if (keys.Count() == 0) return rects;
  std::int64_t minLeft = 10000, minTop = 10000, maxRight = 0, maxBottom = 0;
  for (const auto& k : keys) {
    minLeft = std::min<std::int64_t>(minLeft, k->Left);
    minTop = std::min<std::int64_t>(minTop, k->Top);
    // Widened before adding, so a position near the 32-bit limit cannot overflow.
    maxRight = std::max<std::int64_t>(maxRight, std::int64_t{k->Left} + k->Width);
    maxBottom = std::max<std::int64_t>(maxBottom, std::int64_t{k->Top} + k->Height);
  }
  // Extra pixels per 8 grid units; 0 for a direction without extent.
  auto extra = [](std::int64_t available, std::int64_t span) -> std::int64_t {
    // Avoids dividing by zero; the plain 4 pixels per unit then apply.
    if (span <= 0) return 0;
    // Negative when the panel is too small, which shrinks the keys: 80 units available for a span
    // of 160 gives -80 / 20 * 4 = -16.
    return static_cast<std::int64_t>(
        std::trunc(static_cast<double>(available - span) / (static_cast<double>(span) / 8) * 4));
  };
  // The units held back leave 16 pixels free across and 8 down, before rounding.
  const std::int64_t extraX = extra(clientWidth / 4 - 4, maxRight - minLeft);
  const std::int64_t extraY = extra(clientHeight / 4 - 2, maxBottom - minTop);
  // |d × extra| stays below 32 × |available − span| since d <= span.
  auto size = [](std::uint8_t grid, std::int64_t extraPixels) {
    // Sizes round to the nearest pixel while offsets below truncate: with 1 extra pixel, 7 units
    // give a size of 28 + 1 = 29 but an offset of 28 + 0 = 28.
    return std::int64_t{grid} * 4 +
           static_cast<std::int64_t>(std::nearbyint(grid / 8.0 * static_cast<double>(extraPixels)));
  };
  rects.reserve(static_cast<std::size_t>(keys.Count()));
  for (const auto& k : keys) {
    // Offsets count from the leftmost and topmost key, so empty space before them in the layout is
    // dropped.
    const std::int64_t dx = k->Left - minLeft;
    const std::int64_t dy = k->Top - minTop;
    rects.push_back({dx * 4 + dx * extraX / 8, dy * 4 + dy * extraY / 8, size(k->Width, extraX),
                     size(k->Height, extraY)});
  }
  return rects;
}

}  // namespace kx
