// The message window and its four entry points. The window is a frameless
// top-level widget laid out as header (Cappanel), picture (Bild) and text
// (MsgLabel); its state and settings live in kx::State().Windows, so a state
// reset drops the window with everything else. Nothing raises out of the
// entry points: they serve error paths of their own.
#include "kxlib/ui/kxlib_msg_qt.h"

#include <QApplication>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QScreen>
#include <QStyle>
#include <QVBoxLayout>
#include <algorithm>

#include "kxlib/base/delays.h"
#include "kxlib/base/kx_state.h"
#include "kxlib/log/kxlib_logging.h"
#include "kxlib/ui/message_parent_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/settings/settings.h"
#include "kxlib/ui/windows_qt.h"
#include "rtl/strutils.h"

namespace kx {

QtWindows::QtWindows() = default;
QtWindows::~QtWindows() = default;

// Creates the object on first use, and again after a state reset has emptied the slot. Don't keep
// the reference across code that may reset the state; ShowMessage fetches it anew after processing
// events.
QtWindows& Windows() {
  auto& slot = State().Windows;
  if (!slot) slot = std::make_shared<QtWindows>();
  return *slot;
}

// "a<br>b" becomes "a", CR LF, "b". Only the four-character form matches, so "<br/>" is copied
// unchanged.
std::string BrToLineBreak(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size();) {
    if (text.size() - i >= 4 && text[i] == '<' && rtl::UpCase(text[i + 1]) == 'B' &&
        rtl::UpCase(text[i + 2]) == 'R' && text[i + 3] == '>') {
      out += "\r\n";
      i += 4;
    } else {
      out += text[i++];
    }
  }
  return out;
}

namespace {

constexpr int kMsgClientWidth = 739;
constexpr int kMsgClientHeight = 171;
constexpr int kDesignedLeft = 315;
constexpr int kDesignedTop = 188;
constexpr int kGradientSteps = 15;

QFont MsgFont(int pixels, bool bold = false) {
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

bool ProgramEnding() { return State().Start.programmende; }

// Called after the message was raised, to bring an open input dialog back in front of it and make
// it the active window.
void RaiseModalerDialog() {
  if (QDialog* dialog = Windows().ModalerDialog.data()) {
    dialog->raise();
    dialog->activateWindow();
  }
}

// Builds a window whenever no current one exists, which is also the case after SetFoMsg(nullptr).
TFoMsg& EnsureFoMsg() {
  QtWindows& w = Windows();
  if (!w.FoMsg) w.FoMsg.reset(new TFoMsg());
  return *w.FoMsg;
}

// Steps shared by fehlermeldung and Info.
void ShowMessage(TFoMsg::Look look, const std::string& text, int positionType,
                 std::string_view source, bool stayOnTop, bool keepVisible) {
  // Once the program is ending, a message is neither shown nor logged.
  if (ProgramEnding()) return;
  TFoMsg& msg = EnsureFoMsg();
  AttachToMessageParent(msg);
  msg.Positionieren(positionType);
  // Stops the countdown of the previous message; otherwise it could run out during the event
  // processing below and hide the new text.
  msg.reset();
  msg.ApplyLook(look);
  const std::string shown = BrToLineBreak(text);
  msg.SetMessage(shown);
  QtWindows& w = Windows();
  // Changing a window flag hides the window, so this must stay ahead of show(). The setting is
  // kept in MsgStayOnTop and never cleared here, and the TFoMsg constructor applies it to a window
  // built later.
  if (stayOnTop && !w.MsgStayOnTop) {
    w.MsgStayOnTop = true;
    msg.setWindowFlag(Qt::WindowStaysOnTopHint, true);
  }
  msg.show();
  msg.raise();
  // Lets the window paint before the caller goes on. It also runs arbitrary pending handlers,
  // hence the renewed checks at the end.
  QCoreApplication::processEvents();
  RaiseModalerDialog();
  LogSchreiben(source, shown);
  QCoreApplication::processEvents();
  // Handlers run above may have ended the program or dropped the window.
  if (!keepVisible && !ProgramEnding() && Windows().FoMsg) Windows().FoMsg->restart();
}

}  // namespace

TGradientPanel::TGradientPanel(QWidget* parent) : QWidget(parent) {
  setFont(MsgFont(19));
}

void TGradientPanel::SetLook(const QColor& start, const QColor& end, const QString& caption) {
  start_ = start;
  end_ = end;
  caption_ = caption;
  update();
}

void TGradientPanel::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  const int h = height();
  for (int step = 0; step < kGradientSteps; ++step) {
    // Computing both edges from the step leaves no gap or overlap for a height not divisible by
    // 15: at 26 pixels the first band covers 0 to 1 and the last 24 to 26.
    const int top = h * step / kGradientSteps;
    const int bottom = h * (step + 1) / kGradientSteps;
    // Dividing by 14 makes the last band exactly the end colour. From 128 to 0, step 7 gives 128 -
    // 128 * 7 / 14 = 64.
    const auto mix = [step](int a, int b) { return a + (b - a) * step / (kGradientSteps - 1); };
    painter.fillRect(0, top, width(), bottom - top,
                     QColor(mix(start_.red(), end_.red()), mix(start_.green(), end_.green()),
                            mix(start_.blue(), end_.blue())));
  }
  painter.setPen(Qt::black);
  painter.drawText(rect(), Qt::AlignCenter, caption_);
}

