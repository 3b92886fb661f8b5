// The master-detail link: TUlvoMasterDataLink's reactions to the master's
// data events, and the detail side on TUlvoDataset — the master source and
// fields, the master range and the key values of a new detail record.
//
// The master range is a condition of the filter language, one comparison
// per master field joined with "and":
//
//   ([Auftragsnr] = '4711') and ([AuftragSuffix] IS NULL)
//
// compiled into the detail's RangeParser with whole-value comparison, so a
// master value 47 never selects 4711. The detail field of the i-th master
// field is the i-th field of the detail's current index. Values are written
// so that the filter language reads back exactly the master's value: texts
// quoted with embedded quotes doubled, floating-point numbers in plain
// decimal notation with the program's decimal separator and the shortest
// digits that give the same double. The range only applies while
// IsMasterLinkActive holds; while it does not (too few index fields, types
// that cannot be compared), the master's moves leave the range alone and a
// new detail record takes no key values.
#include <algorithm>
#include <array>
#include <charconv>
#include <cmath>
#include <string>

#include "db/access/master_link.h"
#include "db/access/session.h"
#include "db/access/table_hold.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/search/search_operation.h"
#include "db/storage/values/typed_value.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace db {

namespace {

// A double in plain decimal notation: the shortest digits that read back as
// the same value, never an exponent (the filter language reads none).
std::string PlainDecimal(double value) {
  if (!std::isfinite(value)) return rtl::FloatToStr(value);
  // The widest fixed form of a double: 309 integer digits, or "0." and 1074
  // decimals with a sign.
  std::array<char, 1100> buffer{};
  const auto result = std::to_chars(buffer.data(), buffer.data() + buffer.size(), value, std::chars_format::fixed);
  std::string text(buffer.data(), result.ptr);
  const char separator = rtl::GlobalFormatSettings().DecimalSeparator;
  std::replace(text.begin(), text.end(), '.', separator);
  return text;
}

// The master value as the filter language reads it for a detail field of type detailType.
std::string MasterValueText(const ds::TField& master, ds::TFieldType detailType) {
  std::string text;
  switch (master.DataType()) {
    case ds::ftFloat:
    case ds::ftCurrency:
    case ds::ftBCD:
      if (!master.IsNull()) text = PlainDecimal(master.AsFloat());
      break;
    default:
      text = master.AsString();
      break;
  }
  switch (detailType) {
    case ds::ftString:
    case ds::ftWideString:
    case ds::ftDateTime:
    case ds::ftDate:
    case ds::ftTime: {
      std::string quoted = "'";
      for (const char c : text) {
        quoted += c;
        if (c == '\'') quoted += '\'';
      }
      return quoted + "'";
    }
    default:
      return text;
  }
}

bool IsNumericField(ds::TFieldType type) { return IsNumericType(static_cast<TFieldType>(type)); }

}  // namespace

// --- TUlvoMasterDataLink ---------------------------------------------------------------

void TUlvoMasterDataLink::SetFieldNames(const std::string& value) {
  if (value == fieldNames_) return;
  fieldNames_ = value;
  ActiveChanged();
}

void TUlvoMasterDataLink::ActiveChanged() {
  fields_.clear();
  if (Active() && DataSet() != nullptr) {
    try {
      fields_ = DataSet()->GetFieldList(fieldNames_);
    } catch (...) {
      // A name the master lacks: no fields, and an active detail shows
      // every record again before the error goes on.
      if (detail_.Active() && OnMasterDisable) OnMasterDisable(*this);
      throw;
    }
  }
  if (!detail_.Active()) return;
  if (Active() && !fields_.empty()) {
    if (OnMasterChange) OnMasterChange(*this);
  } else if (OnMasterDisable) {
    OnMasterDisable(*this);
  }
}

void TUlvoMasterDataLink::CheckBrowseMode() {
  if (detail_.Active()) detail_.CheckBrowseMode();
}

void TUlvoMasterDataLink::RecordChanged(ds::TField* field) {
  if (DataSource() == nullptr || DataSource()->State() == ds::dsSetKey) return;
  if (!detail_.Active() || fields_.empty() || !OnMasterChange) return;
  if (field != nullptr && std::find(fields_.begin(), fields_.end(), field) == fields_.end()) return;
  OnMasterChange(*this);
}

// --- The detail side -----------------------------------------------------------------

std::unique_ptr<TUlvoMasterDataLink> TUlvoDataset::MakeMasterLink() {
  auto link = std::make_unique<TUlvoMasterDataLink>(*this);
  link->OnMasterChange = [this](TUlvoMasterDataLink& l) { MasterChanged(l); };
  link->OnMasterDisable = [this](TUlvoMasterDataLink& l) { MasterDisabled(l); };
  return link;
}

