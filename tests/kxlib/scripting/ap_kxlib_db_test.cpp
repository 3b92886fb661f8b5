// KXLIB_DB from scripts: the dataset routines called by their bare names on
// TMemDataSet handles, argument counts checked at compile time, and bad
// objects (nil, another class) stopping the script before anything is
// called.
#include "kxlib/scripting/ap_kxlib_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "kxlib/scripting/ap_db_import.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/db/kxlib_db_form.h"
#include "kxlib/scripting/script_support_registry.h"
#include "script/engine.h"
#include "script/errors.h"
#include "script/script_state.h"
#include "kxlib/support/settings_fixture.h"

namespace {

using script::CallContext;
using script::ResultKind;

// A form that answers ShowModal with the scripted results (then Cancel).
class FakeForm : public kx::DbForm {
 public:
  // shown serves as the index into results and as the count of calls. With results = {mrOk}, the
  // first call gives mrOk and the second mrCancel, so a form shown too often cannot loop for ever
  // on OK.
  int ShowModal() override {
    const int r = shown < static_cast<int>(results.size()) ? results[static_cast<std::size_t>(shown)] : kx::mrCancel;
    ++shown;
    return r;
  }
  void Show() override {}
  void Hide() override {}
  std::vector<int> results;
  int shown = 0;
};

// compileError separates a source that was refused from one that failed while running, which the
// error text alone does not tell.
struct DbRunResult {
  std::string out;
  std::string error;
  bool compileError = false;
};

// Scripts see two datasets with the same fields, A with three rows and B with two, and the
// scripted form as EditForm. The settings fixture underneath supplies the file that setdefaults
// writes.
class KxlibDbScriptTest : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    // The base fixture is set up first and torn down last, so the settings are there for as long
    // as the engine lives.
    SettingsTest::SetUp();
    script::ResetState();
    kx::RegisterKXLIB_DBByUses();
    script::RegisterPlatformImports();
    kx::InstallDBImport();
    // With the Automatic mode the scripts below reach the routines without a uses clause. The
    // registration comes before the engine is created, like the others.
    kx::RegisterKXLibrary<kx::TatKXLIB_DBLibrary>("TatKXLIB_DBLibrary", script::LibraryLoadMode::Automatic);
    engine = std::make_unique<script::PascalEngine>();
    engine->FindLibrary("TatSystemLibrary")->DefineMethod("print", 1, ResultKind::None, [this](CallContext& c) {
      printed.push_back(c.ArgText(0));
    });
    // The class entry is defined before the form is handed over under that class name.
    engine->DefineClassEntry("TForm", "TObject");
    engine->AddObject("EditForm", engine->HostObject<kx::DbForm>(&form, "TForm"));

    Define(a, "A", {"Alpha", "Beta", "Gamma"});
    Define(b, "B", {"Xaver", "Yvonne"});
    // Define leaves each cursor on the last row it appended, while the tests count on the first.
    a.First();
    b.First();
  }
  void TearDown() override {
    // The engine holds handles to the datasets and the form, so it is released before the states
    // are reset and before those members are destroyed.
    engine.reset();
    script::ResetState();
    SettingsTest::TearDown();
  }

  // Fills a dataset and registers it under its own name. Ids count from 1 and Wert is 1.5 times
  // the id, so the third row of A is Gamma with 4.5.
  void Define(ds::TMemDataSet& d, const char* name, const std::vector<const char*>& names) {
    d.SetName(name);
    d.FieldDefs().Add("Id", ds::ftInteger);
    d.FieldDefs().Add("Name", ds::ftString, 20);
    d.FieldDefs().Add("Wert", ds::ftFloat);
    d.Open();
    int id = 0;
    for (const char* n : names) {
      d.Append();
      d.FieldByName("Id").SetAsInteger(++id);
      d.FieldByName("Name").SetAsString(n);
      d.FieldByName("Wert").SetAsFloat(id * 1.5);
      d.Post();
    }
    engine->AddObject(name, kx::HostDataSet(*engine, d));
  }

  // Compile errors are caught first so that they can be flagged. Either kind of error keeps the
  // lines printed before it.
  DbRunResult Run(const std::string& body, const std::string& vars = "") {
    DbRunResult r;
    printed.clear();
    try {
      engine->SetSourceCode(vars + "begin\n" + body + "\nend.");
      engine->Compile();
      engine->Execute();
    } catch (const script::EScriptCompileError& e) {
      r.error = e.Message();
      r.compileError = true;
    } catch (const script::EScriptError& e) {
      r.error = e.Message();
    }
    for (std::size_t k = 0; k < printed.size(); ++k) r.out += (k ? "|" : "") + printed[k];
    return r;
  }

  // Collects the Name column in record order, so that a test can compare contents and order at
  // once.
  std::vector<std::string> Names(ds::TDataSet& d) {
    std::vector<std::string> names;
    ds::ForEachRecord(d, [&](ds::TDataSet& row) { names.push_back(row.FieldByName("Name").AsString()); });
    return names;
  }

  ds::TMemDataSet a;
  ds::TMemDataSet b;
  FakeForm form;
  std::unique_ptr<script::PascalEngine> engine;
  std::vector<std::string> printed;
};

