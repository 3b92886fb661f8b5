// The shot chart frame on the station's databases: the series follow the
// order's shots through insert, delete, edit and a change of order without
// moving the shots' table; a click on a point and the navigator make a
// shot current and the owner's tick puts the marker there; the chart
// editor hides a series, fixes an axis and refuses a bad number; "switch"
// and "löschen" from the menu; the automatic axes hold every point; a
// screenshot of ten shots.
#include <gtest/gtest.h>

#include <QChart>
#include <QChartView>
#include <QCheckBox>
#include <QCoreApplication>
#include <QDir>
#include <QLegend>
#include <QLineEdit>
#include <QLineSeries>
#include <QPushButton>
#include <QScatterSeries>
#include <QTest>
#include <QToolButton>
#include <QValueAxis>
#include <algorithm>
#include <cmath>
#include <limits>
#include <memory>
#include <stdexcept>
#include <utility>
#include <vector>

#include "app/core/station_fixture.h"
#include "app/models/db_navigator_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/chart_axes_qt.h"
#include "app/widgets/chart_editor_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/vertical_label_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

using GrafikPoints = std::vector<std::pair<double, double>>;

GrafikPoints GrafikPointsOf(const QXYSeries& series) {
  GrafikPoints points;
  for (const QPointF& p : series.points()) points.emplace_back(p.x(), p.y());
  return points;
}

// Counts the scroll and change events of a dataset.
class GrafikEventCounter : public ds::TDataLink {
 public:
  int scrolls = 0;
  int changes = 0;

 protected:
  void DataSetScrolled(int) override { ++scrolls; }
  void DataSetChanged() override { ++changes; }
};

double GrafikResistance(int n) { return 2.0 + (n % 3) / 100.0; }

class FrGrafikQt : public apptest::StationTest {
 protected:
  // Order A/1 with ten shots: shot n at stimulus 1 + n/10, fired when n is
  // odd, resistance 2 + (n mod 3)/100; order B/1 with two shots.
  station::Tkxdm& Filled() {
    MakeBoth();
    station::Tkxdm& m = Start();
    AddOrder(m, "B", "1");
    AddShot(m, 1, 5.0, 1, 1, 1.0);
    AddShot(m, 2, 6.0, 0, 2, 1.5);
    AddOrder(m, "A", "1");
    for (int n = 1; n <= 10; ++n) AddShot(m, n, 1.0 + n / 10.0, n % 2, n, GrafikResistance(n));
    ReopenQueries(m);
    return m;
  }
  // What storing a shot does to the two queries of the chart.
  static void ReopenQueries(station::Tkxdm& m) { m.MesswerteAfterDelete(m.Messwerte); }

  // The expected points of shots 1..count of order A: fired, not fired, resistance.
  static GrafikPoints Expected(int count, int fired) {
    GrafikPoints points;
    for (int n = 1; n <= count; ++n)
      if (fired < 0 || n % 2 == fired) points.emplace_back(n, fired < 0 ? GrafikResistance(n) : 1.0 + n / 10.0);
    return points;
  }
  static void ExpectSeries(const station::TFrgrafik& frame, int count) {
    EXPECT_EQ(GrafikPointsOf(*frame.Series1), Expected(count, 1));
    EXPECT_EQ(GrafikPointsOf(*frame.Series2), Expected(count, 0));
    EXPECT_EQ(GrafikPointsOf(*frame.widerstand), Expected(count, -1));
  }
  static int Current(station::Tkxdm& m) { return m.Messwerte.FieldByName("Messwertnr").AsInteger(); }

  // The frame shown at a fixed size, its tick doing the owners' marker step.
  std::unique_ptr<station::TFrgrafik> Shown() {
    auto frame = std::make_unique<station::TFrgrafik>();
    station::TFrgrafik* f = frame.get();
    QObject::connect(f->t1, &QTimer::timeout, f, [f] {
      if (!f->t1->Enabled()) return;
      f->t1->SetEnabled(false);
      f->FollowCurrentShot();
    });
    frame->resize(900, 520);
    frame->show();
    kxtest::RunEvents(50);
    return frame;
  }
};

