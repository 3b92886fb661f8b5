// Report as programs use it: loading and clearing, the dataset list and its
// free notifications, prepared files (a template is never replaced), and the
// windows reached through the state object.
#include <gtest/gtest.h>

#include "report/prepared_xml.h"
#include "report/report_state.h"
#include "report/template_xml.h"
#include "report_test_support.h"
#include "rtl/exceptions.h"

namespace {

// Writes every window call into one string, in call order and with its argument, so a single
// comparison checks which windows were reached, in what sequence and with what data.
class ReportFakeUi : public report::ReportUi {
 public:
  void Preview(report::Report& r) override { log += "preview " + std::to_string(r.Prepared().Pages.size()) + ";"; }
  void Design(report::Report& r) override { log += "design " + r.FileName() + ";"; }
  void ExportPdf(report::Report&, const std::string& f) override { log += "pdf " + f + ";"; }
  std::string log;
};

TEST(ReportObject, LoadClearAndWindows) {
  reptest::Bench b;
  auto ui = std::make_unique<ReportFakeUi>();
  // The reference is taken before the move, since the pointer is empty once SetUi has it. It is
  // not used again after ResetState at the end of the test.
  ReportFakeUi& fake = *ui;
  report::State().SetUi(std::move(ui));
  ds::TMemDataSet orders, values;
  reptest::FillAuftraege(orders);
  reptest::FillMesswerte(values, 60);
  b.Link(orders, "Auftraege");
  b.Link(values, "Messwerte");

  // A missing file makes the load return false rather than throw, and the report keeps its empty
  // file name.
  EXPECT_FALSE(b.rep.LoadFromFile("/nonexistent/Rep_Test.fr3"));
  EXPECT_TRUE(b.rep.FileName().empty());
  ASSERT_TRUE(b.rep.LoadFromFile(reptest::Fixture("Rep_Test.fr3")));
  EXPECT_EQ(b.rep.FileName(), reptest::Fixture("Rep_Test.fr3").string());
  // No PrepareReport call comes first, so ShowReport has to fill the pages itself: the 60 measured
  // rows give the two pages logged as "preview 2".
  b.rep.ShowReport();
  b.rep.DesignReport();
  b.rep.ExportPdf("/tmp/x.pdf");
  EXPECT_EQ(fake.log, "preview 2;design " + b.rep.FileName() + ";pdf /tmp/x.pdf;");

  b.rep.Clear();
  EXPECT_EQ(b.rep.Template(), report::ReportTemplate{});
  EXPECT_TRUE(b.rep.FileName().empty());
  EXPECT_TRUE(b.rep.Prepared().Pages.empty());
  EXPECT_EQ(b.rep.DataSets().size(), 2u);  // the datasets stay known
  b.rep.PrepareReport();                   // an empty report: one empty page
  ASSERT_EQ(b.rep.Prepared().Pages.size(), 1u);
  EXPECT_TRUE(b.rep.Prepared().Pages[0].Items.empty());

  // The reset drops the fake windows, so the same ExportPdf call that was logged above now throws.
  report::ResetState();
  EXPECT_THROW(b.rep.ExportPdf("/tmp/x.pdf"), rtl::Exception);  // headless
}

TEST(ReportObject, FreedDatasetsLeaveTheLists) {
  reptest::Bench b;
  auto values = std::make_unique<ds::TMemDataSet>();
  reptest::FillMesswerte(*values, 1);
  // Two report datasets over one source, so that freeing one of them can be told apart from losing
  // the source.
  auto& kept = b.Link(*values, "Messwerte");
  auto& freed = b.Link(*values, "Zweiter");
  EXPECT_EQ(b.rep.FindDataSet("zweiter"), &freed);
  // Freeing through the owner destroys the report dataset, and the report must drop it from its
  // list by itself. The reference freed dangles from here on and is not touched again.
  EXPECT_TRUE(b.owner.FreeComponent(&freed));
  EXPECT_EQ(b.rep.FindDataSet("Zweiter"), nullptr);
  EXPECT_EQ(b.rep.DataSets(), std::vector<report::ReportDataSet*>{&kept});
  // Destroying the source is the other case: the report dataset stays in the list under its name,
  // and only its pointer to the source becomes null.
  values.reset();
  EXPECT_EQ(kept.DataSet(), nullptr);
  EXPECT_EQ(b.rep.FindDataSet("Messwerte"), &kept);
  // The band names a report dataset that is still listed but has no source any more. Preparing
  // reports this as "not found", the band's name included.
  b.rep.Template().Bands.push_back({report::BandKind::MasterData, "Daten", 5, false, false, "Messwerte", "", {}});
  try {
    b.rep.PrepareReport();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Band 'Daten': dataset 'Messwerte' not found");
  }
}

TEST(ReportObject, PreparedFilesNeverReplaceATemplate) {
  reptest::Bench b;
  reptest::ScratchDir dir;
  ds::TMemDataSet orders, values;
  reptest::FillAuftraege(orders);
  reptest::FillMesswerte(values, 3);
  b.Link(orders, "Auftraege");
  b.Link(values, "Messwerte");
  ASSERT_TRUE(b.rep.LoadFromFile(reptest::Fixture("Rep_Test.fr3")));
  b.rep.SaveToFile(dir / "Rep_Test.fr3");
  b.rep.PrepareReport();
  // A copy, because Clear empties the prepared pages before they are compared with the reloaded
  // ones.
  const auto pages = b.rep.Prepared();
  const std::string tpl = (dir / "Rep_Test.fr3").string();
  try {
    b.rep.SavePreparedReport(tpl);
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "File '" + tpl + "' is a report template and is not replaced");
  }
  // The refusal must come before anything is written: the template on disk still loads and equals
  // the one in memory.
  EXPECT_EQ(report::LoadTemplate(tpl), b.rep.Template());

