// The controls both frames build alike, and the handler guard.
#include "app/widgets/frame_parts_qt.h"

#include <QPushButton>
#include <exception>

#include "app/models/db_label_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/qt/standard_error_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

DbLineEdit* MakeHeadEdit(const char* name, const char* field, ds::TDataSource* source, QWidget* parent) {
  auto* edit = new DbLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  return edit;
}

DbLabel* MakeFrameDbLabel(const char* name, const char* field, ds::TDataSource* source, QWidget* parent) {
  auto* label = new DbLabel(parent);
  label->setObjectName(QLatin1String(name));
  label->SetDataSource(source);
  label->SetDataField(field);
  return label;
}

QPushButton* MakeFrameButton(const char* name, const std::string& cp1252, QWidget* parent) {
  auto* button = new QPushButton(kx::ToQ(cp1252), parent);
  button->setObjectName(QLatin1String(name));
  button->setAutoDefault(false);
  button->setFocusPolicy(Qt::TabFocus);
  return button;
}

QPushButton* MakeGlyphButton(const char* name, QStyle::StandardPixmap glyph, const std::string& hint,
                             QWidget* parent) {
  QPushButton* button = MakeFrameButton(name, std::string(), parent);
  button->setIcon(parent->style()->standardIcon(glyph));
  button->setToolTip(kx::ToQ(hint));
  return button;
}

void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowStandardError(error.what());
  }
}

}  // namespace station
