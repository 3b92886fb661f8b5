// The password form FoPasswortaendern, which sets the two rights passwords,
// and the password dialog PasswordDlg, which the rights request shows
// through the askPassword hook. Passwords leave the widgets as
// Windows-1252 text ("?" for characters 1252 lacks); rights.h normalises
// and hashes them.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <string>

namespace kx {

// Caption "Eingabe des Passwortes", a masked field, "OK" and "Cancel".
class TPasswordDlg : public QDialog {
  Q_OBJECT

 public:
  explicit TPasswordDlg(QWidget* parent = nullptr);
  std::string Password() const;  // the entered text, Windows-1252

  QLineEdit* PasswordEdit;
  QPushButton* OKButton;
  QPushButton* CancelButton;
};

class TFoPasswortaendern : public QDialog {
  Q_OBJECT

 public:
  explicit TFoPasswortaendern(QWidget* parent = nullptr);

  QLineEdit* Editloeschen;
  QLineEdit* EditAdmin;
  QPushButton* JvBitBtn1;  // OK: stores the changed fields
  QPushButton* JvBitBtn2;  // Cancel

  // Stores each changed field as its right's password, then closes with OK.
  void JvBitBtn1Click();

 private:
  bool loeschenChanged_ = false;
  bool adminChanged_ = false;
};

}  // namespace kx
