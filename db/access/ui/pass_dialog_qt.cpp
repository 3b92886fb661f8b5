// The "Table authentication" dialog: table name, masked password field,
// "OK" (default) and "Cancel", centred on the screen.
#include "db/access/ui/pass_dialog_qt.h"

#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QScreen>
#include <QVBoxLayout>

#include "kxlib/ui/qt_text_qt.h"

namespace db {

namespace {
// Counts bytes after conversion, one per character in Windows-1252. InternalCreateTable cuts a
// table's password at the same length, so the two limits must change together or a long password
// would stop matching.
constexpr std::size_t kMaxPasswordLength = 255;  // characters the storage keeps
}  // namespace

TPassDialog::TPassDialog(QWidget* parent) : QDialog(parent) {
  setObjectName(QStringLiteral("PassDialog"));
  setWindowTitle(QStringLiteral("Table authentication"));

  lbName = new QLabel(this);
  lbName->setObjectName(QStringLiteral("lbName"));
  lbName->setAlignment(Qt::AlignCenter);
  lbName->setMinimumWidth(193);
  Label1 = new QLabel(QStringLiteral("Password:"), this);
  Label1->setObjectName(QStringLiteral("Label1"));
  Pass = new QLineEdit(this);
  Pass->setObjectName(QStringLiteral("Pass"));
  Pass->setEchoMode(QLineEdit::Password);
  Pass->setMinimumWidth(130);
  Label1->setBuddy(Pass);
  cbOk = new QPushButton(QStringLiteral("OK"), this);
  cbOk->setObjectName(QStringLiteral("cbOk"));
  // Enter in the password field presses this button.
  cbOk->setDefault(true);
  cbCancel = new QPushButton(QStringLiteral("Cancel"), this);
  cbCancel->setObjectName(QStringLiteral("cbCancel"));
  connect(cbOk, &QPushButton::clicked, this, &TPassDialog::cbOkClick);
  connect(cbCancel, &QPushButton::clicked, this, &QDialog::reject);
  setTabOrder(Pass, cbOk);
  setTabOrder(cbOk, cbCancel);

  auto* passRow = new QHBoxLayout;
  passRow->addWidget(Label1);
  passRow->addWidget(Pass, 1);
  auto* buttons = new QHBoxLayout;
  buttons->addWidget(cbOk);
  buttons->addStretch(1);
  buttons->addWidget(cbCancel);
  auto* column = new QVBoxLayout(this);
  column->addWidget(lbName);
  column->addLayout(passRow);
  column->addStretch(1);
  column->addLayout(buttons);
  // Each dimension takes the larger value: a layout hint of 240 x 100 gives 240 x 118.
  setFixedSize(sizeHint().expandedTo(QSize(216, 118)));
  Pass->setFocus();

  // Runs after the size is fixed, since width() and height() enter the sum: 216 x 118 on a 1920 x
  // 1080 screen at 0,0 lands at 852,481. With no screen, placement is left to Qt.
  if (const QScreen* screen = QGuiApplication::primaryScreen()) {
    const QRect s = screen->geometry();
    move(s.x() + (s.width() - width()) / 2, s.y() + (s.height() - height()) / 2);
  }
}

void TPassDialog::cbOkClick() {
  // Stored before accept(), which ends the exec() that AskTablePassword waits in; cutting after
  // conversion makes the limit count converted characters.
  password_ = kx::FromQ(Pass->text()).substr(0, kMaxPasswordLength);
  accept();
}

// An empty string means OK with nothing typed, while nullopt means the dialog was cancelled or
// closed, so callers must test the optional itself.
std::optional<std::string> AskTablePassword(const std::string& tableName) {
  TPassDialog dialog;
  dialog.Pass->clear();
  dialog.lbName->setText(kx::ToQ(tableName));
  if (dialog.exec() != QDialog::Accepted) return std::nullopt;
  return dialog.Password();
}

}  // namespace db
