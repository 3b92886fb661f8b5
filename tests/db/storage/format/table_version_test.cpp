// Reading `.dat` headers of every layout from files on disk and in a
// single-file container: version detection with its counter-examples and
// refusals, the cut of a long file, the write-back of an old-layout header
// and the conversion of old tables through `.dat.new`.
#include <gtest/gtest.h>

#include <functional>

#include "db/storage/format/table_convert.h"
#include "db/storage/support/table_file_fixture.h"
#include "db/storage/format/table_version.h"

namespace db::testing {
namespace {

// The three fields take 11 + 4 + 8 = 23 data bytes. Their headers end at 284 + 3 * 267 = 1085 in
// the current layout and at 56 + 3 * 32 = 152 in the old one, the two data starts expected in the
// tests.
std::vector<TFieldHeader> VersionFields() {
  return {Field("Name", ftString, 11), Field("Age", ftInteger, 4), Field("Height", ftFloat, 8)};
}

// A table of VersionFields() with `records` records (ids 1, 2, ...).
std::vector<std::uint8_t> Table(double version, std::int32_t records, const std::string& idName = "ID") {
  const auto fields = VersionFields();
  const TRecordGeometry g = ComputeRecordGeometry(fields, version);
  std::vector<std::vector<std::uint8_t>> rows;
  for (std::int32_t i = 1; i <= records; ++i) {
    // The name is 'R' and one digit, so the table should have fewer than ten records. Differing
    // names let a test notice records that were swapped or shifted.
    std::vector<std::uint8_t> data = {'R', static_cast<std::uint8_t>('0' + i)};
    data.resize(11);
    const auto age = Int32Bytes(20 + i);
    data.insert(data.end(), age.begin(), age.end());
    // Odd records set one bit in the null flags and even ones none. The text "crc1", "crc2" and so
    // on is no real checksum but a mark by which the conversion test finds the area again.
    rows.push_back(Record(g, data, i, static_cast<std::uint8_t>(i & 1 ? 0x04 : 0x00), "crc" + std::to_string(i)));
  }
  return DatImage(Header(version, fields, records, idName), fields, rows);
}

// Printable form of a name (other bytes as '.').
std::string Printable(const std::string& s) {
  std::string out;
  // Bytes from 0x80 up become dots whether char is signed or not: as negative values they fail the
  // first comparison, as positive ones the second.
  for (char c : s) out += (c >= 0x20 && c < 0x7F) ? c : '.';
  return out;
}

class TableVersionTest : public TableFileTest {
 protected:
  // What reading T.dat holding `bytes` gives: version, data start, record-id
  // name and field count, or the error text.
  std::string Detect(IDatabaseFiles& db, const std::vector<std::uint8_t>& bytes) {
    WriteFile(db, "T.dat", bytes);
    TFileRef f = db.OpenFile("T.dat", 0, {});
    std::string result;
    // Success and refusal both end up as one text, so a case needs a single expected string. The
    // file is closed after either, which leaves T.dat free for the next case.
    try {
      const TTableHeaders h = ReadTableHeaders(*f, "T");
      result = "v=" + VersionText(h.Table.Version) + " start=" + std::to_string(h.Geometry.DataStart) +
               " id=" + Printable(h.Table.RecordIdName) + " fields=" + std::to_string(h.Fields.size());
    } catch (const rtl::Exception& e) {
      result = e.Message();
    }
    db.CloseFile(*f);
    return result;
  }
};

TEST_F(TableVersionTest, DetectsTheLayout) {
  // A current-layout name whose bytes at offset 40 read as a version.
  const std::string nameAt40As45 = std::string(35, 'A') + std::string("\0\0\0\0\0\0\x12\x40", 8) + "BBBB";
  // The name starts at offset 5, behind its length byte, so 35 characters lead up to offset 40,
  // where the old layout keeps its version. The eight bytes there read as a double of about 1.14.
  const std::string nameAt40As114 = std::string(35, 'A') + "AAAAAA\xF2?" + "BBBB";
  struct Case {
    const char* what;
    std::function<std::vector<std::uint8_t>()> image;
    std::string expected;
  };
  // Two kinds of refusal: this one for headers that make sense in neither layout, the next one for
  // headers that do but carry a version the engine does not take. The second prints two decimals,
  // so 4.495 is refused although it is shown as 4.50.
  const std::string invalid = "Error opening table - invalid version = ";
  const std::string engine = "Error in TUlvoDataManager.OpenTable - Invalid db engine version in file T.dat (version = ";
  const Case cases[] = {
      {"current, a 0 at offset 40", [] { return Table(4.5, 2); }, "v=4.50 start=1085 id=ID fields=3"},
      {"old 4.0", [] { return Table(4.0, 2); }, "v=4.00 start=152 id=ID fields=3"},
      {"old 2.1", [] { return Table(2.1, 2); }, "v=2.10 start=152 id=ID fields=3"},
      {"old 1.2", [] { return Table(1.2, 0); }, "v=1.20 start=152 id=ID fields=3"},
      {"long record-id name reading 4.5 at 40", [&] { return Table(4.5, 1, nameAt40As45); },
       "v=4.50 start=1085 id=" + Printable(nameAt40As45) + " fields=3"},
      {"long record-id name reading 1.14 at 40", [&] { return Table(4.5, 1, nameAt40As114); },
       "v=4.50 start=1085 id=" + Printable(nameAt40As114) + " fields=3"},
      {"old layout with 4.5 at 268",
       [] {
         // Integer, Float, Float: record 2 (at 152 + 2 * 52) holds its second
         // Float at 268 and its id at 276.
         const std::vector<TFieldHeader> fields = {Field("N", ftInteger, 4), Field("A", ftFloat, 8),
                                                   Field("B", ftFloat, 8)};
         // Each record is 20 + 32 = 52 bytes long. Seen as a current header, offset 276 would be
         // the record-id mode, but here it holds the id 3 of the last record, so the 4.5 at 268
         // alone must not decide the layout.
         const TRecordGeometry g = ComputeRecordGeometry(fields, 4.0);
         std::vector<std::vector<std::uint8_t>> rows;
         for (int i = 1; i <= 3; ++i) rows.push_back(Record(g, {}, i));
         auto bytes = DatImage(Header(4.0, fields, 3), fields, rows);
         PutDouble(bytes, 268, 4.5);
         return bytes;
       },
       "v=4.00 start=152 id=ID fields=3"},
      {"empty record-id name, old layout", [] { return Table(2.1, 0, ""); }, "v=2.10 start=152 id=id fields=3"},
      {"empty record-id name, current layout", [] { return Table(4.5, 0, ""); }, "v=4.50 start=1085 id=id fields=3"},
      {"4.6", [] { return Table(4.6, 0); }, engine + "4.60, internalCurrentVersion = 4.50) !"},
      {"4.49 in the current layout", [] { return Table(4.49, 0); }, engine + "4.49, internalCurrentVersion = 4.50) !"},
      {"4.495 in the current layout", [] { return Table(4.495, 0); },
       engine + "4.50, internalCurrentVersion = 4.50) !"},
      {"4.49 in the old layout",
       [] {
         // Built in the old layout first and then given the other version. Passing 4.49 to Table
         // would have produced the current layout instead.
         auto bytes = Table(4.0, 0);
         PutDouble(bytes, 40, 4.49);
         return bytes;
       },
       engine + "4.49, internalCurrentVersion = 4.50) !"},
      {"1.1 in the old layout",
       [] {
         auto bytes = Table(4.0, 0);
         PutDouble(bytes, 40, 1.1);
         return bytes;
       },
       invalid + "1.1"},
      {"record-id mode 0",
       [] {
         // Offset 276 is the record-id mode. The version at 268 is still 4.5, which shows that a
         // right version does not make a header valid.
         auto bytes = Table(4.5, 0);
         bytes[276] = 0;
         return bytes;
       },
       invalid + "4.5"},
      {"compression 4",
       [] {
         auto bytes = Table(4.0, 0);
         bytes[49] = 4;
         return bytes;
       },
       invalid + "4"},
      {"encrypted 2",
       [] {
         auto bytes = Table(4.5, 0);
         bytes[278] = 2;
         return bytes;
       },
       invalid + "4.5"},
      {"field headers beyond the file",
       [] {
         auto bytes = Table(4.5, 0);
         // Offset 263 is the high byte of the field count, which becomes 0x7F000003. The field
         // headers would lie far beyond the end, so the count has to be checked against the file
         // size.
         bytes[263] = 0x7F;
         return bytes;
       },
       invalid + "4.5"},
      {"negative record count",
       [] {
         auto bytes = Table(4.5, 0);
         // The high byte of the record count at 264 to 267; 0x80 sets its sign bit.
         bytes[267] = 0x80;
         return bytes;
       },
       invalid + "4.5"},
      {"unknown field type",
       [] {
         auto bytes = Table(4.5, 0);
         // The type byte of the second field: 284 for the table header, 267 for the first field
         // header and 256 for the name area.
         bytes[284 + 267 + 256] = 13;
         return bytes;
       },
       invalid + "4.5"},
      {"integer field of size 8",
       [] {
         auto bytes = Table(4.0, 0);
         // The size of the Integer field in the old layout, 24 bytes into the second field header.
         // It turns 4 into 8, which no Integer can have.
         bytes[56 + 32 + 24] = 8;
         return bytes;
       },
       invalid + "4"},
      {"header cut short",
       [] {
         auto bytes = Table(4.5, 0);
         // 200 bytes end before the current version at 268, and offset 40 holds only zeros behind
         // the short name, so the version is reported as 0.
         bytes.resize(200);
         return bytes;
       },
       invalid + "0"},
      {"empty file", [] { return std::vector<std::uint8_t>{}; }, invalid + "0"},
  };
  for (TFileStoreMode store : kTableStores) {
    IDatabaseFiles& db = Database(store);
    for (const Case& c : cases) {
      SCOPED_TRACE(std::string(StoreName(store)) + ": " + c.what);
      EXPECT_EQ(Detect(db, c.image()), c.expected);
    }
  }
}

TEST_F(TableVersionTest, LongFileIsCutUnlessReadOnly) {
  for (TFileStoreMode store : kTableStores) {
    SCOPED_TRACE(StoreName(store));
    IDatabaseFiles& db = Database(store);
    std::vector<std::uint8_t> bytes = Table(4.5, 2);
    const auto exact = static_cast<std::int64_t>(bytes.size());
    // The 30 extra bytes are less than one record of 23 + 32 = 55 bytes, so even a partial record
    // at the end counts as surplus.
    bytes.resize(bytes.size() + 30, 0xEE);
    for (bool readOnly : {true, false}) {
      WriteFile(db, "T.dat", bytes);
      TFileRef f = db.OpenFile("T.dat", 0, {.ReadOnly = readOnly});
      const TTableHeaders h = ReadTableHeaders(*f, "T");
      // The result tells whether the file was cut. With read-only set it stays 30 bytes too long,
      // and the headers are still read.
      EXPECT_EQ(CutSurplusRecords(*f, h, readOnly), !readOnly);
      EXPECT_EQ(f->GetSize(), readOnly ? exact + 30 : exact) << "read-only " << readOnly;
      db.CloseFile(*f);
    }
  }
}

TEST_F(TableVersionTest, OldLayoutIsWrittenBackInItsLayout) {
  for (TFileStoreMode store : kTableStores) {
    SCOPED_TRACE(StoreName(store));
    IDatabaseFiles& db = Database(store);
    const std::vector<std::uint8_t> original = Table(4.0, 2);
    WriteFile(db, "T.dat", original);
    TFileRef f = db.OpenFile("T.dat", 0, {});
    TTableHeaders h = ReadTableHeaders(*f, "T");
    h.Table.ChangeCounter = 0x0305;
    h.Table.LastAutoInc = 40;
    // The version in the header picks the layout. An old table must keep its 152 bytes of headers,
    // or the records behind them would be overwritten.
    WriteTableHeaders(*f, h.Table, h.Fields);
    EXPECT_EQ(ReadTableHeader(*f, 4.0).ChangeCounter, 0x0305);
    db.CloseFile(*f);

    const std::vector<std::uint8_t> written = ReadFile(db, "T.dat");
    // Checked before the bytes are compared, so that a header written in the wrong layout shows
    // first as a changed file size.
    ASSERT_EQ(written.size(), original.size());
    std::vector<std::uint8_t> expected = original;
    expected[0] = 40;
    expected[51] = 0x05;  // spare: the counter's low byte
    expected[52] = 0x05;
    expected[53] = 0x03;
    EXPECT_EQ(written, expected) << "only the changed header fields differ";
    f = db.OpenFile("T.dat", 0, {});
    const TTableHeaders again = ReadTableHeaders(*f, "T");
    EXPECT_EQ(again.Table.Version, 4.0);
    EXPECT_EQ(again.Geometry.DataStart, 152);
    db.CloseFile(*f);
  }
}

TEST_F(TableVersionTest, OldTablesAreConvertedBehindTheNewHeader) {
  for (TFileStoreMode store : kTableStores) {
    // Version 1.2 has an 8-byte null bitmap and 2.1 one of a single byte for three fields, so only
    // the first of them changes the position of the checksum area.
    for (double version : {2.1, 1.2}) {
      SCOPED_TRACE(std::string(StoreName(store)) + " " + VersionText(version));
      IDatabaseFiles& db = Database(store);
      WriteFile(db, "T.dat", Table(version, 3));
      TFileRef f = db.OpenFile("T.dat", 0, {});
      TTableHeaders h = ReadTableHeaders(*f, "T");
      // A copy is needed because ConvertDatFile changes h to the new version and geometry, while
      // the old offsets are still used below to find the source records.
      const TTableHeaders old = h;
      CheckConvertible(h, false);
      // Both f and h are replaced on success: f then refers to the new file under the old name,
      // and h describes its layout.
      ConvertDatFile(db, 0, "T", f, h);

      EXPECT_EQ(h.Table.Version, 4.5);
      EXPECT_EQ(h.Geometry.DataStart, 1085);
      EXPECT_EQ(h.Geometry.NullBitmapSize, 1);
      EXPECT_EQ(f->GetSize(), 1085 + 3 * h.Geometry.RecordSize) << "the reopened file is the new one";
      db.CloseFile(*f);
      EXPECT_FALSE(db.FileExists("T.dat.new", 0));

      const std::vector<std::uint8_t> bytes = ReadFile(db, "T.dat");
      // Read again from a second file, so that the headers come from the stored bytes and not from
      // the h that the conversion filled.
      WriteFile(db, "U.dat", bytes);
      TFileRef u = db.OpenFile("U.dat", 0, {});
      const TTableHeaders reread = ReadTableHeaders(*u, "U");
      db.CloseFile(*u);
      EXPECT_EQ(reread.Table.Version, 4.5);
      EXPECT_EQ(reread.Table.RecordCount, 3);
      EXPECT_EQ(reread.Table.ChangeCounter, old.Table.ChangeCounter);
      EXPECT_EQ(reread.Fields.size(), 3u);
      const std::vector<std::uint8_t> oldBytes = Table(version, 3);
      for (std::int64_t r = 0; r < 3; ++r) {
        SCOPED_TRACE(r);
        const auto* from = oldBytes.data() + old.Geometry.DataStart + r * old.Geometry.RecordSize;
        const auto* to = bytes.data() + h.Geometry.DataStart + r * h.Geometry.RecordSize;
        // Compares 28 bytes: 23 of data, 4 of the record id and the first byte of null flags. In
        // version 1.2 seven more bitmap bytes follow, which the new format drops.
        EXPECT_EQ(std::vector<std::uint8_t>(to, to + h.Geometry.NullBitmapOffset + 1),
                  std::vector<std::uint8_t>(from, from + old.Geometry.NullBitmapOffset + 1))
            << "data, record id and null flags";
        // For version 1.2 the checksum text moves from offset 27 + 8 = 35 to 27 + 1 = 28. The
        // literal is split after \x04 because the following 'c' would be read as another hex
        // digit.
        EXPECT_EQ(std::string(reinterpret_cast<const char*>(to + h.Geometry.RecordCrcOffset), 5),
                  "\x04" "crc" + std::to_string(r + 1));
      }
    }
  }
}

TEST_F(TableVersionTest, ConversionRefusals) {
  const std::vector<TFieldHeader> withMemo = {Field("Text", ftMemo, 0)};
  auto headers = [&](double version, const std::vector<TFieldHeader>& fields) {
    TTableHeaders h;
    h.Table = Header(version, fields, 0);
    h.Fields = fields;
    // Set by hand from the first field, since these headers do not come from ReadTableHeaders.
    h.HasBLOBs = fields[0].FieldType == ftMemo;
    return h;
  };
  const std::string prefix = "Error in TUlvoDataManager.ConvertToCurrentTable - ";
  EXPECT_EQ(Raised([&] { CheckConvertible(headers(2.1, VersionFields()), true); }),
            prefix + "table is in ReadOnly mode!");
  // Only blobs and a very old version together are refused. The next two checks change one of
  // these each, to version 1.25 or to fields without blobs, and both pass.
  EXPECT_EQ(Raised([&] { CheckConvertible(headers(1.2, withMemo), false); }),
            prefix + "this table format is not supported, version = 1.20");
  EXPECT_EQ(Raised([&] { CheckConvertible(headers(1.25, withMemo), false); }), "");
  EXPECT_EQ(Raised([&] { CheckConvertible(headers(1.2, VersionFields()), false); }), "");
}

TEST_F(TableVersionTest, FailedConversionKeepsTheOldTable) {
  for (TFileStoreMode store : kTableStores) {
    SCOPED_TRACE(StoreName(store));
    IDatabaseFiles& db = Database(store);
    std::vector<std::uint8_t> bytes = Table(2.1, 3);
    // Cuts into the last of three records. Numbering starts at 0, hence record 2 in the message;
    // the first two can still be read, so the conversion fails only after it has begun.
    bytes.resize(bytes.size() - 10);  // record 2 cut off
    WriteFile(db, "T.dat", bytes);
    TFileRef f = db.OpenFile("T.dat", 0, {});
    TTableHeaders h = ReadTableHeaders(*f, "T");
    EXPECT_EQ(Raised([&] { ConvertDatFile(db, 0, "T", f, h); }),
              "TRecordsPage.ReadRecords - Table is corrupted, record 2 cannot be read. TableName = T");
    // The caller's header and file must be as before the call: still version 2.1, still open and
    // with the old size. Otherwise the table could not be used after the error.
    EXPECT_EQ(h.Table.Version, 2.1);
    ASSERT_TRUE(f);
    EXPECT_EQ(f->GetSize(), static_cast<std::int64_t>(bytes.size()));
    db.CloseFile(*f);
    EXPECT_FALSE(db.FileExists("T.dat.new", 0));
    EXPECT_EQ(ReadFile(db, "T.dat"), bytes);
  }
}

// The fake database with a ReplaceFile that fails.
class TFailingReplace : public IDatabaseFiles {
 public:
  // Keeps a reference and does not own the database, so the inner one must outlive this object.
  // All calls but ReplaceFile go through to it, which makes the files left behind the real ones.
  explicit TFailingReplace(IDatabaseFiles& inner) : inner_(inner) {}
  TFileRef OpenFile(const std::string& n, TFileStoreMode m, const TOpenFileFlags& f) override {
    return inner_.OpenFile(n, m, f);
  }
  void CloseFile(TAbstractFile& file) override { inner_.CloseFile(file); }
  bool FileExists(const std::string& n, TFileStoreMode m) override { return inner_.FileExists(n, m); }
  bool DeleteFile(const std::string& n, TFileStoreMode m) override { return inner_.DeleteFile(n, m); }
  bool RenameFile(const std::string& a, const std::string& b, TFileStoreMode m) override {
    return inner_.RenameFile(a, b, m);
  }
  // Reports failure without touching either file, so the old T.dat is still complete when the
  // conversion has to go back to it.
  bool ReplaceFile(const std::string&, const std::string&, TFileStoreMode) override { return false; }
  void SaveFileFromMemory(const std::string& n) override { inner_.SaveFileFromMemory(n); }

