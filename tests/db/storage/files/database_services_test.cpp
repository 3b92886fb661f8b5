// What the engine asks of the database components, through the test
// doubles: the fake database over each store with the store selectors and
// the memory copy rule (refused where the memory store is the own store,
// no file left by a failed copy); and the small shared helpers
// SplitFieldNames, IsIndexableFieldType and IsStreamGraphic.
#include "db/storage/files/byte_stream.h"
#include "db/storage/values/field_names.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/fake_dataset_link.h"  // must compile against IDatasetLink
#include "db/storage/support/store_fixture.h"

namespace db::testing {
namespace {

class FakeDatabaseTest : public StoreTest {
 protected:
  TFakeDatabaseConfig Config(TFileStoreMode own) {
    TFakeDatabaseConfig c;
    c.OwnStore = own;
    // The location means something different per store: a container file, a plain name for the
    // memory store, or a folder.
    c.Location = own == fsmSingleFile ? ContainerPath() : own == fsmMemory ? "memdb" : Folder();
    c.TempFolder = dir / "tmp";
    std::filesystem::create_directories(c.TempFolder);
    // The container has to exist in the registry before a database is built on this configuration.
    if (own == fsmSingleFile) {
      EXPECT_TRUE(registry.CreatePFS(ContainerPath(), "", usfs::TDatabaseFileMode::dfmNormal, false));
    }
    return c;
  }
  // Closes the file again, so the next step of a test meets no handle left open here. Store 0
  // selects the database's own store.
  static void Write(IDatabaseFiles& db, const std::string& name, TFileStoreMode store, const std::string& bytes) {
    TFileRef f = db.OpenFile(name, store, {.Create = true});
    Put(*f, bytes);
    db.CloseFile(*f);
  }
  static std::string Read(IDatabaseFiles& db, const std::string& name, TFileStoreMode store) {
    TFileRef f = db.OpenFile(name, store, {});
    std::string s = Content(*f);
    db.CloseFile(*f);
    return s;
  }

  // As a fixture member it outlives the databases, which are local to the test bodies and
  // destroyed first.
  TPFSManager registry;
};

TEST_F(FakeDatabaseTest, FileOperationsOnEachStore) {
  for (TFileStoreMode own : kStores) {
    SCOPED_TRACE(StoreName(own));
    TFakeDatabase db(registry, Config(own));
    Write(db, "T.dat", 0, "table");
    // The name was written as "T.dat": lookup ignores case on all the stores, the disk folder
    // included.
    EXPECT_TRUE(db.FileExists("t.dat", 0));
    EXPECT_EQ(Read(db, "T.dat", 0), "table");
    EXPECT_TRUE(db.RenameFile("T.dat", "U.dat", 0));
    EXPECT_FALSE(db.FileExists("T.dat", 0));
    Write(db, "U.tmp", 0, "rewritten");
    // The first file takes over the name of the second, whose old content is gone.
    EXPECT_TRUE(db.ReplaceFile("U.tmp", "U.dat", 0));
    EXPECT_EQ(Read(db, "U.dat", 0), "rewritten");
    EXPECT_TRUE(db.DeleteFile("U.dat", 0));
    // Deleting a file that no longer exists answers false and raises nothing.
    EXPECT_FALSE(db.DeleteFile("U.dat", 0));
    EXPECT_FALSE(db.FileExists("U.dat", 0));
    EXPECT_FALSE(db.FileExists("U.dat", 9)) << "a store without file system";
    // For an unknown selector the query above just says no, while opening has to raise.
    EXPECT_EQ(Raised([&] { db.OpenFile("U.dat", 9, {}); }), "Cannot open file \"U.dat\"");
  }
}

TEST_F(FakeDatabaseTest, TemporarySelectorUsesTheTemporaryFolder) {
  TFakeDatabase db(registry, Config(fsmDisk));
  TFileRef f = db.OpenFile("Sort.dat", fsmTemporary, {.Create = true});
  Put(*f, "x");
  // The temporary file lands in the separate folder, so the own store, asked with selector 0, does
  // not see it.
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "tmp" / "Sort.dat"));
  EXPECT_FALSE(db.FileExists("Sort.dat", 0));
  EXPECT_TRUE(db.DeleteFile("Sort.dat", fsmTemporary));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "tmp" / "Sort.dat"));
}

