// Table creation: the field and index definitions of a new table become its
// files. Every name and definition is checked before the first file exists;
// from the first file on, a failure removes the files this call made.
#include <string>
#include <vector>

#include "db/storage/format/table_format.h"
#include "db/storage/table/blob_storage.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/table_journal.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

// Counted in bytes, for field and index names alike. Both error texts below spell the number out,
// so they must change with it.
constexpr std::size_t kMaxDefinitionNameLength = 253;

std::string QuotedName(std::string_view text) { return "\"" + std::string(text) + "\""; }

std::string InvalidNameText(const char* what, std::string_view name) {
  return std::string("Invalid ") + what + " name " + QuotedName(name) + ". " +
         "Make sure that the name doen't contain a period (.)," +
         "bracket ([]) leading or trailing space, or non-printable " + "character such as a carriage return";
}

// Bytes of the field in a record; raises for sizes and types the table cannot hold.
std::int32_t FieldSize(const FieldDef& def) {
  // An empty result stands for a bad size as well as an unknown type, so the type alone picks the
  // text: strings, bytes and wide strings report their size, everything else is unsupported.
  if (const auto size = StoredFieldSize(def.DataType, def.Size)) return *size;
  const char* what = def.DataType == ftString       ? "illegal string size !"
                     : def.DataType == ftBytes      ? "illegal ftBytes size !"
                     : def.DataType == ftWideString ? "illegal wide string size !"
                                                    : "Unsupported DB type!";
  throw rtl::Exception(std::string("Error in TUlvoDataManager.CreateTable - ") + what);
}

}  // namespace

// An empty name passes, so callers that need one must test for it themselves, as CreateTable does.
// Blanks are looked for only at the two ends: "Unit Price" is valid, "Price " is not.
bool TUlvoDataManager::IsValidName(std::string_view name) {
  if (name.find_first_of(".[]") != std::string_view::npos) return false;
  // Without the cast, bytes from 0x80 up would be negative where char is signed and count as
  // blank, refusing names that begin or end with a non-ASCII letter.
  const auto blank = [](char c) { return static_cast<unsigned char>(c) <= ' '; };
  return name.empty() || (!blank(name.front()) && !blank(name.back()));
}

