// The shipped report templates: each one prepares over the data module for
// an evaluated order (head, results in the results frame's formats, one row
// per shot and per stimulus, the method's own lines) and for an order that
// has nothing yet; the method templates keep the general record unchanged.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "app/methods/print_fixture.h"
#include "report/template_xml.h"
#include "rtl/encoding.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace apptest {
namespace {

// The texts of every prepared item named name, page after page.
std::vector<std::string> RptTexts(const report::PreparedReport& prepared, const std::string& name) {
  std::vector<std::string> out;
  for (const report::PreparedPage& page : prepared.Pages) {
    for (const report::PreparedItem& item : page.Items) {
      if (item.Name != name) continue;
      std::string text;
      for (const std::string& line : item.Lines) text += (text.empty() ? "" : "\n") + line;
      out.push_back(text);
    }
  }
  return out;
}

// One template and the lines only it has: item name and expected texts.
struct RptCase {
  std::string File;
  std::string OwnItem;  // empty: the general record only
  std::vector<std::string> OwnTexts;
};

// The results frame's display formats of the order's result fields.
const std::pair<const char*, const char*> kRptResultFormats[] = {
    {"Deltas", ",0.000"}, {"DeltaXq", ",0.00"}, {"K1", ",0.0000"}, {"K2", ",0.0000"}, {"K3", ",0.0000"},
    {"S", ",0.000"},      {"Xq", ",0.00"},      {"Mue", ",0.00"},   {"Sigma", ",0.000"}, {"FTest", ",0.00"},
    {"TTest", ",0.00"},   {"Xmin", ",0.00"},    {"Xmax", ",0.00"}};

class ReportTemplates : public PrintStationTest {
 protected:
  // Prepares the installed template file for the current order; its pages.
  report::PreparedReport RptPrepare(const std::string& file) {
    InstallTemplate(file);
    previews.clear();
    EXPECT_TRUE(kx::previewreport(reports.string() + "/" + rtl::utf8ToCp1252(file)));
    EXPECT_EQ(previews.size(), 1u);
    return previews.empty() ? report::PreparedReport{} : previews[0].Pages;
  }
};

TEST_F(ReportTemplates, EachTemplatePrintsTheEvaluatedOrder) {
  const std::string object = "Br\xFC" "ckenz\xFC" "nder";  // Windows-1252, as fields hold it
  AddEvaluatedOrder("R-4711", {{"Object", rtl::Variant(object)},
                               {"Rundown_Gruppengroesse", rtl::Variant(3)},
                               {"Nygaard_AnzErfolgeFehler", rtl::Variant(2)}});
  ds::TDataSet& order = module->Auftraege;
  ASSERT_NEAR(order.FieldByName("Xq").AsFloat(), 4.8125, 1e-9);
  rtl::GlobalFormatSettings().DecimalSeparator = ',';  // as a German station sets it
  const std::string window = rtl::FloatToStr(order.FieldByName("XMin_Test").AsFloat());
  const RptCase cases[] = {
      {"Rep_Prüfung.fr3", "", {}},
      {"Prüfdokumentation1.fr3", "", {}},
      {"Rep_RunDown.fr3", "VerfahrenGruppengroesse", {"3"}},
      {"Rep_Bruceton.fr3", "StufeRegelstufe", {"-2", "-1", "0"}},
      {"Rep_Nygaard.fr3", "VerfahrenFolge", {"2"}},
      {"Rep_Langlie.fr3", "VerfahrenUntergrenze", {window}},
      {"Rep_Logit.fr3", "StufeRegelstufe", {"-2", "-1", "0"}},
  };
  for (const RptCase& c : cases) {
    SCOPED_TRACE(c.File);
    const report::PreparedReport pages = RptPrepare(c.File);
    EXPECT_EQ(RptTexts(pages, "TitelAuftrag"), std::vector<std::string>(pages.Pages.size(), "Auftrag R-4711 / 1"));
    EXPECT_EQ(RptTexts(pages, "KopfObject"), std::vector<std::string>{object});
    EXPECT_EQ(RptTexts(pages, "KopfMethode"), std::vector<std::string>{"Bruceton"});
    EXPECT_EQ(RptTexts(pages, "FussSeite").back(),
              "Seite " + std::to_string(pages.Pages.size()) + " von " + std::to_string(pages.Pages.size()));

    for (const auto& [field, format] : kRptResultFormats) {
      SCOPED_TRACE(field);
      EXPECT_EQ(RptTexts(pages, std::string("Erg") + field),
                std::vector<std::string>{rtl::FormatFloat(format, order.FieldByName(field).AsFloat())});
    }
    EXPECT_EQ(RptTexts(pages, "ErgXq"), std::vector<std::string>{"4,81"});
    EXPECT_EQ(RptTexts(pages, "ErgBewertetNach"), std::vector<std::string>{"Bruceton (Dixon-Mood)"});
    EXPECT_EQ(RptTexts(pages, "ErgBewertungzulaessig"),
              std::vector<std::string>{"0  " + order.FieldByName("BewertungzulaessigText").AsString()});

    std::vector<std::string> numbers, fired;
    for (std::size_t i = 0; i < std::size(kPrintShots); ++i) {
      numbers.push_back(std::to_string(i + 1));
      fired.push_back(std::to_string(kPrintShots[i].Fired));
    }
    EXPECT_EQ(RptTexts(pages, "SchussMesswertnr"), numbers);
    EXPECT_EQ(RptTexts(pages, "SchussZuendergebnis"), fired);

    // Bewertung: 4.5 none of 1, 4.75 two of 5, 5.0 four of 4.
    const std::vector<std::string> stimuli{rtl::FormatFloat("0.000", 4.5), rtl::FormatFloat("0.000", 4.75),
                                           rtl::FormatFloat("0.000", 5.0)};
    EXPECT_EQ(RptTexts(pages, "StimulusRegelparameter"), stimuli);
    EXPECT_EQ(RptTexts(pages, "StimulusAnzahl"), (std::vector<std::string>{"1", "5", "4"}));
    EXPECT_EQ(RptTexts(pages, "StimulusNX"), (std::vector<std::string>{"0", "2", "4"}));
    EXPECT_EQ(RptTexts(pages, "StimulusN0"), (std::vector<std::string>{"1", "3", "0"}));

    if (!c.OwnItem.empty()) {
      EXPECT_EQ(RptTexts(pages, c.OwnItem), c.OwnTexts);
    }
  }
}

// An order without shots and without evaluation: empty displays, no rows.
TEST_F(ReportTemplates, EachTemplatePrintsAnEmptyOrder) {
  AddOrder(*module, "R-LEER", "1", {{"Methode", rtl::Variant("Langlie")}});
  module->Bewertung.Close();
  module->Bewertung.Open();
  for (const std::string& file : PrintTemplateFiles()) {
    SCOPED_TRACE(file);
    const report::PreparedReport pages = RptPrepare(file);
    ASSERT_EQ(pages.Pages.size(), 1u);
    EXPECT_EQ(RptTexts(pages, "TitelAuftrag"), std::vector<std::string>{"Auftrag R-LEER / 1"});
    EXPECT_EQ(RptTexts(pages, "ErgXq"), std::vector<std::string>{""});
    EXPECT_EQ(RptTexts(pages, "ErgK1"), std::vector<std::string>{""});
    EXPECT_TRUE(RptTexts(pages, "SchussMesswertnr").empty());
    EXPECT_TRUE(RptTexts(pages, "StimulusRegelparameter").empty());
  }
}

// Every method template is the general record with bands of its own added;
// the default report of a new order is the general record itself.
TEST_F(ReportTemplates, MethodTemplatesKeepTheGeneralRecord) {
  const report::ReportTemplate general = report::LoadTemplate(Installed("Reports", "Rep_Prüfung.fr3"));
  ASSERT_GE(general.Bands.size(), 8u);
  for (const std::string& file : PrintTemplateFiles()) {
    SCOPED_TRACE(file);
    const report::ReportTemplate t = report::LoadTemplate(Installed("Reports", file));
    EXPECT_EQ(t.Page, general.Page);
    std::vector<report::Band> shared, own;
    for (const report::Band& b : t.Bands) {
      bool inGeneral = false;
      for (const report::Band& g : general.Bands) inGeneral = inGeneral || g.Name == b.Name;
      (inGeneral ? shared : own).push_back(b);
    }
    EXPECT_EQ(shared, general.Bands);
    const bool method = file.rfind("Rep_", 0) == 0 && file != "Rep_Prüfung.fr3";
    EXPECT_EQ(own.empty(), !method);
  }
}

}  // namespace
}  // namespace apptest
