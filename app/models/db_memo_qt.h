// DbMemo: a multi-line edit of a text or memo field; a typed change is
// written at once, or refused (the field's text restored).
#pragma once

#include <QPlainTextEdit>
#include <string>

#include "app/models/field_data_link_qt.h"

namespace station {

class DbMemo : public QPlainTextEdit {
  Q_OBJECT
 public:
  explicit DbMemo(QWidget* parent = nullptr);
  // The source followed and the field shown.
  void SetDataSource(ds::TDataSource* source);
  ds::TDataSource* DataSource() const { return link_.DataSource(); }
  void SetDataField(std::string name);
  const std::string& DataField() const { return link_.FieldName; }

 private:
  void ShowField();
  void TextChanged();

  FieldDataLink link_;
  bool showing_ = false;  // the text changes by ShowField, not by the user
};

}  // namespace station
