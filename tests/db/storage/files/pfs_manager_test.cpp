// The file-system registry: sharing by name and store mode, the single-file
// cases (missing, write-protected, wrong password, damaged), releasing
// while files are in use, creating, and the engine's start and end.
#include "db/storage/files/pfs_manager.h"

#include "db/storage/support/store_fixture.h"

namespace db::testing {
namespace {

using usfs::TDatabaseFileMode;

// Each test gets a registry of its own, apart from the one the engine keeps in State().
class PFSManagerTest : public StoreTest {
 protected:
  std::shared_ptr<TAbstractPlainFileSystem> Get(const std::string& name, TFileStoreMode mode,
                                                const std::string& password = "") {
    // Cleared before each call, so its value afterwards tells of this call and not of an earlier
    // one.
    readOnly = false;
    return registry.GetPFSHandle(name, password, TDatabaseFileMode::dfmNormal, false, readOnly, mode);
  }
  // A closed container at ContainerPath holding T.dat.
  void MakeContainer(const std::string& password = "") {
    ASSERT_TRUE(registry.CreatePFS(ContainerPath(), password, TDatabaseFileMode::dfmNormal, false));
    auto fs = Get(ContainerPath(), fsmSingleFile, password);
    ASSERT_TRUE(fs);
    TFileRef f = fs->OpenFile("T.dat", true, false, false);
    Put(*f, "in the container");
    fs->CloseFile(*f);
    // The registry lets go here, and the local references follow at the return. With no holder
    // left, the container is closed when the test body goes on.
    registry.ReleasePFS(ContainerPath());
  }

