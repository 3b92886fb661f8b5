// CSV fields, fields at a given character, comma lists and list-box
// selections. The fixture sets ";" as CSV separator and "," as decimal
// separator, as a German station would have them.
#include "kxlib/str/str_csv.h"

#include <gtest/gtest.h>

#include <limits>
#include <string>
#include <vector>

#include "kxlib/base/kx_state.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace {

// Tests the functions that take delimited text apart, put it together, and join the selected
// entries of a list box. Most checks are tables of a text, a position counted from 1 and the
// expected piece, with the int limits as extreme positions. The CSV functions read their separator
// from the kx state, which the fixture resets and fills before each test; the comma-list functions
// always use a comma. A small fake list box supplies the selections without a user interface.
constexpr int kMinInt = std::numeric_limits<int>::min();
constexpr int kMaxInt = std::numeric_limits<int>::max();

class StrCsv : public ::testing::Test {
 protected:
  void SetUp() override {
    rtl::ResetState();
    kx::ResetState();
    rtl::GlobalFormatSettings().DecimalSeparator = ',';
    kx::State().Str.CsvSeparator = ';';
  }
  void TearDown() override {
    rtl::ResetState();
    kx::ResetState();
  }
};

// Shared by the tests of GetCSVField and CSVsub. line is a std::string rather than a char pointer
// so that a row can contain a zero byte.
struct FieldCase {
  std::string line;
  int n;
  std::string expected;
};

TEST_F(StrCsv, GetCSVFieldCountsFieldsAtTheSeparator) {
  // A position outside the line gives an empty text, the same result as a field that exists but is
  // empty: "a;b;" has an empty third field, "a;b;c" has no fourth one.
  const FieldCase cases[] = {
      {"a;b;c", 1, "a"}, {"a;b;c", 2, "b"},      {"a;b;c", 3, "c"},
      {"a;b;c", 0, ""},  {"a;b;c", 4, ""},       {"a;b;c", -1, ""},
      {"a;b;c", kMaxInt, ""}, {"a;b;c", kMinInt, ""},
      {"a;;c", 2, ""},   {"a;b;", 3, ""},        {"", 1, ""},
      {"", 0, ""},       {"a,b;c", 1, "a,b"},    {std::string("\0;\xE4", 3), 2, "\xE4"},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(kx::GetCSVField(c.line, c.n), c.expected) << c.line << " #" << c.n;
  }
}

TEST_F(StrCsv, CSVsubStripsOneQuoteEachSide) {
  // The line is cut at the separators first and the quotes are removed afterwards, one per side.
  // With doubled quotes around b, one pair therefore remains.
  const FieldCase cases[] = {
      {"1;\"x y\";3", 2, "x y"},
      {"1;\"x;y\";3", 2, "x"},  // quotes do not protect the separator
      {"1;\"x;y\";3", 3, "y"},
      {"a;\";b", 2, ""},        // a field of a single quote
      {"a;\"\"b\"\";c", 2, "\"b\""},
      {"a;b", 5, ""},
  };
  for (const FieldCase& c : cases) {
    EXPECT_EQ(kx::CSVsub(c.line, c.n), c.expected) << c.line << " #" << c.n;
  }
}

