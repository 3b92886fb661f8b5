// DbLabel: the field's text as the label's text.
#include "app/models/db_label_qt.h"

#include "kxlib/ui/qt_text_qt.h"

namespace station {

DbLabel::DbLabel(QWidget* parent) : QLabel(parent) {
  link_.ReadOnly = true;
  link_.OnRefresh = [this] { ShowField(); };
}

void DbLabel::SetDataSource(ds::TDataSource* source) {
  link_.SetDataSource(source);
  ShowField();
}

void DbLabel::SetDataField(std::string name) {
  link_.FieldName = std::move(name);
  ShowField();
}

void DbLabel::ShowField() { setText(kx::ToQ(link_.ShownText())); }

}  // namespace station