// Created without a parent; AttachToMessageParent is called for each message before it is shown.
TFoMsg::TFoMsg() : QWidget(nullptr, Qt::Window | Qt::FramelessWindowHint) {
  setObjectName(QStringLiteral("FoMsg"));
  setWindowTitle(QStringLiteral("Meldung"));
  setFont(MsgFont(13));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);
  if (Windows().MsgStayOnTop) setWindowFlag(Qt::WindowStaysOnTopHint, true);

  Cappanel = new TGradientPanel(this);
  Cappanel->setObjectName(QStringLiteral("Cappanel"));
  Cappanel->setFixedHeight(26);

  Bild = new QLabel(this);
  Bild->setObjectName(QStringLiteral("Bild"));
  Bild->setFixedWidth(106);
  Bild->setAlignment(Qt::AlignCenter);

  MsgLabel = new QLabel(this);
  MsgLabel->setObjectName(QStringLiteral("MsgLabel"));
  // Message text may contain "<" or "&"; as plain text it is shown literally and not read as HTML.
  MsgLabel->setTextFormat(Qt::PlainText);
  MsgLabel->setAlignment(Qt::AlignCenter);
  MsgLabel->setWordWrap(true);
  QFont msgFont(QStringLiteral("Arial Rounded MT Bold"));
  msgFont.setPixelSize(24);
  msgFont.setBold(true);
  MsgLabel->setFont(msgFont);

  auto* body = new QHBoxLayout;
  body->setContentsMargins(0, 0, 0, 0);
  body->setSpacing(0);
  body->addWidget(Bild);
  body->addWidget(MsgLabel, 1);
  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Cappanel);
  column->addLayout(body, 1);

  Timer1 = new QTimer(this);
  Timer1->setObjectName(QStringLiteral("Timer1"));
  Timer1->setSingleShot(true);
  Timer1->setTimerType(Qt::PreciseTimer);

  resize(kMsgClientWidth, kMsgClientHeight);
  // Gives Positionieren a fallback for a coordinate not configured: with FehlerAnzeige_X = 100 and
  // FehlerAnzeige_Y = 0 the window starts at (100, 188). The size must be set before, since
  // centring uses it.
  move(kDesignedLeft, kDesignedTop);
  Positionieren(0);
}

void TFoMsg::reset() {
  QObject::disconnect(timerConnection_);
  Timer1->stop();
}

