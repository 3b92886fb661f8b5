// DbForm over a Qt window, for SatzEditieren: a QDialog shows modally
// (accepted -> mrOk, rejected -> mrCancel, a code given to done() as it
// is); any widget shows and hides. The widget is watched, not owned: once
// it is gone the form does nothing and its modal result is mrNone.
#pragma once

#include <QPointer>
#include <QWidget>

#include "kxlib/db/kxlib_db_form.h"

namespace kx {

class QtDbForm : public DbForm {
 public:
  explicit QtDbForm(QWidget* widget) : widget_(widget) {}

  // mrNone for a widget that is no dialog or no longer exists.
  int ShowModal() override;
  void Show() override;
  void Hide() override;

  QWidget* Widget() const { return widget_; }

 private:
  QPointer<QWidget> widget_;
};

}  // namespace kx