TEST_F(FrGrafikQt, SeriesFollowTheShotsWithoutMovingThem) {
  station::Tkxdm& m = Filled();
  ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(4)}, {}));
  GrafikEventCounter counter;
  counter.SetDataSource(&m.dsMesswerte);
  station::TFrgrafik frame;
  ExpectSeries(frame, 10);
  EXPECT_EQ(Current(m), 4);
  EXPECT_EQ(counter.scrolls, 0);

  // A stored shot: the resistance line at its post, the points with the queries.
  AddShot(m, 11, 2.1, 1, 11, GrafikResistance(11));
  EXPECT_EQ(GrafikPointsOf(*frame.widerstand), Expected(11, -1));
  ReopenQueries(m);
  ExpectSeries(frame, 11);
  EXPECT_EQ(counter.scrolls, 0);

  // An edit shows once posted; the reading never ends it.
  ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(11)}, {}));
  m.Messwerte.Edit();
  m.Messwerte.FieldByName("Zuenderwiderstand").SetAsFloat(7.5);
  frame.ReadAllSeries();
  EXPECT_EQ(m.Messwerte.State(), ds::dsEdit);
  EXPECT_EQ(GrafikPointsOf(*frame.widerstand), Expected(11, -1));
  m.Messwerte.Post();
  ASSERT_EQ(frame.widerstand->points().size(), 11);
  EXPECT_EQ(frame.widerstand->points().back(), QPointF(11, 7.5));

  // A deleted shot leaves all three.
  m.Messwerte.Delete();
  ReopenQueries(m);
  ExpectSeries(frame, 10);

  // Another order: its shots only.
  ASSERT_TRUE(GotoOrder(m, "B", "1"));
  EXPECT_EQ(GrafikPointsOf(*frame.Series1), (GrafikPoints{{1, 5.0}}));
  EXPECT_EQ(GrafikPointsOf(*frame.Series2), (GrafikPoints{{2, 6.0}}));
  EXPECT_EQ(GrafikPointsOf(*frame.widerstand), (GrafikPoints{{1, 1.0}, {2, 1.5}}));
  EXPECT_EQ(counter.scrolls, 0);

  // Closed datasets: empty series.
  m.Zuendungen.Close();
  m.Messwerte.Close();
  EXPECT_TRUE(frame.Series1->points().isEmpty());
  EXPECT_TRUE(frame.widerstand->points().isEmpty());
  EXPECT_EQ(GrafikPointsOf(*frame.Series2), (GrafikPoints{{2, 6.0}}));
}

TEST_F(FrGrafikQt, ClickAndNavigatorMakeAShotCurrentAndTheTickMovesTheMarker) {
  station::Tkxdm& m = Filled();
  m.Messwerte.Last();
  auto frame = Shown();
  EXPECT_FALSE(frame->MarkerActive());

  // A real click on the point of shot 7 (fired, so on "Erfolg").
  const QPointF at = frame->DBChart1->chart()->mapToPosition(QPointF(7, 1.7), frame->Series1);
  const QPoint pixel = frame->DBChart1->mapFromScene(frame->DBChart1->chart()->mapToScene(at));
  QTest::mouseClick(frame->DBChart1->viewport(), Qt::LeftButton, {}, pixel);
  EXPECT_EQ(Current(m), 7);
  EXPECT_TRUE(frame->t1->Enabled());
  kxtest::RunEvents(350);
  EXPECT_FALSE(frame->t1->Enabled());
  EXPECT_TRUE(frame->MarkerActive());
  EXPECT_EQ(frame->MarkerValue(), 7.0);
  ASSERT_EQ(frame->aktmesswert->points().size(), 2);
  EXPECT_EQ(frame->aktmesswert->points()[0].x(), 7.0);
  EXPECT_EQ(frame->aktmesswert->points()[1].x(), 7.0);
  EXPECT_EQ(frame->aktmesswert->points()[0].y(), frame->LeftAxis->min());
  EXPECT_EQ(frame->aktmesswert->points()[1].y(), frame->LeftAxis->max());

  // The navigator arms the tick before it moves.
  frame->DBNavigator1->Button(station::TNavigateBtn::nbPrior)->click();
  EXPECT_EQ(Current(m), 6);
  kxtest::RunEvents(350);
  EXPECT_EQ(frame->MarkerValue(), 6.0);

  // x values that are no shot number move nothing but still arm the tick.
  for (const double x : {std::numeric_limits<double>::quiet_NaN(), 1e12, 99.0}) {
    frame->DBChart1ClickSeries(x);
    EXPECT_EQ(Current(m), 6) << x;
    EXPECT_TRUE(frame->t1->Enabled()) << x;
    frame->t1->SetEnabled(false);
  }

  // Without shots the tick takes the marker away.
  ASSERT_TRUE(GotoOrder(m, "B", "1"));
  while (!m.Messwerte.IsEmpty()) m.Messwerte.Delete();
  frame->t1->SetEnabled(true);
  kxtest::RunEvents(350);
  EXPECT_FALSE(frame->MarkerActive());
  EXPECT_TRUE(frame->aktmesswert->points().isEmpty());
}

