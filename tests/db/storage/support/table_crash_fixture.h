// Support of the table crash tests: a scripted run of record changes made
// the way a dataset posts them (each change bracketed by DisableAutoSave /
// EnableAutoSave(true), BLOB rows and values beside the record), a model of
// the table after any prefix of the script, a child process that runs the
// script and acknowledges each returned change through a pipe, and the
// check of a table after that child was stopped.
//
// The script is made up front from a seed by simulating the model, so the
// table state after k changes is known without storing it: changes name
// records by id, and BLOB values by (size, seed) of their bytes.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "db/storage/files/byte_stream.h"
#include "db/storage/container/check_container.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/index/index_build.h"
#include "db/storage/support/fake_database.h"
#include "db/storage/support/fake_dataset_link.h"
#include "db/storage/support/store_fixture.h"
#include "db/storage/support/table_file_fixture.h"
#include "rtl/exceptions.h"

namespace db::testing {

// One record of the crash table: ID (the record id), Name (String 12,
// case-insensitive index ByName), Num (Integer, index ByNum = Num;ID) and
// Notes (Memo) whose bytes are NotesBytes(NotesSize, NotesSeed).
struct TCrashRow {
  std::int32_t Id = 0;
  std::string Name;
  std::int32_t Num = 0;
  std::uint32_t NotesSize = 0;
  std::uint32_t NotesSeed = 0;
  bool operator==(const TCrashRow&) const = default;
};

using TCrashModel = std::map<std::int32_t, TCrashRow>;  // record id -> row

// Bytes that compress somewhat: text with a pseudo-random byte every 5th.
inline std::vector<std::uint8_t> NotesBytes(std::uint32_t size, std::uint32_t seed) {
  std::vector<std::uint8_t> v(size);
  std::uint32_t x = seed * 2654435761u + 7u;
  for (std::uint32_t i = 0; i < size; ++i) {
    x = x * 1103515245u + 12345u;
    v[i] = i % 5 == 0 ? static_cast<std::uint8_t>(x >> 24) : static_cast<std::uint8_t>("Zuendung "[i % 9]);
  }
  return v;
}

struct TCrashChange {
  enum TKind { Append, Modify, Delete } Kind = Append;
  TCrashRow Row;               // Append/Modify: the record afterwards; Delete: its id
  bool WritesNotes = true;     // Modify: the Notes value is written (else kept)
  const char* Caller = "@ID";  // the dataset's current index
};

inline void ApplyChange(TCrashModel& model, const TCrashChange& c) {
  if (c.Kind == TCrashChange::Delete) {
    model.erase(c.Row.Id);
  } else {
    model[c.Row.Id] = c.Row;
  }
}

// `count` changes around a table of about `target` records. Notes sizes run
// from empty across block boundaries to several blocks (`maxSize` at most).
inline std::vector<TCrashChange> MakeCrashScript(std::uint32_t seed, std::size_t count, std::size_t target,
                                                 std::uint32_t maxSize = 6000) {
  TCrashModel model;
  std::mt19937 random(seed);
  auto pick = [&](std::uint32_t n) { return std::uniform_int_distribution<std::uint32_t>(0, n - 1)(random); };
  static const char* kNames[] = {"anna", "Anna", "bert", "BERT", "carl", "dora", "Emil", ""};
  static const char* kCallers[] = {"@ID", "ByName", "ByNum"};
  static const std::uint32_t kSizes[] = {0, 1, 300, 511, 512, 513, 1500, 6000};
  std::int32_t nextId = 1;
  std::vector<TCrashChange> script;
  std::uint32_t nextSeed = seed * 1000u + 1u;
  auto randomRow = [&](std::int32_t id) {
    TCrashRow r;
    r.Id = id;
    r.Name = kNames[pick(8)];
    r.Num = static_cast<std::int32_t>(pick(6));
    r.NotesSize = std::min(kSizes[pick(8)], maxSize) + (pick(3) == 0 ? pick(40) : 0);
    r.NotesSeed = nextSeed++;
    return r;
  };
  for (std::size_t k = 0; k < count; ++k) {
    TCrashChange c;
    c.Caller = kCallers[pick(3)];
    const std::uint32_t roll = pick(10);
    if (model.empty() || (model.size() < target ? roll < 5 : roll < 2)) {
      c.Kind = TCrashChange::Append;
      c.Row = randomRow(nextId++);
    } else {
      auto it = model.begin();
      std::advance(it, pick(static_cast<std::uint32_t>(model.size())));
      if (roll < 7) {
        c.Kind = TCrashChange::Modify;
        c.Row = randomRow(it->first);
        c.WritesNotes = pick(3) != 0;
        if (!c.WritesNotes) {
          c.Row.NotesSize = it->second.NotesSize;
          c.Row.NotesSeed = it->second.NotesSeed;
        }
        if (pick(3) == 0) c.Row.Name = it->second.Name;  // no key change in ByName
      } else {
        c.Kind = TCrashChange::Delete;
        c.Row.Id = it->first;
      }
    }
    ApplyChange(model, c);
    script.push_back(c);
  }
  return script;
}

// The table "t" on a database in a scratch folder: a disk folder or a
// single-file container. Each process (test or child) opens its own
// registry and database; nothing stays open across a fork.
class TCrashTable {
 public:
  TCrashTable(TFileStoreMode store, std::string folder, std::string container)
      : store_(store), folder_(std::move(folder)), container_(std::move(container)) {}
  ~TCrashTable() { Release(); }
  TCrashTable(const TCrashTable&) = delete;
  TCrashTable& operator=(const TCrashTable&) = delete;

