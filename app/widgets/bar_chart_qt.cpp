// TBarChart: the look, the link to Bewertung and the placing of the bars.
#include "app/widgets/bar_chart_qt.h"

#include <QBrush>
#include <QChart>
#include <QGraphicsRectItem>
#include <QGraphicsSimpleTextItem>
#include <QLegend>
#include <QMouseEvent>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <optional>

#include "app/core/kxdm.h"
#include "app/core/result_rules.h"
#include "app/widgets/chart_axes_qt.h"
#include "app/widgets/dataset_points.h"
#include "dataset/dataset.h"

namespace station {

// Follows dsbewertung: a change of its data or activity reads the bars anew.
class TBarChart::BarsLink : public ds::TDataLink {
 public:
  explicit BarsLink(TBarChart& chart) : chart_(chart) {}

 protected:
  void ActiveChanged() override { chart_.ReadBars(); }
  void DataSetChanged() override { chart_.ReadBars(); }
  // Scrolling only moves the current record, and the bars do not depend on which row of Bewertung
  // that is.
  void DataSetScrolled(int) override {}

 private:
  TBarChart& chart_;
};

namespace {
const QColor kBarLime(0, 255, 0);
constexpr double kBarCountMargin = 1.1;  // room right of the longest bar

// The series get no points here. They supply the legend entry, the colour and the visibility that
// PlaceBars applies to the drawn rectangles.
void BarLegendLook(QScatterSeries& series, const char* name, const char* caption, const QColor& color) {
  series.setObjectName(QLatin1String(name));
  series.setName(QLatin1String(caption));
  series.setMarkerShape(QScatterSeries::MarkerShapeRectangle);
  series.setColor(color);
  series.setBorderColor(color.darker());
}

// The optional value of a field of the current record.
std::optional<double> BarFieldValue(ds::TDataSet& dataSet, const char* name) {
  // FieldByName is reached only with an open data set that has a record; closed, empty and null
  // all end as nullopt.
  if (!dataSet.Active() || dataSet.IsEmpty()) return std::nullopt;
  ds::TField& field = dataSet.FieldByName(name);
  if (field.IsNull()) return std::nullopt;
  return field.AsFloat();
}
}  // namespace

TBarChart::TBarChart(QWidget* parent) : QChartView(new QChart, parent) {
  setObjectName(QStringLiteral("DBChart2"));
  setRenderHint(QPainter::Antialiasing);
  QChart* c = chart();
  c->setLocalizeNumbers(true);
  // MakePart formats the counts with this locale too, so bar labels and axis labels agree.
  c->setLocale(ChartLocale());
  c->legend()->setAlignment(Qt::AlignBottom);

  LeftAxis = new QValueAxis(c);
  LeftAxis->setObjectName(QStringLiteral("LeftAxis"));
  LeftAxis->setLabelFormat(QStringLiteral("%.6g"));
  LeftAxis->setMinorTickCount(0);
  BottomAxis = new QValueAxis(c);
  BottomAxis->setObjectName(QStringLiteral("BottomAxis"));
  BottomAxis->setLabelsVisible(false);
  BottomAxis->setMinorTickCount(0);
  c->addAxis(BottomAxis, Qt::AlignBottom);
  c->addAxis(LeftAxis, Qt::AlignLeft);

  Erfolg = new QScatterSeries(c);
  BarLegendLook(*Erfolg, "Erfolg", "Erfolg", kBarLime);
  Versager = new QScatterSeries(c);
  BarLegendLook(*Versager, "Versager", "Versager", Qt::red);
  for (QScatterSeries* series : {Erfolg, Versager}) {
    // The order matters: a series can be attached only once it and the axis are both in the chart.
    // PlaceBars needs the attachment, since mapToPosition works through the series' axes.
    c->addSeries(series);
    series->attachAxis(BottomAxis);
    series->attachAxis(LeftAxis);
    connect(series, &QXYSeries::colorChanged, this, &TBarChart::PlaceBars);
    connect(series, &QAbstractSeries::visibleChanged, this, &TBarChart::PlaceBars);
  }
  // The bars are plain graphics items that do not follow the chart by themselves, so a new plot
  // area or axis range has to place them again.
  connect(c, &QChart::plotAreaChanged, this, &TBarChart::PlaceBars);
  for (QValueAxis* axis : {LeftAxis, BottomAxis}) connect(axis, &QValueAxis::rangeChanged, this, &TBarChart::PlaceBars);

  link_ = std::make_unique<BarsLink>(*this);
  if (Tkxdm* dm = kxdm()) {
    reading_ = true;  // the link's first event; read below
    link_->SetDataSource(&dm->dsbewertung);
    reading_ = false;
  }
  ReadBars();
}

// The link (a member) goes before the chart's items, so no data event
// reaches a part that is gone.
TBarChart::~TBarChart() = default;

void TBarChart::ReadBars() {
  // Drops link events that arrive while a read is under way; otherwise they would start a second
  // read inside the first.
  if (reading_) return;
  ds::TDataSet* dataSet = link_->DataSet();
  std::map<double, ResultBar> byLevel;
  if (dataSet != nullptr) {
    reading_ = true;
    std::optional<std::vector<DatasetPoint>> fired;
    std::optional<std::vector<DatasetPoint>> notFired;
    try {
      fired = ReadDatasetPoints(*dataSet, "Regelparameter", "NX");
      notFired = ReadDatasetPoints(*dataSet, "Regelparameter", "N0");
    } catch (...) {
      // Reset before the exception goes on, or each later data change would be ignored.
      reading_ = false;
      throw;
    }
    reading_ = false;
    if (!fired || !notFired) return;  // an edit is pending: keep the bars
    // Bewertung has one row per level, so the two walks meet by level.
    for (const DatasetPoint& p : *fired) byLevel[p.x] = {p.x, p.y, 0};
    // Levels meet by exact equality of the doubles. A row with level 12.5, NX 3 and N0 2 first
    // gives {12.5, 3, 0}, and this loop then sets N0 to 2. A level found only here gets a new
    // entry, hence the Level assignment.
    for (const DatasetPoint& p : *notFired) {
      ResultBar& bar = byLevel[p.x];
      bar.Level = p.x;
      bar.N0 = p.y;
    }
  }
  bars_.clear();
  std::vector<double> levels;
  // The map yields the levels in ascending order and without duplicates, which is how BarThickness
  // receives them.
  for (const auto& [level, bar] : byLevel) {
    bars_.push_back(bar);
    levels.push_back(level);
  }
  Tkxdm* dm = kxdm();
  thickness_ = BarThickness(levels, dm != nullptr ? BarFieldValue(dm->Auftraege, "Schrittweite") : std::nullopt);

  ClearParts();
  for (const ResultBar& bar : bars_) {
    // Two parts per bar, NX first: bar k owns parts_[2k] and parts_[2k + 1]. PlaceBars relies on
    // this order.
    parts_.push_back(MakePart(bar.NX));
    parts_.push_back(MakePart(bar.N0));
  }
  FitAxes();
  // Still needed after FitAxes: rangeChanged places the bars only when a range really changes, and
  // new parts have no position yet.
  PlaceBars();
}

TBarChart::BarPart TBarChart::MakePart(double count) {
  // As a child of the chart the item uses the chart's coordinates, the ones mapToPosition returns.
  // Its rectangle stays empty until PlaceBars runs.
  auto* rect = new QGraphicsRectItem(chart());
  rect->setZValue(5);
  auto* label = new QGraphicsSimpleTextItem(chart());
  label->setZValue(6);
  label->setText(chart()->locale().toString(count, 'g', 6));
  return {rect, label};
}

void TBarChart::ClearParts() {
  // The chart would free its child items only at its own end, so the old ones are deleted here;
  // deleting an item also takes it out of the scene.
  for (const BarPart& part : parts_) {
    delete part.rect;
    delete part.label;
  }
  parts_.clear();
}

void TBarChart::FitAxes() {
  // The limits start inverted so that the first bar sets both. Levels 10 and 12 with thickness 1
  // give 9.5 to 12.5; without bars FitAxis receives +infinity and -infinity.
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  double longest = 0;
  for (const ResultBar& bar : bars_) {
    low = std::min(low, bar.Level - thickness_ / 2);
    high = std::max(high, bar.Level + thickness_ / 2);
    if (std::isfinite(bar.NX + bar.N0)) longest = std::max(longest, bar.NX + bar.N0);
  }
  FitAxis(*LeftAxis, low, high);
  // The longest bar is NX + N0, as both parts lie end to end: 6 + 4 gives a range of 0 to 11. The
  // minimum of 1 keeps the range from collapsing when there are no counts.
  if (AxisAutomatic(*BottomAxis)) BottomAxis->setRange(0, std::max(1.0, longest * kBarCountMargin));
}

void TBarChart::PlaceBars() {
  QChart* c = chart();
  const QRectF plot = c->plotArea();
  for (std::size_t i = 0; i < parts_.size(); ++i) {
    // Undoes the pairing made in ReadBars: part 5 belongs to bar 2 and, being odd, shows its N0.
    const ResultBar& bar = bars_[i / 2];
    const bool fired = i % 2 == 0;
    QScatterSeries* series = fired ? Erfolg : Versager;
    // The N0 part starts where the NX part ends: with NX 3 and N0 2 they cover 0 to 3 and 3 to 5.
    const double start = fired ? 0 : bar.NX;
    const double count = fired ? bar.NX : bar.N0;
    const BarPart& part = parts_[i];
    const QPointF from = c->mapToPosition(QPointF(start, bar.Level - thickness_ / 2), series);
    const QPointF to = c->mapToPosition(QPointF(start + count, bar.Level + thickness_ / 2), series);
    // Pixel y grows downwards while levels grow upwards, so the raw rectangle has a negative
    // height; normalized() turns it round before it is clipped to the plot.
    const QRectF whole = QRectF(from, to).normalized();
    const QRectF shown = whole.intersected(plot);
    const bool visible = series->isVisible() && count > 0 && !shown.isEmpty();
    part.rect->setRect(shown);
    part.rect->setBrush(series->color());
    part.rect->setPen(QPen(series->color().darker(), 1));
    part.rect->setVisible(visible);
    const QRectF box = part.label->boundingRect();
    // Placed from the unclipped bar, so a label does not slide along when zooming cuts its bar
    // off; the next line hides it unless it fits wholly inside the plot.
    part.label->setPos(whole.left() + 3, whole.center().y() - box.height() / 2);
    part.label->setVisible(visible && plot.contains(QRectF(part.label->pos(), box.size())));
  }
}

void TBarChart::mouseDoubleClickEvent(QMouseEvent* event) {
  // Accepting the event without calling the base class ends it here, so it does not travel on to
  // the parent widget.
  event->accept();
  emit DoubleClicked();
}

}  // namespace station
