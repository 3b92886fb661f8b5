// TUlvoDataset core: construction, the database flags, opening and closing
// the table with its field definitions, record buffers, record count and
// numbers, the visible-record list without restrictions, key buffers, the
// properties the core reads and the storage's calls into the dataset.
#include "db/access/ulvo_dataset.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>

#include "db/access/access_state.h"
#include "db/access/table_hold.h"
#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/session.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/engine_state.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/date_format.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/str_to_num.h"

namespace db {

namespace {

// The id a new record gets: last AutoInc value + 1, wrapping like the int32 it is.
std::int32_t NextId(std::int32_t lastAutoInc) {
  // The sum is done unsigned because signed overflow is undefined; 2147483647 becomes -2147483648.
  // The change counter is advanced with this too.
  return static_cast<std::int32_t>(static_cast<std::uint32_t>(lastAutoInc) + 1u);
}

}  // namespace

TUlvoDataset::TUlvoDataset(ds::TComponent* owner) : ds::TDataSet(owner) {
  if (blobBlockSize_ <= 0) blobBlockSize_ = 512;
}

TUlvoDataset::~TUlvoDataset() {
  try {
    Close();
    // Close gives up only the flags that opening took. Clearing the others releases the database,
    // so its dataset list keeps no pointer to this object.
    for (std::int32_t flag = 0; flag < 16 && dbFlags_ != 0; ++flag) SetDBFlag(flag, false);
  } catch (const std::exception& e) {
    NotifyError(e.what());  // a destructor raises nothing; the dataset goes anyway
  }
}

// --- Session and database -----------------------------------------------------

TUlvoSession& TUlvoDataset::GetSession() const {
  // The common case, taken on every field read: no name, the default session.
  if (sessionName_.empty()) {
    if (TUlvoSession* session = GetDefaultSession()) return *session;
  }
  if (AccessState().SessionList != nullptr) {
    if (TUlvoSession* session = AccessState().SessionList->FindSession(sessionName_)) return *session;
  }
  // A session name that is not found falls back to the default session; the error below is raised
  // only when no session can be reached at all.
  TUlvoSession* session = GetDefaultSession();
  // While the engine ends, the session that is closing our database is no
  // longer findable by name; the database still knows it.
  if (session == nullptr && database_ != nullptr) session = database_->Session();
  if (session == nullptr) throw UTblException(1072, Name(), {sessionName_});
  return *session;
}

void TUlvoDataset::SetSessionName(const std::string& value) {
  CheckInactive();
  sessionName_ = value;
  DataEvent(ds::dePropertyChange);
}

void TUlvoDataset::SetDatabaseName(const std::string& value) {
  Close();
  if (!value.empty()) databaseFileName_.clear();
  databaseName_ = value;
}

void TUlvoDataset::SetDatabaseFileName(const std::string& value) {
  Close();
  if (!value.empty()) databaseName_.clear();
  databaseFileName_ = value;
}

bool TUlvoDataset::HasDBFlag(std::int32_t flag) const {
  return flag >= 0 && flag < 16 && (dbFlags_ >> flag & 1u) != 0;
}

void TUlvoDataset::SetDBFlag(std::int32_t flag, bool value) {
  // Flags are a set, not a count: setting one twice needs only one clear. Code that borrows a flag
  // must therefore remember whether it was the one that set it, as OpenTable does with
  // openTableTookFlag_.
  if (flag < 0 || flag >= 16 || HasDBFlag(flag) == value) return;
  const auto bit = static_cast<std::uint16_t>(1u << flag);
  if (value) {
    // Only the step from no flags to one acquires the database. The bit is stored after these
    // calls, so if GetDatabase raises, dbFlags_ stays 0 and a later call tries again.
    if (dbFlags_ == 0) {
      databaseManager_ = nullptr;
      CheckDBSessionName();
      TUlvoDatabase& database = GetDatabase();
      database_ = &database;
      database.AddDataset(*this);
      databaseManager_ = database.Handle();
    }
    dbFlags_ = static_cast<std::uint16_t>(dbFlags_ | bit);
    return;
  }
  dbFlags_ = static_cast<std::uint16_t>(dbFlags_ & ~bit);
  if (dbFlags_ != 0 || database_ == nullptr) return;
  TUlvoDatabase* database = database_;
  // The members are cleared before the database and session are called, so a
  // DisconnectFromDatabase arriving during these calls finds no database and does not remove the
  // dataset a second time.
  database_ = nullptr;
  databaseManager_ = nullptr;
  database->RemoveDataset(*this);
  TUlvoSession* session = database->Session();
  if (session != nullptr) session->CloseDatabase(*database);
}

TUlvoDatabase& TUlvoDataset::GetDatabase() {
  TUlvoSession& session = AccessState().SessionList->GetSession(sessionName_);
  return session.OpenDatabase(databaseName_, databaseFileName_, Owner());
}

// Runs before GetDatabase opens anything. If the named session exists but does not know the
// database, while the default session does, that database is asked to check its session name. An
// empty session or database name skips this.
void TUlvoDataset::CheckDBSessionName() {
  if (sessionName_.empty() || databaseName_.empty()) return;
  TUlvoSession* named = AccessState().SessionList->FindSession(sessionName_);
  if (named == nullptr || named->FindDatabase(databaseName_, "") != nullptr) return;
  TUlvoSession* fallback = GetDefaultSession();
  if (fallback == nullptr) return;
  if (TUlvoDatabase* database = fallback->FindDatabase(databaseName_, "")) database->CheckSessionName(true);
}

void TUlvoDataset::DisconnectFromDatabase() {
  TSessionLock lock(GetSession());
  if (Active()) {
    Close();
  } else if (database_ != nullptr) {
    database_->RemoveDataset(*this);
  }
}

TFileStoreMode TUlvoDataset::GetStoreMode() const {
  if (temporary_) return fsmTemporary;
  if (inMemory_) return fsmMemory;
  return 0;
}

// --- Properties -------------------------------------------------------------

void TUlvoDataset::SetReadOnly(bool value) {
  Close();
  readOnly_ = value;
}

bool TUlvoDataset::GetEncrypted() const {
  if (tableOpen_ && dataManager_ != nullptr) return dataManager_->TableHeader().Encrypted != 0;
  return encryptedValue_;
}

void TUlvoDataset::SetInMemory(bool value) {
  TSessionLock lock(GetSession());
  if (!Active()) {
    inMemory_ = value;
    if (value) temporary_ = false;
    return;
  }
  const bool leavesMemory = inMemory_ && !value;
  // The order matters: saving needs the table still open. The memory copy is deleted after the
  // close but before inMemory_ changes, so GetStoreMode still answers the memory store during the
  // deletion.
  if (leavesMemory) InternalSaveTable();
  Close();
  if (leavesMemory) InternalDeleteTable();
  inMemory_ = value;
  if (value) temporary_ = false;
  Open();
}

// The table is reopened through the dataset: the database manager closes an
// active dataset whose table leaves it, so the table alone cannot be swapped.
void TUlvoDataset::SetTemporary(bool value) {
  TSessionLock lock(GetSession());
  if (!Active()) {
    temporary_ = value;
    if (value) inMemory_ = false;
    return;
  }
  Close();
  temporary_ = value;
  if (value) inMemory_ = false;
  Open();
}

void TUlvoDataset::SetExclusive(bool value) {
  CheckInactive();
  exclusive_ = value;
}

std::int32_t TUlvoDataset::GetLastAutoIncValue() const {
  return tableOpen_ && dataManager_ != nullptr ? dataManager_->TableHeader().LastAutoInc : 0;
}

void TUlvoDataset::SetLastAutoIncValue(std::int32_t value) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || dataManager_ == nullptr) return;
  TDataManagerLock hold(*dataManager_);
  TTableHeader& header = dataManager_->MutableTableHeader();
  // Stores one less because NextId adds one: a value of 10 is kept as 9, and the next new record
  // gets id 10.
  header.LastAutoInc = static_cast<std::int32_t>(static_cast<std::uint32_t>(value) - 1u);
  // Advancing the counter makes every dataset on this table see a different changeStamp_ and
  // rebuild its list at its next RefreshIfChanged.
  header.ChangeCounter = NextId(header.ChangeCounter);
  dataManager_->AutoSaveHeaders();
}