  TFileStoreMode Store() const { return store_; }
  const std::string& Folder() const { return folder_; }
  const std::string& ContainerPath() const { return container_; }

  // A new empty database with the table made by CreateTable.
  void Create() {
    Release();
    std::filesystem::remove_all(folder_);
    std::filesystem::create_directories(folder_);
    std::filesystem::remove(container_);
    registry_ = std::make_unique<TPFSManager>();
    if (store_ == fsmSingleFile &&
        !registry_->CreatePFS(container_, "", usfs::TDatabaseFileMode::dfmNormal, false))
      throw rtl::Exception("cannot create the container");
    OpenDatabase();
    MakeTable();
    Release();
  }

  // CreateTable of the table on the database as it is.
  void MakeTable() {
    auto maker = std::make_shared<TUlvoDataManager>("t", Database());
    maker->blobCompressionSetting = 1;
    maker->CreateTable({{"ID", ftAutoInc, 0, false},
                        {"Name", ftString, 12, false},
                        {"Num", ftInteger, 0, false},
                        {"Notes", ftMemo, 0, false}},
                       {{"ByName", "Name", ixCaseInsensitive, "", ""}, {"ByNum", "Num;ID", 0, "", ""}}, 1000, false);
  }

  // Connects a dataset; the open result.
  std::int32_t Open() {
    Release();
    registry_ = std::make_unique<TPFSManager>();
    OpenDatabase();
    manager_ = std::make_shared<TUlvoDataManager>("t", *database_);
    const std::int32_t result = manager_->ConnectDataset(link_);
    if (result != kOpenOk) {
      manager_.reset();
      return result;
    }
    connected_ = true;
    for (std::int32_t i = 0; i < manager_->Indexes().IndexCount(); ++i) index_[manager_->Indexes().Header(i).Name] = i;
    return result;
  }

  // Disconnects and drops the database and its registry (the container closes).
  void Release() {
    if (manager_ && connected_) manager_->DisconnectDataset(link_);
    connected_ = false;
    manager_.reset();
    database_.reset();
    registry_.reset();
  }

  TUlvoDataManager& Manager() { return *manager_; }
  // The dataset link the next Open connects (e.g. read-only).
  TFakeDatasetLink& Link() { return link_; }
  // The database with no table open, for work on the table's files.
  TFakeDatabase& Database() {
    if (!database_) {
      Release();
      registry_ = std::make_unique<TPFSManager>();
      OpenDatabase();
    }
    return *database_;
  }

