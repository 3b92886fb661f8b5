// The database component and its manager: opening folder, single-file and
// memory databases, sharing and releasing the manager and the container,
// the property checks and their native errors, passwords, read-only
// containers, opening the container again, and the file operations of
// each store selector.
#include "db/access/database.h"

#include <sys/stat.h>
#include <unistd.h>

#include <ostream>

#include "db/access/access_fixture.h"
#include "db/access/database_manager.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/storage/files/usfs_file_system.h"

namespace db::testing {
namespace {

using Database = AccessTest;

// Drives TUlvoDatabase from property setting through Open to Close, and reaches the manager that
// does the file work through Handle(). Success is judged by the component's own answers and by two
// pieces of global state: DatabaseManagerList, which shows whether a manager is still alive, and
// the PFSManager registry, which shows whether a container is still open. Failures are compared by
// the text that Raised returns. The parameterised suites near the end run the same file operations
// against different kinds of store, with Put and Content moving the bytes; Content rewinds before
// it reads.
std::string Content(TAbstractFile& f) {
  f.SetPosition(0);
  std::string s(static_cast<std::size_t>(f.GetSize()), '\0');
  f.ReadBuffer(s.data(), static_cast<std::int64_t>(s.size()));
  return s;
}

// Writes at the file's current position, so a caller that wants to overwrite from the start sets
// position 0 first.
void Put(TAbstractFile& f, const std::string& bytes) {
  f.WriteBuffer(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

// The path is resolved before the lookup, as the registry is searched by resolved path; a null
// result means the container is no longer open.
bool Registered(const std::string& file) {
  return db::State().PFSManager->FindPFS(ResolveDatabasePath(file), fsmSingleFile) != nullptr;
}

TEST_F(Database, MissingContainerIsCreatedAndOpened) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("Work");
  database.SetDatabaseFileName(Path("KTVDB.UDB"));
  database.Open();
  EXPECT_TRUE(database.Connected());
  // Open alone has created the file; CreateDatabase was not called.
  EXPECT_TRUE(std::filesystem::is_regular_file(Path("KTVDB.UDB")));
  EXPECT_TRUE(database.Handle()->SingleFile());
  EXPECT_TRUE(database.Exists());
  EXPECT_FALSE(database.Encrypted());
  EXPECT_TRUE(Registered(Path("KTVDB.UDB")));
}

TEST_F(Database, SharedManagerReleasesTheContainerWithItsLastUser) {
  TUlvoDatabase a(nullptr), b(nullptr);
  a.SetDatabaseName("A");
  b.SetDatabaseName("B");
  a.SetDatabaseFileName(Path("x.udb"));
  b.SetDatabaseFileName(Path("x.udb"));
  a.Open();
  b.Open();
  // Two components on the same file get one manager, which counts them. The later checks depend on
  // this, hence the assertion.
  ASSERT_EQ(a.Handle(), b.Handle());
  EXPECT_EQ(a.Handle()->DatabaseCount(), 2);
  a.Close();
  EXPECT_TRUE(Registered(Path("x.udb"))) << "one user left";
  b.Close();
  EXPECT_FALSE(Registered(Path("x.udb")));
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
}

TEST_F(Database, SecondDatabaseWithOtherInMemoryModeFails) {
  TUlvoDatabase a(nullptr), b(nullptr);
  a.SetDatabaseName("A");
  a.SetDatabaseFileName(Path("x.udb"));
  a.Open();
  b.SetDatabaseName("B");
  b.SetDatabaseFileName(Path("x.udb"));
  // Only the in-memory mode differs from the first database. The refused open must leave the first
  // one's manager with a count of 1.
  b.SetInMemory(true);
  EXPECT_EQ(Raised([&] { b.Open(); }),
            "TUlvoDatabaseManager.ConnectDatabase - database is already open with other in-memory mode value.");
  EXPECT_FALSE(b.Connected());
  EXPECT_EQ(a.Handle()->DatabaseCount(), 1);
}

TEST_F(Database, ContainerWithoutWriteBitsOpensReadOnly) {
  MakeContainer(Path("ro.udb"));
  ASSERT_EQ(chmod(Path("ro.udb").c_str(), 0444), 0);
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("RO");
  database.SetDatabaseFileName(Path("ro.udb"));
  database.Open();
  EXPECT_TRUE(database.ReadOnly());
  EXPECT_TRUE(database.Handle()->ReadOnly());
  TRecordingDataset dataset;
  // Marked active so that registering has something to close; the dataset must come out inactive
  // and read-only.
  dataset.active = true;
  database.Handle()->RegisterDataset(dataset);
  EXPECT_TRUE(dataset.readOnly);
  EXPECT_FALSE(dataset.active) << "the ReadOnly setter closed it first";
  // Raised gives an empty string when nothing is thrown, so this checks that creating a file fails
  // without fixing the text.
  EXPECT_NE(Raised([&] { database.Handle()->OpenFile("T.dat", 0, TOpenFileFlags{.Create = true}); }), "");
  // The dataset is declared after the database and so is destroyed first; it has to leave the
  // manager before that.
  database.Handle()->UnregisterDataset(dataset);
}

TEST_F(Database, PropertyChecksRaiseTheirNativeErrors) {
  TUlvoDatabase open(nullptr);
  open.SetName("DB1");
  open.SetDatabaseName("Work");
  open.SetDatabaseFileName(Path("w.udb"));
  open.Open();
  TUlvoDatabase nameless(nullptr);
  nameless.SetName("DB2");
  TUlvoDatabase twin(nullptr);
  twin.SetName("DB3");
  // Declared before the database that names it, so the session outlives its user.
  TUlvoSession other(nullptr);
  other.SetSessionName("Other");
  TUlvoDatabase foreign(nullptr);
  foreign.SetSessionName("Other");
  foreign.SetDatabaseName("Foreign");
  foreign.SetName("DB4");

  const std::string open1080 = "DB1: Cannot perform this operation on an open database - Native error: 01080";
  struct Case {
    const char* what;
    std::function<void()> action;
    std::string text;
  };
  // The cases share the databases above and run in order. The unknown session case gives
  // "nameless" a name, so the case for a missing name has to come before it. The duplicate name
  // case uses 'WORK' against 'Work', which shows that names are compared without regard to case.
  const Case cases[] = {
      {"rename while open", [&] { open.SetDatabaseName("Else"); }, open1080},
      {"in-memory while open", [&] { open.SetInMemory(true); }, open1080},
      {"session while open", [&] { open.SetSessionName("Other"); }, open1080},
      {"folder while open", [&] { open.SetFolder(Dir().string()); }, open1080},
      {"no name", [&] { nameless.Open(); }, "DB2: Database name missing - Native error: 01081"},
      {"duplicate name", [&] { twin.SetDatabaseName("WORK"); },
       "DB3: Duplicate database name 'WORK' - Native error: 01082"},
      {"unknown session", [&] { nameless.SetSessionName("Nobody"); nameless.SetDatabaseName("N"); nameless.Open(); },
       "DB2: Invalid session name 'Nobody' - Native error: 01072"},
      {"handle of another session", [&] { foreign.SetHandle(open.Handle()); },
       "DB4: Database handle owned by a different session - Native error: 01084"},
      {"create without a file", [&] { twin.CreateDatabase(); }, "DatabaseFileName property is blank."},
      {"create while connected", [&] { open.CreateDatabase(); }, "CreateDatabase error. Database is connected."},
  };
  for (const Case& c : cases) EXPECT_EQ(Raised(c.action), c.text) << c.what;
  EXPECT_TRUE(open.Connected());
  // The refused duplicate name was not kept.
  EXPECT_EQ(twin.DatabaseName(), "");
  // A temporary database nobody references gives its name up.
  TUlvoDatabase& temp = GetDefaultSession()->OpenDatabase("Spare", Path("s.udb"));
  GetDefaultSession()->CloseDatabase(temp);
  // Counted after CloseDatabase: the closed temporary database is still in the session and only
  // leaves it when its name is taken.
  const std::int32_t before = GetDefaultSession()->DatabaseCount();
  twin.SetDatabaseName("Spare");
  EXPECT_EQ(GetDefaultSession()->DatabaseCount(), before - 1);
}

TEST_F(Database, CreateDatabaseFailures) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("New");
  // The folder part does not exist, so creation has to fail before any file is made.
  const std::string missing = Path("nowhere") + "/n.udb";
  EXPECT_EQ(Raised([&] { database.CreateDatabase(missing); }),
            "TUlvoDatabaseManager.CreateDatabase - Cannot create database file \"" + missing +
                "\" as the directory \"" + Path("nowhere") + "\" does not exist");
  EXPECT_FALSE(database.Connected());
  // The manager made for the failed attempt must not stay in the list.
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());