// Disconnecting before connecting keeps the handler attached once however often this is called.
// The display time is read on each call, and a negative setting counts as 0.
void TFoMsg::restart() {
  Timer1->stop();
  QObject::disconnect(timerConnection_);
  timerConnection_ = connect(Timer1, &QTimer::timeout, this, &TFoMsg::Timer1Timer);
  Timer1->setInterval(std::max(0, Windows().AnzeigeZeitFehler));
  Timer1->start();
}

void TFoMsg::Timer1Timer() {
  Timer1->stop();
  if (ProgramEnding())
    close();
  else if (isVisible())
    hide();
}

// For type 0 a coordinate of 0 means not configured and keeps the present value if the other one
// is set. Types 1 and 2 use their value as it is, so 0 there is the left screen edge, and the
// height on the screen stays.
void TFoMsg::Positionieren(int positionType) {
  const QtWindows& w = Windows();
  switch (positionType) {
    case 0:
      if (w.FehlerAnzeige_X != 0 || w.FehlerAnzeige_Y != 0) {
        move(w.FehlerAnzeige_X != 0 ? w.FehlerAnzeige_X : x(),
             w.FehlerAnzeige_Y != 0 ? w.FehlerAnzeige_Y : y());
      } else if (const QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect s = screen->geometry();
        // With the designed 739x171 window on a 1024x768 screen this gives (512 - 369, 384 - 85) =
        // (143, 299).
        move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
      }
      break;
    case 1:
      move(w.FehlerAnzeige_X1, y());
      break;
    case 2:
      move(w.FehlerAnzeige_X2, y());
      break;
    default:
      break;
  }
}

// Only Error is told apart; ProgramEnd gets the same picture, header and colour as Notice.
void TFoMsg::ApplyLook(Look look) {
  const bool error = look == Look::Error;
  const int picture = error ? 0 : 1;
  Bild->setProperty("imageIndex", picture);
  const QStyle::StandardPixmap icon =
      error ? QStyle::SP_MessageBoxCritical : QStyle::SP_MessageBoxInformation;
  Bild->setPixmap(style()->standardIcon(icon).pixmap(48, 48));
  if (error)
    Cappanel->SetLook(QColor(255, 128, 128), QColor(255, 0, 0), ToQ(translate(" F e h l e r ")));
  else
    Cappanel->SetLook(QColor(0, 255, 128), QColor(0, 255, 0), ToQ(translate(" H i n w e i s ")));
  QPalette pal = MsgLabel->palette();
  pal.setColor(QPalette::WindowText, error ? QColor(255, 0, 0) : QColor(Qt::black));
  MsgLabel->setPalette(pal);
}

void TFoMsg::SetMessage(const std::string& text) {
  // QLabel breaks lines at "\n"; a CR of CR LF would show as a box.
  std::string lines;
  lines.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    // Drops a CR only directly before an LF; a lone CR stays in the text.
    if (text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n') continue;
    lines += text[i];
  }
  MsgLabel->setText(ToQ(lines));
  // Paints a visible label at once, without waiting for the event loop.
  MsgLabel->repaint();
}

// Only hides the window, so the same object serves the next message.
void TFoMsg::mousePressEvent(QMouseEvent* event) {
  hide();
  event->accept();
}

// WA_DeleteOnClose is not set on this window, so closing it stops the countdown but keeps the
// object that the state still owns.
void TFoMsg::closeEvent(QCloseEvent* event) {
  reset();
  event->accept();
}

void TFoMsg::FormClose(int&) { reset(); }

