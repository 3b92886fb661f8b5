// TUlvoTable: the version text and the maintenance calls over the dataset's
// own operations (table_maintenance.cpp, table_indexes.cpp,
// table_import.cpp, table_restructure.cpp).
#include "db/access/ulvo_table.h"

#include "db/access/session.h"
#include "db/storage/table/data_manager.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace db {

namespace {

constexpr double kEngineVersion = 6.5;

// Runs action on the open table: an inactive dataset is opened for it and
// closed again on every path.
template <class Action>
void WithOpenTable(TUlvoDataset& dataset, Action&& action) {
  // The state is read before Open, so only a table opened by this call is closed again; one the
  // caller had open stays open.
  const bool wasActive = dataset.Active();
  if (!wasActive) dataset.Open();
  try {
    action();
  } catch (...) {
    if (!wasActive) {
      // A second exception from Close is swallowed here, so that the rethrow below still delivers
      // the one action raised.
      try {
        dataset.Close();
      } catch (...) {
      }
    }
    throw;
  }
  // This Close stands outside the try block: if it raises, the caller sees its exception and no
  // second Close is attempted.
  if (!wasActive) dataset.Close();
}

}  // namespace

std::string TUlvoTable::GetCurrentVersion() const {
  rtl::FormatSettings settings = rtl::GlobalFormatSettings();
  // settings is a local copy, so the program's own decimal separator stays as it is.
  settings.DecimalSeparator = '.';
  return rtl::FormatFloat("0.00", kEngineVersion, settings) + " ";
}

void TUlvoTable::SetCurrentVersion(const std::string& /*value*/) {}

void TUlvoTable::CreateTable() { InternalCreateTable(); }

void TUlvoTable::DeleteTable() { InternalDeleteTable(); }

bool TUlvoTable::ImportTable(ds::TDataSource* source, const ds::TIndexDefs* indexDefs, std::string& log) {
  return InternalImportTable(source, indexDefs, log);
}

void TUlvoTable::RestructureTable(bool encrypted, const std::string& password, TCompressionLevel compression,
                                  std::int32_t blockSize) {
  InternalRestructureTable(encrypted, password, compression, blockSize);
}

void TUlvoTable::AddIndex(const std::string& name, const std::string& fields, const std::string& caseInsensitiveFields,
                          const std::string& descendingFields, const ds::TIndexOptions& options) {
  // Declared before the table is opened and released last, the session lock also covers the
  // closing of a table opened for the call.
  TSessionLock lock(GetSession());
  WithOpenTable(*this, [&] {
    {
      // DataManager is used only once the table is open. The inner block ends this lock before
      // InternalAddIndex starts; the session lock stays held throughout.
      TDataManagerLock hold(*DataManager());
      DataManager()->Indexes().SetSilentIndexBuild(false);
    }
    InternalAddIndex(name, fields, caseInsensitiveFields, descendingFields, options);
  });
}

void TUlvoTable::DeleteIndex(const std::string& name) {
  TSessionLock lock(GetSession());
  WithOpenTable(*this, [&] { InternalDeleteIndex(name); });
}

}  // namespace db