TEST_F(KxlibDbScriptTest, CopyRoutines) {
  // Record 2 of A, Beta, is appended to B and posted, which takes B from 2 rows to 3.
  DbRunResult r = Run("A.RecNo := 2; SatzVonNachKopieren(A, B, True, True); print(B.RecordCount)");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "3");
  EXPECT_EQ(Names(b), (std::vector<std::string>{"Xaver", "Yvonne", "Beta"}));

  // Post false, Append false: the current record of B is overwritten and left in edit mode.
  r = Run("A.First; B.First; SatzVonNachKopieren(A, B, False, False); print(B.State = dsEdit); B.Cancel");
  EXPECT_EQ(r.out, "True");
  // The overwriting was never posted, so after Cancel B holds the same names as before.
  EXPECT_EQ(Names(b), (std::vector<std::string>{"Xaver", "Yvonne", "Beta"}));

  // All three rows of A are added behind the three already in B. Nothing is replaced or merged, so
  // Beta appears twice.
  r = Run("AlleSaetzeVonNachKopieren(A, B); print(B.RecordCount)");
  EXPECT_EQ(r.out, "6");
  EXPECT_EQ(Names(b), (std::vector<std::string>{"Xaver", "Yvonne", "Beta", "Alpha", "Beta", "Gamma"}));
}

TEST_F(KxlibDbScriptTest, DSSatzkopierenLeavesTheCopyInInsertMode) {
  // The copy of row 3 becomes the current record and is not yet posted: its Gamma and 4.5 can be
  // read in insert state, and after Cancel the count is still 3.
  const DbRunResult r = Run(
      "A.RecNo := 3; print(DSSatzkopieren(A, nil)); print(A.State = dsInsert);"
      "print(A.FieldByName('Name').AsString + ' ' + A.FieldByName('Wert').AsString); A.Cancel;"
      "print(A.RecordCount)");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "True|True|Gamma 4.5|3");
}

TEST_F(KxlibDbScriptTest, DefaultsRoundTripThroughTheSettingsFile) {
  // The values of Beta's row are written to a section and read back into a new row of B. The
  // section name differs in case between the two calls and must still be found.
  const DbRunResult r = Run(
      "A.RecNo := 2; setdefaults(A, 'Vorgaben');"
      "B.Append; Getdefaults(B, 'VORGABEN'); print(B.FieldByName('Name').AsString); B.Post;"
      "print(B.RecordCount)");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "Beta|3");
  // Reads the file directly, so the value is known to have been stored there and not just kept in
  // memory.
  EXPECT_EQ(kx::IniFile(IniPath()).Find("Vorgaben", "Name"), "Beta");
}

TEST_F(KxlibDbScriptTest, SatzEditierenPostsOnOk) {
  // With OK the pending edit is posted: the call returns True, A is back in browse state and the
  // new name is stored.
  form.results = {kx::mrOk};
  DbRunResult r = Run(
      "A.Edit; A.FieldByName('Name').AsString := 'Edited';"
      "print(SatzEditieren(EditForm, A, nil, False)); print(A.State = dsBrowse)");
  ASSERT_EQ(r.error, "");
  EXPECT_EQ(r.out, "True|True");
  EXPECT_EQ(form.shown, 1);
  EXPECT_EQ(Names(a)[0], "Edited");

  form.results = {kx::mrCancel};
  // shown is also the index into results, so without this reset the new entry at index 0 would not
  // be used.
  form.shown = 0;
  // The edit begun by the script is discarded on Cancel, so the name from the first run remains.
  r = Run("A.Edit; A.FieldByName('Name').AsString := 'Dropped'; print(SatzEditieren(EditForm, A, EditForm, True))");
  EXPECT_EQ(r.out, "False");
  EXPECT_EQ(Names(a)[0], "Edited");
}

