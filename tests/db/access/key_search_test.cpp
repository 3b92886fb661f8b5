// Finding records: GotoKey on the lookup key, Locate and Lookup by field
// values, FindFirst and its kin stepping through the Filter text's matches.
// Each search that finds nothing must leave the current record where it was
// and send no scroll event.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "db/access/dataset_fixture.h"
#include "rtl/variant.h"

namespace db::testing {
namespace {

using V = rtl::Variant;

class KeySearchTest : public DatasetTest {
 protected:
  // K: Grp String 10, Nr Integer, Txt String 12; index GrpNr on "Grp;Nr".
  // The last physical record is a B row, so deleting an earlier record
  // moves a match to another physical number.
  TUlvoDataset& OpenK(bool withRows = true) {
    CreateTable("K", {Fld("Grp", ftString, 10), Fld("Nr", ftInteger), Fld("Txt", ftString, 12)},
                {Idx("GrpNr", "Grp;Nr")});
    if (withRows) {
      AppendRows("K", {{Str("A"), I32(1), Str("Apple")},
                       {Str("B"), I32(1), Str("Banana")},
                       {Str("B"), I32(2), Str("banana")},
                       {Str("A"), I32(2), Str("apple pie")},
                       {Str("B"), Null(), Str("Berry")},
                       {Str("C"), I32(3), Str("Cherry")},
                       {Str("B"), I32(1), Str("Bandit")}});
    }
    TUlvoDataset& ds = Open("K");
    ds.BeforeScroll = [this](ds::TDataSet&) { ++beforeScrolls; };
    ds.AfterScroll = [this](ds::TDataSet&) { ++afterScrolls; };
    return ds;
  }
  static std::string Txt(TUlvoDataset& ds) { return ds.FieldByName("Txt").AsString(); }
  void ResetScrolls() { beforeScrolls = afterScrolls = 0; }
  // The current record and the scroll events are as before a search that
  // found nothing.
  void ExpectUnmoved(TUlvoDataset& ds, const std::string& txt) {
    EXPECT_EQ(Txt(ds), txt);
    EXPECT_EQ(beforeScrolls, 0);
    EXPECT_EQ(afterScrolls, 0);
  }