  // Makes one change as a dataset posts or deletes a record.
  void Apply(const TCrashChange& c) {
    TUlvoDataManager& m = *manager_;
    const std::int32_t caller = index_.at(c.Caller);
    m.Indexes().PrepareIndex(caller, 0);
    const std::int32_t notes = m.InternalGetFieldNo("Notes", true);
    m.DisableAutoSave();
    try {
      if (c.Kind == TCrashChange::Append) {
        m.dnAddBLOBRecord();
        m.AppendRecord(Encode(c.Row).data(), caller);
        TMemoryByteStream value(NotesBytes(c.Row.NotesSize, c.Row.NotesSeed));
        m.WriteBLOBValue(&value, notes, m.TableHeader().RecordCount - 1);
      } else {
        const std::int32_t recNo = RecNoOf(c.Row.Id);
        if (recNo < 0) throw rtl::Exception("record " + std::to_string(c.Row.Id) + " missing");
        if (c.Kind == TCrashChange::Modify) {
          if (c.WritesNotes) {
            TMemoryByteStream value(NotesBytes(c.Row.NotesSize, c.Row.NotesSeed));
            m.WriteBLOBValue(&value, notes, recNo);
          }
          m.ModifyRecord(Encode(c.Row).data(), caller, recNo);
        } else {
          m.DeleteBLOBRecord(recNo);
          m.dnDeleteRecord(caller, recNo);
        }
      }
    } catch (...) {
      m.EnableAutoSave(true);
      throw;
    }
    m.EnableAutoSave(true);
  }

  std::int32_t Count() const { return manager_->TableHeader().RecordCount; }
  std::int32_t RecNoOf(std::int32_t id) {
    for (std::int32_t n = 0; n < Count(); ++n) {
      if (Decode(manager_->GetRecordBuffer(n)).Id == id) return n;
    }
    return -1;
  }
  TCrashRow Read(std::int32_t recNo) { return Decode(manager_->GetRecordBuffer(recNo)); }
  std::vector<std::uint8_t> ReadNotes(std::int32_t recNo) {
    TMemoryByteStream s;
    manager_->ReadBLOBValue(&s, manager_->InternalGetFieldNo("Notes", true), recNo);
    return s.Bytes();
  }

 private:
  void OpenDatabase() {
    TFakeDatabaseConfig c;
    c.OwnStore = store_;
    c.Location = store_ == fsmSingleFile ? container_ : folder_;
    database_ = std::make_unique<TFakeDatabase>(*registry_, c);
    // A killed process keeps what it wrote (the page cache survives it), so
    // the syncs only cost time here.
    database_->SetSyncWrites(false);
  }

  std::int32_t Offset(const char* name) const {
    return manager_->Geometry().FieldOffsets[static_cast<std::size_t>(manager_->InternalGetFieldNo(name, true))];
  }
  std::vector<std::uint8_t> Encode(const TCrashRow& r) const {
    const TRecordGeometry& g = manager_->Geometry();
    std::vector<std::uint8_t> b(static_cast<std::size_t>(g.RecordSize), 0);
    std::memcpy(b.data() + g.RecordDataSize, &r.Id, 4);
    std::memcpy(b.data() + Offset("Name"), r.Name.data(), r.Name.size());
    std::memcpy(b.data() + Offset("Num"), &r.Num, 4);
    return b;
  }
  // The row without its Notes (size and seed stay 0).
  TCrashRow Decode(const std::uint8_t* p) const {
    TCrashRow r;
    std::memcpy(&r.Id, p + manager_->Geometry().RecordDataSize, 4);
    const char* name = reinterpret_cast<const char*>(p + Offset("Name"));
    r.Name.assign(name, strnlen(name, 12));
    std::memcpy(&r.Num, p + Offset("Num"), 4);
    return r;
  }