TEST_F(StrCsv, NumericFieldsAndSeparatorCount) {
  // The integer reader accepts a unit after the number, so "12 V" gives 12. A missing field and a
  // number too large for int both give 0.
  EXPECT_EQ(kx::GetCSVIntField("12 V;3", 1), 12);
  EXPECT_EQ(kx::GetCSVIntField("12 V;3", 2), 3);
  EXPECT_EQ(kx::GetCSVIntField("12 V;3", 3), 0);
  EXPECT_EQ(kx::GetCSVIntField("99999999999;3", 1), 0);
  EXPECT_DOUBLE_EQ(kx::GetCSVFloatField("1;2,5", 2), 2.5);
  EXPECT_DOUBLE_EQ(kx::GetCSVFloatField("1;2,5", 3), 0.0);
  // A missing float field gives 0.0, but one without usable characters raises. The message quotes
  // the text left after cleaning, and nothing is left of "abc", hence the empty quotes.
  try {
    kx::GetCSVFloatField("1;abc", 2);
    ADD_FAILURE() << "no error";
  } catch (const rtl::EConvertError& e) {
    EXPECT_EQ(e.Message(), "'' ist kein g\xFC" "ltiger Gleitkommawert");
  }

  // Counts separators, not fields: "a;b;;" has three of them, and "a;b,c" has one once the
  // separator is a comma.
  EXPECT_EQ(kx::Parametercount("a;b;;"), 3);
  EXPECT_EQ(kx::Parametercount(""), 0);
  kx::State().Str.CsvSeparator = ',';
  EXPECT_EQ(kx::Parametercount("a;b,c"), 1);
  EXPECT_EQ(kx::GetCSVField("a;b,c", 2), "c");
}

