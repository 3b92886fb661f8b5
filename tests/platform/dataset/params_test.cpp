// TParams: ":name" parsing of SQL texts, look-up by name, value transfer
// between lists (AssignValues) and from fields (AssignField).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "dataset/params.h"

namespace {

// The names in list order and in their stored spelling, so a comparison checks order and case as
// well.
std::vector<std::string> Names(const ds::TParams& p) {
  std::vector<std::string> out;
  for (int i = 0; i < p.Count(); ++i) out.push_back(p[i].Name);
  return out;
}

// Shows the scanner's rules by example: a marker becomes "?", text in single or double quotes is
// copied unchanged, "::" gives one plain ":", and a colon with no name after it stays. An unclosed
// quote reaches to the end of the text. Names are compared without case and the first spelling is
// kept, so ":a ... :A" gives one parameter "a" but two "?".
TEST(Params, ParseSQL) {
  using N = std::vector<std::string>;
  // One SQL text, the text expected back and the parameter names expected in the list. Literals
  // such as "Pr\xFC" "fung" are split because a hex escape takes in the hex digits after it, and
  // "f" is one.
  struct Case {
    const char* sql;
    const char* parsed;
    N names;
  } cases[] = {
      {"select * from t where a = :a and b = :B and c = :A", "select * from t where a = ? and b = ? and c = ?",
       N{"a", "B"}},
      {"update t set x = :X2, y = :x", "update t set x = ?, y = ?", N{"X2", "x"}},
      {"where s = ':kein' and u = :u", "where s = ':kein' and u = ?", N{"u"}},
      {"where \"Spalte:x\" = :p", "where \"Spalte:x\" = ?", N{"p"}},
      {"where t = '10:30' or t = :zeit", "where t = '10:30' or t = ?", N{"zeit"}},
      {"select a::int, b from t", "select a:int, b from t", N{}},
      {"where a = ::b", "where a = :b", N{}},
      {"where a = :\"ein Name\" or b = :\"EIN NAME\"", "where a = ? or b = ?", N{"ein Name"}},
      {"where a = :Pr\xFC" "fung", "where a = ?", N{"Pr\xFC" "fung"}},
      {"where a = :a_1+:b", "where a = ?+?", N{"a_1", "b"}},
      {"where a = : b and c = :", "where a = : b and c = :", N{}},
      {"where a = 'offen :p", "where a = 'offen :p", N{}},
      {"where a = :\"offen", "where a = :\"offen", N{}},
      {"", "", N{}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sql);
    ds::TParams params;
    EXPECT_EQ(params.ParseSQL(c.sql, true), c.parsed);
    EXPECT_EQ(Names(params), c.names);
    // Parsing knows the names but no values: the parameters come out as inputs that are not bound
    // yet.
    for (int i = 0; i < params.Count(); ++i) {
      EXPECT_EQ(params[i].ParamType, ds::ptInput);
      EXPECT_FALSE(params[i].Bound);
    }
    // With false the text is rewritten in the same way, but the list stays empty.
    ds::TParams none;
    EXPECT_EQ(none.ParseSQL(c.sql, false), c.parsed);
    EXPECT_EQ(none.Count(), 0);
  }
  // Parameters already in the list are not added again.
  ds::TParams params;
  // Created before parsing with its own type. The marker ":id" finds "ID" without regard to case,
  // so the spelling and ftInteger stay and just "n" is added.
  params.CreateParam(ds::ftInteger, "ID", ds::ptInput);
  params.ParseSQL("where id = :id and n = :n", true);
  EXPECT_EQ(Names(params), (N{"ID", "n"}));
  EXPECT_EQ(params[0].DataType, ds::ftInteger);
}

TEST(Params, ByNameAndErrors) {
  ds::TParams params;
  params.ParseSQL(":Kunde :Datum", true);
  // Setting a value through one spelling is visible through the others, and it also sets the data
  // type and the Bound flag.
  params.ParamByName("kunde").SetAsInteger(4711);
  EXPECT_EQ(params.FindParam("KUNDE")->AsInteger(), 4711);
  EXPECT_EQ(params.FindParam("Kunde")->DataType, ds::ftInteger);
  EXPECT_TRUE(params.FindParam("Kunde")->Bound);
  // The two look-ups differ on an unknown name: FindParam returns nullptr, ParamByName throws with
  // the name in its message.
  EXPECT_EQ(params.FindParam("x"), nullptr);
  try {
    params.ParamByName("Menge");
    FAIL() << "found";
  } catch (const ds::EDatabaseError& e) {
    EXPECT_EQ(e.Message(), "Parameter 'Menge' nicht gefunden");
  }
  // Unset parameters read as null.
  EXPECT_TRUE(params.ParamByName("Datum").IsNull());
  // Null converts to the empty text and to 0.0 instead of raising an error, so code that must tell
  // null from zero has to ask IsNull().
  EXPECT_EQ(params.ParamByName("Datum").AsString(), "");
  EXPECT_EQ(params.ParamByName("Datum").AsDateTime(), 0.0);
}

TEST(Params, AssignValuesByName) {
  ds::TParams old;
  // Three values of different types. "gone" has no counterpart in the new list and must not be
  // carried over.
  old.ParseSQL(":a :b :gone", true);
  old.ParamByName("a").SetAsString("eins");
  old.ParamByName("b").SetAsFloat(2.5);
  old.ParamByName("gone").SetAsInteger(3);

  // A new list from changed SQL keeps the values of the names it still has.
  ds::TParams fresh;
  // Order and case differ from the old list, so a transfer by position or by exact spelling would
  // fail the checks below.
  fresh.ParseSQL(":B and :new and :A", true);
  fresh.AssignValues(old);
  EXPECT_EQ(fresh.Count(), 3);
  EXPECT_EQ(fresh.ParamByName("a").AsString(), "eins");
  EXPECT_EQ(fresh.ParamByName("b").AsFloat(), 2.5);
  // The type and the Bound flag travel with the value; a name without a match stays null and
  // unbound.
  EXPECT_EQ(fresh.ParamByName("b").DataType, ds::ftFloat);
  EXPECT_TRUE(fresh.ParamByName("b").Bound);
  EXPECT_TRUE(fresh.ParamByName("new").IsNull());
  EXPECT_FALSE(fresh.ParamByName("new").Bound);
  EXPECT_EQ(fresh.FindParam("gone"), nullptr);
  // Order of the receiving list stays.
  EXPECT_EQ(Names(fresh)[1], "new");

  // Copies are independent.
  ds::TParams copy = fresh;
  copy.ParamByName("a").SetAsString("zwei");
  EXPECT_EQ(fresh.ParamByName("a").AsString(), "eins");
  // Assigning a list to itself must keep the values; clearing the target before reading the source
  // would lose them.
  fresh.AssignValues(fresh);
  EXPECT_EQ(fresh.ParamByName("a").AsString(), "eins");
}

TEST(Params, AssignField) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("NR", ds::ftAutoInc);
  d.FieldDefs().Add("TEXT", ds::ftString, 10);
  d.Open();
  d.AppendRecord({rtl::Variant(5), rtl::Variant("abc")});
  ds::TParam p;
  p.AssignField(d.FieldByName("NR"));
  EXPECT_EQ(p.Name, "NR");
  // The parameter takes the field's name, and an auto-increment field arrives as a plain integer,
  // not as ftAutoInc.
  EXPECT_EQ(p.DataType, ds::ftInteger);
  EXPECT_EQ(p.AsInteger(), 5);
  // The same parameter is used again: the second assignment replaces the type and value left by
  // the first.
  p.AssignField(d.FieldByName("TEXT"));
  EXPECT_EQ(p.DataType, ds::ftString);
  EXPECT_EQ(p.AsString(), "abc");
  // The field is cleared in edit mode and the record is not posted, so AssignField has to read the
  // null from the record being edited.
  d.Edit();
  d.FieldByName("TEXT").Clear();
  p.AssignField(d.FieldByName("TEXT"));
  EXPECT_TRUE(p.IsNull());
}

}  // namespace
