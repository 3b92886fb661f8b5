// TFrgrafik: the chart's look, the series links and the frame's handlers.
#include "app/widgets/fr_grafik_qt.h"

#include <QAction>
#include <QChart>
#include <QChartView>
#include <QEvent>
#include <QFont>
#include <QGraphicsSimpleTextItem>
#include <QGridLayout>
#include <QLegend>
#include <QLegendMarker>
#include <QLineSeries>
#include <QMenu>
#include <QPen>
#include <QScatterSeries>
#include <QValueAxis>
#include <cmath>
#include <limits>
#include <string>
#include <utility>

#include "app/core/kxdm.h"
#include "app/core/shot_chart_steps.h"
#include "app/models/db_navigator_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/chart_axes_qt.h"
#include "app/widgets/chart_editor_qt.h"
#include "app/widgets/dataset_points.h"
#include "app/widgets/vertical_label_qt.h"
#include "dataset/dataset.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/variant.h"

namespace station {

// Follows one dataset for one series: a change of its data or of its
// activity reads the series anew; scrolls and field edits do not.
class TFrgrafik::SeriesLink : public ds::TDataLink {
 public:
  // Keeps references only, so the frame and the series must outlive the link. It receives nothing
  // until SetDataSource attaches it.
  SeriesLink(TFrgrafik& frame, QXYSeries& series, std::string yField)
      : frame_(frame), series_(series), yField_(std::move(yField)) {}

  QXYSeries& Series() const { return series_; }
  const std::string& YField() const { return yField_; }

 protected:
  void ActiveChanged() override { frame_.ReadSeries(*this); }
  void DataSetChanged() override { frame_.ReadSeries(*this); }
  // A scroll changes no point, so nothing is read; the marker line follows the current shot
  // through FollowCurrentShot.
  void DataSetScrolled(int) override {}

