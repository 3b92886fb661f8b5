// The manual measuring dialog: its controls, keys and result.
#include "app/widgets/fo_handeingabe_qt.h"

#include <QCheckBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QVBoxLayout>
#include <string>
#include <utility>

#include "app/widgets/decimal_edit_qt.h"
#include "kxlib/base/ui_hooks.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/exceptions.h"

namespace station {

namespace {

// Asks the operator for the results of one shot and hands them back as a MeasuringResult.
// HandeingabeAusfuehren runs the dialog modally; okbtn and End both lead to Uebernehmen, which
// fills result_ and accepts only when the three typed entries pass, so an abort leaves the
// caller's result untouched. Keys reach HandleKey by two routes, the event filter on the children
// and keyPressEvent of the dialog itself.
constexpr const char* kHandeingabeStimulusFormat = "0.###;-0.###";
constexpr const char* kHandeingabeOhmFormat = ",0.000;-,0.000";

DecimalEdit* HandeingabeEdit(const char* name, const char* format, QWidget* parent) {
  auto* edit = new DecimalEdit(format, parent);
  edit->setObjectName(QLatin1String(name));
  edit->setAlignment(Qt::AlignRight);
  return edit;
}

QPushButton* HandeingabeButton(const char* name, const std::string& cp1252, QWidget* parent) {
  auto* button = new QPushButton(kx::ToQ(cp1252), parent);
  button->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default unless told otherwise, and Enter inside an entry
  // would then click one of them.
  button->setAutoDefault(false);
  return button;
}

}  // namespace

TFoHandeingabe::TFoHandeingabe(const device::MeasuringOrder& order, const MeasuringUnits& units, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FoHandeingabe"));
  setWindowTitle(kx::ToQ("Messwerterfassung manuell"));

  auto* group = new QGroupBox(QStringLiteral("Handeingabe"), this);
  auto* grid = new QGridLayout(group);
  editdefaultwertstrom = HandeingabeEdit("editdefaultwertstrom", kHandeingabeStimulusFormat, group);
  editdefaultwertspannung = HandeingabeEdit("editdefaultwertspannung", kHandeingabeStimulusFormat, group);
  editdefaultwertzeit = HandeingabeEdit("editdefaultwertzeit", kHandeingabeStimulusFormat, group);
  AutoLabel = MakeAutoLabel(group);
  Editzuenderwiderstand = HandeingabeEdit("Editzuenderwiderstand", kHandeingabeOhmFormat, group);
  Editzuendverzoegerung = HandeingabeEdit("Editzuendverzoegerung", kHandeingabeStimulusFormat, group);
  Editzuenderwiderstandnachher = HandeingabeEdit("Editzuenderwiderstandnachher", kHandeingabeOhmFormat, group);
  zuendergebnis = new QCheckBox(QStringLiteral("&Gezuendet [F3]"), group);
  zuendergebnis->setObjectName(QStringLiteral("zuendergebnis"));

  struct Row {
    const char* caption;
    DecimalEdit* edit;
    QString unit;
  };
  const QString omega = QString(QChar(0x03A9));
  // The order here is the grid order: the six entries take rows 0 to 5, which leaves r at 6 for
  // the check box. PlaceAutoLabel is given 0 and 1, the rows of current and voltage, so moving
  // those means changing that call too.
  const Row rows[] = {
      {"Impulsstrom", editdefaultwertstrom, kx::ToQ(units.RegelungStromEinheitT)},
      {"Impulsspannung", editdefaultwertspannung, kx::ToQ(units.RegelungSpannungEinheitT)},
      {"Impulsdauer", editdefaultwertzeit, kx::ToQ(units.RegelungZeitEinheitT)},
      {"Z\xFCnderwiderstand", Editzuenderwiderstand, omega},
      {"Z\xFCndverz\xF6gerung", Editzuendverzoegerung, kx::ToQ(units.RegelungZeitEinheitT)},
      {"Z\xFCnderwiderstand nachher", Editzuenderwiderstandnachher, omega},
  };
  int r = 0;
  for (const Row& row : rows) {
    grid->addWidget(MakeMeasuringLabel(row.caption, group), r, 0);
    grid->addWidget(row.edit, r, 1);
    grid->addWidget(new QLabel(row.unit, group), r, 2);
    ++r;
  }
  grid->addWidget(zuendergebnis, r, 1);
  PlaceAutoLabel(order, *grid, 1, editdefaultwertstrom, 0, editdefaultwertspannung, 1, AutoLabel);

  // The literal is split because b and e are hex digits and would be read as part of the \xFC
  // escape.
  okbtn = HandeingabeButton("okbtn", "Messwert \xFC" "bernehmen", this);
  escapebtn = HandeingabeButton("escapebtn", "Messung abbrechen", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okbtn);
  buttons->addWidget(escapebtn);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addLayout(buttons);

  editdefaultwertstrom->SetValue(order.Zuendstrom);
  editdefaultwertspannung->SetValue(order.Zuendspannung);
  editdefaultwertzeit->SetValue(order.Impulsdauer);
  editdefaultwertstrom->setEnabled(false);
  editdefaultwertspannung->setEnabled(false);
  editdefaultwertzeit->setEnabled(false);
  // At most one stimulus entry opens, tested in the order duration, current, voltage. With
  // RegelungZeit and RegelungStrom both 1 only the duration can be edited; with none set all three
  // stay locked.
  if (order.RegelungZeit >= 1)
    editdefaultwertzeit->setEnabled(true);
  else if (order.RegelungStrom >= 1)
    editdefaultwertstrom->setEnabled(true);
  else if (order.RegelungSpannung > 0)
    editdefaultwertspannung->setEnabled(true);
  const bool widerstand = order.Widerstanderfassen >= 1;
  Editzuenderwiderstand->setEnabled(widerstand);
  Editzuenderwiderstandnachher->setEnabled(widerstand);

  connect(okbtn, &QPushButton::clicked, this, &TFoHandeingabe::Uebernehmen);
  connect(escapebtn, &QPushButton::clicked, this, &QDialog::reject);
  // findChildren returns the widgets that exist at this moment, including those nested in the
  // group, so this has to stay behind the creation of the last control.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
}

// Reads into a local result and stops at the first refused entry. With 2.5, -1 and 3 typed, the
// second entry gets the focus and the message, the third is not read and result_ keeps its old
// content. Disabled resistance entries are read and checked like the others.
void TFoHandeingabe::Uebernehmen() {
  device::MeasuringResult result;
  const std::pair<DecimalEdit*, double*> entries[] = {
      {Editzuenderwiderstand, &result.Zuenderwiderstand},
      {Editzuendverzoegerung, &result.Zuendverzoegerung},
      {Editzuenderwiderstandnachher, &result.Zuenderwiderstandnachher},
  };
  for (const auto& [edit, value] : entries) {
    std::string refusal;
    try {
      *value = edit->FloatValue();
      // Resistances and delays are never negative.
      if (*value < 0) refusal = "Wert darf nicht kleiner als 0 sein.";
    } catch (const rtl::Exception& e) {
      refusal = e.Message();
    }
    if (!refusal.empty()) {
      edit->setFocus();
      kx::Ui().error(refusal);
      return;
    }
  }
  result.Gezuendet = zuendergebnis->isChecked();
  // Stored before accept, because the caller reads Ergebnis as soon as exec returns.
  result_ = result;
  accept();
}

void TFoHandeingabe::keyPressEvent(QKeyEvent* e) {
  if (!HandleKey(e->key())) QDialog::keyPressEvent(e);
}

// Returning true consumes the key before the entry can use End to move its cursor. It also stops
// the press from travelling up to the parents, where F3 would toggle the check box a second time.
bool TFoHandeingabe::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e)->key())) return true;
  return QDialog::eventFilter(watched, e);
}

// Going through click keeps the keys on the same path as the mouse. Only the key code counts, so
// Shift+End accepts as well.
bool TFoHandeingabe::HandleKey(int key) {
  switch (key) {
    case Qt::Key_Escape: escapebtn->click(); return true;
    case Qt::Key_End: okbtn->click(); return true;
    case Qt::Key_F3: zuendergebnis->toggle(); return true;
    default: return false;
  }
}

bool HandeingabeAusfuehren(const device::MeasuringOrder& order, const MeasuringUnits& units,
                           device::MeasuringResult& result) {
  TFoHandeingabe dialog(order, units);
  if (dialog.exec() != QDialog::Accepted) return false;
  // Copied while the dialog still lives, since Ergebnis returns a reference to its member.
  result = dialog.Ergebnis();
  return true;
}

}  // namespace station
