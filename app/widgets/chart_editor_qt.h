// ChartEditor: the small editor a chart opens on a double click. It offers,
// for the run only, each named series' visibility and colour (a bar series'
// colours per bar set), each value axis automatic or fixed at a minimum and
// maximum, and the legend on or off. The controls are built from the chart
// at each Execute, so the editor fits any chart and follows its changes;
// applying sets the axes' automatic flag (chart_axes_qt.h) and emits
// Applied, after which the chart's owner fits its automatic axes.
#pragma once

#include <QColor>
#include <QDialog>
#include <vector>

class QCheckBox;
class QChart;
class QPushButton;
class QVBoxLayout;

namespace station {

class ChartEditor : public QDialog {
  Q_OBJECT

 public:
  // The editor of `chart` (which must outlive it), caption "Diagramm bearbeiten".
  explicit ChartEditor(QChart* chart, QWidget* parent = nullptr);
  ~ChartEditor() override;

  // Shows the chart's current settings modally; OK applies them and emits
  // Applied. True when the editor ended with OK.
  bool Execute();

  // The controls of the last Execute, named by the series' and axes'
  // objectNames: "<series>Visible", "<series>Color" (for a bar set
  // "<series>Color<index>"), "<axis>Automatic", "<axis>Minimum",
  // "<axis>Maximum"; "LegendVisible".

 signals:
  // The settings were applied to the chart.
  void Applied();

 public slots:
  // Applies when every fixed axis has two numbers (program's separator),
  // else names the first bad one by a notice and stays open.
  void accept() override;

 private:
  struct SeriesRow;
  struct AxisRow;
  void Build();
  void Apply();
  QPushButton* ColorButton(const QString& name, const QColor& color);

  QChart* chart_;
  QVBoxLayout* rowsLayout_;
  QWidget* rows_ = nullptr;
  QCheckBox* legend_ = nullptr;
  std::vector<SeriesRow> series_;
  std::vector<AxisRow> axes_;
};

}  // namespace station
