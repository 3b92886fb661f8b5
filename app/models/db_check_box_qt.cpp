// DbCheckBox: "1"/"0" in the field; a Boolean field takes true/false.
#include "app/models/db_check_box_qt.h"

#include "dataset/field.h"

namespace station {

DbCheckBox::DbCheckBox(QWidget* parent) : QCheckBox(parent) {
  link_.OnRefresh = [this] { ShowField(); };
  // clicked comes from the user's action and not from setChecked, so ShowField never writes back
  // to the field.
  connect(this, &QCheckBox::clicked, this, &DbCheckBox::UserClicked);
}

void DbCheckBox::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbCheckBox::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbCheckBox::ShowField() {
  const ds::TField* field = link_.Field();
  bool checked = false;
  // The text must be exactly "1"; "01" or "1 " shows unchecked.
  if (field != nullptr && !field->IsNull())
    checked = field->DataType() == ds::ftBoolean ? field->AsBoolean() : field->AsString() == "1";
  setChecked(checked);
}

void DbCheckBox::UserClicked(bool checked) {
  // Qt has already toggled the box when clicked arrives, so a refusal must show the field again.
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  link_.Write([checked](ds::TField& field) {
    if (field.DataType() == ds::ftBoolean) field.SetAsBoolean(checked);
    else field.SetAsString(checked ? "1" : "0");
  });
}

}  // namespace station
