// The page set-up dialog: a form of spin boxes and the orientation choice.
#include "report/ui/page_setup_dialog_qt.h"

#include <QComboBox>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QMessageBox>
#include <utility>

namespace report {
namespace {
// Loads PageSettings into widgets and reads them back through Settings(), so the widgets are the
// dialog's state and the caller's settings stay untouched. The orientation box drives
// SetLandscape, which keeps the sheet's proportions in step with the choice. Closing with OK goes
// through accept(), which measures the printable area first.
constexpr double kMaxSheetMm = 5000;
constexpr double kMinPrintableMm = 10;
}  // namespace

// Decimals and range come before the value, because a spin box rounds and clamps to whatever is in
// force: with its default maximum of 99.99 a height of 297 would be cut. A value of 210.04 is held
// as 210.0.
QDoubleSpinBox* PageSetupDialog::Spin(const char* name, double value, double minimum) {
  auto* spin = new QDoubleSpinBox(this);
  spin->setObjectName(QLatin1String(name));
  spin->setDecimals(1);
  spin->setRange(minimum, kMaxSheetMm);
  spin->setSuffix(QStringLiteral(" mm"));
  spin->setValue(value);
  return spin;
}

PageSetupDialog::PageSetupDialog(const PageSettings& page, QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PageSetupDialog"));
  setWindowTitle(QStringLiteral("Seite einrichten"));
  auto* form = new QFormLayout(this);
  width_ = Spin("PaperWidth", page.PaperWidth, 1);
  height_ = Spin("PaperHeight", page.PaperHeight, 1);
  orientation_ = new QComboBox(this);
  orientation_->setObjectName(QStringLiteral("Orientation"));
  orientation_->addItems({QStringLiteral("Hochformat"), QStringLiteral("Querformat")});
  orientation_->setCurrentIndex(page.Landscape ? 1 : 0);
  left_ = Spin("LeftMargin", page.LeftMargin, 0);
  top_ = Spin("TopMargin", page.TopMargin, 0);
  right_ = Spin("RightMargin", page.RightMargin, 0);
  bottom_ = Spin("BottomMargin", page.BottomMargin, 0);
  form->addRow(QStringLiteral("Breite"), width_);
  form->addRow(ToQ("H\xF6he"), height_);
  form->addRow(QStringLiteral("Ausrichtung"), orientation_);
  form->addRow(QStringLiteral("Rand links"), left_);
  form->addRow(QStringLiteral("Rand oben"), top_);
  form->addRow(QStringLiteral("Rand rechts"), right_);
  form->addRow(QStringLiteral("Rand unten"), bottom_);
  // Connected after the first setCurrentIndex, so loading the settings cannot swap the sizes.
  connect(orientation_, &QComboBox::currentIndexChanged, this, [this](int index) { SetLandscape(index == 1); });
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->setObjectName(QStringLiteral("PageSetupButtons"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  form->addRow(buttons);
}

// Swaps only when the sheet lies the other way: 210 x 297 turned to landscape becomes 297 x 210,
// while 297 x 210 stays.
void PageSetupDialog::SetLandscape(bool landscape) {
  const bool wide = width_->value() > height_->value();
  if (wide != landscape) {
    const double w = width_->value();
    width_->setValue(height_->value());
    height_->setValue(w);
  }
  // Stops setCurrentIndex from calling this method again through its signal.
  const QSignalBlocker block(orientation_);
  orientation_->setCurrentIndex(landscape ? 1 : 0);
}

void PageSetupDialog::accept() {
  const PageSettings p = Settings();
  // Each direction is checked alone. A width of 210 with margins of 100 and 100 leaves exactly 10
  // and passes; 100 and 101 leave 9 and keep the dialog open.
  if (p.PaperWidth - p.LeftMargin - p.RightMargin < kMinPrintableMm ||
      p.PaperHeight - p.TopMargin - p.BottomMargin < kMinPrintableMm) {
    QMessageBox::critical(this, windowTitle(), ToQ("Die R\xE4nder lassen weniger als 10 mm frei."));
    return;
  }
  QDialog::accept();
}

PageSettings PageSetupDialog::Settings() const {
  PageSettings page;
  page.PaperWidth = width_->value();
  page.PaperHeight = height_->value();
  page.Landscape = orientation_->currentIndex() == 1;
  page.LeftMargin = left_->value();
  page.TopMargin = top_->value();
  page.RightMargin = right_->value();
  page.BottomMargin = bottom_->value();
  return page;
}

}  // namespace report
