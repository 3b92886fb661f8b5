// The data module's open sequence over real program folders: which
// datasets open with both, one or no database file, the box with the step
// code for a missing table, files that are never created by an open, file
// names from the settings resolved, and the setting read at start.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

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

// One start of the data module: which files exist, which shot table is
// dropped, and what is open afterwards (the letters stand for Auftraege,
// Messwerte, Zuendungen, KeineZuendung, Bewertung, Regelstufen, MWSortiert,
// ArchivAuftraege, Archivmesswerte; "-" closed), with the box shown.
struct OpenSeqCase {
  const char* Name;
  bool Working;
  bool Archive;
  const char* DropShotsOf;  // "", "working" or "archive"
  const char* Open;
  std::string Box;
};

TEST_F(OpenSequence, WhatOpensForEachStateOfTheFiles) {
  const std::vector<OpenSeqCase> cases = {
      {"both files", true, true, "", "AMZKBR-AM", ""},
      {"working file missing", false, true, "", "-------AM", ""},
      {"archive missing", true, false, "", "AMZKBR---", ""},
      {"no Messwerte table", true, true, "working", "A------AM", kOpenSeqBox + "MW"},
      {"archive without Messwerte", true, true, "archive", "AMZKBR-A-", kOpenSeqBox + "Archiv"},
  };
  for (const OpenSeqCase& c : cases) {
    SCOPED_TRACE(c.Name);
    TearDown();
    SetUp();
    if (c.Working) station::CreateStationDatabase(WorkingFile());
    if (c.Archive) station::CreateStationDatabase(ArchiveFile());
    if (std::string(c.DropShotsOf) == "working") OpenSeqDropTable(WorkingFile(), "Messwerte");
    if (std::string(c.DropShotsOf) == "archive") OpenSeqDropTable(ArchiveFile(), "Messwerte");
    station::Tkxdm& m = Start();
    std::vector<ds::TDataSet*> all = WorkingSide(m);
    all.push_back(&m.ArchivAuftraege);
    all.push_back(&m.Archivmesswerte);
    std::string open;
    for (std::size_t i = 0; i < all.size(); ++i) open += all[i]->Active() ? "AMZKBRMAM"[i] : '-';
    EXPECT_EQ(open, c.Open);
    EXPECT_EQ(ui->lines, c.Box.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.Box});
    // A missing file is refused by every open and never made.
    if (!c.Working) {
      EXPECT_EQ(OpenRefusal(m.Auftraege), "Datenbankdatei nicht gefunden: " + WorkingFile());
      EXPECT_EQ(OpenRefusal(m.Zuendungen), "Datenbankdatei nicht gefunden: " + WorkingFile());
      EXPECT_FALSE(std::filesystem::exists(WorkingFile()));
    }
    if (!c.Archive) {
      EXPECT_EQ(OpenRefusal(m.ArchivAuftraege), "Datenbankdatei nicht gefunden: " + ArchiveFile());
      EXPECT_EQ(OpenRefusal(m.Archivmesswerte), "Datenbankdatei nicht gefunden: " + ArchiveFile());
      EXPECT_FALSE(std::filesystem::exists(ArchiveFile()));
    }
  }
}

TEST_F(OpenSequence, StartPublishesNamesAndReadsTheSetting) {
  MakeBoth();
  station::Tkxdm& m = Start();
  EXPECT_EQ(station::kxdm(), &m);
  rtl::Variant v;
  ASSERT_TRUE(kx::WertVon("PATH.KTVDatabaseFilename", v));
  EXPECT_EQ(v.AsString(), WorkingFile());
  ASSERT_TRUE(kx::WertVon("PATH.KTVArchivFilename", v));
  EXPECT_EQ(v.AsString(), ArchiveFile());
  // A fresh settings file gains the keys with their defaults.
  const std::string ini = ReadBytes(kx::State().Path.DORUZEIniFilename);
  EXPECT_NE(ini.find("StromSteuerung_Bei_ZeitParameter=ja"), std::string::npos) << ini;
  EXPECT_NE(ini.find("KTVDatabaseFilename="), std::string::npos) << ini;
  EXPECT_TRUE(m.StromSteuerung_Bei_ZeitParameter);
  EXPECT_TRUE(station::StromSteuerung_Bei_ZeitParameter());
  m.MWSortiert.Open();
  EXPECT_TRUE(m.MWSortiert.Active());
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
