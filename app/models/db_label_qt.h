// DbLabel: a label showing a field's text (never writes).
#pragma once

#include <QLabel>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbLabel : public QLabel {
  Q_OBJECT
 public:
  explicit DbLabel(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }
  // A FormatFloat format text the value of a float or integer field is
  // shown in; empty (the default) shows the field's own text.
  void SetDisplayFormat(std::string format);

 private:
  void ShowField();

  FieldDataLink link_;
  std::string format_;
};

}  // namespace station
