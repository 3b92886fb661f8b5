// DbLineEdit: a one-line edit of a text field (see FieldDataLink for the
// data-aware rule): a typed change is written at once, or refused (the
// field's text restored) when the dataset cannot be put into edit.
#pragma once

#include <QLineEdit>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbLineEdit : public QLineEdit {
  Q_OBJECT
 public:
  explicit DbLineEdit(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }
  // The link, for the owner's checks.
  FieldDataLink& Link() { return link_; }

 private:
  void ShowField();
  void UserEdited(const QString& text);

  FieldDataLink link_;
};

}  // namespace station
