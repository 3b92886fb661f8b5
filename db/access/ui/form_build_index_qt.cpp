// The "Building indexes..." window: a centred label and the gauge, laid out
// in the form's 242 x 76 client area.
#include "db/access/ui/form_build_index_qt.h"

#include <QVBoxLayout>

namespace db {

namespace {
constexpr TColor kGaugeWhite = 0xFFFFFF;
constexpr TColor kBlue = 0xFF0000;
}  // namespace

TFormBuildIndex::TFormBuildIndex(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FormBuildIndex"));
  setWindowTitle(QStringLiteral("Building indexes..."));
  lbTable = new QLabel(this);
  lbTable->setObjectName(QStringLiteral("lbTable"));
  lbTable->setAlignment(Qt::AlignCenter);
  lbTable->setFixedWidth(163);
  FormCreate();

  auto* column = new QVBoxLayout(this);
  column->addWidget(lbTable, 0, Qt::AlignHCenter);
  column->addWidget(Gauge, 0, Qt::AlignHCenter);
  setFixedSize(sizeHint().expandedTo(QSize(242, 76)));
}

void TFormBuildIndex::FormCreate() {
  Gauge = new TUTGauge(this);
  Gauge->setObjectName(QStringLiteral("Gauge"));
  Gauge->setFixedSize(162, 27);
  Gauge->SetColor1(kGaugeWhite);
  Gauge->SetColor2(kBlue);
}

}  // namespace db
