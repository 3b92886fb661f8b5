// The index list of TUlvoDataset: IndexDefs filled from the table's index
// headers, switching the current index (OpenIndex, OpenDefaultIndex) and
// selecting it by name or by fields, building an index's record order,
// index-field tests, and whether the table's files exist without opening it
// (Exists).
#include <exception>
#include <memory>

#include "db/access/database.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/access/session.h"
#include "db/access/table_hold.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Bits count from the lowest bit of each byte, so i = 10 reads bit 2 of byte 1. An index past the
// end of the array reads as a clear bit.
bool FlagBit(const std::vector<std::uint8_t>& flags, std::size_t i) {
  return i / 8 < flags.size() && (flags[i / 8] >> (i % 8) & 1) != 0;
}

void AppendName(std::string& list, const std::string& name) {
  if (!list.empty()) list += ';';
  list += name;
}

}  // namespace

// Selects the index by name when number is -1, otherwise by position, and then name is ignored.
// Both ways are validated before currentIndex_ changes, so a failed call leaves the current index
// as it was.
void TUlvoDataset::OpenIndex(const std::string& name, std::int32_t number) {
  TSessionLock lock(GetSession());
  if (!tableOpen_ || dataManager_ == nullptr) throw rtl::Exception("Error in TUlvoDataSet.OpenIndex - table is not opened.");
  const TTableIndexes& indexes = dataManager_->Indexes();
  const std::int32_t count = indexes.IndexCount();
  if (count == 0) throw rtl::Exception("Error in TUlvoDataSet.OpenIndex - empty index header list.");
  std::int32_t found = number;
  if (number == -1) {
    // Names compare without regard to case, and the loop stops at the first match.
    const std::string wanted = rtl::LowerCase(name);
    for (std::int32_t i = 0; i < count && found < 0; ++i) {
      if (rtl::LowerCase(indexes.Header(i).Name) == wanted) found = i;
    }
    if (found < 0) throw rtl::Exception("Error in TUlvoDataSet.OpenIndex - index \"" + name + "\" not found!");
  } else if (number < 0 || number >= count) {
    throw rtl::Exception("Error in TUlvoDataSet.OpenIndex - index number \"" + std::to_string(number) +
                         "\" not found!");
  }
  currentIndex_ = found;
  indexesReady_ = true;
  // While a record-list update is open the caller does this work itself afterwards, as
  // SetIndexName does. Here the master range is refreshed before the list is rebuilt, and the
  // active record is refreshed before the resync.
  if (Active() && !IsRecordListUpdating()) {
    RefreshMasterRange();
    RebuildRecordList();
    RefreshActiveRecord();
    Resync({});
  }
}

// Returns to index 0 and drops the active range, whose key buffers were laid out for the field
// count of the index current at that time. The list is rebuilt even while the dataset is not
// active; only the record refresh and resync depend on that.
void TUlvoDataset::OpenDefaultIndex() {
  TSessionLock lock(GetSession());
  indexesReady_ = true;
  currentIndex_ = 0;
  rangeActive_ = false;
  RebuildRecordList();
  if (Active() && !IsRecordListUpdating()) {
    RefreshActiveRecord();
    Resync({});
  }
}

// An index is chosen by name or by field list, so setting one clears the other. With the table
// closed the name is only remembered and not checked.
void TUlvoDataset::SetIndexName(const std::string& value) {
  TSessionLock lock(GetSession());
  const std::string previousName = indexName_;
  const std::string previousFields = indexFieldNames_;
  indexName_ = value;
  indexFieldNames_.clear();
  if (!tableOpen_ || dataManager_ == nullptr) return;
  const TTableIndexes& indexes = dataManager_->Indexes();
  // The index asked for is already current: returning here keeps the record list and an active
  // range untouched.
  if (currentIndex_ >= 0 && currentIndex_ < indexes.IndexCount() &&
      rtl::SameText(indexes.Header(currentIndex_).Name, value)) {
    return;
  }
  if (value.empty()) {
    OpenDefaultIndex();
    return;
  }
  // The error is held back instead of leaving the function at once, so that the update begun below
  // is ended and the cursor resynced first. Example: going from "A" to an unknown "B" passes
  // through index 0, fails in OpenIndex, selects "A" again through the nested call and then
  // reports the error for "B".
  std::exception_ptr failure;
  BeginRecordListUpdate();
  try {
    OpenDefaultIndex();
    OpenIndex(value, -1);
  } catch (...) {
    failure = std::current_exception();
    // The caller sees the error of the name asked for, not of the restore.
    try {
      if (!previousName.empty()) {
        SetIndexName(previousName);
      } else {
        SetIndexFieldNames(previousFields);
      }
    } catch (...) {
    }
  }
  EndRecordListUpdate(false);
  // The restore above may run this function nested inside the outer update. The nested call still
  // sees an update in progress and skips this block, so the resync happens once, at the outermost
  // level.
  if (!IsRecordListUpdating() && Active()) {
    UpdateCursorPos();
    RefreshActiveRecord();
    Resync({});
  }
  if (failure) std::rethrow_exception(failure);
}

