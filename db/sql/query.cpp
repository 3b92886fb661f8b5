// The query component: SQL text and parameters, the master link, ExecSQL
// and the cursor steps.
#include "db/sql/query.h"

#include <utility>

#include "db/sql/stmt/script_processor.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

// --- TUlvoQueryDataLink ------------------------------------------------------

ds::TDataSet* TUlvoQueryDataLink::GetDetailDataSet() { return &query_; }

void TUlvoQueryDataLink::ActiveChanged() {
  if (query_.Active()) query_.MasterChanged();
}

void TUlvoQueryDataLink::RecordChanged(ds::TField* field) {
  if (field == nullptr && query_.Active()) query_.MasterChanged();
}

void TUlvoQueryDataLink::CheckBrowseMode() {
  if (query_.Active()) query_.CheckBrowseMode();
}

// --- TUlvoQuery --------------------------------------------------------------

TUlvoQuery::TUlvoQuery(ds::TComponent* owner)
    : TUlvoDataset(owner), dataLink_(std::make_unique<TUlvoQueryDataLink>(*this)) {}

TUlvoQuery::~TUlvoQuery() {
  Close();
  dataLink_->SetDataSource(nullptr);
}

void TUlvoQuery::SetSQL(const rtl::TStringList& lines) {
  if (lines.Text() == sql_.Text()) return;
  Close();
  sql_.Clear();
  sql_.AddStrings(lines);
  SQLChanged();
}

void TUlvoQuery::SQLChanged() {
  Close();
  data_.clear();
  if (paramCheck_) {
    ds::TParams fresh;
    fresh.ParseSQL(sql_.Text(), true);
    fresh.AssignValues(params_);
    params_ = std::move(fresh);
  }
  DataEvent(ds::dePropertyChange);
}

void TUlvoQuery::SetDataSource(ds::TDataSource* source) {
  if (source != nullptr && IsLinkedTo(source)) throw UTblException(1056, Name());
  dataLink_->SetDataSource(source);
}

void TUlvoQuery::GetDetailLinkFields(std::vector<ds::TField*>& masterFields, std::vector<ds::TField*>& detailFields) {
  masterFields.clear();
  detailFields.clear();
  ds::TDataSet* master = dataLink_->DataSet();
  if (master == nullptr) return;
  for (int i = 0; i < params_.Count(); ++i) {
    ds::TField* field = master->FindField(params_[i].Name);
    if (field == nullptr) continue;
    masterFields.push_back(field);
    if (ds::TField* own = FindField(params_[i].Name)) detailFields.push_back(own);
  }
}

void TUlvoQuery::SetMasterParams() {
  ds::TDataSet* master = dataLink_->DataSet();
  if (master == nullptr) return;
  master->FieldDefs().Update();
  for (int i = 0; i < params_.Count(); ++i) {
    ds::TParam& param = params_[i];
    if (param.Bound) continue;
    param.AssignField(master->FieldByName(param.Name));
    param.Bound = false;  // the next run takes the master's value again
  }
}

void TUlvoQuery::MasterChanged() {
  DisableControls();
  try {
    ds::TDataSet* master = dataLink_->DataSet();
    if (master != nullptr && master->Active() && master->State() != ds::dsSetKey) {
      Close();
      Open();
    }
  } catch (...) {
    EnableControls();
    throw;
  }
  EnableControls();
}

void TUlvoQuery::ExecSQL() {
  SetDBFlag(2, true);
  try {
    SetMasterParams();
    TSQLScriptProcessor processor(sql_.Text(), &params_);
    processor.Execute(*this);
  } catch (...) {
    SetDBFlag(2, false);
    throw;
  }
  SetDBFlag(2, false);
}

void TUlvoQuery::InternalOpen() {
  if (processor_) return;
  SetMasterParams();
  processor_ = std::make_unique<TSQLScriptProcessor>(sql_.Text(), &params_);
  BeginRecordListUpdate();
  try {
    processor_->Execute(*this);
    if (processor_->GetResultTable() == nullptr) throw UTblException(1088, Name());
  } catch (...) {
    EndRecordListUpdate(false);
    processor_.reset();
    throw;
  }
}

void TUlvoQuery::InternalClose() {
  processor_.reset();
  SetFilterExpression(nullptr);
  TUlvoDataset::InternalClose();
}

}  // namespace db
