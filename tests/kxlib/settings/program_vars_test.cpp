// The program-variable store and the alias routines.
#include "kxlib/settings/program_vars.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "kxlib/base/kx_state.h"
#include "rtl/strutils.h"
#include "kxlib/support/settings_fixture.h"

namespace {

using kx::SetzeWert;
using kx::WertVon;
using rtl::Variant;

// Exercises the store of named program variables and the routines that replace $NAME in a text
// with a variable's value. SetzeWert and SetzeIniVariable write into kx::State().Vars, WertVon
// reads from it, and the alias routines search the same store. What a test puts in first therefore
// decides what its replacements give.
class ProgramVarsTest : public kxtest::SettingsTest {};

TEST_F(ProgramVarsTest, StoreKeepsNamesSortedAndFindsThemIgnoringCase) {
  for (const char* name : {"PATH.Datapath", "user.Name", "A", "Zeta", "path.apppath", "m"})
    SetzeWert(name, Variant(std::string(name)), 0, 0);
  SetzeWert("PATH.DATAPATH", Variant("twice"), 0, 0);
  const kx::ProgramVars& vars = kx::State().Vars;
  // Seven writes leave six entries, because the last name differs from the first in case alone and
  // overwrites its value.
  ASSERT_EQ(vars.Count(), 6);
  for (int i = 1; i < vars.Count(); ++i)
    EXPECT_LT(rtl::CompareText(vars.Name(i - 1), vars.Name(i)), 0);

  Variant value;
  EXPECT_TRUE(WertVon("path.datapath", value));
  EXPECT_EQ(value, Variant("twice"));
  // The variable starts with a value of its own to show that a failed lookup leaves the output
  // argument alone.
  Variant untouched("keep");
  EXPECT_FALSE(WertVon("PATH.Nothing", untouched));
  EXPECT_EQ(untouched, Variant("keep"));
}

TEST_F(ProgramVarsTest, FlagsAndBooleanType) {
  kx::SetzeIniVariable("PROGRAMM", "DebugModus", Variant("x"), 0);
  // The third argument is 0 here, yet the entry keeps the 1 that SetzeIniVariable gave it.
  SetzeWert("PROGRAMM.DebugModus", Variant("y"), 0, 0);
  const kx::ProgramVars& vars = kx::State().Vars;
  EXPECT_EQ(vars.Entry(vars.IndexOf("PROGRAMM.DebugModus")).Settings, 1)
      << "SetzeWert keeps the flag a settings read gave";

  SetzeWert("S.New", Variant(1), 0, 0);
  kx::SetzeIniVariable("S", "New", Variant(2), 0);
  EXPECT_EQ(vars.Entry(vars.IndexOf("S.New")).Settings, 1) << "SetzeIniVariable always sets 1";

  struct Case {
    const char* value;
    std::uint16_t typ;
    Variant want;
  };
  // Type 1 turns the text into a boolean; with types 0 and 7 it stays text.
  const Case cases[] = {
      {"ja", 1, Variant(true)},
      {"nein", 1, Variant(false)},
      {"ja", 0, Variant("ja")},
      {"ja", 7, Variant("ja")},
  };
  for (const Case& c : cases) {
    // The rows write to the same name, so the type given with the latest write is the one that
    // counts.
    SetzeWert("SCRIPT.v", Variant(c.value), 0, c.typ);
    Variant got;
    ASSERT_TRUE(WertVon("SCRIPT.v", got));
    EXPECT_EQ(got, c.want) << c.value << " type " << c.typ;
  }
  SetzeWert("SCRIPT.null", Variant::Null(), 0, 1);
  Variant got;
  EXPECT_TRUE(WertVon("SCRIPT.null", got));
  EXPECT_EQ(got, Variant(false)) << "no text form reads as false";
}

TEST_F(ProgramVarsTest, AliasReplacement) {
  const std::string app = kx::State().Path.AppPath;
  SetzeWert("PATH.AppPath", Variant(app), 1, 0);
  // The value contains its own alias. If inserted text were searched again, the replacement would
  // never end.
  SetzeWert("PATH.Temppath", Variant("/t/$TEMPPATH"), 1, 0);
  SetzeWert("SystemPath.ProfileFolder", Variant("/home/u"), 1, 0);
  SetzeWert("PATH.Count", Variant(42), 1, 0);
  struct Case {
    std::string text;
    std::string want;
    bool changed;
  };
  // The alias is the part of the name behind the dot, in any case, so PATH.AppPath answers to
  // $APPPATH. An unknown alias stays in the text and counts as no change, and the number 42 is
  // inserted as text.
  const Case cases[] = {
      {"no alias\\x", "no alias\\x", false},
      {"$APPPATH\\Data", app + "\\Data", true},
      {"$apppath/Data/$AppPath", app + "/Data/" + app, true},
      {"$UNBEKANNT\\x", "$UNBEKANNT\\x", false},
      {"$TEMPPATH/a", "/t/$TEMPPATH/a", true},  // inserted once, not again
      {"$PROFILEFOLDER/.x", "/home/u/.x", true},
      {"$COUNT", "42", true},
      {"", "", false},
  };
  for (const Case& c : cases) {
    std::string text = c.text;
    // SubstKXAliasse changes its argument in place and returns whether it did, so it works on a
    // copy; Alias2Pfad returns the new text.
    EXPECT_EQ(kx::SubstKXAliasse(text), c.changed) << c.text;
    EXPECT_EQ(text, c.want) << c.text;
    EXPECT_EQ(kx::Alias2Pfad(c.text), c.want) << c.text;
  }
}

TEST_F(ProgramVarsTest, AliasFoundAsPlainSubstringAtTheFirstSortedEntry) {
  SetzeWert("PATH.Data", Variant("/d"), 1, 0);
  SetzeWert("PATH.Datapath", Variant("/dp"), 1, 0);
  // PATH.Data sorts before PATH.Datapath, and $DATA already matches the start of $DATAPATH. It is
  // replaced by "/d", and "PATH/x" is left over.
  EXPECT_EQ(kx::Alias2Pfad("$DATAPATH/x"), "/dPATH/x");
}

TEST_F(ProgramVarsTest, AliasZuPfadErsetzen) {
  SetIni("[Path]\r\nDaten=/srv/daten\r\n");
  std::string name = "Daten";
  EXPECT_TRUE(kx::AliasZuPfadErsetzen(name));
  EXPECT_EQ(name, "/srv/daten");

  name = "Unbekannt";
  EXPECT_FALSE(kx::AliasZuPfadErsetzen(name));
  EXPECT_EQ(name, "Unbekannt");
  // The failed lookup leaves a trace: PATH.Unbekannt now exists with an empty value. Starting from
  // "x" proves that the empty text came from the store.
  Variant value("x");
  ASSERT_TRUE(WertVon("PATH.Unbekannt", value));
  EXPECT_EQ(value, Variant(""));
}

}  // namespace
