// DbMemo: line breaks are stored as CR LF, shown as Qt's line breaks.
#include "app/models/db_memo_qt.h"

#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

// Carries text between a field and the editor in both directions. Unlike a user-only signal,
// textChanged also fires for setPlainText, so ShowField raises showing_ around its own change and
// TextChanged ignores it.
DbMemo::DbMemo(QWidget* parent) : QPlainTextEdit(parent) {
  link_.OnRefresh = [this] { ShowField(); };
  connect(this, &QPlainTextEdit::textChanged, this, &DbMemo::TextChanged);
}

void DbMemo::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbMemo::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbMemo::ShowField() {
  QString text = kx::ToQ(link_.ShownText());
  text.replace(QLatin1String("\r\n"), QLatin1String("\n"));
  showing_ = true;
  setPlainText(text);
  showing_ = false;
}

void DbMemo::TextChanged() {
  if (showing_) return;
  // On refusal the typed text is still in the editor, so the field is shown again.
  if (!link_.BeginUserChange()) {
    ShowField();
    return;
  }
  QString text = toPlainText();
  // The reverse of ShowField's replacement: "a\nb" in the editor is stored as "a\r\nb".
  text.replace(QLatin1Char('\n'), QLatin1String("\r\n"));
  const std::string value = kx::FromQ(text);
  link_.Write([&value](ds::TField& field) {
    if (value.empty()) field.Clear(); else field.SetAsString(value);
  });
}

}  // namespace station