  TFileStoreMode store_;
  std::string folder_, container_;
  std::unique_ptr<TPFSManager> registry_;
  std::unique_ptr<TFakeDatabase> database_;
  TFakeDatasetLink link_;
  std::shared_ptr<TUlvoDataManager> manager_;
  bool connected_ = false;
  std::map<std::string, std::int32_t> index_;
};

// The database files of a table: the container, or the folder's files.
using TTableFiles = std::vector<std::pair<std::filesystem::path, std::string>>;
inline TTableFiles SnapshotFiles(const TCrashTable& table) {
  TTableFiles files;
  if (table.Store() == fsmSingleFile) {
    files.emplace_back(table.ContainerPath(), ReadDisk(table.ContainerPath()));
  } else {
    for (const auto& entry : std::filesystem::directory_iterator(table.Folder()))
      files.emplace_back(entry.path().filename(), ReadDisk(entry.path()));
  }
  return files;
}
// Puts a snapshot in place as the files of `table` (on the same store).
inline void RestoreFiles(const TTableFiles& files, const TCrashTable& table) {
  if (table.Store() == fsmSingleFile) {
    WriteDisk(table.ContainerPath(), files.front().second);
    return;
  }
  std::filesystem::remove_all(table.Folder());
  std::filesystem::create_directories(table.Folder());
  for (const auto& [name, bytes] : files) WriteDisk(std::filesystem::path(table.Folder()) / name, bytes);
}

// A child process running script[from ..] on the table, writing the number
// of each change that returned to a pipe; `stopAtWrite` > 0 stops it with
// SIGKILL at that disk write (counted from its open). The child never
// returns into the test: it ends with _exit (0 when the script ran out and
// the table closed, 2 on an error).
class TCrashChild {
 public:
  TCrashChild(TCrashTable& table, const std::vector<TCrashChange>& script, std::size_t from,
              std::int64_t stopAtWrite = 0) {
    int fds[2];
    if (pipe(fds) != 0) throw std::runtime_error("pipe failed");
    std::fflush(nullptr);
    pid_ = fork();
    if (pid_ < 0) throw std::runtime_error("fork failed");
    if (pid_ == 0) {
      close(fds[0]);
      RunChild(table, script, from, stopAtWrite, fds[1]);
    }
    close(fds[1]);
    fd_ = fds[0];
  }
  ~TCrashChild() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
    if (fd_ >= 0) close(fd_);
  }
  TCrashChild(const TCrashChild&) = delete;
  TCrashChild& operator=(const TCrashChild&) = delete;

  // Waits for the next acknowledgement; false at the end of the pipe.
  bool NextAck() {
    std::int32_t k = 0;
    auto* p = reinterpret_cast<char*>(&k);
    std::size_t got = 0;
    while (got < sizeof k) {
      const ssize_t n = read(fd_, p + got, sizeof k - got);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) return false;
      got += static_cast<std::size_t>(n);
    }
    ++acks_;
    return true;
  }
  // Kills the child (unless it ended), waits for it and reads the
  // acknowledgements still in the pipe; the wait status.
  int Finish(bool killIt) {
    if (killIt) kill(pid_, SIGKILL);
    int status = 0;
    while (waitpid(pid_, &status, 0) < 0 && errno == EINTR) {
    }
    pid_ = -1;
    while (NextAck()) {
    }
    return status;
  }
  std::size_t Acks() const { return acks_; }

 private:
  [[noreturn]] static void RunChild(TCrashTable& table, const std::vector<TCrashChange>& script, std::size_t from,
                                    std::int64_t stopAtWrite, int out) {
    int code = 0;
    try {
      usfs::State().WriteFault = {};
      usfs::State().WriteFault.FailAt = stopAtWrite;
      usfs::State().WriteFault.Action = usfs::TWriteFaultAction::Kill;
      if (table.Open() != kOpenOk) throw rtl::Exception("open failed");
      for (std::size_t k = from; k < script.size(); ++k) {
        table.Apply(script[k]);
        const auto n = static_cast<std::int32_t>(k);
        if (write(out, &n, sizeof n) != static_cast<ssize_t>(sizeof n)) _exit(4);
      }
      table.Release();
    } catch (const rtl::Exception& e) {
      std::fprintf(stderr, "crash child: %s\n", e.Message().c_str());
      code = 2;
    } catch (const std::exception& e) {
      std::fprintf(stderr, "crash child: %s\n", e.what());
      code = 2;
    }
    std::fflush(stderr);
    _exit(code);
  }

  pid_t pid_ = -1;
  int fd_ = -1;
  std::size_t acks_ = 0;
};