TEST_F(FakeDatabaseTest, MemoryStoreStartsAsACopyOfTheOwnStore) {
  for (TFileStoreMode own : {fsmDisk, fsmSingleFile}) {
    SCOPED_TRACE(StoreName(own));
    TFakeDatabase db(registry, Config(own));
    Write(db, "T.dat", 0, "on disk");
    // The memory store has no such file yet, so opening without Create brings in a copy from the
    // own store.
    TFileRef m = db.OpenFile("T.dat", fsmMemory, {});
    EXPECT_EQ(m->FileSystem().StoreMode(), fsmMemory);
    // Copying moves the position to the end; it must be back at 0 before the caller gets the file.
    EXPECT_EQ(m->GetPosition(), 0);
    EXPECT_EQ(Content(*m), "on disk");
    m->SetPosition(0);
    // Two bytes overwrite the start of "on disk", giving "IN disk" with the length unchanged.
    Put(*m, "IN");
    db.CloseFile(*m);
    EXPECT_EQ(Read(db, "T.dat", 0), "on disk") << "the own store is untouched";
    // A second open must reuse the file in memory. A fresh copy would read "on disk" and lose the
    // change.
    EXPECT_EQ(Read(db, "T.dat", fsmMemory), "IN disk");
    db.SaveFileFromMemory("T.dat");
    EXPECT_EQ(Read(db, "T.dat", 0), "IN disk");
    // rfind with position 0 tests for a prefix only, so the rest of the message is left open.
    EXPECT_EQ(Raised([&] { db.OpenFile("none.dat", fsmMemory, {}); }).rfind("Cannot open file", 0), 0u);
    EXPECT_FALSE(db.FileExists("none.dat", fsmMemory)) << "no empty copy is left behind";
    db.SaveFileFromMemory("none.dat");  // errors are swallowed
    // The registry lives on through both rounds, so the stores of this round are released by hand.
    registry.ReleasePFS(ContainerPath());
    registry.ReleasePFS("memdb");
  }
}

TEST_F(FakeDatabaseTest, InMemorySingleFileKeepsMemoryFilesInItsOwnStore) {
  TFakeDatabaseConfig c;
  c.OwnStore = fsmSingleFile;
  c.Location = dir / "mem.udb";
  c.InMemory = true;
  ASSERT_TRUE(registry.CreatePFS(c.Location, "", usfs::TDatabaseFileMode::dfmNormal, true));
  TFakeDatabase db(registry, c);
  Write(db, "T.dat", fsmMemory, "kept");
  // With a container held in memory both selectors lead to the same file system object, so the
  // file written through one is visible through the other.
  EXPECT_EQ(db.GetFileSystem(fsmMemory), db.GetFileSystem(0));
  EXPECT_TRUE(db.FileExists("T.dat", 0));
}

TEST_F(FakeDatabaseTest, MemoryCopyIsRefusedWhereTheMemoryStoreIsTheOwnStore) {
  TFakeDatabase db(registry, Config(fsmMemory));
  // Source and target of the copy would be the same file here. Opening must fail like that of any
  // missing file and must not create an empty one.
  for (TFileStoreMode selector : {TFileStoreMode{0}, fsmMemory}) {
    SCOPED_TRACE(int(selector));
    EXPECT_EQ(Raised([&] { db.OpenFile("none.dat", selector, {}); }), "Cannot open file \"none.dat\"");
    EXPECT_FALSE(db.FileExists("none.dat", selector));
  }
}

// Memory files that take no bytes.
class TFullFile : public TMemoryFile {
 public:
  using TMemoryFile::TMemoryFile;
  // The failure is reported as -1 and not thrown, so the copying code has to look at the result.
  std::int64_t Write(const void*, std::int64_t) override { return -1; }
};

// A memory store whose new files are full; it logs the close and delete calls.
class TFullMemoryStore : public TMemoryPlainFileSystem {
 public:
  TFullMemoryStore() : TMemoryPlainFileSystem("full", fsmMemory) {}
  TFileRef OpenFile(const std::string& fileName, bool create, bool readOnly, bool exclusive) override {
    // Only newly created files are full; existing ones open as usual.
    if (!create) return TMemoryPlainFileSystem::OpenFile(fileName, create, readOnly, exclusive);
    // The constructor takes exclusive before readOnly, the reverse of this method's own
    // parameters. Both are bool, so a mix-up would compile.
    auto file = std::make_unique<TFullFile>(*this, exclusive, readOnly, fileName);
    file->Open(true);
    // The file system takes over ownership and hands out a reference.
    return Adopt(std::move(file));
  }
  // Only records the call, while DeleteFile below records it and also removes the file.
  void CloseFile(TAbstractFile& file) override { log.push_back("close " + file.FileName()); }
  bool DeleteFile(const std::string& fileName) override {
    log.push_back("delete " + fileName);
    return TMemoryPlainFileSystem::DeleteFile(fileName);
  }
  std::vector<std::string> log;
};

