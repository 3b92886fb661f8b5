// TUlvoSQLUnion: a query expression, the form in which every SELECT of a
// script runs. This engine builds one SELECT, also in brackets; a set
// operation after it is left to the caller's leftover check.
#pragma once

#include <memory>

#include "db/sql/stmt/select.h"

namespace db {

class TUlvoSQLUnion : public TUlvoSQLCursorCommand {
 public:
  // Parses the query expression at the lexer's cursor.
  explicit TUlvoSQLUnion(TUlvoLexer* lexer);

  void Parse() override;
  // The SELECT's tree.
  std::unique_ptr<TUlvoAO> BuildTree(TUlvoDataset& dataset) override;

  std::unique_ptr<TUlvoSQLSelect> Select;  // the query expression's SELECT

 private:
  // "(" query ")" or a SELECT (1061 otherwise).
  void ParsePrimary();
};

}  // namespace db
