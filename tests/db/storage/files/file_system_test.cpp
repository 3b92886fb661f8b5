// Files and file systems over the four stores: opening rules, the missing
// and write-protected cases, sizes and copies, listings, names (case,
// encoding, hostile names), refusals Windows makes and Linux would not, the
// temporary folder, 64-bit positions and atomic replacement.
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <map>
#include <set>
#include <vector>

#include "db/storage/support/store_fixture.h"

namespace db::testing {
namespace {

using FileSystemTest = StoreTest;

TEST_F(FileSystemTest, OpeningTwiceRefusedOnDiskAndContainerReusedElsewhere) {
  // The refused stores quote the name as the second caller spelled it, t.DAT, not as the first
  // opened it. Disk messages carry the full path, container messages the bare name.
  const std::map<TFileStoreMode, std::string> refusal = {
      {fsmDisk, "TDiskPlainFileSystem.OpenFile - File \"" + Folder() + "/t.DAT\" is already open."},
      {fsmSingleFile, "TUSFSPlainFileSystem.OpenFile - File \"t.DAT\" is already open."},
      {fsmMemory, ""},
      {fsmTemporary, ""}};
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    TFileRef first = fs->OpenFile("T.dat", true, false, false);
    Put(*first, "hello");
    TFileRef second;
    EXPECT_EQ(Raised([&] { second = fs->OpenFile("t.DAT", true, false, false); }), refusal.at(mode));
    // A refused open leaves second null, so these checks run just for the stores that hand back
    // the open file. It is the same object, so first sees the cut as well: its five bytes are gone
    // and the shared position is back at 0.
    if (second) {
      EXPECT_EQ(second.get(), first.get());
      EXPECT_EQ(second->GetSize(), 0) << "Create cuts the reused file";
      EXPECT_EQ(second->GetPosition(), 0);
    }
    // The count is 1 on both paths: a refused open adds no entry, and a reused file is not counted
    // twice.
    EXPECT_EQ(fs->OpenFileCount(), 1u);
  }
}

TEST_F(FileSystemTest, MissingFileWithoutCreate) {
  // The memory store has its own text because a memory file can only be created. The other stores
  // use the common wording, with the folder in front where the file would lie on disk.
  const std::map<TFileStoreMode, std::string> message = {
      {fsmDisk, "Cannot open file \"" + Folder() + "/none.dat\""},
      {fsmSingleFile, "Cannot open file \"none.dat\""},
      {fsmMemory, "TMemoryFile.Open - File cannot be open, only creation is available."},
      {fsmTemporary, "Cannot open file \"" + Folder() + "/none.dat\""}};
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    EXPECT_EQ(Raised([&] { fs->OpenFile("none.dat", false, false, false); }), message.at(mode));
    EXPECT_EQ(fs->OpenFileCount(), 0u) << "the failed file object is freed";
    EXPECT_FALSE(fs->FileExists("none.dat"));
  }
}

TEST_F(FileSystemTest, DataSurviveCloseFileAndComeBackAtPositionZero) {
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    TFileRef f = fs->OpenFile("T.dat", true, false, false);
    Put(*f, "abcdef");
    fs->CloseFile(*f);
    // The test gives up its own reference too, so the next open has to get the file from the
    // store.
    f.reset();
    TFileRef again = fs->OpenFile("T.dat", false, false, false);
    // The position is checked before Content reads the file, so it shows where the open itself
    // left it.
    EXPECT_EQ(again->GetPosition(), 0);
    EXPECT_EQ(Content(*again), "abcdef");
  }
}

TEST_F(FileSystemTest, WriteOfZeroBytesCutsOnlyDiskFiles) {
  // A zero-byte write at position 2 ends a disk or temporary file there, so 6 bytes become 2.
  // Container and memory files take it as writing nothing and keep their 6.
  const std::map<TFileStoreMode, std::int64_t> sizeAfter = {
      {fsmDisk, 2}, {fsmSingleFile, 6}, {fsmMemory, 6}, {fsmTemporary, 2}};
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    TFileRef f = fs->OpenFile("T.dat", true, false, false);
    Put(*f, "abcdef");
    f->SetPosition(2);
    EXPECT_EQ(f->Write("", 0), 0);
    EXPECT_EQ(f->GetSize(), sizeAfter.at(mode));
  }
}

