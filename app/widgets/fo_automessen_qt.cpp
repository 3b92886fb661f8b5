// The automatic measuring dialog: its controls, their wiring to the
// measuring sequence, and the display of the sequence's state.
#include "app/widgets/fo_automessen_qt.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QVBoxLayout>

#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/led_widget_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

// Milliseconds from StartPoll() to the next PollTick().
constexpr int kAutomessenPollMs = 500;

// A field that only shows a value: read-only and without focus, so tabbing passes it by. The
// object name is the same as the member's.
QLineEdit* AutomessenDisplay(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->setAlignment(Qt::AlignRight);
  MeasuringDisplayStyle(edit);
  return edit;
}

QPushButton* AutomessenButton(const char* name, const std::string& cp1252, QWidget* parent) {
  auto* button = new QPushButton(kx::ToQ(cp1252), parent);
  button->setObjectName(QLatin1String(name));
  // Push buttons in a QDialog are auto-default otherwise, and Enter could then start a measurement
  // or an ignition.
  button->setAutoDefault(false);
  return button;
}

// Adds the lamp, its caption and a gap to the row, so the lamps stand in the order of the calls.
LedWidget* AutomessenLamp(const char* name, QColor color, const std::string& caption, QHBoxLayout& row,
                          QWidget* parent) {
  auto* lamp = new LedWidget(color, parent);
  lamp->setObjectName(QLatin1String(name));
  row.addWidget(lamp);
  row.addWidget(MakeMeasuringLabel(caption, parent));
  row.addSpacing(12);
  return lamp;
}

}  // namespace

