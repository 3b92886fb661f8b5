// DbCheckBox: a check box over a field holding "1" or "0". Checked when the
// field's text is "1" (or a Boolean field is true); null and any other text
// show unchecked. A click writes "1" or "0", or is refused (state restored).
#pragma once

#include <QCheckBox>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbCheckBox : public QCheckBox {
  Q_OBJECT
 public:
  explicit DbCheckBox(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }

 private:
  void ShowField();
  void UserClicked(bool checked);

  FieldDataLink link_;
};

}  // namespace station