ds::TRecordBuffer TUlvoDataset::GetActiveRecordBuffer() {
  // The record IsRecordVisible's SQL filter reads, then the direct insert's record.
  if (evaluatingBuffer_ != nullptr) return evaluatingBuffer_;
  if (directInsert_ && State() == ds::dsInsert) return tempBuffer_.data();
  switch (State()) {
    case ds::dsBrowse:
      return IsEmpty() ? nullptr : ActiveBuffer();
    case ds::dsEdit:
    case ds::dsInsert:
      return ActiveBuffer();
    case ds::dsCalcFields:
    case ds::dsFilter:
      return ActiveRecordBuffer();
    case ds::dsSetKey:
      return KeyEditRecord();
    default:
      return nullptr;
  }
}

void TUlvoDataset::DoProgress(double percentDone) {
  if (OnProgress) OnProgress(*this, percentDone, ProgressProcess);
}

void TUlvoDataset::DoBuildIndexesProgress(bool bStart, bool bFinish, std::int32_t percentDone) {
  // A handler replaces the built-in display entirely: no hooks run, the controls stay enabled and
  // silentProgress_ is not consulted.
  if (OnBuildIndexesProgress) {
    OnBuildIndexesProgress(*this, percentDone, bStart, bFinish);
    return;
  }
  if (silentProgress_) return;
  TAccessState& state = AccessState();
  const TAccessHooks& hooks = state.Hooks;
  if (hooks.ProcessMessages) hooks.ProcessMessages();
  if (bStart) {
    DisableControls();
    progressControlsDisabled_ = true;
    // IndexProgressShown is shared through AccessState, so a display left by another build is
    // ended before this one begins.
    if (state.IndexProgressShown && hooks.IndexProgressEnd) hooks.IndexProgressEnd();
    state.IndexProgressShown = true;
    if (hooks.IndexProgressBegin) hooks.IndexProgressBegin(tableName_, percentDone);
  } else if (bFinish) {
    if (state.IndexProgressShown) {
      if (hooks.IndexProgressStep) hooks.IndexProgressStep(percentDone);
      if (hooks.IndexProgressEnd) hooks.IndexProgressEnd();
      state.IndexProgressShown = false;
    }
    // Tested apart from the display, because another dataset may have ended that in the meantime;
    // the controls disabled at the start must be enabled again either way.
    if (progressControlsDisabled_) {
      progressControlsDisabled_ = false;
      EnableControls();
    }
  } else if (state.IndexProgressShown && hooks.IndexProgressStep) {
    hooks.IndexProgressStep(percentDone);
  }
}

