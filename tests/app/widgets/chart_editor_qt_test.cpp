// The chart editor on a bar chart, as the results frame uses it: a bar
// series offers its visibility and one colour per bar set; a colour chosen
// in the colour dialog and the visibility reach the chart on OK only.
#include <gtest/gtest.h>

#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QColorDialog>
#include <QHorizontalStackedBarSeries>
#include <QPushButton>
#include <QSignalSpy>

#include "app/widgets/chart_editor_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

TEST(ChartEditorQt, BarSeriesVisibilityAndBarSetColours) {
  QChart chart;
  auto* bars = new QHorizontalStackedBarSeries;
  bars->setObjectName(QStringLiteral("Bars"));
  bars->setName(QStringLiteral("Anzahl"));
  auto* erfolg = new QBarSet(QStringLiteral("Erfolg"));
  erfolg->setColor(Qt::green);
  auto* versager = new QBarSet(QStringLiteral("Versager"));
  versager->setColor(Qt::red);
  *erfolg << 1 << 2;
  *versager << 2 << 0;
  bars->append(erfolg);
  bars->append(versager);
  chart.addSeries(bars);
  station::ChartEditor editor(&chart);
  QSignalSpy applied(&editor, &station::ChartEditor::Applied);

  // Cancel after choosing a colour: nothing changes.
  for (const bool ok : {false, true}) {
    SCOPED_TRACE(ok);
    kxtest::OnModal([ok, &editor](QDialog* d) {
      EXPECT_EQ(d, &editor);
      auto* color = kxtest::Child<QPushButton>(d, "BarsColor1");
      EXPECT_EQ(color->text(), QStringLiteral("Versager"));
      kxtest::OnModal(
          [](QDialog* picker) {
            ASSERT_NE(qobject_cast<QColorDialog*>(picker), nullptr);
            static_cast<QColorDialog*>(picker)->setCurrentColor(Qt::blue);
            picker->accept();
          },
          d);
      color->click();
      kxtest::Child<QCheckBox>(d, "BarsVisible")->setChecked(false);
      kxtest::Child<QPushButton>(d, ok ? "OkBtn" : "CancelBtn")->click();
    });
    EXPECT_EQ(editor.Execute(), ok);
    EXPECT_EQ(bars->isVisible(), !ok);
    EXPECT_EQ(versager->color(), ok ? QColor(Qt::blue) : QColor(Qt::red));
    EXPECT_EQ(erfolg->color(), QColor(Qt::green));
    EXPECT_EQ(applied.count(), ok ? 1 : 0);
  }
}

}  // namespace
