// TField over a TMemDataSet holding one field of every stored kind: the
// As.../Text/DisplayText table per kind under German-style settings, the
// conversion errors that leave a field unchanged, typed reads, Assign,
// binding of persistent fields and the required-field check.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>

#include "dataset/mem_dataset.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace {

using ds::TField;

// The explicit length keeps embedded zero bytes. Building the string from the pointer alone would
// stop at the first zero, so "a\0c" would shrink to "a" instead of staying three bytes long.
std::string Bin(const char* data, std::size_t n) { return std::string(data, n); }

// Every test gets a fresh fixture whose dataset is open with one appended, not yet posted row, so
// fields can be written at once and start out null.
class FieldKinds : public ::testing::Test {
 protected:
  void SetUp() override {
    // The format settings are global, so the reset comes first and the overrides follow. TearDown
    // resets again to keep these settings out of later tests.
    rtl::ResetState();
    rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
    fs.DecimalSeparator = ',';
    // A zero character means no grouping. That is why the format ",0.000" is expected to give
    // "1234567,000" and not a text split into thousands.
    fs.ThousandSeparator = '\0';
    fs.DateSeparator = '.';
    fs.ShortDateFormat = "dd.MM.yyyy";
    fs.LongTimeFormat = "hh:nn:ss";
    auto& defs = d.FieldDefs();
    defs.Add("S", ds::ftString, 10);
    defs.Add("SI", ds::ftSmallint);
    defs.Add("I", ds::ftInteger);
    defs.Add("W", ds::ftWord);
    defs.Add("AI", ds::ftAutoInc);
    defs.Add("LI", ds::ftLargeint);
    defs.Add("B", ds::ftBoolean);
    defs.Add("F", ds::ftFloat);
    defs.Add("C", ds::ftCurrency);
    defs.Add("D", ds::ftDate);
    defs.Add("T", ds::ftTime);
    defs.Add("DT", ds::ftDateTime);
    // The two byte kinds treat length differently: ftBytes fills short input up to its size with
    // zeros ("ab" reads back as four bytes), while ftVarBytes keeps the length given and only cuts
    // what exceeds six.
    defs.Add("BY", ds::ftBytes, 4);
    defs.Add("VB", ds::ftVarBytes, 6);
    defs.Add("BL", ds::ftBlob);
    defs.Add("M", ds::ftMemo);
    defs.Add("G", ds::ftGraphic);
    defs.Add("FM", ds::ftFmtMemo);
    defs.Add("WS", ds::ftWideString, 20);  // bytes: 10 characters
    // The definitions must be complete before Open, which builds the default fields from them.
    // Append then puts the dataset into insert state, without which the setters refuse to write.
    d.Open();
    d.Append();
  }
  void TearDown() override { rtl::ResetState(); }

  ds::TMemDataSet d;
};

// One row of the table: set writes the value through one of the field's setters, the other members
// say what must be read back. An empty displayFormat stands for the default formatting, where
// DisplayText equals Text.
struct KindCase {
  const char* field;
  std::function<void(TField&)> set;
  const char* displayFormat;
  std::string asString;     // also Text
  std::string displayText;  // with displayFormat applied
  bool isNull;
};

