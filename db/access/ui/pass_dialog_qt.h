// TPassDialog: the "Table authentication" dialog that asks for the password
// of an encrypted table. The typed text leaves the dialog as Windows-1252
// ("?" for characters 1252 lacks), at most 255 characters; it is kept only
// for the caller and never written to a log.
#pragma once

#include <QDialog>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <optional>
#include <string>

namespace db {

class TPassDialog : public QDialog {
  Q_OBJECT

 public:
  explicit TPassDialog(QWidget* parent = nullptr);

  QLabel* Label1;  // "Password:"
  QLabel* lbName;  // the table asked for
  QLineEdit* Pass;
  QPushButton* cbOk;      // default button: cbOkClick, then closes with OK
  QPushButton* cbCancel;  // closes with Cancel

  // Takes the text of Pass as the password and closes with OK.
  void cbOkClick();
  // What cbOkClick took; empty before.
  const std::string& Password() const { return password_; }

 private:
  std::string password_;
};

// Shows a fresh dialog modally for the table: the password when it closed
// with OK, none when cancelled. The table password hook.
std::optional<std::string> AskTablePassword(const std::string& tableName);

}  // namespace db