// The default index is opened before the search, so an empty value ends on index 0, and index 0 is
// also current when no index fits and the exception is thrown.
void TUlvoDataset::SetIndexFieldNames(const std::string& value) {
  indexFieldNames_ = value;
  indexName_.clear();
  if (!tableOpen_ || dataManager_ == nullptr) return;
  OpenDefaultIndex();
  if (value.empty()) return;
  const std::int32_t number = FindIndexForFields(value, "*", true);
  if (number < 0) throw rtl::Exception("Index for fields \"" + value + "\" does not exist.");
  OpenIndex("", number);
}

// Returns null for a position outside the current index. A negative field number in the index
// header stands for the record id, which is looked up by its column name.
ds::TField* TUlvoDataset::FindIndexField(std::int32_t i) {
  if (i < 0 || i >= CurrentIndexFieldCount()) return nullptr;
  const std::int32_t fieldNo = dataManager_->Indexes().Header(currentIndex_).Fields[static_cast<std::size_t>(i)];
  if (fieldNo < 0) return FindField(dataManager_->TableHeader().RecordIdName);
  return Fields().FieldByNumber(fieldNo + 1);
}

ds::TField* TUlvoDataset::GetIndexField(std::int32_t i) {
  TSessionLock lock(GetSession());
  // Checked here as well because FindIndexField answers null both for a bad position and for a
  // missing field, and the two get different errors.
  if (i < 0 || i >= CurrentIndexFieldCount()) {
    throw rtl::Exception("Error in TUlvoDataSet.GetIndexField - invalid index, index = " + std::to_string(i) + ".");
  }
  ds::TField* field = FindIndexField(i);
  const std::int32_t fieldNo = dataManager_->Indexes().Header(currentIndex_).Fields[static_cast<std::size_t>(i)];
  // The record-id column may have no dataset field; any other field must.
  if (field == nullptr && fieldNo >= 0) {
    throw rtl::Exception("Error in TUlvoDataSet.GetIndexField - no such field, FieldNo = " + std::to_string(fieldNo) +
                         ".");
  }
  return field;
}

void TUlvoDataset::SetIndexDefs(const ds::TIndexDefs& value) {
  // Assigning the list to itself must stop here, since Clear would empty the source before it is
  // copied.
  if (&value == &IndexDefs()) return;
  IndexDefs().Clear();
  for (int i = 0; i < value.Count(); ++i) {
    const ds::TIndexDef& def = value[i];
    ds::TIndexDef& copy = IndexDefs().Add(def.Name, def.Fields, def.Options);
    // Add takes only name, fields and options, so the per-field lists are copied separately.
    copy.CaseInsFields = def.CaseInsFields;
    copy.DescFields = def.DescFields;
  }
}

// A closed dataset answers with the stored setting; an open one derives the answer from the names
// of the table's indexes.
bool TUlvoDataset::GetAutoIndexes() {
  if (!Active()) return autoIndexes_;
  TSessionLock lock(GetSession());
  IndexDefs().Updated = false;
  IndexDefs().Update();
  // Index 0 ("@" + the record-id column) always exists.
  int automatic = 0;
  for (int i = 0; i < IndexDefs().Count(); ++i) {
    if (!IndexDefs()[i].Name.empty() && IndexDefs()[i].Name.front() == '@') ++automatic;
  }
  // Index 0 counts as one, so a table with only that index gives 1 and false; one more name
  // starting with "@" gives 2 and true.
  return automatic > 1;
}

// The test and the build run under one data manager lock, and an index that is already built is
// left alone.
void TUlvoDataset::PrepareIndex(std::int32_t indexNo) {
  if (dataManager_ == nullptr) return;
  TDataManagerLock hold(*dataManager_);
  TTableIndexes& indexes = dataManager_->Indexes();
  if (!indexes.Built(indexNo)) indexes.PrepareIndex(indexNo, 1);
}

// Answers 0 until an index is ready, which makes every position out of range for FindIndexField
// and GetIndexField before they touch the index header. InitKeyBuffer takes its field count from
// here.
std::int32_t TUlvoDataset::CurrentIndexFieldCount() const {
  if (!indexesReady_ || dataManager_ == nullptr) return 0;
  return static_cast<std::int32_t>(dataManager_->Indexes().Header(currentIndex_).Fields.size());
}

bool TUlvoDataset::GetIsIndexField(ds::TField& field) {
  TSessionLock lock(GetSession());
  if (field.FieldNo() <= 0 || dataManager_ == nullptr || !indexesReady_) return false;
  std::int32_t storageNo = field.FieldNo() - 1;
  // Under a projection the column position is translated to the storage number. With fieldMap_ {4,
  // -1}, FieldNo 1 becomes 4 and FieldNo 2 becomes -1, the record id.
  if (fieldMapActive_ && storageNo < static_cast<std::int32_t>(fieldMap_.size())) {
    storageNo = fieldMap_[static_cast<std::size_t>(storageNo)];
  }
  // The record-id column: -1 in index headers, the field count on this side.
  if (storageNo >= static_cast<std::int32_t>(dataManager_->FieldHeaders().size())) storageNo = -1;
  for (const std::int32_t f : dataManager_->Indexes().Header(currentIndex_).Fields) {
    if (f == storageNo || (f < 0 && storageNo < 0)) return true;
  }
  return false;
}