// --- Opening and closing -------------------------------------------------------

void TUlvoDataset::OpenCursor(bool infoQuery) {
  TSessionLock lock(GetSession());
  // Taken before the cursor opens, since OpenTable reads the database manager that this flag
  // supplies.
  SetDBFlag(kDBFlagOpen, true);
  if (coreCursorCycle_) {
    CallInternalOpen();
  } else {
    ds::TDataSet::OpenCursor(infoQuery);
  }
}

void TUlvoDataset::CloseCursor() {
  TSessionLock lock(GetSession());
  try {
    if (coreCursorCycle_) {
      CallInternalClose();
    } else {
      ds::TDataSet::CloseCursor();
    }
  } catch (...) {
    // The flag is released on the failing path too, so an error while closing does not keep the
    // database held. On both paths it goes after the close, because CloseTable still unregisters
    // from the database manager.
    SetDBFlag(kDBFlagOpen, false);
    throw;
  }
  SetDBFlag(kDBFlagOpen, false);
}

void TUlvoDataset::InternalOpen() {
  TSessionLock lock(GetSession());
  lastBookmark_ = -1;
  // Holds back rebuilds while the fields and the index are being set up. The matching
  // EndRecordListUpdate then builds the visible records once, in the order of the index finally
  // chosen.
  BeginRecordListUpdate();
  try {
    if (!sqlAttached_) {
      OpenTable();
      changeStamp_ = dataManager_->TableHeader().ChangeCounter;
    }
    tableOpen_ = true;
    InternalInitFieldDefs();
    if (DefaultFields()) CreateDefaultFields();
    if (!fieldsBoundExternally_) BindFields(true);
    // Storage part plus calculated fields; AllocRecordBuffer sizes every record buffer by this.
    recordSize_ = (dataManager_ != nullptr ? dataManager_->RecordBufferSize() : 0) + std::max(CalcFieldsSize(), 0);
    indexesReady_ = true;
    ApplyIndexSelection();
    AllocKeyBuffers();
  } catch (...) {
    try {
      // Ending the update can rebuild the list and fail in turn. That second error is dropped so
      // that the caller gets the one that stopped the opening; the count is already lowered by
      // then.
      EndRecordListUpdate(false);
    } catch (...) {
    }
    throw;
  }
  EndRecordListUpdate(false);
}

