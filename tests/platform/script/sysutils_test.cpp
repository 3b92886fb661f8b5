// SysUtils routines as scripts call them: one table of routine, Pascal
// expression and printed result (the program's FormatSettings are the
// defaults: '.' decimals, ',' thousands, "$" currency), the errors with
// their classes, and the file routines on a temporary folder.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <random>

#include "rtl/strutils.h"
#include "script_fixture.h"

namespace script::testing {
namespace {

// Runs SysUtils calls as compiled Pascal, so the conversion of script values to arguments and back
// to text is tested along with the routines. Table rows must finish without error; failing calls
// have a separate test that looks at class, message and line. The file tests prepare a temporary
// folder from C++, let one script work on it under varying spellings, and then look at the disk
// from C++ again, because a True printed by the script does not prove which name was really
// written.
struct SysUtilsCase {
  const char* routine;
  const char* expression;
  const char* expected;
};

// The digit count of IntToHex is a minimum: -1 gives eight digits, while -4294967296 does not fit
// 32 bits and gives sixteen. CompareStr goes by character code, so 'a' (97) comes after 'B' (66),
// whereas AnsiCompareStr puts it before. The file date is a packed DOS value: its high word 22621
// is 44 * 512 + 2 * 32 + 29, which means 1980 + 44, February 29, and its low word 28079 is 13 *
// 2048 + 45 * 32 + 15, with seconds stored in steps of two.
const SysUtilsCase kSysUtilsCases[] = {
    {"StringOfChar", "StringOfChar('*', 3) + '|' + StringOfChar('*', 0) + '|' + StringOfChar('ab', -2)", "***||"},
    {"IntToHex", "IntToHex(255, 4)", "00FF"},
    {"IntToHex", "IntToHex(-1, 2)", "FFFFFFFF"},
    {"IntToHex", "IntToHex(-4294967296, 2)", "FFFFFFFF00000000"},
    {"StrToInt64", "StrToInt64('9000000000') + 1", "9000000001"},
    {"StrToInt64Def", "StrToInt64Def('$FF', 0)", "255"},
    {"StrToInt64Def", "StrToInt64Def('12x', -7)", "-7"},
    {"StrToBool", "StrToBool('true')", "True"},
    {"StrToBool", "StrToBool('0')", "False"},
    {"StrToBool", "StrToBool('-2.5')", "True"},
    {"StrToBoolDef", "StrToBoolDef('ja', True)", "True"},
    {"StrToBoolDef", "StrToBoolDef('FALSE', True)", "False"},
    {"BoolToStr", "BoolToStr(True)", "-1"},
    {"BoolToStr", "BoolToStr(False, True)", "False"},
    {"BoolToStr", "BoolToStr(True, True)", "True"},
    {"FloatToStrF", "FloatToStrF(1234.5678, ffGeneral, 6, 0)", "1234.57"},
    {"FloatToStrF", "FloatToStrF(1234.5678, ffExponent, 4, 2)", "1.235E+03"},
    {"FloatToStrF", "FloatToStrF(1234.5678, ffFixed, 15, 2)", "1234.57"},
    {"FloatToStrF", "FloatToStrF(1234567.5, ffNumber, 15, 1)", "1,234,567.5"},
    {"FloatToStrF", "FloatToStrF(1234.5, ffCurrency, 15, 2)", "$1,234.50"},
    {"FloatToStrF", "FloatToStrF(-1234.5, ffCurrency, 15, 0)", "($1,235)"},
    {"CurrToStr", "CurrToStr(1.23456)", "1.2346"},
    {"CurrToStr", "CurrToStr(-10)", "-10"},
    {"AnsiUpperCase", "AnsiUpperCase('stra\xDF" "e \xE4\xF6\xFC')", "STRA\xDF" "E \xC4\xD6\xDC"},
    {"AnsiLowerCase", "AnsiLowerCase('\xC4RGER \x8A')", "\xE4rger \x9A"},
    {"AnsiCompareStr", "AnsiCompareStr('a', 'B')", "-1"},
    {"AnsiCompareStr", "AnsiCompareStr('b', 'a')", "1"},
    {"AnsiCompareText", "AnsiCompareText('\xC4pfel', '\xE4PFEL')", "0"},
    {"AnsiSameText", "AnsiSameText('\xC4rger', '\xE4RGER')", "True"},
    {"AnsiSameText", "AnsiSameText('\xC4rger', 'ARGER')", "False"},
    {"CompareStr", "CompareStr('a', 'B')", "1"},
    {"SameStr", "SameStr('abc', 'abc')", "True"},
    {"SameStr", "SameStr('abc', 'ABC')", "False"},
    {"AnsiPos", "AnsiPos('na', 'banana')", "3"},
    {"AnsiPos", "AnsiPos('', 'banana')", "0"},
    {"AnsiQuotedStr", "AnsiQuotedStr('it''s', '''')", "'it''s'"},
    {"AnsiDequotedStr", "AnsiDequotedStr('\"a\"\"b\"', '\"')", "a\"b"},
    {"AnsiDequotedStr", "AnsiDequotedStr('plain', '''')", "plain"},
    {"WrapText", "WrapText('aa.bb e-ff', '|', ['.', ' ', #9, '-'], 5)", "aa.|bb e-|ff"},
    {"WrapText", "WrapText('one two three', 8) = 'one two ' + sLineBreak + 'three'", "True"},
    {"AdjustLineBreaks", "AdjustLineBreaks('a'#13#10'b'#13'c') = 'a'#10'b'#10'c'", "True"},
    {"AdjustLineBreaks", "AdjustLineBreaks('a'#10'b', tlbsCRLF) = 'a'#13#10'b'", "True"},
    {"IsDelimiter", "IsDelimiter('/.', 'a/b', 2)", "True"},
    {"IsDelimiter", "IsDelimiter('/.', 'a/b', 9)", "False"},
    {"LastDelimiter", "LastDelimiter('/.', 'a/b.c')", "4"},
    {"ExtractFileName", "ExtractFileName('/data/run/werte.csv')", "werte.csv"},
    {"ExtractFileExt", "ExtractFileExt('/data/run.d/werte')", ""},
    {"ExtractFilePath", "ExtractFilePath('/data/run/werte.csv')", "/data/run/"},
    {"ExtractFileDir", "ExtractFileDir('/data/run/werte.csv')", "/data/run"},
    {"ChangeFileExt", "ChangeFileExt('werte.csv', '.bak')", "werte.bak"},
    {"ExtractFileName", "ExtractFileName('C:\\Messung\\Serie 1.csv')", "Serie 1.csv"},
    {"ExtractFilePath", "ExtractFilePath('Daten\\run\\werte.csv')", "Daten/run/"},
    {"ChangeFileExt", "ChangeFileExt('a.b\\werte', '.bak')", "a.b/werte.bak"},
    {"IncludeTrailingPathDelimiter", "IncludeTrailingPathDelimiter('/data')", "/data/"},
    {"ExcludeTrailingPathDelimiter", "ExcludeTrailingPathDelimiter('/data/')", "/data"},
    {"PathDelim", "PathDelim", "/"},
    {"sLineBreak", "sLineBreak = #10", "True"},
    {"IsLeapYear", "IsLeapYear(2024)", "True"},
    {"IsLeapYear", "IsLeapYear(1900)", "False"},
    {"IsLeapYear", "IsLeapYear(2000)", "True"},
    {"FileDateToDateTime", "FormatDateTime('yyyy-mm-dd hh:nn:ss', FileDateToDateTime(1482517935))",
     "2024-02-29 13:45:30"},
};

class SysUtilsTable : public ScriptTest, public ::testing::WithParamInterface<SysUtilsCase> {};

TEST_P(SysUtilsTable, Evaluates) {
  const SysUtilsCase& c = GetParam();
  const RunResult r = Run(std::string("begin print(") + c.expression + ") end.");
  // Checked before the output, so a row that raises reports its message and not just a missing
  // line.
  EXPECT_EQ(r.error, "") << c.expression;
  EXPECT_EQ(Joined(r.lines), c.expected) << c.expression;
}

// Rows keep the default numbering; names taken from the routine would collide, since many routines
// have several rows.
INSTANTIATE_TEST_SUITE_P(Routines, SysUtilsTable, ::testing::ValuesIn(kSysUtilsCases));

TEST_F(ScriptTest, TryFormsWriteTheirResultOnlyOnSuccess) {
  // Each variable is printed after a success and again after a failure, so a routine that cleared
  // its result on failure would be noticed. i goes from 5 to 42 and stays there for '4x' and for
  // 99999999999, which is too large for a 32-bit Integer. '2,5' fails because the decimal
  // separator is a point, and February 30 leaves the leap day in d.
  const RunResult r = Run(
      "var i: Integer; f: Double; d: TDateTime; begin"
      " i := 5; print(TryStrToInt('42', i)); print(i); print(TryStrToInt('4x', i)); print(i);"
      " print(TryStrToInt('99999999999', i)); print(i);"
      " print(TryStrToFloat('2.5', f)); print(f); print(TryStrToFloat('2,5', f)); print(f);"
      " print(TryStrToDate('02/29/2024', d)); print(FormatDateTime('yyyy-mm-dd', d));"
      " print(TryStrToDate('02/30/2024', d)); print(FormatDateTime('yyyy-mm-dd', d)) end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "True|42|False|42|False|42|True|2.5|False|2.5|True|2024-02-29|False|2024-02-29");
}

TEST_F(ScriptTest, BadArgumentsRaiseAtTheLineAndTheNextRunWorks) {
  // The statement is placed inside print(...), so it must be an expression without a semicolon;
  // the message is given without its position.
  struct Bad {
    const char* statement;
    const char* errorClass;
    const char* message;
  };
  // Covers text that cannot be converted, values of the wrong kind and values out of range. 1e20
  // is far beyond Currency, which ends near 9.2e14 because it keeps four decimals in 64 bits.
  const Bad cases[] = {
      {"StrToBool('vielleicht')", "EConvertError", "'vielleicht' ist kein g\xFC" "ltiger boolescher Wert"},
      {"StrToInt64('12x')", "EConvertError", "'12x' ist kein g\xFC" "ltiger Integerwert"},
      {"StringOfChar('x', 'drei')", "EVariantTypeCastError", "Ung\xFC" "ltige Variant-Typumwandlung"},
      {"IsDelimiter('/', 'a/b', [1, 2])", "EVariantTypeCastError", "Ung\xFC" "ltige Variant-Typumwandlung"},
      {"StringOfChar('', 3)", "EConvertError", "Empty text for a character argument"},
      {"CurrToStr(1e20)", "EInvalidOp", "Ung\xFC" "ltige Gleitkommaoperation"},
      {"FileDateToDateTime(-1)", "EConvertError", "Ung\xFC" "ltiges Argument f\xFC" "r Datumskodierung"},
      {"AdjustLineBreaks('a', 7)", "ERangeError", "Fehler bei Bereichspr\xFC" "fung"},
      {"ForceDirectories('')", "EInOutError", "Verzeichnis kann nicht erstellt werden"},
  };
  for (const Bad& b : cases) {
    const RunResult r = Run(std::string("begin\n  print(") + b.statement + ")\nend.");
    EXPECT_EQ(r.errorClass, b.errorClass) << b.statement;
    EXPECT_NE(r.error.find(std::string(b.message) + " (line 2,"), std::string::npos) << b.statement << ": " << r.error;
    // A good run after each failure, on the same engine, shows that the error left nothing behind.
    EXPECT_EQ(Joined(Run("begin print(StringOfChar('-', 2)) end.").lines), "--") << b.statement;
  }
}

TEST_F(ScriptTest, FileRoutinesTakeBackslashesAndNamesInAnyCase) {
  std::random_device rd;
  // The random suffix keeps repeated or parallel runs from sharing a folder; rd() gives 32 bits,
  // which fit the eight hex digits.
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("script_files_" + rtl::IntToHex(rd(), 8))).string();
  std::filesystem::create_directories(dir + "/Messwerte");
  // The temporary stream is closed at the end of the statement, so the content is in the file
  // before the script reads it.
  std::ofstream(dir + "/Messwerte/Lauf.csv") << "1";
  // Occupies the target of the first RenameFile, which must therefore fail and leave Lauf.csv in
  // place for the second one.
  std::ofstream(dir + "/Messwerte/Alt.csv") << "2";
  // The steps build on each other. FileExists is False for a folder, and DeleteFile refuses one.
  // After the rename to Neu.csv, Alt.csv is deleted under another spelling. The list then loads
  // neu.CSV, and its first line "1" proves that this is the former Lauf.csv.
  const RunResult r = Run(
      "const D = '" + dir + "'; var L: TStringList; begin"
      " print(FileExists(D + '\\MESSWERTE\\lauf.CSV')); print(DirectoryExists(D + '\\messwerte'));"
      " print(FileExists(D + '/Messwerte')); print(FileAge(D + '/Messwerte/Lauf.csv') > 0);"
      " print(FileAge(D + '/fehlt.csv'));"
      " print(RenameFile(D + '\\messwerte\\lauf.csv', D + '/Messwerte/Alt.csv'));"
      " print(RenameFile(D + '\\messwerte\\lauf.csv', D + '/Messwerte/Neu.csv'));"
      " print(DeleteFile(D + '\\MESSWERTE')); print(DeleteFile(D + '\\MESSWERTE\\alt.csv'));"
      " print(ForceDirectories(D + '\\messwerte\\a\\b')); print(DirectoryExists(D + '/Messwerte/a/b'));"
      " print(GetCurrentDir <> '');"
      " L := TStringList.Create; L.LoadFromFile(D + '\\MESSWERTE\\neu.CSV'); print(L[0]);"
      " L.SaveToFile(D + '\\messwerte\\Kopie.txt'); L.Free end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "True|True|False|True|-1|False|True|False|True|True|True|True|1");
  // Checked with the exact spelling: the script saved to "messwerte", so on a case-sensitive disk
  // this holds only if the existing folder was found and no second one was created.
  EXPECT_TRUE(std::filesystem::exists(dir + "/Messwerte/Kopie.txt"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/Messwerte/Neu.csv"));
  EXPECT_FALSE(std::filesystem::exists(dir + "/Messwerte/Alt.csv"));
  // The checks above are EXPECT and not ASSERT, so a failed one does not skip this removal.
  std::filesystem::remove_all(dir);
}

// A script's texts are Windows-1252; the names on disk are UTF-8.
TEST_F(ScriptTest, FileRoutinesFindNamesWithUmlauts) {
  std::random_device rd;
  const std::string dir =
      (std::filesystem::temp_directory_path() / ("script_umlauts_" + rtl::IntToHex(rd(), 8))).string();
  // The folder name is written as UTF-8, where the umlaut takes the two bytes C3 BC.
  std::filesystem::create_directories(dir + "/Pr\xC3\xBC" "fberichte");
  std::ofstream(dir + "/Pr\xC3\xBC" "fberichte/Rep_Pr\xC3\xBC" "fung.fr3") << "x";
  // The script spells the same umlaut as the single byte FC, so the folder is found only if names
  // are converted on the way to the disk. The FileExists call also differs in case and uses a
  // backslash, which tests all three adjustments together.
  const RunResult r = Run(
      "const D = '" + dir + "/Pr\xFC" "fberichte'; var L: TStringList; begin"
      " print(DirectoryExists(D)); print(FileExists(D + '\\rep_pr\xFC" "fung.FR3'));"
      " print(RenameFile(D + '/Rep_Pr\xFC" "fung.fr3', D + '/\xC4nderung.fr3'));"
      " L := TStringList.Create; L.LoadFromFile(D + '/\xC4nderung.fr3'); print(L[0]);"
      " L.SaveToFile(D + '/Gr\xF6\xDF" "e.txt'); L.Free end.");
  EXPECT_EQ(r.error, "");
  EXPECT_EQ(Joined(r.lines), "True|True|True|x");
  // Names created by the script must be converted too: C4 has to arrive as C3 84, and in the saved
  // file F6 as C3 B6 and DF as C3 9F.
  EXPECT_TRUE(std::filesystem::exists(dir + "/Pr\xC3\xBC" "fberichte/\xC3\x84nderung.fr3"));
  EXPECT_TRUE(std::filesystem::exists(dir + "/Pr\xC3\xBC" "fberichte/Gr\xC3\xB6\xC3\x9F" "e.txt"));
  std::filesystem::remove_all(dir);
}

TEST_F(ScriptTest, SysUtilsNamesAreVisibleForCompletion) {
  // Constants are listed by their lower-case key, so names compare ignoring case.
  const std::vector<std::string> names = engine->VisibleNames("");
  // The selection mixes routines with two constants and an exception class, so each of these kinds
  // has to appear in the list.
  for (const char* name : {"StringOfChar", "WrapText", "ExtractFileName", "FileExists", "TryStrToDate", "PathDelim",
                           "sLineBreak", "MatchesMask", "EMaskException", "CurrToStr", "Sleep"}) {
    EXPECT_TRUE(std::any_of(names.begin(), names.end(), [&](const std::string& n) { return rtl::SameText(n, name); }))
        << name;
  }
}

}  // namespace
}  // namespace script::testing