TEST_F(FrGrafikQt, ChartEditorHidesASeriesFixesAnAxisAndRefusesBadNumbers) {
  station::Tkxdm& m = Filled();
  auto frame = Shown();
  const QPointF initialLeft(frame->LeftAxis->min(), frame->LeftAxis->max());

  // Cancel changes nothing; the marker is not offered.
  kxtest::OnModal([](QDialog* d) {
    EXPECT_EQ(d->objectName(), QStringLiteral("ChartEditor1"));
    EXPECT_EQ(d->findChild<QCheckBox*>(QStringLiteral("aktmesswertVisible")), nullptr);
    kxtest::Child<QCheckBox>(d, "Series1Visible")->setChecked(false);
    kxtest::Child<QPushButton>(d, "CancelBtn")->click();
  });
  QTest::mouseDClick(frame->DBChart1->viewport(), Qt::LeftButton, {}, QPoint(300, 200));
  EXPECT_TRUE(frame->Series1->isVisible());

  // A bad maximum: the notice, the editor stays; then good values apply.
  kxtest::OnModal([this](QDialog* d) {
    kxtest::Child<QCheckBox>(d, "Series2Visible")->setChecked(false);
    kxtest::Child<QCheckBox>(d, "LeftAxisAutomatic")->setChecked(false);
    kxtest::Child<QLineEdit>(d, "LeftAxisMinimum")->setText(QStringLiteral("0"));
    kxtest::Child<QLineEdit>(d, "LeftAxisMaximum")->setText(QStringLiteral("zehn"));
    kxtest::Child<QCheckBox>(d, "LegendVisible")->setChecked(false);
    kxtest::Child<QPushButton>(d, "OkBtn")->click();
    EXPECT_TRUE(d->isVisible());
    ASSERT_FALSE(ui->lines.empty());
    EXPECT_EQ(ui->lines.back(), "notice: 'zehn' ist kein g\xFCltiger Gleitkommawert");
    kxtest::Child<QLineEdit>(d, "LeftAxisMaximum")->setText(QStringLiteral("10"));
    kxtest::Child<QPushButton>(d, "OkBtn")->click();
  });
  frame->DBChart1DblClick();
  EXPECT_TRUE(frame->Series1->isVisible());
  EXPECT_FALSE(frame->Series2->isVisible());
  EXPECT_FALSE(frame->DBChart1->chart()->legend()->isVisible());
  EXPECT_FALSE(station::AxisAutomatic(*frame->LeftAxis));
  EXPECT_EQ(QPointF(frame->LeftAxis->min(), frame->LeftAxis->max()), QPointF(0, 10));
  EXPECT_NE(QPointF(frame->LeftAxis->min(), frame->LeftAxis->max()), initialLeft);

  // A fixed axis stays when the shots change; an automatic one follows them.
  const double bottomMax = frame->BottomAxis->max();
  AddShot(m, 11, 30.0, 1, 11);
  ReopenQueries(m);
  EXPECT_EQ(QPointF(frame->LeftAxis->min(), frame->LeftAxis->max()), QPointF(0, 10));
  EXPECT_GT(frame->BottomAxis->max(), bottomMax);

  // Back to automatic: fitted again at once.
  kxtest::OnModal([](QDialog* d) {
    EXPECT_FALSE(kxtest::Child<QCheckBox>(d, "Series2Visible")->isChecked());
    kxtest::Child<QCheckBox>(d, "LeftAxisAutomatic")->setChecked(true);
    kxtest::Child<QPushButton>(d, "OkBtn")->click();
  });
  frame->DBChart1DblClick();
  EXPECT_TRUE(station::AxisAutomatic(*frame->LeftAxis));
  EXPECT_GE(frame->LeftAxis->max(), 30.0);
}