void TUlvoDataset::CreateDefaultFields() {
  // BCD has no field class: it stays a definition, read through GetFieldValue.
  for (int i = 0; i < FieldDefs().Count(); ++i) {
    const ds::TFieldDef& def = FieldDefs()[i];
    // A name that already has a field is skipped, so existing fields are kept and not doubled.
    if (def.DataType == ftBCD || FindField(def.Name) != nullptr) continue;
    auto field = std::make_unique<ds::TField>(nullptr, def.DataType, def.Size);
    field->SetFieldName(def.Name);
    field->Required = def.Required;
    AddOwnedField(std::move(field));
  }
}

void TUlvoDataset::ApplyIndexSelection() {
  // An index name takes precedence over field names. In both cases the default index is opened
  // before the requested one, and a selection that cannot be resolved raises and so fails the
  // whole opening.
  if (!indexName_.empty()) {
    if (IndexDefs().IndexOf(indexName_) < 0) {
      throw rtl::Exception("TUlvoDataSet.InternalOpen - Invalid index name '" + indexName_ + "'");
    }
    OpenDefaultIndex();
    OpenIndex(indexName_, -1);
  } else if (!indexFieldNames_.empty()) {
    OpenDefaultIndex();
    const std::int32_t number = FindIndexForFields(indexFieldNames_, "*", true);
    if (number < 0) throw rtl::Exception("Index for fields \"" + indexFieldNames_ + "\" does not exist.");
    OpenIndex("", number);
  } else {
    indexName_.clear();
    indexFieldNames_.clear();
    currentIndex_ = 0;
  }
}