TEST_F(StrCsv, SubstringAndCountAtAnyCharacter) {
  struct Case {
    char separator;
    int n;
    std::string text;
    std::string expected;
  };
  const Case cases[] = {
      {'|', 2, "a|b|c", "b"}, {'|', 0, "a|b|c", ""},  {'|', 4, "a|b|c", ""},
      {'|', 1, "a|b|c", "a"}, {'|', 3, "a||", ""},    {'|', kMinInt, "a|b", ""},
      {'\0', 2, std::string("x\0y", 3), "y"},         {'\xA7', 2, "1\xA7" "2", "2"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(kx::substring(c.separator, c.n, c.text), c.expected) << c.text << " #" << c.n;
  }

  struct CountCase {
    char separator;
    std::string text;
    int expected;
  };
  // Unlike Parametercount, this counts items, and a separator at the end does not open another
  // one: "a,b" and "a,b," both give 2, while "," alone gives 1.
  const CountCase counts[] = {
      {',', "a,b,", 2}, {',', ",", 1}, {',', "", 0}, {',', "a,b", 2}, {',', "a", 1}, {',', ",,", 2},
  };
  for (const CountCase& c : counts) {
    EXPECT_EQ(kx::substringcount(c.separator, c.text), c.expected) << '"' << c.text << '"';
  }
}

TEST_F(StrCsv, KsubAndKsubInt) {
  EXPECT_EQ(kx::Ksub("10,x,30", 2), "x");
  struct Case {
    std::string text;
    int n;
    int expected;
  };
  // Hexadecimal is accepted with either prefix, so "$1F" is 31 and "0x10" is 16. In the last row
  // the fixture's semicolon does not split: the first item is "1;2", which is no integer and gives
  // 0.
  const Case cases[] = {
      {"10,x,30", 2, 0},  {"10,x,30", 3, 30}, {"10,x,30", 1, 10}, {"10,x,30", 4, 0},
      {"a,-5", 2, -5},    {"$1F,0x10", 1, 31}, {"$1F,0x10", 2, 16},
      {"99999999999", 1, 0}, {"1;2,3", 1, 0},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::KsubInt(c.text, c.n), c.expected) << c.text << " #" << c.n;
}

TEST_F(StrCsv, NextstringConsumesTheText) {
  std::string text = "a,b,c";
  // The order of the steps matters, since each call removes the head and its comma from the same
  // variable. The fourth step calls it on an exhausted text, which must stay empty.
  const std::pair<std::string, std::string> steps[] = {{"a", "b,c"}, {"b", "c"}, {"c", ""}, {"", ""}};
  for (const auto& [head, rest] : steps) {
    EXPECT_EQ(kx::nextstring(text), head);
    EXPECT_EQ(text, rest);
  }
  text = ",x";
  EXPECT_EQ(kx::nextstring(text), "");
  EXPECT_EQ(text, "x");
}

TEST_F(StrCsv, KommaStr2ListSplitsBareAndQuotedLists) {
  struct Case {
    std::string text;
    std::string expected;  // lines joined by CR LF
  };
  // A text that starts with a quote is read as a quoted list, where commas inside an item are
  // kept. One trailing comma adds no line, but two do: "a,," becomes "a" and an empty line, shown
  // as "a" followed by CR LF.
  const Case cases[] = {
      {"a,b,c", "a\r\nb\r\nc"},
      {"\"a,1\",\"b\"", "a,1\r\nb"},
      {"a,,b", "a\r\n\r\nb"},
      {"a,b,", "a\r\nb"},
      {"   ", ""},
      {"", ""},
      {" x ", "x"},
      {"a\",\"b", "a\r\nb"},        // a bare list with a quote-comma-quote inside
      {"a\"x,b", "a\"x\r\nb"},      // quotes stay in a bare list
      {"\"a\",\"b\",", "a\r\nb"},
      {"\"a\",\"\",\"c\"", "a\r\n\r\nc"},
      {"\"a, b\" , \"c\"", "a, b \r\n c"},
      {"a,,", "a\r\n"},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::KommaStr2List(c.text), c.expected) << c.text;
}

TEST_F(StrCsv, List2KommaStrQuotesEveryLine) {
  struct Case {
    std::string lines;
    std::string expected;
  };
  // CR LF counts as one line break, but LF CR as two, so "a\n\rb" has an empty line in the middle.
  // A final break adds no line, yet a lone CR LF is one empty line and differs from an empty text.
  const Case cases[] = {
      {"a\r\nb", "\"a\",\"b\""},
      {"", ""},
      {"a\nb\rc\r\n", "\"a\",\"b\",\"c\""},
      {"\r\n", "\"\""},
      {"a\r\n\r\nb", "\"a\",\"\",\"b\""},
      {"a\n\rb", "\"a\",\"\",\"b\""},
      {"x,y", "\"x,y\""},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::List2KommaStr(c.lines), c.expected) << c.lines;
  // Two quoted letters and a comma make 3 + 1 + 3 = 7 characters, so nothing may follow the last
  // quote.
  EXPECT_EQ(kx::List2KommaStr("a\r\nb").size(), 7u);
}

// List box with four fixed entries. Selected and Item use at(), so an index outside the data
// throws and fails the test instead of reading past the vector. Count comes from the entries, not
// from the flags, so a multi-select case must supply four flags.
class FakeListBox : public kx::ListBoxView {
 public:
  FakeListBox(bool multi, std::vector<bool> selected, int itemIndex)
      : multi_(multi), selected_(std::move(selected)), itemIndex_(itemIndex) {}
  bool MultiSelect() const override { return multi_; }
  int Count() const override { return static_cast<int>(items_.size()); }
  bool Selected(int index) const override { return selected_.at(static_cast<std::size_t>(index)); }
  std::string Item(int index) const override { return items_.at(static_cast<std::size_t>(index)); }
  int ItemIndex() const override { return itemIndex_; }

 private:
  std::vector<std::string> items_{"A", "B", "C", "D"};
  bool multi_;
  std::vector<bool> selected_;
  int itemIndex_;
};

TEST_F(StrCsv, LbSelectedTextJoinsTheSelection) {
  struct Case {
    const char* name;
    FakeListBox box;
    std::string separator;
    std::string expected;
  };
  // The separator goes between entries, never after the last. In single-select mode an ItemIndex
  // of -1 or one past the last entry, such as 9 with four entries, gives an empty text.
  const Case cases[] = {
      {"all", FakeListBox(true, {true, true, true, true}, 0), ", ", "A, B, C, D"},
      {"only C", FakeListBox(true, {false, false, true, false}, 2), ", ", "C"},
      {"first and last", FakeListBox(true, {true, false, false, true}, 0), "", "AD"},
      {"none", FakeListBox(true, {false, false, false, false}, -1), ", ", ""},
      {"single C", FakeListBox(false, {false, false, true, false}, 2), ", ", "C"},
      {"single none", FakeListBox(false, {false, false, false, false}, -1), ", ", ""},
      {"single index beyond", FakeListBox(false, {false, false, false, false}, 9), ", ", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(kx::lbSelectedText(c.box, c.separator), c.expected) << c.name;
}

}  // namespace
