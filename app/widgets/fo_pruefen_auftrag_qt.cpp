// TFoPruefenAuftrag: the controls, the refresh tick and the handlers; a
// shot itself is MessungDurchfuehren of the control-script protocol.
#include "app/widgets/fo_pruefen_auftrag_qt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineSeries>
#include <QPushButton>
#include <QStyle>
#include <QVBoxLayout>
#include <exception>
#include <optional>
#include <string>
#include <utility>

#include "app/core/kxdm.h"
#include "app/core/shot_protocol.h"
#include "app/models/db_label_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/models/db_navigator_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/widgets/fo_automessen_qt.h"
#include "app/widgets/fo_edit_auftrag_qt.h"
#include "app/widgets/fo_handeingabe_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/frame_parts_qt.h"
#include "app/widgets/messbox_qt.h"
#include "app/widgets/mainform_qt.h"
#include "app/widgets/measuring_dialog_parts_qt.h"
#include "app/widgets/shot_dialog_input.h"
#include "app/widgets/vertical_label_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {


// Lets the operator measure the shots of the current order, automatically or by hand, next to the
// shot chart. The constructor builds and wires the controls, while the chart frame is made by the
// first PruefenAnzeigen. Both start buttons end in Messen, which passes a dialog callback to
// MessungDurchfuehren and then arms the chart frame's timer t1. Labels, button states and the
// leaving of a closed order are all settled in t1Timer, so code that changes the order or its
// shots arms the timer instead of updating the controls itself.
TFoPruefenAuftrag::TFoPruefenAuftrag(QWidget* parent) : TStationFrame(parent) {
  setObjectName(QStringLiteral("FoPruefenAuftrag"));
  Tkxdm* dm = kxdm();
  ds::TDataSource* auftraege = dm != nullptr ? &dm->dsAuftraege : nullptr;

  // Head panel: the order and its regulation, the two glyph buttons.
  TOrderHead head(auftraege, this);
  EditAuftragsnr = head.EditAuftragsnr;
  EditAuftragSuffix = head.EditAuftragSuffix;
  EditObject = head.EditObject;
  EditLos = head.EditLos;
  EditStartwert = head.EditStartwert;
  EditSchrittweite = head.EditSchrittweite;
  EditRegelungText = head.EditRegelungText;
  // Split after \xDF because the following e is a hex digit and would join the escape.
  JvBitBtn1 = MakeGlyphButton("JvBitBtn1", QStyle::SP_DialogCloseButton, "Schlie\xDF" "en", head.Panel);
  JvBitBtn2 = MakeGlyphButton("JvBitBtn2", QStyle::SP_FileDialogDetailedView, "Auftrag bearbeiten", head.Panel);
  head.Finish({JvBitBtn1, JvBitBtn2});

  // The current shot.
  auto* messbox = new TMessbox(this);
  Messbox = messbox;
  // These members are second names for controls that Messbox created, not further widgets.
  editdefaultwertstrom = messbox->editdefaultwertstrom;
  editdefaultertspannung = messbox->editdefaultertspannung;
  editdefaultwertzeit = messbox->editdefaultwertzeit;
  editzuenderwiderstand = messbox->editzuenderwiderstand;
  editzuendverzoegerung = messbox->editzuendverzoegerung;
  editzuenderwiderstandnachher = messbox->editzuenderwiderstandnachher;
  RegelungStromEinheitT = messbox->RegelungStromEinheitT;
  RegelungSpannungEinheitT = messbox->RegelungSpannungEinheitT;
  RegelungZeitEinheitT = messbox->RegelungZeitEinheitT;
  VerzoegerungZeitEinheitT = messbox->VerzoegerungZeitEinheitT;
  AutoLabel = messbox->AutoLabel;
  BtnAutomessen = MakeFrameButton("BtnAutomessen", "Start Messung (autom.) [F2]", this);
  BtnHandeingabe = MakeFrameButton("BtnHandeingabe", "Start Messung (Handeingabe) [F3]", this);

  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  auto* panel3Layout = new QVBoxLayout(Panel3);
  panel3Layout->setContentsMargins(0, 0, 0, 0);

  auto* left = new QVBoxLayout;
  left->addWidget(Messbox);
  left->addWidget(BtnAutomessen);
  left->addWidget(BtnHandeingabe);
  left->addStretch(1);
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  body->addWidget(Panel3, 1);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(head.Panel);
  layout->addLayout(body, 1);

  // Messen rethrows what a shot raised, so the handlers run inside RunGuarded instead of directly
  // in the slot; Qt does not support exceptions passing through its signal delivery.
  connect(BtnAutomessen, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnAutomessenClick(); }); });
  connect(BtnHandeingabe, &QPushButton::clicked, this, [this] { RunGuarded([this] { BtnHandeingabeClick(); }); });
  connect(JvBitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { JvBitBtn1Click(); }); });
  connect(JvBitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { Button1Click(); }); });
}

