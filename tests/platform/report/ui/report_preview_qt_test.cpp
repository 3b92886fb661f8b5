// The preview window over the sample template: how it opens, finding,
// the outline, page set-up, prepared files, PDF export and printing.
#include <QAction>
#include <QComboBox>
#include <QFileDialog>
#include <QLineEdit>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QTreeWidget>
#include <filesystem>

#include "report/prepared_xml.h"
#include "report/ui/page_setup_dialog_qt.h"
#include "report/ui/report_painter_qt.h"
#include "report/ui/report_preview_qt.h"
#include "platform/report/ui/report_ui_fixture_qt_test.h"

namespace {

using reportuitest::SampleReport;

// Drives the preview window over the sample report, with the row count choosing how many pages
// there are. Windows that block, such as the preview itself, the page set-up, file and print
// dialogs and message boxes, are answered by a handler that must be registered before the call
// that opens them. What a handler sees is kept in local variables and checked after the call
// returns. Saved files are read back through LoadPreparedReport or the poppler tools, so the
// checks cover what reached the disk.
TEST(ReportPreviewWindow, OpensMaximisedOnTheWholePageAndFindsAndOutlines) {
  SampleReport sample(60);
  bool seen = false;
  kxtest::OnModal([&seen](QDialog* dialog) {
    auto* preview = qobject_cast<report::ReportPreview*>(dialog);
    // A failing ASSERT_NE leaves only this handler, not the test; seen then stays false and the
    // check after ShowReport fails too.
    ASSERT_NE(preview, nullptr);
    seen = true;
    EXPECT_TRUE(preview->isMaximized());
    EXPECT_EQ(preview->View()->zoomMode(), QPrintPreviewWidget::FitInView);
    EXPECT_EQ(preview->View()->pageCount(), 2);
    EXPECT_EQ(preview->CurrentPage(), 1);
    EXPECT_EQ(kxtest::Child<QTreeWidget>(preview, "Outline")->topLevelItemCount(), 2);
    // The footer reads "Seite 2 von 2", so this hit shows that the search ignores case and turns
    // to the page it finds.
    EXPECT_TRUE(preview->Find(QStringLiteral("seite 2")));
    EXPECT_EQ(preview->CurrentPage(), 2);
    // A search without a hit returns false and leaves the current page alone.
    EXPECT_FALSE(preview->Find(QStringLiteral("Seite 3")));
    EXPECT_EQ(preview->CurrentPage(), 2);
    // The navigator and the zoom buttons.
    kxtest::Child<QAction>(preview, "FirstPage")->trigger();
    EXPECT_EQ(preview->CurrentPage(), 1);
    kxtest::Child<QAction>(preview, "Zoom100")->trigger();
    EXPECT_EQ(preview->View()->zoomMode(), QPrintPreviewWidget::CustomZoom);
    EXPECT_DOUBLE_EQ(preview->View()->zoomFactor(), 1.0);
    kxtest::Child<QAction>(preview, "ZoomPageWidth")->trigger();
    EXPECT_EQ(preview->View()->zoomMode(), QPrintPreviewWidget::FitToWidth);
    // Closing the window lets ShowReport return.
    preview->accept();
  });
  sample.rep().ShowReport();
  EXPECT_TRUE(seen);
}

TEST(ReportPreviewWindow, PageSetupPreparesAgainUnlessThePagesCameFromAFile) {
  SampleReport sample(60);
  reptest::ScratchDir dir;
  sample.rep().PrepareReport();
  report::ReportPreview preview(sample.rep());
  kxtest::OnModal([](QDialog* dialog) {
    auto* setup = qobject_cast<report::PageSetupDialog*>(dialog);
    ASSERT_NE(setup, nullptr);
    // Entry 1 is landscape: the checks below expect the paper turned to 297 by 210.
    kxtest::Child<QComboBox>(setup, "Orientation")->setCurrentIndex(1);
    setup->accept();
  });
  preview.PageSetup();
  // Taken after PageSetup, because accepting the dialog prepares the pages anew.
  const auto& pages = sample.rep().Prepared().Pages;
  ASSERT_FALSE(pages.empty());
  EXPECT_TRUE(pages.front().Page.Landscape);
  EXPECT_DOUBLE_EQ(pages.front().Page.PaperWidth, 297);
  EXPECT_DOUBLE_EQ(pages.front().Page.PaperHeight, 210);
  // 190 mm of height hold 30 rows on the first page, the rest on the second.
  EXPECT_EQ(reptest::Named(pages.front(), "Nr").size(), 30u);
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_EQ(preview.View()->pageCount(), 2);

  const std::string saved = (dir / "Gedruckt.fr3").string();
  ASSERT_TRUE(preview.SaveTo(saved));
  // With the prepared pages cleared, the page count checked next can only come from the file.
  sample.rep().ClearPrepared();
  ASSERT_TRUE(preview.LoadFrom(saved));
  EXPECT_EQ(preview.PageCount(), 2);
  EXPECT_FALSE(kxtest::Child<QAction>(&preview, "PageSetupButton")->isEnabled());
  // Pages loaded from a file are not prepared again, so the button is disabled and a direct call
  // is refused as well.
  EXPECT_FALSE(preview.ApplyPageSetup());
  EXPECT_EQ(sample.rep().Prepared(), report::LoadPreparedReport(saved));
}

TEST(ReportPreviewWindow, SaveAndLoadFailuresShowTheErrorAndChangeNothing) {
  SampleReport sample(60);
  reptest::ScratchDir dir;
  const auto tpl = dir / "Rep_Test.fr3";
  // The test tries to overwrite a template, so it works on a scratch copy and leaves the fixture
  // file out of it.
  std::filesystem::copy_file(reptest::Fixture("Rep_Test.fr3"), tpl);
  const std::string before = reportuitest::FileBytes(tpl);
  sample.rep().PrepareReport();
  report::ReportPreview preview(sample.rep());

  std::string text;
  // One call answers one message box, so the failing load further down registers its own answer.
  reportuitest::AnswerBox(QMessageBox::Ok, &text);
  EXPECT_FALSE(preview.SaveTo(tpl.string()));
  EXPECT_EQ(text, "File '" + tpl.string() + "' is a report template and is not replaced");
  EXPECT_EQ(reportuitest::FileBytes(tpl), before);

  // A template is not a prepared report either: the pages shown stay.
  reportuitest::AnswerBox(QMessageBox::Ok, &text);
  EXPECT_FALSE(preview.LoadFrom(tpl.string()));
  EXPECT_NE(text.find("Rep_Test.fr3:"), std::string::npos) << text;
  EXPECT_EQ(preview.PageCount(), 2);
  // The failed load must not count as showing pages from a file, which would disable this button.
  EXPECT_TRUE(kxtest::Child<QAction>(&preview, "PageSetupButton")->isEnabled());
}

TEST(ReportPreviewPdf, HoldsThePagesAndTheirTexts) {
  SampleReport sample(60);
  reptest::ScratchDir dir;
  sample.rep().PrepareReport();
  report::ReportPreview preview(sample.rep());
  const std::string pdf = (dir / "Bericht.pdf").string();
  ASSERT_TRUE(preview.ExportTo(pdf));
  EXPECT_EQ(reportuitest::PdfPages(pdf), 2);
  const std::string text = reportuitest::RunTool("pdftotext -layout '" + pdf + "' -");
  // pdftotext ends each page with a form feed, so the first one separates page 1 from the rest.
  const std::size_t feed = text.find('\f');
  ASSERT_NE(feed, std::string::npos);
  const std::string first = text.substr(0, feed), second = text.substr(feed);
  EXPECT_NE(first.find("Prüfauftrag 4711"), std::string::npos) << first;
  EXPECT_NE(first.find("/daten"), std::string::npos);
  EXPECT_NE(first.find("10.000"), std::string::npos);
  EXPECT_NE(first.find("Seite 1 von 2"), std::string::npos);
  EXPECT_NE(second.find("Seite 2 von 2"), std::string::npos) << second;
  EXPECT_NE(second.find("Ende der Messwerte"), std::string::npos);
  // The report hook writes the same file.
  const std::string again = (dir / "Hook.pdf").string();
  sample.rep().ExportPdf(again);
  EXPECT_EQ(reportuitest::PdfPages(again), 2);
}

TEST(ReportPreviewPdf, ExportOffersTheReportsNameAndAddsTheExtension) {
  SampleReport sample(3);
  reptest::ScratchDir dir;
  sample.rep().PrepareReport();
  // The parent of dir / "x" is the scratch folder itself.
  sample.rep().PreviewFolder = (dir / "x").parent_path().string();
  // In the first row the name A-1001 is offered as A-1001.pdf, and the typed A-1002 is written as
  // A-1002.pdf. In the last row ".v2" already counts as an extension, so nothing is added.
  const struct {
    const char* exportName;
    const char* offered;  // the name in the dialog's entry
    const char* typed;
    const char* written;
  } cases[] = {
      {"A-1001", "A-1001.pdf", "A-1002", "A-1002.pdf"},
      {"", "", "B-7.pdf", "B-7.pdf"},
      {"../A-1001", "", "C.v2", "C.v2"},  // no plain name: nothing offered; an extension is kept
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.exportName);
    sample.rep().ExportName = c.exportName;
    report::ReportPreview preview(sample.rep());
    bool seen = false;
    kxtest::OnModal([&](QDialog* d) {
      auto* dialog = qobject_cast<QFileDialog*>(d);
      ASSERT_NE(dialog, nullptr);
      // This is the object name of the name entry inside Qt's own file dialog.
      auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
      ASSERT_NE(edit, nullptr);
      seen = true;
      EXPECT_EQ(edit->text(), QString::fromLatin1(c.offered));
      // A full path is entered, so the file lands in the scratch folder whatever was offered.
      edit->setText(QString::fromStdString((dir / c.typed).string()));
      d->accept();
    });
    kxtest::Child<QAction>(&preview, "ExportButton")->trigger();
    EXPECT_TRUE(seen);
    EXPECT_EQ(reportuitest::PdfPages((dir / c.written).string()), 1);
  }
  // The extension is added before anything is written, so no file appears under the bare name.
  EXPECT_FALSE(std::filesystem::exists(dir / "A-1002"));
}