TEST_F(FieldKinds, AsStringTextDisplayTextPerKind) {
  // The lambdas capture this by reference, so it has to outlive the loop below. The fraction is
  // the time of day: a date field drops the 0.75 and shows 24.12.2026, a time field keeps only the
  // 0.5 and shows 12:00:00.
  const double xmas = rtl::EncodeDate(2026, 12, 24);
  // Rules behind the rows: blank text makes non-text kinds null; 2.5 rounds to the even 2;
  // booleans accept any-case beginnings such as "FAL"; a midnight date-time shows no time unless
  // its format asks for one. 9007199254740993 is 2^53 + 1, which a double cannot hold, so it would
  // expose a detour through floating point. Literals are split after a hex escape where the next
  // letter would be read as another hex digit.
  const KindCase cases[] = {
      {"S", [](TField& f) { f.SetAsString("abc"); }, "", "abc", "abc", false},
      {"S", [](TField& f) { f.SetAsString("12345678901"); }, "", "1234567890", "1234567890", false},
      {"S", [](TField& f) { f.SetAsInteger(-42); }, "", "-42", "-42", false},
      {"SI", [](TField& f) { f.SetAsString(" -32768 "); }, "", "-32768", "-32768", false},
      {"SI", [](TField& f) { f.SetAsString(""); }, "", "", "", true},
      {"I", [](TField& f) { f.SetAsFloat(2.5); }, "", "2", "2", false},
      {"I", [](TField& f) { f.SetAsInteger(1234567); }, ",0.000", "1234567", "1234567,000", false},
      {"I", [](TField& f) { f.SetAsString("   "); }, "", "", "", true},
      {"W", [](TField& f) { f.SetAsInteger(65535); }, "", "65535", "65535", false},
      {"AI", [](TField& f) { f.SetAsString("5"); }, "", "5", "5", false},
      {"LI", [](TField& f) { f.SetAsLargeInt(9007199254740993LL); }, "", "9007199254740993", "9007199254740993",
       false},
      {"LI", [](TField& f) { f.SetAsString("-9223372036854775808"); }, "", "-9223372036854775808",
       "-9223372036854775808", false},
      {"LI", [](TField& f) { f.SetAsString(""); }, "", "", "", true},
      {"B", [](TField& f) { f.SetAsString("t"); }, "", "True", "True", false},
      {"B", [](TField& f) { f.SetAsString("FAL"); }, "", "False", "False", false},
      {"B", [](TField& f) { f.SetAsString("true"); }, "", "True", "True", false},
      {"B", [](TField& f) { f.SetAsInteger(0); }, "", "False", "False", false},
      {"B", [](TField& f) { f.SetAsString(""); }, "", "", "", true},
      {"F", [](TField& f) { f.SetAsFloat(1.0 / 3.0); }, "", "0,333333333333333", "0,333333333333333", false},
      {"F", [](TField& f) { f.SetAsString("1234567,891"); }, ",0.000", "1234567,891", "1234567,891", false},
      {"F", [](TField& f) { f.SetAsFloat(-0.5); }, "0.00;(0.00)", "-0,5", "(0,50)", false},
      {"F", [](TField& f) { f.SetAsString(""); }, ",0.000", "", "", true},
      {"C", [](TField& f) { f.SetAsCurrency(12.5); }, "0.00", "12,5", "12,50", false},
      {"D", [](TField& f) { f.SetAsString("24.12.2026"); }, "", "24.12.2026", "24.12.2026", false},
      {"D", [&](TField& f) { f.SetAsDateTime(xmas + 0.75); }, "yyyy-mm-dd", "24.12.2026", "2026-12-24", false},
      {"D", [](TField& f) { f.SetAsString(""); }, "", "", "", true},
      {"T", [](TField& f) { f.SetAsString("13:45:10"); }, "", "13:45:10", "13:45:10", false},
      {"T", [&](TField& f) { f.SetAsDateTime(xmas + 0.5); }, "hh:nn", "12:00:00", "12:00", false},
      {"DT", [](TField& f) { f.SetAsString("24.12.2026"); }, "", "24.12.2026", "24.12.2026", false},
      {"DT", [&](TField& f) { f.SetAsDateTime(xmas); }, "dd.mm.yyyy hh:nn", "24.12.2026", "24.12.2026 00:00",
       false},
      {"DT", [](TField& f) { f.SetAsString("24.12.2026 13:45:10"); }, "", "24.12.2026 13:45:10",
       "24.12.2026 13:45:10", false},
      {"DT", [](TField& f) { f.SetAsString(""); }, "", "", "", true},
      {"BY", [](TField& f) { f.SetAsString("ab"); }, "", Bin("ab\0\0", 4), Bin("ab\0\0", 4), false},
      {"VB", [](TField& f) { f.SetAsString(Bin("a\0c", 3)); }, "", Bin("a\0c", 3), Bin("a\0c", 3), false},
      {"VB", [](TField& f) { f.SetAsString("1234567"); }, "", "123456", "123456", false},
      {"BL", [](TField& f) { f.SetAsString(Bin("\x01\0\xFF", 3)); }, "", Bin("\x01\0\xFF", 3),
       Bin("\x01\0\xFF", 3), false},
      {"M", [](TField& f) { f.SetAsString("line 1\r\nline 2"); }, "", "line 1\r\nline 2", "line 1\r\nline 2",
       false},
      {"M", [](TField& f) { f.SetAsString(std::string(100000, 'm')); }, "", std::string(100000, 'm'),
       std::string(100000, 'm'), false},
      {"M", [](TField& f) { f.Clear(); }, "", "", "", true},
      {"G", [](TField& f) { f.SetAsString("GIF89a"); }, "", "GIF89a", "GIF89a", false},
      {"FM", [](TField& f) { f.SetAsString("{\\rtf1}"); }, "", "{\\rtf1}", "{\\rtf1}", false},
      {"WS", [](TField& f) { f.SetAsString("Gr\xFC\xDF" "e \x80"); }, "", "Gr\xFC\xDF" "e \x80",
       "Gr\xFC\xDF" "e \x80", false},
      {"WS", [](TField& f) { f.SetAsString("abcdefghijkl"); }, "", "abcdefghij", "abcdefghij", false},
  };
  for (const KindCase& c : cases) {
    TField& f = d.FieldByName(c.field);
    // The trace is cut to 40 characters because one memo case holds 100000 of them.
    SCOPED_TRACE(std::string(c.field) + " -> " + c.asString.substr(0, 40));
    // Several cases share a field object, so the old value is removed first. Otherwise a setter
    // that did nothing could pass on the value left by the case before.
    f.Clear();
    // Assigned even when empty, because the format stays on the field: ",0.000" from one F row
    // would otherwise still apply to the next.
    f.DisplayFormat = c.displayFormat;
    c.set(f);
    // Null and an empty text both read as "", so the null state needs its own check.
    EXPECT_EQ(f.IsNull(), c.isNull);
    EXPECT_EQ(f.AsString(), c.asString);
    EXPECT_EQ(f.Text(), c.asString);
    EXPECT_EQ(f.DisplayText(), c.displayText);
    EXPECT_EQ(f.AsVariant().IsNull(), c.isNull);
  }
  // The values survive Post and a re-read of the row.
  d.FieldByName("LI").SetAsLargeInt(9007199254740993LL);
  // LI and DT are written again because their last table rows left them null. WS and M keep what
  // their last rows stored, the cut "abcdefghij" and null.
  d.FieldByName("DT").SetAsString("24.12.2026 13:45:10");
  d.Post();
  d.Close();
  // The row has to outlive Close, and the reads below rely on Open placing the cursor on it, the
  // only record.
  d.Open();
  EXPECT_EQ(d.FieldByName("LI").AsLargeInt(), 9007199254740993LL);
  EXPECT_EQ(d.FieldByName("WS").AsString(), "abcdefghij");
  EXPECT_EQ(d.FieldByName("M").AsString(), "");
  EXPECT_EQ(d.FieldByName("DT").AsString(), "24.12.2026 13:45:10");
}

