// Record checksum and encryption: the checksum text in both digest byte
// orders and its comparison rules, a record enciphered and deciphered with
// the right and a wrong password, the table cipher prepared once against a
// fresh cipher per record, and the password check on tables in files.
#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include <zlib.h>

#include "db/storage/container/usfs_cipher.h"
#include "db/storage/format/record_crypt.h"
#include "db/storage/support/table_file_fixture.h"

namespace db::testing {
namespace {

using TCrc = std::array<std::uint8_t, kRecordCrcSize>;

// Builds the stored checksum area by hand: a length byte, then the characters, with the rest zero.
// The length byte takes the full size of the text while the copy stops at 12 characters, so a test
// text must fit the area to be stored whole.
TCrc ShortString(const std::string& text) {
  TCrc out{};
  out[0] = static_cast<std::uint8_t>(text.size());
  std::memcpy(out.data() + 1, text.data(), std::min<std::size_t>(text.size(), 12));
  return out;
}

TEST(RecordChecksum, TextOfTheDigest) {
  const std::string data = "123456789";  // CRC32 0xCBF43926
  TCrc text{};
  // Filled with 0xAA so that a byte which CountBufferCrc leaves unwritten behind the text shows up
  // in the comparison of the whole array.
  text.fill(0xAA);
  CountBufferCrc(data.data(), 9, text.data());
  // The digest 0xCBF43926 is laid out low byte first as 26 39 F4 CB. Its Base64 form is "Jjn0" for
  // the first three bytes and "yw==" for the last one, so the length byte is 8.
  EXPECT_EQ(text, ShortString("Jjn0yw==")) << "little-endian digest, rest of the area zero";
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(text.data() + 1), 8), usfs::Crc32Base64(data.data(), 9))
      << "the same text as the container's";
  // The CRC32 of no bytes is 0, and four zero bytes encode as "AAAAAA==". The pointer is valid
  // here; the next check shows that a null pointer with a length raises.
  CountBufferCrc(data.data(), 0, text.data());
  EXPECT_EQ(text, ShortString("AAAAAA=="));
  EXPECT_EQ(Raised([&] { CountBufferCrc(nullptr, 4, text.data()); }),
            "Error in TUlvoDataManager.CountBufferCrc - crc calc error, encoding");
}

// The stored text is compared over its own length with the text of each byte order. Four
// characters of the right text therefore match, while an empty text and one longer than the digest
// text do not.
TEST(RecordChecksum, StoredTextComparison) {
  const std::string data = "123456789";
  struct Case {
    const char* what;
    TCrc stored;
    bool matches;
  };
  // The text itself is right and only its length byte is damaged: 13 characters would run past the
  // 12 that the area can hold, so the comparison must refuse it by its length.
  TCrc tooLong = ShortString("Jjn0yw==");
  tooLong[0] = 13;
  const Case cases[] = {
      {"little-endian text", ShortString("Jjn0yw=="), true},
      {"big-endian text", ShortString("y/Q5Jg=="), true},
      {"a stored prefix", ShortString("Jjn0"), true},
      {"empty", ShortString(""), false},
      {"another digest", ShortString("Jjn0yx=="), false},
      {"longer than the text", ShortString("Jjn0yw==A"), false},
      {"length beyond the area", tooLong, false},
      {"halves of both orders", ShortString("Jjn0Jg=="), false},
  };
  // In big-endian order the digest bytes are CB F4 39 26, which gives "y/Q5Jg==". The mixed case
  // "Jjn0Jg==" takes one half from each order, so it passes only if the orders were mixed within
  // one comparison.
  for (const Case& c : cases) EXPECT_EQ(CheckBufferCrc(data.data(), 9, c.stored.data()), c.matches) << c.what;
}

class RecordCipherTest : public TableFileTest {
 protected:
  // Must stay declared before g, because members are initialised in declaration order and g is
  // computed from these fields.
  const std::vector<TFieldHeader> fields = {Field("Name", ftString, 21), Field("Age", ftInteger, 4)};
  // With 21 + 4 = 25 data bytes the record id is at 25, the single null flag byte at 29 and the
  // checksum area at 30. The record is 25 + 32 = 57 bytes long, so bytes 43 to 56 are padding.
  const TRecordGeometry g = ComputeRecordGeometry(fields, 4.5);

