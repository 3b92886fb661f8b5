// The files CreateStationDatabase makes: both tables with the station's
// fields (name, type, size, required) in both files, the unique
// case-insensitive order key and the shots' index on the order key; a
// second order with the same key, in any case, is refused.
#include <gtest/gtest.h>

#include <string>

#include "app/core/station_fixture.h"
#include "app/core/station_layout.h"
#include "db/access/database.h"
#include "db/access/ulvo_table.h"

namespace {

class DatabaseLayout : public apptest::StationTest {
 protected:
  // Checks one table of a file against the layout.
  template <std::size_t N>
  static void CheckTable(const std::string& file, const char* table, const std::array<station::StationField, N>& fields,
                         const char* indexName, bool unique) {
    SCOPED_TRACE(file + " " + table);
    db::TUlvoDatabase database;
    database.SetDatabaseName("LAYOUTCHECK");
    database.SetDatabaseFileName(file);
    database.Open();
    {
      db::TUlvoTable t;
      t.SetDatabaseName("LAYOUTCHECK");
      t.SetTableName(table);
      t.Open();
      // The engine lists the AutoInc column (the record id) last; the
      // rest keep their order.
      ASSERT_EQ(t.FieldDefs().Count(), static_cast<int>(N));
      int position = 0;
      for (const station::StationField& f : fields) {
        const ds::TFieldDef* def = t.FieldDefs().FindDef(f.Name);
        ASSERT_NE(def, nullptr) << f.Name;
        EXPECT_EQ(def->DataType, f.Type) << f.Name;
        EXPECT_EQ(def->Size, f.Size) << f.Name;
        EXPECT_EQ(def->Required, f.Required) << f.Name;
        if (f.Type != ds::ftAutoInc) {
          EXPECT_EQ(t.FieldDefs().IndexOf(f.Name), position++) << f.Name;
        }
      }
      t.IndexDefs().Update();
      const int at = t.IndexDefs().IndexOf(indexName);
      ASSERT_GE(at, 0) << indexName;
      const ds::TIndexDef& index = t.IndexDefs()[at];
      EXPECT_EQ(index.Fields, station::kOrderKeyFields);
      EXPECT_EQ(index.Options.Contains(ds::ixUnique), unique);
      EXPECT_EQ(index.CaseInsFields, unique ? station::kOrderKeyFields : "");
      t.Close();
    }
    database.Close();
  }
  // The error text of appending an order, "" when it was stored.
  static std::string AppendRefusal(station::Tkxdm& m, const std::string& nr, const std::string& suffix) {
    try {
      AddOrder(m, nr, suffix);
    } catch (const ds::EDatabaseError& e) {
      m.Auftraege.Cancel();
      return e.Message();
    }
    return "";
  }
};

TEST_F(DatabaseLayout, BothFilesHoldTheStationsTablesAndIndexes) {
  MakeBoth();
  for (const std::string& file : {WorkingFile(), ArchiveFile()}) {
    CheckTable(file, station::kOrderTable, station::kOrderFields, station::kOrderKeyIndex, true);
    CheckTable(file, station::kShotTable, station::kShotFields, station::kShotOrderIndex, false);
  }
}

TEST_F(DatabaseLayout, OrderKeyIsUniqueIgnoringCase) {
  MakeBoth();
  station::Tkxdm& m = Start();
  auto endsWithKeyViolation = [](const std::string& text) {
    const std::string firstLine = text.substr(0, text.find_first_of("\r\n"));
    const std::string tail = "key violation.";
    return firstLine.size() >= tail.size() && firstLine.compare(firstLine.size() - tail.size(), tail.size(), tail) == 0;
  };
  EXPECT_EQ(AppendRefusal(m, "47", "A"), "");
  EXPECT_PRED1(endsWithKeyViolation, AppendRefusal(m, "47", "A"));
  EXPECT_EQ(AppendRefusal(m, "47", "B"), "");
  EXPECT_EQ(AppendRefusal(m, "e2e-001", "1"), "");
  EXPECT_PRED1(endsWithKeyViolation, AppendRefusal(m, "E2E-001", "1"));
  EXPECT_EQ(m.Auftraege.RecordCount(), 3);
}

}  // namespace