TEST_F(FileSystemTest, SizePositionAndShortTransfers) {
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    TFileRef f = fs->OpenFile("T.dat", true, false, false);
    Put(*f, "0123456789");
    f->SetPosition(4);
    EXPECT_EQ(f->GetSize(), 10);
    EXPECT_EQ(f->GetPosition(), 4) << "GetSize leaves the position";
    // Origin 2 counts from the end, so -2 in a file of 10 bytes gives 8. Two bytes are left there,
    // so the read of 8 returns 2 and stops at position 10.
    EXPECT_EQ(f->Seek(-2, 2), 8);
    char buf[8] = {};
    EXPECT_EQ(f->Read(buf, 8), 2);
    // Read may return less than asked, but ReadBuffer must fill the whole count and raises at the
    // end of the file.
    EXPECT_EQ(Raised([&] { f->ReadBuffer(buf, 1); }), "TAbstractFile.ReadBuffer - Stream read error");
    // Origin 0 counts from the start. The refused seek returns -1 and leaves the position at 10,
    // where the short read ended.
    EXPECT_EQ(f->Seek(-1, 0), -1) << "a position before the start is refused";
    EXPECT_EQ(f->GetPosition(), 10);
    f->SetSize(3);
    EXPECT_EQ(Content(*f), "012");
    // The file holds 3 bytes, so writing at 6 leaves bytes 3 to 5 unwritten. The expected string
    // needs its explicit length of 7 (3 + 3 + 1), because a plain literal would end at the first
    // zero byte.
    f->SetPosition(6);
    Put(*f, "x");
    EXPECT_EQ(Content(*f), std::string("012\0\0\0x", 7)) << "a gap reads as zeros";
  }
}

// A memory file that records the counts CopyFrom reads it with.
class RecordingFile : public TMemoryFile {
 public:
  using TMemoryFile::TMemoryFile;
  // The count is noted before the read, so the list holds what was asked for, not what was
  // delivered.
  std::int64_t Read(void* buffer, std::int64_t count) override {
    reads.push_back(count);
    return TMemoryFile::Read(buffer, count);
  }
  // Requested counts in call order. The test clears the list for each store, since one source
  // serves them all.
  std::vector<std::int64_t> reads;
};

TEST_F(FileSystemTest, CopyFromWholeSourceInPiecesOf61440) {
  // The file is built on scratch, so scratch is declared first and destroyed last.
  TMemoryPlainFileSystem scratch("src");
  RecordingFile source(scratch, false, false, "src.dat");
  source.Open(true);
  std::string bytes(150000, '\0');
  // The i / 251 term keeps the pieces distinct. Without it the pattern i * 7 repeats every 256
  // bytes, and as 61440 is 240 * 256, a piece copied twice or out of order would look the same as
  // the right one.
  for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>(i * 7 + i / 251);
  Put(source, bytes);
  // The source starts away from 0 to show that a count of 0 copies from its beginning, not from
  // its position. In later rounds it starts at the end, where the ten-byte copy of the round
  // before left it.
  source.SetPosition(1000);
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    source.reads.clear();
    auto fs = MakeStore(mode);
    TFileRef target = fs->OpenFile("T.dat", true, false, false);
    EXPECT_EQ(target->CopyFrom(source, 0), 150000);
    // Two full pieces make 122880 bytes, and 150000 - 122880 leaves 27120. The last request asks
    // for just that rest, and no further read is made to find the end.
    EXPECT_EQ(source.reads, (std::vector<std::int64_t>{61440, 61440, 27120}));
    EXPECT_EQ(Content(*target), bytes);
    // With a count above 0 the copy starts at the source's current position, so these are the last
    // 10 of the 150000 bytes. SetSize(0) empties the target first, so that nothing of the whole
    // copy remains in it.
    source.SetPosition(149990);
    target->SetSize(0);
    EXPECT_EQ(target->CopyFrom(source, 10), 10);
    EXPECT_EQ(Content(*target), bytes.substr(149990));
  }
}

