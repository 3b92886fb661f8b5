// TMainform: the window's build, its frame hosting, the key preview and the
// handlers of the tool bar and its menu.
#include "app/widgets/mainform_qt.h"

#include <QApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <exception>

#include "app/core/kxdm.h"
#include "app/core/kxdm_script_class.h"
#include "app/qt/fo_messgeraet_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/widgets/fo_edit_auftrag_qt.h"
#include "app/widgets/fo_select_auftrag_qt.h"
#include "app/widgets/mainform_status.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/editor/kxlib_tmsscripteditor_qt.h"
#include "kxlib/editor/lock_keys.h"
#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/scripting/script_host.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/start/rights.h"
#include "kxlib/ui/about_qt.h"
#include "kxlib/ui/passwort_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

// The fixed maker prefix of the window caption (left empty).
constexpr const char* kMainformCaptionPrefix = "";

// Builds the main window and routes user input to its handlers. Button and menu signals run
// through Guarded, while key presses come from the application-wide event filter through
// PreviewKey to FormKeyDown and, if not consumed, FormKeyPress. FrameAnzeigen and FrameVerbergen
// keep shown_ in step with the panel, and closing and key forwarding rely on it. The script host
// has to be set before the window is first activated, because FormActivate does its work once and
// skips the naming without a host. The frames are held by weak pointers and stay the property of
// their makers.
QToolButton* MainformToolButton(QToolBar* bar, const char* name, const char* caption, const char* hint) {
  auto* button = new QToolButton(bar);
  button->setObjectName(QLatin1String(name));
  button->setText(kx::ToQ(caption));
  button->setToolTip(kx::ToQ(hint));
  button->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  button->setAutoRaise(true);
  return button;
}

QAction* MainformMenuItem(QMenu* menu, const char* name, const char* caption) {
  QAction* action = menu->addAction(kx::ToQ(caption));
  action->setObjectName(QLatin1String(name));
  return action;
}

}  // namespace

// Working byte by byte is sound because Windows-1252 has one byte per character. An empty title
// gives "[]".
std::string FrameCaption(std::string_view title) {
  std::string caption = "[";
  for (char c : title) {
    if (c == '&') continue;
    if (c == '/')
      caption += "][";
    else
      caption += c;
  }
  caption += ']';
  return caption;
}

