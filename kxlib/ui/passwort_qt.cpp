// The password form and the password dialog. A field of the form counts as
// changed once its text was edited, even back to what it was; only changed
// fields are stored, each through SetPassword (hash key written, old
// checksum key removed, in force at once).
#include "kxlib/ui/passwort_qt.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "kxlib/ui/qt_text_qt.h"
#include "kxlib/start/rights.h"

namespace kx {

namespace {

// Builds two dialogs from shared label and masked-field helpers; the widgets get a Qt parent,
// which deletes them. The simple dialog only collects text: its caller runs exec() and reads
// Password() while the dialog still exists. The other form ties each field to a flag that edits
// set, and its OK handler consults those flags to decide which rights are written before it
// closes.
QLabel* BoldLabel(const QString& text, QWidget* parent, Qt::Alignment align) {
  auto* label = new QLabel(text, parent);
  QFont font(QStringLiteral("Arial"));
  font.setPixelSize(13);
  font.setBold(true);
  label->setFont(font);
  // setAlignment replaces the whole value, so vertical centring has to be OR-ed in with the
  // caller's horizontal flag.
  label->setAlignment(align | Qt::AlignVCenter);
  return label;
}

QLineEdit* MaskedEdit(const char* name, QWidget* parent) {
  auto* edit = new QLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  // The echo mode masks the display only; text() still returns what was typed, which Password()
  // and JvBitBtn1Click depend on.
  edit->setEchoMode(QLineEdit::Password);
  return edit;
}

}  // namespace

TPasswordDlg::TPasswordDlg(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PasswordDlg"));
  setWindowTitle(QStringLiteral("Eingabe des Passwortes"));
  auto* label = new QLabel(QStringLiteral("Password"), this);
  PasswordEdit = MaskedEdit("PasswordEdit", this);
  label->setBuddy(PasswordEdit);
  OKButton = new QPushButton(QStringLiteral("OK"), this);
  OKButton->setObjectName(QStringLiteral("OKButton"));
  OKButton->setDefault(true);
  CancelButton = new QPushButton(QStringLiteral("Cancel"), this);
  CancelButton->setObjectName(QStringLiteral("CancelButton"));
  connect(OKButton, &QPushButton::clicked, this, &QDialog::accept);
  connect(CancelButton, &QPushButton::clicked, this, &QDialog::reject);

  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(OKButton);
  buttons->addWidget(CancelButton);
  auto* column = new QVBoxLayout(this);
  column->addWidget(label);
  column->addWidget(PasswordEdit);
  column->addLayout(buttons);
}

std::string TPasswordDlg::Password() const { return FromQ(PasswordEdit->text()); }

TFoPasswortaendern::TFoPasswortaendern(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("FoPasswortaendern"));
  setWindowTitle(ToQ("Passw\xF6rter \xE4" "ndern"));
  setFixedSize(380, 195);

  Editloeschen = MaskedEdit("Editloeschen", this);
  EditAdmin = MaskedEdit("EditAdmin", this);
  // textChanged also fires for setText() from code, so filling a field after this point marks it
  // changed. The flags are not cleared again: a field typed into and then emptied still counts,
  // and OK passes an empty password to SetPassword.
  connect(Editloeschen, &QLineEdit::textChanged, this, [this] { loeschenChanged_ = true; });
  connect(EditAdmin, &QLineEdit::textChanged, this, [this] { adminChanged_ = true; });

  JvBitBtn1 = new QPushButton(QStringLiteral("OK"), this);
  JvBitBtn1->setObjectName(QStringLiteral("JvBitBtn1"));
  JvBitBtn1->setDefault(true);
  JvBitBtn2 = new QPushButton(QStringLiteral("Abbrechen"), this);
  JvBitBtn2->setObjectName(QStringLiteral("JvBitBtn2"));
  connect(JvBitBtn1, &QPushButton::clicked, this, &TFoPasswortaendern::JvBitBtn1Click);
  connect(JvBitBtn2, &QPushButton::clicked, this, &QDialog::reject);

  auto* grid = new QGridLayout;
  grid->addWidget(BoldLabel(ToQ("Gesch\xFC" "tze Programmfunktionen :"), this, Qt::AlignLeft), 0, 0);
  grid->addWidget(BoldLabel(QStringLiteral("Passwort"), this, Qt::AlignLeft), 0, 1);
  grid->addWidget(BoldLabel(ToQ("L\xF6" "schen"), this, Qt::AlignRight), 1, 0);
  grid->addWidget(Editloeschen, 1, 1);
  grid->addWidget(BoldLabel(QStringLiteral("+ Passwortverwaltung"), this, Qt::AlignRight), 2, 0);
  grid->addWidget(EditAdmin, 2, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addStretch(1);
  buttons->addWidget(JvBitBtn1);
  buttons->addWidget(JvBitBtn2);
  buttons->addStretch(1);
  auto* column = new QVBoxLayout(this);
  column->addLayout(grid);
  column->addStretch(1);
  column->addLayout(buttons);

  // Centring relies on the fixed size set above: on a 1920 x 1080 screen the form moves to x = 960
  // - 190 = 770 and y = 540 - 97 = 443.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.width() / 2 - width() / 2, s.height() / 2 - height() / 2);
  }
}

// The fields start empty instead of showing a stored password, so the flags keep an untouched
// field from overwriting its password with empty text. Cancel goes to reject() and stores nothing.
void TFoPasswortaendern::JvBitBtn1Click() {
  if (loeschenChanged_) SetPassword(PasswordRight::Loeschen, FromQ(Editloeschen->text()));
  if (adminChanged_) SetPassword(PasswordRight::Admin, FromQ(EditAdmin->text()));
  accept();
}

}  // namespace kx