// Leaves the table closed, so it still has to be opened through ConnectDataset. The checks up to
// the file name test change no state; the cache size and headers are replaced only after them.
void TUlvoDataManager::CreateTable(const std::vector<FieldDef>& fieldDefs, const std::vector<IndexDef>& indexDefs,
                                   std::int32_t cacheSizeValue, bool autoIndexes) {
  TDataManagerLock hold(*this);
  for (const FieldDef& f : fieldDefs) {
    if (f.Name.size() > kMaxDefinitionNameLength) {
      throw rtl::Exception("Field name must have <= 253 chars. Please shorten field name " + QuotedName(f.Name));
    }
  }
  for (const IndexDef& i : indexDefs) {
    if (i.Name.size() > kMaxDefinitionNameLength) {
      throw rtl::Exception("Index name must have <= 253 chars. Please shorten index name " + QuotedName(i.Name));
    }
    // IsValidName lets an empty name through, and the index loop further down reads the first
    // character of each name, so empty ones must stop here.
    if (i.Name.empty()) {
      throw rtl::Exception("Index name cannot be not blank. Please set non-blank index name.");
    }
  }
  for (const FieldDef& f : fieldDefs) {
    if (!IsValidName(f.Name)) throw rtl::Exception(InvalidNameText("field", f.Name));
  }
  for (const IndexDef& i : indexDefs) {
    if (!IsValidName(i.Name)) throw rtl::Exception(InvalidNameText("index", i.Name));
  }
  if (active_) throw rtl::Exception("Error in TUlvoDataManager.CreateTable - table is open.");
  // The table name becomes the start of each file name, so it is checked before any is built from
  // it.
  if (!IsPlainFileName(tableName_)) throw rtl::EFCreateError("Cannot create file \"" + tableName_ + ".dat\"");

  cacheSize = cacheSizeValue;
  InitTableHeader();
  TTableHeader& table = headers_.Table;

  // The first AutoInc field is the record-id column; otherwise a hidden one
  // under a name no field has.
  std::size_t idField = fieldDefs.size();
  // Without an AutoInc field idField stays at fieldDefs.size(), which is no field's position, so
  // the loop over the fields then skips none.
  for (std::size_t i = 0; i < fieldDefs.size(); ++i) {
    if (fieldDefs[i].DataType == ftAutoInc) {
      idField = i;
      break;
    }
  }
  if (idField < fieldDefs.size()) {
    table.RecordIdMode = kRecordIdAutoInc;
    table.RecordIdName = fieldDefs[idField].Name;
  } else {
    // Compares without regard to case, so a random name that differs from a field only in case is
    // drawn again.
    const auto taken = [&](const std::string& name) {
      for (const FieldDef& f : fieldDefs) {
        if (rtl::SameText(f.Name, name)) return true;
      }
      return false;
    };
    do {
      table.RecordIdName = RandomName("id");
    } while (taken(table.RecordIdName));
  }

  std::vector<TFieldHeader> fields;
  for (std::size_t i = 0; i < fieldDefs.size(); ++i) {
    // The record-id column lives in the table header and gets no field header: an AutoInc field
    // followed by two others gives a FieldCount of 2.
    if (i == idField) continue;
    const FieldDef& def = fieldDefs[i];
    if (def.Name.empty()) throw rtl::Exception("TUlvoDataManager.CreateTable - field name is empty.");
    TFieldHeader header;
    header.Name = def.Name;
    // Only the first AutoInc field supplies record ids; a further one is stored as a plain integer
    // field.
    header.FieldType = def.DataType == ftAutoInc ? ftInteger : def.DataType;
    header.Size = FieldSize(def);
    header.Required = def.Required ? 1 : 0;
    fields.push_back(std::move(header));
  }
  table.FieldCount = static_cast<std::int32_t>(fields.size());
  // The geometry and the BLOB flag are both worked out from the local list, so they must come
  // before it is moved into headers_.
  headers_.Geometry = ComputeRecordGeometry(fields, table.Version);
  headers_.HasBLOBs = false;
  for (const TFieldHeader& f : fields) headers_.HasBLOBs = headers_.HasBLOBs || IsBLOBFieldType(f.FieldType);
  headers_.Fields = std::move(fields);

  try {
    // A journal left by an earlier table of this name must not complete the new one.
    if (fileStoreMode_ != fsmMemory && databaseManager_->FileExists(tableName_ + kJournalExt, fileStoreMode_) &&
        !databaseManager_->DeleteFile(tableName_ + kJournalExt, fileStoreMode_)) {
      throw rtl::Exception("Error in TUlvoDataManager.CreateTable - " + tableName_ + kJournalExt +
                           " file cannot be deleted.");
    }
    OpenFiles(true);
    WriteTableHeaders(*datFile_, table, headers_.Fields);
    // Records begin where the headers end, so the length is taken right after writing them and
    // before anything else is added to the file.
    headers_.Geometry.DataStart = datFile_->GetSize();
    if (!HasBLOBs()) {
      // OpenFiles has created all four files, and a table without BLOB fields keeps two. Resetting
      // the references also keeps the failure path from listing files that are already gone.
      for (TFileRef* file : {&bifFile_, &bdfFile_}) {
        databaseManager_->CloseFile(**file);
        file->reset();
      }
      databaseManager_->DeleteFile(tableName_ + ".bif", fileStoreMode_);
      databaseManager_->DeleteFile(tableName_ + ".bdf", fileStoreMode_);
    } else {
      ClearBLOBHeaders();
      SaveBLOBHeaders(true);
    }
    // The index set sees the table through IIndexedTable, whose IsOpen returns this flag, so it is
    // set before the indexes are made.
    active_ = true;
    indexes_.CreateDefaultIndexes(autoIndexes);
    for (const IndexDef& def : indexDefs) {
      // Definitions whose name starts with "@" are passed over without an error.
      if (def.Name.front() == '@') continue;
      // Added unsaved, so that .idx is written once, after the last definition.
      indexes_.AddIndex(def.Name, def.Fields, true, def.CaseInsFields, def.DescFields, def.Options, nullptr);
    }
    TIndexFileAccess access = IndexFileAccess();
    indexes_.SaveIndexes(access);
  } catch (...) {
    // The files still open are the ones this call made: they go again.
    std::vector<std::string> made;
    // The open references tell which files exist, so the names are collected before ReleaseTable
    // closes them.
    if (datFile_) made.push_back(tableName_ + ".dat");
    if (idxFile_) made.push_back(tableName_ + ".idx");
    if (bifFile_) made.push_back(tableName_ + ".bif");
    if (bdfFile_) made.push_back(tableName_ + ".bdf");
    ReleaseTable();
    // The result is ignored: a file that cannot be deleted stays, and the caller still gets the
    // original error.
    for (const std::string& name : made) databaseManager_->DeleteFile(name, fileStoreMode_);
    throw;
  }
  ReleaseTable();
}

}  // namespace db
