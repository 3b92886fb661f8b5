// The language: one row per construct, each a script and the lines it
// prints (or the error with its position).
#include "script/parser.h"
#include "script_fixture.h"

namespace script::testing {
namespace {

// Pins down the script language from the outside: each row is a whole script, executed through the
// fixture's Run, with its output or its error as the expected text. One parameterized test covers
// the table and names each instance after its row. Boolean evaluation in both modes needs an
// engine option and so has its own test. The last part skips the engine and calls Parse directly
// to check the parent links between nested routines in the resulting tree.
struct LanguageCase {
  // Becomes part of the googletest name once characters other than letters and digits are
  // replaced, so rows must still differ after that.
  const char* name;
  const char* source;
  const char* expected;  // printed lines joined by "|", or "error: <what()>"
};

// In the finally-after-break row, pass 1 prints 1 and f, and pass 2 breaks but still prints f,
// giving 1|f|f. In the first with row the list's Count, 1 after one Add, wins over the outer
// variable holding 7. Assigning an array copies it, so b[0] := 2 leaves a[0] at 1. A wrong
// argument count blames the called name, P at column 43; an unterminated string or comment blames
// the place where it opens. The byte order mark is a literal of its own because the b of begin
// would extend the last escape.
const LanguageCase kLanguageCases[] = {
    {"assignment and arithmetic", "var a: Integer; begin a := 2 + 3 * 4; print(a) end.", "14"},
    {"precedence of not and and", "begin print(not False and False); print(1 + 2 = 3) end.", "False|True"},
    {"call without parentheses", "procedure P; begin print('p') end; begin P; P() end.", "p|p"},
    {"calls in any order", "begin A end. ", "error: Unknown identifier 'A' (line 1, column 7)"},
    {"routine declared after its caller",
     "procedure A; begin B end; procedure B; begin print('b') end; begin A end.", "b"},
    {"var and const parameters",
     "procedure P(var x: Integer; const y: Integer; z: Integer); begin x := x + y; z := 0 end;\n"
     "var a, b: Integer; begin a := 1; b := 5; P(a, 2, b); print(a); print(b) end.",
     "3|5"},
    {"var parameter on an array element",
     "procedure P(var x: Integer); begin x := 7 end; var a: array[1..3] of Integer;\n"
     "begin P(a[2]); print(a[2]) end.",
     "7"},
    {"nested routine sees enclosing locals",
     "procedure Outer; var n: Integer; procedure Inner; begin n := n + 1 end;\n"
     "begin n := 10; Inner; Inner; print(n) end; begin Outer end.",
     "12"},
    {"recursion", "function F(n: Integer): Integer; begin if n = 0 then Result := 1 else Result := n * F(n - 1) end;\n"
                  "begin print(F(10)) end.",
     "3628800"},
    {"function name as result", "function F: string; begin F := 'x' end; begin print(F) end.", "x"},
    {"if else", "var i: Integer; begin i := 3; if i > 2 then print('big') else print('small') end.", "big"},
    {"case with lists, ranges and else",
     "var i: Integer; begin for i := 1 to 5 do case i of 1, 2: print('a'); 3..4: print('b') else print('c') end end.",
     "a|a|b|b|c"},
    {"case on characters and strings",
     "var s: string; begin s := 'x'; case s of 'a'..'m': print(1); 'x': print(2) end;\n"
     "case 'abc' of 'abc': print('yes') end end.",
     "2|yes"},
    {"for downto", "var i: Integer; begin for i := 3 downto 1 do print(i) end.", "3|2|1"},
    {"for bounds evaluated once", "var i, n: Integer; begin n := 2; for i := 1 to n do n := 10; print(n) end.", "10"},
    {"for over an empty range", "var i: Integer; begin for i := 2 to 1 do print(i); print('done') end.", "done"},
    {"while and repeat", "var i: Integer; begin while i < 3 do i := i + 1; print(i); repeat i := i - 1 until i = 0; print(i) end.",
     "3|0"},
    {"break and continue",
     "var i: Integer; begin for i := 1 to 10 do begin if i = 2 then Continue; if i = 4 then Break; print(i) end end.",
     "1|3"},
    {"exit leaves the routine", "procedure P; begin print(1); Exit; print(2) end; begin P end.", "1"},
    {"finally after exit",
     "procedure P; begin try Exit finally print('f') end; print('after') end; begin P end.", "f"},
    {"finally after break",
     "var i: Integer; begin for i := 1 to 3 do try if i = 2 then Break; print(i) finally print('f') end end.",
     "1|f|f"},
    {"except with class and message",
     "begin try raise EConvertError.Create('bad') except on E: EConvertError do print(E.ClassName + ' ' + E.Message) end end.",
     "EConvertError bad"},
    {"except matches a parent class",
     "begin try print(1 div 0) except on E: EIntError do print('int: ' + E.ClassName) end end.", "int: EDivByZero"},
    {"except else part",
     "begin try raise Exception.Create('x') except on E: EConvertError do print('no') else print('else') end end.",
     "else"},
    {"bare except catches all", "begin try raise Exception.Create('x') except print('caught') end end.", "caught"},
    {"re-raise reaches the outer handler",
     "begin try try raise Exception.Create('inner') except print('once'); raise end except on E: Exception do print(E.Message) end end.",
     "once|inner"},
    {"unhandled raise carries the class and position",
     "begin\n  raise EConvertError.Create('boom')\nend.", "error: boom (line 2, column 3)"},
    {"short-circuit and on nil object",
     "var o: TStringList; begin if (o <> nil) and (o.Count > 0) then print('x') else print('nil') end.", "nil"},
    {"with resolves members first",
     "var L: TStringList; Count: Integer; begin L := TStringList.Create; Count := 7; with L do begin Add('a'); print(Count) end end.",
     "1"},
    {"with falls back to outer names",
     "var L: TStringList; x: Integer; begin L := TStringList.Create; x := 5; with L do print(x) end.", "5"},
    {"string indexing read and write",
     "var s: string; begin s := 'abc'; s[2] := 'X'; print(s); print(s[3]) end.", "aXc|c"},
    {"array of arrays", "var a: array[1..2, 1..3] of Integer; begin a[2, 3] := 5; a[1][2] := 4; print(a[2][3] + a[1, 2]) end.",
     "9"},
    {"dynamic array", "var a: array of Double; begin SetLength(a, 3); a[2] := 1.5; print(Length(a)); print(Low(a)); print(High(a)); print(a[2]) end.",
     "3|0|2|1.5"},
    {"arrays are values",
     "var a, b: array of Integer; begin SetLength(a, 1); a[0] := 1; b := a; b[0] := 2; print(a[0]) end.", "1"},
    {"value parameter copies an array",
     "procedure P(x: array of Integer); begin x[0] := 9 end; var a: array of Integer; begin SetLength(a, 1); P(a); print(a[0]) end.",
     "0"},
    {"in with sets and ranges", "begin print(3 in [1, 2..4]); print('c' in ['a', 'b']) end.", "True|False"},
    {"literals", "begin print($FF); print(1.5e-3); print('it''s'); print(Length(#13#10)); print('a'#9'b' = 'a' + Chr(9) + 'b') end.",
     "255|0.0015|it's|2|True"},
    {"names ignore case", "var Abc: Integer; begin aBC := 4; PRINT(abc) end.", "4"},
    {"global initial value", "var g: Integer = 42; begin print(g) end.", "42"},
    {"constants", "const N = 3; M = N * 2; begin print(M) end.", "6"},
    {"type aliases", "type TArr = array[0..1] of string; var a: TArr; begin a[1] := 'z'; print(a[1]) end.", "z"},
    {"program and uses", "program X; uses Classes, sysutils; begin print('ok') end.", "ok"},
    {"unknown library", "uses Nothing; begin end.", "error: Library 'Nothing' is not registered (line 1, column 6)"},
    {"unsupported construct", "type R = record end; begin end.",
     "error: 'record' is not supported by the script language (line 1, column 10)"},
    {"syntax error position", "begin\n  x := ;\nend.", "error: expression expected but ';' found (line 2, column 8)"},
    {"unknown name position", "begin\n  x := 1;\nend.", "error: Unknown identifier 'x' (line 2, column 3)"},
    {"missing semicolon", "begin print(1) print(2) end.", "error: ';' expected but 'print' found (line 1, column 16)"},
    {"wrong argument count", "procedure P(a: Integer); begin end; begin P(1, 2) end.",
     "error: Wrong number of arguments for 'P' (line 1, column 43)"},
    {"library argument count checked", "begin print(IntToStr(1, 2)) end.",
     "error: Wrong number of arguments for 'IntToStr' (line 1, column 13)"},
    {"break outside a loop", "begin Break end.", "error: Break outside a loop (line 1, column 7)"},
    {"assignment to a constant", "const C = 1; begin C := 2 end.",
     "error: Left side cannot be assigned to (line 1, column 20)"},
    {"unterminated string", "begin print('abc) end.", "error: Unterminated string (line 1, column 13)"},
    {"unterminated comment", "begin { open\n end.", "error: Unterminated comment (line 1, column 7)"},
    {"stray control byte", "begin\n print(1)\x01 end.", "error: Illegal character '#1' (line 2, column 10)"},
    {"integer beyond 64 bits", "begin print(99999999999999999999) end.",
     "error: Integer constant too large (line 1, column 13)"},
    {"utf-8 byte order mark skipped", "\xEF\xBB\xBF" "begin print(1) end.", "1"},
    {"comment styles", "begin // line\n { brace } (* paren *) print(1) end.", "1"},
    {"no main block", "procedure P; begin end;", ""},
};

// Adds the row as a parameter to the shared fixture; googletest builds a new fixture object per
// row, so rows do not build on each other.
class LanguageTest : public ScriptTest, public ::testing::WithParamInterface<LanguageCase> {};

TEST_P(LanguageTest, PrintsOrFails) {
  const LanguageCase& c = GetParam();
  const RunResult r = Run(c.source);
  // An error replaces the printed lines, so a row that prints before it fails shows the error
  // alone; a script without a main block gives an empty text.
  const std::string got = r.error.empty() ? Joined(r.lines) : "error: " + r.error;
  EXPECT_EQ(got, c.expected) << c.source;
}

INSTANTIATE_TEST_SUITE_P(Constructs, LanguageTest, ::testing::ValuesIn(kLanguageCases),
                         [](const ::testing::TestParamInfo<LanguageCase>& info) {
                           std::string n;
                           // Googletest accepts letters, digits and underscores in a parameter
                           // name, so "if else" becomes if_else. The cast matters because isalnum
                           // is undefined for a negative char, which a byte above 127 can be.
                           for (const char* p = info.param.name; *p; ++p) n += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                           return n;
                         });

TEST_F(ScriptTest, ShortBooleanEvalOffEvaluatesBothSides) {
  // Set before Run, so it holds for the compile as well as the execution. T returns False for both
  // calls, which makes the printed letters the sole trace of what was evaluated.
  engine->SetShortBooleanEval(false);
  const RunResult r = Run(
      "function T(s: string): Boolean; begin print(s); Result := False end;\n"
      "begin if T('a') and T('b') then print('x') end.");
  // The left side already settles the result, yet b appears because the right side is called too;
  // x is not printed in either mode.
  EXPECT_EQ(Joined(r.lines), "a|b");
  // With the option on, the same script stops evaluating after the False left side, so just a is
  // printed.
  engine->SetShortBooleanEval(true);
  EXPECT_EQ(Joined(Run("function T(s: string): Boolean; begin print(s); Result := False end;\n"
                       "begin if T('a') and T('b') then print('x') end.")
                       .lines),
            "a");
}

// The debugger walks a routine's parents up to the program; a parent that
// pointed at a moved-from program read a dead stack frame.
void ExpectParentsWithin(const Routine& routine) {
  for (const auto& nested : routine.nested) {
    // Compares addresses, not names: the parent has to be the very object whose nested list holds
    // the routine. A mismatch does not stop the walk, so one run reports wrong links at every
    // depth.
    EXPECT_EQ(nested->parent, &routine) << nested->name;
    ExpectParentsWithin(*nested);
  }
}

TEST(LanguageParse, RoutinesPointAtTheRoutineThatHoldsThem) {
  // Handing over a unique_ptr does not move the Program itself, so a parent pointer to its
  // globalScope stays good after Parse returns.
  const std::unique_ptr<Program> program =
      Parse("procedure A; procedure B; begin end; begin B end;\nfunction C: Integer; begin Result := 1 end;\nbegin A end.");
  // A and C are the two top-level routines; B belongs to A. Without this stop an empty list would
  // let the walk below pass with nothing checked.
  ASSERT_EQ(program->globalScope.nested.size(), 2u);
  ExpectParentsWithin(program->globalScope);
}

}  // namespace
}  // namespace script::testing
