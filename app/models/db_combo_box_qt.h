// DbComboBox: an editable combo box over a text field; its items are a pick
// list, the field may hold any text. Picking an item or typing writes the
// text at once, or is refused (the field's text restored).
#pragma once

#include <QComboBox>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbComboBox : public QComboBox {
  Q_OBJECT
 public:
  explicit DbComboBox(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }

 private:
  void ShowField();
  void UserChanged(const QString& text);

  FieldDataLink link_;
};

}  // namespace station
