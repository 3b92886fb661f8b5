// TFormBuildIndex: the "Building indexes..." window shown (not modal) while
// a table's indexes are built: the table's name above a gauge of the
// percent done. The hooks in access_ui_hooks_qt.h make, step and free it.
#pragma once

#include <QDialog>
#include <QLabel>

#include "db/access/ui/ut_gauge_qt.h"

namespace db {

class TFormBuildIndex : public QDialog {
  Q_OBJECT

 public:
  explicit TFormBuildIndex(QWidget* parent = nullptr);

  QLabel* lbTable;  // the table whose indexes are built
  TUTGauge* Gauge;  // percent done; white to blue

 private:
  void FormCreate();
};

}  // namespace db
