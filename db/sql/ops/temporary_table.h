// An owned temporary table ("@TABLE" in the memory database) that is
// deleted with its component, also when a statement fails half-way: the
// scratch tables of set operations and of INTO windows.
#pragma once

#include <memory>

namespace db {

class TUlvoTable;

// Deletes a temporary table, then its component; a failure to delete is ignored.
struct TTemporaryTableDelete {
  void operator()(TUlvoTable* table) const;
};

// A temporary table that goes when its owner does.
using TTemporaryTablePtr = std::unique_ptr<TUlvoTable, TTemporaryTableDelete>;

// A new, unopened table component for a temporary table.
TTemporaryTablePtr MakeTemporaryTable();

}  // namespace db
