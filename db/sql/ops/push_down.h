// Moving the conjuncts of a parsed condition to the operator-tree nodes that
// can evaluate them, deepest nodes first. A WHERE condition never places an
// aggregate (nor anything at a grouping node); a HAVING condition is placed
// after the grouping node's select list exists: conjuncts without
// aggregates or computed aliases go below it as row filters, the rest
// become the grouping node's own filter. What no node takes stays in the
// condition, for CheckConditionResolved to report.
#pragma once

#include "db/sql/expr/expression.h"

namespace db {

class TUlvoAO;
class TUlvoAOGroupBy;

// Moves every conjunct of `condition` (the whole condition when it is no
// AND) that a node of the tree under `node` resolves into the deepest such
// node (inputs first), as that node's filter. Conjuncts holding an
// aggregate, and grouping nodes, take no part; nothing goes below an
// outer join.
void PushDownConditions(TUTblExpression& condition, TUlvoAO& node);

// Places the conjuncts of `having` for the grouping node `node` (after its
// SetSelectList): those without an aggregate or a reference to a computed
// column's alias are pushed below it, else taken by it when it resolves
// them; those with one become the node's filter when it resolves them.
void PushDownHaving(TUTblExpression& having, TUlvoAOGroupBy& node);

// Raises 1069 "Search condition '%s' is not applicable" with the SQL text
// (for `node`) of what is left of `condition`; nothing when it is empty.
void CheckConditionResolved(TUTblExpression& condition, TUlvoAO& node);

}  // namespace db