TEST_F(FileSystemTest, GetFileNamesPerStore) {
  // The filter .DAT finds Orders.dat whatever the case and leaves out the other two extensions.
  // The memory store returns the full name, the others drop the extension.
  const std::map<TFileStoreMode, std::vector<std::string>> expected = {
      {fsmDisk, {"Orders"}}, {fsmSingleFile, {"Orders"}}, {fsmMemory, {"Orders.dat"}}, {fsmTemporary, {"Orders"}}};
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    // Holding the references keeps the files open while they are listed.
    std::vector<TFileRef> keep;
    for (const char* name : {"Orders.dat", "Notes.txt", "Orders.idx"}) keep.push_back(fs->OpenFile(name, true, false, false));
    // A folder whose name fits the filter must not be listed as a file. The container gets a
    // directory of its own for the same check.
    if (mode == fsmDisk || mode == fsmTemporary) std::filesystem::create_directory(dir.path() / "db" / "x.dat");
    if (mode == fsmSingleFile) static_cast<TUSFSPlainFileSystem&>(*fs).Container().CreateDirectory("\\x.dat");
    rtl::TStringList list;
    // An entry put in beforehand shows that GetFileNames replaces the list and does not add to it.
    list.Add("stale");
    fs->GetFileNames(".DAT", list);
    std::vector<std::string> names;
    for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
    EXPECT_EQ(names, expected.at(mode));
    // The db folder serves several stores in turn, so the directory goes before the next round.
    // Where none was made, remove just returns false.
    std::filesystem::remove(dir.path() / "db" / "x.dat");
  }
}

TEST_F(FileSystemTest, WriteRefusedDiskFileOpensReadOnly) {
  auto fs = MakeStore(fsmDisk);
  WriteDisk(dir.path() / "db" / "T.dat", "data");
  usfs::State().WriteFault.DenyWriteOpen = true;  // EACCES for every open for writing
  // Writing is asked for and refused by the disk. The open then falls back to read-only instead of
  // failing, and the caller learns of it through ReadOnly().
  TFileRef f = fs->OpenFile("T.dat", false, false, false);
  EXPECT_TRUE(f->ReadOnly());
  EXPECT_EQ(Content(*f), "data");
  // rfind(text, 0) == 0 tests for a prefix, so the rest of the message is left open.
  EXPECT_EQ(Raised([&] { f->SetSize(1); }).rfind("Cannot set the size of file", 0), 0u);
  EXPECT_EQ(f->Write("x", 1), -1);
  EXPECT_EQ(Content(*f), "data");
  fs->CloseFile(*f);
  // Creating has no read-only fallback, as it must write, so it raises even though the file exists
  // and can be read.
  EXPECT_EQ(Raised([&] { fs->OpenFile("T.dat", true, false, false); }),
            "Cannot create file \"" + Folder() + "/T.dat\"");
  // The fallback must not hide a missing file: it is still reported as one that cannot be opened.
  EXPECT_EQ(Raised([&] { fs->OpenFile("none.dat", false, false, false); }),
            "Cannot open file \"" + Folder() + "/none.dat\"");
  usfs::State().WriteFault.DenyWriteOpen = false;
  // With the refusal lifted, a new open is writable again; the earlier fallback does not stick to
  // the name.
  TFileRef g = fs->OpenFile("T.dat", false, false, false);
  EXPECT_FALSE(g->ReadOnly());
}