// With only the title hint given, the title bar has no close button; ToolButton11Click calls
// close() instead.
TMainform::TMainform(QWidget* parent)
    : QMainWindow(parent, Qt::Window | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("Mainform"));

  Mainpanel = new QFrame(this);
  Mainpanel->setObjectName(QStringLiteral("Mainpanel"));
  Mainpanel->setFrameShape(QFrame::StyledPanel);
  frameHost_ = new QVBoxLayout(Mainpanel);
  frameHost_->setContentsMargins(0, 0, 0, 0);
  frameHost_->setSpacing(0);
  MainpanelCaption = new QLabel(Mainpanel);
  MainpanelCaption->setObjectName(QStringLiteral("MainpanelCaption"));
  MainpanelCaption->setAutoFillBackground(true);
  MainpanelCaption->setStyleSheet(QStringLiteral("background-color: aqua; color: navy; font-weight: bold;"));
  MainpanelCaption->setContentsMargins(4, 2, 4, 2);
  // The caption stays item 0 of this layout; FrameAnzeigen inserts frames at index 1 and depends
  // on that.
  frameHost_->addWidget(MainpanelCaption);
  frameHost_->addStretch(0);
  setCentralWidget(Mainpanel);

  JvToolBar1 = new QToolBar(this);
  JvToolBar1->setObjectName(QStringLiteral("JvToolBar1"));
  JvToolBar1->setToolTip(QStringLiteral("\u00DCber KTV418"));
  JvToolBar1->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
  JvToolBar1->setMovable(false);
  JvToolBar1->setFloatable(false);
  JvToolBar1->installEventFilter(this);
  addToolBar(Qt::TopToolBarArea, JvToolBar1);

  // The literals are split because a hex escape takes in all hex digits that follow: in "\xFCf"
  // the "f" would become part of the number. The same holds before "c", but not before "g" or "s".
  ToolButton1 = MainformToolButton(JvToolBar1, "ToolButton1", "Pr\xFC" "fauftr\xE4ge", "Pr\xFC" "fauftr\xE4ge bearbeiten");
  ToolButton3 = MainformToolButton(JvToolBar1, "ToolButton3", "Neuen Pr\xFC" "fauftrag anlegen",
                                   "Neuen Pr\xFC" "fauftrag anlegen");
  ToolButton4 =
      MainformToolButton(JvToolBar1, "ToolButton4", "Passwort zur\xFC" "cksetzen", "Zugangsberechtigungen l\xF6schen");
  WeitereFunktionen =
      MainformToolButton(JvToolBar1, "WeitereFunktionen", "System", "Systemverwaltung, Berichterstellung");
  ToolButton11 = MainformToolButton(JvToolBar1, "ToolButton11", " Ende", "Programm beenden");
  const QToolButton* buttons[] = {ToolButton1, ToolButton3, ToolButton4, WeitereFunktionen, ToolButton11};
  for (const QToolButton* button : buttons) {
    if (button != ToolButton1) JvToolBar1->addSeparator();
    JvToolBar1->addWidget(const_cast<QToolButton*>(button));
  }

  PopupMenu1 = new QMenu(this);
  PopupMenu1->setObjectName(QStringLiteral("PopupMenu1"));
  Passwortverwaltung1 = MainformMenuItem(PopupMenu1, "Passwortverwaltung1", "Passwortverwaltung");
  Berichterstellen = MainformMenuItem(PopupMenu1, "Berichterstellen", "Bericht erstellen");
  Berichtbearbeiten = MainformMenuItem(PopupMenu1, "Berichtbearbeiten", "Bericht bearbeiten");
  Scripteditor = MainformMenuItem(PopupMenu1, "Scripteditor", "Scripteditor");
  // The button has two parts: a click on its face runs WeitereFunktionenClick, and only the arrow
  // opens the menu.
  WeitereFunktionen->setPopupMode(QToolButton::MenuButtonPopup);
  WeitereFunktionen->setMenu(PopupMenu1);

  connect(ToolButton1, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton1Click(); }); });
  connect(ToolButton3, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton3Click(); }); });
  connect(ToolButton4, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton4Click(); }); });
  connect(WeitereFunktionen, &QToolButton::clicked, this, [this] { Guarded([this] { WeitereFunktionenClick(); }); });
  connect(ToolButton11, &QToolButton::clicked, this, [this] { Guarded([this] { ToolButton11Click(); }); });
  connect(Passwortverwaltung1, &QAction::triggered, this,
          [this] { Guarded([this] { Passwortverwaltung1Click(); }); });
  connect(Berichterstellen, &QAction::triggered, this, [this] { Guarded([this] { BerichterstellenClick(); }); });
  connect(Berichtbearbeiten, &QAction::triggered, this, [this] { Guarded([this] { BerichtbearbeitenClick(); }); });
  connect(Scripteditor, &QAction::triggered, this, [this] { Guarded([this] { ScripteditorClick(); }); });

  OpenDialog1 = new QFileDialog(this);
  OpenDialog1->setObjectName(QStringLiteral("OpenDialog1"));
  OpenDialog1->setOption(QFileDialog::DontUseNativeDialog);
  // A typed new name is offered for creation by EditReport.
  OpenDialog1->setFileMode(QFileDialog::AnyFile);
  OpenDialog1->setAcceptMode(QFileDialog::AcceptOpen);
  OpenDialog1->setNameFilter(QStringLiteral("Reports (*.fr3)"));
  OpenDialog1->setDefaultSuffix(QStringLiteral("fr3"));

  Systembar1 = new QStatusBar(this);
  Systembar1->setObjectName(QStringLiteral("Systembar1"));
  Systembar1->setSizeGripEnabled(false);
  setStatusBar(Systembar1);
  SpeicherPanel = new QLabel(Systembar1);
  SpeicherPanel->setObjectName(QStringLiteral("SpeicherPanel"));
  TastenPanel = new QLabel(Systembar1);
  TastenPanel->setObjectName(QStringLiteral("TastenPanel"));
  DatumPanel = new QLabel(Systembar1);
  DatumPanel->setObjectName(QStringLiteral("DatumPanel"));
  ZeitPanel = new QLabel(Systembar1);
  ZeitPanel->setObjectName(QStringLiteral("ZeitPanel"));
  for (QLabel* panel : {SpeicherPanel, TastenPanel, DatumPanel, ZeitPanel}) Systembar1->addPermanentWidget(panel);
  systembarTimer_ = new QTimer(this);
  // Single shot and restarted after the refresh, so the 1000 ms count from the end of one refresh
  // to the start of the next.
  systembarTimer_->setSingleShot(true);
  systembarTimer_->setInterval(1000);
  connect(systembarTimer_, &QTimer::timeout, this, [this] {
    SystembarAktualisieren();
    systembarTimer_->start();
  });
  // Fills the panels at once; otherwise they would stay empty for the first second.
  SystembarAktualisieren();
  systembarTimer_->start();

  // From here on the events of all the application's widgets pass through eventFilter, not just
  // those of this window, so PreviewKey has to sort out foreign ones.
  qApp->installEventFilter(this);
  FormCreate();
}