// Each case stores a good value, tries a bad one and expects the good one back. The flag separates
// text that cannot be converted from a number that converts but does not fit: 3000000000 is a
// valid number above the 32-bit limit of 2147483647, while 99999999999999999999 exceeds even 64
// bits and so counts as a conversion error.
TEST_F(FieldKinds, BadTextLeavesFieldUnchanged) {
  struct Case {
    const char* field;
    const char* before;
    const char* input;
    bool convertError;  // EConvertError, otherwise another rtl::Exception
  } cases[] = {
      {"I", "5", "abc", true},
      {"I", "5", "3000000000", false},  // out of the field's range
      {"SI", "5", "40000", false},
      {"W", "5", "-1", false},
      {"LI", "5", "99999999999999999999", true},
      {"F", "1,5", "1.2.3", true},
      {"C", "1,5", "1,2,3", true},
      {"D", "24.12.2026", "31.02.2026", true},
      {"T", "10:00:00", "25:61", true},
      {"DT", "24.12.2026", "gestern", true},
      {"B", "True", "ja", true},
      {"B", "True", "truex", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.field) + " <- " + c.input);
    TField& f = d.FieldByName(c.field);
    f.SetAsString(c.before);
    // A fatal check, since the comparison at the end proves nothing if the starting value never
    // arrived. The before texts are therefore written exactly as AsString returns them, with a
    // decimal comma.
    ASSERT_EQ(f.AsString(), c.before);
    try {
      f.SetAsString(c.input);
      // Recorded without leaving the test, so the remaining cases still run.
      ADD_FAILURE() << "no error";
    } catch (const rtl::EConvertError&) {
      // The handler for the derived class has to stand before the one for rtl::Exception, which
      // would otherwise catch both and make the two kinds of error indistinguishable.
      EXPECT_TRUE(c.convertError);
    } catch (const rtl::Exception&) {
      EXPECT_FALSE(c.convertError);
    }
    EXPECT_EQ(f.AsString(), c.before);
  }
}

