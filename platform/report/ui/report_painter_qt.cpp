// Drawing prepared items, PDF export and printing. Coordinates are mm in
// the model and device pixels here (mm * dpi / 25.4); fonts are given in
// points, which the device turns into pixels at its own resolution.
#include "report/ui/report_painter_qt.h"

#include <QBarCategoryAxis>
#include <QBarSeries>
#include <QBarSet>
#include <QChart>
#include <QFontMetricsF>
#include <QGraphicsScene>
#include <QHorizontalBarSeries>
#include <QImage>
#include <QLineSeries>
#include <QPageLayout>
#include <QPageSize>
#include <QPdfWriter>
#include <QPieSeries>
#include <QPrinter>
#include <QScatterSeries>
#include <QAreaSeries>
#include <algorithm>
#include <memory>

#include "report/text_measurer.h"
#include "report/ui/report_text_qt.h"
#include "rtl/exceptions.h"

namespace report {
namespace {

// Charts are laid out at this many scene units per mm, then scaled onto the device.
constexpr double kChartUnitsPerMm = 4;

// Takes red from bits 16 to 23, green from 8 to 15 and blue from 0 to 7, so 0xFF8000 gives 255,
// 128, 0. The result is always opaque, which is why fills test for kNoColor before calling it.
QColor ToColor(std::uint32_t rgb) { return QColor((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF); }

// Turns mm into device pixels for one resolution without rounding: at 1,200 dpi, 10 mm become
// about 472.4 pixels.
class Scale {
 public:
  explicit Scale(double dpi) : f_(dpi / kMmPerInch) {}
  double operator()(double mm) const { return mm * f_; }
  QRectF Rect(const PreparedItem& it) const { return {(*this)(it.Left), (*this)(it.Top), (*this)(it.Width), (*this)(it.Height)}; }

 private:
  double f_;
};

QPen ItemPen(const PreparedItem& it, const Scale& s) {
  QPen pen(ToColor(it.TextColor));
  // At least one pixel, so thin lines stay visible on coarse devices: 0.1 mm is about 0.4 pixels
  // at 96 dpi and is raised to 1, while at 1,200 dpi its 4.7 pixels are kept.
  pen.setWidthF(std::max(s(it.LineWidth), 1.0));
  return pen;
}

// Paints in three layers: the fill, the text clipped to the box, then the frame on top. The lines
// start at the top edge and run down at the font's line height.
void PaintText(QPainter& p, const PreparedItem& it, const Scale& s) {
  const QRectF box = s.Rect(it);
  if (it.FillColor != kNoColor) p.fillRect(box, ToColor(it.FillColor));
  p.save();
  p.setClipRect(box.adjusted(-1, -1, 1, 1));
  p.setFont(ReportFont(it.Font));
  p.setPen(ToColor(it.TextColor));
  // The metrics must come from the painter's device. A 10 point font is about 167 pixels at 1,200
  // dpi, and screen metrics would set the lines far too close there.
  const QFontMetricsF metrics(p.font(), p.device());
  const double lineHeight = metrics.height();
  const Qt::Alignment h = it.Alignment == HAlign::Right    ? Qt::AlignRight
                          : it.Alignment == HAlign::Center ? Qt::AlignHCenter
                                                           : Qt::AlignLeft;
  double y = box.top();
  for (const std::string& line : it.Lines) {
    p.drawText(QRectF(box.left(), y, box.width(), lineHeight), static_cast<int>(h | Qt::AlignTop | Qt::TextSingleLine),
               ToQ(line));
    y += lineHeight;
  }
  // Drops the clip before the frame is drawn; half of a thick pen lies outside the box and would
  // otherwise be cut off.
  p.restore();
  if (it.Frame) {
    p.setPen(ItemPen(it, s));
    p.setBrush(Qt::NoBrush);
    p.drawRect(box);
  }
}

// Stretches the picture to the box without keeping its proportions. Data that is empty or cannot
// be decoded leaves an outlined empty box, so the place of the picture still shows.
void PaintImage(QPainter& p, const PreparedItem& it, const Scale& s) {
  const QRectF box = s.Rect(it);
  QImage image;
  if (!it.ImageData.empty() &&
      image.loadFromData(reinterpret_cast<const uchar*>(it.ImageData.data()), static_cast<int>(it.ImageData.size()))) {
    p.drawImage(box, image);
    return;
  }
  p.setPen(ItemPen(it, s));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
}

// One QtCharts series for a prepared series; bar kinds gather in one bar series per chart.
void AddSeries(QChart& chart, const PreparedSeries& ps, QStringList& categories) {
  const QColor color = ToColor(ps.Color);
  const QString title = ToQ(ps.Title);
  // Places the points at 1, 2, 3 and so on along the category direction. Values 5 and 8 become (1,
  // 5) and (2, 8), or (5, 1) and (8, 2) when horizontal. The series has no owner yet; the caller
  // hands it to the chart or to an area.
  auto line = [&](bool horizontal) {
    auto* series = new QLineSeries;
    for (std::size_t i = 0; i < ps.Points.size(); ++i) {
      const double x = static_cast<double>(i + 1);
      horizontal ? series->append(ps.Points[i].Value, x) : series->append(x, ps.Points[i].Value);
    }
    series->setColor(color);
    series->setName(title);
    return series;
  };
  switch (ps.Kind) {
    case SeriesKind::Line:
    case SeriesKind::FastLine:
      chart.addSeries(line(false));
      break;
    case SeriesKind::HorizontalLine:
      chart.addSeries(line(true));
      break;
    case SeriesKind::Area:
    case SeriesKind::HorizontalArea: {
      const bool horizontal = ps.Kind == SeriesKind::HorizontalArea;
      QLineSeries* upper = line(horizontal);
      // A horizontal area fills towards the value axis at 0, to the left.
      QLineSeries* lower = nullptr;
      if (horizontal) {
        lower = new QLineSeries;
        for (std::size_t i = 0; i < ps.Points.size(); ++i) lower->append(0, static_cast<double>(i + 1));
      }
      // With no lower line Qt fills down to the bottom of the plot, so only the horizontal kind
      // builds a second one.
      auto* area = new QAreaSeries(upper, lower);
      // The area series does not own its bounds.
      upper->setParent(area);
      if (lower != nullptr) lower->setParent(area);
      area->setColor(color);
      area->setName(title);
      chart.addSeries(area);
      break;
    }
    case SeriesKind::Point: {
      auto* series = new QScatterSeries;
      for (std::size_t i = 0; i < ps.Points.size(); ++i) series->append(static_cast<double>(i + 1), ps.Points[i].Value);
      series->setColor(color);
      series->setName(title);
      chart.addSeries(series);
      break;
    }
    case SeriesKind::Bar:
    case SeriesKind::HorizontalBar: {
      auto* set = new QBarSet(title);
      set->setColor(color);
      for (const ChartPoint& pt : ps.Points) *set << pt.Value;
      QAbstractBarSeries* series = ps.Kind == SeriesKind::Bar ? static_cast<QAbstractBarSeries*>(new QBarSeries)
                                                              : new QHorizontalBarSeries;
      series->append(set);
      chart.addSeries(series);
      // The first bar series with points names the categories for the whole chart. Later bar
      // series add only values, matched to those labels by position.
      if (categories.isEmpty())
        for (const ChartPoint& pt : ps.Points) categories << ToQ(pt.Label);
      break;
    }
    case SeriesKind::Pie: {
      auto* series = new QPieSeries;
      for (const ChartPoint& pt : ps.Points) series->append(ToQ(pt.Label), pt.Value);
      series->setName(title);
      chart.addSeries(series);
      break;
    }
  }
}

void PaintChart(QPainter& p, const PreparedItem& it, const Scale& s) {
  const QRectF box = s.Rect(it);
  QGraphicsScene scene;
  auto* chart = new QChart;  // owned by the scene
  // The scene is rendered once, right away, so an animation would be caught at its beginning.
  chart->setAnimationOptions(QChart::NoAnimation);
  // Small print: the plot, not the frame around it, gets the room.
  QFont small = chart->font();
  small.setPixelSize(9);
  chart->setMargins(QMargins(2, 2, 2, 2));
  chart->setBackgroundRoundness(0);
  chart->setTitleFont(small);
  chart->legend()->setFont(small);
  chart->legend()->setAlignment(Qt::AlignRight);
  chart->setTitle(ToQ(it.Title));
  QStringList categories;
  for (const PreparedSeries& ps : it.Series) AddSeries(*chart, ps, categories);
  // Must follow the loop above, because the axes are derived from the series already in the chart.
  // A pie alone yields none, and the loop below then has nothing to do.
  chart->createDefaultAxes();
  for (QAbstractAxis* axis : chart->axes()) {
    axis->setLabelsFont(small);
    // The default category axis carries generated labels; they are replaced with the points' own.
    // Value axes keep their numbers.
    if (auto* cat = qobject_cast<QBarCategoryAxis*>(axis); cat != nullptr && !categories.isEmpty()) {
      cat->clear();
      cat->append(categories);
    }
  }
  // A 100 x 60 mm chart is laid out on 400 x 240 units, so the 9 pixel font prints 2.25 mm high on
  // every device. The 1 mm minimum keeps the source area from being empty.
  const QRectF source(0, 0, std::max(it.Width, 1.0) * kChartUnitsPerMm, std::max(it.Height, 1.0) * kChartUnitsPerMm);
  scene.addItem(chart);
  chart->setGeometry(source);
  scene.setSceneRect(source);
  scene.render(&p, box, source, Qt::IgnoreAspectRatio);
  p.setPen(ItemPen(it, s));
  p.setBrush(Qt::NoBrush);
  p.drawRect(box);
}

// QPageSize is given in portrait form and the orientation turns it: 297 x 210 mm becomes 210 x 297
// with Landscape. Square paper counts as portrait. Margins are zero because items are placed from
// the sheet's corner.
QPageLayout SheetLayout(const PageSettings& page) {
  const bool wide = page.PaperWidth > page.PaperHeight;
  const QSizeF portrait = wide ? QSizeF(page.PaperHeight, page.PaperWidth) : QSizeF(page.PaperWidth, page.PaperHeight);
  return QPageLayout(QPageSize(portrait, QPageSize::Millimeter), wide ? QPageLayout::Landscape : QPageLayout::Portrait,
                     QMarginsF(0, 0, 0, 0), QPageLayout::Millimeter);
}

}  // namespace

// Items are painted in list order, so later ones cover earlier ones. The painter's state is saved
// and restored around the page, so no pen or font carries over to the next.
void ReportPainter::PaintPage(QPainter& painter, const PreparedPage& page, double dpi) {
  const Scale s(dpi);
  painter.save();
  painter.setRenderHint(QPainter::Antialiasing);
  for (const PreparedItem& it : page.Items) {
    switch (it.Kind) {
      case ItemKind::Text:
        PaintText(painter, it, s);
        break;
      case ItemKind::Line:
        painter.setPen(ItemPen(it, s));
        // The line is the diagonal of the item's box, from top left to bottom right; zero height
        // makes it horizontal, zero width vertical.
        painter.drawLine(QPointF(s(it.Left), s(it.Top)), QPointF(s(it.Left + it.Width), s(it.Top + it.Height)));
        break;
      case ItemKind::Rect:
        if (it.FillColor != kNoColor) painter.fillRect(s.Rect(it), ToColor(it.FillColor));
        painter.setPen(ItemPen(it, s));
        painter.setBrush(Qt::NoBrush);
        painter.drawRect(s.Rect(it));
        break;
      case ItemKind::Image:
        PaintImage(painter, it, s);
        break;
      case ItemKind::Chart:
        PaintChart(painter, it, s);
        break;
    }
  }
  painter.restore();
}

void SetPrinterPage(QPrinter& printer, const PageSettings& page) {
  // Puts the origin at the paper's corner instead of the printable area's, which is where the
  // items' coordinates start.
  printer.setFullPage(true);
  printer.setPageLayout(SheetLayout(page));
}

void WritePdf(const PreparedReport& pages, const std::string& fileName) {
  QPdfWriter writer(ToQ(fileName));
  writer.setResolution(1200);
  writer.setCreator(QStringLiteral("Report"));
  // Set before begin, which opens the first page with the layout then in force. For the same
  // reason the loop sets each later layout before newPage.
  if (!pages.Pages.empty()) writer.setPageLayout(SheetLayout(pages.Pages.front().Page));
  QPainter painter;
  if (!painter.begin(&writer)) throw rtl::Exception("Cannot write '" + fileName + "'");
  for (std::size_t i = 0; i < pages.Pages.size(); ++i) {
    if (i > 0) {
      writer.setPageLayout(SheetLayout(pages.Pages[i].Page));
      writer.newPage();
    }
    ReportPainter::PaintPage(painter, pages.Pages[i], writer.resolution());
  }
  if (!painter.end()) throw rtl::Exception("Cannot write '" + fileName + "'");
}

void PresetPrintRange(QPrinter& printer, int pageCount) {
  printer.setPrintRange(QPrinter::PageRange);
  // The lower bound keeps the range valid for an empty report: 0 pages give 1 to 1, 5 give 1 to 5
  // and 30 give 1 to 8.
  printer.setFromTo(1, std::clamp(pageCount, 1, 8));
}

void PrintPages(const PreparedReport& pages, QPrinter& printer) {
  const int count = static_cast<int>(pages.Pages.size());
  if (count == 0) return;
  int first = 1, last = count;
  // Qt reports 0 for a page limit that is not set. A range of 5 to 20 over 12 pages prints 5 to
  // 12; one of 15 to 20 leaves first above last and returns before a print job is begun.
  if (printer.printRange() == QPrinter::PageRange && printer.fromPage() > 0) {
    first = std::max(printer.fromPage(), 1);
    last = std::min(printer.toPage() > 0 ? printer.toPage() : count, count);
  }
  if (first > last) return;
  SetPrinterPage(printer, pages.Pages[static_cast<std::size_t>(first - 1)].Page);
  QPainter painter;
  if (!painter.begin(&printer)) throw rtl::Exception("Cannot print");
  for (int i = first; i <= last; ++i) {
    if (i > first) {
      printer.setPageLayout(SheetLayout(pages.Pages[static_cast<std::size_t>(i - 1)].Page));
      printer.newPage();
    }
    ReportPainter::PaintPage(painter, pages.Pages[static_cast<std::size_t>(i - 1)], printer.resolution());
  }
  painter.end();
}

}  // namespace report
