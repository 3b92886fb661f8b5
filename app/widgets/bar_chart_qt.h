// TBarChart: the results frame's chart DBChart2 of the shots per stimulus
// value. Each row of the query Bewertung is a horizontal bar at its
// Regelparameter on the left (stimulus) axis: "Erfolg" from 0 to NX, then
// "Versager" from NX to NX + N0, each part labelled with its count at its
// start. Qt Charts has no horizontal bars on a value axis, so the bars are
// rectangles placed over the plot area after every change of the data,
// the axes or the plot area; two point series without points carry the
// legend entries, the colours and the visibility the chart editor changes.
// The bars follow the query on its data events (a scroll changes nothing).
#pragma once

#include <QChartView>
#include <memory>
#include <vector>

class QGraphicsRectItem;
class QGraphicsSimpleTextItem;
class QScatterSeries;
class QValueAxis;

namespace station {

// One bar: a stimulus value and its fired and not-fired shots.
struct ResultBar {
  double Level = 0;  // Regelparameter
  double NX = 0;     // fired
  double N0 = 0;     // not fired
};

class TBarChart : public QChartView {
  Q_OBJECT

 public:
  // The chart over the live data module's query Bewertung (empty without
  // one), objectName "DBChart2".
  explicit TBarChart(QWidget* parent = nullptr);
  ~TBarChart() override;

  // The bars read last, by ascending level.
  const std::vector<ResultBar>& Bars() const { return bars_; }
  // Their thickness on the stimulus axis (result_rules.h).
  double Thickness() const { return thickness_; }

  // Reads the bars anew from Bewertung and fits the automatic axes.
  void ReadBars();
  // Fits the automatic axes: the stimulus around the bars, the counts from 0.
  void FitAxes();

  QValueAxis* LeftAxis;    // stimulus (Regelparameter)
  QValueAxis* BottomAxis;  // shots, without labels
  QScatterSeries* Erfolg;  // legend, lime: the fired part
  QScatterSeries* Versager;  // legend: the not-fired part

 signals:
  // A double click on the chart.
  void DoubleClicked();

 protected:
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  class BarsLink;
  // One drawn part of a bar and its count label.
  struct BarPart {
    QGraphicsRectItem* rect;
    QGraphicsSimpleTextItem* label;
  };
  void PlaceBars();
  void ClearParts();
  BarPart MakePart(double count);

  std::unique_ptr<BarsLink> link_;
  std::vector<ResultBar> bars_;
  double thickness_ = 0;
  std::vector<BarPart> parts_;  // two per bar: Erfolg, then Versager
  bool reading_ = false;        // the bars are being read: the events it causes are ignored
};

}  // namespace station