  std::vector<std::uint8_t> PlainRecord(std::int32_t id) const {
    std::vector<std::uint8_t> data(25, 0);
    const std::string name = "M\xFC" "ller " + std::to_string(id);
    std::memcpy(data.data(), name.data(), name.size());
    // Offset 21 is the low byte of the Age field, right behind the 21 bytes of Name. Only this
    // byte is set, so ids up to 255 appear there unchanged.
    data[21] = static_cast<std::uint8_t>(id);
    auto r = Record(g, data, id, 0x02);
    r[static_cast<std::size_t>(g.RecordSize - 1)] = 0x5A;  // padding must stay as it is
    return r;
  }
  // T.dat with `count` records enciphered with `password` (none: plain).
  void WriteTable(IDatabaseFiles& db, std::int32_t count, bool encrypted, const std::string& password) {
    TTableHeader h = Header(4.5, fields, count);
    h.Encrypted = encrypted ? 1 : 0;
    std::vector<std::vector<std::uint8_t>> rows;
    for (std::int32_t i = 1; i <= count; ++i) {
      rows.push_back(PlainRecord(i));
      // Enciphers the row in place, which also fills its checksum area. The rows of a plain table
      // keep that area as Record built it.
      if (encrypted) TRecordCipher(password, g).ChangeBufferEncryption(rows.back().data(), true);
    }
    WriteFile(db, "T.dat", DatImage(h, fields, rows));
  }
};

TEST_F(RecordCipherTest, EncipherThenDecipherRestoresTheRecord) {
  const TRecordCipher cipher("Geheim", g);
  const std::vector<std::uint8_t> plain = PlainRecord(7);
  std::vector<std::uint8_t> r = plain;
  cipher.ChangeBufferEncryption(r.data(), true);
  // Only the first RecordDataSize bytes are enciphered. Without this check a cipher that did
  // nothing would still pass the round trip below.
  EXPECT_NE(std::vector<std::uint8_t>(r.begin(), r.begin() + g.RecordDataSize),
            std::vector<std::uint8_t>(plain.begin(), plain.begin() + g.RecordDataSize));
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin() + g.RecordDataSize, r.begin() + g.RecordCrcOffset),
            std::vector<std::uint8_t>(plain.begin() + g.RecordDataSize, plain.begin() + g.RecordCrcOffset))
      << "record id and null flags stay plain";
  EXPECT_EQ(r[static_cast<std::size_t>(g.RecordCrcOffset)], 8) << "checksum text written";
  // The check runs on the plain bytes, so the checksum has to be taken before the data is
  // enciphered. That is how deciphering can later tell a wrong password.
  EXPECT_TRUE(CheckBufferCrc(plain.data(), g.RecordDataSize, r.data() + g.RecordCrcOffset))
      << "checksum of the plain data";
  EXPECT_EQ(r.back(), 0x5A);

  cipher.ChangeBufferEncryption(r.data(), false);
  std::vector<std::uint8_t> expected = plain;
  // Deciphering leaves the checksum text in the record, so the expected record takes that area
  // over from r. All other bytes must equal the plain record again.
  std::memcpy(expected.data() + g.RecordCrcOffset, r.data() + g.RecordCrcOffset, kRecordCrcSize);
  EXPECT_EQ(r, expected);
}

TEST_F(RecordCipherTest, WrongPasswordFailsTheChecksum) {
  std::vector<std::uint8_t> r = PlainRecord(3);
  TRecordCipher("A", g).ChangeBufferEncryption(r.data(), true);
  // Deciphering with another password yields other data, whose digest no longer fits the stored
  // text. The mismatch is reported by raising, not by a return value.
  EXPECT_EQ(Raised([&] { TRecordCipher("B", g).ChangeBufferEncryption(r.data(), false); }),
            "Error in TUlvoDataManager.ChangeBufferEncryption - crc error, decoding");
  EXPECT_EQ(Raised([&] { TRecordCipher("A", g).ChangeBufferEncryption(nullptr, false); }),
            "Error in TUlvoDataManager.ChangeBufferEncryption - buffer 0 pointer.");
}

