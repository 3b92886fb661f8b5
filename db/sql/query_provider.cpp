// The query's answers to a data provider: its SQL text is the command, its
// parameters the provider's, and the table and default order are read from
// the text without running it.
#include <string>

#include "db/sql/lex/sql_text_info.h"
#include "db/sql/query.h"

namespace db {

std::unique_ptr<ds::TIndexDef> TUlvoQuery::PSGetDefaultOrder() {
  std::unique_ptr<ds::TIndexDef> order = TUlvoDataset::PSGetDefaultOrder();
  if (order == nullptr) order = GetIndexForOrderBy(sql_.Text());
  return order;
}

std::string TUlvoQuery::PSGetTableName() { return GetTableNameFromSQL(sql_.Text()); }

void TUlvoQuery::PSSetCommandText(std::string_view text) {
  if (text.empty()) return;
  rtl::TStringList lines;
  lines.SetText(std::string(text));
  SetSQL(lines);
}

void TUlvoQuery::PSSetParams(const ds::TParams& params) {
  if (params.Count() > 0) params_ = params;
  Close();
}

}  // namespace db