  database.SetDatabaseFileName(Path("n.udb"));
  database.Open();
  TUlvoDatabaseManager& manager = *database.Handle();
  TRecordingDataset dataset;
  // One registered dataset is enough for the manager to refuse creating the database anew.
  manager.RegisterDataset(dataset);
  EXPECT_EQ(Raised([&] { manager.CreateDatabase(); }),
            "TUlvoDatabaseManager.CreateDatabase - Some datasets are connected.");
  manager.UnregisterDataset(dataset);
}

TEST_F(Database, PathNamesOpenFolders) {
  std::filesystem::create_directory(Dir() / "Data");
  const std::string back = Dir().string() + "\\Data";
  // Three spellings of one folder: with a backslash, exact, and in the wrong case. Folder()
  // returns the name as it was given, while the manager's Path() is the folder as found on disk.
  for (const std::string& name : {back, Path("Data"), Path("data")}) {
    TUlvoDatabase database(nullptr);
    database.SetDatabaseName(name);
    database.Open();
    EXPECT_EQ(database.Folder(), name);
    EXPECT_EQ(database.Handle()->Path(), Path("Data")) << name;
    EXPECT_EQ(database.Handle()->StoreMode(), fsmDisk);
  }
  for (const std::string& name : {Dir().string() + "\\Missing", Path("Missing")}) {
    TUlvoDatabase database(nullptr);
    database.SetDatabaseName(name);
    // The message quotes the name as given, backslash included, not a resolved form.
    EXPECT_EQ(Raised([&] { database.Open(); }), "TUlvoDatabase.Open - Directory \"" + name + "\" doesn't exist.");
    EXPECT_FALSE(database.Connected());
  }
}

TEST_F(Database, EncryptedContainerNeedsItsPassword) {
  MakeContainer(Path("enc.udb"), "geheim");
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("Enc");
  database.SetDatabaseFileName(Path("enc.udb"));
  EXPECT_TRUE(database.Encrypted()) << "read from the header while closed";
  for (const std::string& wrong : {std::string(), std::string("falsch")}) {
    database.SetPassword(wrong);
    const std::string text = Raised([&] { database.Open(); });
    EXPECT_EQ(text, "TUlvoDatabase.Open - Invalid password or corrupted database file.");
    // The error text must not give away the real password.
    EXPECT_EQ(text.find("geheim"), std::string::npos);
    EXPECT_FALSE(database.Connected());
    EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
    // Each failed attempt has to release both the manager and the container; the same component is
    // then opened again with the right password.
    EXPECT_FALSE(Registered(Path("enc.udb")));
  }
  database.SetPassword("geheim");
  database.Open();
  EXPECT_TRUE(database.Connected());
  EXPECT_TRUE(database.Encrypted());
  EXPECT_EQ(database.Password(), "geheim");
}

TEST_F(Database, PasswordOfAnUnencryptedContainerIsCleared) {
  MakeContainer(Path("plain.udb"));
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("Plain");
  database.SetDatabaseFileName(Path("plain.udb"));
  // The container needs no password, so the one set here is dropped on opening instead of causing
  // an error.
  database.SetPassword("unused");
  database.Open();
  EXPECT_EQ(database.Password(), "");
}

TEST_F(Database, DamagedContainerIsReported) {
  {
    std::ofstream(Path("bad.udb"), std::ios::binary) << std::string(100, 'x');
  }
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("Bad");
  database.SetDatabaseFileName(Path("bad.udb"));
  // A damaged header and a wrong password give the same text.
  EXPECT_EQ(Raised([&] { database.Open(); }), "TUlvoDatabase.Open - Invalid password or corrupted database file.");
  EXPECT_FALSE(database.Connected());
  // The failed open must neither repair the file nor replace it with a new container.
  EXPECT_EQ(ReadDisk(Path("bad.udb")), std::string(100, 'x')) << "left as it was";
}

TEST_F(Database, SyncWritesReachesTheFileSystem) {
  for (bool sync : {true, false}) {
    // A new component for each value: the first pass creates the file and the second opens it
    // again, so the setting has to hold in both situations.
    TUlvoDatabase database(nullptr);
    database.SetDatabaseName("S");
    database.SetDatabaseFileName(Path("s.udb"));
    database.SetSyncWrites(sync);
    database.Open();
    EXPECT_EQ(database.Handle()->SyncWrites(), sync);
    EXPECT_EQ(database.Handle()->GetFileSystem(0)->SyncWrites(), sync);
  }
}

TEST_F(Database, OpenFileSystemOpensTheReleasedContainerOnce) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName("C");
  database.SetDatabaseFileName(Path("c.udb"));
  database.Open();
  TUlvoDatabaseManager& m = *database.Handle();
  // Closes the container while the manager lives on, which gives OpenFileSystem something to do.
  m.CloseFileSystem();
  ASSERT_FALSE(Registered(Path("c.udb")));
  m.OpenFileSystem();
  ASSERT_TRUE(Registered(Path("c.udb")));
  const auto opened = Registry().FindPFS(ResolveDatabasePath(Path("c.udb")), fsmSingleFile);
  const std::size_t count = Registry().Count();
  // The second call must change nothing; an unchanged registry count shows that no further entry
  // was added.
  m.OpenFileSystem();
  EXPECT_EQ(Registry().Count(), count) << "an open container is not opened again";
  EXPECT_EQ(m.GetFileSystem(0), opened) << "the container serves the database";
}