TEST(ReportPreviewPdf, UnwritableFileGivesAnError) {
  SampleReport sample(3);
  sample.rep().PrepareReport();
  report::ReportPreview preview(sample.rep());
  std::string text;
  reportuitest::AnswerBox(QMessageBox::Ok, &text);
  // The folder does not exist, so the file cannot be opened; the export reports this in a message
  // box and returns false.
  EXPECT_FALSE(preview.ExportTo("/nonexistent-folder/x.pdf"));
  EXPECT_EQ(text, "Cannot write '/nonexistent-folder/x.pdf'");
}

TEST(ReportPreviewPrint, RangePresetToTheFirstEightPagesAndChangeable) {
  SampleReport sample(600);
  reptest::ScratchDir dir;
  sample.rep().PrepareReport();
  report::ReportPreview preview(sample.rep());
  // An ASSERT, because the ranges below, 1 to 8 and 9 to 12, only make sense with twelve pages.
  ASSERT_EQ(preview.PageCount(), 12);
  const std::string pdf = (dir / "Druck.pdf").string();
  // Printing into a PDF file needs no real printer and lets the printed pages be counted.
  preview.Printer().setOutputFormat(QPrinter::PdfFormat);
  preview.Printer().setOutputFileName(QString::fromStdString(pdf));
  // The range is copied out while the dialog is open and compared once Print has returned.
  int shownFrom = 0, shownTo = 0;
  kxtest::OnModal([&](QDialog* dialog) {
    auto* print = qobject_cast<QPrintDialog*>(dialog);
    ASSERT_NE(print, nullptr);
    shownFrom = print->fromPage();
    shownTo = print->toPage();
    EXPECT_EQ(print->printRange(), QAbstractPrintDialog::PageRange);
    // Accepted without a change, so the preset range is what gets printed.
    print->accept();
  });
  preview.Print();
  EXPECT_EQ(shownFrom, 1);
  EXPECT_EQ(shownTo, 8);
  EXPECT_EQ(reportuitest::PdfPages(pdf), 8);

  // Another range is printed as chosen; a short report presets all its pages.
  report::PreparedReport pages = sample.rep().Prepared();
  QPrinter printer(QPrinter::HighResolution);
  printer.setOutputFormat(QPrinter::PdfFormat);
  printer.setOutputFileName(QString::fromStdString((dir / "Rest.pdf").string()));
  printer.setPrintRange(QPrinter::PageRange);
  // Both ends are included: 9 to 12 makes four pages. PrintPages keeps to the range set on the
  // printer and applies no preset of its own.
  printer.setFromTo(9, 12);
  report::PrintPages(pages, printer);
  EXPECT_EQ(reportuitest::PdfPages((dir / "Rest.pdf").string()), 4);
  // The preset replaces the 9 to 12 set before and ends at the last page when there are fewer than
  // eight.
  report::PresetPrintRange(printer, 2);
  EXPECT_EQ(printer.fromPage(), 1);
  EXPECT_EQ(printer.toPage(), 2);
}

}  // namespace
