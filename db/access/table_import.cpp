// Import of TUlvoDataset: the table is replaced by the structure and the
// rows of any other dataset. Source types map to the engine's creatable
// types (a type without one is left out and logged); rows are posted
// through this dataset one by one, so a row that fails is logged and the
// import goes on. The Log texts are returned, never raised, except that a
// source with no usable field at all cannot make a table.
//
// Into an existing table the import is made under a temporary name and
// swapped in under the table's maintenance marker (table_swap.h), so a stop
// leaves the old rows or the imported ones, never fewer.
//
// A BLOB field whose first source record holds a graphic is created as a
// Graphic field at once (the detection looks at the source before the
// table is made), which gives the table the same header as changing the
// type afterwards.
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "dataset/data_link.h"
#include "dataset/stream.h"
#include "db/access/database_manager.h"
#include "db/access/engine_routines.h"
#include "db/access/registries.h"
#include "db/access/save_batch.h"
#include "db/access/session.h"
#include "db/access/table_maintenance_support.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/table/table_swap.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {

constexpr std::size_t kMaxImportFieldName = 253;
constexpr const char* kCrLf = "\r\n";

bool IsBlobType(int type) { return type >= ftBlob && type <= ftFmtMemo; }

// The created type and size of a source field, or false when the engine
// has no type for it. Codes 19-21 (OLE and typed BLOB) and 23 (fixed
// char) have no framework enumerator; they are compared as numbers.
bool MapImportType(int type, int size, int& created, int& createdSize) {
  createdSize = 0;
  switch (type) {
    case 1:
    case 23: created = ftString; createdSize = size; return true;
    case 2: case 3: case 4: case 5: case 25: created = type; return true;
    case 8: created = ftFloat; return true;
    case 9: case 10: case 11: created = type; return true;
    case 14: created = ftAutoInc; return true;
    case 15: case 16: case 17: case 18: created = type; return true;
    case 19: case 20: case 21: created = ftBlob; return true;
    case 24: created = ftWideString; createdSize = size; return true;
    default: break;
  }
  if (type >= 0 && type <= 255 && TUlvoDataset::IsSupportedFieldType(static_cast<std::uint8_t>(type))) {
    created = type;
    createdSize = size;
    return true;
  }
  return false;
}

void CopyStream(ds::TDataSet& from, ds::TField& source, ds::TDataSet& to, ds::TField& target) {
  std::unique_ptr<ds::TStream> in = from.CreateBlobStream(source, ds::bmRead);
  std::unique_ptr<ds::TStream> out = to.CreateBlobStream(target, ds::bmWrite);
  if (!in || !out) return;
  const std::string bytes = ds::ReadWholeStream(*in);
  out->SetSize(0);
  out->Write(bytes.data(), static_cast<std::int64_t>(bytes.size()));
}

}  // namespace