// A write that the disk refuses (ENOSPC when it would grow the file, EIO
// otherwise) raises the engine's text with the system's reason appended, at
// whichever of the writes of a growing file the disk refuses.
TEST_F(FileSystemTest, RefusedWriteNamesTheSystemsReason) {
  // Prefixes of the allowed messages. A container write also updates pages of its own bookkeeping,
  // so the refused write may surface from one of several managers.
  const char* const kTexts[] = {"TAbstractFile.WriteBuffer - Stream write error (",
                                "TUserFilePageMapManager.AppendPages - can not init page, pageNo = ",
                                "TUserFilePageMapManager.SaveMaps - can not save map page, pageNo = ",
                                "TDIRManager.WriteItem - can not save page, pageNo = ",
                                "TFreeSpaceManager.SavePFS - can not save page, pageNo = ",
                                "TFreeSpaceManager.SaveGAM - can not save page, pageNo = "};
  for (TFileStoreMode mode : {fsmDisk, fsmSingleFile}) {
    SCOPED_TRACE(StoreName(mode));
    std::set<std::string> seen;
    bool faultHit = true;
    // Each round lets the fault strike one write later, until a round finishes without reaching
    // it. The limit of 100 stops a loop whose fault is hit every time.
    for (std::int64_t k = 1; faultHit; ++k) {
      ASSERT_LT(k, 100);
      auto fs = MakeStore(mode);
      // A new name for each k makes the file grow from nothing each time, so the writes fall in
      // the same kind of sequence.
      TFileRef f = fs->OpenFile("T" + std::to_string(k) + ".dat", true, false, false);
      usfs::TWriteFaultHook& hook = usfs::State().WriteFault;
      // FailAt is an absolute count, so k is added to the writes already made: with 12 behind it
      // and k = 3, the 15th write fails.
      hook.FailAt = hook.WriteCount + k;
      const std::string raised = Raised([&] { Put(*f, std::string(20000, 'x')); });
      // Taken before FailAt is cleared, as the comparison needs it. If Put made fewer than k
      // writes, the count stays below FailAt and the last round is reached.
      faultHit = hook.WriteCount >= hook.FailAt;
      // Disarmed before CloseFile, so that a fault Put did not reach cannot strike while the file
      // is closed.
      hook.FailAt = 0;
      fs->CloseFile(*f);
      if (!faultHit) break;
      ASSERT_NE(raised, "") << "write " << k;
      seen.insert(raised);
    }
    for (const std::string& message : seen) {
      const bool known = std::any_of(std::begin(kTexts), std::end(kTexts),
                                     [&](const char* text) { return message.rfind(text, 0) == 0; });
      EXPECT_TRUE(known) << message;
      const bool reason = message.ends_with(" (No space left on device)") || message.ends_with(" (Input/output error)");
      EXPECT_TRUE(reason) << message;
    }
    // Put grows an empty file, so at least one refused write has to be of the kind that lacks
    // space.
    EXPECT_TRUE(std::any_of(seen.begin(), seen.end(),
                            [](const std::string& m) { return m.ends_with(" (No space left on device)"); }));
  }
}

// A sync to disk that fails is a write error with the system's reason; a store that does not sync
// asks nothing of the disk.
TEST_F(FileSystemTest, FailedSyncIsAWriteErrorWithTheSystemsReason) {
  for (TFileStoreMode mode : {fsmDisk, fsmSingleFile}) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    TFileRef f = fs->OpenFile("S.dat", true, false, false);
    Put(*f, "abc");
    usfs::State().WriteFault.SyncError = EIO;
    std::string raised;
    // Only EWriteError is caught. An exception of another type would leave the test body and fail
    // it, which checks the type as well as the text.
    try {
      f->Flush();
    } catch (const rtl::EWriteError& e) {
      raised = e.what();
    }
    // The sync error is still set here, so a Flush that passes shows that the disk was not asked.
    fs->SetSyncWrites(false);
    const std::string unsynced = Raised([&] { f->Flush(); });
    usfs::State().WriteFault.SyncError = 0;
    // Only the start and end are compared, because the part before S.dat depends on the store.
    EXPECT_TRUE(raised.starts_with("Cannot flush file \"") && raised.ends_with("S.dat\" to disk (Input/output error)"))
        << raised;
    EXPECT_EQ(unsynced, "");
    fs->CloseFile(*f);
  }
}

TEST_F(FileSystemTest, RenameOntoExistingNameFailsAndKeepsTarget) {
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    // Each file holds its own name as content, so reading B.dat at the end shows whether A.dat was
    // moved over it.
    for (const char* name : {"A.dat", "B.dat"}) {
      TFileRef f = fs->OpenFile(name, true, false, false);
      Put(*f, name);
      fs->CloseFile(*f);
    }
    if (mode != fsmTemporary) {  // the temporary store holds its files open
      // The target is spelled b.dat on purpose: the clash with B.dat must be found ignoring case.
      EXPECT_FALSE(fs->RenameFile("A.dat", "b.dat"));
      EXPECT_TRUE(fs->RenameFile("A.dat", "C.dat"));
      EXPECT_FALSE(fs->FileExists("A.dat"));
    } else {
      EXPECT_FALSE(fs->RenameFile("A.dat", "b.dat"));
    }
    TFileRef b = fs->OpenFile("B.dat", false, false, false);
    EXPECT_EQ(Content(*b), "B.dat");
  }
}

