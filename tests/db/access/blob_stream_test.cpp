// BLOB values through TUlvoBlobStream and the dataset's BLOB cache: reading
// the stored value, writing in edit state (the cache holds the value until
// a post), the null bit that follows the cached value, read-only refusals,
// streams without a current record, writing every cached value and freeing
// the current record's values in the table, and a damaged stored value.
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "db/access/dataset_fixture.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/values/typed_value.h"

namespace db::testing {
namespace {

namespace fs = std::filesystem;

// B: Name String(8), Doc Blob, Note Memo.
class BlobStream : public DatasetTest {
 protected:
  // Checks BLOB fields of a dataset from two sides: through the stream that CreateBlobStream
  // returns and through the field's own AsString and IsNull. MakeTable stores record "one" with
  // two short values and record "two" with a 5000 byte Doc and a null Note, so a value served for
  // the wrong record shows at once. Tests that change values enter edit state and later Cancel;
  // what is read after that tells whether a value had only been cached or had reached the table.
  void MakeTable(const std::string& alias = "DB", TStoreKind kind = TStoreKind::SingleFile) {
    Database(kind, alias);
    CreateTable("B", {Fld("Name", ftString, 8), Fld("Doc", ftBlob), Fld("Note", ftMemo)}, {}, {}, alias);
    AppendRows("B", {{Str("one"), db::testing::Blob("payload-one"), db::testing::Blob("note one")},
                     {Str("two"), db::testing::Blob(std::string(5000, 'z')), Null()}},
               "", alias);
  }
  // Opens a new stream on each call, so the result belongs to the record that is current at that
  // moment; the stream is gone before the caller moves on.
  static std::string ReadAll(TUlvoDataset& ds, const std::string& field) {
    std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(ds.FieldByName(field), ds::bmRead);
    return ds::ReadWholeStream(*s);
  }
};

TEST_F(BlobStream, ReadsTheStoredValueOfTheCurrentRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one");
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "note one");
  ds.Next();
  EXPECT_EQ(ReadAll(ds, "Doc"), std::string(5000, 'z'));
  EXPECT_TRUE(ds.FieldByName("Note").IsNull());
  ds.Prior();
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one");
}

TEST_F(BlobStream, ReadStreamRefusesWrites) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  // Edit state is entered first, so the refusals below come from the stream's bmRead mode and not
  // from the state of the dataset.
  ds.Edit();
  std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(ds.FieldByName("Doc"), ds::bmRead);
  EXPECT_EQ(Raised([&] { s->Write("x", 1); }), "Error in TUlvoBlobStream.Write - blob stream is read only!");
  EXPECT_EQ(Raised([&] { s->SetSize(0); }), "Error in TUlvoBlobStream.Write - blob stream is read only!");
  s.reset();
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one");
  ds.Cancel();
}

TEST_F(BlobStream, ReadOnlyDatasetRefusesWriteStreams) {
  MakeTable();
  // The container is closed before its write bits go, because permissions are checked when a file
  // is opened, not on a handle already held.
  CloseDatabases();
  fs::permissions(Path("DB.udb"), fs::perms::owner_read | fs::perms::group_read | fs::perms::others_read);
  TUlvoDataset& ds = Dataset("B", "");
  ds.SetDatabaseFileName(Path("DB.udb"));
  ds.Open();
  ASSERT_TRUE(ds.ReadOnly());
  for (ds::TBlobStreamMode mode : {ds::bmWrite, ds::bmReadWrite}) {
    EXPECT_EQ(Raised([&] { ds.CreateBlobStream(ds.FieldByName("Doc"), mode); }),
              "Error in TUlvoDataset.CreateBlobStream - Dataset is read only!");
  }
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one");
}

TEST_F(BlobStream, WriteModeEmptiesTheCachedValueAndTheNullBitFollows) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  ds::TField& doc = ds.FieldByName("Doc");
  ds.Edit();
  {
    std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(doc, ds::bmWrite);
    EXPECT_EQ(s->Size(), 0) << "emptied at once";
    s->Write("new", 3);
  }
  EXPECT_TRUE(ds.Modified());
  EXPECT_EQ(doc.AsString(), "new");
  // With a null buffer GetFieldData only answers whether the field has a value: true now, false
  // once the next stream has emptied it.
  EXPECT_TRUE(ds.GetFieldData(doc, nullptr));
  { std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(doc, ds::bmWrite); }
  EXPECT_FALSE(ds.GetFieldData(doc, nullptr)) << "an empty value is null";
  EXPECT_TRUE(doc.IsNull());

  ds::TField& note = ds.FieldByName("Note");
  note.SetAsString("grown");
  {
    std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(note, ds::bmReadWrite);
    EXPECT_EQ(s->Size(), 5) << "read-write keeps the value";
    // The seek puts the byte after the 5 already there, giving 6; without it the write would land
    // at the stream's current position.
    s->Seek(0, ds::soEnd);
    s->Write("!", 1);
  }
  EXPECT_EQ(note.AsString(), "grown!");
  ds.Cancel();
  EXPECT_EQ(doc.AsString(), "payload-one") << "nothing reached the table";
  EXPECT_EQ(note.AsString(), "note one");
}

TEST_F(BlobStream, ValueWrittenInEditStateSurvivesARecNoRead) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  ds.Next();
  ds.Edit();
  ds.FieldByName("Note").SetAsString("edited");
  // Note is null in the stored record, so "edited" can only come from the cache; asking for RecNo
  // in between must not drop it.
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "edited");
  ds.Cancel();
  EXPECT_EQ(ds.RecNo(), 2);
  EXPECT_TRUE(ds.FieldByName("Note").IsNull());
}

