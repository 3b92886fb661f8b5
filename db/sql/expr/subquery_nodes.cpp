// Running sub-queries: opening through the factory, the scalar's one row,
// the IN probe through an index and the EXISTS test.
#include "db/sql/expr/subquery_nodes.h"

#include <utility>
#include <vector>

#include "db/access/database.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/sql/expr/column_source.h"
#include "db/sql/expr/operator_nodes.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

// Runs a SELECT nested in an expression as a query of its own and keeps what later evaluations
// need. OpenQuery finds a factory through the dataset or the bound tree, sets the database and
// session, and opens the query. The scalar and EXISTS nodes then hold one answer behind a done_
// flag, while the IN node keeps its query and probes it on each evaluation. Query is stored only
// after the steps that can fail, so a failed attempt leaves it empty. SubQueryText rebuilds the
// text from the tokens, for example t.[x y] = 'it''s'.
std::string SubQueryText(const TSQLCommand& statement) {
  std::string text;
  bool glued = true;  // no blank before the first token
  for (const TToken& token : statement.Tokens) {
    const bool dot = token.TokenType == tktDot;
    if (!glued && !dot) text += ' ';
    glued = dot;
    if (token.TokenType == tktBracketedString) {
      text += "[" + token.Text + "]";
    } else if (token.TokenType == tktQuotedString) {
      text += '\'';
      for (const char c : token.Text) text += c == '\'' ? std::string("''") : std::string(1, c);
      text += '\'';
    } else {
      text += token.Text;
    }
  }
  return text;
}

// --- scalar ------------------------------------------------------------------

TUTblExprNodeSubQuery::TUTblExprNodeSubQuery(TSQLCommand statement, std::string sqlText)
    : TUTblExprNode(expr_op::None), SQLText(std::move(sqlText)), Statement(std::move(statement)) {}

// Defined here, where the dataset's header is included, because destroying Query needs the
// complete type.
TUTblExprNodeSubQuery::~TUTblExprNodeSubQuery() = default;

// Query, the kept value and Source are not copied: a clone starts unopened, runs its own query and
// has to be bound again before it can be evaluated without a dataset.
void TUTblExprNodeSubQuery::CopySubQuery(TUTblExprNodeSubQuery& copy) const {
  copy.IndentChar = IndentChar;
  copy.Negated = Negated;
}

TExprNodePtr TUTblExprNodeSubQuery::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeSubQuery>(Statement, SQLText);
  CopySubQuery(*copy);
  return copy;
}

void TUTblExprNodeSubQuery::GetSQLText(TColumnSource*, std::string& text) { text = "(" + SQLText + ")"; }

void TUTblExprNodeSubQuery::Bind(TColumnSource* node) {
  Source = node;
  TUTblExprNode::Bind(node);
}

std::unique_ptr<TUlvoDataset> TUTblExprNodeSubQuery::OpenQuery(TUlvoDataset* dataset, std::int32_t nilCode) {
  // A dataset that is itself a factory comes first. For any other dataset the bound tree supplies
  // the factory, but the database and session names below still come from the dataset.
  TSubQueryFactory* factory = dataset != nullptr ? dynamic_cast<TSubQueryFactory*>(dataset) : nullptr;
  if (factory == nullptr && Source != nullptr) factory = Source->SubQueries();
  if (factory == nullptr || (dataset == nullptr && Source == nullptr)) throw UTblException(nilCode, "", {});
  std::unique_ptr<TUlvoDataset> query = factory->MakeSubQuery(Statement, SQLText);
  if (dataset != nullptr) {
    query->SetDatabaseName(dataset->DatabaseName());
    query->SetSessionName(dataset->SessionName());
    query->SetDatabaseFileName(dataset->DatabaseFileName());
    query->SetInMemory(dataset->InMemory());
  } else {
    std::string sessionName;
    std::string databaseName;
    Source->GetDbInfo(sessionName, databaseName);
    query->SetDatabaseName(databaseName);
    query->SetSessionName(sessionName);
    // The tables of the memory store are named by the store, not a database;
    // an in-memory database component holds its tables in memory too.
    const TUlvoDatabase* database = query->GetSession().FindDatabase(databaseName, "");
    query->SetInMemory(rtl::SameText(databaseName, "MEMORY") || (database != nullptr && database->InMemory()));
  }
  // If this raises, the local pointer destroys the query and the node's members are untouched.
  query->Open();
  return query;
}

