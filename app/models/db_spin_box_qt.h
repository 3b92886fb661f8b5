// DbSpinBox: an integer spin box over a field; null shows an empty box.
// Typing or the arrows write at once, or are refused (the field restored).
#pragma once

#include <QSpinBox>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbSpinBox : public QSpinBox {
  Q_OBJECT
 public:
  explicit DbSpinBox(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }

 private:
  void ShowField();
  void UserChanged(int value);

  FieldDataLink link_;
  bool showing_ = false;  // the value changes by ShowField, not by the user
};

}  // namespace station
