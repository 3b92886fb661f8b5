// DbLabel: the field's text, or its number in the label's format, as the label's text.
#include "app/models/db_label_qt.h"

#include <utility>

#include "dataset/field.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/float_format.h"
#include "rtl/rtl_state.h"

namespace station {

DbLabel::DbLabel(QWidget* parent) : QLabel(parent) {
  // Set before any source is attached; a label only displays.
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

void DbLabel::SetDisplayFormat(std::string format) {
  format_ = std::move(format);
  ShowField();
}

void DbLabel::ShowField() {
  const ds::TField* field = link_.Field();
  // A null field or an empty format takes the plain path below, so null is never formatted as the
  // number 0.
  if (!format_.empty() && field != nullptr && !field->IsNull()) {
    // Only the numeric types listed use the label's format; text, dates and the rest show the
    // link's text.
    switch (field->DataType()) {
      case ds::ftSmallint:
      case ds::ftInteger:
      case ds::ftWord:
      case ds::ftFloat:
      case ds::ftCurrency:
      case ds::ftLargeint:
        // With format "0.00" and a point as decimal separator, 2.5 shows as 2.50.
        setText(kx::ToQ(rtl::FormatFloat(format_, field->AsFloat(), rtl::GlobalFormatSettings())));
        return;
      default:
        break;
    }
  }
  setText(kx::ToQ(link_.ShownText()));
}

}  // namespace station
