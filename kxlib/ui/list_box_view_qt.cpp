// QListWidget behind kx::ListBoxView; texts converted to Windows-1252.
#include "kxlib/ui/list_box_view_qt.h"

#include "kxlib/ui/qt_text_qt.h"

namespace kx {

// Answers each query straight from the borrowed widget and caches nothing, so the list must
// outlive the adapter.
bool QtListBoxView::MultiSelect() const {
  const auto mode = list_.selectionMode();
  return mode == QAbstractItemView::MultiSelection || mode == QAbstractItemView::ExtendedSelection;
}

int QtListBoxView::Count() const { return list_.count(); }

bool QtListBoxView::Selected(int index) const {
  const QListWidgetItem* item = list_.item(index);
  return item != nullptr && item->isSelected();
}

std::string QtListBoxView::Item(int index) const {
  const QListWidgetItem* item = list_.item(index);
  return item != nullptr ? FromQ(item->text()) : std::string();
}

// currentRow() is -1 when no item is current; in a multi-selection list the current row need not
// be selected.
int QtListBoxView::ItemIndex() const { return list_.currentRow(); }

}  // namespace kx