TEST_F(FileSystemTest, OpenDiskFileCannotBeDeletedOrRenamed) {
  auto fs = MakeStore(fsmDisk);
  TFileRef f = fs->OpenFile("T.dat", true, false, false);
  Put(*f, "kept");
  EXPECT_FALSE(fs->DeleteFile("t.dat"));
  EXPECT_FALSE(fs->RenameFile("T.dat", "U.dat"));
  EXPECT_FALSE(fs->ReplaceFile("T.dat", "U.dat"));
  fs->CloseFile(*f);

  // Another process holds it open through the same share-mode locks.
  int ready[2], release[2];
  // Two pipes keep the processes in step: the child reports on ready that it holds the file, and
  // waits on release until the parent lets it go.
  ASSERT_EQ(pipe(ready), 0);
  ASSERT_EQ(pipe(release), 0);
  const std::string path = Folder() + "/T.dat";
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    usfs::TPosixFile held;
    // The result goes back as one character, so a child that could not open the file fails the
    // parent's check instead of letting the refusals below be tested without a holder.
    const char ok = held.Open(path, {}) == 0 ? '1' : '0';
    (void)!write(ready[1], &ok, 1);
    char c;
    (void)!read(release[0], &c, 1);
    // _exit skips destructors and exit handlers, so the child does not tear down its copy of the
    // fixture. The system closes the file and drops its locks.
    _exit(0);
  }
  char ok = '0';
  // Blocks until the child has reported, so the delete and rename below meet a file that is really
  // held.
  ASSERT_EQ(read(ready[0], &ok, 1), 1);
  ASSERT_EQ(ok, '1');
  EXPECT_FALSE(fs->DeleteFile("T.dat"));
  EXPECT_FALSE(fs->RenameFile("T.dat", "U.dat"));
  EXPECT_TRUE(fs->FileExists("T.dat"));
  ASSERT_EQ(write(release[1], "x", 1), 1);
  int status = 0;
  // The child must be gone, and its locks with it, before the rename that has to succeed.
  waitpid(child, &status, 0);
  for (int fd : {ready[0], ready[1], release[0], release[1]}) close(fd);
  EXPECT_TRUE(fs->RenameFile("T.dat", "U.dat"));
  EXPECT_TRUE(fs->DeleteFile("U.dat"));
  EXPECT_FALSE(fs->FileExists("U.dat"));
}

TEST_F(FileSystemTest, TemporaryFilesLiveWhileOpenAndMoveWithTheirContent) {
  // Looks at the folder directly, so that the store's own answers can be compared with what is on
  // disk.
  const auto onDisk = [&](const char* name) { return std::filesystem::exists(dir.path() / "db" / name); };
  auto fs = MakeStore(fsmTemporary);
  TFileRef f = fs->OpenFile("Tmp.dat", true, false, false);
  Put(*f, "scratch");
  fs->CloseFile(*f);
  EXPECT_TRUE(onDisk("Tmp.dat")) << "CloseFile keeps it open";
  EXPECT_TRUE(fs->FileExists("Tmp.dat"));

  EXPECT_TRUE(fs->RenameFile("Tmp.dat", "Moved.dat"));
  EXPECT_FALSE(onDisk("Tmp.dat"));
  EXPECT_TRUE(onDisk("Moved.dat"));
  TFileRef moved = fs->OpenFile("Moved.dat", false, false, false);
  // The rename moves the open file object itself, so opening the new name gives back the object
  // that f still holds.
  EXPECT_EQ(moved.get(), f.get());
  EXPECT_TRUE(moved->Temporary());
  EXPECT_EQ(Content(*moved), "scratch");
  moved->SetReadOnly(true);  // reopens: the file must outlive its own close
  EXPECT_TRUE(onDisk("Moved.dat"));
  EXPECT_EQ(Content(*moved), "scratch");

  // Both references are to the same file, so both are dropped before it is deleted.
  moved.reset();
  f.reset();
  EXPECT_TRUE(fs->DeleteFile("Moved.dat"));
  EXPECT_FALSE(onDisk("Moved.dat"));

  TFileRef g = fs->OpenFile("Other.dat", true, false, false);
  // Dropped before the file system, so that no reference of the test outlives it.
  g.reset();
  fs.reset();  // freeing the file system closes its files
  EXPECT_FALSE(onDisk("Other.dat"));
  EXPECT_TRUE(std::filesystem::is_empty(dir.path() / "db"));
}

