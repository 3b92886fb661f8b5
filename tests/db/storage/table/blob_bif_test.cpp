// Loading `.bif`: a valid image, the old uncompressed form, the refused
// versions, and every kind of damage the loader must reject instead of
// trusting (lengths, offsets, extents, sizes, field count).
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/storage/support/blob_fixture.h"

namespace db::testing {
namespace {

// Checks which `.bif` contents the BLOB storage accepts, by writing hand-made files and comparing
// the error text of the load. The tests start from SampleImage, encode it and pack it into the
// file form, and the damage cases change it at one of those stages. LoadFiles then replaces both
// table files and reopens the storage, so Make has to run first to set the table up. An empty text
// means the load succeeded; the damage cases all expect the one text in kCorrupt.
constexpr char kCorrupt[] = "Table is corrupted - blob headers cannot be decompressed. TableName = t";

// Two records: record 0's memo in (0,2) with 1000 bytes, record 1's picture
// in (2,1) with 100 bytes, block 3 free; `.bdf` has 4 blocks.
TBLOBImage SampleImage() {
  // Rows run record by record with one row per BLOB field, so a row's index is record * 2 + field:
  // record 1's picture is row 3. Encoded, the image takes 24 header bytes, 4 rows of 32 and 3
  // extents of 8, together 176 bytes, with the free list last, from 168. The offsets and lengths
  // written by the damage cases rest on these numbers.
  TBLOBImage image;
  // The values are block size, number of free extents, BLOB fields, records and version. The
  // counts must agree with the vectors filled below: 2 * 2 rows and 1 free extent.
  image.Header = TBLOBFileHeader{512, 1, 2, 2, kCurrentTableVersion};
  image.Rows.resize(4);
  image.Parts.resize(4);
  image.Rows[0].StoredSize = image.Rows[0].PlainSize = 1000;
  image.Parts[0] = {{0, 2}};
  image.Rows[3].StoredSize = image.Rows[3].PlainSize = 100;
  image.Parts[3] = {{2, 1}};
  image.FreeParts = {{3, 1}};
  return image;
}

// Stores the value low byte first, so -8 becomes F8 FF FF FF. The four bytes must already exist,
// as the vector is not grown.
void PutI32(std::vector<std::uint8_t>& bytes, std::size_t offset, std::int32_t value) {
  for (int i = 0; i < 4; ++i) bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}
// Offset of field `at` (0 count, 4 offset, 8 stored, 12 plain) of row `row`.
std::size_t RowField(std::size_t row, std::size_t at) { return 24 + 32 * row + at; }

class BlobHeaderFileTest : public BlobStorageTest {
 protected:
  // Puts a `.bif` and a `.bdf` of `bdfBlocks` blocks in place and loads them.
  std::string LoadFiles(const std::vector<std::uint8_t>& bifBytes, std::int32_t bdfBlocks) {
    // The storage has to let go of its files before they are replaced. The `.bdf` is all zeros
    // because these tests depend on its length in blocks, not on the values in it.
    CloseFiles();
    WriteFile(*database, "t.bif", bifBytes);
    WriteFile(*database, "t.bdf", std::vector<std::uint8_t>(static_cast<std::size_t>(bdfBlocks) * 512, 0));
    return Raised([&] { Reopen(); });
  }
};

TEST_F(BlobHeaderFileTest, ValidImageLoads) {
  Make(512);
  ASSERT_EQ(LoadFiles(PackedBif(EncodeBLOBImage(SampleImage())), 4), "");
  EXPECT_EQ(blobs->FileHeader().RecordCount, 2);
  EXPECT_EQ(blobs->Headers().Count(), 4);
  // The map gives the first row of a record: record 1 starts at row 2, behind the two rows of
  // record 0.
  EXPECT_EQ(blobs->Map()[1], 2);
  EXPECT_EQ(blobs->Headers().Parts(3), (std::vector<BLOBExtent>{{2, 1}}));
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{3, 1}}));
  EXPECT_EQ(blobs->Headers().EndBlock, 4);
  // The image as saved again is the image as loaded.
  blobs->AddRecord(Table());
  // Record 2 is the one just added, so no other record changes its place and the content is again
  // that of the sample.
  blobs->DeleteRecord(Table(), 2);
  blobs->Save(Table(), false);
  const std::vector<std::uint8_t> saved = BytesOf(*bif);
  EXPECT_EQ(saved, PackedBif(EncodeBLOBImage(SampleImage())));
  EXPECT_FALSE(database->FileExists("t.bif.new", 0));
}

TEST_F(BlobHeaderFileTest, VersionsDecideTheFileForm) {
  Make(512);
  header.Version = 1.0;  // before compressed headers: the image alone
  EXPECT_EQ(LoadFiles(EncodeBLOBImage(SampleImage()), 4), "");
  EXPECT_EQ(blobs->FileHeader().RecordCount, 2);
  for (const double version : {1.249, 2.0, 2.198}) {
    header.Version = version;
    // The image itself is intact here, and the text differs from kCorrupt: the version is refused,
    // not the content.
    EXPECT_EQ(LoadFiles(PackedBif(EncodeBLOBImage(SampleImage())), 4), "Unsupported table format.") << version;
  }
}

