// Frame of the report window tests: the sample template over live memory
// datasets with the Qt windows and measurer installed, a scratch folder,
// and the poppler tools that read back written PDF files.
#pragma once

#include <gtest/gtest.h>

#include <QAbstractButton>
#include <QMessageBox>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "kxlib/support/qt_fixture_qt_test.h"
#include "platform/report/report_test_support.h"
#include "report/ui/report_ui_qt.h"

namespace reportuitest {

// The sample template Rep_Test.fr3 over `rows` measured values, Qt windows installed.
struct SampleReport {
  explicit SampleReport(int rows) {
    report::InstallQtReportUi();
    reptest::FillAuftraege(orders);
    reptest::FillMesswerte(values, rows);
    bench.Link(orders, "Auftraege");
    bench.Link(values, "Messwerte");
    EXPECT_TRUE(bench.rep.LoadFromFile(reptest::Fixture("Rep_Test.fr3")));
  }
  report::Report& rep() { return bench.rep; }
  reptest::Bench bench;
  ds::TMemDataSet orders, values;
};

// The standard output of a shell command.
inline std::string RunTool(const std::string& command) {
  std::string out;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return out;
  char buffer[4096];
  std::size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, n);
  pclose(pipe);
  return out;
}

// A file's bytes; empty when it cannot be read.
inline std::string FileBytes(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The page count pdfinfo reports; -1 when it reports none.
inline int PdfPages(const std::string& file) {
  const std::string info = RunTool("pdfinfo '" + file + "' 2>/dev/null");
  const std::size_t at = info.find("Pages:");
  return at == std::string::npos ? -1 : std::stoi(info.substr(at + 6));
}

// Answers the next message box with button (or, when it has no such button,
// its only one), keeping its text in *text.
inline void AnswerBox(QMessageBox::StandardButton button, std::string* text, QDialog* skip = nullptr) {
  kxtest::OnModal(
      [button, text](QDialog* dialog) {
        auto* box = qobject_cast<QMessageBox*>(dialog);
        ASSERT_NE(box, nullptr);
        if (text != nullptr) *text = box->text().toStdString();
        QAbstractButton* answer = box->button(button);
        if (answer == nullptr) answer = box->buttons().value(0);
        ASSERT_NE(answer, nullptr);
        answer->click();
      },
      skip);
}

}  // namespace reportuitest
