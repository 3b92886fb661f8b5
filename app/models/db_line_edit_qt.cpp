// DbLineEdit: shows the field's text, writes typed changes.
#include "app/models/db_line_edit_qt.h"

#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

// Typed text arrives through textEdited, which setText does not emit, so ShowField can reload the
// text without it counting as a user change. An edit that BeginUserChange refuses is undone by
// showing the field again.
DbLineEdit::DbLineEdit(QWidget* parent) : QLineEdit(parent) {
  link_.OnRefresh = [this] { ShowField(); };
  connect(this, &QLineEdit::textEdited, this, &DbLineEdit::UserEdited);
}

void DbLineEdit::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbLineEdit::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbLineEdit::ShowField() {
  const ds::TField* field = link_.Field();
  // Only a string field with a size limits typing: Size 20 allows 20 characters, anything else
  // 32767.
  const int limit = field != nullptr && field->DataType() == ds::ftString && field->Size() > 0 ? field->Size() : 32767;
  setMaxLength(limit);
  setText(kx::ToQ(link_.ShownText()));
}

void DbLineEdit::UserEdited(const QString& text) {
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  const std::string value = kx::FromQ(text);
  link_.Write([&value](ds::TField& field) {
    // Emptied text is stored as null, not as an empty string.
    if (value.empty()) field.Clear(); else field.SetAsString(value);
  });
}

}  // namespace station