TEST_F(FieldKinds, TypedReads) {
  d.FieldByName("S").SetAsString("12");
  d.FieldByName("F").SetAsFloat(2.5);
  // 2^40 is 1099511627776, too large for 32 bits: AsLargeInt has to return it whole and AsInteger
  // has to throw rather than cut it.
  d.FieldByName("LI").SetAsLargeInt(std::int64_t{1} << 40);
  d.FieldByName("DT").SetAsDateTime(rtl::EncodeDateTime(2026, 12, 24, 13, 45, 10, 123));
  d.FieldByName("T").SetAsDateTime(rtl::EncodeTime(23, 59, 59, 999));
  d.FieldByName("B").SetAsBoolean(true);
  EXPECT_EQ(d.FieldByName("S").AsInteger(), 12);
  EXPECT_EQ(d.FieldByName("S").AsFloat(), 12.0);
  EXPECT_EQ(d.FieldByName("F").AsInteger(), 2);  // half to even
  EXPECT_EQ(d.FieldByName("LI").AsLargeInt(), std::int64_t{1} << 40);
  EXPECT_THROW(d.FieldByName("LI").AsInteger(), rtl::Exception);
  // Date-times keep their milliseconds in the native forms.
  EXPECT_EQ(d.FieldByName("DT").AsDateTime(), rtl::EncodeDateTime(2026, 12, 24, 13, 45, 10, 123));
  EXPECT_EQ(d.FieldByName("T").AsDateTime(), rtl::EncodeTime(23, 59, 59, 999));
  EXPECT_TRUE(d.FieldByName("B").AsBoolean());
  // Null reads as the kind's empty value.
  EXPECT_EQ(d.FieldByName("I").AsInteger(), 0);
  // D was never written in this test, so it is still null from Append.
  EXPECT_EQ(d.FieldByName("D").AsDateTime(), 0.0);
  // B was set to true above, so a false result can only come from the null state.
  d.FieldByName("B").Clear();
  EXPECT_FALSE(d.FieldByName("B").AsBoolean());
  // Values no native form can hold are refused, never wrapped.
  d.FieldByName("I").SetAsInteger(3);
  // 2147483648.0 is the smallest whole number above the 32-bit range and tests the exact limit;
  // the others are far outside it or not a number at all.
  for (double v : {1e300, -1e300, std::nan(""), 2147483648.0}) {
    SCOPED_TRACE(v);
    EXPECT_THROW(d.FieldByName("I").SetAsFloat(v), rtl::Exception);
    // The factor pushes each value out of the date range: 1e300 becomes infinity, NaN stays NaN,
    // and 2147483648 turns into about 2.1e19 days.
    EXPECT_THROW(d.FieldByName("DT").SetAsDateTime(v * 1e10), rtl::Exception);
  }
  // Still the 3 from before the loop, so none of the four refused writes touched the record.
  EXPECT_EQ(d.FieldByName("I").AsInteger(), 3);
  EXPECT_THROW(d.FieldByName("SI").SetAsLargeInt(std::int64_t{1} << 40), rtl::Exception);
}