TEST_F(BlobHeaderFileTest, LeftoverStagedFileIsDeleted) {
  // Three bytes are no valid image, so the load succeeds only if it reads `t.bif` and does not
  // take up the staged file.
  Make(512);
  WriteFile(*database, "t.bif.new", {1, 2, 3});
  ASSERT_EQ(LoadFiles(PackedBif(EncodeBLOBImage(SampleImage())), 4), "");
  EXPECT_FALSE(database->FileExists("t.bif.new", 0));
}

TEST_F(BlobHeaderFileTest, DamagedHeadersAreRejected) {
  using ImageEdit = std::function<void(TBLOBImage&)>;
  using ByteEdit = std::function<void(std::vector<std::uint8_t>&)>;
  // An empty function means that stage is left alone. Damage made before packing gets a matching
  // length prefix and a proper compressed form, so it has to be found by the checks on the image
  // itself.
  struct Case {
    std::string name;
    ImageEdit image;      // on the decoded form
    ByteEdit bytes;       // on the image bytes
    ByteEdit file;        // on the `.bif` file bytes
    std::int32_t bdfBlocks = 4;
  } const cases[] = {
      {"empty file", {}, {}, [](auto& f) { f.clear(); }},
      {"not zlib", {}, {}, [](auto& f) { f.assign({200, 0, 0, 0, 1, 2, 3, 4, 5, 6, 7, 8}); }},
      {"cut compressed form", {}, {}, [](auto& f) { f.resize(f.size() / 2); }},
      {"length above the image", {}, {}, [](auto& f) { PutI32(f, 0, 180); }},
      {"length below the image", {}, {}, [](auto& f) { PutI32(f, 0, 170); }},
      {"length below the header", {}, [](auto& b) { b.resize(20); }, {}},
      {"more rows than the image", [](auto& i) { i.Header.RecordCount = 3; }, {}, {}},
      {"negative record count", [](auto& i) { i.Header.RecordCount = -1; }, {}, {}},
      {"other BLOB field count", [](auto& i) { i.Header.FieldCount = 1; }, {}, {}},
      {"block size 0", [](auto& i) { i.Header.BlockSize = 0; }, {}, {}},
      {"negative free count", [](auto& i) { i.Header.PartsCount = -1; }, {}, {}},
      {"free list beyond the image", [](auto& i) { i.Header.PartsCount = 40; }, {}, {}},
      {"extent list offset past the image", {}, [](auto& b) { PutI32(b, RowField(0, 4), 5000); }, {}},
      {"extent list offset into the rows", {}, [](auto& b) { PutI32(b, RowField(0, 4), 24); }, {}},
      {"negative extent list offset", {}, [](auto& b) { PutI32(b, RowField(0, 4), -8); }, {}},
      {"extent list into the free list", {}, [](auto& b) { PutI32(b, RowField(3, 4), 164); }, {}},
      {"negative extent count", {}, [](auto& b) { PutI32(b, RowField(0, 0), -1); }, {}},
      {"huge extent count", {}, [](auto& b) { PutI32(b, RowField(0, 0), 0x7FFFFFFF); }, {}},
      {"extent past the data file", [](auto& i) { i.Parts[3] = {{2, 5}}; }, {}, {}},
      {"negative first block", [](auto& i) { i.Parts[3] = {{-1, 1}}; }, {}, {}},
      {"empty extent", [](auto& i) { i.FreeParts = {{3, 0}}; }, {}, {}},
      {"block in two values", [](auto& i) { i.Parts[3] = {{1, 1}}; }, {}, {}},
      {"free block in use", [](auto& i) { i.FreeParts = {{0, 1}}; }, {}, {}},
      {"free extent past the data file", [](auto& i) { i.FreeParts = {{3, 2}}; }, {}, {}},
      {"stored size beyond its extents", [](auto& i) { i.Rows[0].StoredSize = 1025; }, {}, {}},
      {"stored size without extents", [](auto& i) { i.Rows[1].StoredSize = 10; }, {}, {}},
      {"extents without stored size", [](auto& i) { i.Rows[0].StoredSize = 0; }, {}, {}},
      {"negative plain size", [](auto& i) { i.Rows[0].PlainSize = -5; }, {}, {}},
      {"data file cut", {}, {}, {}, 2},
  };
  Make(512);
  for (const Case& c : cases) {
    // Every case starts from a new sample, and LoadFiles rewrites both files, so no damage carries
    // over to the next case.
    TBLOBImage image = SampleImage();
    if (c.image) c.image(image);
    std::vector<std::uint8_t> bytes = EncodeBLOBImage(image);
    if (c.bytes) c.bytes(bytes);
    std::vector<std::uint8_t> file = PackedBif(bytes);
    if (c.file) c.file(file);
    EXPECT_EQ(LoadFiles(file, c.bdfBlocks), kCorrupt) << c.name;
  }
}

}  // namespace
}  // namespace db::testing