TEST_F(Database, ExistsWithoutConnecting) {
  MakeContainer(Path("here.udb"));
  struct Case {
    std::string name, file;
    bool inMemory, exists;
  };
  const Case cases[] = {
      {Dir().string(), "", false, true},     {Path("none"), "", false, false},
      {"A", Path("here.udb"), false, true},  {"A", Path("gone.udb"), false, false},
      {"A", Path("here.udb"), true, false},  // no container of that name held in memory
  };
  for (const Case& c : cases) {
    TUlvoDatabase database(nullptr);
    database.SetDatabaseName(c.name);
    database.SetDatabaseFileName(c.file);
    database.SetInMemory(c.inMemory);
    // Open is not called in this loop. A path as name asks for a folder, a plain name with a file
    // asks for that file, and in-memory mode does not look at the disk file at all.
    EXPECT_EQ(database.Exists(), c.exists) << c.name << " " << c.file;
  }
}

TEST_F(Database, ClosingTellsEveryDatasetToLetGo) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName(Dir().string());
  database.Open();
  TRecordingDataset first, second;
  // The callbacks take the datasets out of the list while Close is still working through it, so
  // Close has to cope with a list that shrinks under it.
  first.onDisconnect = [&] { database.RemoveDataset(first); };
  second.onDisconnect = [&] { database.RemoveDataset(second); };
  database.AddDataset(first);
  database.AddDataset(second);
  database.Close();
  // Exactly one call for each: the shrinking list made Close neither skip a dataset nor tell one
  // twice.
  EXPECT_EQ(first.disconnects, 1);
  EXPECT_EQ(second.disconnects, 1);
  EXPECT_EQ(database.GetDatasetCount(), 0);
  EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
}