ds::TDataSource* TUlvoDataset::GetMasterSource() { return masterLink_->DataSource(); }

void TUlvoDataset::SetMasterSource(ds::TDataSource* value) {
  if (value != nullptr && IsLinkedTo(value)) throw rtl::Exception("TUlvoDataSet.SetDataSource - Invalid DataSource");
  masterLink_->SetDataSource(value);
}

bool TUlvoDataset::IsMasterLinkActive() {
  const std::vector<ds::TField*>& masters = masterLink_->Fields();
  if (!masterLink_->Active() || masters.empty()) return false;
  if (CurrentIndexFieldCount() < static_cast<std::int32_t>(masters.size())) return false;
  for (std::size_t i = 0; i < masters.size(); ++i) {
    const ds::TField* detail = FindIndexField(static_cast<std::int32_t>(i));
    if (detail == nullptr) return false;
    const ds::TFieldType a = masters[i]->DataType();
    const ds::TFieldType b = detail->DataType();
    if (a != b && IsNumericField(a) != IsNumericField(b)) return false;
  }
  return true;
}

void TUlvoDataset::PrepareMasterRange(const std::vector<ds::TField*>& fields) {
  TSessionLock lock(GetSession());
  TTableHold hold(*this);
  if (CurrentIndexFieldCount() == 0) return;
  const IndexHeaderType& index = dataManager_->Indexes().Header(currentIndex_);
  std::string text;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    const ds::TField& master = *fields[i];
    const ds::TField* detail = GetIndexField(static_cast<std::int32_t>(i));
    // The name the table knows the field by (a record-id column the dataset
    // does not show has no dataset field).
    const std::int32_t fieldNo = index.Fields[i];
    const std::string& name =
        fieldNo < 0 ? dataManager_->TableHeader().RecordIdName : dataManager_->FieldHeaders()[static_cast<std::size_t>(fieldNo)].Name;
    const std::string value = MasterValueText(master, detail != nullptr ? detail->DataType() : ds::ftAutoInc);
    if (i > 0) text += " and ";
    if (!master.IsNull() && !value.empty() && value != "''") {
      text += "([" + name + "] = " + value + ")";
    } else {
      text += "([" + name + (i == 0 ? "] IS NULL )" : "] IS NULL)");
    }
  }
  TSearchParser& parser = RangeParser();
  parser.SetOptions(kSearchNoPartialCompare);
  parser.Prepare(text);
}

void TUlvoDataset::MasterChanged(TUlvoMasterDataLink& link) {
  TSessionLock lock(GetSession());
  if (Active()) {
    // A pending detail edit is posted before its buffer is read again.
    CheckBrowseMode();
    DoBeforeScroll();
  }
  if (IsMasterLinkActive()) PrepareMasterRange(link.Fields());
  if (tableOpen_ && Active()) {
    RefreshActiveRecord();
    Refresh();
    DoAfterScroll();
  }
}

void TUlvoDataset::MasterDisabled(TUlvoMasterDataLink&) {
  TSessionLock lock(GetSession());
  if (Active()) CheckBrowseMode();
  if (tableOpen_) RebuildRecordList();
  if (Active()) {
    RefreshActiveRecord();
    Refresh();
  }
}

void TUlvoDataset::RefreshMasterRange() {
  TSessionLock lock(GetSession());
  if (!masterLink_->Active() || masterLink_->Fields().empty()) return;
  if (Active()) DoBeforeScroll();
  if (ds::TDataSet* master = masterLink_->DataSet()) master->Refresh();
  if (IsMasterLinkActive()) PrepareMasterRange(masterLink_->Fields());
  RebuildRecordList();
  if (Active()) {
    RefreshActiveRecord();
    Refresh();
    DoAfterScroll();
  }
}

void TUlvoDataset::CopyMasterValue(ds::TField& master, ds::TField& detail) {
  if (detail.DataType() != ds::ftLargeint) {
    detail.Assign(master);
  } else if (master.IsNull()) {
    detail.Clear();
  } else {
    detail.SetAsLargeInt(master.AsLargeInt());
  }
}

void TUlvoDataset::DoOnNewRecord() {
  if (IsMasterLinkActive()) {
    const std::vector<ds::TField*>& masters = masterLink_->Fields();
    for (std::size_t i = 0; i < masters.size(); ++i) {
      CopyMasterValue(*masters[i], *FindIndexField(static_cast<std::int32_t>(i)));
    }
  }
  ds::TDataSet::DoOnNewRecord();
}

}  // namespace db