bool TUlvoDataset::InternalImportTable(ds::TDataSource* source, const ds::TIndexDefs* indexDefs, std::string& log) {
  TSessionLock lock(GetSession());
  if (Active()) throw rtl::Exception("Error in TUlvoDataset.InternalImportTable - table is opened.");
  dataManager_.reset();
  TDBFlagHold flag(*this, kDBFlagMaintenance);
  {
    TDataManagerRelease release(dataManager_);
    dataManager_ = dnGetDataManager(tableName_, databaseManager_);
    if (dataManager_->GetDatasetCount() > 0) {
      throw rtl::Exception("TUlvoDataSet.InternalImportTable - Table is busy, table " + tableName_);
    }
  }

  log.clear();
  bool result = true;
  if (source == nullptr) throw rtl::Exception("Error in TUlvoDataset.ImportTable - dataSource 0 pointer.");
  ds::TDataSet* from = source->DataSet();
  if (from == nullptr) throw rtl::Exception("Error in TUlvoDataset.ImportTable - dataSet 0 pointer.");

  Close();
  FieldDefs().Clear();
  IndexDefs().Clear();
  std::vector<std::string> skipped;
  std::string autoIncName;

  // Field definitions by the type table.
  const ds::TFieldDefs& sourceDefs = from->FieldDefs();
  for (int i = 0; i < sourceDefs.Count(); ++i) {
    const ds::TFieldDef& def = sourceDefs[i];
    std::string name = def.Name;
    if (name.size() > kMaxImportFieldName) {
      name.resize(kMaxImportFieldName);
      result = false;
      log += "Field name longer than " + std::to_string(kMaxImportFieldName) +
             " chars is not supported! FieldName = " + name + " is truncated." + kCrLf;
    }
    int created = 0, size = 0;
    if (!MapImportType(static_cast<int>(def.DataType), def.Size, created, size)) {
      skipped.push_back(name);
      result = false;
      log += "Field type not supported! FieldName = " + name + ". Field skipped." + kCrLf;
      continue;
    }
    if (created == ftAutoInc) autoIncName = def.Name;
    FieldDefs().Add(name, static_cast<ds::TFieldType>(created), size, def.Required);
  }
  if (FieldDefs().Count() == 0) {
    log += std::string("All fields in table were skipped, so table is also skipped.") + kCrLf;
    throw rtl::Exception("Cannot create table without fields");
  }

  if (indexDefs != nullptr) {
    for (int i = 0; i < indexDefs->Count(); ++i) {
      const ds::TIndexDef& def = (*indexDefs)[i];
      if (def.Name.empty()) continue;
      const std::string fields = rtl::UpperCase(def.Fields);
      bool usesSkipped = false;
      for (const std::string& name : skipped) {
        if (fields.find(rtl::UpperCase(name)) != std::string::npos) usesSkipped = true;
      }
      if (usesSkipped) {
        log += "Index contains skipped field! IndexName = " + def.Name + ". Index skipped." + kCrLf;
        continue;
      }
      ds::TIndexOptions options;
      for (const ds::TIndexOption o : {ds::ixPrimary, ds::ixUnique, ds::ixDescending, ds::ixCaseInsensitive}) {
        if (def.Options.Contains(o)) options.Include(o);
      }
      ds::TIndexDef& copy = IndexDefs().Add(def.Name, def.Fields, options);
      copy.DescFields = def.DescFields;
      copy.CaseInsFields = def.CaseInsFields;
    }
  }

  // A BLOB field holding a graphic in the first source record is a Graphic field.
  if (from->Active() && !from->IsEmpty()) {
    from->First();
    std::vector<std::pair<std::string, int>> graphic;
    for (ds::TField* field : from->Fields()) {
      const int type = static_cast<int>(field->DataType());
      if (type < ftBlob || type > 21) continue;
      std::unique_ptr<ds::TStream> stream = from->CreateBlobStream(*field, ds::bmRead);
      if (stream && IsStreamGraphic(*stream)) graphic.emplace_back(field->FieldName(), 0);
    }
    if (!graphic.empty()) {
      std::vector<ds::TFieldDef> defs;
      for (int i = 0; i < FieldDefs().Count(); ++i) defs.push_back(FieldDefs()[i]);
      FieldDefs().Clear();
      for (ds::TFieldDef& def : defs) {
        for (const auto& g : graphic) {
          if (rtl::SameText(g.first, def.Name) && IsBlobType(def.DataType)) def.DataType = ds::ftGraphic;
        }
        FieldDefs().Add(def.Name, def.DataType, def.Size, def.Required);
      }
    }
  }

  // An existing table keeps its rows until the import is swapped in.
  const std::string ownName = tableName_;
  const bool replaces = TableFileExists(databaseManager_);
  const auto dropNew = [&] {
    if (!replaces) return;
    try {
      Close();
      TTableFileSteps(*databaseManager_, GetStoreMode()).DeleteFiles(tableName_);
    } catch (const std::exception& e) {
      NotifyError(e.what());
    }
    tableName_ = ownName;
  };
  if (replaces) tableName_ = TempTableName(ownName);
  try {
    InternalCreateTable();
  } catch (const std::exception&) {
    dropNew();
    log += std::string(kCrLf) + "Table cannot be created!";
    flag.Release();
    return false;
  }
  try {
    Open();
  } catch (const std::exception&) {
    dropNew();
    log += std::string(kCrLf) + "Table cannot be opened!";
    flag.Release();
    return false;
  }

  ProgressProcess = dnppImport;
  double percent = 0;
  const int count = from->RecordCount();
  const double step = 100.0 / (count > 0 ? static_cast<double>(count) : 0.000001);
  from->First();
  TSaveBatch batch(*DataManager());
  while (!from->Eof()) {
    DoProgress(percent);
    try {
      Insert();
      for (ds::TField* sourceField : from->Fields()) {
        if (FieldDefs().IndexOf(sourceField->FieldName()) < 0 || sourceField->IsNull()) continue;
        ds::TField* target = FindField(sourceField->FieldName());
        if (target == nullptr) continue;
        const int sourceType = static_cast<int>(sourceField->DataType());
        switch (static_cast<int>(target->DataType())) {
          case ftString: target->SetAsString(sourceField->AsString()); break;
          case ftSmallint:
          case ftInteger:
          case ftWord: target->SetAsInteger(sourceField->AsInteger()); break;
          // A LargeInt keeps all 64 bits.
          case ftLargeint: target->SetAsLargeInt(sourceField->AsLargeInt()); break;
          case ftBoolean: target->SetAsBoolean(sourceField->AsBoolean()); break;
          case ftFloat:
          case ftCurrency:
          case ftBCD: target->SetAsFloat(sourceField->AsFloat()); break;
          case ftDate:
          case ftTime:
          case ftDateTime: target->SetAsDateTime(sourceField->AsDateTime()); break;
          case ftBytes: target->SetAsVariant(sourceField->AsVariant()); break;
          case ftAutoInc: {
            TAutoIncWrite write(*this);
            target->SetAsInteger(sourceField->AsInteger());
            break;
          }
          case ftBlob:
          case ftMemo:
          case ftGraphic:
          case ftFmtMemo:
            if (IsBlobType(sourceType)) CopyStream(*from, *sourceField, *this, *target);
            break;
          case ftWideString: target->Assign(*sourceField); break;
          default: break;
        }
      }
      if (!autoIncName.empty()) {
        if (ds::TField* id = from->FindField(autoIncName); id != nullptr && !id->IsNull()) {
          SetLastAutoIncValue(id->AsInteger());
        }
      }
      Post();
      batch.RowDone();
    } catch (const std::exception&) {
      result = false;
      log += "Insert records error, record number = !" + std::to_string(from->RecNo()) + kCrLf;
      try {
        Post();
      } catch (const std::exception&) {
        Cancel();
      }
    }
    percent += step;
    from->Next();
  }
  try {
    batch.Finish();
    if (replaces) {
      Close();
      std::string backupName = ownName + "_backup";
      for (std::int32_t n = 0; databaseManager_->FileExists(backupName + ".dat", GetStoreMode()); ++n) {
        backupName = ownName + "_backup" + std::to_string(n);
      }
      const TMaintenanceMarker marker{TMaintenanceStep::Swap, ownName, backupName, tableName_};
      TTableFileSteps steps(*databaseManager_, GetStoreMode());
      steps.WriteMarker(marker);
      tableName_ = ownName;
      steps.Finish(marker);
      Open();
    }
  } catch (...) {
    if (tableName_ != ownName) dropNew();
    throw;
  }
  DoProgress(100);
  flag.Release();
  return result;
}

}  // namespace db
