// The traffic window: layout, log, lamps and the command entry.
#include "app/widgets/traffic_window_qt.h"

#include <QFont>
#include <QFontDatabase>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTimer>
#include <QVBoxLayout>

#include "app/widgets/led_widget_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

namespace {

// Shows device traffic in a bounded log with lamps and a command entry. The owner pushes lines,
// flashes and the port state in; typed commands leave as a signal, so the window needs no
// knowledge of the link. Tx and Rx go dark through one timer each, while aktiv keeps the state
// last set.
constexpr int kMaxLogLines = 30;
constexpr int kLampMs = 100;

QFont LogFont() {
  QFont font(QStringLiteral("Lucida Console"));
  // Where the named font is missing, Qt would substitute one that may be proportional; the
  // system's fixed font keeps columns aligned.
  if (!font.exactMatch()) font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
  return font;
}

LedWidget* MakeLamp(QWidget* parent, const char* name, QHBoxLayout* row) {
  auto* lamp = new LedWidget(Qt::green, parent);
  lamp->setObjectName(QLatin1String(name));
  row->addWidget(lamp);
  auto* label = new QLabel(QLatin1String(name), parent);
  row->addWidget(label);
  return lamp;
}

// The lamp is the connection's context object, so the connection ends with it and the lambda never
// touches a deleted lamp.
QTimer* LampTimer(QObject* parent, LedWidget* lamp) {
  auto* timer = new QTimer(parent);
  timer->setSingleShot(true);
  timer->setInterval(kLampMs);
  QObject::connect(timer, &QTimer::timeout, lamp, [lamp] { lamp->setOn(false); });
  return timer;
}

}  // namespace

TrafficWindow::TrafficWindow(QWidget* parent)
    : QWidget(parent, Qt::Tool | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("FoMessgeraet"));
  setWindowTitle(QStringLiteral("Datenverkehr KTV"));
  setMaximumSize(300, 600);
  resize(300, 400);

  auto* layout = new QVBoxLayout(this);
  Memo1 = new QPlainTextEdit(this);
  Memo1->setObjectName(QStringLiteral("Memo1"));
  Memo1->setReadOnly(true);
  Memo1->setLineWrapMode(QPlainTextEdit::NoWrap);
  // Qt drops the oldest block itself once the limit is passed, so AddLine needs no trimming.
  Memo1->setMaximumBlockCount(kMaxLogLines);
  Memo1->setFont(LogFont());
  // Clicking the log does not take the keyboard focus from the entry.
  Memo1->setFocusPolicy(Qt::NoFocus);
  layout->addWidget(Memo1);

  auto* entryRow = new QHBoxLayout;
  auto* label = new QLabel(QStringLiteral("Kommando"), this);
  dxEdit1 = new QLineEdit(this);
  dxEdit1->setObjectName(QStringLiteral("dxEdit1"));
  label->setBuddy(dxEdit1);
  entryRow->addWidget(label);
  entryRow->addWidget(dxEdit1);
  layout->addLayout(entryRow);

  auto* lampRow = new QHBoxLayout;
  Tx = MakeLamp(this, "Tx", lampRow);
  Rx = MakeLamp(this, "Rx", lampRow);
  aktiv = MakeLamp(this, "aktiv", lampRow);
  lampRow->addStretch();
  layout->addLayout(lampRow);
  txOff_ = LampTimer(this, Tx);
  rxOff_ = LampTimer(this, Rx);

  connect(dxEdit1, &QLineEdit::returnPressed, this, [this] { emit commandEntered(kx::FromQ(dxEdit1->text())); });
}

void TrafficWindow::AddLine(const std::string& line) {
  Memo1->setUpdatesEnabled(false);
  Memo1->appendPlainText(kx::ToQ(line));
  Memo1->setUpdatesEnabled(true);
}

void TrafficWindow::FlashTx() {
  Tx->setOn(true);
  // Starting a running timer restarts it: flashes at 0 and 60 ms keep the lamp lit until 160 ms.
  txOff_->start();
}

void TrafficWindow::FlashRx() {
  Rx->setOn(true);
  rxOff_->start();
}

void TrafficWindow::SetActive(bool open) { aktiv->setOn(open); }

void TrafficWindow::showEvent(QShowEvent* event) {
  // Spontaneous show events come from the window system, such as restoring a minimised window;
  // they keep the log.
  if (!event->spontaneous()) Memo1->clear();
  QWidget::showEvent(event);
}

void TrafficWindow::keyPressEvent(QKeyEvent* event) {
  // An "m" typed into the entry is consumed there and does not hide the window.
  if (event->key() == Qt::Key_M) hide();
  event->accept();
}

}  // namespace station
