// DbSpinBox: the field as an integer; the box's bounds hold typing and arrows.
#include "app/models/db_spin_box_qt.h"

#include <QLineEdit>

#include "dataset/field.h"

namespace station {

// Shows a field as a number and writes changed values back. valueChanged fires for setValue as
// well as for the user, so showing_ marks the changes made by ShowField and UserChanged skips
// them.
DbSpinBox::DbSpinBox(QWidget* parent) : QSpinBox(parent) {
  link_.OnRefresh = [this] { ShowField(); };
  connect(this, &QSpinBox::valueChanged, this, &DbSpinBox::UserChanged);
}

void DbSpinBox::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbSpinBox::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbSpinBox::ShowField() {
  const ds::TField* field = link_.Field();
  showing_ = true;
  if (field == nullptr || field->IsNull()) {
    // A spin box has no empty value, so null is held as the minimum with the text cleared.
    setValue(minimum());
    lineEdit()->clear();
  } else {
    // setValue clamps to the bounds: with 0 to 99, a stored 150 shows as 99, but showing_ keeps
    // the 99 from being written back.
    setValue(field->AsInteger());
  }
  showing_ = false;
}

void DbSpinBox::UserChanged(int value) {
  if (showing_) return;
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  link_.Write([value](ds::TField& field) { field.SetAsInteger(value); });
}

}  // namespace station
