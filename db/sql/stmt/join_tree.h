// The operator tree of a FROM list: a table node per table, a join node per
// join, and the FROM items chained left-deep. Key pairs come from USING,
// from the "column = column" equalities of ON, and for inner joins and
// comma lists from those of WHERE; an outer join leaves WHERE alone, so
// its equalities filter the joined rows. What remains of an inner join's ON
// is pushed into the tree like WHERE; an outer join keeps its remainder as
// part of the match.
#pragma once

#include <memory>
#include <vector>

#include "db/sql/stmt/table_reference.h"

namespace db {

class TUlvoAO;
class TUlvoDataset;

// The tree of `fromList` for `dataset` (its database, session and
// in-memory flag serve the tables). Equalities taken as key pairs leave
// `where` (may be null). Raises 1069 for an ON condition that no node of
// the tree can evaluate, and the errors of the nodes.
std::unique_ptr<TUlvoAO> BuildFromTree(std::vector<TUTblTableReference>& fromList, TUlvoDataset& dataset,
                                       TUTblExpression* where);

}  // namespace db
