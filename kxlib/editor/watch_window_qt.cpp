// The session's watch list as a two-column table, written again after
// each change.
#include "kxlib/editor/watch_window_qt.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <vector>

#include "kxlib/ui/qt_text_qt.h"

namespace kx {

// Shows the session's watches in a table where row k stands for watch k. Additions and edits go to
// the session first, and ShowWatches then copies its expressions and values back; a removal drops
// the same index on both sides. Drawing only copies stored text, so Refresh has the session read
// the values before it redraws. The session is held by reference and must outlive the window.
WatchWindow::WatchWindow(DebugSession& session, QWidget* parent)
    : QDialog(parent), session_(session), list_(new QTableWidget(0, 2, this)) {
  setObjectName(QStringLiteral("WatchWindow"));
  setWindowTitle(QStringLiteral("Watches"));
  setModal(false);
  list_->setObjectName(QStringLiteral("WatchList"));
  list_->setHorizontalHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Value")});
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  // Key presses go to the focused table, so the dialog has to filter them there to see Delete.
  list_->installEventFilter(this);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditWatch(row); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  resize(400, 250);
  // Shows watches the session already holds without waiting for a change.
  ShowWatches();
}

void WatchWindow::ShowWatches() {
  const std::vector<DebugWatch>& watches = session_.Watches();
  const int rows = static_cast<int>(watches.size());
  // Rows and their items are reused when the count is unchanged, so a refresh keeps the selection;
  // fresh rows have no items yet, hence the null test below.
  if (list_->rowCount() != rows) list_->setRowCount(rows);
  for (int row = 0; row < rows; ++row) {
    const DebugWatch& watch = watches[static_cast<std::size_t>(row)];
    for (int column : {0, 1}) {
      const QString text = ToQ(column == 0 ? watch.Expression : watch.Value);
      if (QTableWidgetItem* item = list_->item(row, column))
        item->setText(text);
      else
        list_->setItem(row, column, new QTableWidgetItem(text));
    }
  }
}

void WatchWindow::RemoveWatch(int k) {
  // Also catches the -1 that currentRow gives when no row is current.
  if (k < 0 || k >= list_->rowCount()) return;
  session_.RemoveWatch(k);
  list_->removeRow(k);
}

void WatchWindow::SetExpression(int k, const QString& expr) {
  session_.SetWatch(k, FromQ(expr));
  ShowWatches();
}

QString WatchWindow::ExpressionText(int k) const {
  const QTableWidgetItem* item = list_->item(k, 0);
  // The table returns null for a row outside its range, which becomes an empty text here.
  return item != nullptr ? item->text() : QString();
}

void WatchWindow::EditWatch(int k) {
  if (k < 0 || k >= list_->rowCount()) return;
  bool ok = false;
  const QString expr = QInputDialog::getText(this, QStringLiteral("Edit watch"), QStringLiteral("Expression:"),
                                             QLineEdit::Normal, ExpressionText(k), &ok);
  // Cancel or a blank entry leaves the watch as it was.
  if (ok && !expr.trimmed().isEmpty()) SetExpression(k, expr.trimmed());
}

bool WatchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveWatch(list_->currentRow());
    // The key is consumed even when there was no row to remove.
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void WatchWindow::AddWatch(const QString& expr) {
  session_.AddWatch(FromQ(expr));
  ShowWatches();
}

void WatchWindow::Refresh() {
  session_.RefreshWatches();
  ShowWatches();
}

int WatchWindow::Count() const { return list_->rowCount(); }

QString WatchWindow::ValueText(int k) const {
  const QTableWidgetItem* item = list_->item(k, 1);
  return item != nullptr ? item->text() : QString();
}

}  // namespace kx
