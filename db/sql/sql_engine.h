// Start-up of the SQL engine: what the access layer needs from it but may
// not link (DESIGN: db/access never includes db/sql) is installed into the
// access state as hooks.
#pragma once

namespace db {

// Installs the provider statement runner: a dataset's PSExecuteStatement
// runs its SQL through a TUlvoQuery on the dataset's database. Call after
// dnInitEngine (dnDoneEngine drops it with the state).
void InstallSqlEngine();

}  // namespace db