TEST_F(FileSystemTest, NamesAreUtf8OnDiskAndFoundIgnoringCase) {
  auto fs = MakeStore(fsmDisk);
  // The caller's names use one byte per character: 0xFC is the small u umlaut, stored on disk as
  // the UTF-8 pair C3 BC. 0xDC below is its capital, so matching without case has to work beyond
  // ASCII.
  TFileRef f = fs->OpenFile("Z\xFC" "nder.dat", true, false, false);
  Put(*f, "igniter");
  fs->CloseFile(*f);
  EXPECT_EQ(ReadDisk(dir.path() / "db" / "Z\xC3\xBC" "nder.dat"), "igniter");
  EXPECT_TRUE(fs->FileExists("Z\xDC" "NDER.dat"));
  TFileRef upper = fs->OpenFile("Z\xDC" "NDER.dat", false, false, false);
  EXPECT_EQ(Content(*upper), "igniter");
  fs->CloseFile(*upper);
  rtl::TStringList list;
  fs->GetFileNames(".dat", list);
  ASSERT_EQ(list.Count(), 1);
  // The listing turns the UTF-8 name back into the single-byte form and drops the extension.
  EXPECT_EQ(list[0], "Z\xFC" "nder");

  // Written past the file system, in lower case, to show that a name already on disk is found
  // under another spelling.
  WriteDisk(dir.path() / "db" / "messwerte.dat", "lower");
  TFileRef m = fs->OpenFile("Messwerte.dat", false, false, false);
  EXPECT_EQ(Content(*m), "lower");
  fs->CloseFile(*m);
  // Creating under a third spelling empties the existing file and keeps the name it has on disk. A
  // second file differing only in case must not appear.
  TFileRef c = fs->OpenFile("MESSWERTE.dat", true, false, false);  // replaces the same file
  fs->CloseFile(*c);
  EXPECT_EQ(ReadDisk(dir.path() / "db" / "messwerte.dat"), "");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "db" / "MESSWERTE.dat"));
  // The target name is taken, but by the source itself, so the rule against renaming onto an
  // existing file does not apply.
  EXPECT_TRUE(fs->RenameFile("messwerte.dat", "Messwerte.dat")) << "a change of case only";
  EXPECT_TRUE(std::filesystem::exists(dir.path() / "db" / "Messwerte.dat"));
}

TEST_F(FileSystemTest, NamesThatAreNotPlainBehaveAsMissing) {
  // The sentinels lie outside the db folder; x is where ../x would lead from there. They are read
  // again at the end to show that nothing reached them.
  WriteDisk(dir.path() / "x", "sentinel");
  std::filesystem::create_directory(dir.path() / "a");
  WriteDisk(dir.path() / "a" / "b", "sentinel");
  // Both kinds of separator, control characters, the parent folder and the empty name. The
  // backslash forms are ordinary file names to Linux, so the refusal has to come from the file
  // system classes.
  const std::vector<std::string> hostile = {"../x", "a/b", "..\\x", "a\\b", "bad\x01name", "..", "", "ok.dat\x7F"};
  for (TFileStoreMode mode : kStores) {
    auto fs = MakeStore(mode);
    TFileRef good = fs->OpenFile("ok.dat", true, false, false);
    fs->CloseFile(*good);
    for (const std::string& name : hostile) {
      SCOPED_TRACE(std::string(StoreName(mode)) + " " + name);
      const std::string created = Raised([&] { fs->OpenFile(name, true, false, false); });
      // The same prefixes hold for every store, even the memory store, whose text for a plain
      // missing name is different. The bad name is thus refused before the memory file's own open
      // is tried.
      EXPECT_EQ(created.rfind("Cannot create file \"", 0), 0u) << created;
      const std::string opened = Raised([&] { fs->OpenFile(name, false, false, false); });
      EXPECT_EQ(opened.rfind("Cannot open file \"", 0), 0u) << opened;
      EXPECT_FALSE(fs->FileExists(name));
      EXPECT_FALSE(fs->DeleteFile(name));
      // Bad names are tried as target and as source. ok.dat takes part in three of these four
      // calls and must still be there after them.
      EXPECT_FALSE(fs->RenameFile("ok.dat", name));
      EXPECT_FALSE(fs->RenameFile(name, "new.dat"));
      EXPECT_FALSE(fs->ReplaceFile("ok.dat", name));
      EXPECT_FALSE(fs->ReplaceFile(name, "ok.dat"));
    }
    EXPECT_TRUE(fs->FileExists("ok.dat"));
  }
  EXPECT_EQ(ReadDisk(dir.path() / "x"), "sentinel");
  EXPECT_EQ(ReadDisk(dir.path() / "a" / "b"), "sentinel");
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "db" / "new.dat"));
}

