// Search-condition parser: the compiled list and operand texts for the
// grammar's cases, every parse error with its rest of the text, whole-table
// and per-record evaluation on a ten-record table (against a reference
// evaluation of random expressions), the operands that MatchRecord passes
// over, and nesting far deeper than any call stack would allow.
#include "db/storage/search/search_parser.h"

#include <gtest/gtest.h>

#include <functional>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "db/storage/support/search_table_link.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

namespace {

using db::TSearchParser;
using db::testing::SampleSearchTable;
using db::testing::TSearchTableLink;

// The table link serves as both arguments of the parser and also logs what the parser asks of it:
// prepared operands, match calls and the fields asked. These logs keep growing, so a test clears
// the one it checks just before the step it checks.
class SearchParserTest : public ::testing::Test {
 protected:
  // The decimal separator is global runtime state that one test changes; without the reset, later
  // tests would parse numbers with a comma.
  void TearDown() override { rtl::ResetState(); }

  // Declared before the parser, which is built from it: members are constructed in this order and
  // destroyed in reverse, so the table outlives the parser.
  TSearchTableLink table = SampleSearchTable();
  TSearchParser parser{table, table};

  // The compiled list in a readable form: keywords as written, a condition
  // as field#number, the operator code the parser read, the operand text
  // and "P" for a partial compare.
  std::string Compiled() const {
    std::string out;
    // Conditions in the list are paired with table.Prepared by position, so Prepared must hold the
    // entries of the latest Prepare alone. Keywords and brackets do not advance this index.
    std::size_t prepared = 0;
    for (std::int32_t i = 0; i < parser.CompiledCount(); ++i) {
      const db::TSearchOperation& op = parser.Operations()[static_cast<std::size_t>(i)];
      if (!out.empty()) out += ' ';
      switch (op.Kind) {
        case db::skNot: out += "not"; break;
        case db::skAnd: out += "and"; break;
        case db::skOr: out += "or"; break;
        case db::skOpenBracket: out += "("; break;
        case db::skCloseBracket: out += ")"; break;
        default: {
          const auto& p = table.Prepared.at(prepared++);
          EXPECT_EQ(p.FieldNo, op.FieldNo);
          out += "[" + op.FieldName + "#" + std::to_string(op.FieldNo) + " op" + std::to_string(p.OperatorIn) + " '" +
                 p.Text + "'" + (op.Partial ? " P" : "") + "]";
        }
      }
    }
    return out;
  }

  // Ids of the records Parse selects; every record's MatchRecord must agree.
  std::set<std::int32_t> Selected(const std::string& text) {
    // Runs both evaluators on one text: Parse for the whole table at once, MatchRecord for one
    // record at a time. The returned ids are r + 1 because the sample records are numbered from 1
    // in storage order.
    parser.Prepare(text);
    const db::TBitsArray& bits = parser.Parse();
    EXPECT_EQ(bits.Size(), table.RecordCount());
    std::set<std::int32_t> ids;
    for (std::int32_t r = 0; r < table.RecordCount(); ++r) {
      const bool parsed = bits.GetValue(r) != 0;
      EXPECT_EQ(parser.MatchRecord(table.Record(r)), parsed) << text << " record " << r;
      if (parsed) ids.insert(r + 1);
    }
    return ids;
  }

