// The "DB" import seen from scripts: TMemDataSet objects handed to the
// engine as TDataSet handles, driven by small scripts whose printed lines
// are compared. Covers navigation, editing, field values per type (LargeInt
// on 64 bits), Locate and Lookup, the default FieldValues property and
// fields that went away with Close.
#include "kxlib/scripting/ap_db_import.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/script_state.h"

namespace {

using script::CallContext;
using script::ResultKind;

// The outcome of one script run. errorClass is filled only for runtime errors, so a script that
// fails to compile gives an error text with an empty class.
struct ImportRunResult {
  std::string out;  // printed lines joined by "|"
  std::string error;
  std::string errorClass;
};

// Each test gets an open dataset of four rows, registered in the engine under the name A. Scripts
// and C++ code work on the same TMemDataSet, so a test can move the cursor before a run and
// inspect the records after it. Edits made by one script stay for the next run in the same test.
class DbImportTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both global states are reset first, then the platform imports are registered, and
    // InstallDBImport puts its factory into the entry they made. The engine is created last, when
    // the library list is complete.
    rtl::ResetState();
    script::ResetState();
    script::RegisterPlatformImports();
    kx::InstallDBImport();
    engine = std::make_unique<script::PascalEngine>();
    // The script's print collects the text of its argument in printed. The lambda holds this, so
    // the engine must not run scripts after the fixture is gone.
    engine->FindLibrary("TatSystemLibrary")->DefineMethod("print", 1, ResultKind::None, [this](CallContext& c) {
      printed.push_back(c.ArgText(0));
    });
    // The field order matters: scripts address Fields[0] as Id, Fields[2] as Wert and Fields[5] as
    // Datum.
    a.SetName("A");
    a.FieldDefs().Add("Id", ds::ftInteger);
    a.FieldDefs().Add("Name", ds::ftString, 20);
    a.FieldDefs().Add("Wert", ds::ftFloat);
    a.FieldDefs().Add("Big", ds::ftLargeint);
    a.FieldDefs().Add("Flag", ds::ftBoolean);
    a.FieldDefs().Add("Datum", ds::ftDateTime);
    a.Open();
    // The first row's Big value, 5000000000, does not fit in 32 bits, so a truncation on the way
    // to the script would show in the printed number.
    AddRow(1, "Alpha", 1.5, std::int64_t{5000000000}, true);
    AddRow(2, "Beta", -2.25, std::int64_t{-7}, false);
    AddRow(3, "Gamma", 0.0, std::int64_t{0}, false);
    a.Last();
    a.Append();  // a row with nulls only but Id
    a.FieldByName("Id").SetAsInteger(4);
    a.Post();
    // Filling the table leaves the cursor on row 4, so it goes back to the first record.
    a.First();
    // The script object is only a handle for a, which stays owned by the fixture.
    engine->AddObject("A", kx::HostDataSet(*engine, a));
  }
  void TearDown() override {
    // The engine goes before the script state it was built on, and the dataset member is destroyed
    // later still, so the handle never outlives its target during cleanup.
    engine.reset();
    script::ResetState();
    rtl::ResetState();
  }

  void AddRow(int id, const char* name, double wert, std::int64_t big, bool flag) {
    a.Append();
    a.FieldByName("Id").SetAsInteger(id);
    a.FieldByName("Name").SetAsString(name);
    a.FieldByName("Wert").SetAsFloat(wert);
    a.FieldByName("Big").SetAsLargeInt(big);
    a.FieldByName("Flag").SetAsBoolean(flag);
    // Datum is 29 February 2024 plus id days, so row 1 holds 1 March 2024, the date expected in
    // the datetime case.
    a.FieldByName("Datum").SetAsDateTime(rtl::EncodeDate(2024, 2, 29) + id);
    a.Post();
  }

  // Runs body as the main block, after the declarations in vars.
  ImportRunResult Run(const std::string& body, const std::string& vars = "") {
    // The source is compiled anew for each call, and printed is cleared so that only lines of this
    // run are returned. Script errors end up in the result instead of leaving the function; lines
    // printed before the error are kept.
    ImportRunResult r;
    printed.clear();
    try {
      engine->SetSourceCode(vars + "begin\n" + body + "\nend.");
      engine->Compile();
      engine->Execute();
    } catch (const script::EScriptRuntimeError& e) {
      // This handler stands before the general one because the first matching handler wins, and
      // only here is the script-side class name available.
      r.error = e.Message();
      r.errorClass = e.ClassName();
    } catch (const script::EScriptError& e) {
      r.error = e.Message();
    }
    // The separator is put in front of every line but the first, so no output gives an empty
    // string and two lines give "a|b".
    for (std::size_t k = 0; k < printed.size(); ++k) r.out += (k ? "|" : "") + printed[k];
    return r;
  }

  ds::TMemDataSet a;
  std::unique_ptr<script::PascalEngine> engine;
  std::vector<std::string> printed;
};

