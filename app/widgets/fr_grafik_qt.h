// TFrgrafik: the shot chart frame that the test frame and the results frame
// each host. It draws the current order's shots over their number: fired
// ones ("Erfolg") and the others ("Versager") at their stimulus, the
// bridge resistance as a line on the right axis, and a marker at the
// current shot. It moves through the shots (navigator, a click on a point)
// and, with the right "Loeschen", flips a shot's result or deletes it.
//
// The frame only arms its timer t1 after each of its actions; the owner
// attaches its refresh to t1 and sets the labels, the resistance line's
// visibility and the marker there. The series follow the data module on
// their own: each is read anew on a data event of its dataset (not on a
// scroll, which leaves the data as it is), without moving the dataset.
#pragma once

#include <QFrame>
#include <memory>

class QAction;
class QChartView;
class QGraphicsSimpleTextItem;
class QLineSeries;
class QMenu;
class QScatterSeries;
class QValueAxis;

namespace station {

class ChartEditor;
class DbNavigator;
class OneShotTimer;
class VerticalLabel;
enum class TNavigateBtn;

class TFrgrafik : public QFrame {
  Q_OBJECT

 public:
  // The frame over the live data module's shots (empty without one),
  // objectName "Frgrafik".
  explicit TFrgrafik(QWidget* parent = nullptr);
  ~TFrgrafik() override;

  // Before every navigator action: arms t1.
  void DBNavigator1BeforeAction(TNavigateBtn button);
  // A click on a point at x: the shot of that Messwertnr (x rounded; none
  // for an x that is no 32-bit number) becomes current; arms t1.
  void DBChart1ClickSeries(double x);
  // A double click on the chart: ChartEditor1.
  void DBChart1DblClick();
  // "switch": flips the current shot's result (right "Loeschen"); arms t1
  // when done. A failure is passed on without arming.
  void switch1Click();
  // "löschen": deletes the current shot and renumbers those after it
  // (right "Loeschen"); arms t1 when done or failed. A failure is passed on.
  void lschen1Click();

  // The marker aktmesswert: shown at shot number `value` while active.
  void SetMarker(bool active, double value);
  // Whether the marker is shown, and the shot number it stands at.
  bool MarkerActive() const { return markerActive_; }
  double MarkerValue() const { return markerValue_; }
  // The owners' marker step: active while the order has shots, then at
  // the current shot's Messwertnr.
  void FollowCurrentShot();
  // The owners' refresh of the frame: leftlabel := RegelungText, the marker
  // (FollowCurrentShot), the resistance line and rightlabel shown while
  // Widerstanderfassen > 0. Nothing while the order table is closed.
  void AuftragFolgen();

  // Reads all series anew and fits the automatic axes.
  void ReadAllSeries();
  // Fits the automatic axes to the series' points (see chart_axes_qt.h).
  void FitAxes();

  VerticalLabel* leftlabel;    // beside the stimulus axis; the owner's RegelungText
  VerticalLabel* rightlabel;   // "Widerstand (Ohm)", shown by the owner with the line
  DbNavigator* DBNavigator1;   // first, prior, next, last, refresh on dsMesswerte
  QChartView* DBChart1;        // the chart; context menu popupswitch
  QValueAxis* BottomAxis;      // shot number
  QValueAxis* LeftAxis;        // stimulus (Regelparameter)
  QValueAxis* RightAxis;       // resistance, "#,##0.000"
  QScatterSeries* Series1;     // "Erfolg": Zuendungen, Messwertnr over Regelparameter
  QScatterSeries* Series2;     // "Versager": KeineZuendung, the same
  QLineSeries* widerstand;     // "Widerstand": Messwerte, Zuenderwiderstand on the right axis
  QLineSeries* aktmesswert;    // the marker: a vertical line at the current shot
  OneShotTimer* t1;            // 200 ms, disabled; the owner's refresh
  QMenu* popupswitch;          // the chart's context menu
  QAction* switch1;            // "switch"
  QAction* lschen1;            // "löschen"
  ChartEditor* ChartEditor1;   // the chart editor of DBChart1
  bool BewertungNoetig = false;  // a shot was switched or deleted; read and cleared by the results frame

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  class SeriesLink;
  void ReadSeries(SeriesLink& link);
  void PlaceMarker();
  // The data steps of the two menu items; false when nothing was done.
  bool SwitchStep();
  bool DeleteStep();

  std::unique_ptr<SeriesLink> zuendungenLink_;
  std::unique_ptr<SeriesLink> keineZuendungLink_;
  std::unique_ptr<SeriesLink> messwerteLink_;
  QGraphicsSimpleTextItem* markerLabel_;
  bool markerActive_ = false;
  double markerValue_ = 0.0;
  bool reading_ = false;  // a series is being read: the links ignore the events it causes
};

}  // namespace station
