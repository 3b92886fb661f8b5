// Drawing prepared pages: the PDF shows exactly the lines the Qt measurer
// broke while preparing; every chart kind and both picture cases draw.
#include <QBuffer>
#include <QImage>

#include "platform/report/ui/report_ui_fixture_qt_test.h"
#include "report/ui/report_painter_qt.h"
#include "report/ui/text_measurer_qt.h"

namespace {

// Checks text measuring and page drawing. Widths are compared with each other, not with fixed
// numbers, so the checks rest on ratios between texts and fonts. Drawing is checked on its output:
// WritePdf writes a file that the poppler tools read back, once for pages a report prepared and
// once for a page built by hand. The last test also paints that page into an image and looks at
// single pixels.
TEST(ReportQtMeasurer, ArialIsLiberationSansAndWidthsFollowTheGlyphs) {
  report::QtTextMeasurer m;
  report::FontSpec arial;
  report::FontSpec liberation;
  liberation.Name = "Liberation Sans";
  EXPECT_DOUBLE_EQ(m.TextWidth("Prüfauftrag", arial), m.TextWidth("Prüfauftrag", liberation));
  EXPECT_GT(m.TextWidth("MMMM", arial), 2 * m.TextWidth("iiii", arial));
  // 10 pt is 3.53 mm; a line holds the font's ascent, descent and leading.
  EXPECT_GT(m.LineHeight(arial), 3.5);
  EXPECT_LT(m.LineHeight(arial), 5.0);
  report::FontSpec big = arial;
  big.Size = 20;
  EXPECT_NEAR(m.TextWidth("Seite", big), 2 * m.TextWidth("Seite", arial), 0.05);
}

TEST(ReportPdf, ShowsTheLinesBrokenWhilePreparing) {
  reportuitest::SampleReport sample(1);
  reptest::ScratchDir dir;
  report::ReportTemplate& tpl = sample.rep().Template();
  report::ReportObject& title = tpl.Bands.front().Objects.front();
  // The sentence is far too long for a width of 60, so it has to break; both the object and its
  // band may stretch to hold the extra lines.
  title.Text = "Die Zuendpillen der Charge [Auftraege.\"Auftragsnr\"] wurden nach der Vorschrift geprueft und freigegeben";
  title.Width = 60;
  title.Stretch = true;
  tpl.Bands.front().Stretch = true;
  sample.rep().PrepareReport();
  const auto items = reptest::Named(sample.rep().Prepared().Pages.at(0), "Auftrag");
  ASSERT_EQ(items.size(), 1u);
  const std::vector<std::string>& lines = items[0]->Lines;
  ASSERT_GE(lines.size(), 3u);
  const std::string pdf = (dir / "Umbruch.pdf").string();
  report::WritePdf(sample.rep().Prepared(), pdf);
  // The added newline lets the first line of the output match the same newline-text-newline
  // pattern as the later ones.
  const std::string text = "\n" + reportuitest::RunTool("pdftotext -layout '" + pdf + "' -");
  std::size_t at = 0;
  for (const std::string& line : lines) {
    // Each prepared line stands on a line of its own, in order.
    const std::size_t found = text.find("\n" + rtl::cp1252ToUtf8(line) + "\n", at);
    ASSERT_NE(found, std::string::npos) << line << "\n" << text;
    // This lands on or before the newline that ends the match, which can then open the next one. A
    // five-letter line found at 0 gives 6, the index of its closing newline.
    at = found + line.size() + 1;
  }
}

TEST(ReportPdf, DrawsEveryChartKindAndPictures) {
  report::PreparedReport rep;
  report::PreparedPage& page = rep.Pages.emplace_back();
  const report::SeriesKind kinds[] = {report::SeriesKind::Line,          report::SeriesKind::Bar,
                                      report::SeriesKind::HorizontalBar, report::SeriesKind::Area,
                                      report::SeriesKind::Point,         report::SeriesKind::Pie,
                                      report::SeriesKind::FastLine,      report::SeriesKind::HorizontalLine,
                                      report::SeriesKind::HorizontalArea};
  double top = 10;
  for (report::SeriesKind kind : kinds) {
    report::PreparedItem chart;
    chart.Kind = report::ItemKind::Chart;
    chart.Left = 10;
    chart.Top = top;
    chart.Width = 90;
    chart.Height = 28;
    chart.Title = "Diagramm " + std::string(report::SeriesKindName(kind));
    chart.Series.push_back({kind, "Werte", 0xFF0000, {{"a", 1}, {"b", 3}, {"c", 2}}});
    page.Items.push_back(chart);
    // Nine charts of height 28 at steps of 30 start at 10 to 250, so the last ends at 278, inside
    // the 297 mm of the sheet painted below.
    top += 30;
  }
  // A damaged picture draws its empty frame; a good one its pixels.
  report::PreparedItem broken;
  broken.Kind = report::ItemKind::Image;
  broken.Left = 120;
  broken.Top = 10;
  broken.Width = broken.Height = 20;
  broken.ImageData = "\x89PNG not really";
  page.Items.push_back(broken);
  QImage red(8, 8, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer buffer(&png);
  buffer.open(QIODevice::WriteOnly);
  red.save(&buffer, "PNG");
  report::PreparedItem good = broken;
  good.Top = 40;
  // The length is passed along because PNG data contains zero bytes, which would end a plain C
  // string.
  good.ImageData.assign(png.constData(), static_cast<std::size_t>(png.size()));
  page.Items.push_back(good);

  reptest::ScratchDir dir;
  const std::string pdf = (dir / "Diagramme.pdf").string();
  report::WritePdf(rep, pdf);
  EXPECT_EQ(reportuitest::PdfPages(pdf), 1);
  const std::string text = reportuitest::RunTool("pdftotext '" + pdf + "' -");
  for (report::SeriesKind kind : kinds)
    EXPECT_NE(text.find("Diagramm " + std::string(report::SeriesKindName(kind))), std::string::npos) << text;

  // At 254 dpi a millimetre is ten pixels.
  QImage sheet(2100, 2970, QImage::Format_RGB32);
  sheet.fill(Qt::white);
  {
    // The inner block ends the painter before the pixels are read.
    QPainter painter(&sheet);
    report::ReportPainter::PaintPage(painter, page, 254);
  }
  // Pixel 1200, 200 is 120 mm across and 20 mm down: the left edge of the broken picture, halfway
  // down its 10 to 30 mm.
  EXPECT_LT(qGray(sheet.pixel(1200, 200)), 128);  // the frame's left edge
  EXPECT_EQ(sheet.pixel(1300, 200), qRgb(255, 255, 255));
  // 130 mm across and 50 mm down is the middle of the good picture, which spans 120 to 140 and 40
  // to 60 mm.
  EXPECT_EQ(sheet.pixel(1300, 500), qRgb(255, 0, 0));
}

}  // namespace