  b.rep.SavePreparedReport(dir / "Seiten.fr3");
  b.rep.SavePreparedReport(dir / "Seiten.fr3");  // a prepared file may be replaced
  b.rep.Clear();
  EXPECT_FALSE(b.rep.LoadPreparedReport(dir / "Fehlt.fr3"));
  EXPECT_FALSE(b.rep.PreparedFromFile());
  ASSERT_TRUE(b.rep.LoadPreparedReport(dir / "Seiten.fr3"));
  EXPECT_TRUE(b.rep.PreparedFromFile());
  EXPECT_EQ(b.rep.Prepared(), pages);
  // A missing file returns false, but an existing file of the wrong kind throws. In both cases the
  // pages held so far must survive.
  EXPECT_THROW(b.rep.LoadPreparedReport(tpl), rtl::Exception);
  EXPECT_EQ(b.rep.Prepared(), pages);  // a refused file changes nothing
}

TEST(ReportObject, VariableListKeepsCategoriesTogether) {
  report::ReportVariables v;
  v.AddVariable("PATH", "PATH.A", "1");
  v.AddVariable("KX", "KX.B", "2");
  v.AddVariable("PATH", "PATH.C", "3");
  // A leading blank marks a category entry. This call finds the " KX" entry that AddVariable made,
  // so no second one appears; the next call finds "KX.B" regardless of case and keeps its stored
  // spelling.
  v.SetVariable(" KX", "");
  v.SetVariable("kx.b", "4");
  std::vector<std::string> names;
  for (const auto& i : v.Items()) names.push_back(i.Name + "=" + i.Value);
  // PATH.C was added after KX.B but goes to the end of its own category, index 2, which pushes "
  // KX" to index 3.
  EXPECT_EQ(names, (std::vector<std::string>{" PATH=", "PATH.A=1", "PATH.C=3", " KX=", "KX.B=4"}));
  EXPECT_TRUE(v.IsCategory(3));
  EXPECT_EQ(v.IndexOf("path.c"), 2);
  EXPECT_EQ(v.IndexOf("D"), -1);
}

}  // namespace