TEST_F(KxlibDbScriptTest, SortFieldRoutinesChangeNothing) {
  const DbRunResult r = Run("KXSaveSortFields(A, 'sort.ini'); KXRestoreSortFields(A, 'sort.ini'); print(A.RecordCount)");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(r.out, "3");
}

TEST_F(KxlibDbScriptTest, ArgumentCountsAndUsesClause) {
  // source is a whole program here, since the cases need a uses clause or an exact main block;
  // they bypass Run for that reason.
  struct Case {
    const char* what;
    const char* source;
    bool compiles;
  };
  // A wrong count must already be refused by Compile, before any statement runs. The accepted
  // sources end with Cancel, so no case leaves a new or changed record.
  const Case cases[] = {
      {"DSSatzkopieren with one argument", "begin DSSatzkopieren(A) end.", false},
      {"DSSatzkopieren with two", "begin DSSatzkopieren(A, nil); A.Cancel end.", true},
      {"Getdefaults with one argument", "begin Getdefaults(A) end.", false},
      {"SatzEditieren with three", "begin SatzEditieren(EditForm, A, nil) end.", false},
      {"uses in another case", "uses kxlib_db;\nbegin SatzVonNachKopieren(A, B, False, True); B.Cancel end.", true},
  };
  for (const Case& c : cases) {
    engine->SetSourceCode(c.source);
    if (c.compiles) {
      EXPECT_NO_THROW(engine->Compile()) << c.what;
      EXPECT_NO_THROW(engine->Execute()) << c.what;
    } else {
      EXPECT_THROW(engine->Compile(), script::EScriptCompileError) << c.what;
      // A refused source must not leave the program of an earlier case marked as compiled.
      EXPECT_FALSE(engine->Compiled()) << c.what;
    }
  }
  // The counts are those from SetUp, as both copies made above were cancelled.
  EXPECT_EQ(a.RecordCount(), 3);
  EXPECT_EQ(b.RecordCount(), 2);
}

TEST_F(KxlibDbScriptTest, BadObjectsStopTheScriptBeforeAnythingIsCalled) {
  // Each routine gets nil or an object of the wrong class in one of its places: L is a string
  // list, EditForm is no dataset, A is no form and 5 is no object at all. Where nil is allowed, as
  // in the third argument of SatzEditieren, the fault lies in another argument.
  const char* cases[] = {
      "Getdefaults(nil, 'Vorgaben')",
      "setdefaults(L, 'Vorgaben')",
      "SatzVonNachKopieren(A, nil, True, True)",
      "SatzVonNachKopieren(nil, B, True, True)",
      "SatzVonNachKopieren(A, L, True, True)",
      "AlleSaetzeVonNachKopieren(A, EditForm)",
      "AlleSaetzeVonNachKopieren(nil, B)",
      "DSSatzkopieren(nil, nil)",
      "DSSatzkopieren(L, A)",
      "DSSatzkopieren(A, 5)",
      "SatzEditieren(A, A, nil, False)",
      "SatzEditieren(nil, A, nil, False)",
      "SatzEditieren(EditForm, L, nil, False)",
      "SatzEditieren(EditForm, A, B, True)",
      "KXSaveSortFields(nil, 'sort.ini')",
      "KXRestoreSortFields(L, 'sort.ini')",
  };
  for (const char* body : cases) {
    // A is put into edit state first, so that a post, cancel or append by the routine would show
    // in its state. The final print shows whether the script went on after the call.
    const DbRunResult r = Run(std::string("L := TStringList.Create;\nA.Edit;\n") + body + ";\nprint('went on')",
                            "var L: TStringList;\n");
    EXPECT_NE(r.error, "") << body;
    // These sources compile, because the argument counts are right; the objects can only be
    // checked while running.
    EXPECT_FALSE(r.compileError) << body;
    EXPECT_EQ(r.out, "") << body;
    EXPECT_EQ(form.shown, 0) << body;
    EXPECT_EQ(a.State(), ds::dsEdit) << body;  // nothing posted, cancelled or appended
    EXPECT_EQ(b.State(), ds::dsBrowse) << body;
    // Ends the edit begun by the script, so the next case starts from browse state.
    a.Cancel();
    EXPECT_EQ(a.RecordCount(), 3) << body;
    EXPECT_EQ(b.RecordCount(), 2) << body;
  }
  // Neither of the two bad setdefaults and Getdefaults calls may have written to the settings
  // file.
  EXPECT_FALSE(kx::IniFile(IniPath()).Find("Vorgaben", "Name").has_value());
}

}  // namespace