// The row count must be exactly one. Column 0 is then copied into Value together with its type and
// size, so nothing has to be read from the closed query later.
const TTypedValue& TUTblExprNodeSubQuery::GetValue(TUlvoDataset* dataset) {
  if (done_) return Value;
  std::unique_ptr<TUlvoDataset> query = OpenQuery(dataset, 55);
  const int count = query->RecordCount();
  if (count <= 0) throw UTblException(56, "", {});
  if (count > 1) throw UTblException(57, "", {});
  query->First();
  query->GetVisibleFieldValue(Value, 0, true);
  ds::TField& first = query->Fields()[0];
  type_ = static_cast<TFieldType>(first.DataType());
  size_ = first.Size();
  query->Close();
  Query = std::move(query);
  // Set last, so that an exception in an earlier step leaves the node to run the query again.
  done_ = true;
  return Value;
}

// Without a kept value this runs the query with no dataset, so the node must be bound to a tree by
// then; otherwise OpenQuery raises 55.
TFieldType TUTblExprNodeSubQuery::GetResultType() {
  GetValue(nullptr);
  return type_;
}

std::int32_t TUTblExprNodeSubQuery::GetResultSize() {
  GetValue(nullptr);
  return size_;
}

void TUTblExprNodeSubQuery::DumpTree(std::int32_t level, std::string& text) {
  std::string body;
  GetSQLText(nullptr, body);
  DumpLine(level, body + "  [" + ClassName() + "]", text);
}

// --- IN ------------------------------------------------------------------------

TUTblExprNodeSubQueryIN::TUTblExprNodeSubQueryIN(TSQLCommand statement, std::string sqlText, TExprNodePtr operand,
                                                 bool negated)
    : TUTblExprNodeSubQuery(std::move(statement), std::move(sqlText)) {
  Negated = negated;
  // The raw pointer is taken before the move below empties operand; the child list owns the node
  // from then on.
  Operand = operand.get();
  AddChild(std::move(operand));
}

TExprNodePtr TUTblExprNodeSubQueryIN::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeSubQueryIN>(Statement, SQLText, Operand ? Operand->Clone() : nullptr,
                                                        Negated);
  CopySubQuery(*copy);
  return copy;
}

void TUTblExprNodeSubQueryIN::GetSQLText(TColumnSource* node, std::string& text) {
  text = (Operand ? ChildSQLText(*this, 0, node) + " " : std::string()) + (Negated ? "NOT IN (" : "IN (") + SQLText +
         ")";
}

void TUTblExprNodeSubQueryIN::DumpTree(std::int32_t level, std::string& text) {
  DumpLine(level, std::string(Negated ? "NOT IN (" : "IN (") + SQLText + ")  [" + ClassName() + "]", text);
  DumpChildren(level, text);
}

// Orders the set by the engine's own comparison: result 2 is taken as "a before b", and Probe
// takes 0 as equal.
bool TUTblExprNodeSubQueryIN::TProbeOrder::operator()(const TProbeValue& a, const TProbeValue& b) const {
  return CompareValues(a.V, b.V, false, false) == 2;
}

