// The data module's open sequence over real program folders: which
// datasets open with both, one or no database file, the box with the step
// code for a missing table, files that are never created by an open, file
// names from the settings resolved, and the setting read at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "app/core/station_fixture.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"
#include "kxlib/settings/program_vars.h"
#include "rtl/variant.h"

namespace {

// Deletes one table from a closed database file.
void OpenSeqDropTable(const std::string& file, const std::string& table) {
  db::TUlvoDatabase database;
  database.SetDatabaseName("OPENSEQDROP");
  database.SetDatabaseFileName(file);
  database.Open();
  {
    db::TUlvoTable t;
    t.SetDatabaseName("OPENSEQDROP");
    t.SetTableName(table);
    t.DeleteTable();
  }
  database.Close();
}

const std::string kOpenSeqBox = "information: Datenbanken k\xF6nnen nicht ge\xF6" "ffnet werden.  ";

class OpenSequence : public apptest::StationTest {
 protected:
  // The working side's seven datasets, in the order of the open sequence and MWSortiert last.
  std::vector<ds::TDataSet*> WorkingSide(station::Tkxdm& m) {
    return {&m.Auftraege, &m.Messwerte, &m.Zuendungen, &m.KeineZuendung, &m.Bewertung, &m.Regelstufen, &m.MWSortiert};
  }
  // The refusal text of an open, "" when it opened.
  static std::string OpenRefusal(ds::TDataSet& dataSet) {
    try {
      dataSet.Open();
    } catch (const ds::EDatabaseError& e) {
      return e.Message();
    }
    return "";
  }
};

TEST_F(OpenSequence, BothFilesOpenEverythingButMWSortiert) {
  MakeBoth();
  station::Tkxdm& m = Start();
  for (ds::TDataSet* d : WorkingSide(m)) EXPECT_EQ(d->Active(), d != &m.MWSortiert) << d->Name();
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_TRUE(m.Archivmesswerte.Active());
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_EQ(station::kxdm(), &m);
  rtl::Variant v;
  ASSERT_TRUE(kx::WertVon("PATH.KTVDatabaseFilename", v));
  EXPECT_EQ(v.AsString(), WorkingFile());
  ASSERT_TRUE(kx::WertVon("PATH.KTVArchivFilename", v));
  EXPECT_EQ(v.AsString(), ArchiveFile());
  // The settings file gains the keys with their defaults.
  const std::string ini = ReadBytes(kx::State().Path.DORUZEIniFilename);
  EXPECT_NE(ini.find("StromSteuerung_Bei_ZeitParameter=ja"), std::string::npos) << ini;
  EXPECT_NE(ini.find("KTVDatabaseFilename="), std::string::npos) << ini;
  EXPECT_TRUE(m.StromSteuerung_Bei_ZeitParameter);
  EXPECT_TRUE(station::StromSteuerung_Bei_ZeitParameter());
  m.MWSortiert.Open();
  EXPECT_TRUE(m.MWSortiert.Active());
}

TEST_F(OpenSequence, WorkingFileMissingStaysDisconnectedAndIsNeverCreated) {
  station::CreateStationDatabase(ArchiveFile());
  station::Tkxdm& m = Start();
  EXPECT_FALSE(m.KTVDB.Connected());
  for (ds::TDataSet* d : WorkingSide(m)) EXPECT_FALSE(d->Active()) << d->Name();
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_EQ(OpenRefusal(m.Auftraege), "Datenbankdatei nicht gefunden: " + WorkingFile());
  EXPECT_EQ(OpenRefusal(m.Zuendungen), "Datenbankdatei nicht gefunden: " + WorkingFile());
  EXPECT_FALSE(std::filesystem::exists(WorkingFile()));
}

TEST_F(OpenSequence, ArchiveMissingLeavesTheWorkingSideRunning) {
  station::CreateStationDatabase(WorkingFile());
  station::Tkxdm& m = Start();
  EXPECT_TRUE(m.Auftraege.Active());
  EXPECT_TRUE(m.Regelstufen.Active());
  EXPECT_FALSE(m.KTVArchiv.Connected());
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_EQ(OpenRefusal(m.ArchivAuftraege), "Datenbankdatei nicht gefunden: " + ArchiveFile());
  EXPECT_EQ(OpenRefusal(m.Archivmesswerte), "Datenbankdatei nicht gefunden: " + ArchiveFile());
  EXPECT_FALSE(std::filesystem::exists(ArchiveFile()));
}

TEST_F(OpenSequence, MissingShotTableShowsTheStepCode) {
  MakeBoth();
  OpenSeqDropTable(WorkingFile(), "Messwerte");
  station::Tkxdm& m = Start();
  ASSERT_EQ(ui->lines.size(), 1u);
  EXPECT_EQ(ui->lines[0], kOpenSeqBox + "MW");
  EXPECT_TRUE(m.Auftraege.Active());
  for (ds::TDataSet* d : {static_cast<ds::TDataSet*>(&m.Messwerte), static_cast<ds::TDataSet*>(&m.Zuendungen),
                          static_cast<ds::TDataSet*>(&m.KeineZuendung), static_cast<ds::TDataSet*>(&m.Bewertung),
                          static_cast<ds::TDataSet*>(&m.Regelstufen)}) {
    EXPECT_FALSE(d->Active()) << d->Name();
  }
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_TRUE(m.Archivmesswerte.Active());
}

TEST_F(OpenSequence, ArchiveWithoutShotsShowsArchiv) {
  MakeBoth();
  OpenSeqDropTable(ArchiveFile(), "Messwerte");
  station::Tkxdm& m = Start();
  ASSERT_EQ(ui->lines.size(), 1u);
  EXPECT_EQ(ui->lines[0], kOpenSeqBox + "Archiv");
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_FALSE(m.Archivmesswerte.Active());
  EXPECT_TRUE(m.Auftraege.Active());
}

TEST_F(OpenSequence, FileThatIsNoDatabaseIsIgnored) {
  station::CreateStationDatabase(ArchiveFile());
  WriteBytes(WorkingFile(), std::string(5000, 'x'));
  station::Tkxdm& m = Start();
  EXPECT_FALSE(m.KTVDB.Connected());
  EXPECT_FALSE(m.Auftraege.Active());
  EXPECT_TRUE(m.ArchivAuftraege.Active());
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_EQ(ReadBytes(WorkingFile()), std::string(5000, 'x'));
}

TEST_F(OpenSequence, SettingsNamesWithBackslashesAliasesAndAnotherCaseAreResolved) {
  MakeBoth();
  const std::string data = kx::State().Path.Datapath;
  std::string windowsStyle = data + "\\ktvdb.udb";
  WriteBytes(kx::State().Path.DORUZEIniFilename,
                                   "[Path]\r\nKTVDatabaseFilename=" + windowsStyle +
                                       "\r\nKTVArchivFilename=$archivpath\\KTVARCHIV.udb\r\n[Programm]\r\nStromSteuerung_Bei_ZeitParameter=nein\r\n");
  kx::State().Settings.File.reset();
  station::Tkxdm& m = Start();
  EXPECT_TRUE(m.Auftraege.Active());
  EXPECT_EQ(m.KTVDB.DatabaseFileName(), WorkingFile());
  EXPECT_TRUE(m.Archivmesswerte.Active());
  EXPECT_EQ(m.KTVArchiv.DatabaseFileName(), ArchiveFile());
  EXPECT_TRUE(ui->lines.empty());
  EXPECT_FALSE(m.StromSteuerung_Bei_ZeitParameter);
  EXPECT_FALSE(station::StromSteuerung_Bei_ZeitParameter());
}

}  // namespace