TEST_F(Database, FirstDatasetDecidesAFolderDatabasesStore) {
  for (bool inMemory : {false, true}) {
    TUlvoDatabase database(nullptr);
    database.SetDatabaseName(Dir().string());
    database.Open();
    // Kept as a plain pointer because it is used after the database has closed. It stays valid
    // only until the last dataset is unregistered.
    TUlvoDatabaseManager* manager = database.Handle();
    TRecordingDataset dataset, later;
    dataset.inMemory = inMemory;
    // The second dataset asks for the opposite mode and must not change the store that the first
    // one settled.
    later.inMemory = !inMemory;
    dataset.active = true;
    manager->RegisterDataset(dataset);
    manager->RegisterDataset(later);
    EXPECT_EQ(manager->StoreMode(), inMemory ? fsmMemory : fsmDisk);
    EXPECT_EQ(manager->InMemory(), inMemory);
    database.Close();
    ASSERT_EQ(AccessState().DatabaseManagerList.size(), 1u) << "held by its datasets";
    manager->UnregisterDataset(dataset);
    EXPECT_EQ(dataset.closes, 1);
    manager->UnregisterDataset(later);
    EXPECT_EQ(later.closes, 0) << "was not active";
    EXPECT_TRUE(AccessState().DatabaseManagerList.empty());
  }
}