// One table row: what names the case in failure messages, body is the main block and out the
// expected lines joined by "|".
struct ScriptCase {
  const char* what;
  const char* body;
  const char* out;
};

TEST_F(DbImportTest, NavigationAndCounts) {
  // MoveBy gives the distance really moved: from record 1, MoveBy(10) can go only 3 records and
  // stops at record 4. The "close and open" case opens A again itself, because the loop only calls
  // First before the next body.
  const ScriptCase cases[] = {
      {"first record", "A.First; print(A.Bof); print(A.RecNo); print(A.FieldByName('Name').AsString)", "True|1|Alpha"},
      {"next and prior", "A.Next; A.Next; print(A.RecNo); A.Prior; print(A.FieldByName('Name').AsString)",
       "3|Beta"},
      {"last and eof", "A.Last; print(A.RecNo); A.Next; print(A.Eof)", "4|True"},
      {"moveby clamps", "A.First; print(A.MoveBy(10)); print(A.RecNo)", "3|4"},
      {"recno set", "A.RecNo := 3; print(A.FieldByName('Id').AsInteger)", "3"},
      {"counts", "print(A.RecordCount); print(A.FieldCount); print(A.IsEmpty); print(A.Active)", "4|6|False|True"},
      {"name and state", "print(A.Name); print(A.State = dsBrowse)", "A|True"},
      {"walk", "A.First; while not A.Eof do begin print(A.Fields[0].AsInteger); A.Next; end", "1|2|3|4"},
      {"fields by index", "print(A.Fields[1].FieldName + ' ' + A.Fields[5].FieldName)", "Name Datum"},
      {"find field", "print(A.FindField('nix') = nil); print(A.FindField('WERT').FieldName)", "True|Wert"},
      {"bookmark", "A.RecNo := 2; B := A.Bookmark; A.Last; A.Bookmark := B; print(A.RecNo)", "2"},
      {"close and open", "A.Close; print(A.Active); print(A.State = dsInactive); A.Open; print(A.RecordCount)",
       "False|True|4"},
      {"controls", "A.DisableControls; A.Next; A.EnableControls; print(A.RecNo)", "2"},
  };
  for (const ScriptCase& c : cases) {
    // Cases share one dataset, so each starts from the first record whatever the previous one left
    // behind. B is declared for all of them, though only the bookmark case uses it.
    a.First();
    const ImportRunResult r = Run(c.body, "var B: Variant;\n");
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST_F(DbImportTest, EditPostCancelAppendInsertDelete) {
  // The row count is traced through the script: 4 rows, the append of Id 9 makes 5, the insert of
  // Id 0 is cancelled, and deleting Id 3 leaves 4. The edit to 'lost' is cancelled too, so row 2
  // keeps 'Bravo'.
  ImportRunResult r = Run(
      "A.RecNo := 2; A.Edit; print(A.State = dsEdit);"
      "A.FieldByName('Name').AsString := 'Bravo'; A.Post; print(A.State = dsBrowse);"
      "A.Edit; A.FieldByName('Name').AsString := 'lost'; A.Cancel;"
      "A.Append; print(A.State = dsInsert); A.FieldByName('Id').AsInteger := 9; A.Post;"
      "A.First; A.Insert; A.FieldByName('Id').AsInteger := 0; A.Cancel;"
      "A.Locate('Id', 3, []); A.Delete; print(A.RecordCount)");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "True|True|True|4");
  // The ids are read back from C++, which shows that the script changed the dataset itself and
  // that the deleted and cancelled rows are gone.
  std::vector<int> ids;
  ds::ForEachRecord(a, [&](ds::TDataSet& d) { ids.push_back(d.FieldByName("Id").AsInteger()); });
  EXPECT_EQ(ids, (std::vector<int>{1, 2, 4, 9}));
  ASSERT_TRUE(a.Locate("Id", {rtl::Variant(2)}, {}));
  EXPECT_EQ(a.FieldByName("Name").AsString(), "Bravo");

  r = Run("A.Refresh; print(A.RecordCount)");
  EXPECT_EQ(r.out, "4");
}

TEST_F(DbImportTest, FieldValuesPerType) {
  // Expected values come from row 1: Wert 1.5 times 2 prints as 3, and Id 1 plus Wert 1.5 gives
  // 2.5. Big is read through AsInteger and must keep all 64 bits, also in arithmetic: 5000000000
  // div 1000 is 5000000. The null case moves to the last row, where only Id was set.
  const ScriptCase cases[] = {
      {"integer", "print(A.FieldByName('Id').AsInteger + 1)", "2"},
      {"string", "print(A.FieldByName('Name').AsString + '!')", "Alpha!"},
      {"float", "print(A.FieldByName('Wert').AsFloat * 2)", "3"},
      {"boolean", "print(A.FieldByName('Flag').AsBoolean)", "True"},
      {"datetime", "print(FormatDateTime('yyyy-mm-dd', A.FieldByName('Datum').AsDateTime))", "2024-03-01"},
      {"largeint 64 bit", "print(A.FieldByName('Big').AsInteger)", "5000000000"},
      {"largeint arithmetic", "print(A.FieldByName('Big').AsInteger div 1000)", "5000000"},
      {"value", "print(A.FieldByName('Id').Value + A.FieldByName('Wert').AsVariant)", "2.5"},
      {"data type", "print(A.FieldByName('Big').DataType = ftLargeint); print(A.FieldByName('Name').DataType)",
       "True|1"},
      {"size", "print(A.FieldByName('Name').Size)", "20"},
      {"flags", "print(A.FieldByName('Id').ReadOnly); print(A.FieldByName('Id').Required)", "False|False"},
      {"null row", "A.Last; print(A.FieldByName('Name').IsNull); print(VarIsNull(A.FieldByName('Wert').Value))",
       "True|True"},
      {"display text", "print(A.FieldByName('Flag').DisplayText <> '')", "True"},
  };
  for (const ScriptCase& c : cases) {
    // The null case leaves the cursor on row 4, so the start position is restored before each
    // body.
    a.First();
    const ImportRunResult r = Run(c.body);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST_F(DbImportTest, FieldWritesReachTheRecord) {
  // One Edit and Post pair writes a field of each type in row 1, with 9000000000 again beyond 32
  // bits. A second pair clears Id in the last row, which must store a null and not a zero.
  const ImportRunResult r = Run(
      "A.Edit;"
      "A.FieldByName('Big').AsInteger := 9000000000;"
      "A.FieldByName('Id').AsInteger := 11;"
      "A.FieldByName('Wert').AsFloat := 0.125;"
      "A.FieldByName('Flag').AsBoolean := False;"
      "A.FieldByName('Datum').AsDateTime := EncodeDate(2000, 1, 2);"
      "A.FieldByName('Name').Value := 'via Value';"
      "A.Post;"
      "A.Last; A.Edit; A.FieldByName('Id').Clear; A.Post;");
  ASSERT_EQ(r.error, "");
  a.First();
  EXPECT_EQ(a.FieldByName("Big").AsLargeInt(), 9000000000);
  EXPECT_EQ(a.FieldByName("Id").AsInteger(), 11);
  EXPECT_EQ(a.FieldByName("Wert").AsFloat(), 0.125);
  EXPECT_FALSE(a.FieldByName("Flag").AsBoolean());
  EXPECT_EQ(a.FieldByName("Datum").AsDateTime(), rtl::EncodeDate(2000, 1, 2));
  EXPECT_EQ(a.FieldByName("Name").AsString(), "via Value");
  a.Last();
  EXPECT_TRUE(a.FieldByName("Id").IsNull());

  // A value beyond 32 bits for a 32-bit field is an error, not a wrapped number.
  const ImportRunResult wide = Run("A.Edit; A.FieldByName('Id').AsInteger := 5000000000");
  EXPECT_NE(wide.error, "");
  // The failed assignment came after A.Edit, so the dataset is still in edit state and has to be
  // taken out of it.
  a.Cancel();
}

TEST_F(DbImportTest, LocateWithOptionsAndLookup) {
  // The options are script sets, and an empty set means an exact match with case. With several
  // fields the names are separated by semicolons and the values come as an array in the same
  // order. Lookup differs from Locate in that it leaves the cursor alone: it prints Beta from row
  // 2 while RecNo stays 1.
  const ScriptCase cases[] = {
      {"exact", "print(A.Locate('Name', 'Beta', [])); print(A.RecNo)", "True|2"},
      {"case differs", "print(A.Locate('Name', 'BETA', []))", "False"},
      {"case insensitive", "print(A.Locate('Name', 'BETA', [loCaseInsensitive])); print(A.RecNo)", "True|2"},
      {"partial", "print(A.Locate('Name', 'Gam', [loPartialKey])); print(A.RecNo)", "True|3"},
      {"partial needs the option", "print(A.Locate('Name', 'Gam', []))", "False"},
      {"both options", "print(A.Locate('Name', 'gam', [loCaseInsensitive, loPartialKey]))", "True"},
      {"two fields", "print(A.Locate('Id;Name', VarArrayOf([3, 'Gamma']), [])); print(A.RecNo)", "True|3"},
      {"two fields mismatch", "print(A.Locate('Id;Name', VarArrayOf([2, 'Gamma']), []))", "False"},
      {"lookup", "print(A.Lookup('Id', 2, 'Name')); print(A.RecNo)", "Beta|1"},
      {"lookup miss", "print(VarIsNull(A.Lookup('Id', 99, 'Name')))", "True"},
  };
  for (const ScriptCase& c : cases) {
    // A successful Locate moves the cursor, and the lookup case expects RecNo 1, so every case
    // begins on the first record.
    a.First();
    const ImportRunResult r = Run(c.body);
    EXPECT_EQ(r.error, "") << c.what;
    EXPECT_EQ(r.out, c.out) << c.what;
  }
}

TEST_F(DbImportTest, FieldValuesIsTheDefaultProperty) {
  // Written on the named object itself, through a variable and by name.
  const ImportRunResult r = Run(
      "print(A['Name']); print(A.FieldValues['id']);"
      "A.Edit; A['Name'] := 'Gamma'; print(A['Name']);"
      "D := A; D['Name'] := 'Delta'; A.FieldValues['Wert'] := 7; A.Post;"
      "print(A['Name'] + ' ' + VarToStr(A['Wert']))",
      "var D: Variant;\n");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "Alpha|1|Gamma|Delta 7");
  EXPECT_EQ(a.FieldByName("Name").AsString(), "Delta");
}

TEST_F(DbImportTest, DatabaseErrorsReachScriptsAsEDatabaseError) {
  struct Case {
    const char* what;
    const char* body;
    const char* error;
  };
  // The first two cases keep a field object across Close. It fails when it is used, with the same
  // message as an unknown name, so it must look its field up by name on each access. The expected
  // texts begin with the dataset's name, A, set in SetUp.
  const Case cases[] = {
      {"field gone with Close", "F := A.FieldByName('Name'); A.Close; print(F.AsString)",
       "A: Feld 'Name' nicht gefunden"},
      {"field written after Close", "F := A.Fields[2]; A.Close; F.AsFloat := 1", "A: Feld 'Wert' nicht gefunden"},
      {"unknown field", "print(A.FieldByName('Nix').AsString)", "A: Feld 'Nix' nicht gefunden"},
      {"unknown default property", "print(A['Nix'])", "A: Feld 'Nix' nicht gefunden"},
      {"write in browse state", "A.FieldByName('Name').AsString := 'x'",
       "A: Datenmenge ist nicht im Bearbeitungs- oder Einf\xFC" "gemodus"},
  };
  for (const Case& c : cases) {
    // The first two bodies close the dataset, so it is opened again before each case. F is
    // declared for all bodies, used or not.
    a.Open();
    a.First();
    const ImportRunResult r = Run(c.body, "var F: Variant;\n");
    EXPECT_EQ(r.error, c.error) << c.what;
    EXPECT_EQ(r.errorClass, "EDatabaseError") << c.what;
    // The error must come before print is reached, so no line may appear.
    EXPECT_EQ(r.out, "") << c.what;
  }
  a.Open();
  // The same error can be caught inside the script by its class, with ClassName and Message
  // readable there.
  const ImportRunResult caught = Run(
      "try A.FieldByName('Nix') except on E: EDatabaseError do print(E.ClassName + ': ' + E.Message) end");
  EXPECT_EQ(caught.out, "EDatabaseError: A: Feld 'Nix' nicht gefunden");

  // The field object outlives its dataset's fields and works again after Open.
  const ImportRunResult reopened =
      Run("F := A.FieldByName('Name'); A.Close; A.Open; A.First; print(F.AsString)", "var F: Variant;\n");
  EXPECT_EQ(reopened.error, "");
  EXPECT_EQ(reopened.out, "Alpha");
}

TEST_F(DbImportTest, AStaleDatasetHandleIsAnErrorNotACrash) {
  // A is the only named object, so index 0 is its handle. A value that is no dataset handle gives
  // nullptr instead of an exception.
  EXPECT_EQ(kx::DataSetOf(*engine, engine->NamedObjects()[0].second), &a);
  EXPECT_EQ(kx::DataSetOf(*engine, script::Value(1)), nullptr);
  // Forgetting the object leaves the name A known to the engine, but its handle no longer leads to
  // the dataset. A script using it then gets an error, and DataSetOf gives nullptr for that
  // handle.
  engine->ForgetObject(&a);
  const ImportRunResult r = Run("print(A.RecordCount)");
  EXPECT_NE(r.error, "");
  EXPECT_EQ(kx::DataSetOf(*engine, engine->NamedObjects()[0].second), nullptr);
}

TEST_F(DbImportTest, FieldObjectsAreReusedWhileTheScriptKeepsThem) {
  // The count is taken before the run, so objects that already exist, such as the dataset handle,
  // do not matter.
  const std::size_t before = engine->Objects().LiveCount();
  // Row 1 has Id 1, so 500 additions give 500. Each pass asks for the same field; with a new
  // object kept per call the live count would grow by about 500, while the test allows 2.
  const ImportRunResult r = Run("for I := 1 to 500 do S := S + A.FieldByName('Id').AsInteger; print(S)",
                          "var I, S: Integer;\n");
  ASSERT_EQ(r.error, "") << r.out;
  EXPECT_EQ(r.out, "500");
  EXPECT_LE(engine->Objects().LiveCount(), before + 2);
}

// This test does without the fixture, because it has to see the library list both before and after
// InstallDBImport.
TEST(DbImportRegistry, ReplacesThePlaceholderInPlace) {
  script::ResetState();
  script::RegisterPlatformImports();
  // before is a copy, taken because the install changes the registry; after may be a reference
  // since nothing is registered later.
  const std::vector<script::LibraryEntry> before = script::ScripterLibraries();
  kx::InstallDBImport();
  const std::vector<script::LibraryEntry>& after = script::ScripterLibraries();
  ASSERT_EQ(after.size(), before.size());
  for (std::size_t k = 0; k < after.size(); ++k) {
    EXPECT_EQ(after[k].className, before[k].className);
    // TatDBLibrary must have a factory afterwards, whatever it had before; for every other entry
    // the presence of a factory must be unchanged. Names are compared by position, so a moved or
    // added entry fails as well.
    EXPECT_EQ(static_cast<bool>(after[k].factory), before[k].className == "TatDBLibrary" || before[k].factory)
        << after[k].className;
  }
  script::PascalEngine engine;
  // The unit name is written in lower case, and dsInsert must be known as a constant after the
  // uses clause. The script is only compiled, as it needs no dataset.
  engine.SetSourceCode("uses db;\nvar X: Integer;\nbegin X := dsInsert; end.");
  EXPECT_NO_THROW(engine.Compile());
  script::ResetState();
}

}  // namespace
