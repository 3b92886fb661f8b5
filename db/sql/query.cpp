// The query component: SQL text and parameters, the master link, ExecSQL
// and the cursor steps.
#include "db/sql/query.h"

#include <utility>

#include "db/sql/expr/expression.h"
#include "db/sql/ops/ao.h"
#include "db/sql/ops/sql_row_filter.h"
#include "db/sql/stmt/script_processor.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"

namespace db {

// --- TUlvoQueryDataLink ------------------------------------------------------

ds::TDataSet* TUlvoQueryDataLink::GetDetailDataSet() { return &query_; }

// Runs when the master opens and when it closes. MasterChanged reopens only on an active master,
// so a master that is no longer active leaves the query open on its last rows.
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

// Closing here, while the object is still a TUlvoQuery, lets Close reach this class's
// InternalClose; from the base destructor the override would no longer be called. The link is cut
// afterwards, when its notifications find an inactive query and do nothing.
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

// Drops what was derived from the old text: the cursor, the statement set, the cached tokens and
// Data. Because statement_ goes too, SetStatement has to follow SetSQL, as in MakeSubQuery.
void TUlvoQuery::SQLChanged() {
  Close();
  statement_.reset();
  tokenized_.reset();
  data_.clear();
  if (paramCheck_) {
    ds::TParams fresh;
    // The old values are copied by name before params_ is replaced: going from :a, :b to :b, :c
    // keeps b's value, drops a and adds c without one.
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

// The two lists need not run parallel. With parameters a and b, both in the master but only b in
// the query, masterFields gets a and b while detailFields gets just b.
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
    // A parameter the caller has bound keeps its value, so it takes precedence over the master's
    // field of the same name.
    if (param.Bound) continue;
    param.AssignField(master->FieldByName(param.Name));
    param.Bound = false;  // the next run takes the master's value again
  }
}

// The reopen passes through InternalOpen, whose SetMasterParams fetches the new master values.
// Controls are enabled again on both paths to keep the disable count balanced.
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

// Picks the token source in order: the statement set, the cached tokens, then the text. The cache
// is filled without parameters, so values that change between runs never end up in it.
std::unique_ptr<TSQLScriptProcessor> TUlvoQuery::MakeProcessor() {
  if (statement_) return std::make_unique<TSQLScriptProcessor>(std::make_unique<TUlvoLexer>(*statement_, sql_.Text()));
  if (!tokenized_) {
    std::string text = sql_.Text();
    try {
      const TUlvoLexer plain(text, nullptr);
      std::vector<TSQLCommand> commands;
      for (std::int32_t i = 0; i < plain.CommandCount(); ++i) commands.push_back(plain.Command(i));
      // Stored only after every command was copied; a text that fails leaves the cache empty and
      // is tokenized again on the next run.
      tokenized_.emplace(std::move(text), std::move(commands));
    } catch (const std::exception&) {
      // Tokenizing with the parameters raises the error a reader sees first.
      return std::make_unique<TSQLScriptProcessor>(text, &params_);
    }
  }
  return std::make_unique<TSQLScriptProcessor>(
      std::make_unique<TUlvoLexer>(tokenized_->second, tokenized_->first, &params_));
}

std::unique_ptr<TUlvoDataset> TUlvoQuery::MakeSubQuery(const TSQLCommand& statement, const std::string& sqlText) {
  auto query = std::make_unique<TUlvoQuery>(nullptr);
  query->SetParamCheck(false);
  rtl::TStringList lines;
  lines.Add(sqlText);
  query->SetSQL(lines);
  query->SetStatement(statement);
  return query;
}

void TUlvoQuery::ExecSQL() {
  SetDBFlag(2, true);
  try {
    SetMasterParams();
    // The processor is a temporary that dies with this statement, so an open cursor's processor_
    // stays untouched.
    MakeProcessor()->Execute(*this);
  } catch (...) {
    SetDBFlag(2, false);
    throw;
  }
  SetDBFlag(2, false);
}

void TUlvoQuery::InternalOpen() {
  // processor_ marks the open state, which is why every failure below must reset it: a leftover
  // one would make the next open return here without a cursor.
  if (processor_) return;
  SetDeleteOnClose(false);
  SetMasterParams();
  processor_ = MakeProcessor();
  // The query attaches to the result table's database (and, for a protected
  // base table, its password) while it opens and keeps its own settings for
  // the next run.
  struct TRestore {
    TUlvoQuery& query;
    std::string databaseName = query.DatabaseName();
    std::string databaseFileName = query.DatabaseFileName();
    bool inMemory = query.InMemory();
    std::string password = query.Password();
    ~TRestore() {
      query.SetPassword(password);
      query.SetDatabaseName(databaseName);
      query.SetDatabaseFileName(databaseFileName);
      query.SetInMemory(inMemory);
    }
  };
  BeginRecordListUpdate();
  try {
    processor_->Execute(*this);
    TUlvoDataset* result = processor_->GetResultTable();
    if (result == nullptr) throw UTblException(1088, Name());
    // Must be created before the setters below, since its initialisers read the query's own
    // settings. It puts them back when the try block ends, or before the handler runs on an
    // exception.
    TRestore restore{*this};
    SetDatabaseName(result->DatabaseName());
    SetDatabaseFileName(result->DatabaseFileName());
    SetInMemory(result->InMemory());
    SetPassword(result->Password());
    SetTableName(result->TableName());
    SetDeleteOnClose(result->DeleteOnClose());

    TUlvoAO& root = *processor_->GetCursor();
    if (root.IsBaseTable && root.Filter && !root.Filter->IsEmpty()) {
      // rowFilter_ owns the filter and the dataset gets a bare pointer, so the pointer is cleared
      // before the filter is freed, here on failure and in InternalClose.
      rowFilter_ = std::make_unique<TSqlRowFilter>(root.Filter);
      SetFilterExpression(rowFilter_.get());
    }
    if (root.WindowOnResult()) SetRowLimit(root.StartRow, root.RowLimit);
    SetIndexName(result->IndexName());
    SetDistinctFields(result->DistinctFields());
    // RequestLive alone is not enough: with it set, a cursor on a materialised result still opens
    // read-only.
    SetReadOnly(!(requestLive_ && root.IsBaseTable));

    // A projection of the result table (a table node's select list).
    rtl::TStringList names;
    rtl::TStringList displayNames;
    // Builds two parallel lists, storage names and the names shown for them. A map of 2, -1 yields
    // the third stored field, then the record id, as a negative entry stands for the latter.
    if (result->FieldMapActive()) {
      const TUlvoDataManager& storage = *result->DataManager();
      for (std::size_t i = 0; i < result->FieldMap().size(); ++i) {
        const std::int32_t n = result->FieldMap()[i];
        names.Add(n < 0 ? storage.TableHeader().RecordIdName : storage.FieldHeaders()[static_cast<std::size_t>(n)].Name);
        displayNames.Add(result->FieldDefs()[static_cast<int>(i)].Name);
      }
    }
    SetDBFlag(0, false);
    SetDBFlag(0, true);
    try {
      if (names.Count() > 0) {
        InternalOpenProjected(names, displayNames);
      } else {
        TUlvoDataset::InternalOpen();
      }
    } catch (...) {
      // The base version is called on purpose: it undoes the partial open but leaves the filter
      // and processor to the outer handler.
      TUlvoDataset::InternalClose();
      throw;
    }
    EndRecordListUpdate(true);
  } catch (...) {
    // The check avoids ending the update a second time when the failure came after it had already
    // ended.
    if (IsRecordListUpdating()) EndRecordListUpdate(false);
    SetFilterExpression(nullptr);
    rowFilter_.reset();
    processor_.reset();
    throw;
  }
}

void TUlvoQuery::InternalClose() {
  SetFilterExpression(nullptr);
  rowFilter_.reset();
  // The query leaves the result table before the statement's own component
  // does: its InMemory is its own again, and the table's last dataset
  // decides where the table is written on close.
  TUlvoDataset::InternalClose();
  processor_.reset();
  // The flag is the query's own copy, taken from the result at open, so it can still be read after
  // the processor is gone.
  if (DeleteOnClose()) DeleteTemporaryTable();
}

}  // namespace db
