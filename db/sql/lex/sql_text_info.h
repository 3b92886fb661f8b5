// What a data provider reads from a query's SQL text without running it:
// the one table a plain SELECT reads and the order its ORDER BY asks for.
// Both read the lexer's tokens of the first statement (no parameter list,
// so parameters stay references) and answer none for any text they cannot
// read, a lexical error included.
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "dataset/field_defs.h"

namespace db {

// The table after FROM when the first statement is a SELECT over exactly one
// table (no join, second table, sub-query as source or set operation), else "".
std::string GetTableNameFromSQL(std::string_view sql);

// An unnamed index definition over the first statement's ORDER BY columns
// (qualifiers dropped), DESC columns in DescFields; nullptr without ORDER BY
// or when an item is no column name.
std::unique_ptr<ds::TIndexDef> GetIndexForOrderBy(std::string_view sql);

}  // namespace db
