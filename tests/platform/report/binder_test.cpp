// Memo texts: cutting at brackets, the renamed page and line names, and the
// names the report offers expressions (dataset fields, variables).
#include <gtest/gtest.h>

#include "report/binder.h"
#include "report/memo_text.h"
#include "report_test_support.h"
#include "rtl/datetime.h"
#include "rtl/exceptions.h"

namespace {

// A "]" inside single or double quotes belongs to the expression and does not end it. A "]" with
// no open bracket is ordinary text, while a "[" that is not closed makes the split fail. Empty
// text gives an empty list, not one empty part.
TEST(BinderText, SplitAtBrackets) {
  struct Case {
    std::string text;
    bool ok;
    // The flag is true for an expression; its text comes without the surrounding brackets.
    std::vector<std::pair<bool, std::string>> parts;
  };
  const Case cases[] = {
      {"Seite [Page#] von [TotalPages#]", true, {{false, "Seite "}, {true, "Page#"}, {false, " von "}, {true, "TotalPages#"}}},
      {"[Ds.\"a]b\"]", true, {{true, "Ds.\"a]b\""}}},
      {"['x]' + 'y']!", true, {{true, "'x]' + 'y'"}, {false, "!"}}},
      {"kein Ausdruck ]", true, {{false, "kein Ausdruck ]"}}},
      {"", true, {}},
      {"a [b", false, {}},
      {"['x]", false, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    std::vector<report::TextPart> parts;
    ASSERT_EQ(report::SplitMemoText(c.text, parts), c.ok);
    // After a failed split the content of parts is left unchecked, so callers should not rely on
    // it.
    if (!c.ok) continue;
    std::vector<std::pair<bool, std::string>> got;
    for (const auto& p : parts) got.emplace_back(p.IsExpression, p.Text);
    EXPECT_EQ(got, c.parts);
  }
}

TEST(BinderText, SpecialNamesRenamedOutsideQuotes) {
  // Set by reference when the text uses TotalPages#, the one name whose value is known only after
  // the last page.
  bool total = false;
  // The quoted 'Page#' is a text and stays; the bare page# is found in spite of its case.
  EXPECT_EQ(report::RenameSpecialNames("'Page#' + IntToStr(page#)", total), "'Page#' + IntToStr(KxPage_)");
  EXPECT_FALSE(total);
  // Names match as a whole: MyPage# ends in Page# but is a different name and stays as it is.
  EXPECT_EQ(report::RenameSpecialNames("Line# + TOTALPAGES# + MyPage#", total), "KxLine_ + KxTotalPages_ + MyPage#");
  EXPECT_TRUE(total);
}

// Binds and evaluates single memos against a dataset with two rows, standing on its first.
struct BinderRun {
  BinderRun() {
    reptest::FillMesswerte(values, 2);
    bench.Link(values, "Messwerte");
  }
  // The text of a memo holding text, for page 3 of 7, line 2.
  std::string Text(const std::string& text, const std::string& format = {}) {
    report::MemoBinder binder(bench.rep);
    report::ReportObject memo;
    memo.Name = "Feld";
    memo.Text = text;
    memo.Format = format;
    // Compile returns a handle, and Text evaluates it with the page, the page count and the line.
    // Each call uses a new binder, so variables added between calls are seen.
    const int h = binder.Compile(memo);
    return binder.Text(h, {3, 7, 2});
  }
  // Returns the error message, or "no error: " and the text, so a failed comparison shows what the
  // memo gave instead of an error.
  std::string Error(const std::string& text) {
    try {
      return "no error: " + Text(text);
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
  }
  reptest::Bench bench;
  ds::TMemDataSet values;
};

TEST(BinderNames, FieldsVariablesAndPageNumbers) {
  BinderRun r;
  auto& vars = r.bench.rep.Variables();
  // A variable's value is itself an expression: a text needs its own quotes, and a quote inside it
  // is doubled, so 'O''Neil' reads O'Neil.
  vars.AddVariable("PATH", "PATH.Datapath", "'/daten'");
  vars.AddVariable("KX", "KX.Kunde", "'O''Neil'");
  vars.AddVariable("KX", "KX.Zahl", "2.5");
  // A variable may use another one, here in different case: 2.5 * 2 gives the "5" expected below.
  vars.AddVariable("KX", "KX.Doppelt", "kx.zahl * 2");
  EXPECT_EQ(r.Text("[messwerte.\"MESSWERTNR\"]-[Messwerte.Regelparameter]"), "1-10");
  EXPECT_EQ(r.Text("[path.DATAPATH]/[KX.Kunde] [KX.Doppelt]"), "/daten/O'Neil 5");
  EXPECT_EQ(r.Text("[Page#]/[TotalPages#] [Line#]"), "3/7 2");
  // The format applies to the number the whole expression yields: 10 + 0.5 becomes "10.50".
  EXPECT_EQ(r.Text("[Messwerte.\"Regelparameter\" + 0.5]", "0.00"), "10.50");
  EXPECT_EQ(r.Text("[KX.Kunde]", "0.00"), "O'Neil");  // a text stays a text

  ds::TMemDataSet times;
  times.FieldDefs().Add("Zeit", ds::ftDateTime);
  times.Open();
  times.AppendRecord({rtl::Variant::FromDateTime(rtl::EncodeDateTime(2026, 3, 4, 5, 6, 7, 0))});
  r.bench.Link(times, "Zeiten");
  // The format reaches the expression part; the plain "am " passes unchanged. Minutes are written
  // nn here, since mm is the month.
  EXPECT_EQ(r.Text("am [Zeiten.\"Zeit\"]", "dd.mm.yyyy hh:nn"), "am 04.03.2026 05:06");
}

TEST(BinderNames, ErrorsNameObjectAndExpression) {
  BinderRun r;
  auto& vars = r.bench.rep.Variables();
  vars.AddVariable("KX", "KX.Selbst", "KX.Selbst + 1");
  // A cycle over two variables, closed with different case: KX.A needs KX.B, which needs KX.a. The
  // message names KX.A, where the evaluation came round again.
  vars.AddVariable("KX", "KX.A", "KX.B");
  vars.AddVariable("KX", "KX.B", "KX.a");
  EXPECT_EQ(r.Error("x [KX.Selbst]"), "Memo 'Feld': expression [KX.Selbst]: Variable 'KX.Selbst' refers to itself");
  EXPECT_EQ(r.Error("[KX.A]"), "Memo 'Feld': expression [KX.A]: Variable 'KX.A' refers to itself");
  // rfind with position 0 can match just at the start, so this checks the prefix with memo and
  // expression and leaves the wording of the reason open.
  EXPECT_EQ(r.Error("[Messwerte.\"Fehlt\"]").rfind("Memo 'Feld': expression [Messwerte.\"Fehlt\"]: ", 0), 0u);
  EXPECT_EQ(r.Error("[Unbekannt.\"X\"]").rfind("Memo 'Feld': expression [Unbekannt.\"X\"]: ", 0), 0u);
  EXPECT_EQ(r.Error("[1 +]").rfind("Memo 'Feld': expression [1 +]: ", 0), 0u);
  // A long chain of variables ends with an error, not with the stack.
  for (int i = 0; i < 200; ++i) vars.AddVariable("K", "K.V" + std::to_string(i), "K.V" + std::to_string(i + 1) + " + 1");
  vars.AddVariable("K", "K.V200", "0");
  // K.V0 to K.V63 make 64 levels, and the next one, K.V64, is refused.
  EXPECT_EQ(r.Error("[K.V0]"), "Memo 'Feld': expression [K.V0]: Variable 'K.V64': variables nested too deeply");
  // From K.V150 the chain adds 1 fifty times down to K.V200 = 0, which stays below the limit.
  EXPECT_EQ(r.Error("[K.V150]"), "no error: 50");
}

TEST(BinderNames, CompilingReadsNoData) {
  BinderRun r;
  r.values.Close();
  report::MemoBinder binder(r.bench.rep);
  report::ReportObject memo;
  memo.Text = "[Messwerte.\"Messwertnr\"]";
  binder.Compile(memo);  // the dataset closed: compiling only asks whether the name is known
  // Compiling must not open the dataset as a side effect, yet the binder must record that the memo
  // uses it.
  EXPECT_FALSE(r.values.Active());
  EXPECT_EQ(binder.UsedDataSets().size(), 1u);
}

}  // namespace
