// Deleting owned temporary tables.
#include "db/sql/ops/temporary_table.h"

#include <exception>

#include "db/access/ulvo_table.h"

namespace db {

// Catching the exception lets the component still be freed and keeps the error from leaving the
// unique_ptr's destructor, which would terminate the program.
void TTemporaryTableDelete::operator()(TUlvoTable* table) const {
  try {
    table->DeleteTemporaryTable();
  } catch (const std::exception&) {
  }
  delete table;
}

TTemporaryTablePtr MakeTemporaryTable() { return TTemporaryTablePtr(new TUlvoTable(nullptr)); }

}  // namespace db
