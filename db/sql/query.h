// TUlvoQuery: the engine's SQL dataset. Its SQL text runs through a script
// processor; Open makes the last statement's result its cursor (the base
// table itself for a plain one-table SELECT, else the materialised result
// table), ExecSQL runs statements that yield no rows. Parameters can follow
// a master dataset through DataSource: each move of the master reopens the
// query with the master's values. It also makes the queries of the
// sub-queries in its statements (TSubQueryFactory); such a query runs the
// tokens it is given (SetStatement) and keeps the text only for messages.
//
// Life cycle: closed (no processor) --InternalOpen--> open (processor, its
// last statement, tree and result table alive) --InternalClose--> closed.
// A failed open, Close, a change of the SQL text and every master move
// leave the open state; ExecSQL runs beside it with its own processor.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "dataset/data_link.h"
#include "dataset/params.h"
#include "db/access/ulvo_dataset.h"
#include "db/sql/expr/subquery_nodes.h"
#include "db/sql/lex/token.h"
#include "db/sql/stmt/rows_affected.h"
#include "rtl/string_list.h"

namespace db {

class IRowFilter;
class TSQLScriptProcessor;
class TUlvoQuery;

// The query's link to its master: every change of the master's current
// record reopens an active query.
class TUlvoQueryDataLink : public ds::TDetailDataLink {
 public:
  // A link for `query` (not owned).
  explicit TUlvoQueryDataLink(TUlvoQuery& query) : query_(query) {}

  // The query, so the framework can refuse a circular link.
  ds::TDataSet* GetDetailDataSet() override;

 protected:
  // The master opened or closed: an active query reopens.
  void ActiveChanged() override;
  // The master's record as a whole changed (no field given): an active query reopens.
  void RecordChanged(ds::TField* field) override;
  // An active query posts or cancels its pending edit.
  void CheckBrowseMode() override;

 private:
  TUlvoQuery& query_;
};

class TUlvoQuery : public TUlvoDataset, public TSubQueryFactory, public TRowsAffectedTarget {
 public:
  explicit TUlvoQuery(ds::TComponent* owner = nullptr);
  ~TUlvoQuery() override;
  std::string ClassName() const override { return "TUlvoQuery"; }

  // The SQL text's lines.
  const rtl::TStringList& SQL() const { return sql_; }
  // A text that differs from the current one closes the query, clears Data
  // and, with ParamCheck, rebuilds Params keeping the values of the names
  // that stay; an equal text changes nothing.
  void SetSQL(const rtl::TStringList& lines);

  // The parameters of the SQL text (":name"), filled by the caller or the master.
  ds::TParams& Params() { return params_; }
  // Copies the values of `params` into Params by name.
  void SetParams(const ds::TParams& params) { params_.AssignValues(params); }
  // Params.ParamByName.
  ds::TParam& ParamByName(std::string_view name) { return params_.ParamByName(name); }

  // Whether a change of the SQL text rebuilds Params (default true).
  bool ParamCheck() const { return paramCheck_; }
  void SetParamCheck(bool value) { paramCheck_ = value; }
  // Whether a one-table cursor may edit the base table (default false).
  bool RequestLive() const { return requestLive_; }
  void SetRequestLive(bool value) { requestLive_ = value; }
  // Rows changed by the last UPDATE or DELETE; -1 until one ran.
  std::int32_t RowsAffected() const { return rowsAffected_; }
  void SetRowsAffected(std::int32_t value) override { rowsAffected_ = value; }
  // Rows added by the last INSERT; -1 until one ran (RowsAffected stays).
  std::int32_t RowsInserted() const { return rowsInserted_; }
  void SetRowsInserted(std::int32_t value) override { rowsInserted_ = value; }
  // An opaque byte buffer kept for the form; cleared by every SQL change.
  std::vector<std::uint8_t>& Data() { return data_; }

  // The master's data source; nullptr when none.
  ds::TDataSource* GetMasterSource() override { return dataLink_->DataSource(); }
  ds::TDataSource* DataSource() const { return dataLink_->DataSource(); }
  // A source leading back to the query raises 1056 (prefixed with its name).
  void SetDataSource(ds::TDataSource* source);
  // The master fields named like parameters, and the query's fields of the
  // same names where it has them.
  void GetDetailLinkFields(std::vector<ds::TField*>& masterFields, std::vector<ds::TField*>& detailFields);

  // Runs every statement of the SQL text; opens no cursor.
  void ExecSQL();

  // Runs `statement`'s tokens instead of the SQL text, which stays for
  // messages (a sub-query's; parameters are already in the tokens).
  void SetStatement(TSQLCommand statement) { statement_ = std::move(statement); }
  // A closed query without owner that runs `statement`, its SQL text `sqlText`.
  std::unique_ptr<TUlvoDataset> MakeSubQuery(const TSQLCommand& statement, const std::string& sqlText) override;

  // The master-change step of the data link: reopens an active query.
  void MasterChanged();

  // --- Provider interface (query_provider.cpp) ---
  // ExecSQL.
  void PSExecute() override { ExecSQL(); }
  // The framework's answer, else the index the SQL text's ORDER BY asks for.
  std::unique_ptr<ds::TIndexDef> PSGetDefaultOrder() override;
  ds::TParams* PSGetParams() override { return &params_; }
  // The one table of a plain SELECT in the SQL text, else "".
  std::string PSGetTableName() override;
  // A non-empty text becomes the SQL text.
  void PSSetCommandText(std::string_view text) override;
  // A non-empty list replaces Params; the query closes in any case.
  void PSSetParams(const ds::TParams& params) override;

 protected:
  // Runs the SQL text and opens the last statement's result as the cursor
  // (1088 when it yields none); a failure frees the processor again.
  void InternalOpen() override;
  // Frees the processor with its tree and result tables, drops the SQL
  // filter and deletes a temporary result table.
  void InternalClose() override;

 private:
  // What a change of the SQL text does (closing, Data, Params).
  void SQLChanged();
  // Fills every unbound parameter from the master field of its name.
  void SetMasterParams();
  // The processor of the statement set, else of the SQL text, parsed.
  std::unique_ptr<TSQLScriptProcessor> MakeProcessor();

  std::unique_ptr<TSQLScriptProcessor> processor_;  // the open cursor's; none while closed
  std::unique_ptr<IRowFilter> rowFilter_;           // the WHERE condition of a one-table cursor
  std::vector<std::uint8_t> data_;
  std::unique_ptr<TUlvoQueryDataLink> dataLink_;
  ds::TParams params_;
  std::int32_t rowsAffected_ = -1;
  std::int32_t rowsInserted_ = -1;
  bool requestLive_ = false;
  rtl::TStringList sql_;
  bool paramCheck_ = true;
  std::optional<TSQLCommand> statement_;  // tokens run instead of the SQL text
  // The SQL text and its statements tokenized without parameter values,
  // kept from the first run until the text changes: a rerun copies them and
  // puts the parameters in instead of reading the text again. Only a text
  // that tokenizes without error is kept.
  std::optional<std::pair<std::string, std::vector<TSQLCommand>>> tokenized_;
};

}  // namespace db