  TPFSManager registry;
  bool readOnly = false;
};

TEST_F(PFSManagerTest, SameNameAndModeGivesTheSameObject) {
  auto disk = Get(dir / "Data", fsmDisk);
  EXPECT_EQ(Get(dir / "Data", fsmDisk), disk);
  // Folders differing in case are two folders.
  auto other = Get(dir / "DATA", fsmDisk);
  ASSERT_TRUE(other);
  EXPECT_NE(other, disk);
  // The store mode is part of the key: the same folder as a temporary store is another object.
  auto temp = Get(dir / "Data", fsmTemporary);
  ASSERT_TRUE(temp);
  EXPECT_NE(temp, disk);
  // Memory stores are names, compared ignoring case.
  auto mem = Get("Mem", fsmMemory);
  EXPECT_EQ(Get("mEM", fsmMemory), mem);
  EXPECT_EQ(dynamic_cast<TTemporaryPlainFileSystem*>(temp.get()) != nullptr, true);
  // Disk Data, disk DATA, temporary Data and the memory store; the repeated calls added none.
  EXPECT_EQ(registry.Count(), 4u);
  EXPECT_EQ(registry.FindPFS(dir / "Data", fsmTemporary), temp);
  // FindPFS compares folder names with case, as GetPFSHandle does, and returns null without
  // creating anything.
  EXPECT_EQ(registry.FindPFS(dir / "dAtA", fsmTemporary), nullptr);
}

TEST_F(PFSManagerTest, NoFileSystemForMissingContainerOrUnknownMode) {
  EXPECT_EQ(Get(dir / "none.udb", fsmSingleFile), nullptr);
  EXPECT_NE(registry.LastFailure(), "");
  for (TFileStoreMode mode : {0, 5, 255}) EXPECT_EQ(Get(dir / "x", static_cast<TFileStoreMode>(mode)), nullptr);
  // Failed requests leave no entry, so a later request for the same name starts afresh.
  EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(PFSManagerTest, WriteProtectedContainerOpensReadOnly) {
  MakeContainer();
  usfs::State().WriteFault.DenyWriteOpen = true;  // EACCES for opens for writing
  auto fs = Get(ContainerPath(), fsmSingleFile);
  ASSERT_TRUE(fs);
  EXPECT_TRUE(readOnly);
  TFileRef f = fs->OpenFile("T.dat", false, true, false);
  EXPECT_EQ(Content(*f), "in the container");
  fs->CloseFile(*f);
  usfs::State().WriteFault.DenyWriteOpen = false;
  // The container could be opened for writing by now, but the registered object is handed back as
  // it is. Get cleared readOnly, so the true below was set by this call.
  EXPECT_EQ(Get(ContainerPath(), fsmSingleFile), fs);
  EXPECT_TRUE(readOnly) << "taken from the registered file system";
}

TEST_F(PFSManagerTest, ContainerHeldByAnotherWriterOpensReadOnly) {
  MakeContainer();
  usfs::TPosixFile other;
  usfs::TPosixOpenMode mode;
  mode.Write = true;
  // The other holder writes and denies writing to others. The registry therefore cannot open the
  // container for writing and falls back to reading.
  mode.DenyWrite = true;
  ASSERT_EQ(other.Open(ContainerPath(), mode), 0);
  auto fs = Get(ContainerPath(), fsmSingleFile);
  EXPECT_TRUE(readOnly);
}

TEST_F(PFSManagerTest, WrongPasswordAndDamagedContainerGiveNothing) {
  const std::string secret = "s3cr3t-pw";
  MakeContainer(secret);
  EXPECT_EQ(Get(ContainerPath(), fsmSingleFile, "wrong-pw"), nullptr);
  EXPECT_NE(registry.LastFailure(), "");
  // The failure text must contain neither the password that was tried nor the right one, as such
  // texts may end up in front of users.
  EXPECT_EQ(registry.LastFailure().find("wrong-pw"), std::string::npos);
  EXPECT_EQ(registry.LastFailure().find(secret), std::string::npos);
  EXPECT_EQ(registry.Count(), 0u);
  // The failed attempt must not stand in the way of the right password.
  EXPECT_TRUE(Get(ContainerPath(), fsmSingleFile, secret));
  registry.ReleasePFS(ContainerPath());

  // A file of one repeated byte has no valid container structure, so it must give null and a
  // reason instead of an exception.
  WriteDisk(dir.path() / "damaged.udb", std::string(4096, '\x5A'));
  EXPECT_EQ(Get(dir / "damaged.udb", fsmSingleFile), nullptr);
  EXPECT_NE(registry.LastFailure(), "");
  EXPECT_EQ(registry.Count(), 0u);
}

TEST_F(PFSManagerTest, ReleaseWhileAFileIsOpenKeepsTheFileUsable) {
  MakeContainer();
  auto fs = Get(ContainerPath(), fsmSingleFile);
  ASSERT_TRUE(fs);
  // A weak pointer watches the file system without keeping it alive.
  std::weak_ptr<TAbstractPlainFileSystem> watch = fs;
  TFileRef f = fs->OpenFile("T.dat", false, false, false);
  fs.reset();
  // The test and the registry have both let go, so only the open file f still holds the file
  // system.
  registry.ReleasePFS(ContainerPath());
  EXPECT_EQ(registry.FindPFS(ContainerPath(), fsmSingleFile), nullptr);
  EXPECT_FALSE(watch.expired());
  f->SetPosition(f->GetSize());
  Put(*f, ", still writable");
  EXPECT_EQ(Content(*f), "in the container, still writable");
  f.reset();  // the last holder frees the file system, its file and container
  EXPECT_TRUE(watch.expired());

  auto again = Get(ContainerPath(), fsmSingleFile);
  ASSERT_TRUE(again);
  // Had the old file system still held the container, this open would have come back read-only, as
  // with another writer.
  EXPECT_FALSE(readOnly);
  TFileRef g = again->OpenFile("T.dat", false, false, false);
  EXPECT_EQ(Content(*g), "in the container, still writable");
}

TEST_F(PFSManagerTest, ReleaseOfAnUnregisteredNameDoesNothing) {
  // ReleasePFS takes no store mode and acts on single-file containers only, so the disk store
  // under this name stays.
  auto disk = Get(ContainerPath(), fsmDisk);  // same name, another store mode
  registry.ReleasePFS(ContainerPath());
  registry.ReleasePFS(dir / "never.udb");
  EXPECT_EQ(registry.Count(), 1u);
}

TEST_F(PFSManagerTest, CreateReplacesARegisteredContainerUnlessFilesAreOpen) {
  MakeContainer();
  auto old = Get(ContainerPath(), fsmSingleFile);
  ASSERT_TRUE(old);
  TFileRef f = old->OpenFile("T.dat", false, false, false);
  // An open file blocks the creation. The registration and the contents must be untouched
  // afterwards.
  EXPECT_FALSE(registry.CreatePFS(ContainerPath(), "", TDatabaseFileMode::dfmNormal, false));
  EXPECT_EQ(registry.FindPFS(ContainerPath(), fsmSingleFile), old);
  EXPECT_EQ(Content(*f), "in the container");
  old->CloseFile(*f);
  f.reset();

  std::weak_ptr<TAbstractPlainFileSystem> watch = old;
  // From here on only the registry holds the old file system, so CreatePFS can free it and replace
  // the file.
  old.reset();
  EXPECT_TRUE(registry.CreatePFS(ContainerPath(), "", TDatabaseFileMode::dfmCompact, false));
  EXPECT_TRUE(watch.expired()) << "the old file system was freed first";
  // Creating does not register a container on disk; the Get below opens it.
  EXPECT_EQ(registry.FindPFS(ContainerPath(), fsmSingleFile), nullptr);
  EXPECT_TRUE(std::filesystem::exists(ContainerPath()));
  auto fresh = Get(ContainerPath(), fsmSingleFile);
  ASSERT_TRUE(fresh);
  EXPECT_FALSE(fresh->FileExists("T.dat"));
  // The first container was made with dfmNormal and this one with dfmCompact, so the smallest page
  // size shows which mode took effect.
  EXPECT_EQ(static_cast<TUSFSPlainFileSystem&>(*fresh).Container().PageManager().PageSize(), usfs::kMinPageSize);
}

TEST_F(PFSManagerTest, InMemoryCreateStaysRegistered) {
  // An in-memory container has no file to open later, so it stays registered; FindPFS would
  // otherwise have nothing to return.
  EXPECT_TRUE(registry.CreatePFS(dir / "mem.udb", "", TDatabaseFileMode::dfmNormal, true));
  auto fs = registry.FindPFS(dir / "mem.udb", fsmSingleFile);
  ASSERT_TRUE(fs);
  EXPECT_TRUE(static_cast<TUSFSPlainFileSystem&>(*fs).InMemory());
  EXPECT_FALSE(registry.CreatePFS(dir / "no-such-folder/x.udb", "", TDatabaseFileMode::dfmNormal, false));
  EXPECT_NE(registry.LastFailure(), "");
}

TEST_F(PFSManagerTest, EngineEndFreesEveryRegisteredFileSystem) {
  StartEngine();
  ASSERT_TRUE(State().PFSManager);
  bool ro = false;
  auto temp = State().PFSManager->GetPFSHandle(Folder(), "", TDatabaseFileMode::dfmNormal, false, ro, fsmTemporary);
  ASSERT_TRUE(temp);
  // The returned reference is dropped at once. The temporary store keeps the file open, so it is
  // still on disk below.
  temp->OpenFile("Scratch.dat", true, false, false);
  std::weak_ptr<TAbstractPlainFileSystem> watch = temp;
  // Leaves the registry as the only holder, so that the end of the engine has to free it.
  temp.reset();
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "db" / "Scratch.dat"));
  EndEngine();
  EXPECT_TRUE(watch.expired());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "db" / "Scratch.dat")) << "its temporary files went with it";
  EXPECT_FALSE(State().PFSManager);
}

}  // namespace
}  // namespace db::testing
