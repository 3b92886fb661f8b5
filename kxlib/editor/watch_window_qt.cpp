// The watch list as a two-column table.
#include "kxlib/editor/watch_window_qt.h"

#include <QHeaderView>
#include <QInputDialog>
#include <QKeyEvent>
#include <QVBoxLayout>
#include <exception>

#include "kxlib/scripting/value_hint.h"
#include "kxlib/ui/qt_text_qt.h"

namespace kx {

WatchWindow::WatchWindow(script::PascalEngine& engine, QWidget* parent)
    : QDialog(parent), engine_(engine), list_(new QTableWidget(0, 2, this)) {
  setObjectName(QStringLiteral("WatchWindow"));
  setWindowTitle(QStringLiteral("Watches"));
  setModal(false);
  list_->setObjectName(QStringLiteral("WatchList"));
  list_->setHorizontalHeaderLabels({QStringLiteral("Expression"), QStringLiteral("Value")});
  list_->horizontalHeader()->setStretchLastSection(true);
  list_->setEditTriggers(QAbstractItemView::NoEditTriggers);
  list_->setSelectionBehavior(QAbstractItemView::SelectRows);
  list_->setSelectionMode(QAbstractItemView::SingleSelection);
  list_->installEventFilter(this);
  connect(list_, &QTableWidget::cellDoubleClicked, this, [this](int row, int) { EditWatch(row); });
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(list_);
  resize(400, 250);
}

void WatchWindow::RemoveWatch(int k) {
  if (k >= 0 && k < list_->rowCount()) list_->removeRow(k);
}

void WatchWindow::SetExpression(int k, const QString& expr) {
  if (k < 0 || k >= list_->rowCount()) return;
  list_->item(k, 0)->setText(expr);
  list_->item(k, 1)->setText(Evaluate(expr));
}

QString WatchWindow::ExpressionText(int k) const {
  const QTableWidgetItem* item = list_->item(k, 0);
  return item != nullptr ? item->text() : QString();
}

void WatchWindow::EditWatch(int k) {
  if (k < 0 || k >= list_->rowCount()) return;
  bool ok = false;
  const QString expr = QInputDialog::getText(this, QStringLiteral("Edit watch"), QStringLiteral("Expression:"),
                                             QLineEdit::Normal, ExpressionText(k), &ok);
  if (ok && !expr.trimmed().isEmpty()) SetExpression(k, expr.trimmed());
}

bool WatchWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == list_ && event->type() == QEvent::KeyPress &&
      static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
    RemoveWatch(list_->currentRow());
    return true;
  }
  return QDialog::eventFilter(watched, event);
}

void WatchWindow::AddWatch(const QString& expr) {
  const int row = list_->rowCount();
  list_->insertRow(row);
  list_->setItem(row, 0, new QTableWidgetItem(expr));
  list_->setItem(row, 1, new QTableWidgetItem(Evaluate(expr)));
}

void WatchWindow::Refresh() {
  for (int row = 0; row < list_->rowCount(); ++row) list_->item(row, 1)->setText(Evaluate(list_->item(row, 0)->text()));
}

int WatchWindow::Count() const { return list_->rowCount(); }

QString WatchWindow::ValueText(int k) const {
  const QTableWidgetItem* item = list_->item(k, 1);
  return item != nullptr ? item->text() : QString();
}

QString WatchWindow::Evaluate(const QString& expr) const {
  if (!engine_.Paused()) return {};  // idle, or running past the last pause's frame
  try {
    return ToQ(ScriptValueText(engine_.Evaluate(FromQ(expr), false)));
  } catch (const std::exception& e) {
    return ToQ(e.what());
  }
}

}  // namespace kx
