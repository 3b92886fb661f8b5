// BLOB storage without a data manager: block allocation and the free list,
// the pending rule for freed extents, the graphic header, reads before and
// after a flush, the row map on delete, round trips over sizes, compression
// levels and encryption, and the failure texts of damaged values.
#include <gtest/gtest.h>

#include <functional>
#include <string>

#include "db/storage/support/blob_fixture.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/engine_state.h"

namespace db::testing {
namespace {

// Drives the BLOB storage directly and checks where values land in `.bdf` as well as what reads
// back. Make sets up the table, AddRecords creates the rows, and Write and Read address a value by
// record and field. A new value takes blocks from the free list or from the end of the file, while
// the blocks it replaces wait in a pending list. Flush saves the headers and turns pending blocks
// into free ones, and Reopen loads the state from the files again. What a test expects therefore
// depends on where its Flush calls stand.
TEST_F(BlobStorageTest, StoredBytesTakeWholeBlocks) {
  struct Case {
    std::size_t size;
    std::int32_t blocks;
  } const cases[] = {{1, 1}, {511, 1}, {512, 1}, {1000, 2}, {1024, 2}, {1025, 3}};
  Make(512);
  AddRecords(1);
  // Sizes are rounded up to whole blocks, so 1025 bytes take 3. Nothing is saved between the
  // writes, so no replaced block is reused and every value starts where the last one ended: at 0,
  // 1, 2, 3, 5 and 7, with the end at 10.
  std::int32_t end = 0;
  for (const Case& c : cases) {
    Write(0, kMemoField, ValueBytes(c.size));
    EXPECT_EQ(PartsOf(0, kMemoField), (std::vector<BLOBExtent>{{end, c.blocks}})) << c.size;
    end += c.blocks;
    EXPECT_EQ(blobs->Headers().EndBlock, end);
    const TBLOBHeader& h = blobs->Headers().Header(RowOf(0, kMemoField));
    // The table is neither compressed nor enciphered, so the stored size equals the plain size.
    EXPECT_EQ(h.StoredSize, static_cast<std::int32_t>(c.size));
    EXPECT_EQ(h.PlainSize, static_cast<std::int32_t>(c.size));
    // Every earlier write of the row is still in the log too: the newest one reads.
    EXPECT_EQ(Read(0, kMemoField), ValueBytes(c.size));
  }
}

TEST_F(BlobStorageTest, FreedBlocksAreReusedOnlyAfterTheNextSave) {
  Make(512);
  AddRecords(2);
  Write(0, kMemoField, ValueBytes(1500));  // 3 blocks: (0,3)
  Flush();
  Write(0, kMemoField, {});                // empty write frees the value
  EXPECT_EQ(blobs->Headers().Header(RowOf(0, kMemoField)).PartsCount, 0);
  EXPECT_EQ(blobs->PendingParts(), (std::vector<BLOBExtent>{{0, 3}}));
  EXPECT_TRUE(Free().empty());
  // Before the save the old `.bif` still points at (0,3): a new value goes behind it.
  Write(1, kMemoField, ValueBytes(600));
  EXPECT_EQ(PartsOf(1, kMemoField), (std::vector<BLOBExtent>{{3, 2}}));

  // The saved headers no longer refer to (0,3), so those blocks can now be given out again.
  Flush();
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{0, 3}}));
  EXPECT_EQ(blobs->FileHeader().PartsCount, 1);  // F counts extents
  Write(0, kGraphicField, ValueBytes(1400));         // 3 blocks: all of (0,3)
  EXPECT_EQ(PartsOf(0, kGraphicField), (std::vector<BLOBExtent>{{0, 3}}));
  EXPECT_TRUE(Free().empty());
  // Still 3 + 2 blocks: the picture filled the gap and the file did not grow.
  EXPECT_EQ(blobs->Headers().EndBlock, 5);
}