// The order matters: first the controls, then the timer, then the sequence that reports to this
// dialog, and last Changed(), which needs all of them.
TFoAutomessen::TFoAutomessen(const device::MeasuringOrder& order, const MeasuringUnits& units,
                             const device::MeasuringSettings& settings, QWidget* parent)
    : QDialog(parent) {
  setObjectName(QStringLiteral("FoAutomessen"));
  setWindowTitle(kx::ToQ("Messwerterfassung Z\xFCndger\xE4t"));

  auto* group = new QGroupBox(kx::ToQ("Z\xFCndger\xE4t "), this);
  auto* grid = new QGridLayout(group);
  editdefaultwertstrom = AutomessenDisplay("editdefaultwertstrom", group);
  editdefaultertspannung = AutomessenDisplay("editdefaultertspannung", group);
  editdefaultwertzeit = AutomessenDisplay("editdefaultwertzeit", group);
  AutoLabel = MakeAutoLabel(group);
  Btnmessung = AutomessenButton("Btnmessung", "Start Messung [F2] > Z\xFCnderwiderstand", group);
  Editzuenderwiderstand = AutomessenDisplay("Editzuenderwiderstand", group);
  btnzuendung = AutomessenButton("btnzuendung", "Start Z\xFCndung [F3] > Z\xFCndverz\xF6gerung", group);
  Editzuendverzoegerung = AutomessenDisplay("Editzuendverzoegerung", group);
  Btnmessennachher = AutomessenButton("Btnmessennachher", "Messung [F4] > Z\xFCnderwiderstand nachher", group);
  editzuenderwiderstandnachher = AutomessenDisplay("editzuenderwiderstandnachher", group);

  struct Row {
    QWidget* caption;
    QLineEdit* display;
    QString unit;
  };
  // Omega is not in code page 1252, so it is made from its Unicode value and not through kx::ToQ
  // like the other texts.
  const QString omega = QString(QChar(0x03A9));
  // One grid line each: caption, display, unit. In the last three the start button itself takes
  // the caption's place, next to the value it produces.
  const Row rows[] = {
      {MakeMeasuringLabel("Impulsstrom", group), editdefaultwertstrom, kx::ToQ(units.RegelungStromEinheitT)},
      {MakeMeasuringLabel("Impulsspannung", group), editdefaultertspannung, kx::ToQ(units.RegelungSpannungEinheitT)},
      {MakeMeasuringLabel("Impulsdauer", group), editdefaultwertzeit, kx::ToQ(units.RegelungZeitEinheitT)},
      {Btnmessung, Editzuenderwiderstand, omega},
      {btnzuendung, Editzuendverzoegerung, kx::ToQ(units.RegelungZeitEinheitT)},
      {Btnmessennachher, editzuenderwiderstandnachher, omega},
  };
  int r = 0;
  for (const Row& row : rows) {
    grid->addWidget(row.caption, r, 0);
    grid->addWidget(row.display, r, 1);
    grid->addWidget(new QLabel(row.unit, group), r, 2);
    ++r;
  }
  // The 0 and 1 after the two displays match their lines in rows above; reordering that table
  // means changing them here as well.
  PlaceAutoLabel(order, *grid, 1, editdefaultwertstrom, 0, editdefaultertspannung, 1, AutoLabel);

  auto* lamps = new QHBoxLayout;
  LedBereit = AutomessenLamp("LedBereit", Qt::green, "Bereit", *lamps, group);
  LedKontaktfehler = AutomessenLamp("LedKontaktfehler", Qt::red, "Kontaktfehler", *lamps, group);
  LedMLaeuft = AutomessenLamp("LedMLaeuft", Qt::green, "Messung l\xE4uft", *lamps, group);
  LedZLaeuft = AutomessenLamp("LedZLaeuft", Qt::green, "Z\xFCndung l\xE4uft", *lamps, group);
  LedZerkannt = AutomessenLamp("LedZerkannt", Qt::green, "Z\xFCndung erkannt", *lamps, group);
  lamps->addStretch();
  grid->addLayout(lamps, r, 0, 1, 3);

  // The literal is split because "b" and "e" are hex digits and would otherwise be read as part of
  // the \xFC escape.
  okbtn = AutomessenButton("okbtn", "Messwert \xFC" "bernehmen", this);
  btncancel = AutomessenButton("btncancel", "Messung abbrechen", this);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(okbtn);
  buttons->addWidget(btncancel);
  Hinweis = new QLabel(this);
  Hinweis->setObjectName(QStringLiteral("Hinweis"));
  Hinweis->setWordWrap(true);
  Hinweis->setStyleSheet(QStringLiteral("color: #c00000; font-weight: bold;"));
  // Hidden until Changed() finds a hint to show.
  Hinweis->hide();
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(group);
  layout->addWidget(Hinweis);
  layout->addLayout(buttons);

  timer1 = new OneShotTimer(kAutomessenPollMs, this);
  timer1->setObjectName(QStringLiteral("timer1"));

  // The sequence gets the dialog as its output and drives it from then on; the buttons below only
  // pass clicks to it and change no state themselves.
  sequence_ = std::make_unique<device::MeasuringSequence>(device_, static_cast<device::MeasuringOutput&>(*this), order, settings);
  connect(timer1, &QTimer::timeout, this, [this] {
    // Drops a timeout that arrives after polling was stopped.
    if (!timer1->Enabled()) return;
    // Switched off before PollTick(), so that a StartPoll() made during the tick arms the timer
    // again; done afterwards, this would cancel it.
    timer1->SetEnabled(false);
    sequence_->PollTick();
  });
  connect(Btnmessung, &QPushButton::clicked, this, [this] { sequence_->Messung(); });
  connect(btnzuendung, &QPushButton::clicked, this, [this] { sequence_->Zuendung(); });
  connect(Btnmessennachher, &QPushButton::clicked, this, [this] { sequence_->MessungNachher(); });
  connect(okbtn, &QPushButton::clicked, this, [this] { sequence_->Uebernehmen(); });
  connect(btncancel, &QPushButton::clicked, this, [this] { sequence_->Abbrechen(); });
  // Lets the function keys and Escape work whichever child has the focus. findChildren sees only
  // widgets that exist already, nested ones included, so this must follow the creation of all
  // controls.
  for (QWidget* child : findChildren<QWidget*>()) child->installEventFilter(this);
  Changed();
}

// The timer is a child and is deleted only after the members, sequence_ among them, so it is
// stopped first.
TFoAutomessen::~TFoAutomessen() { timer1->SetEnabled(false); }

// Closing the dialog by the window's own means counts as an abort and goes to the sequence, which
// ends the dialog through Close().
void TFoAutomessen::reject() { sequence_->Abbrechen(); }

bool TFoAutomessen::event(QEvent* e) {
  // Sent at each activation of the window, not only the first, so Opened() is also called when the
  // user comes back from another window.
  if (e->type() == QEvent::WindowActivate) sequence_->Opened();
  return QDialog::event(e);
}

