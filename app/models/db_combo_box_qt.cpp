// DbComboBox: the edit line shows the field; items only offer texts.
#include "app/models/db_combo_box_qt.h"

#include <QLineEdit>

#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

DbComboBox::DbComboBox(QWidget* parent) : QComboBox(parent) {
  setEditable(true);
  // Otherwise pressing Return would add the typed text to the pick list.
  setInsertPolicy(QComboBox::NoInsert);
  link_.OnRefresh = [this] { ShowField(); };
  // textEdited reports typing only, not setEditText, so showing the field does not write it back.
  connect(lineEdit(), &QLineEdit::textEdited, this, &DbComboBox::UserChanged);
  connect(this, &QComboBox::activated, this, [this](int index) { UserChanged(itemText(index)); });
}

void DbComboBox::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbComboBox::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbComboBox::ShowField() {
  const QSignalBlocker blocker(this);
  setEditText(kx::ToQ(link_.ShownText()));
}

void DbComboBox::UserChanged(const QString& text) {
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  const std::string value = kx::FromQ(text);
  link_.Write([&value](ds::TField& field) {
    // An emptied line stores null, not an empty string.
    if (value.empty()) field.Clear(); else field.SetAsString(value);
  });
  // Set only when different, as setting the text moves the cursor to the end and would disturb
  // typing in the middle.
  if (lineEdit()->text() != text) setEditText(text);
}

}  // namespace station