// The typed getters read the record buffer directly; they give what the
// Variant of the same value gives, null as the kind's empty value.
TEST_F(FieldKinds, TypedGettersAgreeWithTheVariant) {
  // The values sit at the edges of their kinds. -2147483647 - 1 spells the lowest 32-bit integer
  // without a literal that overflows int, and the LI value is one step past what a double holds
  // exactly.
  const struct {
    const char* field;
    std::function<void(TField&)> set;
  } cases[] = {
      {"SI", [](TField& f) { f.SetAsInteger(-32768); }},
      {"SI", [](TField& f) { f.Clear(); }},
      {"W", [](TField& f) { f.SetAsInteger(65535); }},
      {"I", [](TField& f) { f.SetAsInteger(-2147483647 - 1); }},
      {"I", [](TField& f) { f.Clear(); }},
      {"AI", [](TField& f) { f.SetAsInteger(17); }},
      {"LI", [](TField& f) { f.SetAsLargeInt(-9007199254740993LL); }},
      {"LI", [](TField& f) { f.Clear(); }},
      {"F", [](TField& f) { f.SetAsFloat(-0.1); }},
      {"F", [](TField& f) { f.SetAsFloat(1e300); }},
      {"F", [](TField& f) { f.Clear(); }},
      {"C", [](TField& f) { f.SetAsFloat(12.34); }},
      {"S", [](TField& f) { f.SetAsString("0123456789"); }},
      {"S", [](TField& f) { f.SetAsString("a\xE4" "b"); }},
      {"S", [](TField& f) { f.Clear(); }},
  };
  for (const auto& c : cases) {
    TField& f = d.FieldByName(c.field);
    c.set(f);
    const rtl::Variant v = f.AsVariant();
    SCOPED_TRACE(std::string(c.field) + " " + (v.IsNull() ? "null" : f.AsString()));
    // Text is compared only as text, because "a\xE4" "b" has no numeric reading.
    if (std::string(c.field) == "S") {
      EXPECT_EQ(f.AsString(), v.IsNull() ? "" : v.AsString());
      continue;
    }
    EXPECT_EQ(f.AsFloat(), v.IsNull() ? 0.0 : v.AsDouble());
    // The float kinds stop here: their cases include fractions and 1e300, which no 64-bit integer
    // can represent.
    if (f.DataType() == ds::ftFloat || f.DataType() == ds::ftCurrency) continue;
    EXPECT_EQ(f.AsLargeInt(), v.IsNull() ? 0 : v.AsInt64());
    // The one LI value in the table needs more than 32 bits, so AsInteger must throw for it. A
    // null LI takes the first branch and reads as 0.
    if (v.IsNull() || std::string(c.field) != "LI") {
      EXPECT_EQ(f.AsInteger(), v.IsNull() ? 0 : v.AsInteger());
    } else {
      EXPECT_THROW(f.AsInteger(), rtl::Exception);
    }
  }
}

TEST_F(FieldKinds, AssignCopiesValueNullAndBlobs) {
  // The sum is 0.30000000000000004 as a double. The exact comparison below fails if Assign goes
  // through text, which has 15 digits and gives "0,3", the result expected for the string field.
  d.FieldByName("F").SetAsFloat(0.1 + 0.2);
  d.FieldByName("M").SetAsString("a\r\nb");
  d.FieldByName("DT").SetAsDateTime(rtl::EncodeDateTime(2026, 1, 2, 3, 4, 5, 6));
  d.Post();

  ds::TMemDataSet target;
  target.FieldDefs().Add("F", ds::ftFloat);
  target.FieldDefs().Add("M", ds::ftMemo);
  target.FieldDefs().Add("DT", ds::ftDateTime);
  target.FieldDefs().Add("I", ds::ftInteger);
  target.FieldDefs().Add("S", ds::ftString, 30);
  target.Open();
  target.Append();
  target.FieldByName("I").SetAsInteger(7);
  for (const char* name : {"F", "M", "DT", "I"}) target.FieldByName(name).Assign(d.FieldByName(name));
  target.FieldByName("S").Assign(d.FieldByName("F"));  // other kind: through the value
  EXPECT_EQ(target.FieldByName("F").AsFloat(), 0.1 + 0.2);
  EXPECT_EQ(target.FieldByName("M").AsString(), "a\r\nb");
  EXPECT_EQ(target.FieldByName("DT").AsDateTime(), rtl::EncodeDateTime(2026, 1, 2, 3, 4, 5, 6));
  EXPECT_TRUE(target.FieldByName("I").IsNull());
  EXPECT_EQ(target.FieldByName("S").AsString(), "0,3");
}