TEST_F(FileSystemTest, DiskFileBeyond2GiBKeepsItsPositions) {
  // 3221225472, above the 2147483647 that a signed 32-bit position can hold.
  constexpr std::int64_t k3GiB = INT64_C(3) << 30;
  auto fs = MakeStore(fsmDisk);
  TFileRef f = fs->OpenFile("Big.dat", true, false, false);
  // Only 8 bytes are written after the jump. Where the disk supports sparse files, the gap before
  // them takes up no blocks.
  f->SetPosition(k3GiB);
  Put(*f, "far away");
  EXPECT_EQ(f->GetPosition(), k3GiB + 8);
  EXPECT_EQ(f->GetSize(), k3GiB + 8);
  fs->CloseFile(*f);
  TFileRef g = fs->OpenFile("Big.dat", false, false, false);
  // Seeking from the end uses the size of the reopened file: 3221225480 - 8 gives the start of the
  // text again.
  EXPECT_EQ(g->Seek(-8, 2), k3GiB);
  char buf[8];
  g->ReadBuffer(buf, 8);
  EXPECT_EQ(std::string(buf, 8), "far away");
}

TEST_F(FileSystemTest, ReplaceFileOnEveryStore) {
  for (TFileStoreMode mode : kStores) {
    SCOPED_TRACE(StoreName(mode));
    auto fs = MakeStore(mode);
    // Closes the file after writing, because a disk file that is open cannot be replaced or moved.
    const auto write = [&](const char* name, const std::string& bytes) {
      TFileRef f = fs->OpenFile(name, true, false, false);
      Put(*f, bytes);
      fs->CloseFile(*f);
    };
    write("T.dat", "old contents");
    write("T.tmp", "new");
    // Unlike RenameFile, this takes the place of an existing target, here found under another
    // case.
    EXPECT_TRUE(fs->ReplaceFile("T.tmp", "t.DAT"));
    EXPECT_FALSE(fs->FileExists("T.tmp"));
    TFileRef t = fs->OpenFile("T.dat", false, false, false);
    EXPECT_EQ(Content(*t), "new");
    fs->CloseFile(*t);
    t.reset();
    EXPECT_FALSE(fs->ReplaceFile("T.tmp", "T.dat")) << "no source";
    write("U.tmp", "fresh");
    EXPECT_TRUE(fs->ReplaceFile("U.tmp", "U.dat")) << "a missing target is created";
    TFileRef u = fs->OpenFile("U.dat", false, false, false);
    EXPECT_EQ(Content(*u), "fresh");
  }
}

// Writes a new version through a temporary file with the disk failing at
// the k-th write; the target is always whole, old or new.
TEST_F(FileSystemTest, ReplaceFileWithAFailingWriteLeavesOldOrNew) {
  const std::string oldBytes(20000, 'o');
  const std::string newBytes(30000, 'n');
  for (TFileStoreMode mode : {fsmDisk, fsmSingleFile}) {
    bool sawFailure = false;
    for (std::int64_t k = 1;; ++k) {
      SCOPED_TRACE(std::string(StoreName(mode)) + " write " + std::to_string(k));
      // Each round starts from an empty folder and a reset hook, so the k-th write falls at the
      // same step every time.
      std::filesystem::remove_all(dir.path() / "db");
      std::filesystem::create_directory(dir.path() / "db");
      usfs::ResetState();
      auto fs = MakeStore(mode);
      {
        TFileRef f = fs->OpenFile("T.dat", true, false, false);
        Put(*f, oldBytes);
        fs->CloseFile(*f);
      }
      // Armed only once the old version is stored, so k counts the writes of the replacement
      // alone.
      usfs::State().WriteFault.FailAt = usfs::State().WriteFault.WriteCount + k;
      bool replaced = false;
      try {
        // Opened inside the try block, so that an exception releases the file before the file
        // system is freed below. replaced then keeps its false.
        TFileRef f = fs->OpenFile("T.tmp", true, false, false);
        Put(*f, newBytes);
        fs->CloseFile(*f);
        replaced = fs->ReplaceFile("T.tmp", "T.dat");
      } catch (const rtl::Exception&) {
      }
      const bool faultHit = usfs::State().WriteFault.WriteCount >= usfs::State().WriteFault.FailAt;
      usfs::State().WriteFault.FailAt = 0;
      // The old file system goes before the check, so the contents are read through a newly opened
      // one and not from anything it still held.
      fs.reset();
      auto reopened = mode == fsmDisk ? MakeStore(fsmDisk)
                                      : std::make_shared<TUSFSPlainFileSystem>(
                                            ContainerPath(), false, false, false, usfs::TDatabaseFileMode::dfmNormal,
                                            fsmSingleFile, "");
      TFileRef t = reopened->OpenFile("T.dat", false, false, false);
      const std::string got = Content(*t);
      EXPECT_TRUE(got == oldBytes || got == newBytes) << got.size();
      // Success must mean the new contents. After a failure either version is accepted, since the
      // fault may strike before or after the switch.
      if (replaced) {
        EXPECT_EQ(got, newBytes);
      }
      // No fault means that k has passed the last write of the replacement, so every step has had
      // its turn and the replacement must have worked.
      if (!faultHit) {
        EXPECT_TRUE(replaced);
        break;
      }
      sawFailure = true;
      ASSERT_LT(k, 1000);
    }
    // Guards against a loop that ends in its first round, without any write having failed.
    EXPECT_TRUE(sawFailure);
  }
}

