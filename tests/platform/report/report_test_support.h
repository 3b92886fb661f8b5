// Shared pieces of the report tests: the fixture folder, a scratch folder,
// the sample datasets (orders, measured values) and a report wired to them,
// and look-ups of prepared items.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "report/prepared.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "report/report_state.h"
#include "rtl/rtl_state.h"

namespace reptest {

// A fixture file of tests/platform/report/fixtures.
inline std::filesystem::path Fixture(const std::string& name) { return std::filesystem::path(REPORT_FIXTURES) / name; }

// A private scratch folder, removed at the end.
class ScratchDir {
 public:
  ScratchDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "report-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ec;
    std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  std::filesystem::path operator/(const std::string& name) const { return path_ / name; }

 private:
  std::filesystem::path path_;
};

// Messwerte: Messwertnr 1..rows, Regelparameter 10, 10.25, 10.5, ...
inline void FillMesswerte(ds::TMemDataSet& d, int rows) {
  d.SetName("Messwerte");
  d.FieldDefs().Add("Messwertnr", ds::ftInteger);
  d.FieldDefs().Add("Regelparameter", ds::ftFloat);
  d.Open();
  for (int i = 1; i <= rows; ++i) d.AppendRecord({rtl::Variant(i), rtl::Variant(10 + (i - 1) * 0.25)});
  d.First();
}

// Auftraege: one order, 4711.
inline void FillAuftraege(ds::TMemDataSet& d) {
  d.SetName("Auftraege");
  d.FieldDefs().Add("Auftragsnr", ds::ftInteger);
  d.Open();
  d.AppendRecord({rtl::Variant(4711)});
  d.First();
}

// A report with the report datasets "Auftraege" and "Messwerte" and the
// state of the report layer and the run-time library reset.
struct Bench {
  Bench() {
    report::ResetState();
    rtl::ResetState();
  }
  ~Bench() {
    report::ResetState();
    rtl::ResetState();
  }
  report::ReportDataSet& Link(ds::TDataSet& d, const std::string& userName) {
    auto& r = static_cast<report::ReportDataSet&>(owner.Adopt(std::make_unique<report::ReportDataSet>()));
    r.SetDataSet(&d);
    r.UserName = userName;
    rep.AddDataSet(&r);
    return r;
  }
  ds::TComponent owner;
  report::Report rep;
};

// The items of a page named name, in drawing order.
inline std::vector<const report::PreparedItem*> Named(const report::PreparedPage& page, const std::string& name) {
  std::vector<const report::PreparedItem*> out;
  for (const auto& it : page.Items)
    if (it.Name == name) out.push_back(&it);
  return out;
}

// The joined lines of a text item.
inline std::string TextOf(const report::PreparedItem& it) {
  std::string s;
  for (const auto& l : it.Lines) s += (s.empty() ? "" : "\n") + l;
  return s;
}

}  // namespace reptest