// "switch" and "löschen" from the chart's menu: the points follow the data
// step, the tick moves the marker; a refused right changes nothing and arms
// nothing; a failing step is passed on, "löschen" arming the refresh anyway.
TEST_F(FrGrafikQt, SwitchAndDeleteFromTheMenu) {
  station::Tkxdm& m = Filled();
  ASSERT_TRUE(GotoOrder(m, "A", "1"));
  m.Auftraege.Edit();
  m.Auftraege.FieldByName("RegelungStrom").SetAsInteger(1);
  m.Auftraege.FieldByName("AnzahlPrueflinge").SetAsInteger(20);
  m.Auftraege.Post();
  auto frame = Shown();
  const QPointF shot5(5, 1.5);

  // Without the right (the password prompt cancelled): nothing.
  ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(5)}, {}));
  frame->switch1->trigger();
  frame->lschen1->trigger();
  EXPECT_FALSE(frame->t1->Enabled());
  EXPECT_FALSE(frame->BewertungNoetig);
  ExpectSeries(*frame, 10);

  kx::State().User.Rechte.Add("Loeschen=1");
  frame->switch1->trigger();
  EXPECT_TRUE(frame->BewertungNoetig);
  EXPECT_TRUE(frame->t1->Enabled());
  kxtest::RunEvents(350);
  EXPECT_FALSE(frame->Series1->points().contains(shot5));
  EXPECT_TRUE(frame->Series2->points().contains(shot5));
  EXPECT_EQ(frame->MarkerValue(), 5.0);
  frame->switch1->trigger();
  kxtest::RunEvents(350);
  EXPECT_TRUE(frame->Series1->points().contains(shot5));
  EXPECT_FALSE(frame->Series2->points().contains(shot5));

  // Deleting shot 3: the shots after it close up, the former 4 current.
  frame->BewertungNoetig = false;
  ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(3)}, {}));
  frame->lschen1->trigger();
  EXPECT_TRUE(frame->BewertungNoetig);
  kxtest::RunEvents(350);
  EXPECT_EQ(Current(m), 3);
  EXPECT_EQ(frame->MarkerValue(), 3.0);
  GrafikPoints stimuli;
  for (const QXYSeries* series : {static_cast<QXYSeries*>(frame->Series1), static_cast<QXYSeries*>(frame->Series2)})
    for (const auto& point : GrafikPointsOf(*series)) stimuli.push_back(point);
  std::sort(stimuli.begin(), stimuli.end());
  GrafikPoints expected;
  for (int n = 1; n <= 9; ++n) expected.emplace_back(n, 1.0 + (n < 3 ? n : n + 1) / 10.0);
  EXPECT_EQ(stimuli, expected);
  EXPECT_EQ(frame->widerstand->points().size(), 9);

  // A failing post: passed on; only "löschen" arms the refresh.
  m.Messwerte.BeforePost = [](ds::TDataSet&) { throw std::runtime_error("Platte voll"); };
  EXPECT_THROW(frame->switch1Click(), std::runtime_error);
  EXPECT_FALSE(frame->t1->Enabled());
  EXPECT_THROW(frame->lschen1Click(), std::runtime_error);
  EXPECT_TRUE(frame->t1->Enabled());
  m.Messwerte.BeforePost = nullptr;
  EXPECT_EQ(m.Messwerte.State(), ds::dsBrowse);
  EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse);
}

// Automatic fitting: data inside, ticks of 1, 2 or 5 times a power of ten,
// at least 1 for shot numbers; no data gives 0..1; a fixed axis stays.
struct GrafikFitCase {
  double low, high;
  bool integral;
  double interval;
};