// The same with the process killed at the k-th write: what reaches the
// disk before the stop must still give the old or the new contents.
TEST_F(FileSystemTest, ReplaceFileKilledAtAnyWriteLeavesOldOrNew) {
  const std::string oldBytes(9000, 'o');
  const std::string newBytes(14000, 'n');
  for (TFileStoreMode mode : {fsmDisk, fsmSingleFile}) {
    int kills = 0;
    for (std::int64_t k = 1;; ++k) {
      SCOPED_TRACE(std::string(StoreName(mode)) + " write " + std::to_string(k));
      ASSERT_LT(k, 1000);
      std::filesystem::remove_all(dir.path() / "db");
      std::filesystem::create_directory(dir.path() / "db");
      // The container goes too, so that no round starts from what a killed child left behind.
      std::filesystem::remove(ContainerPath());
      usfs::ResetState();
      {
        auto fs = MakeStore(mode);
        TFileRef f = fs->OpenFile("T.dat", true, false, false);
        Put(*f, oldBytes);
        fs->CloseFile(*f);
      }
      // The block above has closed the store, so the child inherits no open file system and opens
      // its own.
      const pid_t child = fork();
      ASSERT_GE(child, 0);
      if (child == 0) {
        usfs::ResetState();
        auto fs = mode == fsmDisk ? MakeStore(fsmDisk)
                                  : std::make_shared<TUSFSPlainFileSystem>(ContainerPath(), false, false, false,
                                                                           usfs::TDatabaseFileMode::dfmNormal,
                                                                           fsmSingleFile, "");
        // Armed after the store is open. The whole hook is assigned, so k is given as it is,
        // without adding WriteCount as the test above does.
        usfs::State().WriteFault = {k, usfs::TWriteFaultAction::Kill, 0, false};
        TFileRef f = fs->OpenFile("T.tmp", true, false, false);
        Put(*f, newBytes);
        fs->CloseFile(*f);
        // The exit status carries the result: 0 for replaced, 1 for refused. No destructor runs,
        // so the new contents must already be in place when ReplaceFile returns.
        _exit(fs->ReplaceFile("T.tmp", "T.dat") ? 0 : 1);
      }
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      // A child ended by a signal counts as stopped at its k-th write. One that exited by itself
      // made fewer than k writes, so the loop ends with it.
      const bool killed = WIFSIGNALED(status);
      // The parent opens what the child left, as a restart after a crash would, and whatever
      // repair is needed has to happen in this open.
      auto fs = mode == fsmDisk ? MakeStore(fsmDisk)
                                : std::make_shared<TUSFSPlainFileSystem>(ContainerPath(), false, false, false,
                                                                         usfs::TDatabaseFileMode::dfmNormal,
                                                                         fsmSingleFile, "");
      TFileRef t = fs->OpenFile("T.dat", false, false, false);
      const std::string got = Content(*t);
      EXPECT_TRUE(got == oldBytes || got == newBytes) << got.size();
      if (!killed) {
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        EXPECT_EQ(got, newBytes);
        break;
      }
      ++kills;
    }
    // At least one child must have been stopped, or the loop has tested nothing.
    EXPECT_GT(kills, 0);
  }
}

}  // namespace
}  // namespace db::testing