// The chart frame is a child of Panel3 and goes with it.
TFoPruefenAuftrag::~TFoPruefenAuftrag() = default;

// May be called again after PruefenSchliessen. The chart frame is made once and kept, whereas the
// timer link is dropped at each closing, which is why the two are tested separately.
void TFoPruefenAuftrag::PruefenAnzeigen() {
  if (frgrafik_ == nullptr) {
    frgrafik_ = new TFrgrafik(Panel3);
    Panel3->layout()->addWidget(frgrafik_);
  }
  if (!t1Link_)
    t1Link_ = connect(frgrafik_->t1, &QTimer::timeout, this, [this] { RunGuarded([this] { t1Timer(); }); });
  Tkxdm* dm = kxdm();
  if (dm != nullptr && dm->Auftraege.Active()) {
    frgrafik_->leftlabel->setText(kx::ToQ(dm->Auftraege.FieldByName("RegelungText").AsString()));
    // Reopening fetches the shots of the order afresh, and Last makes the newest position the
    // current one.
    dm->Messwerte.Close();
    dm->Messwerte.Open();
    dm->Messwerte.Last();
  }
  if (TMainform* main = Mainform()) main->FrameAnzeigen(this, "Pr\xFC" "fung");
  // Armed last, when the chart frame, its link and the datasets are in place for the tick.
  frgrafik_->t1->SetEnabled(true);
}

// Detaches the tick before anything else, so a pending one no longer reaches t1Timer. Clearing
// t1Link_ is what lets the next PruefenAnzeigen connect again. t1Timer itself calls this for a
// closed order.
void TFoPruefenAuftrag::PruefenSchliessen() {
  if (t1Link_) {
    disconnect(t1Link_);
    t1Link_ = {};
  }
  if (frgrafik_ != nullptr) frgrafik_->t1->SetEnabled(false);
  if (TMainform* main = Mainform())
    main->FrameVerbergen(this);
  else
    hide();
}

void TFoPruefenAuftrag::FormKeyDown(QKeyEvent* event) {
  // Ignored first and accepted only where a key is acted on, so the remaining keys are passed on.
  event->ignore();
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    event->accept();
    PruefenSchliessen();
    return;
  }
  const std::pair<int, TNavigateBtn> moves[] = {{Qt::Key_Home, TNavigateBtn::nbFirst},
                                                {Qt::Key_End, TNavigateBtn::nbLast},
                                                {Qt::Key_Left, TNavigateBtn::nbPrior},
                                                {Qt::Key_Right, TNavigateBtn::nbNext}};
  for (const auto& [moveKey, button] : moves) {
    if (key != moveKey) continue;
    event->accept();
    // Uses the navigator's own buttons, so keys and mouse move through the shots in the same way.
    if (frgrafik_ != nullptr) frgrafik_->DBNavigator1->BtnClick(button);
    return;
  }
  // F2 and F3 obey the button states set by t1Timer: with Handeingabe at 0, F3 starts nothing and
  // stays unaccepted.
  QPushButton* start = key == Qt::Key_F2 ? BtnAutomessen : key == Qt::Key_F3 ? BtnHandeingabe : nullptr;
  if (start != nullptr && start->isEnabled()) {
    event->accept();
    start->click();
  }
}