void TUlvoDataset::OpenTable() {
  TSessionLock lock(GetSession());
  openTableTookFlag_ = false;
  // Without a manager the table is being opened directly and not through OpenCursor. The flag is
  // then borrowed and noted, so that CloseTable or undo gives it back.
  if (databaseManager_ == nullptr) {
    SetDBFlag(kDBFlagOpen, true);
    openTableTookFlag_ = true;
  }
  // Restores the closed state for both kinds of failure, an exception and a result code.
  // Unregistering comes first because it needs the manager pointer cleared two lines later.
  const auto undo = [this] {
    if (databaseManager_ != nullptr) databaseManager_->UnregisterDataset(*this);
    dataManager_.reset();
    databaseManager_ = nullptr;
    tableOpen_ = false;
    if (openTableTookFlag_) {
      openTableTookFlag_ = false;
      SetDBFlag(kDBFlagOpen, false);
    }
  };
  std::int32_t result = kOpenOk;
  try {
    if (databaseManager_ == nullptr) throw rtl::Exception("TUlvoDataset.OpenTable - error.");
    databaseManager_->RegisterDataset(*this);
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    result = dataManager_->ConnectDataset(*this);
  } catch (...) {
    undo();
    throw;
  }
  if (result != kOpenOk) {
    // Undone before the switch, so each error below leaves the dataset already closed.
    undo();
    switch (result) {
      case kOpenNoDatFile:
        throw rtl::Exception("TUlvoDataset.OpenTable - table \"" + tableName_ + "\" does not exist.");
      case kOpenBadPassword:
        throw rtl::Exception("TUlvoDataset.OpenTable - invalid password.");
      case kOpenPasswordCancelled:
        throw rtl::Exception("TUlvoDataset.OpenTable - no password specified.");
      case kOpenFileError:
        throw rtl::Exception("TUlvoDataset.OpenTable - table \"" + tableName_ +
                             "\" does not exist or some files of table are missed or locked.");
      case kOpenBLOBHeadersError:
        throw rtl::Exception("TUlvoDataset.OpenTable - table \"" + tableName_ + "\" has a corrupted blob headers.");
      default:
        throw rtl::Exception("TUlvoDataset.OpenTable - error.");
    }
  }
  tableOpen_ = true;
  SetBookmarkSize(kBookmarkSize);
  editingFlag_ = false;
  visibleRecords_.clear();
  listDeferred_ = false;
  listBuilt_ = false;
  try {
    if (updateIndexDefsOnOpen_) FillIndexDefs();
  } catch (...) {
    // From here on the table counts as open, so a failure takes the full CloseTable path and not
    // undo.
    CloseTable();
    throw;
  }
  currentPos_ = -1;
  appendingFlag_ = false;
  directInsert_ = false;
  blobCache_.clear();
  // One slot per storage field, so a storage field number indexes the cache directly. Tables
  // without BLOBs keep it empty, which lets GetRecNo and CloseTable skip the freeing.
  if (dataManager_->HasBLOBs()) blobCache_.resize(dataManager_->FieldHeaders().size());
}

void TUlvoDataset::CloseTable() {
  TSessionLock lock(GetSession());
  std::exception_ptr failure;
  if (!blobCache_.empty()) FreeBlobCache();
  blobCache_.clear();
  if (dataManager_ != nullptr) {
    try {
      dataManager_->DisconnectDataset(*this);
    } catch (...) {
      // The error is kept and rethrown at the very end, so a failed disconnect cannot leave the
      // dataset half open with its flag still held.
      failure = std::current_exception();
    }
  }
  if (databaseManager_ != nullptr) databaseManager_->UnregisterDataset(*this);
  dataManager_.reset();
  keyBuffers_.clear();
  indexesReady_ = false;
  tableOpen_ = false;
  visibleRecords_.clear();
  listDeferred_ = false;
  listBuilt_ = false;
  filterParser_.reset();  // its operations name this table's field numbers
  if (openTableTookFlag_) {
    openTableTookFlag_ = false;
    SetDBFlag(kDBFlagOpen, false);
  }
  if (failure) std::rethrow_exception(failure);
}

void TUlvoDataset::InternalInitFieldDefs() {
  // With a projection active the definitions are those of the projected columns; rebuilding them
  // from the table would undo it.
  if (fieldMapActive_) return;
  FieldDefs().Clear();
  storageFieldDefs_.Clear();
  if (dataManager_ == nullptr) {
    TTableHold hold(*this);  // the definitions come from the table, opened for this
    // Recurses at most once, as the data manager is now set. The hold keeps the table open until
    // this block ends.
    if (dataManager_ != nullptr) InternalInitFieldDefs();
    return;
  }
  const TUlvoDataManager& dm = *dataManager_;
  const auto& headers = dm.FieldHeaders();
  if (static_cast<std::int32_t>(headers.size()) < dm.TableHeader().FieldCount) {
    throw rtl::Exception("Error in TUlvoDataSet.InternalInitFieldDefs - 0 pointer in DMHandle.fieldHeaderList.");
  }
  for (const TFieldHeader& h : headers) {
    int size = 0;
    // The definition is one smaller than the stored size for strings and two smaller for wide
    // strings: a stored 21 gives 20, a stored 42 gives 40. Types not named here get size 0.
    if (h.FieldType == ftString) size = h.Size - 1;
    if (h.FieldType == ftWideString) size = h.Size - 2;
    if (h.FieldType == ftBytes) size = h.Size;
    const auto type = static_cast<ds::TFieldType>(h.FieldType);
    FieldDefs().Add(h.Name, type, size, h.Required != 0);
    storageFieldDefs_.Add(h.Name, type, size, h.Required != 0);
  }
  // The record-id column is added last, so its number equals the count of stored fields, which is
  // how StorageFieldNo denotes it.
  if (dm.TableHeader().RecordIdMode == kRecordIdAutoInc) {
    FieldDefs().Add(dm.TableHeader().RecordIdName, ds::ftAutoInc, 0, false);
    storageFieldDefs_.Add(dm.TableHeader().RecordIdName, ds::ftAutoInc, 0, false);
  }
  FieldDefs().Updated = true;
}

