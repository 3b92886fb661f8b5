// ChartEditor: rows built from the chart at each Execute, applied on OK.
#include "app/widgets/chart_editor_qt.h"

#include <QAbstractBarSeries>
#include <QBarSet>
#include <QChart>
#include <QCheckBox>
#include <QColorDialog>
#include <QDialogButtonBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLegend>
#include <QLineEdit>
#include <QPushButton>
#include <QValueAxis>
#include <QVBoxLayout>
#include <QXYSeries>
#include <stdexcept>

#include "app/widgets/chart_axes_qt.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"
#include "rtl/str_to_num.h"

namespace station {

// One series: its visibility box and its colour buttons (one for a line or
// point series, one per bar set for a bar series).
struct ChartEditor::SeriesRow {
  // Owned by the chart, as is the axis in AxisRow; the controls beside it belong to rows_ and last
  // only until the next Build.
  QAbstractSeries* series;
  QCheckBox* visible;
  // Entry i belongs to bar set i. It stays empty for a series that is neither a QXYSeries nor a
  // bar series, which then offers visibility alone.
  std::vector<QPushButton*> colors;
};

// One value axis: automatic, or its minimum and maximum.
struct ChartEditor::AxisRow {
  QValueAxis* axis;
  QCheckBox* automatic;
  QLineEdit* minimum;
  QLineEdit* maximum;
};

namespace {
// The dynamic property in which a colour button keeps its pending colour until Apply reads it.
constexpr const char* kEditorColorProperty = "chosenColor";

QString EditorAxisTitle(const QAbstractAxis& axis) {
  switch (axis.alignment()) {
    case Qt::AlignLeft: return QStringLiteral("Linke Achse");
    case Qt::AlignRight: return QStringLiteral("Rechte Achse");
    case Qt::AlignTop: return QStringLiteral("Obere Achse");
    default: return QStringLiteral("Untere Achse");
  }
}

// Keeps the colour for EditorChosenColor and paints the button with it. The property holds the
// whole QColor, while name() gives only #rrggbb, so an alpha value survives in the property but
// not in the style sheet.
void EditorShowColor(QPushButton& button, const QColor& color) {
  button.setProperty(kEditorColorProperty, color);
  button.setStyleSheet(QStringLiteral("background-color: %1").arg(color.name()));
}

QColor EditorChosenColor(const QPushButton& button) { return button.property(kEditorColorProperty).value<QColor>(); }

// Writes a bound with the same format settings that accept() and Apply() parse it with, so both
// sides agree on the decimal separator.
QString EditorNumber(double value) { return kx::ToQ(rtl::FloatToStr(value, rtl::GlobalFormatSettings())); }
}  // namespace

// Builds only the lasting frame: rowsLayout_ stays empty above the buttons until Build() puts the
// chart's controls there.
ChartEditor::ChartEditor(QChart* chart, QWidget* parent) : QDialog(parent), chart_(chart) {
  setWindowTitle(QStringLiteral("Diagramm bearbeiten"));
  auto* layout = new QVBoxLayout(this);
  rowsLayout_ = new QVBoxLayout;
  layout->addLayout(rowsLayout_);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setObjectName(QStringLiteral("OkBtn"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  buttons->button(QDialogButtonBox::Cancel)->setObjectName(QStringLiteral("CancelBtn"));
  // OK goes to the overridden accept(), so the bounds are checked before the dialog may close.
  connect(buttons, &QDialogButtonBox::accepted, this, &ChartEditor::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &ChartEditor::reject);
  layout->addWidget(buttons);
}

// Defined here because the vectors' destructors need SeriesRow and AxisRow complete, and the
// header only declares them.
ChartEditor::~ChartEditor() = default;

// Changes stay in the controls until accept(), so Cancel leaves the chart as it was, and the next
// call starts again from the chart's own settings.
bool ChartEditor::Execute() {
  Build();
  return exec() == QDialog::Accepted;
}

// The button becomes a child of rows_, so Build() must have made the new rows_ before it calls
// this.
QPushButton* ChartEditor::ColorButton(const QString& name, const QColor& color) {
  auto* button = new QPushButton(QStringLiteral("Farbe"), rows_);
  button->setObjectName(name);
  EditorShowColor(*button, color);
  connect(button, &QPushButton::clicked, this, [this, button] {
    const QColor chosen = QColorDialog::getColor(EditorChosenColor(*button), this, QStringLiteral("Farbe"));
    // A cancelled colour dialog returns an invalid colour; the button then keeps the one it had.
    if (chosen.isValid()) EditorShowColor(*button, chosen);
  });
  return button;
}

void ChartEditor::Build() {
  // The rows point at controls that die with rows_, so they are dropped before it is deleted. On
  // the first call rows_ is null and the delete does nothing.
  series_.clear();
  axes_.clear();
  delete rows_;
  rows_ = new QWidget(this);
  rowsLayout_->addWidget(rows_);
  auto* layout = new QVBoxLayout(rows_);
  layout->setContentsMargins(0, 0, 0, 0);

  auto* seriesBox = new QGroupBox(QStringLiteral("Reihen"), rows_);
  auto* seriesGrid = new QGridLayout(seriesBox);
  for (QAbstractSeries* series : chart_->series()) {
    // A series without a name gets no row, so Apply() never touches it.
    if (series->name().isEmpty()) continue;
    const QString name = series->objectName();
    SeriesRow row{series, new QCheckBox(series->name(), rows_), {}};
    row.visible->setObjectName(name + QStringLiteral("Visible"));
    row.visible->setChecked(series->isVisible());
    const int line = seriesGrid->rowCount();
    seriesGrid->addWidget(row.visible, line, 0);
    // A line or point series gets one button, a bar series one for each set. With the objectName
    // "S" and two sets the buttons are named "SColor0" and "SColor1".
    if (auto* xy = qobject_cast<QXYSeries*>(series)) {
      row.colors.push_back(ColorButton(name + QStringLiteral("Color"), xy->color()));
    } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(series)) {
      const QList<QBarSet*> sets = bars->barSets();
      for (qsizetype i = 0; i < sets.size(); ++i) {
        QPushButton* button = ColorButton(name + QStringLiteral("Color") + QString::number(i), sets[i]->color());
        button->setText(sets[i]->label());
        row.colors.push_back(button);
      }
    }
    // Column 0 holds the visibility box, so button i goes to column i + 1: three sets fill columns
    // 1 to 3.
    for (std::size_t i = 0; i < row.colors.size(); ++i)
      seriesGrid->addWidget(row.colors[i], line, static_cast<int>(i) + 1);
    series_.push_back(std::move(row));
  }
  layout->addWidget(seriesBox);

  auto* axesBox = new QGroupBox(QStringLiteral("Achsen"), rows_);
  auto* axesGrid = new QGridLayout(axesBox);
  for (QAbstractAxis* abstractAxis : chart_->axes()) {
    auto* axis = qobject_cast<QValueAxis*>(abstractAxis);
    // Only value axes have a numeric minimum and maximum to edit; others, such as category axes,
    // are passed over.
    if (axis == nullptr) continue;
    const QString name = axis->objectName();
    // The fields show the current range for an automatic axis too, so unticking the box starts
    // from the bounds now in view.
    AxisRow row{axis, new QCheckBox(QStringLiteral("Automatisch"), rows_), new QLineEdit(EditorNumber(axis->min()), rows_),
                new QLineEdit(EditorNumber(axis->max()), rows_)};
    row.automatic->setObjectName(name + QStringLiteral("Automatic"));
    row.minimum->setObjectName(name + QStringLiteral("Minimum"));
    row.maximum->setObjectName(name + QStringLiteral("Maximum"));
    const bool automatic = AxisAutomatic(*axis);
    row.automatic->setChecked(automatic);
    // Set by hand, since the connections below act only on later toggles. The toggled state is
    // passed straight to setDisabled: ticked means the bounds are locked.
    row.minimum->setEnabled(!automatic);
    row.maximum->setEnabled(!automatic);
    connect(row.automatic, &QCheckBox::toggled, row.minimum, &QWidget::setDisabled);
    connect(row.automatic, &QCheckBox::toggled, row.maximum, &QWidget::setDisabled);
    const int line = axesGrid->rowCount();
    axesGrid->addWidget(new QLabel(EditorAxisTitle(*axis), rows_), line, 0);
    axesGrid->addWidget(row.automatic, line, 1);
    axesGrid->addWidget(new QLabel(QStringLiteral("Minimum"), rows_), line, 2);
    axesGrid->addWidget(row.minimum, line, 3);
    axesGrid->addWidget(new QLabel(QStringLiteral("Maximum"), rows_), line, 4);
    axesGrid->addWidget(row.maximum, line, 5);
    axes_.push_back(row);
  }
  layout->addWidget(axesBox);

  legend_ = new QCheckBox(QStringLiteral("Legende anzeigen"), rows_);
  legend_->setObjectName(QStringLiteral("LegendVisible"));
  legend_->setChecked(chart_->legend()->isVisible());
  layout->addWidget(legend_);
}

// Checks every fixed axis before changing anything, so a bad number leaves the whole chart
// untouched. Applied comes last, when the flags and ranges its receivers rely on are already set.
void ChartEditor::accept() {
  for (const AxisRow& row : axes_) {
    // The bounds of an automatic axis are not read by Apply() either, so their text doesn't
    // matter.
    if (row.automatic->isChecked()) continue;
    for (QLineEdit* edit : {row.minimum, row.maximum}) {
      double value = 0.0;
      const std::string text = kx::FromQ(edit->text().trimmed());
      if (!rtl::TryStrToFloat(text, value, rtl::GlobalFormatSettings())) {
        kx::Ui().notice("'" + text + "' ist kein g\xFCltiger Gleitkommawert");
        edit->setFocus();
        return;
      }
    }
  }
  Apply();
  QDialog::accept();
  emit Applied();
}

void ChartEditor::Apply() {
  for (const SeriesRow& row : series_) {
    row.series->setVisible(row.visible->isChecked());
    if (auto* xy = qobject_cast<QXYSeries*>(row.series)) {
      // front() is valid because Build() gives each QXYSeries exactly one button.
      xy->setColor(EditorChosenColor(*row.colors.front()));
    } else if (auto* bars = qobject_cast<QAbstractBarSeries*>(row.series)) {
      const QList<QBarSet*> sets = bars->barSets();
      // The sets are read anew from the series, so the loop stops at the shorter of the two lists
      // and indexes past neither.
      for (std::size_t i = 0; i < row.colors.size() && static_cast<qsizetype>(i) < sets.size(); ++i)
        sets[static_cast<qsizetype>(i)]->setColor(EditorChosenColor(*row.colors[i]));
    }
  }
  for (const AxisRow& row : axes_) {
    if (row.automatic->isChecked()) {
      // Only the flag changes here; the range stays until the chart's owner fits the axis after
      // Applied.
      SetAxisAutomatic(*row.axis, true);
      continue;
    }
    const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
    // accept() has already parsed these same trimmed texts with the same settings. SetAxisMinMax
    // puts the bounds in order and keeps the range from being empty: 10 and 2 become 2 to 10, 5
    // and 5 become 4.5 to 5.5.
    SetAxisMinMax(*row.axis, rtl::StrToFloat(kx::FromQ(row.minimum->text().trimmed()), fs),
                  rtl::StrToFloat(kx::FromQ(row.maximum->text().trimmed()), fs));
  }
  chart_->legend()->setVisible(legend_->isChecked());
}

}  // namespace station