TEST_F(BlobStorageTest, BlocksFreedByTheLastSaveStayFreeAfterReopen) {
  Make(512);
  AddRecords(1);
  Write(0, kMemoField, ValueBytes(1500));  // (0,3)
  Flush();
  Write(0, kMemoField, ValueBytes(600));   // (3,2); (0,3) waits for the save
  Flush();
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{0, 3}}));
  Flush();  // as at close: nothing else changed
  // After reopening, the free list comes from the files, so (0,3) must have been written to `.bif`
  // as free and not just noted in memory.
  Reopen();
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{0, 3}}));
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(600));
  Write(0, kGraphicField, ValueBytes(1400));
  EXPECT_EQ(PartsOf(0, kGraphicField), (std::vector<BLOBExtent>{{0, 3}}));
}

TEST_F(BlobStorageTest, FreeListIsTakenFromItsEnd) {
  // A saved table whose free list is (10,2), (20,4) and whose `.bdf` has 24 blocks.
  Make(512);
  TBLOBImage image;
  // Two free extents, two BLOB fields and one record, hence two rows.
  image.Header = TBLOBFileHeader{512, 2, 2, 1, kCurrentTableVersion};
  image.Rows.resize(2);
  image.Parts.resize(2);
  image.FreeParts = {{10, 2}, {20, 4}};
  // The files are replaced behind the storage's back, so it must be closed first and load them
  // anew.
  CloseFiles();
  WriteFile(*database, "t.bif", PackedBif(EncodeBLOBImage(image)));
  WriteFile(*database, "t.bdf", std::vector<std::uint8_t>(24 * 512, 0));
  Reopen();
  // The end comes from the size of `.bdf`. Blocks 0 to 9 and 12 to 19 are neither free nor in a
  // value, and the load accepts that.
  EXPECT_EQ(blobs->Headers().EndBlock, 24);

  // 2550 bytes need 5 blocks. The last extent (20,4) is used up whole, then one block is taken
  // from the front of (10,2), which leaves (11,1).
  Write(0, kMemoField, ValueBytes(5 * 512 - 10));  // 5 blocks
  EXPECT_EQ(PartsOf(0, kMemoField), (std::vector<BLOBExtent>{{20, 4}, {10, 1}}));
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{11, 1}}));
  EXPECT_EQ(blobs->FileHeader().PartsCount, 1);
  EXPECT_EQ(blobs->Headers().EndBlock, 24);
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(5 * 512 - 10));
  Flush();
  Reopen();
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(5 * 512 - 10));
  EXPECT_EQ(Free(), (std::vector<BLOBExtent>{{11, 1}}));

  // More than the free list holds: the rest comes from the end.
  Write(0, kGraphicField, ValueBytes(3 * 512));
  // One block was free, so the other two are added at block 24 and the value lies in two separate
  // places.
  EXPECT_EQ(PartsOf(0, kGraphicField), (std::vector<BLOBExtent>{{11, 1}, {24, 2}}));
  EXPECT_EQ(blobs->Headers().EndBlock, 26);
}

TEST_F(BlobStorageTest, GraphicHeaderIsStrippedOnlyInGraphicFields) {
  Make(512);
  AddRecords(1);
  // Eight header bytes, followed by the signature of a bitmap. The same bytes go into both fields
  // to show that the field type decides, not the content.
  std::vector<std::uint8_t> picture = {1, 0, 0, 1, 9, 9, 9, 9, 'B', 'M'};
  const std::vector<std::uint8_t> bitmap = ValueBytes(700);
  picture.insert(picture.end(), bitmap.begin(), bitmap.end());
  std::vector<std::uint8_t> withoutHeader(picture.begin() + 8, picture.end());

  Write(0, kGraphicField, picture);
  Write(0, kMemoField, picture);
  // The size without the header: 710 - 8 = 702.
  EXPECT_EQ(blobs->Headers().Header(RowOf(0, kGraphicField)).PlainSize, static_cast<std::int32_t>(picture.size() - 8));
  EXPECT_EQ(Read(0, kGraphicField), withoutHeader);
  EXPECT_EQ(Read(0, kMemoField), picture);
  Flush();
  Reopen();
  EXPECT_EQ(Read(0, kGraphicField), withoutHeader);
  EXPECT_EQ(Read(0, kMemoField), picture);
}