  // Returns the message of a failed compile, or "(compiled)" when none was raised, so that an
  // unexpected success shows up as a text mismatch. Exceptions of other types pass through and
  // fail the test.
  std::string ErrorOf(const std::string& text) {
    try {
      parser.Prepare(text);
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return "(compiled)";
  }
};

TEST_F(SearchParserTest, CompiledLists) {
  constexpr std::uint8_t kNoPartial = db::kSearchNoPartialCompare;
  // The rows fix the operator codes: 0 to 5 are =, <>, <=, >=, < and >; 6 and 7 are like and not
  // like; 8 and 9 are is null and is not null. Brackets around a lone condition vanish, but those
  // around "not a = 1" stay. With partial compare on, = '' becomes code 8 and <> '' code 9, and
  // one trailing asterisk is dropped, so 'Mi**' keeps 'Mi*'. "notes" is a field while "not es" is
  // a negation, because a keyword must end at a word boundary.
  struct Case {
    std::string text;
    std::uint8_t options;
    std::string compiled;
  } cases[] = {
      {"a = 1", 0, "[a#0 op0 '1']"},
      {"(a = 1)", 0, "[a#0 op0 '1']"},
      {"((a = 1))", 0, "[a#0 op0 '1']"},
      {"(a = 1 or b = 2)", 0, "( [a#0 op0 '1'] or [b#1 op0 '2'] )"},
      {"a = 1 and (b = 2 or c = 3)", 0, "[a#0 op0 '1'] and ( [b#1 op0 '2'] or [c#2 op0 '3'] )"},
      {"(not a = 1)", 0, "( not [a#0 op0 '1'] )"},
      {"not not(a<>1)", 0, "not not [a#0 op1 '1']"},
      {"A<=1 AND b>=2 Or C<3 oR b>4", 0,
       "[A#0 op2 '1'] and [b#1 op3 '2'] or [C#2 op4 '3'] or [b#1 op5 '4']"},
      {"", 0, ""},
      {"   ", 0, ""},
      {"\t \r\n", 0, ""},
      // Operators written with blanks inside or none.
      {"Name like 'M%'", 0, "[Name#3 op6 'M%' P]"},
      {"Name NOT  LIKE 'M%'", 0, "[Name#3 op7 'M%' P]"},
      {"Name notlike 'M%'", 0, "[Name#3 op7 'M%' P]"},
      {"c isnull", 0, "[c#2 op8 '']"},
      {"c IS  NULL or c is not null", 0, "[c#2 op8 ''] or [c#2 op9 '']"},
      // Field names.
      {"[ Name ] = 'x'", 0, "[Name#3 op0 'x' P]"},
      {"[\tName\x01] = 'x'", 0, "[Name#3 op0 'x' P]"},
      {"id = 3", 0, "[id#-1 op0 '3']"},
      {"notes = 1", 0, "[notes#6 op0 '1']"},
      {"[notes] = 1", 0, "[notes#6 op0 '1']"},
      {"not es = 1", 0, "not [es#7 op0 '1']"},
      {"not(es = 1)", 0, "not [es#7 op0 '1']"},
      {"a = 1 and notes = 2", 0, "[a#0 op0 '1'] and [notes#6 op0 '2']"},
      // Strings.
      {"Name = 'O''Neil'", 0, "[Name#3 op0 'O'Neil' P]"},
      {"Name = \"it's\"", 0, "[Name#3 op0 'it's' P]"},
      {"Name = \"say \"\"hi\"\"\"", 0, "[Name#3 op0 'say \"hi\"' P]"},
      {"Name = ''", 0, "[Name#3 op8 '' P]"},
      {"Name <> \"\"", 0, "[Name#3 op9 '' P]"},
      {"Name > ''", 0, "[Name#3 op5 '' P]"},
      {"Name = 'Mi*'", 0, "[Name#3 op0 'Mi' P]"},
      {"Name = 'Mi**'", 0, "[Name#3 op0 'Mi*' P]"},
      {"Name = 'Mi*'", kNoPartial, "[Name#3 op0 'Mi*']"},
      {"Name = ''", kNoPartial, "[Name#3 op0 '']"},
      {"Name='x'and a=1", 0, "[Name#3 op0 'x' P] and [a#0 op0 '1']"},
      // Booleans and numbers.
      {"Active = TRUE", 0, "[Active#5 op0 'true']"},
      {"Active = fAlSe or Active = true", 0, "[Active#5 op0 'false'] or [Active#5 op0 'true']"},
      {"Price >= 1.5", 0, "[Price#4 op3 '1.5']"},
      {"a = -1", 0, "[a#0 op0 '-1']"},
      {"a = 1x", 0, "[a#0 op0 '1']"},  // the last character is not checked
      {"a=1 ", 0, "[a#0 op0 '1']"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Drops the operands of the previous row, since Compiled() reads this list from its start.
    table.Prepared.clear();
    // Options must be set before Prepare because they change the compiled form: Name = '' gives
    // code 8 with partial compare and code 0 without it.
    parser.SetOptions(c.options);
    parser.Prepare(c.text);
    EXPECT_EQ(Compiled(), c.compiled);
    EXPECT_EQ(parser.Text(), c.text);
  }
}

TEST_F(SearchParserTest, ParseErrors) {
  // Most messages quote the text from where the parser stopped. One leftover character is
  // tolerated, so "a=1 " compiles, while "a = 1  " leaves two blanks and fails. An unterminated
  // string reports the unescaped value followed by the raw text from its opening quote: 'it''s
  // gives it's and then 'it''s.
  struct Case {
    std::string text;
    std::string error;
  } cases[] = {
      {"a = 1 x", "End of line expected, but \" x\" found"},
      {"a = 1 )", "End of line expected, but \" )\" found"},
      {"a = 1  ", "End of line expected, but \"  \" found"},
      {"a = 1 ornament = 2", "End of line expected, but \" ornament = 2\" found"},
      {"a = 1 andy = 2", "End of line expected, but \" andy = 2\" found"},
      {"(a = 1", "Closing bracket \")\" expected, but \"\" found"},
      {"((a = 1) b", "Closing bracket \")\" expected, but \" b\" found"},
      {"[a = 1", "Closing square bracket \"]\" expected, but not found in \"a = 1\""},
      {"[ ] = 1", "Invalid field name \" \""},
      {"[] = 1", "Invalid field name \"\""},
      {"xyz = 1", "Error in TUlvoDataManager.InternalGetFieldNo - field \"xyz\" not found!"},
      {"nota = 1", "Error in TUlvoDataManager.InternalGetFieldNo - field \"nota\" not found!"},
      {"[no such] = 1", "Error in TUlvoDataManager.InternalGetFieldNo - field \"no such\" not found!"},
      {"= 1", "Error in TUlvoDataManager.InternalGetFieldNo - field \"\" not found!"},
      {"a = 1 and", "Error in TUlvoDataManager.InternalGetFieldNo - field \"\" not found!"},
      {"not", "Error in TUlvoDataManager.InternalGetFieldNo - field \"\" not found!"},
      {"a!1", "Operator expected, but \"!1\"  found"},
      {"a ! 1", "Operator expected, but \" ! 1\"  found"},
      {"a likes 'x'", "Operator expected, but \" likes 'x'\"  found"},
      {"a isnullx", "Operator expected, but \" isnullx\"  found"},
      {"Name = 'abc", "Unterminated string abc'abc"},
      {"Name = 'it''s", "Unterminated string it's'it''s"},
      {"Name = \"x' ", "Unterminated string x' \"x' "},
      {"Active = tru", "Unexpected meet of \"tru\"  found"},
      {"Active = Fals or a = 1", "Unexpected meet of \"Fals or a = 1\"  found"},
      {"a = x", "Number expected, but \"x\"  found"},
      {"a == 1", "Number expected, but \"= 1\"  found"},
      {"a =", "Number expected, but \"\"  found"},
      // Errors of the operand conversion pass through.
      {"a like 'x'",
       "Error in TUlvoDataSet.PrepareValueBuffer - 'like / not like' operation call with not AnsiString field!"},
      {"a = 1-", "'1-' ist kein g\xFC" "ltiger Integerwert"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Starts from a good compile, so the empty list and text checked below prove that the failure
    // discarded the earlier result.
    parser.Prepare("a = 1");
    EXPECT_EQ(ErrorOf(c.text), c.error);
    // A failed compile leaves nothing compiled and no text.
    EXPECT_EQ(parser.CompiledCount(), 0);
    EXPECT_EQ(parser.Text(), "");
  }
  // The last row failed to compile, so the parser holds no expression here and Parse must raise.
  try {
    parser.Parse();
    FAIL() << "Parse without an expression";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "TSearchParser.Parse - Expression is blank.");
  }
  // Blank text compiles without an error but yields no conditions. Parse then raises, while
  // MatchRecord just answers false.
  parser.Prepare("  ");
  EXPECT_THROW(parser.Parse(), rtl::Exception);
  EXPECT_FALSE(parser.MatchRecord(table.Record(0)));
}

TEST_F(SearchParserTest, Evaluation) {
  using Ids = std::set<std::int32_t>;
  // "and" binds tighter than "or": in "a = 2 or b = 1 and c = 3" the left side gives 2, 5, 8 and
  // the right side 3, 7. A null matches neither like nor not like, so record 7 is absent from "not
  // like '%l%'". Without partial compare 'Mi*' is literal text and finds record 9 alone.
  struct Case {
    std::string text;
    std::uint8_t options;
    Ids ids;
  } cases[] = {
      // a = i mod 3, b = i mod 2, c = i mod 4 (null at 5), notes = i, es = 10 - i.
      {"a = 1", 0, {1, 4, 7, 10}},
      {"not a = 1", 0, {2, 3, 5, 6, 8, 9}},
      {"not not a = 1", 0, {1, 4, 7, 10}},
      {"a = 1 or b = 0 and c = 3", 0, {1, 4, 7, 10}},  // a = 1 or (b = 0 and c = 3)
      {"a = 2 or b = 1 and c = 3", 0, {2, 3, 5, 7, 8}},
      {"(a = 2 or b = 1) and c = 3", 0, {3, 7}},
      {"(a = 1 or b = 2) and c = 0", 0, {4}},
      {"(a = 1 or b = 2) and c = 3", 0, {7}},  // not 4: a = 1, b = 0, c = 0
      {"not (a = 0 or b = 0) and notes > 4", 0, {5, 7}},
      {"c is null", 0, {5}},
      {"c is not null and c > 2", 0, {3, 7}},
      {"ID > 8 or id < 2", 0, {1, 9, 10}},
      {"notes = 3", 0, {3}},
      {"[notes] = 3", 0, {3}},
      {"not es = 3", 0, {1, 2, 3, 4, 5, 6, 8, 9, 10}},
      {"Active = true and Price < 6", 0, {1, 3}},
      {"Active = false", 0, {2, 4, 6, 8, 10}},
      // Names: Miller, O'Neil, it's, Mills, miller, Adams, (null), Zoe, Mi*, Bond.
      {"Name = 'O''Neil'", 0, {2}},
      {"Name = \"it's\"", 0, {3}},
      {"Name = 'Mi*'", 0, {1, 4, 9}},
      {"Name = 'Mi*'", db::kSearchNoPartialCompare, {9}},
      {"Name = 'Mill'", 0, {1, 4}},
      {"Name = 'Mill'", db::kSearchNoPartialCompare, {}},
      {"Name = 'miller'", db::kSearchCaseInsensitive, {1, 5}},
      {"Name = ''", 0, {7}},
      {"Name <> ''", 0, {1, 2, 3, 4, 5, 6, 8, 9, 10}},
      {"Name like 'Mi%'", 0, {1, 4, 9}},
      {"Name like 'mi%'", db::kSearchCaseInsensitive, {1, 4, 5, 9}},
      {"Name not like '%l%'", 0, {3, 6, 8, 9, 10}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    parser.SetOptions(c.options);
    EXPECT_EQ(Selected(c.text), c.ids);
  }

  // Each condition is asked once over the table; the match sets follow the
  // table's record count.
  table.MatchCalls = 0;
  // Three conditions give three match calls for ten records, not thirty: each call covers the
  // whole table.
  parser.Prepare("a = 1 and (b = 0 or not c = 1)");
  parser.Parse();
  EXPECT_EQ(table.MatchCalls, 3);
  // The new record has index 10. Parsing again without a new Prepare must resize the match sets to
  // 11, otherwise the added record would have no bit.
  const std::int32_t r = table.AddRecord(11);
  table.Set(r, db::testing::kFieldA, std::int32_t{1});
  EXPECT_EQ(parser.Parse().Size(), 11);
  EXPECT_NE(parser.Result().GetValue(10), 0);

  // With no records the result is an empty set and not an error, unlike Parse without an
  // expression.
  TSearchTableLink empty({{"a", db::ftInteger, 4, 0}});
  TSearchParser onEmpty(empty, empty);
  onEmpty.Prepare("a = 1 or not a = 2");
  EXPECT_EQ(onEmpty.Parse().Size(), 0);
}

// Deeply right-nested operators need more match sets than the five the
// parser starts with.
TEST_F(SearchParserTest, StackGrowsForNestedOperands) {
  std::string text = "notes = 1";
  // The earlier text goes in without brackets of its own, so "es = 99 or notes = i - 1" joins from
  // the left and each open bracket leaves one operand waiting. es never reaches 99, so only the
  // notes conditions select records.
  for (int i = 2; i <= 12; ++i) text = "notes = " + std::to_string(i) + " or (es = 99 or " + text + ")";
  EXPECT_EQ(Selected(text), (std::set<std::int32_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10}));
  // Eleven brackets leave eleven operands waiting, and the innermost "es = 99 or notes = 1" adds
  // two. These 13 match sets exceed ten and fit in 15.
  EXPECT_EQ(parser.StackCapacity(), 15);
}

TEST_F(SearchParserTest, MatchRecordPassesOverDecidedOperands) {
  // Record 1: a = 1, b = 1, c = 1, notes = 1.
  struct Case {
    // `asked` lists the fields evaluated, in order. In "a = 2 and (b = 1 or c = 1) or notes = 1"
    // the false a settles the "and", so the whole bracket is passed over, but the "or" still needs
    // notes. In "not a = 1 and b = 1" the negation makes the first operand false, so b is not
    // asked.
    std::string text;
    bool result;
    std::vector<std::string> asked;
  } cases[] = {
      {"a = 1 or b = 1", true, {"a"}},
      {"a = 2 and b = 1", false, {"a"}},
      {"a = 1 and b = 1 and c = 1", true, {"a", "b", "c"}},
      {"a = 2 and (b = 1 or c = 1) or notes = 1", true, {"a", "notes"}},
      {"a = 1 or b = 0 and c = 0 or notes = 2", true, {"a"}},
      {"a = 0 or b = 0 and c = 0 or notes = 1", true, {"a", "b", "notes"}},
      {"not a = 1 and b = 1", false, {"a"}},
      {"a = 2 and not (b = 1 or c = 1) and notes = 1", false, {"a"}},
      {"(a = 2 and b = 1) or c = 1", true, {"a", "c"}},
      {"not (a = 1 or b = 1) or (c = 1 and notes = 1)", true, {"a", "c", "notes"}},
      {"(a = 1 or (b = 1 and c = 1)) and notes = 2", false, {"a", "notes"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    parser.Prepare(c.text);
    // Cleared after Prepare and right before the call, so the list holds just the fields this one
    // MatchRecord asked for.
    table.Asked.clear();
    EXPECT_EQ(parser.MatchRecord(table.Record(0)), c.result);
    EXPECT_EQ(table.Asked, c.asked);
  }
}

// Random expressions from the grammar: Parse, MatchRecord and a reference
// that evaluates the generated structure from single-condition results.
TEST_F(SearchParserTest, RandomExpressionsAgree) {
  // The fixed seed, together with plain modulo instead of a library distribution, gives the same
  // expressions on every platform, so a failing round can be repeated.
  std::mt19937 rng(20261217);
  auto pick = [&](int n) { return static_cast<int>(rng() % static_cast<unsigned>(n)); };
  const char* conditions[] = {"a = 1",        "a <> 2",         "b = 0",           "c >= 2",
                              "c is null",    "Name = 'Mi*'",   "Name like '%l%'", "Price < 7.5",
                              "Active = true", "ID > 5",        "notes <= 4",      "[es] > 6",
                              "Name is not null", "Name not like 'M%'", "c <> 3",  "a > 0"};
  // A second table and parser evaluate the single conditions, so that building an expression does
  // not disturb the parser under test. The reference relies on the parser for lone conditions
  // only; not, and, or and brackets are computed here.
  TSearchTableLink reference = SampleSearchTable();
  TSearchParser single(reference, reference);
  auto leaf = [&](const std::string& text) {
    single.Prepare(text);
    std::vector<bool> v;
    for (std::int32_t r = 0; r < reference.RecordCount(); ++r) v.push_back(single.Parse().GetValue(r) != 0);
    return v;
  };

  using Value = std::vector<bool>;
  // The three generators call one another, so they are declared first and captured by reference.
  // All must be assigned before the first call. Each returns the text and fills v with one
  // expected bit per record.
  std::function<std::string(int, Value&)> expression, term, factor;
  factor = [&](int depth, Value& v) -> std::string {
    // Of the five kinds, 0 negates, 1 opens a bracket and 2 to 4 give a condition. Negations and
    // brackets alone raise the depth, and beyond depth 4 a condition is forced, which ends the
    // recursion.
    const int kind = depth > 4 ? 2 : pick(5);
    if (kind == 0) {
      const std::string inner = factor(depth + 1, v);
      // Flips the finished bits of the inner factor, so a record whose null field failed the
      // condition is selected by its negation.
      v.flip();
      return (pick(2) ? "not " : "NOT ") + inner;
    }
    if (kind == 1) {
      const std::string inner = expression(depth + 1, v);
      return "(" + inner + ")";
    }
    const std::string c = conditions[pick(static_cast<int>(std::size(conditions)))];
    v = leaf(c);
    return c;
  };
  term = [&](int depth, Value& v) {
    std::string text = factor(depth, v);
    // Adds none, one or two further factors. As terms combine factors with "and" and expressions
    // combine terms with "or", the expected value follows the same precedence as the text.
    for (int n = pick(3); n > 0; --n) {
      Value right;
      text += pick(2) ? " and " : " AND ";
      text += factor(depth, right);
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = v[i] && right[i];
    }
    return text;
  };
  expression = [&](int depth, Value& v) {
    std::string text = term(depth, v);
    for (int n = pick(3); n > 0; --n) {
      Value right;
      text += " or ";
      text += term(depth, right);
      for (std::size_t i = 0; i < v.size(); ++i) v[i] = v[i] || right[i];
    }
    return text;
  };

  for (int round = 0; round < 400; ++round) {
    Value expected;
    const std::string text = expression(0, expected);
    SCOPED_TRACE(text);
    std::set<std::int32_t> ids;
    for (std::size_t i = 0; i < expected.size(); ++i) {
      if (expected[i]) ids.insert(static_cast<std::int32_t>(i) + 1);
    }
    // Selected also checks MatchRecord against Parse, so all three results are compared. The
    // assertion ends the test at the first mismatch, and the trace shows its expression.
    ASSERT_EQ(Selected(text), ids);
  }
}

// Nesting depth is bounded only by the text's length, never by the stack.
TEST_F(SearchParserTest, DeepNesting) {
  constexpr int kDepth = 200000;
  // Redundant brackets around one condition vanish at any depth, leaving a single entry. Around an
  // "or" they all stay: 200000 opening and 200000 closing brackets, two conditions and the
  // operator make 400003 entries.
  struct Case {
    std::string text;
    std::int32_t compiled;
    std::set<std::int32_t> ids;
  } cases[] = {
      {std::string(kDepth, '(') + "a = 1" + std::string(kDepth, ')'), 1, {1, 4, 7, 10}},
      {std::string(kDepth, '(') + "a = 1 or b = 0" + std::string(kDepth, ')'), 2 * kDepth + 3,
       {1, 2, 4, 6, 7, 8, 10}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Selected(c.text), c.ids);
    EXPECT_EQ(parser.CompiledCount(), c.compiled);
  }
  // 200001 negations are an odd number, so the result is that of a single "not a = 1". An even
  // count would select the records with a = 1 and could not be told from ignoring the negations.
  std::string nots;
  for (int i = 0; i < kDepth + 1; ++i) nots += "not ";
  EXPECT_EQ(Selected(nots + "a = 1"), (std::set<std::int32_t>{2, 3, 5, 6, 8, 9}));
  // The error is raised with 200000 brackets still open, so the failure path has to cope with that
  // depth too.
  EXPECT_EQ(ErrorOf(std::string(kDepth, '(') + "a = 1"), "Closing bracket \")\" expected, but \"\" found");
}

TEST_F(SearchParserTest, NumbersUseTheDecimalSeparator) {
  // Changed before Prepare, which is where the operand text is converted to a number.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  EXPECT_EQ(Selected("Price = 4,5"), (std::set<std::int32_t>{3}));
  // With a comma as separator the number ends after 4, and the point starts the rest that the
  // parser cannot continue with.
  EXPECT_EQ(ErrorOf("Price = 4.5 or a = 1"), "End of line expected, but \".5 or a = 1\" found");
}

}  // namespace
