// Table and index file layouts: the bytes of a new table's headers against a
// hand-written image, the record geometry for field counts and versions,
// both header layouts round trip with their name widths, and the index
// definitions with every reason a stored definition is unreadable; the
// stored size of every field type and the plausible field headers.
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <map>
#include <optional>
#include <utility>

#include "db/storage/support/table_file_fixture.h"
#include "db/storage/format/table_format.h"

namespace db::testing {
namespace {

// A new table "ID" (AutoInc record id), Name String(20), Age Integer
// required, Height Float: 1085 bytes, zero except these runs.
const std::vector<std::pair<std::size_t, std::vector<std::uint8_t>>> kNewThreeFieldTable = {
    {4, {0x02, 'I', 'D'}},                                          // RecordIdName
    {260, {0x03}},                                                  // FieldCount
    {268, {0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x12, 0x40, 0xF0}},  // Version 4.5, RecordIdMode $F0
    {284, {0x04, 'N', 'a', 'm', 'e'}},                              // field 0 name
    {540, {0x01}},                                                  // type String
    {543, {0x15}},                                                  // size 21
    {551, {0x03, 'A', 'g', 'e'}},                                   // field 1
    {807, {0x03}},                                                  // type Integer
    {810, {0x04}},                                                  // size 4
    {814, {0x01}},                                                  // required
    {818, {0x06, 'H', 'e', 'i', 'g', 'h', 't'}},                    // field 2
    {1074, {0x06}},                                                 // type Float
    {1077, {0x08}},                                                 // size 8
};

// The String(20) field is given with size 21, as stored: one byte for the length and 20 for the
// characters. The last argument of Age marks it as required.
std::vector<TFieldHeader> ThreeFields() {
  return {Field("Name", ftString, 21), Field("Age", ftInteger, 4, 1), Field("Height", ftFloat, 8)};
}

TEST(TableFormat, NewThreeFieldTableIsTheFixedImage) {
  std::vector<std::uint8_t> expected(1085, 0);
  // The runs are laid over zeros, so the comparison also proves that each byte outside them is
  // zero. The size is 284 bytes of table header plus 3 * 267 bytes of field headers, 1085 in all.
  for (const auto& [offset, run] : kNewThreeFieldTable) std::copy(run.begin(), run.end(), expected.begin() + offset);
  // Version is left unset, and the image holds 4.5 at offset 268, so this also pins the default
  // version of a new header.
  TTableHeader h;
  h.RecordIdName = "ID";
  h.RecordIdMode = kRecordIdAutoInc;
  h.FieldCount = 3;
  const std::vector<std::uint8_t> bytes = EncodeTableHeaders(h, ThreeFields());
  EXPECT_EQ(bytes, expected);
  EXPECT_EQ(ComputeRecordGeometry(ThreeFields(), 4.5).DataStart, 1085);

  const TTableHeader back = DecodeTableHeader(bytes, false);
  EXPECT_EQ(back.RecordIdName, "ID");
  EXPECT_EQ(back.FieldCount, 3);
  EXPECT_EQ(back.Version, 4.5);
  EXPECT_EQ(back.RecordIdMode, kRecordIdAutoInc);
  // The reader starts behind the table header, and each DecodeFieldHeader call moves it on by one
  // field header. The fields must therefore be read in order.
  TLeReader in(bytes, kTableHeaderSize);
  for (const TFieldHeader& f : ThreeFields()) {
    const TFieldHeader g = DecodeFieldHeader(in, false);
    EXPECT_EQ(g.Name, f.Name);
    EXPECT_EQ(g.FieldType, f.FieldType);
    EXPECT_EQ(g.Size, f.Size);
    EXPECT_EQ(g.Required, f.Required);
  }
}

TEST(TableFormat, MissingFieldHeaderIsRefusedOnSave) {
  TTableHeader h;
  // The header announces four fields but only three are passed. Encoding raises instead of writing
  // a file whose field count does not fit its field headers.
  h.FieldCount = 4;
  EXPECT_EQ(Raised([&] { EncodeTableHeaders(h, ThreeFields()); }),
            "Error in TUlvoDataManager.SaveTableHeaders - pFieldHeader 0 pointer!");
}

// A record is the field data, a 4-byte record id, the null bitmap, the checksum area and padding.
// The bitmap takes one bit per field, rounded up to bytes, and the part behind the data is at
// least 32 bytes long.
TEST(TableFormat, RecordGeometry) {
  struct Case {
    int fields;
    double version;
    std::int32_t nullBitmap, recordHeader, crcOffset;
    std::int64_t dataStart;
  };
  // With 200 fields the bitmap needs 25 bytes, and 25 + 17 = 42 exceeds the minimum of 32. The 17
  // are the 4 bytes of the record id and the 13 of the checksum area.
  const Case cases[] = {
      {3, 4.5, 1, 32, 12 + 4 + 1, 284 + 3 * 267},
      {20, 4.5, 3, 32, 80 + 4 + 3, 284 + 20 * 267},  // 3 + 17 = 20, raised to 32
      {200, 4.5, 25, 42, 800 + 4 + 25, 284 + 200 * 267},
      {15, 4.5, 2, 32, 60 + 4 + 2, 284 + 15 * 267},
      {3, 4.0, 1, 32, 12 + 4 + 1, 56 + 3 * 32},
      {3, 1.2, 8, 32, 12 + 4 + 8, 56 + 3 * 32},  // fixed 8-byte bitmap below 1.24
      {100, 1.2, 8, 32, 400 + 4 + 8, 56 + 100 * 32},
      {0, 4.5, 0, 32, 4, 284},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.fields << " fields, version " << c.version);
    // Each Integer field takes 4 bytes, so the data size in the expectations below is 4 * fields.
    const TRecordGeometry g = ComputeRecordGeometry(IntegerFields(c.fields), c.version);
    EXPECT_EQ(g.NullBitmapSize, c.nullBitmap);
    EXPECT_EQ(g.RecordHeaderSize, c.recordHeader);
    EXPECT_EQ(g.RecordSize, 4 * c.fields + c.recordHeader);
    EXPECT_EQ(g.NullBitmapOffset, 4 * c.fields + 4);
    EXPECT_EQ(g.RecordCrcOffset, c.crcOffset);
    EXPECT_EQ(g.DataStart, c.dataStart);
    // The third field offset exists only from three fields on; the table without fields would be
    // read out of range. Two Integer fields before it put it at 8.
    if (c.fields > 2) {
      EXPECT_EQ(g.FieldOffsets[2], 8);
    }
  }
}

TEST(TableFormat, OldLayoutHeaderBytes) {
  TTableHeader h;
  // Four different bytes, so that a wrong byte order shows: the low byte 0x04 must come first and
  // the high byte 0x01 at offset 3.
  h.LastAutoInc = 0x01020304;
  h.RecordIdName = "Nummer";
  h.FieldCount = 1;
  h.RecordCount = 9;
  h.Version = 4.0;
  h.RecordIdMode = kRecordIdHidden;
  h.BLOBCompression = 2;
  h.Encrypted = 1;
  // The low byte 0x0B is expected twice, at offset 51 and again at 52 as the start of the counter
  // itself. Decoding must still give 0x0A0B.
  h.ChangeCounter = 0x00000A0B;
  const std::vector<std::uint8_t> bytes = EncodeTableHeaders(h, {Field("Wert", ftSmallint, 2, 1)});
  ASSERT_EQ(bytes.size(), 56u + 32u);
  // Pairs of offset and byte. The record-id name takes 24 bytes from offset 4 and the field name
  // 21 bytes from 56, each with its length byte first, which puts the field type at 77, its size
  // at 80 and the required flag at 84.
  const std::pair<std::size_t, std::uint8_t> expected[] = {
      {0, 0x04}, {3, 0x01}, {4, 6}, {5, 'N'}, {28, 1}, {32, 9}, {36, 0}, {39, 0},
      {46, 0x10}, {47, 0x40},  // 4.0 at 40
      {48, 0xFC}, {49, 2}, {50, 1}, {51, 0x0B}, {52, 0x0B}, {53, 0x0A},
      {56, 4}, {57, 'W'}, {77, 2}, {80, 2}, {84, 1}, {87, 0},
  };
  for (const auto& [offset, byte] : expected) EXPECT_EQ(bytes[offset], byte) << "offset " << offset;
  const TTableHeader back = DecodeTableHeader(bytes, true);
  EXPECT_EQ(back.LastAutoInc, h.LastAutoInc);
  EXPECT_EQ(back.RecordIdName, "Nummer");
  EXPECT_EQ(back.RecordCount, 9);
  EXPECT_EQ(back.Version, 4.0);
  EXPECT_EQ(back.BLOBCompression, 2);
  EXPECT_EQ(back.Encrypted, 1);
  EXPECT_EQ(back.ChangeCounter, 0x0A0B);
}

TEST(TableFormat, NamesAreCutToTheLayoutsWidth) {
  const std::string longName(300, 'x');
  struct Case {
    double version;
    std::size_t idName, fieldName;
  };
  // The current layout keeps 255 characters of both names. The old one keeps 23 of the record-id
  // name and 20 of a field name, so one width for both would not do there.
  for (const Case& c : {Case{4.5, 255, 255}, Case{4.0, 23, 20}}) {
    SCOPED_TRACE(c.version);
    TTableHeader h;
    h.Version = c.version;
    h.RecordIdName = longName;
    h.FieldCount = 1;
    const std::vector<std::uint8_t> bytes = EncodeTableHeaders(h, {Field(longName, ftInteger, 4)});
    // Cutting the name must not move what follows it: the image stays at 284 + 267 = 551 bytes in
    // the current layout and 56 + 32 = 88 in the old one.
    EXPECT_EQ(bytes.size(), static_cast<std::size_t>(TableHeaderSize(c.version) + FieldHeaderSize(c.version)));
    EXPECT_EQ(DecodeTableHeader(bytes, IsOldLayout(c.version)).RecordIdName.size(), c.idName);
    TLeReader in(bytes, static_cast<std::size_t>(TableHeaderSize(c.version)));
    EXPECT_EQ(DecodeFieldHeader(in, IsOldLayout(c.version)).Name.size(), c.fieldName);
  }
  // A damaged length byte beyond the width reads as the whole width.
  std::vector<std::uint8_t> bytes(kTableHeaderSize, 0);
  bytes[4] = 255;
  bytes[5] = 'A';
  std::vector<std::uint8_t> old(kOldTableHeaderSize, 0);
  old[4] = 200;
  EXPECT_EQ(DecodeTableHeader(bytes, false).RecordIdName.size(), 255u);
  // The length byte says 200, but the old layout has room for 23 characters. Reading stops at the
  // width, so the name does not run on into the field count.
  EXPECT_EQ(DecodeTableHeader(old, true).RecordIdName.size(), 23u);
}

// A definition with two keys, used for the round trip and as the sound base of the damaged ones.
// The field number -1 is the lowest one accepted, and two keys need only one byte in each of the
// flag arrays.
IndexHeaderType TwoKeyIndex() {
  IndexHeaderType ix;
  ix.Name = "ByNameAge";
  ix.Fields = {0, -1};
  ix.AscendingFlags = {0x01};
  ix.CaseFlags = {0x02};
  ix.CaseInsensitiveAll = 0;
  ix.DescendingAll = 1;
  ix.Options = ixUnique | ixCaseInsensitive;
  return ix;
}

TEST(TableFormat, IndexFileRoundTripsInEachLayout) {
  // The versions cover the current layout, the old layout with an options byte and the old layout
  // without one.
  for (double version : {4.5, 4.0, 2.1}) {
    SCOPED_TRACE(version);
    TLeWriter out;
    EncodeIndexFileHeader({11, 2, version}, out);
    EncodeIndexDefinition(TwoKeyIndex(), version, out);
    IndexHeaderType second;
    second.Name = "@ID";
    second.Fields = {-1};
    second.AscendingFlags = {0x01};
    second.CaseFlags = {0x00};
    second.Options = ixUnique;
    EncodeIndexDefinition(second, version, out);
    const std::size_t nameWidth = static_cast<std::size_t>(NameWidth(version));
    // Version 2.1 stores no options byte. What was set before encoding is lost there, and decoding
    // gives 0.
    const std::size_t optionByte = version > 2.199 ? 1 : 0;
    // The file header takes 16 bytes. Each definition adds its name, a 4-byte key count, two flag
    // bytes, two single bytes and, where stored, the options; the three keys of both definitions
    // add 4 bytes each. For 4.5 that is 16 + 2 * 265 + 12 = 558.
    EXPECT_EQ(out.Size(), 16 + 2 * (nameWidth + 8 + optionByte) + 3 * 4);

    TLeReader in(out.Result());
    const TIndexFileHeader h = DecodeIndexFileHeader(in);
    EXPECT_EQ(h.ChangeCounter, 11);
    EXPECT_EQ(h.IndexCount, 2);
    EXPECT_EQ(h.Version, version);
    // The last argument is the number of fields in the table, against which the key field numbers
    // are checked.
    const auto first = DecodeIndexDefinition(in, version, 3);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->Name, "ByNameAge");
    EXPECT_EQ(first->Fields, (std::vector<std::int32_t>{0, -1}));
    EXPECT_EQ(first->AscendingFlags, std::vector<std::uint8_t>{0x01});
    EXPECT_EQ(first->CaseFlags, std::vector<std::uint8_t>{0x02});
    EXPECT_EQ(first->DescendingAll, 1);
    EXPECT_EQ(first->Options, version > 2.199 ? (ixUnique | ixCaseInsensitive) : 0);
    const auto next = DecodeIndexDefinition(in, version, 3);
    ASSERT_TRUE(next.has_value()) << "the second definition starts where the first ended";
    EXPECT_EQ(next->Name, "@ID");
    // Nothing may be left over. A definition that read too few bytes would show here even if its
    // own values were right.
    EXPECT_EQ(in.Remaining(), 0u);
  }
}

