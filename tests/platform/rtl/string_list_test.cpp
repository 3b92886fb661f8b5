// Tests of TStringList: index errors, sorting and Find, duplicates, the
// restrictions of sorted lists, name=value lines, Text, CommaText and files.
#include "rtl/string_list.h"

#include <gtest/gtest.h>

#include <fstream>
#include <functional>
#include <iterator>
#include <random>
#include <vector>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace rtl {
namespace {

using namespace std::string_literals;
using Lines = std::vector<std::string>;

// Builds small lists, changes them through one group of operations at a time and compares the
// complete contents afterwards. Make fills a list with Add, and Items copies it back into a
// vector, so an expectation covers order and count together. Much of the behaviour hangs on two
// switches, Sorted and CaseSensitive: they decide where Add puts a line, which texts count as
// equal and which calls are refused. The tests therefore set them explicitly and often check both
// states.
TStringList Make(const Lines& lines) {
  TStringList l;
  for (const std::string& s : lines) l.Add(s);
  return l;
}

// Reads only through Count and operator[], so the vector shows what a caller of the list would
// see.
Lines Items(const TStringList& l) {
  Lines r;
  for (int i = 0; i < l.Count(); ++i) r.push_back(l[i]);
  return r;
}

TEST(StringList, IndexErrorsNameTheIndex) {
  TStringList l = Make({"a", "b"});
  // A const view of the same list, so the reading calls go through the const interface.
  const TStringList& cl = l;
  struct Case {
    const char* what;
    std::function<void()> call;
    const char* text;
  };
  // The message names the index that is wrong, not simply the first argument: Exchange(0, 2)
  // reports 2. For Insert the limit is one higher, since Count itself is allowed, so only 3 fails
  // on two lines. The lowest int is written as -2147483647 - 1 because 2147483648 does not fit an
  // int literal.
  const Case cases[] = {
      {"Strings(-1)", [&] { (void)cl.Strings(-1); }, "(-1)"},
      {"Strings(Count)", [&] { (void)cl[2]; }, "(2)"},
      {"Objects", [&] { (void)cl.Objects(5); }, "(5)"},
      {"SetString", [&] { l.SetString(2, "x"); }, "(2)"},
      {"SetObject", [&] { l.SetObject(-7, nullptr); }, "(-7)"},
      {"Delete", [&] { l.Delete(2); }, "(2)"},
      {"Insert past end", [&] { l.Insert(3, "x"); }, "(3)"},
      {"Exchange", [&] { l.Exchange(0, 2); }, "(2)"},
      {"Move", [&] { l.Move(-1, 0); }, "(-1)"},
      {"Names", [&] { (void)cl.Names(2); }, "(2)"},
      {"ValueFromIndex", [&] { (void)cl.ValueFromIndex(-2147483647 - 1); }, "(-2147483648)"},
  };
  for (const Case& c : cases) {
    try {
      c.call();
      ADD_FAILURE() << c.what << ": no exception";
    } catch (const EListError& e) {
      EXPECT_EQ(e.Message(), "Listenindex \xFC" "berschreitet das Maximum "s + c.text) << c.what;
    }
  }
  // None of the refused calls may have changed the list.
  EXPECT_EQ(Items(l), (Lines{"a", "b"}));
  l.Insert(2, "c");  // inserting at Count appends
  EXPECT_EQ(Items(l), (Lines{"a", "b", "c"}));
}

TEST(StringList, SortOrderFoldsAsciiToUpperCase) {
  // Folding to upper case puts '[' and '_' after the letters.
  TStringList l = Make({"b", "_x", "a1", "Z", "[", "A", "\xE4"});
  l.SetSorted(true);
  // Folded letters occupy 41 to 5A hex, '[' is 5B and '_' is 5F. E4 comes last, so bytes compare
  // as unsigned; as a signed char it would be negative and come first.
  EXPECT_EQ(Items(l), (Lines{"A", "a1", "b", "Z", "[", "_x", "\xE4"}));

  l.SetCaseSensitive(true);  // re-sorts by byte value
  // Lower-case letters start at 61 hex, so they now follow '[' and '_'.
  EXPECT_EQ(Items(l), (Lines{"A", "Z", "[", "_x", "a1", "b", "\xE4"}));
}

TEST(StringList, FindGivesMatchOrInsertionPoint) {
  TStringList l = Make({"Delta", "alpha", "Charlie", "bravo"});
  // The order is now alpha, bravo, Charlie, Delta, to which the indexes below refer.
  l.SetSorted(true);
  struct Case {
    const char* key;
    bool found;
    int index;
  };
  const Case cases[] = {
      {"ALPHA", true, 0}, {"bravo", true, 1}, {"delta", true, 3}, {"", false, 0},
      {"alph", false, 0}, {"b", false, 1},    {"echo", false, 4},
  };
  for (const Case& c : cases) {
    // Starts at -1 so that a Find which leaves the index unset on a miss is noticed.
    int index = -1;
    EXPECT_EQ(l.Find(c.key, index), c.found) << c.key;
    // On a miss this is the place where the key would go: "b" belongs before bravo at 1, and
    // "echo" after Delta at 4, which equals Count.
    EXPECT_EQ(index, c.index) << c.key;
    // IndexOf reports a miss as -1 and does not pass on the insertion point.
    EXPECT_EQ(l.IndexOf(c.key), c.found ? c.index : -1) << c.key;
  }
  TStringList empty;
  empty.SetSorted(true);
  int index = -1;
  EXPECT_FALSE(empty.Find("x", index));
  EXPECT_EQ(index, 0);
}

TEST(StringList, DuplicatesOfSortedList) {
  for (TDuplicates dup : {TDuplicates::dupIgnore, TDuplicates::dupAccept, TDuplicates::dupError}) {
    TStringList l;
    l.SetSorted(true);
    // Set before the first Add, because the setting governs what happens as lines come in.
    l.SetDuplicates(dup);
    l.Add("b");
    l.Add("a");
    l.Add("c");
    switch (dup) {
      case TDuplicates::dupIgnore:
        // Nothing is added, and the result is the index of the entry already there. "B" equals "b"
        // because the list ignores case.
        EXPECT_EQ(l.Add("B"), 1);
        EXPECT_EQ(Items(l), (Lines{"a", "b", "c"}));
        break;
      case TDuplicates::dupAccept: {
        EXPECT_EQ(l.Add("B"), 1);  // before the equal ones
        EXPECT_EQ(l.Add("b"), 1);
        EXPECT_EQ(Items(l), (Lines{"a", "b", "B", "b", "c"}));
        int index = -1;
        EXPECT_TRUE(l.Find("B", index));
        EXPECT_EQ(index, 1);  // the first of the equal entries
        break;
      }
      case TDuplicates::dupError:
        try {
          l.Add("B");
          ADD_FAILURE() << "no exception";
        } catch (const EStringListError& e) {
          EXPECT_STREQ(e.what(), msg::SDuplicateString);
        }
        // The refused line must not have been inserted before the exception.
        EXPECT_EQ(Items(l), (Lines{"a", "b", "c"}));
        break;
    }
  }
  // Unsorted lists accept anything and search linearly.
  TStringList l = Make({"x", "X", "x"});
  EXPECT_EQ(l.Count(), 3);
  // Ignoring case, the "x" at 0 already matches; with case the search goes on to 1.
  EXPECT_EQ(l.IndexOf("X"), 0);
  l.SetCaseSensitive(true);
  EXPECT_EQ(l.IndexOf("X"), 1);
  EXPECT_EQ(l.IndexOf("y"), -1);
}

TEST(StringList, SortedListRefusesPositionalChanges) {
  TStringList l = Make({"b", "a"});
  l.SetSorted(true);
  // The rule holds even where the order would survive: inserting "c" at the end of a, b is refused
  // too.
  const std::function<void()> calls[] = {
      [&] { l.Insert(0, "c"); },
      [&] { l.InsertObject(2, "c", nullptr); },
      [&] { l.SetString(0, "z"); },
      [&] { l.Move(0, 1); },
  };
  for (const auto& call : calls) {
    try {
      call();
      ADD_FAILURE() << "no exception";
    } catch (const EStringListError& e) {
      EXPECT_STREQ(e.what(), msg::SSortedListError);
    }
  }
  EXPECT_EQ(Items(l), (Lines{"a", "b"}));
  l.Move(1, 1);  // not a change
  // Turning sorting off keeps the present order and permits positional changes again.
  l.SetSorted(false);
  l.Insert(0, "c");
  EXPECT_EQ(Items(l), (Lines{"c", "a", "b"}));
}

TEST(StringList, ObjectsTravelWithTheirTexts) {
  // These live on the stack and are declared before the list, so they outlive it. The list merely
  // refers to them and must not delete them.
  TObject one, two, three;
  TStringList l;
  l.AddObject("c", &three);
  l.AddObject("a", &one);
  l.AddObject("b", &two);
  l.Exchange(0, 1);  // a c b
  l.Move(2, 0);      // b a c
  EXPECT_EQ(Items(l), (Lines{"b", "a", "c"}));
  EXPECT_EQ(l.Objects(0), &two);
  l.SetSorted(true);
  // Sorting moves text and pointer as a pair; comparing addresses shows that no pair was split.
  EXPECT_EQ(l.Objects(0), &one);
  EXPECT_EQ(l.Objects(1), &two);
  EXPECT_EQ(l.Objects(2), &three);

  TStringList copy;
  copy.AddStrings(l);
  // Count grows while the lines are being added, so a loop that read it afresh on each pass would
  // never end.
  copy.AddStrings(copy);  // adding a list to itself doubles it
  EXPECT_EQ(Items(copy), (Lines{"a", "b", "c", "a", "b", "c"}));
  EXPECT_EQ(copy.Objects(5), &three);
}

TEST(StringList, NamesAndValues) {
  const TStringList l = Make({"Name=Wert", "leer=", "ohne", "a=b=c", "NAME=zweiter", "=nur"});
  struct Case {
    const char* name;
    const char* value;
    int index;
  };
  // The search by name skips lines without "=", so the empty name finds "=nur" at 5 and not "ohne"
  // at 2. "NAME=zweiter" at 4 stays hidden behind the first match at 0. Values returns an empty
  // text both for an empty value and for a missing name; only the index tells them apart.
  const Case cases[] = {
      {"name", "Wert", 0},  // first match, ignoring case
      {"leer", "", 1},
      {"ohne", "", -1},     // a line without "=" has no name
      {"a", "b=c", 3},      // the first "=" separates
      {"", "nur", 5},
      {"fehlt", "", -1},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(l.Values(c.name), c.value) << c.name;
    EXPECT_EQ(l.IndexOfName(c.name), c.index) << c.name;
  }
  EXPECT_EQ(l.Names(2), "");
  EXPECT_EQ(l.ValueFromIndex(2), "");
  EXPECT_EQ(l.Names(3), "a");
  EXPECT_EQ(l.ValueFromIndex(3), "b=c");
}

TEST(StringList, SetValueReplacesAppendsOrDeletes) {
  TObject object;
  TStringList l = Make({"x=1", "Name=alt", "y=2"});
  l.SetObject(1, &object);
  l.SetValue("NAME", "neu");  // in place; the name takes the caller's spelling
  l.SetValue("z", "3");
  // An empty value deletes the line. For a name that is not in the list, as in the next call,
  // nothing happens and no "fehlt=" line is added.
  l.SetValue("x", "");
  l.SetValue("fehlt", "");
  EXPECT_EQ(Items(l), (Lines{"NAME=neu", "y=2", "z=3"}));
  // The object set at index 1 stayed with its line when the value was replaced, and moved to 0
  // when "x" was deleted.
  EXPECT_EQ(l.Objects(0), &object);

  // In a sorted list the changed line moves to its place.
  TStringList s = Make({"b=1", "c=2", "a=3"});
  s.SetSorted(true);
  // Index 0 is "a=3" after sorting. The object must follow this line through both changes below.
  s.SetObject(0, &object);
  s.SetValue("a", "zz");
  s.SetValue("a", "9");
  EXPECT_EQ(Items(s), (Lines{"a=9", "b=1", "c=2"}));
  EXPECT_EQ(s.Objects(0), &object);
  // A new name is put at its sorted place, here the front, instead of being appended.
  s.SetValue("0", "x");
  EXPECT_EQ(Items(s), (Lines{"0=x", "a=9", "b=1", "c=2"}));
}

TEST(StringList, TextSplitsAtAnyLineBreak) {
  struct Case {
    std::string text;
    Lines lines;
  };
  const Case cases[] = {
      {"", {}},
      {"a", {"a"}},
      {"a\r\n", {"a"}},             // a final line break adds no empty line
      {"a\n", {"a"}},
      {"a\r", {"a"}},
      {"a\nb\rc\r\nd", {"a", "b", "c", "d"}},
      {"\r\n", {""}},
      {"\n\n", {"", ""}},
      {"a\r\n\r\n", {"a", ""}},
      {"a\n\rb", {"a", "", "b"}},   // LF CR is two breaks
      {"a\r\r\nb", {"a", "", "b"}},
      {"x\0y\r\n\xFF"s, {"x\0y"s, "\xFF"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    // Shows that SetText replaces the contents, even when the new text is empty.
    l.Add("old");
    l.SetText(c.text);
    EXPECT_EQ(Items(l), c.lines) << testing::PrintToString(c.text);
  }
  EXPECT_EQ(Make({}).Text(), "");
  // Each line is written with its own line break, the last one included. That keeps a list with
  // one empty line distinct from an empty list.
  EXPECT_EQ(Make({""}).Text(), "\r\n");
  EXPECT_EQ(Make({"a", "", "b"}).Text(), "a\r\n\r\nb\r\n");

  TStringList sorted;
  sorted.SetSorted(true);
  sorted.SetText("b\na\nB\n");  // sorted lists sort and drop duplicates while reading
  EXPECT_EQ(Items(sorted), (Lines{"a", "b"}));
}

TEST(StringList, CommaTextWriting) {
  struct Case {
    Lines lines;
    std::string text;
  };
  // Blanks, control characters, commas and quotes force quoting, and an inner quote is doubled:
  // f"g becomes "f""g". Semicolons and bytes above 7F stay bare. A lone empty line is written as a
  // pair of quotes, because an empty text would read back as no lines at all.
  const Case cases[] = {
      {{}, ""},
      {{""}, "\"\""},
      {{"a", "b"}, "a,b"},
      {{"a", "", "b"}, "a,,b"},
      {{"b c", "d,e", "f\"g", "h"}, "\"b c\",\"d,e\",\"f\"\"g\",h"},
      {{"tab\there", "x\0"s}, "\"tab\there\",\"x\0\""s},
      {{"\xE4\xFF", "semi;colon"}, "\xE4\xFF,semi;colon"},
  };
  for (const Case& c : cases) EXPECT_EQ(Make(c.lines).CommaText(), c.text);
}

TEST(StringList, CommaTextReading) {
  struct Case {
    std::string text;
    Lines lines;
  };
  // A comma always ends an item, so "a," has an empty second one, while a run of blanks counts as
  // a single separator and adds no empty items. The NUL byte acts as a blank. A closing quote ends
  // the item even without a separator: "a,b" followed directly by c gives two lines.
  const Case cases[] = {
      {"", {}},
      {"   ", {}},
      {"\"\"", {""}},
      {"a,b", {"a", "b"}},
      {"  a , b  c\t,d ", {"a", "b", "c", "d"}},  // blanks separate too
      {"a,,b", {"a", "", "b"}},
      {"a,", {"a", ""}},
      {",", {"", ""}},
      {"\"x y\", \"q\"\"uote\"", {"x y", "q\"uote"}},
      {"\"a,b\"c", {"a,b", "c"}},
      {"\"open", {"open"}},                        // unterminated: to the end
      {"a\0b"s, {"a", "b"}},
      {"\xE4,\xFF", {"\xE4", "\xFF"}},
  };
  for (const Case& c : cases) {
    TStringList l;
    l.Add("old");
    l.SetCommaText(c.text);
    EXPECT_EQ(Items(l), c.lines) << testing::PrintToString(c.text);
  }
  // Whatever is written reads back the same.
  const Lines tricky = {"", " lead", "trail ", "a,b", "\"", "", "x\0y"s, "\r\n", "\xE4"};
  TStringList l;
  l.SetCommaText(Make(tricky).CommaText());
  EXPECT_EQ(Items(l), tricky);
}

TEST(StringList, FilesAreUtf8WithCrLf) {
  std::random_device rd;
  // The random part keeps test runs on the same machine out of each other's files.
  const auto dir = std::filesystem::temp_directory_path() / ("rtl_strlist_" + IntToHex(rd(), 8));
  std::filesystem::create_directories(dir);
  const auto file = dir / "list.txt";

  Make({"a", "\xE4\x80"}).SaveToFile(file);
  std::ifstream in(file, std::ios::binary);
  // In memory E4 and 80 are Windows-1252 for a-umlaut and euro sign. On disk they become C3 A4 and
  // E2 82 AC, with no byte order mark in front.
  EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "a\r\n\xC3\xA4\xE2\x82\xAC\r\n");
  in.close();

  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before it is loaded below.
  std::ofstream(file, std::ios::binary) << "eins\ntwo\r\n\xE4";  // not UTF-8
  TStringList l;
  l.LoadFromFile(file);
  // E4 announces a multi-byte UTF-8 sequence that never follows, so the file is not valid UTF-8
  // and its bytes are taken over unchanged.
  EXPECT_EQ(Items(l), (Lines{"eins", "two", "\xE4"}));
  EXPECT_THROW(l.LoadFromFile(dir / "missing.txt"), EFOpenError);
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace rtl