TMainform::~TMainform() {
  qApp->removeEventFilter(this);
  // Frames belong to their makers: none goes with the window.
  for (TStationFrame* frame : {pruefen_.data(), ergebnis_.data(), shown_.data()})
    if (frame != nullptr && Mainpanel->isAncestorOf(frame)) {
      // A frame still parented to the panel would be deleted with it as a child. A frame listed
      // twice, as pruefen_ and as shown_, is skipped the second time because it has already left
      // the panel.
      frame->hide();
      frame->setParent(nullptr);
    }
}

void TMainform::SetScriptHost(kx::KXLIB_ScriptHost* host) { host_ = host; }

void TMainform::SetScriptEditor(kx::TFoTMSScriptEditor* editor) { scriptEditor_ = editor; }

// Both are kept as QPointer and turn null when the caller deletes a frame, hence the null checks
// before each use.
void TMainform::SetFrames(TStationFrame* pruefen, TStationFrame* ergebnis) {
  pruefen_ = pruefen;
  ergebnis_ = ergebnis;
}

void TMainform::FormCreate() {
  shown_ = nullptr;
  rtl::Variant info;
  kx::WertVon("PROGRAMM.Produkinfo", info);
  setWindowTitle(kx::ToQ(std::string(kMainformCaptionPrefix) + info.AsString()));
  MainpanelCaption->clear();
  setWindowState(windowState() | Qt::WindowMaximized);
  // A module that already exists is used as it is and module_ stays null, so this window destroys
  // only a module it made itself.
  if (kxdm() == nullptr) module_ = std::make_unique<Tkxdm>();
  firstActivation_ = true;
}

// changeEvent calls this at each activation, and the flag lets the body through once. It is
// cleared last, so if a step throws, the next activation tries again.
void TMainform::FormActivate() {
  if (!firstActivation_) return;
  if (host_ != nullptr) {
    Tkxdm* module = kxdm();
    if (module != nullptr) {
      HostKxdmAndDataSets(*host_, *module);
    }
  }
  Scripteditor->setVisible(kx::ReadKXSIniBoolean("Programm", "Scripteditor", false, 0));
  firstActivation_ = false;
}

