// Import through a dataset from in-memory sources of the dataset
// framework: the type table with its Log texts, indexes that name skipped
// fields, AutoInc values kept as record ids, 64-bit values, BLOBs and the
// graphic detection, rows that fail, the progress reports and the refusals.
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <tuple>
#include <string>
#include <utility>
#include <vector>

#include "dataset/data_link.h"
#include "dataset/mem_dataset.h"
#include "dataset/stream.h"
#include "db/access/dataset_fixture.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/table_swap.h"
#include "db/storage/container/usfs_state.h"
#include "db/storage/engine_state.h"

namespace db::testing {
namespace {

using Import = DatasetTest;

// Runs InternalImportTable on an in-memory source and compares what it leaves behind: the created
// fields and indexes, the stored rows, the Log text, the progress reports and the exceptions. A
// test describes its source as a list of TSourceField, TSource turns that list into an open
// dataset filled by a callback, and the import gets a pointer to TSource::source. The return value
// is checked together with the Log: a run with skipped parts or a lost row has to return false, a
// run without them true. Faults and write counts go through engine state outside the fixture, so a
// test that sets a hook there clears it again.
struct TSourceField {
  std::string Name;
  // The number of a ds::TFieldType, cast in TSource, so that the tests can list field types by
  // their plain numbers.
  int Type;
  int Size = 0;
  bool Required = false;
};

// An open in-memory source with those fields; fill appends its rows.
class TSource {
 public:
  // The fields have to be defined before Open, and fill runs after it because it appends to the
  // open dataset.
  TSource(const std::vector<TSourceField>& fields, const std::function<void(ds::TMemDataSet&)>& fill = {}) {
    for (const TSourceField& f : fields) {
      data.FieldDefs().Add(f.Name, static_cast<ds::TFieldType>(f.Type), f.Size, f.Required);
    }
    data.Open();
    if (fill) fill(data);
    // Appending leaves the cursor on the last new row, so it goes back to the first one before the
    // source is handed out.
    data.First();
    source.SetDataSet(&data);
  }
  // Declared before source, which keeps a pointer to it: members are destroyed in reverse order,
  // so source goes while data still exists.
  ds::TMemDataSet data;
  ds::TDataSource source;
};

// Maps the field name to its type number and size. The map sorts by name, so a comparison does not
// notice a change in the order of the fields, nor in their Required flag.
std::map<std::string, std::pair<int, int>> CreatedFields(TUlvoDataset& table) {
  std::map<std::string, std::pair<int, int>> fields;
  for (int i = 0; i < table.FieldDefs().Count(); ++i) {
    const ds::TFieldDef& def = table.FieldDefs()[i];
    fields[def.Name] = {static_cast<int>(def.DataType), def.Size};
  }
  return fields;
}

TEST_F(Import, TypeTableAndLog) {
  // Seven characters over the limit of 253, so the Log and the created field must both show the
  // name cut to 253 times L.
  const std::string longName(260, 'L');
  // (The framework's datasets have no field of the types 19-23.)
  TSource src({{"S", 1, 12}, {"SI", 2}, {"I", 3}, {"W", 4}, {"B", 5}, {"F", 6},
               {"C", 7}, {"BC", 8}, {"D", 9}, {"T", 10}, {"DT", 11}, {"BY", 12, 4}, {"VB", 13, 4},
               {"ID", 14}, {"BL", 15}, {"M", 16}, {"G", 17}, {"FM", 18}, {"WS", 24, 8}, {"LI", 25}, {longName, 3}});
  ds::TIndexDefs indexes(nullptr);
  indexes.Add("ByS", "S", ds::TIndexOptions{ds::ixUnique});
  indexes.Add("ByVB", "I;vb", {});
  // An index without a name on a field that is imported; the expected Log has no line about it.
  indexes.Add("", "I", {});
  Database();
  TUlvoDataset& table = Dataset("T");
  // The old text must be gone afterwards, which shows that the import resets the Log instead of
  // appending to it.
  std::string log = "old";
  // False here does not mean that there is no table: the import left things out and says so in the
  // Log, but the table is created and open, as the checks below require.
  EXPECT_FALSE(table.InternalImportTable(&src.source, &indexes, log));
  EXPECT_EQ(log, "Field type not supported! FieldName = VB. Field skipped.\r\n"
                 "Field name longer than 253 chars is not supported! FieldName = " + std::string(253, 'L') +
                     " is truncated.\r\n"
                     "Index contains skipped field! IndexName = ByVB. Index skipped.\r\n");

  // Types and sizes carry over except for BC, which comes in as type 8 and is created as type 6.
  // VB is missing because it was skipped.
  const std::map<std::string, std::pair<int, int>> expected = {
      {"S", {1, 12}}, {"SI", {2, 0}}, {"I", {3, 0}}, {"W", {4, 0}}, {"B", {5, 0}},
      {"F", {6, 0}},  {"C", {7, 0}},  {"BC", {6, 0}}, {"D", {9, 0}}, {"T", {10, 0}}, {"DT", {11, 0}},
      {"BY", {12, 4}}, {"ID", {14, 0}}, {"BL", {15, 0}}, {"M", {16, 0}}, {"G", {17, 0}}, {"FM", {18, 0}},
      {"WS", {24, 8}}, {"LI", {25, 0}}, {std::string(253, 'L'), {3, 0}}};
  ASSERT_TRUE(table.Active());
  EXPECT_EQ(CreatedFields(table), expected);
  EXPECT_GE(table.IndexDefs().IndexOf("ByS"), 0);
  EXPECT_LT(table.IndexDefs().IndexOf("ByVB"), 0);
  // The flag that marks maintenance must be released on return, also when the result is false.
  EXPECT_FALSE(table.HasDBFlag(TUlvoDataset::kDBFlagMaintenance));
}

// The ids 5, 9 and 12 have gaps on purpose: an import that numbered the rows itself would give 1,
// 2 and 3.
TEST_F(Import, RowsKeepTheirValuesAndAutoIncIds) {
  // Two to the power of 40 does not fit into 32 bits, so a value cut on the way shows up, in both
  // signs.
  const std::int64_t big = std::int64_t{1} << 40;
  TSource src({{"ID", 14}, {"Name", 1, 10}, {"Big", 25}, {"Amount", 6}, {"Note", 16}, {"Wide", 24, 12},
               {"Flag", 5}, {"Small", 2}, {"When", 11}, {"Day", 9}},
              [&](ds::TMemDataSet& d) {
                const std::vector<std::tuple<int, const char*, std::int64_t, const char*>> rows = {
                    {5, "five", big, "memo five"}, {9, "nine", -big, ""}, {12, "twelve", 7, "x"}};
                for (const auto& [id, name, value, note] : rows) {
                  d.Append();
                  d.FieldByName("ID").SetAsInteger(id);
                  d.FieldByName("Name").SetAsString(name);
                  d.FieldByName("Big").SetAsLargeInt(value);
                  // This sum is not the double nearest to 0.3, so a copy that rounds to a short
                  // decimal text on the way fails the exact comparison below.
                  d.FieldByName("Amount").SetAsFloat(0.1 + 0.2);
                  // An empty note is not set at all and stays null, which the IsNull check after
                  // the import relies on.
                  if (*note) d.FieldByName("Note").SetAsString(note);
                  d.FieldByName("Wide").SetAsString(name);
                  d.FieldByName("Flag").SetAsBoolean(id != 9);
                  d.FieldByName("Small").SetAsInteger(-id);
                  // Halves and whole numbers of this size are exact in a double, so the dates can
                  // be compared for equality.
                  d.FieldByName("When").SetAsDateTime(45000.5 + id);
                  d.FieldByName("Day").SetAsDateTime(45000 + id);
                  d.Post();
                }
              });
  Database();
  TUlvoDataset& table = Dataset("T");
  std::vector<std::pair<double, TdnProgressProcess>> progress;
  table.OnProgress = [&](TUlvoDataset&, double percent, TdnProgressProcess process) {
    progress.emplace_back(percent, process);
  };
  std::string log;
  ASSERT_TRUE(table.InternalImportTable(&src.source, nullptr, log)) << log;
  EXPECT_EQ(log, "");
  // Three rows give four reports, the last of them at 100 percent.
  ASSERT_EQ(progress.size(), 4u);
  EXPECT_EQ(progress.back().first, 100.0);
  for (const auto& p : progress) EXPECT_EQ(p.second, dnppImport);

  // The rows are read after a new Open, so the checks see what the table gives back and not the
  // state the import left in the dataset.
  table.Close();
  table.Open();
  struct Row {
    int id;
    std::string name;
    std::int64_t big;
    std::string note;
  };
  const std::vector<Row> expected = {{5, "five", big, "memo five"}, {9, "nine", -big, ""}, {12, "twelve", 7, "x"}};
  ASSERT_EQ(table.RecordCount(), 3);
  table.First();
  for (const Row& row : expected) {
    SCOPED_TRACE(row.name);
    EXPECT_EQ(table.FieldByName("ID").AsInteger(), row.id);
    EXPECT_EQ(table.FieldByName("Name").AsString(), row.name);
    EXPECT_EQ(table.FieldByName("Big").AsLargeInt(), row.big);
    EXPECT_EQ(table.FieldByName("Amount").AsFloat(), 0.1 + 0.2);
    EXPECT_EQ(table.FieldByName("Note").IsNull(), row.note.empty());
    EXPECT_EQ(table.FieldByName("Note").AsString(), row.note);
    EXPECT_EQ(table.FieldByName("Wide").AsString(), row.name);
    EXPECT_EQ(table.FieldByName("Flag").AsBoolean(), row.id != 9);
    EXPECT_EQ(table.FieldByName("Small").AsInteger(), -row.id);
    EXPECT_EQ(table.FieldByName("When").AsDateTime(), 45000.5 + row.id);
    EXPECT_EQ(table.FieldByName("Day").AsDateTime(), 45000.0 + row.id);
    table.Next();
  }
}

TEST_F(Import, GraphicDetectionLooksAtTheFirstRecord) {
  // The literal is split before BM because a hex escape takes in any hex digit that follows, and B
  // is one. The length is given since the text holds zero bytes: 8 for the header plus 9 for the
  // bitmap makes 17.
  const std::string graphic = std::string("\x01\x00\x00\x01\x00\x00\x00\x00" "BM-bitmap", 17);
  // All three fields are plain BLOBs in the source. Only Pic has the graphic header in the first
  // record; Later is null there and gets it in the second, which is too late to change its type.
  TSource src({{"Pic", 15}, {"Plain", 15}, {"Later", 15}}, [&](ds::TMemDataSet& d) {
    d.Append();
    d.FieldByName("Pic").SetAsString(graphic);
    d.FieldByName("Plain").SetAsString("not a picture");
    d.Post();
    d.Append();
    d.FieldByName("Later").SetAsString(graphic);
    d.Post();
  });
  Database();
  TUlvoDataset& table = Dataset("T");
  std::string log;
  ASSERT_TRUE(table.InternalImportTable(&src.source, nullptr, log)) << log;
  const auto fields = CreatedFields(table);
  EXPECT_EQ(fields.at("Pic").first, ftGraphic);
  EXPECT_EQ(fields.at("Plain").first, ftBlob);
  EXPECT_EQ(fields.at("Later").first, ftBlob);
  // Reads the BLOB of the current record in full, so the cursor has to be placed before the call.
  const auto stored = [&](const char* field) {
    std::unique_ptr<ds::TStream> stream = table.CreateBlobStream(table.FieldByName(field), ds::bmRead);
    return ds::ReadWholeStream(*stream);
  };
  table.First();
  EXPECT_EQ(stored("Pic"), graphic.substr(8));  // a Graphic field stores the bitmap without its header
  table.Next();
  // Later stayed a Blob field, so its 17 bytes come back whole, header included.
  EXPECT_EQ(stored("Later"), graphic);
}

TEST_F(Import, EmptySourceMakesTheEmptyTableAndReportsHundred) {
  TSource src({{"Name", 1, 10}});
  Database();
  TUlvoDataset& table = Dataset("T");
  std::vector<double> progress;
  table.OnProgress = [&](TUlvoDataset&, double percent, TdnProgressProcess) { progress.push_back(percent); };
  std::string log;
  EXPECT_TRUE(table.InternalImportTable(&src.source, nullptr, log));
  // Without rows there is no step to report, yet a caller that waits for 100 must still get it,
  // exactly once.
  EXPECT_EQ(progress, std::vector<double>{100.0});
  EXPECT_EQ(table.RecordCount(), 0);
  EXPECT_TRUE(table.GetExists());
}

TEST_F(Import, FailedRowIsLoggedAndTheRestGoesOn) {
  TSource src({{"Name", 1, 10}}, [](ds::TMemDataSet& d) {
    for (const char* name : {"a", "b", "c"}) {
      d.Append();
      d.FieldByName("Name").SetAsString(name);
      d.Post();
    }
  });
  Database();
  TUlvoDataset& table = Dataset("T");
  int appends = 0;
  // The hook runs on each attempt to append, not once per source row: attempt 1 is a, 2 and 3 are
  // both b, since a failed row is tried a second time, and 4 is c. Failing only attempt 2 would
  // let b through.
  db::State().AppendRecordFault = [&] {
    ++appends;
    if (appends == 2 || appends == 3) throw rtl::Exception("disk full");  // row 2, and its second try
  };
  std::string log;
  EXPECT_FALSE(table.InternalImportTable(&src.source, nullptr, log));
  // The hook holds a reference to the local counter and must not stay set once this test is over.
  db::State().AppendRecordFault = nullptr;
  // Both failed attempts yield one line, and the row number counts from 1.
  EXPECT_EQ(log, "Insert records error, record number = !2\r\n");
  std::vector<std::string> names;
  for (table.First(); !table.Eof(); table.Next()) names.push_back(table.FieldByName("Name").AsString());
  EXPECT_EQ(names, (std::vector<std::string>{"a", "c"}));
}

// Into an existing table: an import that cannot make its table leaves the
// old one as it was; one that succeeds replaces it and leaves no other table.
TEST_F(Import, ExistingTableIsReplacedOnlyByACompleteImport) {
  Database();
  CreateTable("T", {Fld("Old", ftString, 10)});
  AppendRows("T", {{Str("kept")}});
  // Opens the table for reading and closes it again, because an import refuses a table that
  // another dataset has open.
  const auto names = [&](const char* field) {
    std::vector<std::string> values;
    TUlvoDataset& reader = Open("T");
    for (reader.First(); !reader.Eof(); reader.Next()) values.push_back(reader.FieldByName(field).AsString());
    reader.Close();
    return values;
  };
  TUlvoDataset& table = Dataset("T");
  std::string log;
  {
    // The dot in the field name makes the creation of the new table fail, before any row is
    // copied.
    TSource bad({{"a.b", 1, 10}}, [](ds::TMemDataSet& d) {
      d.Append();
      d.FieldByName("a.b").SetAsString("x");
      d.Post();
    });
    EXPECT_FALSE(table.InternalImportTable(&bad.source, nullptr, log));
    EXPECT_EQ(log, "\r\nTable cannot be created!");
    // After the failure the dataset must still name T and not a working name.
    EXPECT_EQ(table.TableName(), "T");
    EXPECT_EQ(names("Old"), std::vector<std::string>{"kept"});
  }
  TSource good({{"Name", 1, 10}}, [](ds::TMemDataSet& d) {
    d.Append();
    d.FieldByName("Name").SetAsString("new");
    d.Post();
  });
  ASSERT_TRUE(table.InternalImportTable(&good.source, nullptr, log)) << log;
  EXPECT_TRUE(table.Active());
  table.Close();
  EXPECT_EQ(names("Name"), std::vector<std::string>{"new"});
  // Neither the temporary table nor the backup of the old one may remain after the swap.
  for (const std::string& other : {TempTableName("T"), std::string("T_backup")}) {
    EXPECT_FALSE(Dataset(other).GetExists()) << other;
  }
}

// A long import saves in groups of rows, not once per row, and every row
// is on disk for the next reader when it returns.
TEST_F(Import, LongSourceIsSavedInGroups) {
  constexpr int kRows = 2500;
  TSource src({{"Name", 1, 10}, {"Note", 16}}, [](ds::TMemDataSet& d) {
    for (int i = 0; i < kRows; ++i) {
      d.Append();
      d.FieldByName("Name").SetAsString("n" + std::to_string(i));
      d.FieldByName("Note").SetAsString("note " + std::to_string(i));
      d.Post();
    }
  });
  Database();
  TUlvoDataset& table = Dataset("T");
  std::string log;
  // The counter runs on across tests, so only the difference over the import counts.
  const std::int64_t writesBefore = usfs::State().WriteFault.WriteCount;
  ASSERT_TRUE(table.InternalImportTable(&src.source, nullptr, log)) << log;
  // A save per row writes records, BLOB blocks, the BLOB map and the header for each.
  EXPECT_LT(usfs::State().WriteFault.WriteCount - writesBefore, kRows);

  // The importing dataset has not been closed, so the reader depends on what the import itself has
  // saved.
  TUlvoDataset& reader = Open("T");
  ASSERT_EQ(reader.RecordCount(), kRows);
  int i = 0;
  for (reader.First(); !reader.Eof(); reader.Next(), ++i) {
    ASSERT_EQ(reader.FieldByName("Name").AsString(), "n" + std::to_string(i));
    ASSERT_EQ(reader.FieldByName("Note").AsString(), "note " + std::to_string(i));
  }
}

TEST_F(Import, Refusals) {
  Database();
  CreateTable("Busy", {Fld("Name", ftString, 10)});
  TUlvoDataset& user = Open("Busy");
  TUlvoDataset& busy = Dataset("Busy");
  TUlvoDataset& table = Dataset("T");
  TSource src({{"Name", 1, 10}});
  // Both fields have an unsupported type, so no field is left to create a table from.
  TSource unsupported({{"VB", 13, 4}, {"VB2", 13, 8}});
  // A data source without a dataset, to tell that refusal from the one for a null data source.
  ds::TDataSource empty;
  std::string log;
  struct Case {
    std::function<void()> action;
    std::string text;
  };
  const std::vector<Case> cases = {
      {[&] { user.InternalImportTable(&src.source, nullptr, log); },
       "Error in TUlvoDataset.InternalImportTable - table is opened."},
      {[&] { busy.InternalImportTable(&src.source, nullptr, log); },
       "TUlvoDataSet.InternalImportTable - Table is busy, table Busy"},
      {[&] { table.InternalImportTable(nullptr, nullptr, log); },
       "Error in TUlvoDataset.ImportTable - dataSource 0 pointer."},
      {[&] { table.InternalImportTable(&empty, nullptr, log); },
       "Error in TUlvoDataset.ImportTable - dataSet 0 pointer."},
      {[&] { table.InternalImportTable(&unsupported.source, nullptr, log); }, "Cannot create table without fields"},
  };
  // The flags are checked after every case, since a refusal that left one set would block later
  // work on the table.
  for (const Case& c : cases) {
    EXPECT_EQ(Raised(c.action), c.text);
    EXPECT_FALSE(table.AnyDBFlag());
    EXPECT_FALSE(busy.AnyDBFlag());
  }
  // The last case alone wrote this text. It logs the skipped fields first and then raises, so the
  // caller gets both the Log and the exception.
  EXPECT_EQ(log,
            "Field type not supported! FieldName = VB. Field skipped.\r\n"
            "Field type not supported! FieldName = VB2. Field skipped.\r\n"
            "All fields in table were skipped, so table is also skipped.\r\n");
  EXPECT_FALSE(table.GetExists());
}

}  // namespace
}  // namespace db::testing