// Refills two lists from the index headers: IndexDefs with every index, and storedIndexDefs_
// without those whose names start with "@" or "$".
void TUlvoDataset::FillIndexDefs() {
  TSessionLock lock(GetSession());
  IndexDefs().Clear();
  storedIndexDefs_.Clear();
  // The hold has to be in place before the next line, which dereferences dataManager_.
  TTableHold hold(*this);
  const TUlvoDataManager& dm = *dataManager_;
  const TTableHeader& table = dm.TableHeader();
  const auto& fields = dm.FieldHeaders();
  const TTableIndexes& indexes = dm.Indexes();
  for (std::int32_t i = 0; i < indexes.IndexCount(); ++i) {
    const IndexHeaderType& h = indexes.Header(i);
    ds::TIndexOptions options;
    if (h.CaseInsensitiveAll != 0) options.Include(ds::ixCaseInsensitive);
    if (h.DescendingAll != 0) options.Include(ds::ixDescending);
    if ((h.Options & ixPrimary) != 0) options.Include(ds::ixPrimary);
    const bool idFirst = !h.Fields.empty() && h.Fields.front() < 0;
    // A unique index that starts with the record id is reported as unique only in the
    // auto-increment mode; any other unique index always is.
    if ((h.Options & ixUnique) != 0 && (table.RecordIdMode == kRecordIdAutoInc || !idFirst)) {
      options.Include(ds::ixUnique);
    }
    std::string names, caseIns, desc;
    for (std::size_t k = 0; k < h.Fields.size(); ++k) {
      const std::int32_t f = h.Fields[k];
      // The record id goes into the field list only; the continue keeps it out of the
      // case-insensitive and descending lists.
      if (f < 0 || f >= static_cast<std::int32_t>(fields.size())) {
        AppendName(names, table.RecordIdName);
        continue;
      }
      const std::string& name = fields[static_cast<std::size_t>(f)].Name;
      AppendName(names, name);
      if (FlagBit(h.CaseFlags, k)) AppendName(caseIns, name);
      // The stored bit means ascending, so a clear bit marks a descending field. For fields A;B;C
      // with flag byte 5 (bits 0 and 2 set), desc becomes "B".
      if (!FlagBit(h.AscendingFlags, k)) AppendName(desc, name);
    }
    ds::TIndexDef& def = IndexDefs().Add(h.Name, names, options);
    def.CaseInsFields = caseIns;
    def.DescFields = desc;
    if (!h.Name.empty() && h.Name.front() != '@' && h.Name.front() != '$') {
      ds::TIndexDef& stored = storedIndexDefs_.Add(h.Name, names, options);
      stored.CaseInsFields = caseIns;
      stored.DescFields = desc;
    }
  }
  IndexDefs().Updated = true;
}

void TUlvoDataset::UpdateIndexDefs() {
  TSessionLock lock(GetSession());
  TTableHold hold(*this);
  updateIndexDefsOnOpen_ = true;
  FillIndexDefs();
}

bool TUlvoDataset::TableFileExists(TUlvoDatabaseManager* manager) {
  if (manager == nullptr) return false;
  const std::string file = tableName_ + ".dat";
  // The memory lookup is used only for an in-memory table without a database file name; a file
  // name takes precedence over the in-memory flag.
  if (!inMemory_ || !databaseFileName_.empty()) return manager->FileExists(file, 0);
  return manager->FileExists(file, fsmMemory);
}

// Asks the matching database component if the session has one, otherwise a temporary one. A
// database opened only for this question is closed again on success and on failure, while one
// already connected stays connected.
bool TUlvoDataset::GetExists() {
  if (Active()) return true;
  TUlvoSession& session = GetSession();
  TSessionLock lock(session);
  if (TUlvoDatabase* database = session.FindDatabase(databaseName_, databaseFileName_)) {
    if (database->Connected()) return TableFileExists(database->Handle());
    if (!database->Exists()) return false;
    database->Open();
    bool exists = false;
    try {
      exists = TableFileExists(database->Handle());
    } catch (...) {
      database->Close();
      throw;
    }
    database->Close();
    return exists;
  }
  // No database component: a temporary one on the same file or folder.
  auto temporary = std::make_unique<TUlvoDatabase>(nullptr);
  temporary->SetDatabaseName(RandomName("temp"));
  // A database name that is a path serves as the folder, but only when no database file name is
  // given.
  if (databaseFileName_.empty() && !databaseName_.empty() && IsPathName(databaseName_)) {
    temporary->SetFolder(databaseName_);
  } else {
    temporary->SetDatabaseFileName(databaseFileName_);
  }
  temporary->SetKeepConnection(true);
  if (!temporary->Exists()) return false;
  temporary->Open();
  bool exists = false;
  try {
    exists = TableFileExists(temporary->Handle());
  } catch (...) {
    temporary->Close();
    throw;
  }
  temporary->Close();
  return exists;
}

}  // namespace db