void TFoAutomessen::keyPressEvent(QKeyEvent* e) {
  if (!HandleKey(e->key())) QDialog::keyPressEvent(e);
}

// Takes the handled keys before the focused child sees them; all other events go on as usual.
bool TFoAutomessen::eventFilter(QObject* watched, QEvent* e) {
  if (e->type() == QEvent::KeyPress && HandleKey(static_cast<QKeyEvent*>(e)->key())) return true;
  return QDialog::eventFilter(watched, e);
}

// Turns a key into a click on its button, so keyboard and mouse take the same path through the
// sequence.
bool TFoAutomessen::HandleKey(int key) {
  QPushButton* button = nullptr;
  switch (key) {
    case Qt::Key_Escape: button = btncancel; break;
    case Qt::Key_F2: button = Btnmessung; break;
    case Qt::Key_F3: button = btnzuendung; break;
    case Qt::Key_F4: button = Btnmessennachher; break;
    default: return false;
  }
  // A key whose button is disabled does nothing but still counts as handled: F2 while Btnmessung
  // is off is swallowed and not passed on.
  if (button->isEnabled()) button->click();
  return true;
}

// Copies the sequence's whole display state to the controls, whatever has changed, so it may be
// called at any time once sequence_ exists.
void TFoAutomessen::Changed() {
  const device::MeasuringDisplay& d = sequence_->Anzeige();
  Btnmessung->setEnabled(d.Btnmessung);
  btnzuendung->setEnabled(d.btnzuendung);
  Btnmessennachher->setEnabled(d.Btnmessennachher);
  okbtn->setEnabled(d.okbtn);
  LedBereit->setOn(d.LedBereit);
  LedKontaktfehler->setOn(d.LedKontaktfehler);
  LedMLaeuft->setOn(d.LedMLaeuft);
  LedZLaeuft->setOn(d.LedZLaeuft);
  LedZerkannt->setOn(d.LedZerkannt);
  editdefaultwertstrom->setText(kx::ToQ(d.editdefaultwertstrom));
  editdefaultertspannung->setText(kx::ToQ(d.editdefaultertspannung));
  editdefaultwertzeit->setText(kx::ToQ(d.editdefaultwertzeit));
  Editzuenderwiderstand->setText(kx::ToQ(d.Editzuenderwiderstand));
  Editzuenderwiderstand->setEnabled(d.EditzuenderwiderstandEnabled);
  Editzuendverzoegerung->setText(kx::ToQ(d.Editzuendverzoegerung));
  Editzuendverzoegerung->setEnabled(d.EditzuendverzoegerungEnabled);
  editzuenderwiderstandnachher->setText(kx::ToQ(d.editzuenderwiderstandnachher));
  editzuenderwiderstandnachher->setEnabled(d.editzuenderwiderstandnachherEnabled);
  std::string hinweis;
  // Joins the hints that have text, one to a line and in this fixed order: with only the first and
  // third set, the result is those two with a single line break between them.
  for (const std::string* line : {&d.HinweisZuendung, &d.HinweisAntwort, &d.HinweisPort})
    if (!line->empty()) hinweis += (hinweis.empty() ? "" : "\n") + *line;
  Hinweis->setText(kx::ToQ(hinweis));
  Hinweis->setVisible(!hinweis.empty());
}

void TFoAutomessen::StartPoll() { timer1->SetEnabled(true); }

void TFoAutomessen::StopPoll() { timer1->SetEnabled(false); }

// Calls the base class by name: a plain reject() would run the override above and send the abort
// back to the sequence.
void TFoAutomessen::Close(bool accept) {
  if (accept)
    QDialog::accept();
  else
    QDialog::reject();
}

// Runs the dialog modally with freshly read settings. On false, result keeps what the caller had
// in it.
bool AutomessenAusfuehren(const device::MeasuringOrder& order, const MeasuringUnits& units,
                          device::MeasuringResult& result) {
  TFoAutomessen dialog(order, units, device::ReadMeasuringSettings());
  if (dialog.exec() != QDialog::Accepted) return false;
  result = dialog.Ergebnis();
  return true;
}

}  // namespace station
