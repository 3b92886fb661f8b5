// ReportPreview: the modal, maximised window that shows a report's prepared
// pages in a QPrintPreviewWidget. Print (range preset to the first eight
// pages, changeable), load and save prepared files, PDF export, zoom (whole
// page first), find, an outline of the pages, page set-up (prepares again;
// off for pages loaded from a file) and a page navigator. No editing.
// The buttons' actions are public members so they can be driven directly.
#pragma once

#include <QDialog>
#include <QPrinter>
#include <memory>
#include <string>

class QAction;
class QLineEdit;
class QPrintPreviewWidget;
class QSpinBox;
class QTreeWidget;

namespace report {

class Report;

class ReportPreview : public QDialog {
  Q_OBJECT
 public:
  explicit ReportPreview(Report& report, QWidget* parent = nullptr);
  ~ReportPreview() override;

  // Opens the print dialog with the range preset; prints on OK.
  void Print();
  // The printer Print uses (tests point it at a PDF file).
  QPrinter& Printer() { return printer_; }
  // Loads prepared pages; an error box and false on failure.
  bool LoadFrom(const std::string& fileName);
  // Saves the prepared pages; an error box and false on failure (a template is never replaced).
  bool SaveTo(const std::string& fileName);
  // Writes the pages as PDF, to fileName + ".pdf" when the name has no
  // extension; an error box and false on failure.
  bool ExportTo(const std::string& fileName);
  // Shows the next page (from the current one on, wrapping) whose text holds
  // text, ignoring case; false when none does.
  bool Find(const QString& text);
  // Applies page settings to the template and prepares again; false when the
  // pages came from a file or preparing fails (error box).
  bool ApplyPageSetup();
  // Opens the page set-up dialog and applies it on OK.
  void PageSetup();
  // The page shown (1-based) and the number of pages.
  int CurrentPage() const;
  int PageCount() const;
  // Shows page (1-based, clamped).
  void ShowPage(int page);
  // The preview's page area.
  QPrintPreviewWidget* View() const { return view_; }

 protected:
  // Keeps the window state, then closes.
  void done(int result) override;

 private:
  void PaintPages(QPrinter* printer);
  void Refresh();
  void UpdatePageControls();
  void ShowError(const std::string& text);
  // Where the export dialog starts: the preview folder, with the report's
  // ExportName + ".pdf" in it when that is a plain file name.
  QString ExportStart() const;

  Report& report_;
  QPrinter previewPrinter_;
  QPrinter printer_;
  QPrintPreviewWidget* view_;
  QTreeWidget* outline_;
  QSpinBox* pageNumber_;
  QLineEdit* findEdit_;
  QAction* pageSetup_;
  QString lastFind_;
};

}  // namespace report