 private:
  IDatabaseFiles& inner_;
};

TEST_F(TableVersionTest, FailedReplaceKeepsTheOldTable) {
  for (TFileStoreMode store : kTableStores) {
    SCOPED_TRACE(StoreName(store));
    IDatabaseFiles& db = Database(store);
    TFailingReplace failing(db);
    const std::vector<std::uint8_t> bytes = Table(2.1, 2);
    WriteFile(db, "T.dat", bytes);
    TFileRef f = db.OpenFile("T.dat", 0, {});
    TTableHeaders h = ReadTableHeaders(*f, "T");
    // Only the conversion gets the failing database. The test opens, closes and reads through db,
    // which works on the same files.
    EXPECT_EQ(Raised([&] { ConvertDatFile(failing, 0, "T", f, h); }),
              "Error in TUlvoDataManager.ConvertToCurrentTable - cannot replace file \"T.dat\"");
    EXPECT_EQ(h.Table.Version, 2.1);
    ASSERT_TRUE(f) << "the old file is open again";
    EXPECT_EQ(f->GetSize(), static_cast<std::int64_t>(bytes.size()));
    db.CloseFile(*f);
    // The converted copy must be removed as well, or an unused T.dat.new would stay in the
    // database after the failure.
    EXPECT_FALSE(db.FileExists("T.dat.new", 0));
    EXPECT_EQ(ReadFile(db, "T.dat"), bytes);
  }
}

}  // namespace
}  // namespace db::testing