 private:
  TFrgrafik& frame_;
  QXYSeries& series_;
  std::string yField_;
};

namespace {
const QColor kGrafikSilver(192, 192, 192);
const QColor kGrafikLime(0, 255, 0);

void GrafikAxisLook(QValueAxis& axis, const char* name, const char* format, bool grid) {
  axis.setObjectName(QLatin1String(name));
  axis.setLabelFormat(QLatin1String(format));
  axis.setLabelsColor(Qt::white);
  axis.setGridLineVisible(grid);
  axis.setGridLineColor(QColor(64, 64, 64));
  axis.setMinorTickCount(0);
  axis.setMinorGridLineVisible(false);
}

void GrafikPointsLook(QScatterSeries& series, const char* name, const QString& caption, const QColor& color) {
  series.setObjectName(QLatin1String(name));
  series.setName(caption);
  series.setMarkerShape(QScatterSeries::MarkerShapeCircle);
  series.setMarkerSize(5);
  series.setColor(color);
  // The border takes the fill's color, so a dot of 5 pixels shows one color only.
  series.setBorderColor(color);
}

// Widens [low, high] to hold the x or y values of a series.
void GrafikExtend(const QXYSeries& series, bool xValues, double& low, double& high) {
  // The caller starts with low at plus and high at minus infinity, so the first value replaces
  // both. Values 3 and 7 give 3 to 7; an empty series changes nothing, and low stays above high if
  // no series has points.
  for (const QPointF& point : series.points()) {
    const double value = xValues ? point.x() : point.y();
    low = std::min(low, value);
    high = std::max(high, value);
  }
}
}  // namespace

// Builds the chart first, then the handlers, then the data links, because the links write into the
// series and every read ends in FitAxes, which needs all three axes.
TFrgrafik::TFrgrafik(QWidget* parent) : QFrame(parent) {
  setObjectName(QStringLiteral("Frgrafik"));
  leftlabel = new VerticalLabel(QString(), this);
  leftlabel->setObjectName(QStringLiteral("leftlabel"));
  rightlabel = new VerticalLabel(QStringLiteral("Widerstand (Ohm)"), this);
  rightlabel->setObjectName(QStringLiteral("rightlabel"));
  DBNavigator1 = new DbNavigator(this);
  DBNavigator1->setObjectName(QStringLiteral("DBNavigator1"));

  auto* chart = new QChart;
  chart->setBackgroundBrush(Qt::black);
  chart->setBackgroundRoundness(0);
  chart->setPlotAreaBackgroundBrush(Qt::black);
  chart->setPlotAreaBackgroundVisible(true);
  chart->setLocalizeNumbers(true);
  chart->setLocale(ChartLocale());
  chart->legend()->setAlignment(Qt::AlignBottom);
  chart->legend()->setLabelColor(Qt::white);
  DBChart1 = new QChartView(chart, this);
  DBChart1->setObjectName(QStringLiteral("DBChart1"));
  DBChart1->setRenderHint(QPainter::Antialiasing);
  DBChart1->setBackgroundBrush(Qt::black);

  BottomAxis = new QValueAxis(chart);
  GrafikAxisLook(*BottomAxis, "BottomAxis", "%.0f", false);
  BottomAxis->setLinePenColor(kGrafikSilver);
  LeftAxis = new QValueAxis(chart);
  GrafikAxisLook(*LeftAxis, "LeftAxis", "%.6g", true);
  RightAxis = new QValueAxis(chart);
  GrafikAxisLook(*RightAxis, "RightAxis", "%.3f", false);
  RightAxis->setTitleText(QStringLiteral("\u03A9"));
  RightAxis->setTitleVisible(false);
  // The axes must belong to the chart before a series can be attached to them, and so must each
  // series, hence addSeries before attachAxis below.
  chart->addAxis(BottomAxis, Qt::AlignBottom);
  chart->addAxis(LeftAxis, Qt::AlignLeft);
  chart->addAxis(RightAxis, Qt::AlignRight);

  Series1 = new QScatterSeries(chart);
  GrafikPointsLook(*Series1, "Series1", QStringLiteral("Erfolg"), kGrafikLime);
  Series2 = new QScatterSeries(chart);
  GrafikPointsLook(*Series2, "Series2", QStringLiteral("Versager"), Qt::red);
  widerstand = new QLineSeries(chart);
  widerstand->setObjectName(QStringLiteral("widerstand"));
  widerstand->setName(QStringLiteral("Widerstand"));
  widerstand->setColor(QColor(0, 191, 255));
  widerstand->setPointsVisible(true);
  widerstand->setMarkerSize(3);
  aktmesswert = new QLineSeries(chart);
  aktmesswert->setObjectName(QStringLiteral("aktmesswert"));
  aktmesswert->setPen(QPen(Qt::yellow, 1));
  // Added first, the resistance line lies below the outcome points: with few
  // shots both axes fit the same extremes and the points would meet.
  for (QXYSeries* series : {static_cast<QXYSeries*>(widerstand), static_cast<QXYSeries*>(Series1),
                            static_cast<QXYSeries*>(Series2), static_cast<QXYSeries*>(aktmesswert)}) {
    chart->addSeries(series);
    series->attachAxis(BottomAxis);
    // Ohm values have their own scale at the right; the outcome points and the marker line share
    // the left one. The shot number at the bottom is common to all.
    series->attachAxis(series == widerstand ? RightAxis : LeftAxis);
  }
  // The marker line is no measured series, so its legend entry is hidden. The entry exists only
  // once the series is in the chart.
  for (QLegendMarker* marker : chart->legend()->markers(aktmesswert)) marker->setVisible(false);
  markerLabel_ = new QGraphicsSimpleTextItem(chart);
  markerLabel_->setBrush(Qt::yellow);
  markerLabel_->setZValue(10);
  markerLabel_->hide();

  // The handlers here only arm this timer; the frame that holds the chart does the updating in its
  // tick.
  t1 = new OneShotTimer(200, this);
  t1->setObjectName(QStringLiteral("t1"));
  popupswitch = new QMenu(this);
  popupswitch->setObjectName(QStringLiteral("popupswitch"));
  switch1 = popupswitch->addAction(QStringLiteral("switch"));
  switch1->setObjectName(QStringLiteral("switch1"));
  lschen1 = popupswitch->addAction(QStringLiteral("l\u00F6schen"));
  lschen1->setObjectName(QStringLiteral("lschen1"));
  ChartEditor1 = new ChartEditor(chart, this);
  ChartEditor1->setObjectName(QStringLiteral("ChartEditor1"));

  auto* layout = new QGridLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addWidget(DBNavigator1, 0, 0, 1, 3, Qt::AlignLeft);
  layout->addWidget(leftlabel, 1, 0);
  layout->addWidget(DBChart1, 1, 1);
  layout->addWidget(rightlabel, 1, 2);
  layout->setColumnStretch(1, 1);
  layout->setRowStretch(1, 1);

  DBNavigator1->BeforeAction = [this](TNavigateBtn button) { DBNavigator1BeforeAction(button); };
  // The marker line is left out, so a click on it chooses no shot.
  for (QXYSeries* series : {static_cast<QXYSeries*>(Series1), static_cast<QXYSeries*>(Series2),
                            static_cast<QXYSeries*>(widerstand)})
    connect(series, &QXYSeries::clicked, this, [this](const QPointF& point) { DBChart1ClickSeries(point.x()); });
  // Mouse events of a graphics view arrive at its viewport, so a filter on DBChart1 itself would
  // miss the double click.
  DBChart1->viewport()->installEventFilter(this);
  DBChart1->setContextMenuPolicy(Qt::CustomContextMenu);
  connect(DBChart1, &QWidget::customContextMenuRequested, this,
          [this](const QPoint& at) { popupswitch->popup(DBChart1->viewport()->mapToGlobal(at)); });
  connect(switch1, &QAction::triggered, this, &TFrgrafik::switch1Click);
  connect(lschen1, &QAction::triggered, this, &TFrgrafik::lschen1Click);
  connect(ChartEditor1, &ChartEditor::Applied, this, &TFrgrafik::FitAxes);
  // Tied to the series rather than to one caller, so the right axis goes and comes with the line
  // whoever switches it.
  connect(widerstand, &QAbstractSeries::visibleChanged, this, [this] { RightAxis->setVisible(widerstand->isVisible()); });
  // The marker's label has a fixed position in the chart and the line ends at the left axis
  // limits, so both are placed anew when the plot area or one of these two ranges changes. The
  // right axis does not affect them.
  connect(chart, &QChart::plotAreaChanged, this, &TFrgrafik::PlaceMarker);
  for (QValueAxis* axis : {BottomAxis, LeftAxis})
    connect(axis, &QValueAxis::rangeChanged, this, &TFrgrafik::PlaceMarker);

  // The two outcome series draw the same field from two datasets, one for each outcome; the
  // resistance line reads the table of shots.
  zuendungenLink_ = std::make_unique<SeriesLink>(*this, *Series1, "Regelparameter");
  keineZuendungLink_ = std::make_unique<SeriesLink>(*this, *Series2, "Regelparameter");
  messwerteLink_ = std::make_unique<SeriesLink>(*this, *widerstand, "Zuenderwiderstand");
  if (Tkxdm* dm = kxdm()) {
    DBNavigator1->SetDataSource(&dm->dsMesswerte);
    reading_ = true;  // the links' first events; all is read below
    zuendungenLink_->SetDataSource(&dm->dsZuendungen);
    keineZuendungLink_->SetDataSource(&dm->dsKeineZuendung);
    messwerteLink_->SetDataSource(&dm->dsMesswerte);
    reading_ = false;
  }
  // Reads each series once. Without a data module the links have no dataset, and the series are
  // simply cleared.
  ReadAllSeries();
}

// The links (members) go before the chart (a child widget), so no data
// event reaches a series that is gone.
TFrgrafik::~TFrgrafik() = default;

// Runs before the navigator acts; the update comes with the tick, 200 ms later, and reads the
// record that is current then.
void TFrgrafik::DBNavigator1BeforeAction(TNavigateBtn /*button*/) { t1->SetEnabled(true); }

// A click on the line between two shots gives a fraction, so the nearest shot is taken: 6.6 leads
// to shot 7. The finite and range checks come before the cast, which is undefined for NaN or for
// values outside 32 bits. The refresh is armed in any case.
void TFrgrafik::DBChart1ClickSeries(double x) {
  Tkxdm* dm = kxdm();
  const double number = std::round(x);
  if (dm != nullptr && std::isfinite(number) && number >= std::numeric_limits<std::int32_t>::min() &&
      number <= std::numeric_limits<std::int32_t>::max())
    dm->Messwerte.Locate("Messwertnr", {rtl::Variant(static_cast<std::int32_t>(number))}, {});
  t1->SetEnabled(true);
}

// When the editor reports Applied, FitAxes sets the axis ranges again from the points.
void TFrgrafik::DBChart1DblClick() { ChartEditor1->Execute(); }

void TFrgrafik::switch1Click() {
  if (SwitchStep()) t1->SetEnabled(true);
}

void TFrgrafik::lschen1Click() {
  bool done = false;
  try {
    done = DeleteStep();
  } catch (...) {
    // The refresh is armed even when the deletion fails with an exception, so the display is
    // checked against the data; the exception then goes on to the caller.
    t1->SetEnabled(true);
    throw;
  }
  if (done) t1->SetEnabled(true);
}

// False also without a data module; the click handler then leaves the timer alone.
bool TFrgrafik::SwitchStep() {
  Tkxdm* dm = kxdm();
  return dm != nullptr && ZuendergebnisUmschalten(*dm, BewertungNoetig);
}

bool TFrgrafik::DeleteStep() {
  Tkxdm* dm = kxdm();
  return dm != nullptr && MesswertLoeschen(*dm, BewertungNoetig);
}

// The values are kept because PlaceMarker runs again later without arguments, whenever the chart's
// size or axis ranges change.
void TFrgrafik::SetMarker(bool active, double value) {
  markerActive_ = active;
  markerValue_ = value;
  PlaceMarker();
}

// Marks the table's current shot by its number, which is also its x value in the chart. With a
// closed or empty table the marker is taken away.
void TFrgrafik::FollowCurrentShot() {
  Tkxdm* dm = kxdm();
  if (dm == nullptr || !dm->Messwerte.Active() || dm->Messwerte.IsEmpty())
    SetMarker(false, 0.0);
  else
    SetMarker(true, dm->Messwerte.FieldByName("Messwertnr").AsFloat());
}

// Does nothing while the order table is closed, so the labels and the marker keep their last
// state. The resistance line and its label are switched together here; the right axis follows
// through visibleChanged.
void TFrgrafik::AuftragFolgen() {
  Tkxdm* dm = kxdm();
  if (dm == nullptr || !dm->Auftraege.Active()) return;
  leftlabel->setText(kx::ToQ(dm->Auftraege.FieldByName("RegelungText").AsString()));
  FollowCurrentShot();
  const bool shown = dm->Auftraege.FieldByName("Widerstanderfassen").AsInteger() > 0;
  widerstand->setVisible(shown);
  rightlabel->setVisible(shown);
}

// Replaces the points of one series from its dataset. While reading_ is set, events from any of
// the three links are ignored, so a read cannot start another one inside itself.
void TFrgrafik::ReadSeries(SeriesLink& link) {
  if (reading_) return;
  ds::TDataSet* dataSet = link.DataSet();
  if (dataSet == nullptr) {
    link.Series().clear();
  } else {
    reading_ = true;
    std::optional<std::vector<DatasetPoint>> points;
    try {
      points = ReadDatasetPoints(*dataSet, "Messwertnr", link.YField());
    } catch (...) {
      // Without this reset a failed read would leave the flag set, and every later change of the
      // data would be ignored.
      reading_ = false;
      throw;
    }
    reading_ = false;
    // No result means that the series keeps its former points and the axes their ranges.
    if (!points) return;
    QList<QPointF> list;
    list.reserve(static_cast<qsizetype>(points->size()));
    for (const DatasetPoint& point : *points) list.append(QPointF(point.x, point.y));
    // The whole list is exchanged at once, so the chart is updated once and not for each point.
    link.Series().replace(list);
  }
  FitAxes();
}

void TFrgrafik::ReadAllSeries() {
  for (SeriesLink* link : {zuendungenLink_.get(), keineZuendungLink_.get(), messwerteLink_.get()}) ReadSeries(*link);
}

// Collects the range of each axis from its own series. Outcomes at shots 1, 2 and 5 with the
// values 3.0, 3.5 and 2.5 hand 1 to 5 to the bottom and 2.5 to 3.5 to the left axis. The marker
// line is left out: it is drawn from the left axis limits and would hold the old range.
void TFrgrafik::FitAxes() {
  double low = std::numeric_limits<double>::infinity();
  double high = -low;
  for (const QXYSeries* series : {static_cast<QXYSeries*>(Series1), static_cast<QXYSeries*>(Series2),
                                  static_cast<QXYSeries*>(widerstand)})
    GrafikExtend(*series, true, low, high);
  FitAxis(*BottomAxis, low, high, true);
  low = std::numeric_limits<double>::infinity();
  high = -low;
  GrafikExtend(*Series1, false, low, high);
  GrafikExtend(*Series2, false, low, high);
  FitAxis(*LeftAxis, low, high);
  low = std::numeric_limits<double>::infinity();
  high = -low;
  GrafikExtend(*widerstand, false, low, high);
  FitAxis(*RightAxis, low, high);
}

// Draws the vertical line at the current shot from the bottom to the top of the left axis and
// writes the shot number above it, or removes both when no shot is marked.
void TFrgrafik::PlaceMarker() {
  if (!markerActive_) {
    aktmesswert->clear();
    markerLabel_->hide();
    return;
  }
  aktmesswert->replace(QList<QPointF>{{markerValue_, LeftAxis->min()}, {markerValue_, LeftAxis->max()}});
  markerLabel_->setText(DBChart1->chart()->locale().toString(markerValue_, 'g', 6));
  const QPointF top = DBChart1->chart()->mapToPosition(QPointF(markerValue_, LeftAxis->max()), aktmesswert);
  const QRectF box = markerLabel_->boundingRect();
  // Centres the text over the line with a gap of 2 pixels. Example: the line's top at (300, 40)
  // and a box of 20 x 12 give the corner (290, 26).
  markerLabel_->setPos(top.x() - box.width() / 2.0, top.y() - box.height() - 2.0);
  // The label is an item of the chart, not of the plot area, so it would still appear beside the
  // plot when the shot lies outside the bottom range. With a range of 1 to 5, shot 7 has no label.
  const bool inside = markerValue_ >= BottomAxis->min() && markerValue_ <= BottomAxis->max();
  markerLabel_->setVisible(inside);
}

// The double click is acted on but not consumed; the result of the base class lets the view
// receive it too.
bool TFrgrafik::eventFilter(QObject* watched, QEvent* event) {
  if (watched == DBChart1->viewport() && event->type() == QEvent::MouseButtonDblClick) DBChart1DblClick();
  return QFrame::eventFilter(watched, event);
}

}  // namespace station