// The fake database with the full memory store behind selector 3.
class TFullMemoryDatabase : public TFakeDatabase {
 public:
  using TFakeDatabase::TFakeDatabase;
  // Replaces the memory store alone; the other selectors still reach the stores of the fake
  // database.
  std::shared_ptr<TAbstractPlainFileSystem> GetFileSystem(TFileStoreMode storeMode) override {
    return storeMode == fsmMemory ? memory : TFakeDatabase::GetFileSystem(storeMode);
  }
  std::shared_ptr<TFullMemoryStore> memory = std::make_shared<TFullMemoryStore>();
};

TEST_F(FakeDatabaseTest, FailedMemoryCopyIsClosedAndDeleted) {
  TFullMemoryDatabase db(registry, Config(fsmDisk));
  Write(db, "T.dat", 0, "on disk");
  EXPECT_NE(Raised([&] { db.OpenFile("T.dat", fsmMemory, {}); }), "");
  // The log fixes the order as well: the half-made copy is closed first and deleted afterwards.
  EXPECT_EQ(db.memory->log, (std::vector<std::string>{"close T.dat", "delete T.dat"}));
  EXPECT_FALSE(db.memory->FileExists("T.dat"));
  EXPECT_EQ(db.GetFileSystem(0)->OpenFileCount(), 0u) << "the source is closed too";
  EXPECT_EQ(Read(db, "T.dat", 0), "on disk");
}

TEST(SplitFieldNames, SeparatorsAndBlanks) {
  // Semicolon and comma both separate, blanks around a name are trimmed, and pieces left empty are
  // dropped. "a;,b" therefore gives two names, and a text of blanks and separators gives none.
  const struct {
    const char* text;
    std::vector<std::string> names;
  } cases[] = {
      {"a;b", {"a", "b"}},
      {"a;,b", {"a", "b"}},
      {" a ", {"a"}},
      {"a", {"a"}},
      {";a,", {"a"}},
      {",;Name ; Ort ,, PLZ;", {"Name", "Ort", "PLZ"}},
      {"", {}},
      {" ; ", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.text);
    rtl::TStringList list;
    // An entry left over from earlier use must be gone afterwards, so the function has to clear
    // the list before filling it.
    list.Add("stale");
    EXPECT_EQ(SplitFieldNames(c.text, list), static_cast<std::int32_t>(c.names.size()));
    std::vector<std::string> got;
    for (int i = 0; i < list.Count(); ++i) got.push_back(list[i]);
    EXPECT_EQ(got, c.names);
  }
}

TEST(IsIndexableFieldType, BoundariesOfTheTwoRanges) {
  // The accepted values sit at the edges of 1 to 11 and 24 to 25. The next line tries the
  // neighbours 0, 12, 23 and 26, and some values in the gap between.
  for (int t : {1, 6, 11, 24, 25}) EXPECT_TRUE(IsIndexableFieldType(static_cast<TFieldType>(t))) << t;
  for (int t : {0, 12, 14, 15, 18, 23, 26, 255}) EXPECT_FALSE(IsIndexableFieldType(static_cast<TFieldType>(t))) << t;
}

TEST(IsStreamGraphic, TenByteHeaderRule) {
  const std::vector<std::uint8_t> picture = {1, 0, 0, 1, 9, 9, 9, 9, 'B', 'M', 0x42};
  // A graphic starts with 1, 0, 0, 1 and has 'B', 'M' at offsets 8 and 9. The four bytes between
  // may hold anything, as 9s and 0s both pass, and ten bytes are enough.
  const struct {
    std::vector<std::uint8_t> bytes;
    bool graphic;
  } cases[] = {
      {picture, true},
      {{1, 0, 0, 1, 0, 0, 0, 0, 'B', 'M'}, true},
      {{1, 0, 0, 1, 0, 0, 0, 0, 'B'}, false},  // 9 bytes
      {{}, false},
      {{1, 0, 0, 2, 0, 0, 0, 0, 'B', 'M'}, false},
      {{1, 0, 0, 1, 0, 0, 0, 0, 'b', 'M'}, false},
      {{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0}, false},  // a bare bitmap
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes.size());
    TMemoryByteStream s(c.bytes);
    // The stream starts away from 0, so the function must go to the start by itself. It leaves the
    // position at 0 whatever the answer, for the empty stream too.
    s.SetPosition(5);
    EXPECT_EQ(IsStreamGraphic(s), c.graphic);
    EXPECT_EQ(s.Position(), 0);
  }
}

}  // namespace
}  // namespace db::testing