TEST_F(RecordCipherTest, BigEndianChecksumIsAcceptedOnRead) {
  std::vector<std::uint8_t> r = PlainRecord(4);
  const TRecordCipher cipher("pw", g);
  cipher.ChangeBufferEncryption(r.data(), true);
  // The digest of the plain data in the other byte order.
  const std::vector<std::uint8_t> plain = PlainRecord(4);
  const auto crc = static_cast<std::uint32_t>(crc32(0, plain.data(), static_cast<uInt>(g.RecordDataSize)));
  static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string beText;
  // The shifts 26, 20, 14, 8 and 2 take five groups of six bits from the top of the digest. The
  // two bits left over are moved up by four for the sixth character, and "==" completes the eight.
  // For 0xCBF43926 the first group is 50, which is 'y'.
  for (int shift = 26; shift >= 2; shift -= 6) beText += kAlphabet[(crc >> shift) & 63];
  beText += kAlphabet[(crc & 3) << 4];
  beText += "==";
  const std::string leText = usfs::Crc32Base64(plain.data(), static_cast<std::size_t>(g.RecordDataSize));
  // A digest that reads the same in both byte orders would make the rest of the test prove
  // nothing, so the test stops here in that case.
  ASSERT_NE(beText, leText);
  const TCrc stored = ShortString(beText);
  std::memcpy(r.data() + g.RecordCrcOffset, stored.data(), stored.size());
  EXPECT_EQ(Raised([&] { cipher.ChangeBufferEncryption(r.data(), false); }), "");
  EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + g.RecordDataSize),
            std::vector<std::uint8_t>(plain.begin(), plain.begin() + g.RecordDataSize));
}

TEST_F(RecordCipherTest, PreparedCipherEqualsAFreshCipherPerRecord) {
  // One cipher object serves all three records. If enciphering a record changed its state, the
  // second record would already differ from the fresh result.
  const TRecordCipher cipher("S\xE4ge", g);
  for (std::int32_t id = 1; id <= 3; ++id) {
    std::vector<std::uint8_t> once = PlainRecord(id);
    cipher.ChangeBufferEncryption(once.data(), true);
    std::vector<std::uint8_t> fresh = PlainRecord(id);
    usfs::EncodeWithKeyText("S\xE4ge", fresh.data(), static_cast<std::size_t>(g.RecordDataSize));
    // Only the data bytes are compared, since EncodeWithKeyText is given just these and the
    // prepared cipher also writes the checksum text.
    EXPECT_EQ(std::vector<std::uint8_t>(once.begin(), once.begin() + g.RecordDataSize),
              std::vector<std::uint8_t>(fresh.begin(), fresh.begin() + g.RecordDataSize))
        << "record " << id;
  }
}

TEST_F(RecordCipherTest, CheckPasswordOnTables) {
  struct Case {
    const char* what;
    std::int32_t records;
    bool encrypted;
    int cutBytes;  // taken off the end of the file
    const char* password;
    bool opens;
  };
  // An empty password is refused even for a plain table. With no records there is nothing to test
  // a password against, so any other text opens the table; otherwise record 0 decides, and upper
  // and lower case count.
  const Case cases[] = {
      {"empty password, plain table", 2, false, 0, "", false},
      {"any password, plain table", 2, false, 0, "x", true},
      {"empty encrypted table, any password", 0, true, 0, "anything", true},
      {"empty encrypted table, empty password", 0, true, 0, "", false},
      {"right password", 2, true, 0, "Geheim", true},
      {"wrong password", 2, true, 0, "geheim", false},
      {"record 0 cut short", 1, true, 10, "Geheim", false},
  };
  for (TFileStoreMode store : kTableStores) {
    IDatabaseFiles& db = Database(store);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.what);
      WriteTable(db, c.records, c.encrypted, "Geheim");
      TFileRef f = db.OpenFile("T.dat", 0, {});
      // Taking 10 bytes off the single 57-byte record removes padding only. Data and checksum are
      // still there, yet the password is refused because the record is not complete.
      if (c.cutBytes > 0) f->SetSize(f->GetSize() - c.cutBytes);
      // The header is built in memory with the same count and encryption flag as the file, so
      // CheckPassword gets these from the caller.
      TTableHeader h = Header(4.5, fields, c.records);
      h.Encrypted = c.encrypted ? 1 : 0;
      EXPECT_EQ(CheckPassword(c.password, h, g, *f), c.opens);
      db.CloseFile(*f);
    }
  }
}

}  // namespace
}  // namespace db::testing
