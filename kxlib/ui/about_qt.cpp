// The about box: two coloured labels over a 2-pixel line in a fixed-size
// dialog without title-bar buttons. "MS Sans Serif" falls back to the
// system's sans font where it is missing.
#include "kxlib/ui/about_qt.h"

#include <QApplication>
#include <QGuiApplication>
#include <QMouseEvent>
#include <QScreen>
#include <QVBoxLayout>

#include "kxlib/base/kx_state.h"
#include "kxlib/ui/qt_text_qt.h"

namespace kx {

namespace {

// Builds a modal box whose labels turn a left click into clicked(), which the form connects to
// accept() so that exec() returns. ShowKXAbout fills in both texts before it enters that loop.
// Only the product label changes its text colour under the mouse.
constexpr int kWidth = 320;
const QColor kBackground(0, 187, 187);

// Sizes are in pixels, not points, so the text keeps its proportion to the fixed pixel heights of
// the labels.
QFont SansPixels(int pixels, bool bold) {
  QFont font(QStringLiteral("MS Sans Serif"));
  font.setStyleHint(QFont::SansSerif);
  font.setPixelSize(pixels);
  font.setBold(bold);
  return font;
}

}  // namespace

THoverLabel::THoverLabel(QWidget* parent, bool tracksHover)
    : QLabel(parent), tracksHover_(tracksHover) {
  setAlignment(Qt::AlignCenter);
  setAutoFillBackground(true);
  QPalette pal = palette();
  pal.setColor(QPalette::Window, kBackground);
  setPalette(pal);
  // The literal is split after \xFC because the following "c" is a hex digit and would be read as
  // part of the escape.
  setToolTip(ToQ("zur\xFC" "ck zur Anwendung"));
}

// The colour comes from the application palette because the label's own WindowText is overwritten
// here; read from the label, leaving would find the highlight colour again.
void THoverLabel::SetTextColour(QPalette::ColorRole systemRole) {
  QPalette pal = palette();
  pal.setColor(QPalette::WindowText, QApplication::palette().color(systemRole));
  setPalette(pal);
}

void THoverLabel::enterEvent(QEnterEvent* event) {
  if (tracksHover_) SetTextColour(QPalette::Highlight);
  QLabel::enterEvent(event);
}

void THoverLabel::leaveEvent(QEvent* event) {
  if (tracksHover_) SetTextColour(QPalette::WindowText);
  QLabel::leaveEvent(event);
}

void THoverLabel::mouseReleaseEvent(QMouseEvent* event) {
  QLabel::mouseReleaseEvent(event);
  // Qt sends the release to the label that was pressed even when the mouse has moved off it, so
  // dragging away before letting go cancels the click.
  if (event->button() == Qt::LeftButton && rect().contains(event->position().toPoint()))
    emit clicked();
}

TAboutVelmoranForm::TAboutVelmoranForm(QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint) {
  setObjectName(QStringLiteral("AboutVelmoranForm"));
  setWindowTitle(QStringLiteral("ein Produkt der"));
  setFont(SansPixels(11, false));
  QPalette pal = palette();
  pal.setColor(QPalette::Window, Qt::white);
  setPalette(pal);
  setAutoFillBackground(true);

  Produktlabel = new THoverLabel(this, true);
  Produktlabel->setObjectName(QStringLiteral("Produktlabel"));
  Produktlabel->setFixedHeight(42);
  Produktlabel->setWordWrap(true);
  Produktlabel->setFont(SansPixels(16, true));
  Produktlabel->setCursor(Qt::PointingHandCursor);

  VersionLabel = new THoverLabel(this, false);
  VersionLabel->setObjectName(QStringLiteral("VersionLabel"));
  VersionLabel->setMinimumHeight(21);
  VersionLabel->setFont(SansPixels(11, false));

  Bevel1 = new QFrame(this);
  Bevel1->setObjectName(QStringLiteral("Bevel1"));
  Bevel1->setFrameShape(QFrame::HLine);
  Bevel1->setFrameShadow(QFrame::Sunken);
  Bevel1->setFixedHeight(2);

  auto* column = new QVBoxLayout(this);
  column->setContentsMargins(0, 0, 0, 0);
  column->setSpacing(0);
  column->addWidget(Produktlabel);
  // The stretch of 1 gives this label the height the fixed rows leave: 65 - 42 - 2 = 21.
  column->addWidget(VersionLabel, 1);
  column->addWidget(Bevel1);
  connect(Produktlabel, &THoverLabel::clicked, this, &QDialog::accept);
  connect(VersionLabel, &THoverLabel::clicked, this, &QDialog::accept);

  // Must come before move(), which reads width() and height(). On a 1920 x 1080 screen the box
  // goes to x = 960 - 160 = 800 and y = 540 - 32 = 508.
  setFixedSize(kWidth, 42 + 21 + 2);
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
  }
}

// The form lives on the stack and exec() blocks, so the form and its child widgets are destroyed
// on return. The result is ignored, so closing with Esc has the same effect as a click.
void ShowKXAbout() {
  TAboutVelmoranForm form;
  form.Produktlabel->setText(ToQ(State().Prog.Produktname));
  form.VersionLabel->setText(ToQ(State().Prog.Buildinfo));
  form.exec();
}

}  // namespace kx