void TUTblExprNodeSubQueryIN::PrepareProbe(TUlvoDataset& query) {
  ds::TField& first = query.Fields()[0];
  keyField_ = first.FieldName();
  keyType_ = static_cast<TFieldType>(first.DataType());
  // The visible name may differ from the name in the table, and indexes are looked up by the
  // stored one. The field map's first entry leads to it; a negative entry has no stored column, so
  // the name stays empty and the values are copied instead.
  std::string stored = keyField_;
  if (query.FieldMapActive() && !query.FieldMap().empty() && query.DataManager() != nullptr) {
    const std::int32_t n = query.FieldMap()[0];
    stored = n < 0 ? std::string() : query.DataManager()->FieldHeaders()[static_cast<std::size_t>(n)].Name;
  }
  if (!stored.empty() && query.FindIndexForFields(stored, "", true) >= 0) return;
  if (!stored.empty() && query.DeleteOnClose()) {
    std::string index;
    query.CreateTemporaryIndex(stored, "", index, "");
    query.FillIndexDefs();  // so Locate finds it
    return;
  }
  useValues_ = true;
  for (query.First(); !query.Eof(); query.Next()) {
    TProbeValue item;
    query.GetVisibleFieldValue(item.V, 0, true);
    // Nulls stay out of the set, so its ordering never has to place one.
    if (!item.V.IsNull) values_.insert(std::move(item));
  }
}

// Converts a copy of the tested value to the column's type, compares it with the original to
// detect a loss, and only then searches.
bool TUTblExprNodeSubQueryIN::Probe(const TTypedValue& tested) {
  // The value in the column's type; one that type cannot hold exactly is in
  // no row (a Float 3.5 against Integers).
  TProbeValue probe;
  Assign(tested, probe.V);
  if (keyType_ != ftUnknown && probe.V.FieldType != keyType_) {
    try {
      ConvertValue(probe.V, keyType_);
    } catch (const rtl::Exception&) {
      // A value that cannot be converted equals no row, so the answer is "not found" rather than
      // an error.
      return false;
    }
    TTypedValue original;
    Assign(tested, original);
    // A Float 3.0 becomes Integer 3, compares equal to the original and goes on to the search.
    if (probe.V.IsNull || CompareValues(probe.V, original, false, false) != 0) return false;
  }
  if (useValues_) return values_.count(probe) > 0;
  return Query->Locate(keyField_, {AsVariant(probe.V)}, ds::TLocateOptions{});
}

const TTypedValue& TUTblExprNodeSubQueryIN::GetValue(TUlvoDataset* dataset) {
  // The opening and the index or value copy happen once; later rows pay only for the probe.
  if (!Query) {
    std::unique_ptr<TUlvoDataset> query = OpenQuery(dataset, 58);
    PrepareProbe(*query);
    Query = std::move(query);
  }
  if (Operand == nullptr) throw UTblException(65, "", {});
  const TTypedValue& tested = Operand->GetValue(dataset);
  if (tested.IsNull) {
    SetNull(Value, ftBoolean);
    return Value;
  }
  // The inequality applies NOT: a found value gives true for IN, and true != true, hence false,
  // for NOT IN.
  SetBoolean(Value, Probe(tested) != Negated);
  return Value;
}

// --- EXISTS ----------------------------------------------------------------------

TUTblExprNodeSubQueryExists::TUTblExprNodeSubQueryExists(TSQLCommand statement, std::string sqlText, bool negated)
    : TUTblExprNodeSubQuery(std::move(statement), std::move(sqlText)) {
  Negated = negated;
}

TExprNodePtr TUTblExprNodeSubQueryExists::Clone() const {
  auto copy = std::make_unique<TUTblExprNodeSubQueryExists>(Statement, SQLText, Negated);
  CopySubQuery(*copy);
  return copy;
}

void TUTblExprNodeSubQueryExists::GetSQLText(TColumnSource*, std::string& text) {
  text = std::string(Negated ? "NOT EXISTS (" : "EXISTS (") + SQLText + ")";
}

// This done_ is the class's own field, separate from the private one of the scalar base class.
const TTypedValue& TUTblExprNodeSubQueryExists::GetValue(TUlvoDataset* dataset) {
  if (done_) return Value;
  std::unique_ptr<TUlvoDataset> query = OpenQuery(dataset, 59);
  // Being at the end right after opening means no rows. For NOT EXISTS that is false != true,
  // which gives true.
  SetBoolean(Value, !query->Eof() != Negated);
  query->Close();
  Query = std::move(query);
  done_ = true;
  return Value;
}

}  // namespace db
