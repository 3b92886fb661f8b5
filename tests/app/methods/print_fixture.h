// Test frame of the print script and the shipped report templates: a station
// with the data module hosted for scripts, one order of the Bruceton fixture
// (start 5, step 0.25, ten shots) evaluated by its shipped script, and a
// ReportUi that records what it would preview instead of showing it.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "app/methods/shipped_scripts_fixture.h"
#include "kxlib/report/kxlib_fr4.h"
#include "report/prepared.h"
#include "report/report.h"
#include "report/report_state.h"
#include "report/report_ui.h"

namespace apptest {

// One preview: the template file (as opened) and the prepared pages.
struct PrintPreview {
  std::string FileName;
  report::PreparedReport Pages;
};

// Records every preview; shows nothing.
class PrintRecordingUi : public report::ReportUi {
 public:
  explicit PrintRecordingUi(std::vector<PrintPreview>& previews) : previews_(previews) {}
  void Preview(report::Report& r) override { previews_.push_back({r.FileName(), r.Prepared()}); }
  void Design(report::Report&) override {}
  void ExportPdf(report::Report&, const std::string&) override {}

 private:
  std::vector<PrintPreview>& previews_;
};

// The shipped templates, as named on disk (UTF-8).
inline const std::vector<std::string>& PrintTemplateFiles() {
  static const std::vector<std::string> files{"Rep_Prüfung.fr3", "Prüfdokumentation1.fr3", "Rep_RunDown.fr3",
                                              "Rep_Bruceton.fr3", "Rep_Nygaard.fr3",       "Rep_Langlie.fr3",
                                              "Rep_Logit.fr3"};
  return files;
}

// The Bruceton fixture's levels and outcomes (Xq 4.8125).
struct PrintShot {
  int Level;
  int Fired;
};
inline constexpr PrintShot kPrintShots[] = {{0, 1}, {-1, 0}, {0, 1}, {-1, 1}, {-2, 0},
                                            {-1, 0}, {0, 1}, {-1, 0}, {0, 1}, {-1, 1}};

class PrintStationTest : public ShippedScriptsTest {
 protected:
  void SetUp() override {
    report::ResetState();
    report::State().SetUi(std::make_unique<PrintRecordingUi>(previews));
    StartWithScripts({"Drucken.psc", "Bewertung_Bruceton.psc"});
    reports = kx::State().Path.Reportspath;
    std::filesystem::create_directories(reports);
  }
  void TearDown() override {
    host.reset();
    kx::State().KxFr4.reset();
    report::ResetState();
    ShippedScriptsTest::TearDown();
  }

  // Copies a shipped template into the report folder.
  void InstallTemplate(const std::string& file) const {
    std::filesystem::copy_file(Installed("Reports", file), reports / file,
                               std::filesystem::copy_options::overwrite_existing);
  }

  // Adds the Bruceton fixture order (fields: further order fields) with its
  // ten shots and evaluates it with the shipped script.
  void AddEvaluatedOrder(const std::string& nr,
                         const std::vector<std::pair<std::string, rtl::Variant>>& fields = {}) {
    std::vector<std::pair<std::string, rtl::Variant>> all{{"Methode", rtl::Variant("Bruceton")},
                                                          {"Berechnung", rtl::Variant("Bruceton")},
                                                          {"Startwert", rtl::Variant(5.0)},
                                                          {"Schrittweite", rtl::Variant(0.25)},
                                                          {"AnzahlPrueflinge", rtl::Variant(10)}};
    all.insert(all.end(), fields.begin(), fields.end());
    AddOrder(*module, nr, "1", all);
    int shot = 0;
    for (const PrintShot& s : kPrintShots) AddShot(*module, ++shot, 5 + s.Level * 0.25, s.Fired, s.Level);
    const script::Value result = host->CallScriptRoutine((scripts / "Bewertung_Bruceton.psc").string(), "Bewerten");
    ASSERT_TRUE(result.RawBool());
  }

  // Runs the print script's Ergebnis; its result.
  bool RunPrintScript() {
    const script::Value result = host->CallScriptRoutine((scripts / "Drucken.psc").string(), "Ergebnis");
    EXPECT_EQ(result.Kind(), script::ValueKind::Boolean);
    return result.Kind() == script::ValueKind::Boolean && result.RawBool();
  }

  std::filesystem::path reports;
  std::vector<PrintPreview> previews;
};

}  // namespace apptest