// A persistent field is created before Open and must then find its definition. "Wert" against
// "wert" shows that case is ignored. Related types bind, such as a date field to a date-time
// column; unrelated or narrower ones are refused with both type names in the message.
TEST(FieldBinding, PersistentFieldsBindByNameAndBaseType) {
  struct Case {
    ds::TFieldType fieldType;
    ds::TFieldType defType;
    // The expected text is in single-byte characters. The literals break after \xE4 because the
    // following "c" is itself a hex digit and would be drawn into the escape.
    const char* error;  // empty: binds
  } cases[] = {
      {ds::ftInteger, ds::ftAutoInc, ""},
      {ds::ftDate, ds::ftDateTime, ""},
      {ds::ftCurrency, ds::ftFloat, ""},
      {ds::ftMemo, ds::ftBlob, ""},
      {ds::ftString, ds::ftString, ""},
      {ds::ftString, ds::ftInteger, "Tab: Typkonflikt bei Feld 'Wert', erwartet: String, tats\xE4" "chlich: Integer"},
      {ds::ftInteger, ds::ftLargeint,
       "Tab: Typkonflikt bei Feld 'Wert', erwartet: Integer, tats\xE4" "chlich: Largeint"},
      {ds::ftBoolean, ds::ftSmallint,
       "Tab: Typkonflikt bei Feld 'Wert', erwartet: Boolean, tats\xE4" "chlich: Smallint"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.error);
    ds::TMemDataSet d;
    d.SetName("Tab");
    d.FieldDefs().Add("ID", ds::ftInteger);
    d.FieldDefs().Add("wert", c.defType, c.defType == ds::ftString ? 8 : 0);
    // Declared after the dataset, so it is destroyed first and can still detach from a living
    // dataset.
    TField field(nullptr, c.fieldType);
    field.SetFieldName("Wert");
    field.SetDataSet(&d);
    std::string error;
    try {
      d.Open();
    } catch (const ds::EDatabaseError& e) {
      error = e.Message();
    }
    EXPECT_EQ(error, c.error);
    // A failed binding must leave the dataset closed, not half open.
    EXPECT_EQ(d.Active(), error.empty());
    if (error.empty()) {
      // Only the persistent field exists; it took the definition's number and type.
      EXPECT_EQ(d.Fields().Count(), 1);
      // The number comes from the position among the definitions, where ID is first, and not from
      // the field list, where this field stands alone.
      EXPECT_EQ(field.FieldNo(), 2);
      EXPECT_EQ(field.DataType(), c.defType);
    }
  }
}

TEST(FieldBinding, UnknownPersistentFieldAndFieldByName) {
  ds::TMemDataSet d;
  d.SetName("Tab");
  d.FieldDefs().Add("ID", ds::ftInteger);
  // Held by pointer so that the test can destroy it midway and open the same dataset again without
  // it.
  auto field = std::make_unique<TField>(nullptr, ds::ftInteger);
  field->SetFieldName("Gibtsnicht");
  field->SetDataSet(&d);
  try {
    d.Open();
    FAIL() << "opened";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Tab: Feld 'Gibtsnicht' nicht gefunden");
  }
  EXPECT_FALSE(d.Active());
  field.reset();  // leaves the dataset's field list
  EXPECT_EQ(d.Fields().Count(), 0);
  d.Open();  // default fields now
  // Comparing addresses shows that both lookups, in either case, return the same field object and
  // not a copy.
  EXPECT_EQ(&d.FieldByName("id"), d.FindField("ID"));
  EXPECT_EQ(d.FindField("x"), nullptr);
  // A persistent field cannot join an open dataset.
  TField late(nullptr, ds::ftInteger);
  EXPECT_THROW(late.SetDataSet(&d), ds::EDatabaseError);
}