TEST(TableFormat, UnreadableIndexDefinitions) {
  // Definition bytes of TwoKeyIndex in the current layout: name 0..255,
  // count 256, fields 260 and 264, flags 268 and 269, then 3 bytes.
  auto encoded = [] {
    // Encoded anew for each case, because the damage is done in place and must not carry over to
    // the next one.
    TLeWriter out;
    EncodeIndexDefinition(TwoKeyIndex(), 4.5, out);
    return out.Take();
  };
  struct Case {
    const char* what;
    std::function<void(std::vector<std::uint8_t>&)> damage;
    std::int32_t tableFields;
  };
  // The limit for three fields is 4 * 4 * 10 = 160 keys, so 161 is refused by the limit. A count
  // of 100 passes it but would need 400 bytes where 13 follow. The byte 0xFE turns the stored -1
  // into -2, and a cut to 269 bytes keeps the first flag byte but not the second.
  const Case cases[] = {
      {"empty name", [](auto& b) { b[0] = 0; }, 3},
      {"no key fields", [](auto& b) { b[256] = 0; }, 3},
      {"negative key count", [](auto& b) { b[259] = 0x80; }, 3},
      {"more keys than (fields + 1)^2 * 10", [](auto& b) { b[256] = 161; }, 3},
      {"key count beyond the file", [](auto& b) { b[256] = 100; }, 3},
      {"field number = field count", [](auto& b) { b[260] = 3; }, 3},
      {"field number below -1", [](auto& b) { b[264] = 0xFE; }, 3},
      {"cut in the flags", [](auto& b) { b.resize(269); }, 3},
      {"cut before the options", [](auto& b) { b.pop_back(); }, 3},
      {"name only", [](auto& b) { b.resize(259); }, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::uint8_t> bytes = encoded();
    c.damage(bytes);
    TLeReader in(bytes);
    // A damaged definition gives an empty result, not an exception, so callers have to test it
    // before use.
    EXPECT_FALSE(DecodeIndexDefinition(in, 4.5, c.tableFields).has_value());
  }
  std::vector<std::uint8_t> bytes = encoded();
  TLeReader in(bytes);
  // Proves that the refusals above come from the damage and not from the base definition.
  EXPECT_TRUE(DecodeIndexDefinition(in, 4.5, 3).has_value()) << "the undamaged definition reads";
}

TEST(TableFormat, PlausibleFieldHeaders) {
  struct Case {
    TFieldType type;
    std::int32_t size;
    bool plausible;
  };
  // The sizes are those stored in a file, not those a user defines. Blob types must have size 0,
  // types of fixed length exactly their own size, and strings and byte fields at least 1.
  const Case cases[] = {
      {ftString, 1, true},      {ftString, 0, false},    {ftSmallint, 2, true}, {ftInteger, 4, true},
      {ftInteger, 8, false},    {ftWord, 2, true},       {ftBoolean, 2, true},  {ftFloat, 8, true},
      {ftCurrency, 8, true},    {ftBCD, 8, true},        {ftDate, 8, true},     {ftTime, 8, true},
      {ftDateTime, 4, false},   {ftBytes, 1, true},      {ftBytes, -5, false},  {ftBlob, 0, true},
      {ftMemo, 0, true},        {ftGraphic, 0, true},    {ftFmtMemo, 8, false}, {ftWideString, 1, true},
      {ftLargeint, 8, true},    {ftAutoInc, 4, false},   {ftUnknown, 0, false}, {13, 4, false},
      {19, 0, false},           {26, 8, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(IsPlausibleFieldHeader(Field("F", c.type, c.size)), c.plausible)
        << "type " << int(c.type) << " size " << c.size;
}

TEST(TableFormat, StoredFieldSizeOfEveryType) {
  // Fixed: the size for any defined size. Sized: the defined size plus
  // Extra, from the lowest defined size Low on.
  struct Rule {
    // True if the stored size follows the defined one; false if extra alone is the stored size.
    bool sized;
    std::int32_t extra;
    std::int32_t low;
  };
  // For the three sized types low + extra is 1 each time: 0 + 1 for String, 1 + 0 for Bytes and -1
  // + 2 for WideString. That is the least stored size a header may have.
  const std::map<int, Rule> rules = {
      {ftString, {true, 1, 0}},  {ftSmallint, {false, 2, 0}}, {ftInteger, {false, 4, 0}},
      {ftWord, {false, 2, 0}},   {ftBoolean, {false, 2, 0}},  {ftFloat, {false, 8, 0}},
      {ftCurrency, {false, 8, 0}}, {ftBCD, {false, 8, 0}},    {ftDate, {false, 8, 0}},
      {ftTime, {false, 8, 0}},   {ftDateTime, {false, 8, 0}}, {ftBytes, {true, 0, 1}},
      {ftAutoInc, {false, 4, 0}}, {ftBlob, {false, 0, 0}},    {ftMemo, {false, 0, 0}},
      {ftGraphic, {false, 0, 0}}, {ftFmtMemo, {false, 0, 0}}, {ftWideString, {true, 2, -1}},
      {ftLargeint, {false, 8, 0}},
  };
  // Runs through all 256 values of a type byte, so that a number without a rule is also proved to
  // be refused, whatever its size.
  for (int t = 0; t < 256; ++t) {
    SCOPED_TRACE("type " + std::to_string(t));
    const auto type = static_cast<TFieldType>(t);
    const auto rule = rules.find(t);
    if (rule == rules.end()) {
      EXPECT_EQ(StoredFieldSize(type, 10), std::nullopt);
      for (std::int32_t size : {0, 1, 2, 4, 8}) EXPECT_FALSE(IsPlausibleFieldHeader(Field("F", type, size))) << size;
      continue;
    }
    const Rule& r = rule->second;
    // ftAutoInc is stored as ftInteger: a header of its own type is not plausible.
    const bool storedType = type != ftAutoInc;
    if (r.sized) {
      EXPECT_EQ(StoredFieldSize(type, r.low), r.low + r.extra);
      // One below the lowest defined size has no stored size at all. The result is empty and not a
      // size of 0.
      EXPECT_EQ(StoredFieldSize(type, r.low - 1), std::nullopt);
      EXPECT_EQ(StoredFieldSize(type, 10), 10 + r.extra);
      EXPECT_EQ(IsPlausibleFieldHeader(Field("F", type, r.low + r.extra)), storedType);
      EXPECT_EQ(IsPlausibleFieldHeader(Field("F", type, 1000)), storedType);
      // This size is 0 for each sized type, just below the least one allowed.
      EXPECT_FALSE(IsPlausibleFieldHeader(Field("F", type, r.low + r.extra - 1)));
    } else {
      // The defined size is ignored for a fixed type, even a negative one: Integer gives 4 for -5,
      // 0 and 10 alike.
      for (std::int32_t defined : {-5, 0, 10}) EXPECT_EQ(StoredFieldSize(type, defined), r.extra) << defined;
      EXPECT_EQ(IsPlausibleFieldHeader(Field("F", type, r.extra)), storedType);
      EXPECT_FALSE(IsPlausibleFieldHeader(Field("F", type, r.extra + 1)));
    }
  }
}

// The added bytes must not overflow. String adds 1, so kMax - 1 is the largest defined size;
// WideString adds 2 and ends at kMax - 2; Bytes adds nothing and may use the full range.
TEST(TableFormat, StoredFieldSizeBeyond32BitsIsRefused) {
  constexpr std::int32_t kMax = std::numeric_limits<std::int32_t>::max();
  EXPECT_EQ(StoredFieldSize(ftString, kMax), std::nullopt);
  EXPECT_EQ(StoredFieldSize(ftString, kMax - 1), kMax);
  EXPECT_EQ(StoredFieldSize(ftWideString, kMax - 1), std::nullopt);
  EXPECT_EQ(StoredFieldSize(ftWideString, kMax - 2), kMax);
  EXPECT_EQ(StoredFieldSize(ftBytes, kMax), kMax);
}

}  // namespace
}  // namespace db::testing