void InitMessageWindow() {
  QtWindows& w = Windows();
  // The timer takes this as milliseconds, so the default shows a message for two seconds.
  w.AnzeigeZeitFehler = ReadKXSIniInteger("PROGRAMM", "Fehlermeldezeit", 2000, 0);
  w.FehlerAnzeige_X = ReadKXSIniInteger("PROGRAMM", "FehlerAnzeige_X", 0, 0);
  w.FehlerAnzeige_Y = ReadKXSIniInteger("PROGRAMM", "FehlerAnzeige_Y", 0, 0);
  w.FehlerAnzeige_X1 = ReadKXSIniInteger("PROGRAMM", "FehlerAnzeige_X1", 0, 0);
  w.FehlerAnzeige_X2 = ReadKXSIniInteger("PROGRAMM", "FehlerAnzeige_X2", 0, 0);
}

void fehlermeldung(const std::string& text, int positionType, bool keepVisible) {
  try {
    ShowMessage(TFoMsg::Look::Error, text, positionType, "ErrInfo", false, keepVisible);
  } catch (...) {
    // The message is itself the report; it has nowhere further to go.
  }
}

void Info(const std::string& text, bool stayOnTop, int positionType) {
  try {
    // stayOnTop is passed twice, as the window setting and as keepVisible: such a notice gets no
    // countdown and stays until it is clicked, replaced or released by Keinfehler.
    ShowMessage(TFoMsg::Look::Notice, text, positionType, "Info", stayOnTop, stayOnTop);
  } catch (...) {
  }
}

// Asks FoMsg(), which doesn't create a window, so nothing happens before the first message. A
// countdown already running starts afresh.
void Keinfehler() {
  if (ProgramEnding()) return;
  if (TFoMsg* msg = FoMsg()) msg->restart();
}

void ProgendeMeldung() {
  // Set before anything else, so messages from handlers run by processEvents below are already
  // suppressed. ShowMessage would now refuse this text as well, which is why its steps are
  // repeated here, without a countdown.
  State().Start.programmende = true;
  try {
    TFoMsg& msg = EnsureFoMsg();
    AttachToMessageParent(msg);
    msg.reset();
    msg.ApplyLook(TFoMsg::Look::ProgramEnd);
    const std::string text = translate("Programm wird beendet");
    msg.SetMessage(text);
    if (!msg.isVisible()) msg.show();
    msg.raise();
    RaiseModalerDialog();
    LogSchreiben("SysInfo", text);
    QCoreApplication::processEvents();
  } catch (...) {
  }
}

// Reads the slot directly, because Windows() would create the object just to answer the question.
TFoMsg* FoMsg() {
  const auto& slot = State().Windows;
  return slot ? slot->FoMsg.get() : nullptr;
}

// The state owns the windows, so only a pointer found among those set aside can become current; an
// unknown one is ignored. With A current and B aside, SetFoMsg(B) makes B current and puts A
// aside.
void SetFoMsg(TFoMsg* window) {
  QtWindows& w = Windows();
  if (w.FoMsg.get() == window) return;
  auto& aside = w.DroppedFoMsg;
  const auto found = std::find_if(aside.begin(), aside.end(), [window](const auto& p) { return p.get() == window; });
  if (window != nullptr && found == aside.end()) return;
  std::unique_ptr<TFoMsg, WidgetDeleter> next;
  if (window != nullptr) {
    // Taken out and erased before the push_back below, which may reallocate the container and
    // invalidate the iterator.
    next = std::move(*found);
    aside.erase(found);
  }
  if (w.FoMsg) aside.push_back(std::move(w.FoMsg));
  w.FoMsg = std::move(next);
}

// Compares addresses only and never dereferences window, so a script may ask about a pointer whose
// window has been freed. The casts matter because the view is a second base class and its address
// can differ from that of the TFoMsg.
bool FoMsgAlive(const MessageWindowView* window) {
  const auto& slot = State().Windows;
  if (!slot || window == nullptr) return false;
  if (slot->FoMsg && static_cast<const MessageWindowView*>(slot->FoMsg.get()) == window) return true;
  return std::any_of(slot->DroppedFoMsg.begin(), slot->DroppedFoMsg.end(),
                     [window](const auto& p) { return static_cast<const MessageWindowView*>(p.get()) == window; });
}

}  // namespace kx