TEST(FrGrafikAxes, FitHoldsTheDataWithRoundTicks) {
  const GrafikFitCase cases[] = {
      {1, 10, true, 2},        {1, 10, false, 2},  {1, 2, true, 1},     {1, 2, false, 0.2},
      {5, 5, true, 1},         {5, 5, false, 0.2}, {1500, 2500, false, 200},
      {-3, 3, false, 1},       {0.001, 0.004, false, 0.0005},
  };
  for (const GrafikFitCase& c : cases) {
    SCOPED_TRACE(std::to_string(c.low) + ".." + std::to_string(c.high));
    QValueAxis axis;
    station::FitAxis(axis, c.low, c.high, c.integral);
    EXPECT_LT(axis.min(), c.low);
    EXPECT_GT(axis.max(), c.high);
    EXPECT_LE(axis.max() - axis.min(), (c.high - c.low) * 1.2 + 1.0);
    EXPECT_DOUBLE_EQ(axis.tickInterval(), c.interval);
    EXPECT_EQ(axis.tickAnchor(), 0.0);
  }
  const double inf = std::numeric_limits<double>::infinity();
  for (const auto& [low, high] : std::vector<std::pair<double, double>>{
           {inf, -inf}, {std::nan(""), 1.0}, {-1e308, 1e308}}) {
    QValueAxis axis;
    station::FitAxis(axis, low, high);
    EXPECT_EQ(QPointF(axis.min(), axis.max()), QPointF(0, 1)) << low << ".." << high;
  }
  QValueAxis fixed;
  station::SetAxisMinMax(fixed, 4, 2);
  EXPECT_EQ(QPointF(fixed.min(), fixed.max()), QPointF(2, 4));
  station::FitAxis(fixed, 10, 20);
  EXPECT_EQ(QPointF(fixed.min(), fixed.max()), QPointF(2, 4));
  station::SetAxisMinMax(fixed, 3, 3);
  EXPECT_EQ(QPointF(fixed.min(), fixed.max()), QPointF(2.5, 3.5));
}

TEST_F(FrGrafikQt, OutcomePointsAreDrawnAboveTheResistanceLine) {
  // Two shots whose stimuli and resistances span the same values: both
  // automatic axes fit the same extremes and the points meet.
  MakeBoth();
  station::Tkxdm& m = Start();
  AddOrder(m, "C", "1");
  AddShot(m, 1, 1.0, 1, 1, 1.0);
  AddShot(m, 2, 2.0, 0, 2, 2.0);
  ReopenQueries(m);
  auto frame = Shown();
  kxtest::RunEvents(50);
  ASSERT_EQ(frame->widerstand->points().size(), 2);
  const QImage image = frame->DBChart1->grab().toImage();
  const struct {
    const QScatterSeries* series;
    QPointF point;
  } outcomes[] = {{frame->Series1, {1, 1.0}}, {frame->Series2, {2, 2.0}}};
  for (const auto& o : outcomes) {
    SCOPED_TRACE(o.series->name().toStdString());
    const QPointF inChart = frame->DBChart1->chart()->mapToPosition(o.point, const_cast<QScatterSeries*>(o.series));
    const QPointF underResistance = frame->DBChart1->chart()->mapToPosition(o.point, frame->widerstand);
    ASSERT_LT(std::abs(inChart.y() - underResistance.y()), 1.0);  // the points meet
    const QPoint at = frame->DBChart1->viewport()->mapTo(
        frame->DBChart1, frame->DBChart1->mapFromScene(frame->DBChart1->chart()->mapToScene(inChart)));
    EXPECT_EQ(image.pixelColor(at), o.series->color()) << at.x() << "," << at.y();
  }
}

TEST_F(FrGrafikQt, TenShotsAllInsideTheAxesScreenshot) {
  station::Tkxdm& m = Filled();
  ASSERT_TRUE(m.Messwerte.Locate("Messwertnr", {rtl::Variant(5)}, {}));
  auto frame = Shown();
  frame->leftlabel->setText(QStringLiteral("Impulsstrom"));
  frame->FollowCurrentShot();
  kxtest::RunEvents(50);
  for (const QXYSeries* series : {static_cast<QXYSeries*>(frame->Series1), static_cast<QXYSeries*>(frame->Series2),
                                  static_cast<QXYSeries*>(frame->widerstand)}) {
    const QValueAxis* y = series == frame->widerstand ? frame->RightAxis : frame->LeftAxis;
    for (const QPointF& p : series->points()) {
      EXPECT_GT(p.x(), frame->BottomAxis->min());
      EXPECT_LT(p.x(), frame->BottomAxis->max());
      EXPECT_GT(p.y(), y->min());
      EXPECT_LT(p.y(), y->max());
    }
  }
  const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
  ASSERT_TRUE(QDir().mkpath(folder));
  const QPixmap shot = frame->grab();
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(folder + QStringLiteral("/fr_grafik.png")));

  // The resistance axis goes with its line.
  EXPECT_TRUE(frame->RightAxis->isVisible());
  frame->widerstand->setVisible(false);
  EXPECT_FALSE(frame->RightAxis->isVisible());
}

}  // namespace