// The frame shown before is only hidden and stays in the panel, so showing it again needs no new
// insertion. A null frame changes nothing.
void TMainform::FrameAnzeigen(TStationFrame* frame, const std::string& title) {
  if (frame == nullptr) return;
  const QString caption = kx::ToQ(FrameCaption(title));
  if (shown_ != nullptr && shown_ != frame) shown_->hide();
  shown_ = frame;
  // insertWidget also makes the panel the frame's parent. Stretch 1 against the trailing stretch
  // of 0 gives the frame the free height.
  if (frame->parentWidget() != Mainpanel) frameHost_->insertWidget(1, frame, 1);
  MainpanelCaption->setText(caption);
  frame->show();
}

// The caption and shown_ are reset whichever frame is passed, even for null, so call it for the
// frame on display.
void TMainform::FrameVerbergen(TStationFrame* frame) {
  MainpanelCaption->clear();
  shown_ = nullptr;
  if (frame == nullptr) return;
  frame->hide();
  if (frame->parentWidget() == Mainpanel) {
    // removeWidget leaves the parent as it is; setParent(nullptr) is what hands the frame back to
    // its maker.
    frameHost_->removeWidget(frame);
    frame->setParent(nullptr);
  }
}

// Only the two frames given to SetFrames are closed here; another one put up through FrameAnzeigen
// stays.
void TMainform::AktuellenFrameSchliessen() {
  TStationFrame* shown = shown_;
  if (shown != nullptr && (shown == pruefen_ || shown == ergebnis_)) shown->Schliessen();
}

void TMainform::AuftragOeffnen() {
  Tkxdm* module = kxdm();
  if (module == nullptr) return;
  TStationFrame* frame = module->Auftraege.FieldByName("Abgeschlossen").AsFloat() < 1 ? pruefen_ : ergebnis_;
  if (frame != nullptr) frame->Anzeigen();
}

// The shown frame is closed before the choice is made, so a cancelled selection opens nothing in
// its place.
void TMainform::ToolButton1Click() {
  AktuellenFrameSchliessen();
  if (AuftragAuswaehlen(this)) AuftragOeffnen();
}

void TMainform::ToolButton3Click() {
  AktuellenFrameSchliessen();
  Tkxdm* module = kxdm();
  if (module == nullptr) return;
  // The new record must exist before the editor is made and prefilled.
  module->Auftraege.Insert();
  int result = QDialog::Rejected;
  {
    // The inner block destroys the dialog before the test frame is shown; only result outlives it.
    TFoEditAuftrag editor(this);
    editor.NeuerAuftragVorbelegen();
    result = editor.exec();
  }
  if (result == QDialog::Accepted && pruefen_ != nullptr) pruefen_->Anzeigen();
}

void TMainform::ToolButton4Click() { kx::State().User.Rechte.Clear(); }

void TMainform::WeitereFunktionenClick() { AktuellenFrameSchliessen(); }

void TMainform::ToolButton11Click() {
  // Set first, so it already holds while the following steps run. The device link is stopped and
  // its port closed before the frame is closed, and the window goes last.
  kx::State().Start.programmende = true;
  if (TFoMessgeraet* link = FoMessgeraet()) {
    link->MessgeraetAbbrechen();
    link->PortSchliessen();
  }
  AktuellenFrameSchliessen();
  close();
}

void TMainform::Passwortverwaltung1Click() {
  if (!kx::PasswortverwaltungAnfordern()) return;
  kx::TFoPasswortaendern form(this);
  form.exec();
}

void TMainform::BerichterstellenClick() { kx::Newreport(kx::State().Path.Reportspath + "/Neuer Bericht.fr3"); }

void TMainform::BerichtbearbeitenClick() {
  if (!kx::RechteAnfordern("Admin")) return;
  // The dialog lives as long as the window and remembers where it was left, so the reports folder
  // is set anew each time.
  OpenDialog1->setDirectory(kx::ToQ(kx::State().Path.Reportspath));
  if (OpenDialog1->exec() != QDialog::Accepted) return;
  const QStringList files = OpenDialog1->selectedFiles();
  if (files.isEmpty()) return;
  kx::EditReport(kx::FromQ(files.front()), true);
}