TEST(FieldRequired, PostRefusesEmptyRequiredField) {
  ds::TMemDataSet d;
  d.SetName("Tab");
  // The last argument marks the definition as required.
  d.FieldDefs().Add("ID", ds::ftInteger, 0, true);
  d.FieldDefs().Add("NAME", ds::ftString, 10, true);
  d.Open();
  // Possible only after Open, when the default field exists. The error message is expected to use
  // this label in place of the field name.
  d.FieldByName("NAME").SetDisplayLabel("Bezeichnung");
  d.Append();
  d.FieldByName("ID").SetAsInteger(1);
  try {
    d.Post();
    FAIL() << "posted";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Feld 'Bezeichnung' muss einen Wert haben");
  }
  // The refused Post keeps insert state and the entered values, so filling in NAME and posting
  // again is enough.
  EXPECT_EQ(d.State(), ds::dsInsert);
  EXPECT_EQ(d.FieldByName("ID").AsInteger(), 1);
  d.FieldByName("NAME").SetAsString("x");
  d.Post();
  EXPECT_EQ(d.RecordCount(), 1);
  // AppendRecord checks the same and stores nothing.
  EXPECT_THROW(d.AppendRecord({rtl::Variant(2)}), ds::EDatabaseError);
  EXPECT_EQ(d.State(), ds::dsBrowse);
  EXPECT_EQ(d.RecordCount(), 1);
  // A read-only field is not checked, nor written.
  d.FieldByName("NAME").ReadOnly = true;
  d.Edit();
  EXPECT_THROW(d.FieldByName("NAME").SetAsString("y"), ds::EDatabaseError);
  d.Cancel();
}

}  // namespace

namespace {

// Order of events on a write: OnValidate sees the new value through the field while it is not yet
// accepted, and an exception there stops the write. OnChange follows only after acceptance, which
// is why the log has "validate -5" without a matching "change -5".
TEST_F(FieldKinds, ValidateRefusesAndChangeFollows) {
  TField& f = d.FieldByName("I");
  TField& m = d.FieldByName("M");
  // Written before the handlers are attached, so it does not show up in the log.
  f.SetAsInteger(1);
  std::vector<std::string> log;
  f.OnValidate = [&](TField& x) {
    log.push_back("validate " + x.AsString());
    if (x.AsInteger() < 0) throw rtl::EConvertError("negativ");
  };
  f.OnChange = [&](TField& x) { log.push_back("change " + x.AsString()); };
  m.OnChange = [&](TField& x) { log.push_back("memo " + x.AsString()); };
  f.SetAsInteger(5);
  EXPECT_THROW(f.SetAsInteger(-5), rtl::EConvertError);
  EXPECT_EQ(f.AsInteger(), 5);
  // Clearing runs both handlers as well, with empty text. The null reads as 0 in AsInteger, so the
  // check for negative values lets it pass.
  f.Clear();
  m.SetAsString("text");
  EXPECT_EQ(log, (std::vector<std::string>{"validate 5", "change 5", "validate -5", "validate ", "change ",
                                           "memo text"}));
  // A refused value is never stored: the record stays unmodified.
  d.FieldByName("S").SetAsString("x");
  // Post followed by Edit starts from an unmodified record, so Modified can only become true
  // through the refused write below.
  d.Post();
  d.Edit();
  EXPECT_THROW(f.SetAsInteger(-1), rtl::EConvertError);
  EXPECT_FALSE(d.Modified());
  EXPECT_TRUE(f.IsNull());
  // Validation of a native value stored by other means.
  log.clear();
  // Validate expects the field's own storage form, here a 32-bit integer, and a null pointer
  // stands for a null value. It runs OnValidate only: no change entry is logged and the field
  // remains null.
  std::int32_t native = -7;
  EXPECT_THROW(f.Validate(&native), rtl::EConvertError);
  native = 7;
  f.Validate(&native);
  f.Validate(nullptr);
  EXPECT_EQ(log, (std::vector<std::string>{"validate -7", "validate 7", "validate "}));
  EXPECT_TRUE(f.IsNull());
}

TEST(FieldDefs, NamesAndIndexes) {
  ds::TMemDataSet d;
  d.SetName("Tab");
  d.FieldDefs().Add("Nr", ds::ftInteger);
  d.FieldDefs().Add("Name", ds::ftString, 20);
  d.FieldDefs().Add("Datum", ds::ftDate);
  // Names must be unique regardless of case, so "NAME" collides with "Name".
  EXPECT_THROW(d.FieldDefs().Add("NAME", ds::ftInteger), ds::EDatabaseError);
  // IndexOf counts from 0 and FieldNo from 1: the third definition has index 2, the first has
  // number 1.
  EXPECT_EQ(d.FieldDefs().IndexOf("datum"), 2);
  EXPECT_EQ(d.FieldDefs().Find("NR").FieldNo, 1);
  try {
    d.FieldDefs().Find("Menge");
    FAIL() << "found";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Tab: Feld 'Menge' nicht gefunden");
  }

  auto& idx = d.IndexDefs();
  idx.Add("Primaer", "Nr", {ds::ixPrimary, ds::ixUnique});
  idx.Add("ByName", "Name;Datum", {});
  idx.Add("ByNameCI", "Name", {ds::ixCaseInsensitive});
  idx.Add("Expr", "Datum", {ds::ixExpression});
  // An index fits when the wanted fields are its leading fields in the same order, ignoring case
  // and blanks. "name" therefore finds ByName on Name;Datum, while "Name;Datum;Nr" is longer than
  // any index. "Datum" finds nothing, since the only index starting with it is an expression
  // index.
  struct Case {
    const char* fields;
    bool caseInsensitive;
    const char* index;  // nullptr: none
  } cases[] = {
      {"NR", false, "Primaer"},          {"name", false, "ByName"},    {"Name; Datum", false, "ByName"},
      {"Name", true, "ByNameCI"},        {"Datum", false, nullptr},    {"Name;Nr", false, nullptr},
      {"Name;Datum;Nr", false, nullptr}, {"", false, nullptr},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.fields);
    const ds::TIndexDef* def = idx.GetIndexForFields(c.fields, c.caseInsensitive);
    // A null result is turned into "none" on both sides, so the comparison never reads through a
    // null pointer and a mismatch prints legibly.
    EXPECT_EQ(def ? def->Name : std::string("none"), c.index ? c.index : "none");
  }
  EXPECT_EQ(idx.Find("byname").Fields, "Name;Datum");
  try {
    idx.Find("Fehlt");
    FAIL() << "found";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Tab: Index 'Fehlt' nicht gefunden");
  }
}

}  // namespace

