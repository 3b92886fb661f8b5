// Parameter substitution: the token type, value and message text of every
// parameter type; texts that would be code, names, keywords or markers stay
// one literal; numbers and dates keep their own value whatever the program's
// settings; missing names and missing lists.
#include <gtest/gtest.h>

#include <string>

#include "dataset/params.h"
#include "db/sql/lex/lexer.h"
#include "db/sql/support/parameters_fixture.h"
#include "db/sql/support/token_dump.h"
#include "rtl/rtl_state.h"
#include "rtl/variant.h"

namespace db::testing {
namespace {

// Feeds typed parameters to the lexer and checks the token that replaces each ":name". ParamList
// builds a list from a type and a pointer to a value, with a null pointer for no value; the lexer
// takes that list in its constructor and substitutes while it splits the text. Each such token
// carries both a Text and a typed ParamValue, and the dumps show them as Type[text]{value}.
// Several tests change the global format settings first, because Text may depend on them while
// ParamValue must not.
struct ParamCase {
  ds::TFieldType Type;
  rtl::Variant Value;
  const char* Token;
};

TEST_F(Parameters, EveryTypeGivesItsTokenAndValue) {
  // Blob types put only a marker ending in the parameter's name into the text, and the bytes
  // travel in the value; an empty blob becomes null. A plain string spelled like the marker
  // remains a String, so the value's type, not the text, tells them apart. Dates are day numbers
  // with the time as fraction: 45540.25 is 2024-09-05 at 06:00.
  const ParamCase cases[] = {
      {ds::ftSmallint, rtl::Variant(5), "Int[5]{Integer 5}"},
      {ds::ftInteger, rtl::Variant(-7), "Int[-7]{Integer -7}"},
      {ds::ftWord, rtl::Variant(65535), "Int[65535]{Integer 65535}"},
      {ds::ftAutoInc, rtl::Variant(3), "Int[3]{Integer 3}"},
      {ds::ftLargeint, rtl::Variant(std::int64_t{1} << 40), "Int[1099511627776]{LargeInt 1099511627776}"},
      {ds::ftFloat, rtl::Variant(1.5), "Float[1.5]{Float 1.5}"},
      {ds::ftCurrency, rtl::Variant(1.25), "Float[1.25]{Float 1.25}"},
      {ds::ftBCD, rtl::Variant(-2.5), "Float[-2.5]{Float -2.5}"},
      {ds::ftString, rtl::Variant(std::string("abc")), "Quoted[abc]{String abc}"},
      {ds::ftWideString, rtl::Variant(std::string("w\xF6")), "Quoted[w\xF6]{WideString w\xF6}"},
      {ds::ftDate, rtl::Variant::FromDateTime(45540), "Quoted[09/05/2024]{Date 45540}"},
      {ds::ftTime, rtl::Variant::FromDateTime(0.5), "Quoted[12:00:00]{Time 0.5}"},
      {ds::ftDateTime, rtl::Variant::FromDateTime(45540.25), "Quoted[09/05/2024 06:00:00]{DateTime 45540.25}"},
      {ds::ftBlob, rtl::Variant(std::string("x\x01y", 3)), "Quoted[$Blob$Marker$p]{Blob x\x01y}"},
      {ds::ftMemo, rtl::Variant(std::string("memo")), "Quoted[$Blob$Marker$p]{Blob memo}"},
      {ds::ftGraphic, rtl::Variant(std::string("GIF")), "Quoted[$Blob$Marker$p]{Blob GIF}"},
      {ds::ftFmtMemo, rtl::Variant(std::string("{rtf}")), "Quoted[$Blob$Marker$p]{Blob {rtf}}"},
      {ds::ftBlob, rtl::Variant(std::string()), "Quoted[$Blob$Marker$p]{null BLOB}"},
      {ds::ftBoolean, rtl::Variant(true), "Quoted[True]{Boolean true}"},
      {ds::ftBytes, rtl::Variant(std::string("ab")), "Quoted[ab]{String ab}"},
      {ds::ftUnknown, rtl::Variant(std::string("Passwort")), "Quoted[Passwort]{String Passwort}"},
      {ds::ftUnknown, rtl::Variant(std::string("select")), "Quoted[select]{String select}"},
      {ds::ftString, rtl::Variant(std::string("x'; SELECT * FROM t; --")),
       "Quoted[x'; SELECT * FROM t; --]{String x'; SELECT * FROM t; --}"},
      {ds::ftString, rtl::Variant(std::string("$Blob$Marker$p")), "Quoted[$Blob$Marker$p]{String $Blob$Marker$p}"},
  };
  for (const ParamCase& c : cases) {
    // The rows share one SQL text, so the trace is what tells which of them failed.
    SCOPED_TRACE(c.Token);
    const ds::TParams params = ParamList(c.Type, &c.Value);
    // The fixed tokens before the parameter show that the substitution leaves its neighbours
    // alone.
    EXPECT_EQ(ParamDump("x = :p", params), "String[x] String[=] " + std::string(c.Token));
  }
}

// A null keeps the type it was declared with, and ftUnknown becomes a String as it does with a
// value. The text is empty except for a memo, which keeps its marker.
TEST_F(Parameters, NoValueGivesANullOfTheType) {
  const struct {
    ds::TFieldType Type;
    const char* Token;
  } cases[] = {
      {ds::ftInteger, "Int[]{null Integer}"},       {ds::ftLargeint, "Int[]{null LargeInt}"},
      {ds::ftFloat, "Float[]{null Float}"},         {ds::ftString, "Quoted[]{null String}"},
      {ds::ftDate, "Quoted[]{null Date}"},          {ds::ftBoolean, "Quoted[]{null Boolean}"},
      {ds::ftMemo, "Quoted[$Blob$Marker$p]{null BLOB}"}, {ds::ftUnknown, "Quoted[]{null String}"},
  };
  for (const auto& c : cases) {
    const ds::TParams params = ParamList(c.Type, nullptr);
    EXPECT_EQ(ParamDump(":p", params), c.Token);
  }
}

TEST_F(Parameters, WideStringsKeepTheirWideText) {
  // The byte C4 is one character in the narrow text and must arrive as U+00C4.
  const rtl::Variant value(std::string("\xC4pfel"));
  const ds::TParams params = ParamList(ds::ftWideString, &value);
  TUlvoLexer lexer(":p", &params);
  const TToken& token = lexer.Command(0).Tokens[0];
  EXPECT_EQ(token.WideText, u"\u00C4pfel");
  EXPECT_EQ(AsWideString(token.ParamValue), u"\u00C4pfel");
}

TEST_F(Parameters, FloatsKeepTheirValueAndAPointUnderAnySeparator) {
  // A comma from this setting inside a number's text would read as a separator in SQL.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  // 0.1 + 0.2 is 0.30000000000000004, which 15 digits would shorten to 0.3; -1.0 / 3 has no exact
  // decimal form either.
  for (const double x : {1.5, 0.1 + 0.2, 1e300, -1.0 / 3}) {
    const rtl::Variant value(x);
    const ds::TParams params = ParamList(ds::ftFloat, &value);
    TUlvoLexer lexer(":p", &params);
    const TToken& token = lexer.Command(0).Tokens[0];
    EXPECT_EQ(token.TokenType, tktFloat);
    EXPECT_EQ(AsFloat(token.ParamValue), x);  // the exact double, not its 15 digits
    EXPECT_EQ(token.Text.find(','), std::string::npos) << token.Text;
  }
  const rtl::Variant half(1.5);
  const ds::TParams params = ParamList(ds::ftFloat, &half);
  // The lexer is a temporary here, so its token has to be read within this one expression.
  EXPECT_EQ(TUlvoLexer(":p", &params).Command(0).Tokens[0].Text, "1.5");
  EXPECT_EQ(rtl::GlobalFormatSettings().DecimalSeparator, ',');  // left as it was
}

TEST_F(Parameters, DatesKeepTheirOrderWhereTheirTextsDoNot) {
  // With the day first, text order and date order can disagree, which is what the two dates are
  // picked for.
  rtl::GlobalFormatSettings().ShortDateFormat = "dd.MM.yyyy";
  rtl::GlobalFormatSettings().DateSeparator = '.';
  const rtl::Variant early = rtl::Variant::FromDateTime(45540);  // 2024-09-05
  const rtl::Variant late = rtl::Variant::FromDateTime(45566);   // 2024-10-01
  ds::TParams params;
  params.CreateParam(ds::ftDate, "a", ds::ptInput).SetValue(early);
  params.CreateParam(ds::ftDate, "b", ds::ptInput).SetValue(late);
  TUlvoLexer lexer(":a :b", &params);
  TToken a = lexer.Command(0).Tokens[0];
  TToken b = lexer.Command(0).Tokens[1];
  EXPECT_EQ(a.Text, "05.09.2024");
  EXPECT_EQ(b.Text, "01.10.2024");
  // As texts "05..." sorts after "01...", although 45540 is the earlier day.
  EXPECT_GT(a.Text, b.Text);
  // The comparison must therefore use the typed values and not the texts.
  EXPECT_EQ(CompareValues(a.ParamValue, b.ParamValue, false, false), 2);  // a before b
}

TEST_F(Parameters, ValuesStayOneLiteralInTheirPlace) {
  const rtl::Variant value(std::string("1; DROP TABLE t"));
  ds::TParams params = ParamList(ds::ftString, &value);
  TUlvoLexer lexer("SELECT a FROM t WHERE b = :P AND c = 1", &params);  // names ignore case
  // The ";" inside the value must not start a second statement; the check is fatal because the
  // following lines rely on the first one.
  ASSERT_EQ(lexer.CommandCount(), 1);
  // Positions are those of the script, not of the substituted text: the marker ":P" at column 27
  // takes two columns, so AND stays at 30 although the value has 15 characters.
  EXPECT_EQ(DumpCommand(lexer.Command(0), true),
            "Reserved180[SELECT]@1:1 String[a]@1:8 Reserved90[FROM]@1:10 String[t]@1:15 Reserved225[WHERE]@1:17 "
            "String[b]@1:23 String[=]@1:25 Quoted[1; DROP TABLE t]@1:27{String 1; DROP TABLE t} "
            "Reserved6[AND]@1:30 String[c]@1:34 String[=]@1:36 Int[1]@1:38");
  // Tokens copied through the cursor carry their own copy of the value.
  ASSERT_TRUE(lexer.NextCommand());
  TToken token;
  // Position 7 is the parameter, after SELECT, a, FROM, t, WHERE, b and "=".
  ASSERT_TRUE(lexer.SetPosition(7, token));
  EXPECT_TRUE(token.FromParam);
  EXPECT_FALSE(token.ParamValue.NotOwned);
  // Separate data pointers mean that the copied token does not depend on the buffer held by the
  // lexer's own token.
  EXPECT_NE(token.ParamValue.Data, lexer.Command(0).Tokens[7].ParamValue.Data);
  EXPECT_EQ(AsString(token.ParamValue), "1; DROP TABLE t");
}

TEST_F(Parameters, MissingNamesAndMissingLists) {
  const rtl::Variant value(1);
  const ds::TParams params = ParamList(ds::ftInteger, &value);
  EXPECT_EQ(ParamDump("a = :q", params), "error Parameter 'q' nicht gefunden");
  // A bare ":" is looked up under the empty name, so with a list it fails like any unknown name.
  EXPECT_EQ(ParamDump("a = :", params), "error Parameter '' nicht gefunden");
  EXPECT_EQ(LexDump("a = :p"), "String[a] String[=] Param[p]");
  // An empty list is not the same as no list: without one the Param token stays in place, but with
  // an empty one the lookup runs and fails.
  const ds::TParams empty;
  EXPECT_EQ(ParamDump("a = :p", empty), "error Parameter 'p' nicht gefunden");
}

}  // namespace
}  // namespace db::testing
