// Making a station database goes through the database components alone
// (FieldDefs and IndexDefs, no SQL), in a database component of its own
// under a name of its own.
#include "app/core/station_files.h"

#include <array>

#include "app/core/station_layout.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/kxlib_fil.h"
#include "kxlib/settings/settings.h"
#include "rtl/file_system.h"

namespace station {

namespace {

template <std::size_t N>
void CreateTable(const std::string& databaseName, const char* tableName, const std::array<StationField, N>& fields,
                 const char* indexName, bool unique) {
  db::TUlvoTable maker;
  maker.SetDatabaseName(databaseName);
  maker.SetTableName(tableName);
  for (const StationField& f : fields) maker.FieldDefs().Add(f.Name, f.Type, f.Size, f.Required);
  ds::TIndexOptions options;
  if (unique) options.Include(ds::ixUnique);
  ds::TIndexDef& index = maker.IndexDefs().Add(indexName, kOrderKeyFields, options);
  if (unique) index.CaseInsFields = kOrderKeyFields;
  maker.SetAutoIndexes(true);
  maker.CreateTable();
}

}  // namespace

std::string ExistingFile(const std::string& path) {
  const std::string slashed = rtl::ToSlashes(path);
  const std::size_t slash = slashed.rfind('/');
  if (slash == std::string::npos) return kx::FindFileIgnoringCase("", slashed);
  return kx::FindFileIgnoringCase(slashed.substr(0, slash == 0 ? 1 : slash), slashed.substr(slash + 1));
}

std::string WorkingDatabaseFileName() {
  return kx::ReadKXSIniFName("Path", "KTVDatabaseFilename", kx::State().Path.Datapath + "/KTVDB.UDB", 0);
}

std::string ArchiveDatabaseFileName() {
  return kx::ReadKXSIniFName("Path", "KTVArchivFilename", kx::State().Path.Archivpath + "/KTVArchiv.UDB", 0);
}

void CreateStationDatabase(const std::string& path) {
  // A name of its own, so a data module's databases are never touched.
  const std::string name = "STATIONFILE";
  db::TUlvoDatabase database;
  database.SetDatabaseName(name);
  database.SetDatabaseFileName(path);
  database.CreateDatabase();
  database.Open();
  try {
    CreateTable(name, kOrderTable, kOrderFields, kOrderKeyIndex, true);
    CreateTable(name, kShotTable, kShotFields, kShotOrderIndex, false);
  } catch (...) {
    database.Close();
    throw;
  }
  database.Close();
}

}  // namespace station