  int beforeScrolls = 0;
  int afterScrolls = 0;
};

class KeySearch : public KeySearchTest {};
class Locate : public KeySearchTest {};
class Lookup : public KeySearchTest {};
class FindRecord : public KeySearchTest {};

// --- GotoKey ----------------------------------------------------------------------

TEST_F(KeySearch, GotoKeyComparesTheLeadingIndexFields) {
  TUlvoDataset& ds = OpenK();
  ds.OpenIndex("GrpNr");
  struct TCase {
    std::string Grp;
    std::optional<std::int32_t> Nr;  // unset: null in the key
    std::int32_t FieldCount;
    std::string Expected;  // empty: not found
  } const cases[] = {
      {"B", {}, 2, "Berry"},  // the unset second field matches only a null
      {"A", {}, 2, ""},
      {"A", {}, 1, "Apple"},  // one field compared: the first A
      {"B", 2, 2, "banana"},
      {"C", 3, 2, "Cherry"},
      {"C", 4, 2, ""},
      {"Q", {}, 1, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Grp + " " + std::to_string(c.Nr.value_or(-1)) + " " + std::to_string(c.FieldCount));
    ds.First();
    const std::string before = Txt(ds);
    ds.SetKey();
    ds.FieldByName("Grp").SetAsString(c.Grp);
    if (c.Nr) ds.FieldByName("Nr").SetAsInteger(*c.Nr);
    ds.Post();
    ds.KeyBuffers(0)->FieldCount = c.FieldCount;
    ResetScrolls();
    const bool found = ds.GotoKey();
    EXPECT_EQ(found, !c.Expected.empty());
    if (found) {
      EXPECT_EQ(Txt(ds), c.Expected);
      EXPECT_EQ(beforeScrolls, 1);
      EXPECT_EQ(afterScrolls, 1);
    } else {
      ExpectUnmoved(ds, before);
    }
  }
}

TEST_F(KeySearch, GotoKeyTakesTheFirstOfEqualKeysAmongTheVisible) {
  TUlvoDataset& ds = OpenK();
  ds.OpenIndex("GrpNr");
  ds.SetKey();
  ds.FieldByName("Grp").SetAsString("B");
  ds.FieldByName("Nr").SetAsInteger(1);
  ds.Post();
  ASSERT_TRUE(ds.GotoKey());
  // Banana (1) and Bandit (6) share the key: the first in index order.
  const std::vector<std::int32_t>& visible = ds.VisibleRecords();
  const auto first = std::find_if(visible.begin(), visible.end(), [](std::int32_t r) { return r == 1 || r == 6; });
  EXPECT_EQ(ds.CurrentPos(), first - visible.begin());

  // Only visible records are searched; the key stays until cleared.
  ds.SetFilter("Txt <> 'Banana'");
  ds.Filtered(true);
  ASSERT_TRUE(ds.GotoKey());
  EXPECT_EQ(Txt(ds), "Bandit");
  ds.SetFilter("Nr = 2");
  ds.Refresh();
  EXPECT_FALSE(ds.GotoKey());
}

TEST_F(KeySearch, EmptyTableFindsNothing) {
  TUlvoDataset& ds = OpenK(false);
  ds.OpenIndex("GrpNr");
  ds.SetKey();
  ds.FieldByName("Grp").SetAsString("A");
  ds.Post();
  ds.KeyBuffers(0)->FieldCount = 0;
  EXPECT_FALSE(ds.GotoKey());
  EXPECT_FALSE(ds.Locate("Txt", {V("Apple")}, {}));
  EXPECT_TRUE(ds.Lookup("Txt", {V("Apple")}, "Nr").IsNull());
  ds.SetFilter("Grp = 'A'");
  EXPECT_FALSE(ds.FindFirst());
  EXPECT_FALSE(ds.FindLast());
  EXPECT_EQ(beforeScrolls + afterScrolls, 0);
}

// --- Locate -----------------------------------------------------------------------

TEST_F(Locate, OptionsAndKeys) {
  TUlvoDataset& ds = OpenK();
  const ds::TLocateOptions none{}, partial{ds::loPartialKey}, ci{ds::loCaseInsensitive},
      both{ds::loCaseInsensitive, ds::loPartialKey};
  struct TCase {
    std::string Fields;
    std::vector<V> Values;
    ds::TLocateOptions Options;
    std::string Expected;  // empty: not found
  } const cases[] = {
      {"Txt", {V("Ban")}, none, ""},  // a prefix only is no whole value
      {"Txt", {V("Ban")}, partial, "Banana"},
      {"Txt", {V("BANANA")}, none, ""},
      {"Txt", {V("BANANA")}, ci, "Banana"},
      {"Txt", {V("banana")}, none, "banana"},
      {"Txt", {V("bAN")}, both, "Banana"},
      {"Grp;Nr", {V("B"), V(2)}, none, "banana"},
      {"Grp,Nr", {V("A"), V(2)}, none, "apple pie"},
      {"Grp;Nr", {V("B"), V::Null()}, none, ""},  // a Null key finds nothing
      {"Nr", {V("3")}, none, "Cherry"},           // text for an Integer field
      {"Nr", {V(9)}, none, ""},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Fields + " " + c.Values[0].AsString());
    ds.Last();
    ResetScrolls();
    const bool found = ds.Locate(c.Fields, c.Values, c.Options);
    EXPECT_EQ(found, !c.Expected.empty());
    if (found) {
      EXPECT_EQ(Txt(ds), c.Expected);
      EXPECT_EQ(beforeScrolls, 1);
      EXPECT_EQ(afterScrolls, 1);
    } else {
      ExpectUnmoved(ds, "Bandit");
    }
  }
}

TEST_F(Locate, BadInputRaisesWithoutMoving) {
  TUlvoDataset& ds = OpenK();
  ds.Last();
  ResetScrolls();
  EXPECT_EQ(Raised([&] { ds.Locate("Txt", {V()}, {}); }), "TUlvoDataset.PrepareAndLocate - Unsupported variant type 0");
  EXPECT_EQ(Raised([&] { ds.Locate("Nope", {V(1)}, {}); }),
            "Error in TUlvoDataManager.InternalGetFieldNo - field \"Nope\" not found!");
  EXPECT_NE(Raised([&] { ds.Locate("Nr", {V("x1")}, {}); }), "");  // the platform's conversion error
  ExpectUnmoved(ds, "Bandit");
}

TEST_F(Locate, PendingEditIsPostedFirst) {
  TUlvoDataset& ds = OpenK();
  ds.First();
  ds.Edit();
  ds.FieldByName("Txt").SetAsString("Apricot");
  ASSERT_TRUE(ds.Locate("Txt", {V("Cherry")}, {}));
  EXPECT_EQ(ds.State(), ds::dsBrowse);
  EXPECT_EQ(Txt(ds), "Cherry");
  EXPECT_TRUE(ds.Locate("Txt", {V("Apricot")}, {}));
}

// --- Lookup -----------------------------------------------------------------------

TEST_F(Lookup, ValuesWithoutMoving) {
  TUlvoDataset& ds = OpenK();
  ds.First();
  ds.Next();
  ASSERT_EQ(Txt(ds), "Banana");
  ResetScrolls();

  EXPECT_EQ(ds.Lookup("Grp;Nr", {V("C"), V(3)}, "Txt"), V("Cherry"));
  ExpectUnmoved(ds, "Banana");
  EXPECT_EQ(ds.CurrentPos(), 1);
  // Several result fields: one value per name, in order (";" or "," between).
  EXPECT_EQ(ds.LookupValues("Txt", {V("Berry")}, "Grp, Nr;Txt"), (std::vector<V>{V("B"), V::Null(), V("Berry")}));
  EXPECT_EQ(ds.Lookup("Txt", {V("Berry")}, "Grp;Txt"), V("B"));
  ExpectUnmoved(ds, "Banana");

  // Whole values, case-sensitive; a missing key gives Null.
  EXPECT_TRUE(ds.Lookup("Txt", {V("Ban")}, "Nr").IsNull());
  EXPECT_TRUE(ds.Lookup("Txt", {V("BANANA")}, "Nr").IsNull());
  EXPECT_TRUE(ds.LookupValues("Txt", {V("Zz")}, "Grp;Nr").empty());
  EXPECT_TRUE(ds.Lookup("Grp;Nr", {V("B"), V::Null()}, "Txt").IsNull());
  ExpectUnmoved(ds, "Banana");
  EXPECT_EQ(ds.CurrentPos(), 1);

  // After a search that found nothing the cursor is put back on the current
  // record at the next fetch; Lookup still reads the record it found.
  ds.SetFilter("Grp = 'Q'");
  EXPECT_FALSE(ds.FindFirst());
  EXPECT_EQ(ds.Lookup("Txt", {V("Cherry")}, "Nr"), V(3));
  EXPECT_EQ(Txt(ds), "Banana");
}

TEST_F(Lookup, FailuresLeaveTheCurrentRecord) {
  TUlvoDataset& ds = OpenK();
  ds.Last();
  ResetScrolls();
  EXPECT_EQ(Raised([&] { ds.Lookup("Txt", {V()}, "Nr"); }), "TUlvoDataset.PrepareAndLocate - Unsupported variant type 0");
  // A result field the dataset lacks: the framework's error, after the record was found.
  EXPECT_NE(Raised([&] { ds.Lookup("Txt", {V("Apple")}, "Nope"); }), "");
  ExpectUnmoved(ds, "Bandit");
  EXPECT_EQ(ds.CurrentPos(), 6);
}

// --- FindFirst, FindNext, FindPrior, FindLast -------------------------------------

TEST_F(FindRecord, AsteriskDecidesPrefixComparison) {
  TUlvoDataset& ds = OpenK();
  using O = ds::TFilterOptions;
  struct TCase {
    std::string Filter;
    O Options;
    std::string First, Last;  // empty: nothing found
  } const cases[] = {
      {"Txt = 'Ban*'", {}, "Banana", "Bandit"},
      {"Txt = 'Ban'", {}, "", ""},  // without the asterisk whole values only
      {"Txt = 'Ban*'", {ds::foNoPartialCompare}, "", ""},
      {"Txt = 'banana'", {ds::foCaseInsensitive}, "Banana", "banana"},
      {"Txt = 'ban*'", {ds::foCaseInsensitive}, "Banana", "Bandit"},
      {"Grp = 'A' or Nr = 3", {}, "Apple", "Cherry"},
  };
  for (const TCase& c : cases) {
    SCOPED_TRACE(c.Filter);
    ds.SetFilter(c.Filter);
    ds.FilterOptions = c.Options;
    ds.First();
    ds.Next();
    const std::string before = Txt(ds);
    for (const bool forward : {true, false}) {
      ResetScrolls();
      const bool found = forward ? ds.FindFirst() : ds.FindLast();
      const std::string& expected = forward ? c.First : c.Last;
      EXPECT_EQ(found, !expected.empty());
      EXPECT_EQ(ds.Found(), found);
      if (found) {
        EXPECT_EQ(Txt(ds), expected);
        EXPECT_EQ(afterScrolls, 1);
      } else {
        ExpectUnmoved(ds, before);
      }
    }
  }
}

TEST_F(FindRecord, StepsThroughMatchesAndStopsAtTheEnds) {
  TUlvoDataset& ds = OpenK();
  ds.SetFilter("Grp = 'B'");
  ASSERT_TRUE(ds.FindFirst());
  EXPECT_EQ(ds.FindMatches(), (std::vector<std::int32_t>{1, 2, 4, 6}));
  std::vector<std::string> seen{Txt(ds)};
  while (ds.FindNext()) seen.push_back(Txt(ds));
  EXPECT_EQ(seen, (std::vector<std::string>{"Banana", "banana", "Berry", "Bandit"}));
  ResetScrolls();
  EXPECT_FALSE(ds.FindNext());
  EXPECT_FALSE(ds.Found());
  ExpectUnmoved(ds, "Bandit");
  ASSERT_TRUE(ds.FindPrior());
  EXPECT_EQ(Txt(ds), "Berry");
  ASSERT_TRUE(ds.FindFirst());
  ResetScrolls();
  EXPECT_FALSE(ds.FindPrior());
  ExpectUnmoved(ds, "Banana");
}

TEST_F(FindRecord, MatchesFollowChangesOfListAndTable) {
  TUlvoDataset& ds = OpenK();
  ds.SetFilter("Grp = 'B'");
  // The visible list changes (no table change): hidden matches are skipped.
  ASSERT_TRUE(ds.FindFirst());
  TUlvoDataset& other = Open("K");
  ds.SetFilter("Txt <> 'banana'");
  ds.Filtered(true);
  ASSERT_TRUE(ds.FindNext());
  EXPECT_EQ(Txt(ds), "Berry");
  ds.Filtered(false);

  // Another dataset deletes Apple: the storage moves Bandit into its
  // physical number; the matches are built again before the next step.
  ds.SetFilter("Grp = 'B'");
  ASSERT_TRUE(ds.FindFirst());
  ASSERT_TRUE(other.Locate("Txt", {V("Apple")}, {}));
  other.Delete();
  std::vector<std::string> seen;
  while (ds.FindNext()) seen.push_back(Txt(ds));
  EXPECT_EQ(seen, (std::vector<std::string>{"banana", "Berry", "Bandit"}));

  // An edit through this dataset makes a new match, found in its place.
  ASSERT_TRUE(ds.FindFirst());
  ASSERT_TRUE(ds.Locate("Txt", {V("Cherry")}, {}));
  ds.Edit();
  ds.FieldByName("Grp").SetAsString("B");
  ds.Post();
  EXPECT_TRUE(ds.FindMatchesStale());
  seen.clear();
  while (ds.FindNext()) seen.push_back(Txt(ds));
  EXPECT_EQ(seen, (std::vector<std::string>{"banana", "Berry", "Cherry", "Bandit"}));
}

TEST_F(FindRecord, PlainNavigationWithoutACondition) {
  TUlvoDataset& ds = OpenK();
  // No Filter text: First, Last, Next and Prior.
  EXPECT_TRUE(ds.FindLast());
  EXPECT_EQ(Txt(ds), "Bandit");
  EXPECT_FALSE(ds.FindNext());
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Txt(ds), "Apple");
  EXPECT_FALSE(ds.FindPrior());
  EXPECT_TRUE(ds.FindNext());
  EXPECT_EQ(Txt(ds), "Banana");

  // BDELikeFilter while Filtered is off: the text is ignored.
  ds.SetFilter("Grp = 'C'");
  ds.SetBDELikeFilter(true);
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Txt(ds), "Apple");
  ds.Filtered(true);
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Txt(ds), "Cherry");
  ds.Filtered(false);
  ds.SetBDELikeFilter(false);
  EXPECT_TRUE(ds.FindFirst());
  EXPECT_EQ(Txt(ds), "Cherry");
}

}  // namespace
}  // namespace db::testing