TEST_F(BlobStorageTest, LastRecordDeletedEmptiesTheDataFileAtTheNextSave) {
  Make(512);
  AddRecords(2);
  Write(0, kMemoField, ValueBytes(2000));
  Write(1, kGraphicField, ValueBytes(900));
  Flush();
  // 2000 bytes take 4 blocks and 900 bytes take 2.
  EXPECT_EQ(bdf->GetSize(), 6 * 512);
  // The last record goes first, so neither delete has to move another record.
  blobs->DeleteRecord(Table(), 1);
  blobs->DeleteRecord(Table(), 0);
  EXPECT_EQ(blobs->FileHeader().RecordCount, 0);
  Flush();
  EXPECT_EQ(bdf->GetSize(), 0);
  // With no records left, the blocks do not go to the free list. The file is cut to nothing and
  // both lists are empty, as their extents would lie past its end.
  EXPECT_EQ(blobs->Headers().EndBlock, 0);
  EXPECT_TRUE(Free().empty());
  EXPECT_TRUE(blobs->PendingParts().empty());

  // The next value starts at block 0, not behind a hole.
  AddRecords(1);
  Write(0, kMemoField, ValueBytes(100));
  EXPECT_EQ(PartsOf(0, kMemoField), (std::vector<BLOBExtent>{{0, 1}}));
  Flush();
  Reopen();
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(100));
  EXPECT_EQ(bdf->GetSize(), 512);
}

TEST_F(BlobStorageTest, DeletingARecordMovesTheLastRecordsRows) {
  Make(512);
  AddRecords(3);
  // Size and seed depend on the record, so a value read from the wrong row is noticed: record 2
  // has 500 bytes with seed 2 and a picture with seed 12.
  for (std::int32_t r = 0; r < 3; ++r) {
    Write(r, kMemoField, ValueBytes(300 + 100 * static_cast<std::size_t>(r), static_cast<std::uint32_t>(r)));
    Write(r, kGraphicField, ValueBytes(50, static_cast<std::uint32_t>(10 + r)));
  }
  // The delete does not copy rows. Record 1 takes over the map entry of the last record, so its
  // rows stay where they are until the save.
  const std::int32_t lastMap = blobs->Map()[2];
  blobs->DeleteRecord(Table(), 1);
  EXPECT_EQ(blobs->Map().Count(), 2);
  EXPECT_EQ(blobs->Map()[1], lastMap);
  EXPECT_EQ(blobs->PendingParts().size(), 2u);  // record 1's two values
  // Run after the delete, after the save and after reopening, since record 1 has to read the same
  // while its rows change place.
  auto check = [&] {
    EXPECT_EQ(Read(0, kMemoField), ValueBytes(300, 0));
    EXPECT_EQ(Read(1, kMemoField), ValueBytes(500, 2));
    EXPECT_EQ(Read(1, kGraphicField), ValueBytes(50, 12));
  };
  check();
  Flush();
  // Row 2 is where record 1 starts when the rows lie in order, two per record.
  EXPECT_EQ(blobs->Map()[1], 2);  // saving compacts the rows
  check();
  Reopen();
  check();
}

TEST_F(BlobStorageTest, AStopBeforeTheSaveLeavesTheOldHeadersPointingAtIntactBlocks) {
  Make(512);
  AddRecords(2);
  Write(0, kMemoField, ValueBytes(1200, 1));
  Flush();
  // Delete and overwrite, and new values written to `.bdf`, but `.bif` not saved.
  blobs->DeleteValue(Table(), kMemoField, 0);
  Write(1, kMemoField, ValueBytes(1200, 2));
  Write(1, kMemoField, ValueBytes(1200, 3));
  Write(0, kGraphicField, ValueBytes(1200, 4));
  // Writes the waiting values to `.bdf` without saving the headers. Had one of them taken the
  // blocks of the deleted memo, the old `.bif` would now point at foreign data.
  log->FlushBuffers();
  Reopen();
  // The old headers hold again: the delete is undone, and the values written after the save are
  // gone.
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(1200, 1));
  EXPECT_TRUE(Read(1, kMemoField).empty());
}

