// ReportPainter: draws prepared pages on any QPainter (preview, PDF writer,
// printer). Text items are drawn as the lines the measurer broke while
// preparing, never broken again, so every output shows the same lines.
// Also the PDF export and printing over it: both go page by page through
// the same drawing.
#pragma once

#include <QPainter>
#include <string>

#include "report/prepared.h"

class QPrinter;

namespace report {

class ReportPainter {
 public:
  // Draws page with the sheet's top left corner at the painter's origin, at
  // dpi device pixels per inch (the painter's device resolution).
  static void PaintPage(QPainter& painter, const PreparedPage& page, double dpi);
};

// Writes every page to a PDF file at 1,200 dpi; raises rtl::Exception
// "Cannot write '<file>'" when the file cannot be made.
void WritePdf(const PreparedReport& pages, const std::string& fileName);
// Sets the printer's page range to 1..min(8, pageCount), shown and changeable in the print dialog.
void PresetPrintRange(QPrinter& printer, int pageCount);
// Prints the pages of the printer's range (all when it has none), each on its own sheet.
void PrintPages(const PreparedReport& pages, QPrinter& printer);
// Gives the printer the paper of page (size and orientation, no margins).
void SetPrinterPage(QPrinter& printer, const PageSettings& page);

}  // namespace report