void TMainform::ScripteditorClick() {
  if (!kx::RechteAnfordern("Admin")) return;
  if (scriptEditor_ != nullptr) scriptEditor_->exec();
}

void TMainform::JvToolBar1Click() { kx::ShowKXAbout(); }

void TMainform::FormKeyDown(QKeyEvent* event) {
  TStationFrame* shown = shown_;
  if (shown != nullptr && (shown == pruefen_ || shown == ergebnis_)) shown->FormKeyDown(event);
}

// The typed text is compared, not the key code, so "M" does not match. The key is not consumed: a
// focused edit still receives its "m".
void TMainform::FormKeyPress(QKeyEvent* event) {
  if (event->text() != QLatin1String("m")) return;
  if (TFoMessgeraet* link = FoMessgeraet()) {
    link->Window().show();
    link->Window().raise();
  }
}

void TMainform::SystembarAktualisieren() {
  const MainformStatus status = ReadMainformStatus(rtl::Now(), kx::SysLedLockKeys());
  SpeicherPanel->setText(kx::ToQ(status.Speicher));
  TastenPanel->setText(kx::ToQ(status.Tasten));
  DatumPanel->setText(kx::ToQ(status.Datum));
  ZeitPanel->setText(kx::ToQ(status.Zeit));
}

bool TMainform::eventFilter(QObject* watched, QEvent* event) {
  // The bar's own filter and the application's both lead here. Returning true ends delivery, so
  // one press runs the handler once.
  if (watched == JvToolBar1 && event->type() == QEvent::MouseButtonPress) {
    Guarded([this] { JvToolBar1Click(); });
    return true;
  }
  // previewedKey_ is only an address for comparison, and a later press may be created at the same
  // one, so it is forgotten on release.
  if (event->type() == QEvent::KeyRelease) previewedKey_ = nullptr;
  if (event->type() == QEvent::KeyPress) return PreviewKey(watched, static_cast<QKeyEvent*>(event));
  return QMainWindow::eventFilter(watched, event);
}

bool TMainform::PreviewKey(QObject* watched, QKeyEvent* event) {
  auto* widget = qobject_cast<QWidget*>(watched);
  // Keys for other windows, such as dialogs, and for receivers that are no widgets pass on
  // untouched.
  if (widget == nullptr || widget->window() != this) return false;
  // An ignored key climbs to the parents through the filter again: only its
  // first receiver counts.
  if (event == previewedKey_ && previewedAt_ != nullptr && previewedAt_ != watched) {
    auto* first = qobject_cast<QWidget*>(previewedAt_.data());
    // For example, an edit ignores a key and Qt offers the same event to Mainpanel, an ancestor of
    // the edit, so it is not handled twice. A receiver that is no ancestor means a new press at a
    // reused address, which is handled.
    if (first != nullptr && widget->isAncestorOf(first)) return false;
  }
  previewedKey_ = event;
  previewedAt_ = watched;
  bool consumed = false;
  Guarded([&] {
    // Key events start out accepted. Without this, isAccepted() would be true for keys no frame
    // had touched, and all of them would be swallowed.
    event->ignore();
    FormKeyDown(event);
    consumed = event->isAccepted();
    if (!consumed) FormKeyPress(event);
  });
  // Restores the state a receiver expects, which then decides by ignore() whether the key climbs
  // to its parents. If a handler threw before consumed was set, it is still false and the control
  // gets the key.
  event->accept();
  return consumed;
}

void TMainform::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  // The event also comes when the window loses activation, which isActiveWindow() rules out.
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) Guarded([this] { FormActivate(); });
}

// Signals, the event filter and changeEvent enter here, so a std::exception ends in the error box
// and not in Qt's event delivery.
void TMainform::Guarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowStandardError(error.what());
  }
}

// Searched anew at each call, so no stored pointer can outlive the window.
TMainform* Mainform() {
  for (QWidget* widget : QApplication::topLevelWidgets())
    if (auto* main = qobject_cast<TMainform*>(widget)) return main;
  return nullptr;
}

}  // namespace station
