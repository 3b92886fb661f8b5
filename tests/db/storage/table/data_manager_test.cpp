// The data manager's lifecycle on a disk folder and on a single-file
// container: connecting datasets, open results, read-only rules, flushes in
// commit order, the close error path, field look-ups, and the whole-table
// delete and rename.
#include <gtest/gtest.h>

#include <algorithm>

#include "db/storage/engine_state.h"
#include "db/storage/support/manager_fixture.h"
#include "db/storage/table/write_log.h"

namespace db::testing {
namespace {

using DataManagerTest = ManagerTest;

// The `.dat` bytes of record recNo of the people table as stored.
std::vector<std::uint8_t> StoredRecord(const std::vector<std::uint8_t>& dat, TUlvoDataManager& m, std::int32_t recNo) {
  // Record 2, for example, starts at DataStart + 2 * RecordSize; the product is formed in 64 bits
  // so that a large record number cannot overflow. The result is empty when the image ends before
  // the record does.
  const auto& g = m.Geometry();
  const auto at = static_cast<std::size_t>(g.DataStart + std::int64_t{recNo} * g.RecordSize);
  if (dat.size() < at + static_cast<std::size_t>(g.RecordSize)) return {};
  return {dat.begin() + static_cast<std::ptrdiff_t>(at),
          dat.begin() + static_cast<std::ptrdiff_t>(at + static_cast<std::size_t>(g.RecordSize))};
}

TEST_P(DataManagerTest, ManagerJoinsAndLeavesTheEngineList) {
  {
    // Created directly and not through the fixture's Manager(), so that the end of this block
    // releases it. The engine list holds a plain pointer, which therefore has to be removed when
    // the manager is destroyed.
    auto m = std::make_shared<TUlvoDataManager>("T", Db());
    ASSERT_EQ(State().DataManagers.size(), 1u);
    EXPECT_EQ(State().DataManagers[0], m.get());
  }
  EXPECT_TRUE(State().DataManagers.empty());
}

TEST_P(DataManagerTest, OpenResults) {
  WritePeople("People", 3);
  WritePeople("Secret", 2, "right");
  std::vector<std::uint8_t> damaged = PeopleImage(1);
  // Overwrites the version in an otherwise good header, so the version is the only reason for the
  // expected kOpenFileError.
  PutDouble(damaged, kVersionOffset, 4.6);
  WriteFile(Db(), "Damaged.dat", damaged);

  struct Case {
    std::string Table, Password;
    std::int32_t Result;
  };
  // "../People" must give the same result as a missing table, although "People" exists. An empty
  // password for an encrypted table counts as a wrong one, not as an error of its own.
  for (const Case& c : {Case{"People", "", kOpenOk}, Case{"Missing", "", kOpenNoDatFile},
                        Case{"../People", "", kOpenNoDatFile}, Case{"Secret", "wrong", kOpenBadPassword},
                        Case{"Secret", "", kOpenBadPassword}, Case{"Secret", "right", kOpenOk},
                        Case{"Damaged", "", kOpenFileError}}) {
    SCOPED_TRACE(c.Table + "/" + c.Password);
    TUlvoDataManager& m = Manager(c.Table);
    TFakeDatasetLink ds;
    ds.PasswordValue = c.Password;
    EXPECT_EQ(m.ConnectDataset(ds), c.Result);
    // The result, the active state and the dataset count must agree: only kOpenOk leaves the table
    // active with one dataset. Every other result leaves no dataset connected and, as checked
    // below, no file open.
    EXPECT_EQ(m.Active(), c.Result == kOpenOk);
    EXPECT_EQ(m.GetDatasetCount(), c.Result == kOpenOk ? 1 : 0);
    if (c.Result != kOpenOk) {
      EXPECT_EQ(m.DatFile(), nullptr);
    } else {
      EXPECT_EQ(NameOf(m.GetRecordBuffer(0)), "n0");
      m.DisconnectDataset(ds);
      EXPECT_FALSE(m.Active());
    }
  }
  // A refused open wrote nothing.
  EXPECT_EQ(ReadFile(Db(), "Damaged.dat"), damaged);
}

// The first dataset opens the table normally, and the second one differs from it in one respect. A
// refused second dataset must not disturb the first. A differing password matters only for the
// encrypted table.
TEST_P(DataManagerTest, ConnectTexts) {
  WritePeople("Plain", 1);
  WritePeople("Secret", 1, "pw");
  struct Case {
    const char* Name;
    std::string Table;
    bool InMemory, Temporary;
    std::string Password;
    std::string Text;  // "" = accepted
  };
  const std::string mixed = "TUlvoDataManager.ConnectDataset - Cannot open dataset in both InMemory and other modes.";
  for (const Case& c : {
           Case{"in-memory joins normal", "Plain", true, false, "", mixed},
           Case{"temporary joins normal", "Plain", false, true, "",
                "TUlvoDataManager.ConnectDataset - Cannot open dataset in both Temporary and other modes."},
           Case{"other password, encrypted", "Secret", false, false, "other",
                "TUlvoDataManager.ConnectDataset - Inavlid password for table \"Secret\""},
           Case{"same password, encrypted", "Secret", false, false, "pw", ""},
           Case{"other password, plain table", "Plain", false, false, "other", ""},
       }) {
    SCOPED_TRACE(c.Name);
    TUlvoDataManager& m = Manager(c.Table);
    TFakeDatasetLink first, second;
    first.PasswordValue = c.Table == "Secret" ? "pw" : "";
    ASSERT_EQ(m.ConnectDataset(first), kOpenOk);
    second.InMemoryValue = c.InMemory;
    second.TemporaryValue = c.Temporary;
    second.PasswordValue = c.Password;
    // Raised gives an empty text when nothing is raised, so this one comparison covers both the
    // refused and the accepted cases.
    EXPECT_EQ(Raised([&] { m.ConnectDataset(second); }), c.Text);
    // A refused dataset must not stay in the list, or the later disconnect of the first would not
    // be the last one and the table would stay open.
    EXPECT_EQ(m.GetDatasetCount(), c.Text.empty() ? 2 : 1);
    if (c.Text.empty()) m.DisconnectDataset(second);
    m.DisconnectDataset(first);
  }
}

TEST_P(DataManagerTest, DetectFileStoreMode) {
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink normal, memory, temporary;
  memory.InMemoryValue = true;
  temporary.TemporaryValue = true;
  const std::string prefix = "TUlvoDataManager.DetectFileStoreMode - ";
  struct Case {
    std::vector<IDatasetLink*> Datasets;
    std::string Result;
  };
  // The sequence of the datasets matters. A normal dataset followed by a temporary one gives 4,
  // but the same two the other way round raise an error; in-memory followed by normal raises as
  // well.
  for (const Case& c : {
           Case{{}, prefix + "there is no datasets, datasetList.count = 0"},
           Case{{&normal}, "0"},
           Case{{&memory, &memory}, "3"},
           Case{{&temporary}, "4"},
           Case{{&normal, &temporary}, "4"},
           Case{{&temporary, &normal}, prefix + "more then one dataset was opened in temporary mode!"},
           Case{{&memory, &normal}, prefix + "Cannot open table in both InMemory and not InMemory modes."},
       }) {
    // The list is set directly: ConnectDataset refuses most mixes before
    // they can form.
    auto& list = const_cast<std::vector<IDatasetLink*>&>(m.DatasetList());
    list = c.Datasets;
    std::string result;
    try {
      result = std::to_string(m.DetectFileStoreMode());
    } catch (const rtl::Exception& e) {
      result = e.Message();
    }
    EXPECT_EQ(result, c.Result);
    // The datasets are local to this test and were never connected. The manager outlives the loop,
    // so their pointers must not stay in its list.
    list.clear();
  }
}

// A table is read-only for two separate reasons: because its datasets ask for it, which a later
// writable dataset lifts, or because the files cannot be opened for writing, which no dataset can
// lift.
TEST_P(DataManagerTest, ReadOnlyRules) {
  WritePeople("T", 2);
  OpenAndClose("T");  // makes the `.idx` a read-only open needs
  {
    // A read-only first dataset, then a writable one: the table is written to.
    TUlvoDataManager& m = Manager("T");
    TFakeDatasetLink reader, writer;
    reader.ReadOnlyValue = true;
    ASSERT_EQ(m.ConnectDataset(reader), kOpenOk);
    EXPECT_TRUE(m.ReadOnly());
    ASSERT_EQ(m.ConnectDataset(writer), kOpenOk);
    EXPECT_FALSE(m.ReadOnly());
    EXPECT_FALSE(writer.ReadOnlyValue);
    ++m.MutableTableHeader().ChangeCounter;
    m.FlushBuffers();
    m.DisconnectDataset(writer);
    m.DisconnectDataset(reader);
    // The stored counter starts at 7, so 8 shows that the flush wrote to the table although it was
    // first opened read-only.
    EXPECT_EQ(StoredHeader(ReadFile(Db(), "T.dat")).ChangeCounter, 8);
  }
  {
    // Files that can only be opened for reading (a write-protected folder or
    // container) make every dataset read-only.
    usfs::State().WriteFault.DenyWriteOpen = true;
    // Reopened after the denial is set, so that the files opened from here on meet it.
    ReopenDatabase();
    const std::vector<std::uint8_t> before = ReadFile(Db(), "T.dat");
    TUlvoDataManager& m = Manager("T");
    TFakeDatasetLink first, second;
    ASSERT_EQ(m.ConnectDataset(first), kOpenOk);
    EXPECT_TRUE(m.ForcedReadOnly());
    EXPECT_TRUE(m.ReadOnly());
    // The dataset did not ask for read-only; the manager sets the flag on it. This holds for the
    // first dataset and for those that join later.
    EXPECT_TRUE(first.ReadOnlyValue);
    ASSERT_EQ(m.ConnectDataset(second), kOpenOk);
    EXPECT_TRUE(second.ReadOnlyValue);
    // Leaves a change pending on purpose, because a writable table would store it at the close.
    ++m.MutableTableHeader().ChangeCounter;
    m.DisconnectDataset(second);
    m.DisconnectDataset(first);
    EXPECT_EQ(ReadFile(Db(), "T.dat"), before) << "the close writes nothing";
    usfs::State().WriteFault.DenyWriteOpen = false;
  }
}

TEST_P(DataManagerTest, LongDatIsCutOnlyWhenWritable) {
  std::vector<std::uint8_t> image = PeopleImage(2);
  const std::size_t exact = image.size();
  // Adds 100 bytes after the last record, which the record count in the header does not cover.
  image.resize(exact + 100, 0xAB);
  for (bool readOnly : {true, false}) {
    WriteFile(Db(), "T.dat", image);
    // The read-only open needs a `.idx`, which OpenAndClose makes. That open is writable and cuts
    // the extra bytes, so the long image has to be written again before the open under test.
    if (readOnly) OpenAndClose("T"), WriteFile(Db(), "T.dat", image);
    TUlvoDataManager& m = Manager("T");
    TFakeDatasetLink ds;
    ds.ReadOnlyValue = readOnly;
    ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
    m.DisconnectDataset(ds);
    EXPECT_EQ(ReadFile(Db(), "T.dat").size(), readOnly ? image.size() : exact) << readOnly;
  }
}

TEST_P(DataManagerTest, FieldLookUps) {
  WritePeople("T", 1);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  struct Case {
    std::string Name;
    std::int32_t No;
  };
  // The record id answers to "ID" in either case as -1, and -2 means not found. Names match
  // without regard to case but only as a whole, so "Nam" and the empty name find nothing.
  for (const Case& c : {Case{"ID", -1}, Case{"id", -1}, Case{"Name", 0}, Case{"NAME", 0}, Case{"age", 1},
                        Case{"Nam", -2}, Case{"", -2}}) {
    EXPECT_EQ(m.InternalGetFieldNo(c.Name, false), c.No) << c.Name;
  }
  EXPECT_EQ(Raised([&] { m.InternalGetFieldNo("Weight", true); }),
            "Error in TUlvoDataManager.InternalGetFieldNo - field \"Weight\" not found!");
  EXPECT_EQ(m.GetFieldDataType(-1), ftAutoInc);
  EXPECT_EQ(m.GetFieldDataType(2), ftAutoInc);  // FieldCount stands for the record id too
  EXPECT_EQ(m.GetFieldDataType(0), ftString);
  EXPECT_EQ(m.GetFieldDataType(1), ftInteger);
  // With two fields the valid numbers run from -1 to 2, so 3 is the first one that must raise.
  EXPECT_NE(Raised([&] { m.GetFieldDataType(3); }), "");
  m.DisconnectDataset(ds);
}

TEST_P(DataManagerTest, EnableAutoSaveWritesBeforeAnyClose) {
  WritePeople("T", 3);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  std::vector<std::uint8_t> changed(m.GetRecordBuffer(1), m.GetRecordBuffer(1) + m.Geometry().RecordSize);
  changed[0] = 'X';
  // The calls nest: two disables need two enables before anything is saved.
  m.DisableAutoSave();
  m.DisableAutoSave();
  m.WriteLog().AddEntry(kLogRecord, changed, 1, nullptr, 0);
  ++m.MutableTableHeader().ChangeCounter;
  m.EnableAutoSave(true);  // inner bracket: nothing yet
  // The stored record still begins with the 'n' of "n1", so the inner enable has written nothing.
  EXPECT_EQ(StoredRecord(DatBytes(m), m, 1)[0], 'n');
  m.EnableAutoSave(true);
  const std::vector<std::uint8_t> dat = DatBytes(m);
  // The outer enable ends the bracket. The record, the raised counter and an emptied write log are
  // all expected at once, while the dataset is still connected.
  EXPECT_EQ(StoredRecord(dat, m, 1), changed);
  EXPECT_EQ(StoredHeader(dat).ChangeCounter, 8);
  EXPECT_EQ(m.WriteLog().Count(), 0);
  m.DisconnectDataset(ds);
}

TEST_P(DataManagerTest, FlushOfAnUnchangedTableWritesNothing) {
  WritePeople("T", 3);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  m.FlushBuffers();  // settles anything the open left
  // The count is taken after one flush, because the open may leave the new `.idx` to be written.
  // From here on the flush, the auto-save calls and the close must add no write at all.
  const std::int64_t before = usfs::State().WriteFault.WriteCount;
  m.FlushBuffers();
  m.EnableAutoSave(true);
  m.AutoSaveHeaders();
  m.DisconnectDataset(ds);
  EXPECT_EQ(usfs::State().WriteFault.WriteCount, before);
}

TEST_P(DataManagerTest, FailedRecordWriteRaisesAndDropsTheChange) {
  WritePeople("T", 3);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  // A copy, because the buffer belongs to the cache, whose content after the failed flush is
  // compared with it below.
  const std::vector<std::uint8_t> original(m.GetRecordBuffer(2), m.GetRecordBuffer(2) + m.Geometry().RecordSize);
  std::vector<std::uint8_t> changed = original;
  changed[0] = 'Y';
  m.WriteLog().AddEntry(kLogRecord, changed, 2, nullptr, 0);
  ++m.MutableTableHeader().ChangeCounter;
  auto& fault = usfs::State().WriteFault;
  // Makes the very next write fail: after 12 writes, for example, the 13th. It is set just before
  // the flush, so no earlier write uses it up.
  fault.FailAt = fault.WriteCount + 1;
  EXPECT_NE(Raised([&] { m.FlushBuffers(); }), "");
  fault.FailAt = 0;
  // The header (commit point) was not written: the stored table is the old
  // one, and the table reads as stored, so no later flush writes the change.
  EXPECT_EQ(StoredHeader(DatBytes(m)).ChangeCounter, 7);
  EXPECT_EQ(std::vector<std::uint8_t>(m.GetRecordBuffer(2), m.GetRecordBuffer(2) + m.Geometry().RecordSize), original);
  // The fault is off now, so this flush could succeed. It must not store the refused record, which
  // would happen if the entry were still in the log.
  m.FlushBuffers();
  EXPECT_EQ(StoredRecord(DatBytes(m), m, 2), original);
  m.DisconnectDataset(ds);
  TFakeDatasetLink again;
  ASSERT_EQ(m.ConnectDataset(again), kOpenOk);
  EXPECT_EQ(StoredRecord(DatBytes(m), m, 2), original);
  m.DisconnectDataset(again);
}

TEST_P(DataManagerTest, FailingCloseCleansUpAndReachesTheErrorHook) {
  WritePeople("T", 3);
  std::vector<std::string> notices;
  State().ErrorNotice = [&](const std::string& message) { notices.push_back(message); };
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  notices.clear();  // the table was written without `.idx`: the open told of the default indexes
  std::vector<std::uint8_t> changed(m.GetRecordBuffer(0), m.GetRecordBuffer(0) + m.Geometry().RecordSize);
  // The logged record equals the stored one, but an entry and a raised counter are enough for the
  // close to attempt a write, and that attempt is what has to fail.
  m.WriteLog().AddEntry(kLogRecord, changed, 0, nullptr, 0);
  ++m.MutableTableHeader().ChangeCounter;
  auto& fault = usfs::State().WriteFault;
  fault.FailAt = fault.WriteCount + 1;
  // Must return without raising: the failure goes to ErrorNotice instead, and the table is closed
  // all the same. CloseTable called directly raises it, as the next test shows.
  m.DisconnectDataset(ds);
  fault.FailAt = 0;
  ASSERT_EQ(notices.size(), 1u);
  // Only the start of the text is compared, because what follows the bracket is not part of this
  // check.
  EXPECT_EQ(notices[0].rfind("TUlvoDataManager.CloseTable - Cannot flush changes. Probably the table is opened by "
                             "other application. (",
                             0),
            0u)
      << notices[0];
  EXPECT_FALSE(m.Active());
  EXPECT_EQ(m.DatFile(), nullptr);
  // The table opens again in its previous state.
  TFakeDatasetLink again;
  ASSERT_EQ(m.ConnectDataset(again), kOpenOk);
  // The raised counter never reached the file, so the table opens with the stored 7.
  EXPECT_EQ(m.TableHeader().ChangeCounter, 7);
  m.DisconnectDataset(again);
}

TEST_P(DataManagerTest, CloseTableRaisesToADirectCaller) {
  WritePeople("T", 1);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  // No record is logged here. The raised counter alone makes the close write, so the failing write
  // needs no log entry.
  ++m.MutableTableHeader().ChangeCounter;
  auto& fault = usfs::State().WriteFault;
  fault.FailAt = fault.WriteCount + 1;
  const std::string text = Raised([&] { m.CloseTable(); });
  fault.FailAt = 0;
  EXPECT_EQ(text.rfind("TUlvoDataManager.CloseTable - Cannot flush changes.", 0), 0u) << text;
  // The error is raised only after the cleanup, so a caller that catches it is left with a closed
  // table.
  EXPECT_FALSE(m.Active());
}

TEST_P(DataManagerTest, NeverCompletelyOpenedTableWritesNothing) {
  WritePeople("T", 2, "pw");
  const std::vector<std::uint8_t> before = ReadFile(Db(), "T.dat");
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ds.PasswordValue = "bad";
  EXPECT_EQ(m.ConnectDataset(ds), kOpenBadPassword);
  // The refused open left nothing to flush. Closing must neither raise nor touch the file.
  m.CloseTable();
  EXPECT_EQ(ReadFile(Db(), "T.dat"), before);
}

TEST_P(DataManagerTest, DeleteTable) {
  TFaultyDatabase faulty(Db());
  // One byte in each file is enough, because deleting a table does not open it.
  for (const char* name : {"T.dat", "T.idx", "T.bif", "T.bdf"}) WriteFile(Db(), name, {1});
  TUlvoDataManager& m = Manager("T", &faulty);
  faulty.FailDelete = "T.idx";
  EXPECT_EQ(Raised([&] { m.DeleteTable(); }), "Error in TUlvoDataManager.DeleteTable - T.idx file cannot be deleted.");
  // The files go in a fixed sequence with `.dat` last, and the first failure stops the rest. The
  // log includes the failed attempt on "T.idx", while "T.dat" is still in place and the delete can
  // be tried again.
  EXPECT_EQ(faulty.Log, (std::vector<std::string>{"delete T.bdf", "delete T.bif", "delete T.idx"}));
  EXPECT_FALSE(Exists("T.bdf"));
  EXPECT_TRUE(Exists("T.dat"));
  faulty.FailDelete.clear();
  // The repeated call has to accept that "T.bdf" and "T.bif" are already gone; a missing file is
  // not a failure.
  m.DeleteTable();
  for (const char* name : {"T.dat", "T.idx", "T.bif", "T.bdf"}) EXPECT_FALSE(Exists(name)) << name;
}

TEST_P(DataManagerTest, RenameTable) {
  const std::vector<std::string> exts = {".bdf", ".bif", ".idx", ".dat"};
  // Every file of a table gets the same one-byte mark, so the content found under a name tells
  // which table it came from.
  const auto writeTable = [&](const std::string& table, std::uint8_t mark) {
    for (const auto& e : exts) WriteFile(Db(), table + e, {mark});
  };
  {
    SCOPED_TRACE("over an existing table");
    writeTable("A", 1);
    writeTable("B", 2);
    TUlvoDataManager& m = Manager("A");
    // The files of "B" already exist and are replaced: each one must hold mark 1 from "A"
    // afterwards, not its own mark 2.
    m.RenameTable("B");
    EXPECT_EQ(m.TableName(), "B");
    for (const auto& e : exts) {
      EXPECT_FALSE(Exists("A" + e));
      EXPECT_EQ(ReadFile(Db(), "B" + e), std::vector<std::uint8_t>{1});
    }
  }
  {
    SCOPED_TRACE("case only");
    TUlvoDataManager& m = Manager("B");
    // Uses the table "B" left by the block above. Where names ignore case, the target is the table
    // itself, so removing the target first would destroy the data.
    m.RenameTable("b");
    EXPECT_EQ(m.TableName(), "b");
    EXPECT_EQ(ReadFile(Db(), "b.dat"), std::vector<std::uint8_t>{1});
  }
  {
    SCOPED_TRACE("failure at the third file is rolled back");
    writeTable("C", 3);
    TFaultyDatabase faulty(Db());
    // The files are renamed in the sequence of `exts`, so the third rename is the one of "C.idx".
    // By then "D.bdf" and "D.bif" exist and have to be renamed back, leaving all of "C" and
    // nothing of "D".
    faulty.FailRenameAt = 3;
    TUlvoDataManager& m = Manager("C", &faulty);
    EXPECT_EQ(Raised([&] { m.RenameTable("D"); }),
              "Error in TUlvoDataManager.RenameTable - C.idx file cannot be renamed.");
    EXPECT_EQ(m.TableName(), "C");
    for (const auto& e : exts) {
      EXPECT_EQ(ReadFile(Db(), "C" + e), std::vector<std::uint8_t>{3}) << e;
      EXPECT_FALSE(Exists("D" + e)) << e;
    }
  }
  {
    SCOPED_TRACE("a target that cannot be deleted stops before any rename");
    writeTable("E", 4);
    TFaultyDatabase faulty(Db());
    // "C" exists because the block above rolled its rename back, so these blocks depend on their
    // sequence. The error text names the source file, "E.dat", although the delete that fails is
    // the one of "C.dat".
    faulty.FailDelete = "C.dat";
    TUlvoDataManager& m = Manager("E", &faulty);
    EXPECT_EQ(Raised([&] { m.RenameTable("C"); }),
              "Error in TUlvoDataManager.RenameTable - E.dat file cannot be overwritten");
    // The targets must be cleared before the first rename, so that a failure here needs no
    // rollback.
    EXPECT_TRUE(std::none_of(faulty.Log.begin(), faulty.Log.end(),
                             [](const std::string& s) { return s.rfind("rename", 0) == 0; }));
    EXPECT_EQ(ReadFile(Db(), "E.dat"), std::vector<std::uint8_t>{4});
  }
}

TEST_P(DataManagerTest, DeleteAndRenameAreRefusedWhileOpen) {
  WritePeople("T", 1);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  // Both calls must refuse before touching a file, and the dataset stays connected and is closed
  // normally below.
  EXPECT_EQ(Raised([&] { m.DeleteTable(); }), "Error in TUlvoDataManager.DeleteTable - table is open.");
  EXPECT_EQ(Raised([&] { m.RenameTable("U"); }), "Error in TUlvoDataManager.RenameTable - table is open.");
  EXPECT_TRUE(Exists("T.dat"));
  EXPECT_FALSE(Exists("U.dat"));
  m.DisconnectDataset(ds);
}

TEST_P(DataManagerTest, InMemoryTableIsSavedToTheOwnStore) {
  WritePeople("T", 2);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink ds;
  ds.InMemoryValue = true;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  EXPECT_EQ(m.FileStoreMode(), fsmMemory);
  std::vector<std::uint8_t> changed(m.GetRecordBuffer(0), m.GetRecordBuffer(0) + m.Geometry().RecordSize);
  changed[0] = 'M';
  m.WriteLog().AddEntry(kLogRecord, changed, 0, nullptr, 0);
  ++m.MutableTableHeader().ChangeCounter;
  // Reads the database's own file and not the manager's copy, so the change so far exists only in
  // memory.
  EXPECT_EQ(StoredHeader(ReadFile(Db(), "T.dat")).ChangeCounter, 7) << "the own store is untouched until saved";
  m.SaveInMemoryTable();
  const std::vector<std::uint8_t> dat = ReadFile(Db(), "T.dat");
  EXPECT_EQ(StoredHeader(dat).ChangeCounter, 8);
  EXPECT_EQ(StoredRecord(dat, m, 0), changed);
  // WritePeople made no `.idx`, so its presence shows that the save stores the indexes along with
  // the records.
  EXPECT_TRUE(Exists("T.idx"));
  m.DisconnectDataset(ds);
}

TEST_P(DataManagerTest, ProgressReachesEveryConnectedDataset) {
  WritePeople("T", 1);
  TUlvoDataManager& m = Manager("T");
  TFakeDatasetLink a, b;
  ASSERT_EQ(m.ConnectDataset(a), kOpenOk);
  ASSERT_EQ(m.ConnectDataset(b), kOpenOk);
  // A single call must add exactly one entry to each connected dataset, not only to the one that
  // opened the table.
  m.DoBuildIndexesProgress(true, false, 0);
  EXPECT_EQ(a.Progress.size(), 1u);
  EXPECT_EQ(b.Progress.size(), 1u);
  m.DisconnectDataset(b);
  m.DisconnectDataset(a);
}

INSTANTIATE_TEST_SUITE_P(Stores, DataManagerTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing
