// The print script's choice of template: the order's Report, else
// "Rep_" + Methode, else "Rep_Prüfung", each only as a plain name whose file
// is in the report folder; none gives a message and false. The template
// chosen is the one the recording ReportUi was asked to preview.
#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "app/methods/print_fixture.h"
#include "rtl/encoding.h"

namespace apptest {
namespace {

struct PrintChoiceCase {
  const char* Name;
  std::optional<std::string> Report;  // nullopt: the field stays null
  std::string Methode;
  std::vector<std::string> Present;  // templates in the report folder
  std::string Chosen;                // file previewed; empty: none
};

const std::vector<std::string> kPrintAll{"Prüfdokumentation1.fr3", "Rep_Bruceton.fr3", "Rep_Logit.fr3",
                                         "Rep_Prüfung.fr3"};

class PrintScript : public PrintStationTest {};

TEST_F(PrintScript, ErgebnisChoosesTheFirstPlainTemplateThatExists) {
  // A template one folder down, reachable by a path but not by a plain name.
  std::filesystem::create_directories(reports / "Unter");
  std::filesystem::copy_file(Installed("Reports", "Rep_Logit.fr3"), reports / "Unter" / "Rep_Logit.fr3");
  const PrintChoiceCase cases[] = {
      {"the order's report", "Prüfdokumentation1", "Bruceton", kPrintAll, "Prüfdokumentation1.fr3"},
      {"another method's report", "Rep_Logit", "Bruceton", kPrintAll, "Rep_Logit.fr3"},
      {"with its extension", "Rep_Logit.fr3", "Bruceton", kPrintAll, "Rep_Logit.fr3"},
      {"letter case differs", "rep_logit", "Bruceton", kPrintAll, "Rep_Logit.fr3"},
      {"report empty", "", "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"report null", std::nullopt, "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"report names no file", "Fehlt", "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"report goes up", "../Reports/Rep_Logit", "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"report goes down", "Unter/Rep_Logit", "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"report with a backslash", "Unter\\Rep_Logit", "Bruceton", kPrintAll, "Rep_Bruceton.fr3"},
      {"no method template", "Fehlt", "Nygaard", kPrintAll, "Rep_Prüfung.fr3"},
      {"method not plain", "", "../Reports/Rep_Logit", kPrintAll, "Rep_Prüfung.fr3"},
      {"method empty", "", "", kPrintAll, "Rep_Prüfung.fr3"},
      {"only the general record", "Prüfdokumentation1", "Bruceton", {"Rep_Prüfung.fr3"}, "Rep_Prüfung.fr3"},
      {"nothing there", "Prüfdokumentation1", "Bruceton", {}, ""},
      {"only templates of other names", "", "Bruceton", {"Rep_Logit.fr3"}, ""},
  };
  int order = 0;
  for (const PrintChoiceCase& c : cases) {
    SCOPED_TRACE(c.Name);
    for (const std::string& file : kPrintAll) std::filesystem::remove(reports / file);
    for (const std::string& file : c.Present) InstallTemplate(file);
    std::vector<std::pair<std::string, rtl::Variant>> fields{{"Methode", rtl::Variant(c.Methode)}};
    if (c.Report) fields.emplace_back("Report", rtl::Variant(rtl::utf8ToCp1252(*c.Report)));
    AddOrder(*module, "P" + std::to_string(++order), "1", fields);
    previews.clear();
    ui->lines.clear();

    const bool printed = RunPrintScript();

    if (c.Chosen.empty()) {
      EXPECT_FALSE(printed);
      EXPECT_TRUE(previews.empty());
      ASSERT_EQ(ui->lines.size(), 1u);
      EXPECT_EQ(ui->lines[0], "error: Keine Druckvorlage gefunden (" + rtl::utf8ToCp1252(c.Report.value_or("")) +
                                  ", Rep_" + c.Methode + ", Rep_Pr\xFC" "fung) in " + reports.string());
    } else {
      EXPECT_TRUE(printed);
      EXPECT_TRUE(ui->lines.empty()) << ui->lines.front();
      ASSERT_EQ(previews.size(), 1u);
      EXPECT_EQ(std::filesystem::path(previews[0].FileName).parent_path(), reports);
      EXPECT_EQ(std::filesystem::path(previews[0].FileName).filename().string(), c.Chosen);
    }
  }
}

// The preview shows the current order: its number in the page header.
TEST_F(PrintScript, ErgebnisPrintsTheCurrentOrder) {
  InstallTemplate("Rep_Bruceton.fr3");
  AddEvaluatedOrder("P-ALT");
  AddEvaluatedOrder("P-NEU");
  ASSERT_TRUE(RunPrintScript());
  ASSERT_EQ(previews.size(), 1u);
  ASSERT_FALSE(previews[0].Pages.Pages.empty());
  std::string header;
  for (const report::PreparedItem& item : previews[0].Pages.Pages[0].Items)
    if (item.Name == "TitelAuftrag" && !item.Lines.empty()) header = item.Lines[0];
  EXPECT_EQ(header, "Auftrag P-NEU / 1");
}

}  // namespace
}  // namespace apptest