// Checks the table after a stop with `acked` changes of the script
// acknowledged, `model` holding the state after them: the open result is 0,
// the table holds that state or the one after the next change, record ids
// are unique, every order is a sorted permutation, and the container check
// finds no fault (checked first, as the stop left it). Returns the number
// of changes the table holds; `model` becomes the state it holds.
inline std::size_t CheckAfterStop(TCrashTable& table, const std::vector<TCrashChange>& script, std::size_t acked,
                                  TCrashModel& model) {
  TCrashModel next = model;
  const bool inFlight = acked < script.size();
  if (inFlight) ApplyChange(next, script[acked]);
  std::size_t holds = acked;
  // The container as the stop left it, before an open repairs anything.
  if (table.Store() == fsmSingleFile) {
    const usfs::TCheckResult check = usfs::CheckContainer(table.ContainerPath(), "");
    for (const std::string& f : check.Faults) ADD_FAILURE() << "container: " << f;
  }
  try {
    const std::int32_t result = table.Open();
    EXPECT_EQ(result, kOpenOk);
    if (result != kOpenOk) return acked;
    TCrashModel actual;
    std::map<std::int32_t, std::vector<std::uint8_t>> notes;
    for (std::int32_t n = 0; n < table.Count(); ++n) {
      const TCrashRow r = table.Read(n);
      EXPECT_TRUE(actual.emplace(r.Id, r).second) << "record id twice: " << r.Id;
      notes[r.Id] = table.ReadNotes(n);
    }
    // Rows compared with the Notes bytes in place of their size and seed.
    auto matches = [&](const TCrashModel& m) {
      if (m.size() != actual.size()) return false;
      for (const auto& [id, row] : m) {
        auto it = actual.find(id);
        if (it == actual.end() || it->second.Name != row.Name || it->second.Num != row.Num) return false;
        if (notes[id] != NotesBytes(row.NotesSize, row.NotesSeed)) return false;
      }
      return true;
    };
    if (matches(model)) {
      holds = acked;
    } else if (inFlight && matches(next)) {
      holds = acked + 1;
      model = next;
    } else {
      std::string diff;
      for (const auto& [id, row] : model) {
        auto it = actual.find(id);
        if (it == actual.end()) {
          diff += " " + std::to_string(id) + " missing;";
        } else if (it->second.Name != row.Name || it->second.Num != row.Num) {
          diff += " " + std::to_string(id) + " holds " + it->second.Name + "/" + std::to_string(it->second.Num) +
                  " for " + row.Name + "/" + std::to_string(row.Num) + ";";
        } else if (notes[id] != NotesBytes(row.NotesSize, row.NotesSeed)) {
          diff += " " + std::to_string(id) + " Notes of " + std::to_string(notes[id].size()) + " bytes for " +
                  std::to_string(row.NotesSize) + ";";
        }
      }
      for (const auto& [id, row] : actual)
        if (!model.count(id)) diff += " " + std::to_string(id) + " extra;";
      ADD_FAILURE() << "the table holds neither the acknowledged state nor the one after the change in flight ("
                    << (inFlight ? std::to_string(script[acked].Kind) + " of " + std::to_string(script[acked].Row.Id)
                                 : std::string("none"))
                    << (inFlight ? " to " + script[acked].Row.Name + "/" + std::to_string(script[acked].Row.Num) +
                                       " Notes " + std::to_string(script[acked].Row.NotesSize) +
                                       (script[acked].WritesNotes ? " written" : " kept")
                                 : std::string())
                    << "); against the acknowledged state:" << diff;
    }
    TTableIndexes& indexes = table.Manager().Indexes();
    for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) {
      indexes.PrepareIndex(i, 0);
      EXPECT_TRUE(IsSortedPermutation(indexes.Header(i), table.Manager(), indexes.Order(i))) << indexes.Header(i).Name;
    }
    table.Release();
  } catch (const rtl::Exception& e) {
    ADD_FAILURE() << "raised: " << e.Message();
    table.Release();
  }
  return holds;
}

}  // namespace db::testing
