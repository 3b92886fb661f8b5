// WatchWindow: the non-modal list of the debugger session's watched
// expressions and their values in the paused script, shown as a table.
// Values are read again on Refresh only, so a running script is never
// evaluated behind the debugger's back. A watch is removed with the Delete
// key and edited by a double click.
#pragma once

#include <QDialog>
#include <QString>
#include <QTableWidget>

#include "kxlib/scripting/debug_session.h"

namespace kx {

class WatchWindow : public QDialog {
  Q_OBJECT

 public:
  WatchWindow(DebugSession& session, QWidget* parent);

  // Appends expr (a row "expression, value") and refreshes its value.
  void AddWatch(const QString& expr);
  // Reads every value again: the full evaluation in the paused frame, an
  // error's message as the value, empty unless a script is paused.
  void Refresh();
  // Removes watch k (0-based); the Delete key removes the current one.
  void RemoveWatch(int k);
  // Replaces the expression of watch k and reads its value; a double click
  // asks for the new expression ("Edit watch").
  void SetExpression(int k, const QString& expr);
  // The expression text of watch k (0-based).
  QString ExpressionText(int k) const;
  // Number of watches.
  int Count() const;
  // The value text of watch k (0-based).
  QString ValueText(int k) const;

 private:
  void ShowWatches();
  void EditWatch(int k);
  bool eventFilter(QObject* watched, QEvent* event) override;

  DebugSession& session_;
  QTableWidget* list_;
};

}  // namespace kx