TEST_F(Database, SharedHandleIsNotDisconnectedByItsBorrower) {
  TUlvoDatabase owner(nullptr), borrower(nullptr);
  // Both sides allow sharing before either is opened.
  for (TUlvoDatabase* d : {&owner, &borrower}) d->SetHandleShared(true);
  owner.SetDatabaseName("Shared");
  owner.SetDatabaseFileName(Path("sh.udb"));
  owner.Open();
  borrower.SetDatabaseName("shared");
  // The borrower has no file of its own; it finds the open database by name, where "shared"
  // matches "Shared". It is not added to the manager's count, which is why its Close leaves the
  // owner connected.
  borrower.Open();
  EXPECT_EQ(borrower.Handle(), owner.Handle());
  EXPECT_EQ(owner.Handle()->DatabaseCount(), 1);
  borrower.Close();
  EXPECT_TRUE(owner.Connected());
  EXPECT_TRUE(Registered(Path("sh.udb")));
  // A manager handed over from outside is only forgotten on close as well.
  TUlvoDatabase statement(nullptr);
  statement.SetDatabaseName("Statement");
  statement.SetHandle(owner.Handle());
  EXPECT_TRUE(statement.Connected());
  // Setting a null handle is how a borrowed manager is let go; the owner's count and the container
  // stay untouched.
  statement.SetHandle(nullptr);
  EXPECT_FALSE(statement.Connected());
  EXPECT_EQ(owner.Handle()->DatabaseCount(), 1);
  EXPECT_TRUE(Registered(Path("sh.udb")));
}

TEST_F(Database, SettingTheFileNameClosesAndDropsTheFolder) {
  TUlvoDatabase database(nullptr);
  database.SetDatabaseName(Dir().string());
  database.Open();
  EXPECT_EQ(database.Folder(), Dir().string());
  // Unlike SetFolder, which raises on an open database, setting the file name closes the
  // connection and clears the folder.
  database.SetDatabaseFileName(Path("f.udb"));
  EXPECT_FALSE(database.Connected());
  EXPECT_EQ(database.Folder(), "");
  database.SetKeepConnection(false);
  database.SetDatabaseName("F");
  database.Open();
  database.SetKeepConnection(true);
  // Turning the setting from on to off closes the connection at once when no dataset holds the
  // database.
  database.SetKeepConnection(false);
  EXPECT_FALSE(database.Connected()) << "no references left";
}

