// WatchWindow: the non-modal list of watched expressions and their values in
// the paused script. Values are read again on Refresh only, so a running
// script is never evaluated behind the debugger's back.
#pragma once

#include <QDialog>
#include <QString>
#include <QTableWidget>

#include "script/engine.h"

namespace kx {

class WatchWindow : public QDialog {
  Q_OBJECT

 public:
  WatchWindow(script::PascalEngine& engine, QWidget* parent);

  // Appends expr (a row "expression, value") and refreshes its value.
  void AddWatch(const QString& expr);
  // Reads every value again: the full evaluation in the paused frame, an
  // error's message as the value, empty unless a script is paused.
  void Refresh();
  // Number of watches.
  int Count() const;
  // The value text of watch k (0-based).
  QString ValueText(int k) const;

 private:
  QString Evaluate(const QString& expr) const;

  script::PascalEngine& engine_;
  QTableWidget* list_;
};

}  // namespace kx