TEST_F(BlobStream, NewRecordReadsEmpty) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  ds.Insert();
  // Record "one" was current before the insert; its Doc must not show through in the new record.
  std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(ds.FieldByName("Doc"), ds::bmRead);
  EXPECT_EQ(s->Size(), 0);
  s.reset();
  EXPECT_TRUE(ds.FieldByName("Note").IsNull());
  ds.Cancel();
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one");
}

TEST_F(BlobStream, StreamWithoutACurrentRecordStaysUnopened) {
  Database();
  CreateTable("E", {Fld("Doc", ftBlob)});
  TUlvoDataset& ds = Open("E");
  std::unique_ptr<ds::TStream> s = ds.CreateBlobStream(ds.FieldByName("Doc"), ds::bmReadWrite);
  auto& stream = dynamic_cast<TUlvoBlobStream&>(*s);
  EXPECT_FALSE(stream.Opened());
  char buffer[4] = {};
  // No byte is taken, yet the stream counts as modified from here on; reads, seeks and the size
  // give 0 without raising.
  EXPECT_EQ(stream.Write("abc", 3), 0);
  EXPECT_TRUE(stream.Modified());
  EXPECT_EQ(stream.Read(buffer, 4), 0);
  EXPECT_EQ(stream.Seek(2, ds::soBeginning), 0);
  EXPECT_EQ(stream.Size(), 0);
}

TEST_F(BlobStream, WriteBLOBStoresTheCachedValueForTheRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  ds.Next();
  ds.Edit();
  ds.FieldByName("Note").SetAsString("stored now");
  // Puts the value into the table at once, so the Cancel that follows no longer takes it back.
  ds.WriteBLOB(ds.DataManager()->InternalGetFieldNo("Note", true));
  ds.Cancel();
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "stored now");
  TTypedValue v;
  // Fields count from 0 here: Name 0, Doc 1, Note 2. The text is built from Data and Size, so it
  // does not depend on a terminator.
  ds.GetFieldValue(v, 2, true);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(v.Data), static_cast<std::size_t>(v.Size)), "stored now");
  ds.First();
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "note one");
}

TEST_F(BlobStream, WriteAllBLOBsStoresEveryCachedValueForTheRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  ds.Next();
  ds.Edit();
  ds.FieldByName("Doc").SetAsString("doc now");
  ds.FieldByName("Note").SetAsString("note now");
  // Doc replaces a stored 5000 byte value while Note had none, so an overwrite and a first store
  // both pass through here.
  ds.WriteAllBLOBs();
  ds.Cancel();
  EXPECT_EQ(ReadAll(ds, "Doc"), "doc now");
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "note now");
  ds.First();
  EXPECT_EQ(ReadAll(ds, "Doc"), "payload-one") << "the other record keeps its values";
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "note one");
}

TEST_F(BlobStream, DeleteBLOBsFreesTheValuesOfTheCurrentRecord) {
  MakeTable();
  TUlvoDataset& ds = Open("B");
  TUlvoDataManager& m = *ds.DataManager();
  // Three values are stored, two for "one" and one for "two", but the count is 2; it drops by one
  // when the values of "one" go.
  ASSERT_EQ(m.Blobs().FileHeader().RecordCount, 2);
  ds.DeleteBLOBs();  // on "one", the first physical record
  EXPECT_EQ(m.Blobs().FileHeader().RecordCount, 1);
  // The record follows its values out: the last record takes its number,
  // with its own values.
  m.DisableAutoSave();
  m.dnDeleteRecord(0, 0);
  m.EnableAutoSave(true);
  ds.Close();
  ds.Open();
  ASSERT_EQ(ds.RecordCount(), 1);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "two");
  EXPECT_EQ(ReadAll(ds, "Doc"), std::string(5000, 'z'));
  EXPECT_TRUE(ds.FieldByName("Note").IsNull());
}

TEST_F(BlobStream, DamagedValueRaisesTheStorageErrorAndOtherFieldsStillRead) {
  MakeTable("F", TStoreKind::Folder);
  // Change one byte of the stored value: its checksum no longer matches.
  const fs::path bdf = Dir() / "F" / "B.bdf";
  std::string bytes = ReadDisk(bdf);
  const std::size_t at = bytes.find("payload-one");
  ASSERT_NE(at, std::string::npos);
  bytes[at] = 'P';
  // The temporary stream is closed at the end of this statement, so the changed bytes are written
  // out before the dataset opens. The length stays the same.
  std::ofstream(bdf, std::ios::binary | std::ios::trunc) << bytes;

  TUlvoDataset& ds = Open("B", "F");
  const std::string crc = "Error in TUlvoDataManager.dnReadBLOBValue - crc error";
  EXPECT_EQ(Raised([&] { ds.FieldByName("Doc").AsString(); }), crc);
  TTypedValue v;
  EXPECT_EQ(Raised([&] { ds.GetFieldValue(v, 1, true); }), crc);
  EXPECT_EQ(ds.FieldByName("Name").AsString(), "one");
  EXPECT_EQ(ds.FieldByName("Note").AsString(), "note one");
  // In edit state a failed load leaves no value behind that a post would write.
  ds.Edit();
  EXPECT_EQ(Raised([&] { ds.FieldByName("Doc").AsString(); }), crc);
  // The second read matters: had the first failure left an empty value in the cache, this one
  // would return it without an error.
  EXPECT_EQ(Raised([&] { ds.FieldByName("Doc").AsString(); }), crc);
  ds.Cancel();
  ds.Next();
  EXPECT_EQ(ReadAll(ds, "Doc"), std::string(5000, 'z'));
}

}  // namespace
}  // namespace db::testing
