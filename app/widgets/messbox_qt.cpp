// TMessbox: the displays, their units and the two update steps.
#include "app/widgets/messbox_qt.h"

#include <QGridLayout>
#include <QLabel>
#include <string>

#include "app/core/kxdm.h"
#include "app/models/db_label_qt.h"
#include "app/widgets/frame_parts_qt.h"
#include "app/widgets/measuring_dialog_parts_qt.h"
#include "app/widgets/shot_dialog_input.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {
// Builds a group of data-bound displays, three columns wide: caption, value, unit. Values come
// from the shot's data source and most units from the order's, so the labels need no copying here.
// The title and the "Auto" label are not bound; the owner must call their two update steps after
// the shot or order changes. Both steps look up the data module afresh and cope with its absence.
DbLabel* MessboxDisplay(const char* name, const char* field, ds::TDataSource* source, QWidget* parent) {
  DbLabel* display = MakeFrameDbLabel(name, field, source, parent);
  display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  display->setMinimumWidth(110);
  MeasuringDisplayStyle(display);
  return display;
}
}  // namespace

TMessbox::TMessbox(QWidget* parent) : QGroupBox(QStringLiteral("Messung"), parent) {
  setObjectName(QStringLiteral("Messbox"));
  Tkxdm* dm = kxdm();
  // Without a data module both sources stay null, and the labels are built unbound.
  ds::TDataSource* auftraege = dm != nullptr ? &dm->dsAuftraege : nullptr;
  ds::TDataSource* messwerte = dm != nullptr ? &dm->dsMesswerte : nullptr;
  grid_ = new QGridLayout(this);
  editdefaultwertstrom = MessboxDisplay("editdefaultwertstrom", "Zuendstrom", messwerte, this);
  editdefaultertspannung = MessboxDisplay("editdefaultertspannung", "Zuendspannung", messwerte, this);
  editdefaultwertzeit = MessboxDisplay("editdefaultwertzeit", "Impulsdauer", messwerte, this);
  editzuenderwiderstand = MessboxDisplay("editzuenderwiderstand", "Zuenderwiderstand", messwerte, this);
  editzuendverzoegerung = MessboxDisplay("editzuendverzoegerung", "Zuendverzoegerung", messwerte, this);
  editzuenderwiderstandnachher =
      MessboxDisplay("editzuenderwiderstandnachher", "Zuenderwiderstandnachher", messwerte, this);
  RegelungStromEinheitT = MakeFrameDbLabel("RegelungStromEinheitT", "RegelungStromEinheitT", auftraege, this);
  RegelungSpannungEinheitT =
      MakeFrameDbLabel("RegelungSpannungEinheitT", "RegelungSpannungEinheitT", auftraege, this);
  RegelungZeitEinheitT = MakeFrameDbLabel("RegelungZeitEinheitT", "RegelungZeitEinheitT", auftraege, this);
  // A second label on the same field, because a widget can occupy just one place in the grid.
  VerzoegerungZeitEinheitT = MakeFrameDbLabel("VerzoegerungZeitEinheitT", "RegelungZeitEinheitT", auftraege, this);
  AutoLabel = MakeAutoLabel(this);
  const QString omega = QString(QChar(0x03A9));
  struct MessboxRow {
    const char* caption;
    QWidget* display;
    QWidget* unit;
  };
  // The array order sets the grid rows. AutoLabelSetzen passes rows 0 and 1 for current and
  // voltage, so moving these entries means changing the numbers there too. The captions are
  // Windows-1252 bytes, converted by MakeMeasuringLabel.
  const MessboxRow rows[] = {
      {"Impulsstrom", editdefaultwertstrom, RegelungStromEinheitT},
      {"Impulsspannung", editdefaultertspannung, RegelungSpannungEinheitT},
      {"Impulsdauer", editdefaultwertzeit, RegelungZeitEinheitT},
      {"Z\xFCnderwiderstand", editzuenderwiderstand, new QLabel(omega, this)},
      {"Z\xFCndverz\xF6gerung", editzuendverzoegerung, VerzoegerungZeitEinheitT},
      {"Z\xFCnderwiderstand nachher", editzuenderwiderstandnachher, new QLabel(omega, this)},
  };
  int row = 0;
  for (const MessboxRow& r : rows) {
    grid_->addWidget(MakeMeasuringLabel(r.caption, this), row, 0);
    grid_->addWidget(r.display, row, 1);
    grid_->addWidget(r.unit, row, 2);
    ++row;
  }
}

void TMessbox::TitelSetzen() {
  Tkxdm* dm = kxdm();
  std::string number;
  // The field is read only from an open dataset with a record; otherwise the number stays empty.
  if (dm != nullptr && dm->Messwerte.Active() && !dm->Messwerte.IsEmpty())
    number = dm->Messwerte.FieldByName("Messwertnr").AsString();
  setTitle(kx::ToQ("Messung : " + number));
}

void TMessbox::AutoLabelSetzen() {
  // Undo the previous placement first: PlaceAutoLabel only hides and never restores, so after a
  // change from regulated current to regulated voltage both displays would be gone.
  AutoLabel->hide();
  editdefaultwertstrom->show();
  editdefaultertspannung->show();
  // Column 1 holds the displays.
  if (Tkxdm* dm = kxdm())
    PlaceAutoLabel(MeasuringOrderOf(*dm), *grid_, 1, editdefaultwertstrom, 0, editdefaultertspannung, 1, AutoLabel);
}

}  // namespace station
