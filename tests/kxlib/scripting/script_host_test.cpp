// The script host: print into the console store, uses clauses over the
// automatic libraries, what survives the next caller's load, the script
// file lookup, the calling protocol, and the cancel of a pending insert or
// edit after a failed routine.
#include <fstream>

#include "dataset/mem_dataset.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/scripting/script_error_text.h"
#include "kxlib/support/script_fixture.h"

namespace kxtest {
namespace {

using kx::ResolveScriptFile;

// The lines printed through Out are gone by the final check, while the direct Execute calls add to
// what Run left on the console.
TEST_F(ScriptHostTest, PrintAppendsToTheConsoleUntilCleared) {
  EXPECT_EQ(Out("begin print(1); print('a'); print(True) end."), "1|a|True");
  Run("begin print('next') end.");
  Engine().SetSourceCode("begin print('kept') end.");
  Engine().Compile();
  Engine().Execute();
  // The compiled program is executed a second time without another load, which adds the second
  // "kept".
  Engine().Execute();
  EXPECT_EQ(host->ConsoleLines(), (std::vector<std::string>{"next", "kept", "kept"}));
}

TEST_F(ScriptHostTest, PrintNotifiesEachLineOnceStored) {
  std::vector<std::string> seen;
  // The callback asks for the line count from inside the notification. A host that notified before
  // storing would give "a/0" and "2/1".
  host->OnPrint = [&](const std::string& line) {
    seen.push_back(line + "/" + std::to_string(host->ConsoleLines().size()));
  };
  Out("begin print('a'); print(2) end.");
  EXPECT_EQ(seen, (std::vector<std::string>{"a/1", "2/2"}));
}

// istrue and testbit live in different libraries, so every row needs both. The row without a uses
// clause shows they are reachable anyway, and the last row that naming one library twice does no
// harm.
TEST_F(ScriptHostTest, UsesClausesFindLibrariesInAnyCaseAndNameUnknownOnes) {
  struct Case {
    const char* uses;
    const char* expected;
  } cases[] = {
      {"", "True|1"},
      {"uses kxlib_str, KXLIB_MATH;", "True|1"},
      {"uses KXLIB_STR, kxlib_math, KxLib_Ini;", "True|1"},
      {"uses Kxlib_Str, kxlib_str;", "True|1"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Out(std::string(c.uses) + " begin print(istrue('ja')); print(testbit(258, 1)) end."), c.expected)
        << c.uses;
  }
  // A uses clause reaches the library already loaded, not a second one.
  EXPECT_EQ(Out("begin Savepath := 'kept' end."), "");
  EXPECT_EQ(Out("uses kxlib_ini; begin print(Savepath) end."), "kept");
  // KXLIB_STR is known, so the error has to name the second entry; the rest of its wording is left
  // open.
  const ScriptRun r = Run("uses KXLIB_STR, KXLIB_NOPE; begin end.");
  EXPECT_NE(r.error.find("KXLIB_NOPE"), std::string::npos) << r.error;
}

// The first script leaves g at 5, and the second declares g again and prints 0. Messwerte is added
// once and must resolve in both scripts.
TEST_F(ScriptHostTest, NamedObjectsAndPrintSurviveTheNextLoadGlobalsDoNot) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("ID", ds::ftInteger);
  d.Open();
  Engine().FindLibrary("TatSystemLibrary")->DefineClass("TDataSet");
  host->AddDataSet("Messwerte", d);
  EXPECT_EQ(Out("var g: Integer; begin g := 5; print(Messwerte <> nil) end."), "True");
  EXPECT_EQ(Out("var g: Integer; begin print(g); print(Messwerte <> nil) end."), "0|True");
}

// ResolveScriptFile receives just a name and takes the directory from the global state, so SetUp
// points Scriptspath at a fresh folder below root.
class ScriptFileTest : public ScriptHostTest {
 protected:
  void SetUp() override {
    ScriptHostTest::SetUp();
    scripts = root / "Scripts";
    std::filesystem::create_directories(scripts);
    kx::State().Path.Scriptspath = scripts.string();
  }
  // The bytes go to disk as given, which lets a test choose the encoding of a script file.
  void Write(const std::string& name, const std::string& bytes) { WriteBytes(scripts / name, bytes); }
  std::filesystem::path scripts;
};

// A match returns the spelling found on disk, not the one asked for: "steuerung_BRUCETON" gives
// ".../Steuerung_Bruceton.psc". Names with a separator, a control character or no text give an
// empty string.
TEST_F(ScriptFileTest, ResolvesOnlyPlainNamesIgnoringCase) {
  Write("Steuerung_Bruceton.psc", "");
  // This file really exists where "../x" would lead, so the empty result for that name comes from
  // refusing it and not from a missing file.
  WriteBytes(root / "x.psc", "");
  const std::string dir = scripts.string();
  struct Case {
    const char* name;
    std::string expected;
  } cases[] = {
      {"Steuerung_Bruceton", dir + "/Steuerung_Bruceton.psc"},
      {"steuerung_BRUCETON", dir + "/Steuerung_Bruceton.psc"},
      {"missing", ""},
      {"../x", ""},
      {"..", ""},
      {"sub/x", ""},
      {"sub\\x", ""},
      {"", ""},
      {"a\tb", ""},
      {"/tmp/x", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(ResolveScriptFile(c.name), c.expected) << c.name;
}

TEST_F(ScriptFileTest, CallScriptRoutineLoadsEveryEncodingAlike) {
  // The literal is split after \xFC because a hex escape takes every hex digit that follows, and
  // the "f" of "fung" would be read as part of it.
  const std::string body = "function Ergebnis: Variant; begin Result := 'Pr\xFC" "fung' end;";
  std::string utf8 = "function Ergebnis: Variant; begin Result := 'Pr\xC3\xBC" "fung' end;";
  struct Case {
    const char* file;
    std::string bytes;
  } cases[] = {{"cp1252.psc", body}, {"utf8.psc", utf8}, {"bom.psc", "\xEF\xBB\xBF" + utf8}};
  for (const Case& c : cases) {
    Write(c.file, c.bytes);
    // The files hold a function and no main block. Whichever encoding was loaded, the result must
    // carry the u-umlaut as the single byte FC.
    const script::Value v = host->CallScriptRoutine((scripts / c.file).string(), "Ergebnis");
    EXPECT_EQ(v.ToText(), "Pr\xFC" "fung") << c.file;
  }
}

// A compile error throws by default. Once the handler clears its raise flag, the same call returns
// an unassigned value instead, so a caller must check for that.
TEST_F(ScriptFileTest, CallScriptRoutineReportsCompileErrorsAndRunsNothingSilentlyFailed) {
  Write("bad.psc", "function F: Boolean; begin Result := ; end;");
  EXPECT_THROW(host->CallScriptRoutine((scripts / "bad.psc").string(), "F"), script::EScriptCompileError);
  Engine().OnCompileError = [](const std::string&, int, int, bool& raise) { raise = false; };
  EXPECT_TRUE(host->CallScriptRoutine((scripts / "bad.psc").string(), "F").IsUnassigned());
}

// A run-time error names the script file, the routine and the line; the
// main block has no routine, a stopped run says so at the line it reached.
TEST_F(ScriptFileTest, RunTimeErrorsNameTheirPlace) {
  Write("Steuerung_X.psc",
        "procedure Inner;\nvar a: Integer;\nbegin\n  a := 10 div a\nend;\n"
        "procedure Messen; begin Inner end;\nprocedure Ewig; begin\n while True do ; end;\nbegin end.");
  const std::string path = (scripts / "Steuerung_X.psc").string();
  try {
    host->CallScriptRoutine(path, "Messen");
    ADD_FAILURE() << "no error";
  } catch (const kx::EScriptRunError& e) {
    // Messen is the routine called, but the message names Inner, where the error arose.
    EXPECT_STREQ(e.what(), "Steuerung_X.psc, Inner, Zeile 4: Division durch Null");
    EXPECT_EQ(e.Line(), 4);
    EXPECT_FALSE(e.Stopped());
  }
  // The stop is requested before the call and must survive loading the script, since the loop in
  // Ewig has no other way out.
  Engine().RequestStop();
  try {
    host->CallScriptRoutine(path, "Ewig");
    ADD_FAILURE() << "not stopped";
  } catch (const kx::EScriptRunError& e) {
    EXPECT_STREQ(e.what(), "Steuerung_X.psc, Ewig, Zeile 8: Script abgebrochen");
    EXPECT_TRUE(e.Stopped());
  }
  // Both calls above ended in an exception, so the name has to be cleared on the failure path too.
  EXPECT_EQ(host->RunningScript(), "") << "known only while the routine runs";
}

// The script's dataset routines are the DB import's; this test defines the
// two the control scripts use before a failure.
class CancelTest : public ScriptFileTest {
 protected:
  void SetUp() override {
    ScriptFileTest::SetUp();
    d.FieldDefs().Add("ID", ds::ftInteger);
    d.Open();
    // One stored record with ID 1 is the baseline: after a cancel the count must be 1 again and
    // the ID unchanged.
    d.AppendRecord({rtl::Variant(1)});
    script::ClassDef& cls = Engine().FindLibrary("TatSystemLibrary")->DefineClass("TDataSet");
    cls.DefineMethod("Append", 0, script::ResultKind::None,
                     [](script::CallContext& c) { c.Self<ds::TDataSet>()->Append(); });
    cls.DefineMethod("Edit", 0, script::ResultKind::None,
                     [](script::CallContext& c) { c.Self<ds::TDataSet>()->Edit(); });
    cls.DefineMethod("SetID", 1, script::ResultKind::None, [](script::CallContext& c) {
      c.Self<ds::TDataSet>()->FieldByName("ID").SetAsInteger(c.ArgInt(0));
    });
    // StopRun lets a script halt the engine from within a routine, which ends the call differently
    // from a raised error.
    Engine().FindLibrary("TatSystemLibrary")
        ->DefineMethod("StopRun", 0, script::ResultKind::None, [](script::CallContext& c) { c.Engine().Halt(); });
    host->AddDataSet("Messwerte", d);
  }
  ds::TMemDataSet d;
};

// The rows fail in different ways: an exception raised by the script after an insert, a conversion
// error inside a library routine, and an exception after an edit.
TEST_F(CancelTest, AFailedRoutineCancelsThePendingInsertOrEdit) {
  struct Case {
    const char* body;
  } cases[] = {
      {"Messwerte.Append; Messwerte.SetID(7); raise Exception.Create('Messung fehlgeschlagen');"},
      {"Messwerte.Append; Messwerte.SetID(7); Str2float('abc');"},
      {"Messwerte.Edit; Messwerte.SetID(9); raise Exception.Create('x');"},
  };
  for (const Case& c : cases) {
    // Each row overwrites the same file, so the call has to read it again for the row to test its
    // own body.
    Write("s.psc", std::string("procedure Messen; begin ") + c.body + " end;");
    EXPECT_THROW(host->CallScriptRoutine((scripts / "s.psc").string(), "Messen"), script::EScriptRuntimeError)
        << c.body;
    EXPECT_EQ(d.State(), ds::dsBrowse) << c.body;
    EXPECT_EQ(d.RecordCount(), 1) << c.body;
    d.First();
    // In the edit row the 9 was already in the field when the routine failed; reading 1 shows that
    // the change was dropped and not posted.
    EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1) << c.body;
  }
}

// A halt surfaces as EScriptHalted and gets the same cleanup as an error. The second SetID stands
// after StopRun and is not meant to run.
TEST_F(CancelTest, AHaltedRoutineCancelsThePendingInsert) {
  Write("s.psc", "procedure Messen; begin Messwerte.Append; Messwerte.SetID(7); StopRun; Messwerte.SetID(8) end;");
  EXPECT_THROW(host->CallScriptRoutine((scripts / "s.psc").string(), "Messen"), script::EScriptHalted);
  EXPECT_EQ(d.State(), ds::dsBrowse);
  EXPECT_EQ(d.RecordCount(), 1);
}

// Cancelling is tied to failure: after a normal return the insert is still open, and posting or
// cancelling it is left to the caller.
TEST_F(CancelTest, ASuccessfulRoutineLeavesThePendingInsert) {
  Write("s.psc", "procedure Messen; begin Messwerte.Append; Messwerte.SetID(7) end;");
  host->CallScriptRoutine((scripts / "s.psc").string(), "Messen");
  EXPECT_EQ(d.State(), ds::dsInsert);
}

}  // namespace
}  // namespace kxtest
