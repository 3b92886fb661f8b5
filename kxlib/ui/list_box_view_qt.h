// The Qt adapter of kx::ListBoxView: the list-box routines read a
// QListWidget through it. Out-of-range indexes read as unselected and empty.
#pragma once

#include <QListWidget>
#include <string>

#include "kxlib/base/list_box_view.h"

namespace kx {

class QtListBoxView : public ListBoxView {
 public:
  explicit QtListBoxView(const QListWidget& list) : list_(list) {}
  bool MultiSelect() const override;
  int Count() const override;
  bool Selected(int index) const override;
  std::string Item(int index) const override;
  int ItemIndex() const override;

 private:
  const QListWidget& list_;
};

}  // namespace kx