void TUlvoDataset::InternalClose() {
  TSessionLock lock(GetSession());
  // Undoes InternalOpen in reverse: key buffers, then field binding, then default fields, and the
  // table last.
  FreeKeyBuffers();
  if (!fieldsBoundExternally_) BindFields(false);
  if (DefaultFields()) DestroyFields();
  if (tableOpen_) {
    // A table attached by the SQL engine was not opened by InternalOpen, so it is not closed here
    // either.
    if (!sqlAttached_) CloseTable();
    tableOpen_ = false;
    fieldMapActive_ = false;
  }
}

void TUlvoDataset::InternalHandleException() { ds::TDataSet::InternalHandleException(); }

// --- Record list ----------------------------------------------------------------

void TUlvoDataset::RefreshIfChanged() {
  if (!tableOpen_ || dataManager_ == nullptr) return;
  // Compared for equality and not by size, because the counter wraps. This cheap test comes before
  // the lock, so an unchanged table costs no locking here.
  if (changeStamp_ == dataManager_->TableHeader().ChangeCounter) return;
  TSessionLock lock(GetSession());
  RebuildRecordList();
}

void TUlvoDataset::BeginRecordListUpdate() { ++recordListUpdateCount_; }

void TUlvoDataset::EndRecordListUpdate(bool reset) {
  TSessionLock lock(GetSession());
  // An end without a begin does nothing and triggers no rebuild.
  if (recordListUpdateCount_ <= 0) return;
  if (reset) {
    recordListUpdateCount_ = 0;
  } else {
    --recordListUpdateCount_;
  }
  // From a count of 2, the first plain end leaves 1 and rebuilds nothing; the second reaches 0 and
  // rebuilds. With reset, a single end drops all levels and rebuilds at once.
  if (recordListUpdateCount_ == 0) RebuildRecordList();
}

void TUlvoDataset::GetIndexNames(std::vector<std::string>& list) {
  TSessionLock lock(GetSession());
  UpdateIndexDefs();
  list.clear();
  for (int i = 0; i < IndexDefs().Count(); ++i) list.push_back(IndexDefs()[i].Name);
}

// --- Record count and numbers ------------------------------------------------------

void TUlvoDataset::CheckTableOpen(const char* routine) const {
  if (!tableOpen_) throw rtl::Exception(std::string("Error in TUlvoDataSet.") + routine + " - no table was opened.");
}

int TUlvoDataset::GetRecordCount() {
  TSessionLock lock(GetSession());
  CheckTableOpen("GetRecordCount");
  RefreshIfChanged();
  return VisibleCount();
}

std::uint32_t TUlvoDataset::GetRecordSize() { return static_cast<std::uint32_t>(recordSize_); }

std::int32_t TUlvoDataset::StoredRecordSize() const {
  return dataManager_ != nullptr ? dataManager_->Geometry().RecordSize : 0;
}

