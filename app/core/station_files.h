// The station's database files: finding one the way every path of the
// program is found (a name of another case counts), and making one with
// the station's two tables. The program itself only finds files; making
// them is for station-init, the tests and the benchmark.
#pragma once

#include <string>

namespace station {

// The path of the regular file path names, its last part found ignoring
// case in its folder ("\" counts as "/"); "" when there is none.
std::string ExistingFile(const std::string& path);

// The working database's file name: settings key KTVDatabaseFilename in
// section "Path", default Datapath + "/KTVDB.UDB" (ReadKXSIniFName: the
// default written back when missing, published as PATH.KTVDatabaseFilename).
std::string WorkingDatabaseFileName();
// The archive's: key KTVArchivFilename, default Archivpath + "/KTVArchiv.UDB".
std::string ArchiveDatabaseFileName();

// Makes the database file path (Windows-1252, "/") with the tables
// Auftraege and Messwerte of the station's layout, their automatic indexes
// and the indexes Auftragsschluessel and Auftrag. The file must not exist;
// the engine's errors reach the caller. The database is closed on return.
void CreateStationDatabase(const std::string& path);

}  // namespace station