namespace {

TEST(FieldBlobs, EditCancelDeleteAndReopen) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("ID", ds::ftInteger);
  d.FieldDefs().Add("M", ds::ftMemo);
  d.FieldDefs().Add("BL", ds::ftBlob);
  d.Open();
  // The values fill the fields from the left. BL receives none and starts as null in all three
  // records.
  for (int i = 1; i <= 3; ++i) d.AppendRecord({rtl::Variant(i), rtl::Variant("memo " + std::to_string(i))});
  d.First();
  d.Next();
  d.Edit();
  d.FieldByName("M").SetAsString("neu");
  d.FieldByName("BL").SetAsString(std::string(70000, '\x01'));
  EXPECT_EQ(d.FieldByName("M").AsString(), "neu");
  // Cancel has to bring back the old memo text and also the null state of BL, which had no earlier
  // content to restore.
  d.Cancel();
  EXPECT_EQ(d.FieldByName("M").AsString(), "memo 2");
  EXPECT_TRUE(d.FieldByName("BL").IsNull());
  d.Edit();
  d.FieldByName("BL").SetAsString(std::string(70000, '\x01'));
  d.Post();
  // Moves from record 2 to record 1, so Delete removes "memo 1" and the blob just posted must stay
  // with its own record.
  d.Prior();
  d.Delete();
  d.Close();
  d.Open();
  std::vector<std::string> memos;
  ds::ForEachRecord(d, [&](ds::TDataSet& x) { memos.push_back(x.FieldByName("M").AsString()); });
  EXPECT_EQ(memos, (std::vector<std::string>{"memo 2", "memo 3"}));
  // Relies on the loop leaving the cursor on the first remaining record, "memo 2", as it was after
  // Open.
  EXPECT_EQ(d.FieldByName("BL").AsString(), std::string(70000, '\x01'));
  d.Next();
  EXPECT_TRUE(d.FieldByName("BL").IsNull());
  // Writing outside edit mode is refused.
  EXPECT_THROW(d.FieldByName("M").SetAsString("x"), ds::EDatabaseError);
  // The refused write must not have reached the stored memo.
  EXPECT_EQ(d.FieldByName("M").AsString(), "memo 3");
}

}  // namespace
