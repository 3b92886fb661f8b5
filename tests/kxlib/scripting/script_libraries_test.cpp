// The in-house script libraries seen from scripts: names without a uses
// clause, arguments written back, character and object arguments, result
// kinds, read-only variables, and the ownership of program objects.
#include "kxlib/scripting/ap_kxlib_ini.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/support/script_fixture.h"

namespace kxtest {
namespace {

// A row without a "!" in its expected text also demands that the script ran without an error.
struct LibraryCase {
  std::string source;    // a main block
  std::string expected;  // printed lines joined by "|", then "!" and the error
};

class LibraryTest : public ScriptHostTest {
 protected:
  // The cases run in list order on one fixture, so what one script writes is there for the next;
  // some tables below depend on that. A mismatch shows the script source and the remaining cases
  // still run.
  void Expect(std::initializer_list<LibraryCase> cases) {
    for (const LibraryCase& c : cases) EXPECT_EQ(Out(c.source), c.expected) << c.source;
  }
};

// nextstring cuts the part it returns off its var argument, so three calls empty "a,b,c".
// ZerlegePfad returns False for a name without a path and leaves both var arguments alone. Chars
// repeats just the first character of its text. Error positions point at the inner call: Str2float
// starts in column 13, after "begin print(".
TEST_F(LibraryTest, StringRoutines) {
  Expect({
      {"begin print(istrue('ja')); print(istrue('nein')) end.", "True|False"},
      {"var s: String; begin s := '  x'; deleteleadingblanks(s); print('[' + s + ']') end.", "[x]"},
      {"var s: String; begin s := 'x  '; deleteEndingblanks(s); print('[' + s + ']') end.", "[x]"},
      {"var s: String; begin s := 'a,b,c'; print(nextstring(s)); print(nextstring(s)); print(nextstring(s));"
       " print('[' + s + ']') end.",
       "a|b|c|[]"},
      {"var d, n: String; begin d := 'D'; n := 'N'; print(ZerlegePfad('b.txt', d, n)); print(d + n) end.",
       "False|DN"},
      {"begin print(tobit64(-1)) end.", "1111111111111111111111111111111111111111111111111111111111111111"},
      {"begin print(Chars('ab', 3)) end.", "aaa"},
      {"begin print(HexStr); print(FromStart + FromEND); print(Length(crlf)) end.", "0123456789ABCDEF|3|2"},
      {"begin print(Str2float('abc')) end.",
       "!'' ist kein g\xFCltiger Gleitkommawert (line 1, column 13)"},
      {"begin\n  Asc2tobyte('', '1')\nend.", "!Empty text for a character argument (line 2, column 3)"},
  });
}

TEST_F(LibraryTest, StringErrorsStopBeforeTheCall) {
  // Argument count and number conversion: compile or run errors with a position.
  for (const char* src : {"begin print(RPad('ab')) end.", "begin print(RPad('ab', 'x')) end."}) {
    const ScriptRun r = Run(src);
    EXPECT_NE(r.error.find("line 1"), std::string::npos) << src << ": " << r.error;
    // No printed line may appear, as the failure has to come before print receives a value.
    EXPECT_TRUE(r.lines.empty()) << src;
  }
}

// Script variables of the string library write straight through to kx::State().Str, so C++ code
// sees them after the script has ended. HexStr refuses assignment and must read the same
// afterwards.
TEST_F(LibraryTest, StringVariablesReachTheLibrarySettings) {
  EXPECT_EQ(Out("begin uselocalizedBoolean := True; print(booltoStr(True)); uselocalizedBoolean := False;"
                " print(booltoStr(True)) end."),
            "ja|true");
  EXPECT_FALSE(kx::State().Str.uselocalizedBoolean);
  EXPECT_EQ(Out("begin defaultnk := 2; csv_Ext := '.txt'; print(defaultnk) end."), "2");
  EXPECT_EQ(kx::State().Str.defaultnk, 2);
  EXPECT_EQ(kx::State().Str.csv_Ext, ".txt");
  const ScriptRun r = Run("begin HexStr := 'x' end.");
  EXPECT_FALSE(r.error.empty());
  EXPECT_EQ(Out("begin print(HexStr) end."), "0123456789ABCDEF");
}

// With the flag off, True is written as the configured "wahr"; with it on, as the built-in "ja".
// The third row turns the flag off again to show that the configured text was not lost in between.
TEST_F(LibraryTest, LocalizedBooleanHoldsForSettingsWrittenLater) {
  kx::State().Str.True_String = "wahr";  // the configured text, not the built-in one
  const struct {
    const char* flag;
    const char* written;
  } cases[] = {{"False", "wahr"}, {"True", "ja"}, {"False", "wahr"}};
  for (const auto& c : cases) {
    // A fresh settings file for each row removes the keys written by the row before, so no old
    // text can satisfy the check.
    SetIni("[Abschnitt]\r\nAlt=1\r\n\r\n");
    // One caller sets the flag; a later caller and the program then write.
    ASSERT_EQ(Out(std::string("begin uselocalizedBoolean := ") + c.flag + " end."), "");
    // Reading the missing key 'Default' also stores the default value, which is why that key is
    // expected in the file below.
    ASSERT_EQ(Out("begin print(WriteKXSIniBoolean('Abschnitt', 'Script', True));"
                  " print(ReadKXSIniBoolean('Abschnitt', 'Default', True, 0)) end."),
              "True|True");
    ASSERT_TRUE(kx::WriteKXSIniBoolean("Abschnitt", "Program", true));
    // The file is opened anew from its path, so the check sees what reached the disk.
    const kx::IniFile ini(IniPath());
    for (const char* key : {"Script", "Default", "Program"}) {
      EXPECT_EQ(ini.Find("Abschnitt", key), c.written) << c.flag << " " << key;
    }
  }
}

// runde(2.5, 0) gives 2 where GerundeteZahl gives 3, so the two are not interchangeable at a half.
// In the rgroesser row the values differ by 0.0000003, which counts at 7 places and vanishes at 6.
TEST_F(LibraryTest, MathRoutinesConvertTheirArguments) {
  Expect({
      {"begin print(runde(1.23456, 2.6) = 1.235) end.", "True"},  // 2.6 rounds to 3 places
      {"begin print(runde(2.5, 0)); print(GerundeteZahl(2.5, 0)) end.", "2|3"},
      {"begin print(testbit(258, 1)); print(testbit(258, 257)) end.", "1|1"},  // bytes: 2 and 1
      {"begin print(rgroesser(1.0000004, 1.0000001, 300)); print(rgroesser(1.0000004, 1.0000001, 6)) end.",
       "True|False"},  // 300 is 44, which counts as 7 places
      {"begin print(FloatCompare(1, 2)) end.", "-1"},
  });
  // The comparison is printed before the assignment, so one script checks the starting value and
  // then changes it; the next line finds the 2 in the program state.
  EXPECT_EQ(Out("begin print(factRad = Pi / 180); factRad := 2 end."), "True");
  EXPECT_EQ(kx::State().Math.factRad, 2.0);
}

TEST_F(LibraryTest, UseWinEscIsTheLibraryGlobalTheDialogsSet) {
  kx::State().Prog.useWinEsc = true;  // as while an input dialog exists
  EXPECT_EQ(Out("begin print(useWinEsc); useWinEsc := False end."), "True");
  EXPECT_FALSE(kx::State().Prog.useWinEsc);
}

// The program variable "PATH.Datapath" and the field State().Path.Datapath are separate stores.
// Both start as "/data", and the script's assignment moves just the field to "/new". WertVon
// returns False for an unknown name and leaves its argument as it was.
TEST_F(LibraryTest, SettingsAndProgramVariables) {
  kx::SetzeWert("PATH.Datapath", rtl::Variant("/data"), 1, 0);
  kx::State().Path.Datapath = "/data";
  const std::string alias = kx::Alias2Pfad("$DATAPATH/x");
  // If the alias were not expanded at all, the later comparison of the script's result would prove
  // nothing, so the test stops here.
  ASSERT_NE(alias, "$DATAPATH/x");
  Expect({
      {"begin print(ReadKXSIniInteger('Programm', 'Default_NKStellen', 4, 0)) end.", "4"},
      {"var v: Variant; begin print(WertVon('PATH.Datapath', v)); print(v) end.", "True|/data"},
      {"var v: Variant; begin v := 'old'; print(WertVon('NO.Such', v)); print(v) end.", "False|old"},
      {"begin Datapath := '/new'; print(Datapath) end.", "/new"},
  });
  rtl::Variant v;
  ASSERT_TRUE(kx::WertVon("PATH.Datapath", v));
  EXPECT_EQ(v.AsString(), "/data");
  EXPECT_EQ(kx::State().Path.Datapath, "/new");
  // The expected text was computed before the field became "/new", so the expansion must not
  // follow that field. The var argument receives the expanded text.
  EXPECT_EQ(Out("var s: String; begin s := '$DATAPATH/x'; print(SubstKXAliasse(s)); print(s) end."),
            "True|" + alias);
  EXPECT_EQ(Out("begin SetzeWert('A.B', 5, True, 0) end."), "");
  ASSERT_TRUE(kx::WertVon("A.B", v));
  EXPECT_EQ(v.AsInteger(), 5);
}

// The settings file is reached both by calling its method and by passing it as an argument.
// Section names match in any case, as 'ABSCHNITT' finds "Abschnitt". Nil and an object of another
// class both give an error naming the class required.
TEST_F(LibraryTest, SettingsObjectsReachScriptsAndNilIsRefused) {
  ASSERT_TRUE(kx::WriteKXSIniSTring("Abschnitt", "Key", "wert"));
  Expect({
      {"begin print(DORUZEIniFile.ReadString('ABSCHNITT', 'Key', 'd')) end.", "wert"},
      {"begin print(ReadIniString(DORUZEIniFile, 'Abschnitt', 'Key', 'd')) end.", "wert"},
      {"begin print(ReadIniInteger(DORUZEIniFile, 'Abschnitt', 'Fehlt', 7)) end.", "7"},
  });
  for (const char* src : {"begin ReadIniString(nil, 'a', 'b', 'c') end.",
                          "var L: TStringList; begin L := TStringList.Create; ReadIniString(L, 'a', 'b', 'c') end."}) {
    EXPECT_NE(Run(src).error.find("TCustomIniFile"), std::string::npos) << src;
  }
}

TEST_F(LibraryTest, ScriptIniFilesAreLibraryIniFilesAndTheSettingsFileIsTheProgramsObject) {
  const std::string own = (root / "own.ini").string();
  EXPECT_EQ(Out("var I: TMemIniFile; begin I := TMemIniFile.Create('" + own +
                "'); I.WriteString('A', 'x', '1'); I.WriteString('A', 'y', '2'); I.WriteString('B', 'z', '3');"
                " I.DeleteKey('A', 'x'); I.EraseSection('B'); I.UpdateFile; I.Free end."),
            "");
  // The braces are needed: with parentheses the line would declare a function taking a path named
  // own.
  const kx::IniFile back{std::filesystem::path(own)};
  EXPECT_FALSE(back.ValueExists("A", "x"));
  EXPECT_EQ(back.ReadString("A", "y", ""), "2");
  EXPECT_FALSE(back.SectionExists("B"));

  // The settings object has to exist before the script runs, because the check below reads it
  // through State().Settings.File.
  kx::openKXSIni();
  // Creating an ini file under the settings file name hands the script the program's own object.
  // The script never calls UpdateFile, yet the value must be in memory and on disk, and the object
  // must outlive I.Free.
  EXPECT_EQ(Out("var I: TMemIniFile; begin I := TMemIniFile.Create(DORUZEIniFilename);"
                " I.WriteString('SKRIPT', 'k', 'v'); I.Free end."),
            "");
  EXPECT_EQ(kx::State().Settings.File->Ini().ReadString("SKRIPT", "k", ""), "v");
  EXPECT_EQ(kx::IniFile(IniPath()).ReadString("SKRIPT", "k", ""), "v");
}

// Each read of user makes a new wrapper, so a = b is False and setting a.Profil changes a copy.
// The Rechte list is shared, so an entry added through a copy counts at once. Assigning the
// wrapper back to user stores the record.
TEST_F(LibraryTest, UserWrappersCopyTheRecordAndShareTheRights) {
  kx::State().User.Profil = "STANDARD";
  EXPECT_EQ(Out("var a, b: TPersonalWrapper; begin a := user; b := user; print(a = b); a.Profil := 'X';"
                " print(user.Profil); a.Rechte.Add('Pruefen=1') end."),
            "False|STANDARD");
  EXPECT_EQ(kx::State().User.Profil, "STANDARD");
  EXPECT_EQ(kx::State().User.Rechte.Values("Pruefen"), "1");  // at once
  EXPECT_EQ(Out("var a: TPersonalWrapper; begin a := user; a.Profil := 'X'; user := a; print(user.Profil) end."),
            "X");
  EXPECT_EQ(kx::State().User.Profil, "X");
}

// The field has 64 bits, the script sees 32: 2^32 + 5 reads as 5 and 0xFFFFFFFF as -1. A written
// -2 stays -2 and does not become 4294967294.
TEST_F(LibraryTest, TickRateIsSeenAsItsLow32BitsAndWrittenSignExtended) {
  kx::State().Start.CTimeBase = (std::int64_t{1} << 32) + 5;
  EXPECT_EQ(Out("begin print(CTimeBase) end."), "5");
  kx::State().Start.CTimeBase = 0xFFFFFFFF;
  EXPECT_EQ(Out("begin print(CTimeBase) end."), "-1");
  EXPECT_EQ(Out("begin CTimeBase := -2 end."), "");
  EXPECT_EQ(kx::State().Start.CTimeBase, -2);
}

TEST_F(LibraryTest, AppdelayHandsOnTheLow16Bits) {
  auto* lib = dynamic_cast<kx::TatKXLIB_INILibrary*>(Engine().FindLibrary("TatKXLIB_INILibrary"));
  ASSERT_NE(lib, nullptr);
  std::vector<int> calls;
  // The replaced routine records the delays it is handed: 70000 - 65536 = 4464, while 3 passes
  // unchanged.
  lib->AppdelayRoutine = [&](std::uint16_t ms) { calls.push_back(ms); };
  EXPECT_EQ(Out("begin Appdelay(70000); Appdelay(3) end."), "");
  EXPECT_EQ(calls, (std::vector<int>{4464, 3}));
}

// ReleaseObject sets the variable to nil, accepts nil, and refuses program objects even through a
// TObject variable. KXExterneProgramme takes nil or a program object; its list survives being set
// to nil, since the held reference still counts 1 entry. cursortimer, in contrast, accepts a timer
// made by the script.
TEST_F(LibraryTest, ProgramObjectsCannotBeFreedOrReplaced) {
  kx::State().Prog.UseExterneProgramme = true;
  kx::State().Prog.KXExterneProgramme = {"Editor=/usr/bin/ed"};
  const std::string owned = "Object is owned by the program and cannot be freed";
  Expect({
      {"var L: TStringList; begin L := TStringList.Create; ReleaseObject(L); print(L = nil) end.", "True"},
      {"var L: TStringList; begin L := nil; ReleaseObject(L); print(L = nil) end.", "True"},
      {"var P: TObject; begin P := programmVariable; ReleaseObject(P) end.",
       "!" + owned + " (line 1, column 46)"},
      {"var R: TObject; begin R := user.Rechte; ReleaseObject(R) end.", "!" + owned + " (line 1, column 41)"},
      {"begin print(KXExterneProgramme.Values['Editor']) end.", "/usr/bin/ed"},
      {"begin KXExterneProgramme := TStringList.Create end.",
       "!Only nil or a program object can be assigned to 'KXExterneProgramme' (line 1, column 7)"},
      {"var L: TStringList; begin L := KXExterneProgramme; KXExterneProgramme := nil;"
       " print(KXExterneProgramme = nil); KXExterneProgramme := L; print(KXExterneProgramme.Count) end.",
       "True|1"},
      {"var T: TTimer; begin T := TTimer.Create(nil); T.Interval := 50; cursortimer := T;"
       " print(cursortimer.Interval) end.",
       "50"},
  });
  // These two variables refuse even nil, unlike KXExterneProgramme above.
  for (const char* src : {"begin programmVariable := nil end.", "begin DORUZEIniFile := nil end."}) {
    EXPECT_FALSE(Run(src).error.empty()) << src;
  }
}

// The weights give each side its own digit, 1 + 20 + 300 + 4000 = 4321, so swapped sides would
// show. The last two rows belong together: the 3 can only come from the bounds just written, as
// the default rectangle is all zeros.
TEST_F(LibraryTest, RectanglesAndPointsAreNewWrappers) {
  Expect({
      {"var r: TRect; begin r := Rect(1, 2, 3, 4); print(r.Left + r.Top * 10 + r.Right * 100 + r.Bottom * 1000) end.",
       "4321"},
      {"var p: TPoint; begin p := ReadKXSINIPoint('Fenster', 'Pos', 7, 8, 0); print(p.X); print(p.Y) end.", "7|8"},
      {"begin print(WriteKXSINIBounds('FoTest', Rect(1, 2, 3, 4))) end.", "True"},
      {"var r: TRect; begin r := ReadKXSINIBounds('FoTest', Rect(0, 0, 0, 0), 0); print(r.Right) end.", "3"},
  });
}

}  // namespace
}  // namespace kxtest