TEST_F(BlobStorageTest, OverwritingAValueKeepsTheDataFileBounded) {
  // 5100 bytes, which round up to 10 blocks of 512.
  constexpr std::size_t kSize = 10 * 512 - 20;  // 10 blocks
  Make(512);
  AddRecords(1);
  for (std::uint32_t i = 0; i < 100; ++i) {
    Write(0, kMemoField, ValueBytes(kSize, i));
    Flush();
  }
  // The value alternates between two places: (0,10), then (10,10) while the first waits for the
  // save, then (0,10) again. That makes 20 blocks, below the limit of 30, where 100 writes without
  // reuse would take 1000.
  EXPECT_LT(bdf->GetSize(), 3 * 10 * 512);
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(kSize, 99));
  Reopen();
  EXPECT_EQ(Read(0, kMemoField), ValueBytes(kSize, 99));
}

TEST_F(BlobStorageTest, RoundTripsOverSizesLevelsAndEncryption) {
  // An empty value, the sizes on both sides of a full block and one of 1 MiB. Each gets its own
  // record, so the index in this array is also the record number and the seed.
  const std::size_t sizes[] = {0, 1, 511, 512, 513, std::size_t{1} << 20};
  for (const std::uint8_t level : {0, 1, 2}) {
    for (const bool encrypted : {false, true}) {
      SCOPED_TRACE("level " + std::to_string(level) + (encrypted ? " encrypted" : " plain"));
      Make(512, level, encrypted);
      AddRecords(static_cast<std::int32_t>(std::size(sizes)));
      for (std::size_t i = 0; i < std::size(sizes); ++i) {
        Write(static_cast<std::int32_t>(i), kMemoField, ValueBytes(sizes[i], static_cast<std::uint32_t>(i)));
        // Reads a value that has not been flushed yet. The same comparison follows after the flush
        // and after reopening, so each value is read in all three states.
        EXPECT_EQ(Read(static_cast<std::int32_t>(i), kMemoField), ValueBytes(sizes[i], static_cast<std::uint32_t>(i)))
            << "before the flush, size " << sizes[i];
      }
      if (encrypted || level != 0) {
        // The stored bytes are not the plain ones.
        const TBLOBHeader& h = blobs->Headers().Header(RowOf(5, kMemoField));
        // Record 5 holds the 1 MiB value. The sizes are compared for levels 1 and 2; at level 0
        // the condition is true without them.
        EXPECT_TRUE(level == 0 || h.StoredSize < h.PlainSize);
      }
      Flush();
      for (std::size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(Read(static_cast<std::int32_t>(i), kMemoField), ValueBytes(sizes[i], static_cast<std::uint32_t>(i)))
            << "after the flush, size " << sizes[i];
      Reopen();
      for (std::size_t i = 0; i < std::size(sizes); ++i)
        EXPECT_EQ(Read(static_cast<std::int32_t>(i), kMemoField), ValueBytes(sizes[i], static_cast<std::uint32_t>(i)))
            << "after reopening, size " << sizes[i];
      if (encrypted) {
        // The data file holds no plain run of the value.
        const std::vector<std::uint8_t> stored = BytesOf(*bdf);
        const std::string text(stored.begin(), stored.end());
        EXPECT_EQ(text.find("Messwert Messwert"), std::string::npos);
      }
      // The next combination starts with its own Make, so the files are closed first.
      CloseFiles();
    }
  }
}

TEST_F(BlobStorageTest, DamagedValuesRaiseAfterFillingTheStream) {
  // The level decides which check reports the damage: the crc for plain stored bytes, the
  // decompression for compressed ones, whose text also names the level as the mode.
  struct Case {
    std::uint8_t level;
    std::string text;
  } const cases[] = {
      {0, "Error in TUlvoDataManager.dnReadBLOBValue - crc error"},
      {1, "Error in TUlvoDataManager.dnReadBLOBValue - decompressing error, mode=1."},
  };
  for (const Case& c : cases) {
    Make(512, c.level);
    AddRecords(1);
    Write(0, kMemoField, ValueBytes(800));
    Flush();
    std::vector<std::uint8_t> data = BytesOf(*bdf);
    // Byte 20 lies in the value's first block, and XOR with a nonzero number changes it for
    // certain. The headers stay as they were, so it is the read that has to notice.
    data[20] ^= 0x5A;
    bdf->SetPosition(0);
    bdf->WriteBuffer(data.data(), static_cast<std::int64_t>(data.size()));
    TMemoryByteStream s;
    EXPECT_EQ(Raised([&] { blobs->ReadValue(Table(), &s, kMemoField, 0); }), c.text);
    if (c.level == 0) {
      // A crc failure leaves the bytes read in the stream.
      EXPECT_EQ(s.Size(), 800);
      // The position is back at the start, so a caller that catches the error can still read the
      // 800 bytes.
      EXPECT_EQ(s.Position(), 0);
    }
    CloseFiles();
  }
}

TEST_F(BlobStorageTest, CallErrors) {
  // The table is enciphered so that a missing password matters to the write.
  Make(512, 0, true);
  AddRecords(1);
  TMemoryByteStream s(ValueBytes(10));
  // A field that is not a BLOB gives the same kind of text as a field number that does not exist.
  const std::string plain = "Error in TUlvoDataManager.WriteBLOBValue - 0 pointer to pFieldHeader, fieldNum = .2";
  struct Case {
    std::string name;
    std::function<void()> action;
    std::string text;
  } const cases[] = {
      {"read without stream", [&] { blobs->ReadValue(Table(), nullptr, kMemoField, 0); },
       "Error in TUlvoDataManager.dnReadBLOBValue - stream is not opened."},
      {"write without stream", [&] { blobs->WriteValue(Table(), nullptr, kMemoField, 0); },
       "Error in TUlvoDataManager.dnWriteBLOBValue - stream is not opened."},
      {"plain field", [&] { blobs->WriteValue(Table(), &s, kPlainField, 0); }, plain},
      {"no such field", [&] { blobs->ReadValue(Table(), &s, 9, 0); },
       "Error in TUlvoDataManager.ReadBLOBValue - 0 pointer to pFieldHeader, fieldNum = .9"},
      {"no password",
       [&] {
         // Clears the fixture's password for good, so this case has to stay the last one in the
         // list.
         password.clear();
         blobs->WriteValue(Table(), &s, kMemoField, 0);
       },
       "Error in TUlvoDataManager.dnWriteBLOBValue - no password specified."},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.action), c.text) << c.name;
  // A failed write leaves the row as it was.
  EXPECT_EQ(blobs->Headers().Header(RowOf(0, kMemoField)).PartsCount, 0);
  // No blocks were taken from the end either.
  EXPECT_EQ(blobs->Headers().EndBlock, 0);
}

TEST_F(BlobStorageTest, RowCountRepairDropsOrAddsRows) {
  Make(512);
  AddRecords(3);
  Write(2, kMemoField, ValueBytes(700));
  // Record 2 is dropped with its 700 bytes. Their two blocks go to the pending list as in a normal
  // delete, because the headers have not been saved yet.
  blobs->RepairRowCount(Table(), 1);
  EXPECT_EQ(blobs->FileHeader().RecordCount, 1);
  EXPECT_EQ(blobs->PendingParts(), (std::vector<BLOBExtent>{{0, 2}}));
  // The second argument is the wanted number of records. Records 1 to 3 are added with empty rows,
  // so reading them gives nothing and raises no error.
  blobs->RepairRowCount(Table(), 4);
  EXPECT_EQ(blobs->FileHeader().RecordCount, 4);
  EXPECT_EQ(blobs->Map().Count(), 4);
  EXPECT_TRUE(Read(3, kMemoField).empty());
}

}  // namespace
}  // namespace db::testing