int TUlvoDataset::GetRecNo() {
  TSessionLock lock(GetSession());
  CheckTableOpen("GetRecNo");
  CheckActive();
  RefreshIfChanged();
  int result = 1;
  if (VisibleCount() == 0) {
    result = 0;
  } else if (ds::TRecordBuffer buffer = GetActiveRecordBuffer()) {
    // The record is looked up by its id because the refresh above may have moved it to another
    // position.
    const std::int32_t position = FindRecordByID(RecordIdOf(buffer));
    // A record being inserted is not in the list yet, so currentPos_ keeps its old value instead
    // of becoming -1.
    if (position >= 0 || State() != ds::dsInsert) currentPos_ = position;
    if (position >= 0) {
      result = position + 1;
    } else if (State() == ds::dsInsert) {
      // A new record is numbered after all stored records, not just the visible ones: with 12
      // stored it reports 13.
      result = dataManager_->TableHeader().RecordCount + 1;
    } else {
      result = 0;
    }
  }
  // A BLOB written in edit or insert state lives only in the cache until its post.
  if (State() == ds::dsBrowse && !blobCache_.empty()) FreeBlobCache();
  return result;
}

void TUlvoDataset::SetRecNo(int value) {
  TSessionLock lock(GetSession());
  CheckTableOpen("SetRecNo");
  // An out-of-range number or the current one is ignored without an error and without scroll
  // events.
  if (!Active() || value < 1 || value > GetRecordCount() || value == GetRecNo()) return;
  DoBeforeScroll();
  currentPos_ = value - 1;
  // The handler's verdict can differ from the visible list, so the target is probed first. If it
  // is refused, the dataset walks from the first accepted record instead: value 5 means First and
  // then four Next calls, stopping early at the end.
  if (Filtered() && OnFilterRecord) {
    std::vector<std::uint8_t> probe = AllocRecordBuffer();
    if (FetchRecord(probe.data(), ds::gmCurrent, false, false) != ds::grOK) {
      DisableControls();
      try {
        First();
        for (int step = 0; step < value - 1 && !Eof(); ++step) Next();
      } catch (...) {
        // The controls must be enabled again on the failing path as well, or they would stay
        // disabled after a handler raises.
        EnableControls();
        throw;
      }
      EnableControls();
    }
  }
  Resync({ds::rmExact, ds::rmCenter});
  DoAfterScroll();
}

// --- Buffers -----------------------------------------------------------------------

std::vector<std::uint8_t> TUlvoDataset::AllocRecordBuffer() {
  // At least one byte, so data() is a usable pointer even while recordSize_ is 0.
  return std::vector<std::uint8_t>(static_cast<std::size_t>(std::max(recordSize_, 1)), 0);
}

void TUlvoDataset::FreeRecordBuffer(std::vector<std::uint8_t>& buffer) {
  buffer.clear();
  buffer.shrink_to_fit();
}

void TUlvoDataset::InternalInitRecord(ds::TRecordBuffer buffer) {
  if (dataManager_ == nullptr || buffer == nullptr) return;
  const TRecordGeometry& g = dataManager_->Geometry();
  // Clears the stored part only; the bookmark and calculated areas behind it are left as they are.
  std::memset(buffer, 0, static_cast<std::size_t>(g.RecordSize));
  // A set bit means null, so every field starts as null. This must follow the zero fill, which
  // covers the bitmap too.
  std::memset(buffer + g.NullBitmapOffset, 0xFF, static_cast<std::size_t>(g.NullBitmapSize));
  // The id is provisional: LastAutoInc is not advanced here, so another record started before this
  // one is posted can receive the same number.
  const std::int32_t id = NextId(tableOpen_ ? dataManager_->TableHeader().LastAutoInc : 0);
  // Copied bytewise because the id follows the field data directly and its offset need not be
  // aligned for an int32.
  std::memcpy(buffer + g.RecordDataSize, &id, 4);
}

std::int32_t TUlvoDataset::RecordIdOf(const std::uint8_t* buffer) const {
  std::int32_t id = 0;
  // Without an open table there is no layout to locate the id, and 0 is returned.
  if (dataManager_ != nullptr) std::memcpy(&id, buffer + dataManager_->Geometry().RecordDataSize, 4);
  return id;
}

}  // namespace db
