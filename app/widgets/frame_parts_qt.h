// Controls the test frame and the results frame build alike: the read-only
// head edits on the order, data-aware labels, buttons that never take the
// default, glyph buttons without caption, and the guard every handler runs
// under. Kept apart so the two frames stay about their own layout.
#pragma once

#include <QStyle>
#include <functional>
#include <string>

class QPushButton;
class QWidget;

namespace ds {
class TDataSource;
}

namespace station {

class DbLabel;
class DbLineEdit;

// A read-only edit of field on source, not focusable, named name.
DbLineEdit* MakeHeadEdit(const char* name, const char* field, ds::TDataSource* source, QWidget* parent);
// A label showing field on source, named name.
DbLabel* MakeFrameDbLabel(const char* name, const char* field, ds::TDataSource* source, QWidget* parent);
// A button with a Windows-1252 caption, named name, focused by Tab only.
QPushButton* MakeFrameButton(const char* name, const std::string& cp1252, QWidget* parent);
// A glyph button without caption, its hint a Windows-1252 tool tip.
QPushButton* MakeGlyphButton(const char* name, QStyle::StandardPixmap glyph, const std::string& hint,
                             QWidget* parent);

// Runs a frame's handler; an exception goes to the standard error box.
void RunGuarded(const std::function<void()>& handler);

}  // namespace station
