// PageSetupDialog: paper size, orientation and margins of a template, in mm.
// Shared by the preview (which prepares again afterwards) and the designer.
// Turning the orientation swaps width and height, as the sheet lies.
#pragma once

#include <QDialog>

#include "report/template.h"

class QComboBox;
class QDoubleSpinBox;

namespace report {

class PageSetupDialog : public QDialog {
  Q_OBJECT
 public:
  explicit PageSetupDialog(const PageSettings& page, QWidget* parent = nullptr);
  // The settings as the dialog shows them.
  PageSettings Settings() const;
  // Sets the orientation, swapping width and height when it changes.
  void SetLandscape(bool landscape);
  // Closes the dialog unless the margins leave less than 10 mm.
  void accept() override;

 private:
  QDoubleSpinBox* Spin(const char* name, double value, double minimum);

  QDoubleSpinBox* width_;
  QDoubleSpinBox* height_;
  QComboBox* orientation_;
  QDoubleSpinBox* left_;
  QDoubleSpinBox* top_;
  QDoubleSpinBox* right_;
  QDoubleSpinBox* bottom_;
};

}  // namespace report