void TFoPruefenAuftrag::t1Timer() {
  if (frgrafik_ == nullptr || !frgrafik_->t1->Enabled()) return;
  // Disarmed before the work, so that an arming made during this tick is not wiped out at its end.
  frgrafik_->t1->SetEnabled(false);
  Tkxdm* dm = kxdm();
  if (dm == nullptr || !dm->Auftraege.Active() || !dm->Messwerte.Active()) return;
  ds::TDataSet& order = dm->Auftraege;

  frgrafik_->AuftragFolgen();
  Messbox->TitelSetzen();
  Messbox->AutoLabelSetzen();

  // Both buttons are released first and then locked by the conditions below, so no state is
  // carried over from an earlier order or shot.
  BtnAutomessen->setEnabled(true);
  BtnHandeingabe->setEnabled(true);
  // Queries show the rows of their last opening; closing and opening them brings in the shot just
  // recorded.
  dm->KeineZuendung.Close();
  dm->Zuendungen.Close();
  dm->Zuendungen.Open();
  dm->KeineZuendung.Open();
  if (order.FieldByName("Handeingabe").AsInteger() <= 0) BtnHandeingabe->setEnabled(false);
  // A closed order cannot be measured further: the buttons are locked, this frame is taken away,
  // and only then is the main window asked to open the order.
  if (order.FieldByName("Abgeschlossen").AsInteger() > 0) {
    BtnAutomessen->setEnabled(false);
    BtnHandeingabe->setEnabled(false);
    PruefenSchliessen();
    if (TMainform* main = Mainform()) main->AuftragOeffnen();
  }
}

void TFoPruefenAuftrag::BtnAutomessenClick() {
  Messen(false);
  BtnAutomessen->setFocus();
}

void TFoPruefenAuftrag::BtnHandeingabeClick() { Messen(true); }

// Runs one shot, manual choosing which dialog the callback shows. Without a data module or script
// host nothing happens.
void TFoPruefenAuftrag::Messen(bool manual) {
  Tkxdm* dm = kxdm();
  TMainform* main = Mainform();
  kx::KXLIB_ScriptHost* host = main != nullptr ? main->ScriptHost() : nullptr;
  if (dm == nullptr || host == nullptr) return;
  // The prepared shot is the current record of Messwerte while the dialog runs.
  const ShotDialog dialog = [dm, manual](const PreparedShot&) -> std::optional<ShotResult> {
    device::MeasuringResult result;
    // Read inside the callback, not at the start of Messen, because the prepared shot becomes the
    // current record only while the protocol runs.
    const device::MeasuringOrder order = MeasuringOrderOf(*dm);
    const MeasuringUnits units = MeasuringUnitsOf(*dm);
    const bool accepted =
        manual ? HandeingabeAusfuehren(order, units, result) : AutomessenAusfuehren(order, units, result);
    // An empty optional tells the protocol that the operator aborted; a filled one carries the
    // measured values.
    if (!accepted) return std::nullopt;
    return ShotResultOf(result);
  };
  ShotOutcome outcome = ShotOutcome::NotPrepared;
  try {
    outcome = MessungDurchfuehren(*dm, *host, dialog);
  } catch (...) {
    // The protocol has cleaned up; the error box comes after the refresh is armed.
    RefreshArmen();
    throw;
  }
  // An aborted shot also refreshes; only NotPrepared leaves the display as it is.
  if (outcome != ShotOutcome::NotPrepared) RefreshArmen();
}

void TFoPruefenAuftrag::Button1Click() {
  {
    // The inner block destroys the editor before the refresh is armed. The result of exec is not
    // looked at, so a cancelled edit refreshes too.
    TFoEditAuftrag editor(this);
    editor.exec();
  }
  RefreshArmen();
}

void TFoPruefenAuftrag::JvBitBtn1Click() { PruefenSchliessen(); }

void TFoPruefenAuftrag::RefreshArmen() {
  // Before the first PruefenAnzeigen there is no chart frame and thus no timer to arm.
  if (frgrafik_ != nullptr) frgrafik_->t1->SetEnabled(true);
}

}  // namespace station
