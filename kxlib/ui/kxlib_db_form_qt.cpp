// QtDbForm: modal results of a QDialog in the numbering the dataset
// routines expect.
#include "kxlib/ui/kxlib_db_form_qt.h"

#include <QDialog>

namespace kx {

int QtDbForm::ShowModal() {
  auto* dialog = qobject_cast<QDialog*>(widget_.data());
  if (dialog == nullptr) return mrNone;
  const int code = dialog->exec();
  if (code == QDialog::Accepted) return mrOk;
  if (code == QDialog::Rejected) return mrCancel;
  return code;
}

void QtDbForm::Show() {
  if (widget_) widget_->show();
}

void QtDbForm::Hide() {
  if (widget_) widget_->hide();
}

}  // namespace kx
