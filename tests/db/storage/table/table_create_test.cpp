// Table creation on a disk folder and a single-file container: refused
// definitions leave no file, the field headers (every field type with its
// stored size) and the record-id column of accepted ones, the default and
// declared indexes.
#include <gtest/gtest.h>

#include <limits>

#include "db/storage/support/manager_fixture.h"
#include "db/storage/engine_state.h"
#include "db/storage/format/table_format.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/strutils.h"

namespace db::testing {
namespace {

using TableCreateTest = ManagerTest;

// Size 0 suits types whose stored size doesn't depend on the definition, such as ftInteger (4
// bytes) or ftDateTime (8 bytes). Strings, wide strings and bytes pass their length here.
FieldDef CreateField(std::string name, TFieldType type, std::int32_t size = 0, bool required = false) {
  return FieldDef{std::move(name), type, size, required};
}

// Field lists are names separated by semicolons, as in "a;missing". descFields and caseInsFields
// name those of the fields that sort descending or without regard to case.
IndexDef CreateIndex(std::string name, std::string fields, std::uint8_t options = 0, std::string descFields = "",
            std::string caseInsFields = "") {
  return IndexDef{std::move(name), std::move(fields), options, std::move(descFields), std::move(caseInsFields)};
}

// The files a table can consist of. The last two belong to BLOB fields, so a refused definition is
// checked against all four while a table without BLOB fields has only the first two.
const std::vector<std::string> kTableFiles = {"T.dat", "T.idx", "T.bif", "T.bdf"};

// Each case breaks one rule and is compared with the whole message, so the wording is pinned along
// with the refusal. The same table name serves all cases: a file left by one of them would show up
// in the checks that follow.
TEST_P(TableCreateTest, RefusedDefinitionsLeaveNoFile) {
  const std::string invalidTail =
      ". Make sure that the name doen't contain a period (.),bracket ([]) leading or trailing space, or non-printable "
      "character such as a carriage return";
  const std::string long253(253, 'a'), long254(254, 'b');
  struct Case {
    const char* What;
    std::vector<FieldDef> Fields;
    std::vector<IndexDef> Indexes;
    std::string Text;
  };
  // The order of the checks shows in the cases. In "names are checked before sizes" the bad size
  // stands in the first field and the bad name in the second, yet the name is reported, so all
  // names are checked before any size. An empty field name passes IsValidName and therefore gets a
  // message of its own. A string is stored one byte longer than defined (0 becomes 1), so the
  // largest 32-bit size would need 2147483648 and is refused.
  const std::vector<Case> cases = {
      {"field name of 254", {CreateField("ok", ftInteger), CreateField(long254, ftInteger)}, {},
       "Field name must have <= 253 chars. Please shorten field name \"" + long254 + "\""},
      {"index name of 254", {CreateField("a", ftInteger)}, {CreateIndex(long254, "a")},
       "Index name must have <= 253 chars. Please shorten index name \"" + long254 + "\""},
      {"empty index name", {CreateField("a", ftInteger)}, {CreateIndex("", "a")},
       "Index name cannot be not blank. Please set non-blank index name."},
      {"period", {CreateField("a.b", ftInteger)}, {}, "Invalid field name \"a.b\"" + invalidTail},
      {"bracket", {CreateField("a[1]", ftInteger)}, {}, "Invalid field name \"a[1]\"" + invalidTail},
      {"leading blank", {CreateField(" a", ftInteger)}, {}, "Invalid field name \" a\"" + invalidTail},
      {"trailing blank", {CreateField("a ", ftInteger)}, {}, "Invalid field name \"a \"" + invalidTail},
      {"carriage return", {CreateField("a\r", ftInteger)}, {}, "Invalid field name \"a\r\"" + invalidTail},
      {"index with period", {CreateField("a", ftInteger)}, {CreateIndex("i.x", "a")}, "Invalid index name \"i.x\"" + invalidTail},
      {"names are checked before sizes", {CreateField("s", ftString, -1), CreateField("x.y", ftInteger)}, {},
       "Invalid field name \"x.y\"" + invalidTail},
      {"empty field name", {CreateField("", ftInteger)}, {}, "TUlvoDataManager.CreateTable - field name is empty."},
      {"string size", {CreateField("s", ftString, -1)}, {}, "Error in TUlvoDataManager.CreateTable - illegal string size !"},
      {"string size beyond 32 bits", {CreateField("s", ftString, std::numeric_limits<std::int32_t>::max())}, {},
       "Error in TUlvoDataManager.CreateTable - illegal string size !"},
      {"bytes size", {CreateField("b", ftBytes, 0)}, {}, "Error in TUlvoDataManager.CreateTable - illegal ftBytes size !"},
      {"wide string size", {CreateField("w", ftWideString, -2)}, {},
       "Error in TUlvoDataManager.CreateTable - illegal wide string size !"},
      {"unsupported type", {CreateField("v", 13)}, {}, "Error in TUlvoDataManager.CreateTable - Unsupported DB type!"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.What);
    TUlvoDataManager& m = Manager("T");
    EXPECT_EQ(Raised([&] { m.CreateTable(c.Fields, c.Indexes, 1000, false); }), c.Text);
    for (const auto& name : kTableFiles) EXPECT_FALSE(Exists(name)) << name;
    // A refusal must also leave the manager closed, not half open on a table that was never made.
    EXPECT_FALSE(m.Active());
  }
}

// The first field of the index exists and the second doesn't, so the lookup fails partway through
// the list. The exception is caught by its type here because the native error code is checked, not
// the text.
TEST_P(TableCreateTest, IndexOverAnUnknownFieldRaises1067AndLeavesNoFile) {
  TUlvoDataManager& m = Manager("T");
  try {
    m.CreateTable({CreateField("a", ftInteger)}, {CreateIndex("ix", "a;missing")}, 1000, true);
    FAIL() << "no exception";
  } catch (const UTblException& e) {
    EXPECT_EQ(e.NativeError(), 1067);
  }
  for (const auto& name : kTableFiles) EXPECT_FALSE(Exists(name)) << name;
  // A half-made table must not stay behind under the .new names either.
  for (const char* name : {"T.idx.new", "T.dat.new"}) EXPECT_FALSE(Exists(name)) << name;
  EXPECT_FALSE(m.Active());
}

// A name with a path in it would lead out of the database folder. It is refused with the same
// message in both stores, although a container has no folders on disk to leave.
TEST_P(TableCreateTest, NotAPlainTableName) {
  TUlvoDataManager& m = Manager("../T");
  EXPECT_EQ(Raised([&] { m.CreateTable({CreateField("a", ftInteger)}, {}, 1000, false); }), "Cannot create file \"../T.dat\"");
}

// Covers what creation changes in a definition: the first ftAutoInc field becomes the record id
// and leaves the field list, while a second one is stored as a plain ftInteger. The 253-character
// name is the longest one accepted.
TEST_P(TableCreateTest, FieldHeadersAndRecordIdColumn) {
  const std::string long253(253, 'n');
  TUlvoDataManager& m = Manager("T");
  m.CreateTable({CreateField("S0", ftString, 0), CreateField("Nr", ftAutoInc), CreateField(long253, ftInteger), CreateField("W", ftWideString, 10),
                 CreateField("Second", ftAutoInc), CreateField("B", ftBytes, 3), CreateField("When", ftDateTime, 0, true), CreateField("Flag", ftBoolean)},
                {}, 1000, false);
  // Creation leaves the table closed, so the headers checked below are there only after
  // ConnectDataset has opened it.
  EXPECT_FALSE(m.Active());
  EXPECT_TRUE(Exists("T.dat"));
  EXPECT_TRUE(Exists("T.idx"));
  EXPECT_FALSE(Exists("T.bif"));
  EXPECT_FALSE(Exists("T.bdf"));

  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  EXPECT_EQ(m.TableHeader().RecordIdName, "Nr");
  EXPECT_EQ(m.TableHeader().RecordIdMode, kRecordIdAutoInc);
  EXPECT_EQ(m.TableHeader().RecordCount, 0);
  EXPECT_EQ(m.TableHeader().Version, kCurrentTableVersion);
  struct Expected {
    std::string Name;
    TFieldType Type;
    std::int32_t Size;
    std::uint8_t Required;
  };
  // Eight definitions give seven headers, since "Nr" is now the record id. Sizes are the stored
  // ones: a string of 0 takes 1, a wide string of 10 takes 12.
  const std::vector<Expected> expected = {{"S0", ftString, 1, 0},      {long253, ftInteger, 4, 0},
                                          {"W", ftWideString, 12, 0},  {"Second", ftInteger, 4, 0},
                                          {"B", ftBytes, 3, 0},        {"When", ftDateTime, 8, 1},
                                          {"Flag", ftBoolean, 2, 0}};
  ASSERT_EQ(m.FieldHeaders().size(), expected.size());
  for (std::size_t i = 0; i < expected.size(); ++i) {
    const TFieldHeader& f = m.FieldHeaders()[i];
    EXPECT_EQ(f.Name, expected[i].Name) << i;
    EXPECT_EQ(f.FieldType, expected[i].Type) << i;
    EXPECT_EQ(f.Size, expected[i].Size) << i;
    EXPECT_EQ(f.Required, expected[i].Required) << i;
  }
  // With the last argument of CreateTable false no index is made per field. What remains is the
  // one over the record id, named "@" plus its column.
  ASSERT_EQ(m.Indexes().IndexCount(), 1);
  EXPECT_EQ(m.Indexes().Header(0).Name, "@Nr");
  m.DisconnectDataset(ds);
}

TEST_P(TableCreateTest, EveryFieldTypeIsStoredWithItsStoredSizeAndOpensAgain) {
  // One field of every type a table holds (ftAutoInc becomes the record id);
  // every other type is refused before a file exists.
  std::vector<FieldDef> defs;
  // Walks all 256 values of a type byte. StoredFieldSize decides which side a type belongs to:
  // those with a size go into one common table, the others must be refused one at a time.
  for (int t = 0; t < 256; ++t) {
    const auto type = static_cast<TFieldType>(t);
    if (type == ftAutoInc) continue;
    if (StoredFieldSize(type, 10)) {
      defs.push_back(CreateField("CreateField" + std::to_string(t), type, 10));
      continue;
    }
    SCOPED_TRACE("type " + std::to_string(t));
    EXPECT_EQ(Raised([&] { Manager("T").CreateTable({CreateField("x", type, 10)}, {}, 1000, false); }),
              "Error in TUlvoDataManager.CreateTable - Unsupported DB type!");
    EXPECT_FALSE(Exists("T.dat"));
  }
  // Pins the number of supported types besides ftAutoInc, so a type added to or dropped from
  // StoredFieldSize fails here instead of silently changing what the loop covers.
  ASSERT_EQ(defs.size(), 18u);
  TUlvoDataManager& m = Manager("T");
  m.CreateTable(defs, {}, 1000, false);
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk) << "every stored field header is plausible";
  ASSERT_EQ(m.FieldHeaders().size(), defs.size());
  for (std::size_t i = 0; i < defs.size(); ++i) {
    const TFieldHeader& f = m.FieldHeaders()[i];
    EXPECT_EQ(f.FieldType, defs[i].DataType) << f.Name;
    EXPECT_EQ(f.Size, StoredFieldSize(defs[i].DataType, 10)) << f.Name;
  }
  m.DisconnectDataset(ds);
}

// Passing true as the last argument adds default indexes per field: two for the string ("@@Name",
// "@Name") and one for the integer ("@Age"). A declared index whose name begins with "@" is left
// out without an error.
TEST_P(TableCreateTest, HiddenRecordIdAndIndexOrder) {
  TUlvoDataManager& m = Manager("T");
  m.CreateTable({CreateField("Name", ftString, 20), CreateField("Age", ftInteger)},
                {CreateIndex("@skipped", "Age"), CreateIndex("ByAge", "Age", ixDescending, "", ""),
                 CreateIndex("ByName", "Name", 0, "", "Name")},
                1000, true);
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  // The hidden column has a random name, so only its "id" prefix and the presence of something
  // after it can be checked.
  const std::string id = m.TableHeader().RecordIdName;
  EXPECT_EQ(id.rfind("id", 0), 0u);
  EXPECT_GT(id.size(), 2u);
  EXPECT_EQ(m.TableHeader().RecordIdMode, kRecordIdHidden);
  std::vector<std::string> names;
  for (std::int32_t i = 0; i < m.Indexes().IndexCount(); ++i) names.push_back(m.Indexes().Header(i).Name);
  // The order is record id, default indexes by field, then declared indexes as given. That puts
  // ByAge at position 4, which the next check relies on.
  EXPECT_EQ(names, (std::vector<std::string>{"@" + id, "@@Name", "@Name", "@Age", "ByAge", "ByName"}));
  EXPECT_EQ(m.Indexes().Header(4).Options & ixDescending, ixDescending);
  m.DisconnectDataset(ds);
}

// Seeding twice with 42 makes the creation draw the same name as the test did. Any other draw
// between the second seed and CreateTable would shift the sequence, and the clash would no longer
// occur.
TEST_P(TableCreateTest, HiddenRecordIdNeverEqualsAFieldName) {
  // The first name the generator draws is taken by a field (in other case):
  // the creation draws again.
  State().Random.seed(42);
  const std::string first = RandomName("id");
  State().Random.seed(42);
  TUlvoDataManager& m = Manager("T");
  m.CreateTable({CreateField(rtl::UpperCase(first), ftInteger)}, {}, 1000, false);
  TFakeDatasetLink ds;
  ASSERT_EQ(m.ConnectDataset(ds), kOpenOk);
  EXPECT_EQ(m.TableHeader().RecordIdName.rfind("id", 0), 0u);
  EXPECT_FALSE(rtl::SameText(m.TableHeader().RecordIdName, first));
  // The field was created in upper case and is looked up as drawn, so finding it at number 0 shows
  // that the lookup ignores case and that the hidden id takes no field number.
  EXPECT_EQ(m.InternalGetFieldNo(first, false), 0);
  m.DisconnectDataset(ds);
}

// One Memo field is enough for both BLOB files to exist right after creation, before any record is
// written.
TEST_P(TableCreateTest, BLOBFieldsKeepTheirFiles) {
  TUlvoDataManager& m = Manager("T");
  m.CreateTable({CreateField("Note", ftMemo), CreateField("N", ftInteger)}, {}, 1000, false);
  EXPECT_TRUE(Exists("T.bif"));
  EXPECT_TRUE(Exists("T.bdf"));
}

TEST(TableNames, IsValidName) {
  struct Case {
    std::string Name;
    bool Valid;
  };
  // Blanks are refused only at the ends, and the empty name counts as valid because callers report
  // it separately. The byte FC is accepted although it lies outside ASCII. Its literal is split
  // because the "f" after it would otherwise be read as another hex digit.
  for (const Case& c : {Case{"", true}, Case{"Name", true}, Case{"Two words", true}, Case{"a.b", false},
                        Case{"[a", false}, Case{"a]", false}, Case{" a", false}, Case{"a ", false},
                        Case{"\ta", false}, Case{"a\r", false}, Case{"Pr\xFC" "fung", true}}) {
    EXPECT_EQ(TUlvoDataManager::IsValidName(c.Name), c.Valid) << c.Name;
  }
}

// Runs every TEST_P above once on a disk folder and once in a container, so their expectations
// must hold for both.
INSTANTIATE_TEST_SUITE_P(Stores, TableCreateTest, ::testing::Values(fsmDisk, fsmSingleFile), ManagerStoreName);

}  // namespace
}  // namespace db::testing