// --- File operations per store selector ---

struct StoreCase {
  // Picks the branch in DatabaseFiles::Open, and also serves as the printed value and, with blanks
  // and hyphens replaced, as the test name.
  const char* kind;
  TFileStoreMode own, memory, temporary;  // store mode behind selectors 0, 3, 4
};
// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// StoreCase.
void PrintTo(const StoreCase& c, std::ostream* os) { *os << c.kind; }

class DatabaseFiles : public AccessTest, public ::testing::WithParamInterface<StoreCase> {
 protected:
  // The kind is compared as text, and whatever is neither "folder" nor "memory" becomes the
  // container f.udb. A new kind needs its own branch here, or it would quietly be tested as a
  // file.
  void Open(TUlvoDatabase& database) {
    const std::string kind = GetParam().kind;
    if (kind == "folder") {
      database.SetDatabaseName(Dir().string());
    } else if (kind == "memory") {
      database.SetDatabaseName("MEMORY");
      database.SetInMemory(true);
    } else {
      database.SetDatabaseName("File");
      database.SetDatabaseFileName(Path("f.udb"));
      database.SetInMemory(kind == "in-memory file");
    }
    database.Open();
  }
};

TEST_P(DatabaseFiles, OperationsReachTheStoreOfTheSelector) {
  const StoreCase& c = GetParam();
  TUlvoDatabase database(nullptr);
  Open(database);
  TUlvoDatabaseManager& m = *database.Handle();
  EXPECT_TRUE(database.Exists());
  const std::pair<TFileStoreMode, TFileStoreMode> selectors[] = {{0, c.own}, {3, c.memory}, {4, c.temporary}};
  for (const auto& [selector, mode] : selectors) {
    SCOPED_TRACE(std::to_string(selector));
    auto fs = m.GetFileSystem(selector);
    ASSERT_TRUE(fs);
    EXPECT_EQ(fs->StoreMode(), mode);
    if (mode == fsmTemporary) {
      // A folder database keeps its temporary files in its own folder; the other kinds use the
      // system's temporary folder.
      EXPECT_EQ(fs->Name(), std::string(c.kind) == "folder" ? Dir().string()
                                                            : std::filesystem::temp_directory_path().string());
    }
    // The temporary store is the system's temporary folder, shared by the
    // test processes that run side by side: the name is this process's own.
    const std::string name = "T" + std::to_string(selector) + "_" + std::to_string(getpid()) + ".dat";
    TFileRef f = m.OpenFile(name, selector, TOpenFileFlags{.Create = true});
    Put(*f, "abc");
    // The existence check comes before the close here, and the rename, replace and delete steps
    // are left out for this store.
    if (mode == fsmTemporary) {
      EXPECT_TRUE(m.FileExists(name, selector));
      m.CloseFile(*f);
      continue;  // temporary files are held open by their store
    }
    m.CloseFile(*f);
    EXPECT_TRUE(m.FileExists(name, selector));
    // Asked of the manager and of the store itself, so a file that landed in another store would
    // be noticed.
    EXPECT_TRUE(fs->FileExists(name));
    EXPECT_TRUE(m.RenameFile(name, "R.dat", selector));
    EXPECT_FALSE(m.FileExists(name, selector));
    TFileRef r = m.OpenFile("R.dat", selector, TOpenFileFlags{});
    EXPECT_EQ(Content(*r), "abc");
    m.CloseFile(*r);
    TFileRef t = m.OpenFile("R.tmp", selector, TOpenFileFlags{.Create = true});
    Put(*t, "new");
    m.CloseFile(*t);
    // R.tmp takes the place of the existing R.dat: the old name disappears and the content changes
    // from "abc" to "new".
    EXPECT_TRUE(m.ReplaceFile("R.tmp", "R.dat", selector));
    EXPECT_FALSE(m.FileExists("R.tmp", selector));
    r = m.OpenFile("R.dat", selector, TOpenFileFlags{.ReadOnly = true});
    EXPECT_EQ(Content(*r), "new");
    m.CloseFile(*r);
    EXPECT_TRUE(m.DeleteFile("R.dat", selector));
    EXPECT_FALSE(m.FileExists("R.dat", selector));
    // Deleting a file that is already gone returns false and does not raise.
    EXPECT_FALSE(m.DeleteFile("R.dat", selector));
  }
  if (std::string(c.kind) == "folder") {
    // The memory store used the same name, so a file left here would mean that its data had
    // reached the disk.
    EXPECT_FALSE(std::filesystem::exists(Dir() / "R.dat"));
  }
}

