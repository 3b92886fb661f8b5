// The run-time imports: routines with var parameters, TStringList, variant
// arrays, dialogs through a fake ScriptUi and ini files through a fake
// provider. Plain one-expression routines are covered in values_test.cpp.
#include <map>

#include "script_fixture.h"

namespace script::testing {
namespace {

// Runs scripts against the built-in run-time routines and against host services that the tests
// fake. The table holds independent scripts, each compared as one string of printed lines and a
// closing error. The dialog and ini tests run one script twice, first with no host object
// installed and then with a fake, so both routes are checked. FakeUi gives fixed answers and keeps
// a log; MapIni reads and writes a map owned by the test. The last test runs small host and editor
// checks in order on one engine.
struct ImportCase {
  const char* name;
  const char* source;
  const char* expected;
};

// Text positions count from 1: Delete(s, 2, 3) turns abcdef into aef, index 0 deletes nothing, and
// an insert at 99 appends. StdDev divides by n - 1: the eight values have mean 5 and squared
// deviations summing to 32, and the root of 32 / 7 is 2.138. A sorted list places added items
// itself and refuses Insert. Umlauts are single bytes written as escapes, and the literals break
// after them because a following b or f would be read as another hex digit.
const ImportCase kImportCases[] = {
    {"inc and dec", "var i: Integer; begin Inc(i); Inc(i, 5); Dec(i, 2); print(i) end.", "4"},
    {"inc overflow", "var i: Integer; begin i := 9223372036854775807; Inc(i) end.",
     "error: Integer\xFC" "berlauf (line 1, column 49)"},
    {"delete and insert", "var s: string; begin s := 'abcdef'; Delete(s, 2, 3); print(s); Insert('XY', s, 2); print(s);"
                          " Delete(s, 0, 1); Insert('!', s, 99); print(s) end.",
     "aef|aXYef|aXYef!"},
    {"setlength on text and array", "var s: string; a: array of Integer; begin s := 'abc'; SetLength(s, 1); print(s);"
                                    " SetLength(a, 2); a[1] := 5; SetLength(a, 3); print(a[1] + a[2]) end.",
     "a|5"},
    {"setlength negative", "var a: array of Integer; begin SetLength(a, -1) end.",
     "error: Fehler bei Bereichspr\xFC" "fung (line 1, column 32)"},
    {"decode date writes back", "var y, m, d: Integer; begin DecodeDate(EncodeDate(2024, 5, 17), y, m, d);"
                                " print(Format('%d-%d-%d', [y, m, d])) end.",
     "2024-5-17"},
    {"statistics", "begin print(Sum([1, 2, 3])); print(Mean([1, 2, 3, 4])); print(StdDev([2, 4, 4, 4, 5, 5, 7, 9])) end.",
     "6|2.5|2.1380899352994"},
    {"text routines", "begin print(PosEx('a', 'banana', 3)); print(LeftStr('abc', 2) + RightStr('abc', 2));"
                      " print('[' + TrimLeft('  x ') + ']'); print(IntToHex(255, 4)); print(CompareText('a', 'A')) end.",
     "4|abbc|[x ]|00FF|0"},
    {"float formats", "begin print(FloatToStrF(1234.5678, ffFixed, 15, 2)); print(FloatToStrF(1234.5678, ffNumber, 15, 1)) end.",
     "1234.57|1,234.6"},
    {"variant arrays", "var a: Variant; begin a := VarArrayCreate([1, 3], varVariant); a[3] := 'x';"
                       " print(VarArrayHighBound(a, 1)); print(a[3]); a := VarArrayOf([4, 5]); print(a[1]) end.",
     "3|x|5"},
    {"string list basics", "var L: TStringList; begin L := TStringList.Create; L.Add('b'); L.Add('a'); L.Insert(0, 'c');"
                           " print(L.Count); print(L[0] + L.Strings[2]); L[1] := 'B'; print(L.IndexOf('b'));"
                           " L.Delete(0); print(L.CommaText); L.Free end.",
     "3|ca|1|B,a"},
    {"string list names and values", "var L: TStringList; begin L := TStringList.Create; L.Text := 'x=1'#13#10'y=2';"
                                     " print(L.Values['y']); print(L.Names[0]); L.Values['z'] := '3'; print(L.Count) end.",
     "2|x|3"},
    {"sorted string list", "var L: TStringList; begin L := TStringList.Create; L.Sorted := True; L.Add('b'); L.Add('a');"
                           " print(L[0]); L.Insert(0, 'z') end.",
     "a|error: Operation bei sortierten Listen nicht erlaubt (line 1, column 109)"},
    {"string list index error", "var L: TStringList; begin L := TStringList.Create; print(L[0]) end.",
     "error: Listenindex \xFC" "berschreitet das Maximum (0) (line 1, column 59)"},
    {"objects in a string list", "var L, M: TStringList; begin L := TStringList.Create; M := TStringList.Create; M.Add('inner');"
                                 " L.AddObject('k', M); print(TStringList(L.Objects[0]).Strings[0]) end.",
     "inner"},
    {"colour constants", "begin print(clRed); print(clWhite) end.", "255|16777215"},
    {"assigned", "var L: TStringList; begin print(Assigned(L)); L := TStringList.Create; print(Assigned(L)) end.",
     "False|True"},
};

class ImportsTest : public ScriptTest, public ::testing::WithParamInterface<ImportCase> {};

TEST_P(ImportsTest, Runs) {
  const ImportCase& c = GetParam();
  const RunResult r = Run(c.source);
  std::string got = Joined(r.lines);
  // The error is appended to the lines already printed, so a row can check both: the sorted list
  // prints a and then fails. One operand has to be a std::string, as two plain literals cannot be
  // added.
  if (!r.error.empty()) got += (got.empty() ? "" : "|") + std::string("error: ") + r.error;
  EXPECT_EQ(got, c.expected) << c.source;
}

// No name generator is given, so googletest numbers the instances by row; a new row in the middle
// shifts the later numbers.
INSTANTIATE_TEST_SUITE_P(Routines, ImportsTest, ::testing::ValuesIn(kImportCases));

class FakeUi : public ScriptUi {
 public:
  void ShowMessage(const std::string& text) override { log.push_back("show " + text); }
  int MessageDlg(const std::string& text, int type, int buttons) override {
    log.push_back("dlg " + text + " " + std::to_string(type) + " " + std::to_string(buttons));
    // Scripts compare this answer with mrYes and get True, so it plays the user who confirms.
    return 6;
  }
  bool InputQuery(const std::string&, const std::string& prompt, std::string& value) override {
    // Logged before the overwrite, so the log shows the text the script passed in, such as old,
    // while the script gets typed back.
    log.push_back("query " + prompt + " " + value);
    value = "typed";
    return true;
  }
  void ProcessMessages() override { log.push_back("pump"); }
  std::vector<std::string> log;
};

TEST_F(ScriptTest, DialogsGoThroughTheScriptUi) {
  const char* src =
      "var s: string; begin ShowMessage('hi'); print(MessageDlg('sure?', mtConfirmation, mbYesNo, 0) = mrYes);"
      " s := 'old'; print(InputQuery('c', 'p', s)); print(s); print(InputBox('c', 'q', 'd'));"
      " Application.ProcessMessages end.";
  // MessageDlg gives something other than mrYes, InputQuery leaves s at old, and InputBox falls
  // back to its default d; ShowMessage and ProcessMessages pass without an error.
  EXPECT_EQ(Joined(Run(src).lines), "False|False|old|d");  // no ui: cancel answers
  FakeUi ui;
  engine->SetScriptUi(&ui);
  EXPECT_EQ(Joined(Run(src).lines), "True|True|typed|typed");
  // InputBox reaches the ui as an InputQuery with its default as the starting text, hence the
  // second query entry.
  EXPECT_EQ(Joined(ui.log), "show hi|dlg sure? 3 3|query p old|query q d|pump");
}

class MapIni : public IniFileAccess {
 public:
  // Holds a reference, so what is written stays in the test's map after the accessor is gone, and
  // the map has to live longer than the accessor.
  explicit MapIni(std::map<std::string, std::map<std::string, std::string>>& d) : data(d) {}
  std::string ReadString(const std::string& s, const std::string& k, const std::string& def) override {
    auto f = data.find(s);
    // A missing section and a missing key both give the default, and neither lookup adds anything
    // to the map.
    if (f == data.end() || !f->second.count(k)) return def;
    return f->second.at(k);
  }
  void WriteString(const std::string& s, const std::string& k, const std::string& v) override { data[s][k] = v; }
  bool SectionExists(const std::string& s) override { return data.count(s) > 0; }
  // The section is tested first because data[s] would create it, and SectionExists would then
  // report true for it.
  bool ValueExists(const std::string& s, const std::string& k) override { return data.count(s) && data[s].count(k); }
  std::vector<std::string> ReadSection(const std::string& s) override {
    std::vector<std::string> keys;
    for (const auto& kv : data[s]) keys.push_back(kv.first);
    return keys;
  }
  std::vector<std::string> ReadSections() override {
    std::vector<std::string> out;
    for (const auto& kv : data) out.push_back(kv.first);
    return out;
  }
  void EraseSection(const std::string& s) override { data.erase(s); }
  void DeleteKey(const std::string& s, const std::string& k) override { data[s].erase(k); }
  void UpdateFile() override {}
  std::map<std::string, std::map<std::string, std::string>>& data;
};

TEST_F(ScriptTest, IniFilesNeedAProvider) {
  const char* src =
      "var F: TMemIniFile; L: TStringList; begin F := TMemIniFile.Create('a.ini');"
      " F.WriteInteger('S', 'n', 5); F.WriteBool('S', 'b', True); F.WriteFloat('S', 'f', 1.5);"
      " print(F.ReadInteger('S', 'n', 0) + 1); print(F.ReadBool('S', 'b', False)); print(F.ReadFloat('S', 'f', 0));"
      " print(F.ReadString('S', 'missing', 'def')); L := TStringList.Create; F.ReadSection('S', L); print(L.CommaText);"
      " F.DeleteKey('S', 'n'); print(F.ValueExists('S', 'n')); F.EraseSection('S'); print(F.SectionExists('S')) end.";
  EXPECT_EQ(Run(src).error, "Ini files are not available (line 1, column 60)");
  std::map<std::string, std::map<std::string, std::string>> data;
  // The file name is ignored: each file a script opens is a new MapIni over the same map.
  engine->SetIniFileProvider([&](const std::string&) { return std::make_unique<MapIni>(data); });
  // Numbers and booleans lie in the map as text and come back typed: 5 + 1 prints 6. Keys come out
  // as b,f,n, the order of std::map, though n was written first.
  EXPECT_EQ(Joined(Run(src).lines), "6|True|1.5|def|b,f,n|False|False");
}

// Edge cases of hosting and editing: print for every script, in-house
// libraries named in uses clauses, starting paused, breakpoints on lines
// without statements.
TEST_F(ScriptTest, HostAndEditorEdgeCases) {
  struct Edge {
    const char* name;
    std::function<bool()> check;
  };
  const Edge edges[] = {
      {"print works in every script without an editor",
       [&] { return Joined(Run("begin print('x') end.").lines) == "x"; }},
      {"uses clause names a loaded system library in any case",
       [&] { return Run("uses SYSUTILS, classes, Math; begin print(1) end.").error.empty(); }},
      {"step over when idle stops at the first statement",
       [&] {
         engine->SetSourceCode("begin\n  print(1);\n  print(2)\nend.");
         engine->Compile();
         int line = 0;
         engine->OnDebugHook = [&] {
           line = engine->CurrentLine();
           engine->SetRunning(true);
         };
         engine->StepOver();
         // The hook refers to the local line, which ends with this check, and later checks run on
         // the same engine.
         engine->OnDebugHook = nullptr;
         return line == 2;
       }},
      {"comment line takes no breakpoint",
       [&] {
         engine->SetSourceCode("begin\n  // note\n  print(1)\nend.");
         engine->Compile();
         return !engine->ToggleBreakpoint(2) && engine->ToggleBreakpoint(3);
       }},
      {"breakpoint on a line that lost its statement is gone after compiling",
       [&] {
         engine->SetSourceCode("begin\n  print(1);\n  print(2)\nend.");
         engine->Compile();
         engine->ToggleBreakpoint(3);
         engine->SetSourceCode("begin\n  print(1);\n\nend.");
         engine->Compile();
         return !engine->HasBreakpoint(3) && !engine->ToggleBreakpoint(3);
       }},
  };
  for (const Edge& e : edges) EXPECT_TRUE(e.check()) << e.name;
}

}  // namespace
}  // namespace script::testing