// Databases whose memory store is not their own store.
using MemoryCopy = DatabaseFiles;

TEST_P(MemoryCopy, MemoryStoreStartsFromTheOwnFileAndSavesBack) {
  TUlvoDatabase database(nullptr);
  Open(database);
  TUlvoDatabaseManager& m = *database.Handle();
  TFileRef own = m.OpenFile("T.dat", 0, TOpenFileFlags{.Create = true});
  Put(*own, "stored");
  m.CloseFile(*own);
  // Opened without Create: the file is not in the memory store yet, so it is loaded from the
  // database's own store and positioned at its start.
  TFileRef copy = m.OpenFile("T.dat", fsmMemory, TOpenFileFlags{});
  EXPECT_EQ(copy->GetPosition(), 0);
  EXPECT_EQ(Content(*copy), "stored");
  copy->SetPosition(0);
  // Seven bytes over six, so saving back has to carry the new length as well as the content.
  Put(*copy, "STORED+");
  m.CloseFile(*copy);
  m.SaveFileFromMemory("T.dat");
  own = m.OpenFile("T.dat", 0, TOpenFileFlags{.ReadOnly = true});
  EXPECT_EQ(Content(*own), "STORED+");
  m.CloseFile(*own);
  // With the file in neither store there is nothing to load, and without Create the open raises.
  EXPECT_THROW(m.OpenFile("Missing.dat", fsmMemory, TOpenFileFlags{}), rtl::Exception);
  m.SaveFileFromMemory("Missing.dat");  // swallowed
  // The swallowed failure must not leave an empty file behind.
  EXPECT_FALSE(m.FileExists("Missing.dat", 0));
}

// GoogleTest accepts only letters, digits and underscores in these names: "in-memory file" becomes
// "in_memory_file".
std::string StoreCaseName(const ::testing::TestParamInfo<StoreCase>& info) {
  std::string n = info.param.kind;
  for (char& ch : n)
    if (ch == ' ' || ch == '-') ch = '_';
  return n;
}

// Only the kinds where selector 3 leads to another store than selector 0; for the two others there
// would be no separate copy to load or save.
INSTANTIATE_TEST_SUITE_P(Stores, MemoryCopy,
                         ::testing::Values(StoreCase{"folder", fsmDisk, fsmMemory, fsmTemporary},
                                           StoreCase{"file", fsmSingleFile, fsmMemory, fsmTemporary}),
                         StoreCaseName);
// For "in-memory file" selectors 0 and 3 both give fsmSingleFile, since the container itself is
// held in memory.
INSTANTIATE_TEST_SUITE_P(Stores, DatabaseFiles,
                         ::testing::Values(StoreCase{"folder", fsmDisk, fsmMemory, fsmTemporary},
                                           StoreCase{"file", fsmSingleFile, fsmMemory, fsmTemporary},
                                           StoreCase{"in-memory file", fsmSingleFile, fsmSingleFile, fsmTemporary},
                                           StoreCase{"memory", fsmMemory, fsmMemory, fsmTemporary}),
                         StoreCaseName);

}  // namespace
}  // namespace db::testing
