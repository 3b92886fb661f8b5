// Controls the test frame and the results frame build alike: the head
// panel with its read-only edits on the order, data-aware labels, buttons that never take the
// default, glyph buttons without caption, and the guard every handler runs
// under. Kept apart so the two frames stay about their own layout.
#pragma once

#include <QStyle>
#include <functional>
#include <initializer_list>
#include <string>

class QGridLayout;
class QGroupBox;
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

// The head panel both frames open with ("Panel1"): the order's four edits,
// the group "Regelungsparameter" with start, step and regulation, and a
// column of glyph buttons. A frame adds its own rows to the group between
// construction and Finish.
struct TOrderHead {
  // Builds the panel on `auftraege` as a child of `parent`.
  TOrderHead(ds::TDataSource* auftraege, QWidget* parent);
  // Places the group and the glyph buttons beside the order's edits.
  void Finish(std::initializer_list<QPushButton*> glyphs);

  QWidget* Panel;              // "Panel1"
  QGridLayout* Grid;           // the panel's layout
  QGroupBox* Regelung;         // "GroupRegelung"
  QGridLayout* RegelungGrid;   // caption in column 0, edits from column 1 (three columns wide)
  int RegelungRows;            // the group's rows so far
  DbLineEdit* EditAuftragsnr;
  DbLineEdit* EditAuftragSuffix;
  DbLineEdit* EditObject;
  DbLineEdit* EditLos;
  DbLineEdit* EditStartwert;
  DbLineEdit* EditSchrittweite;
  DbLineEdit* EditRegelungText;
};

// Runs a frame's handler; an exception goes to the standard error box.
void RunGuarded(const std::function<void()>& handler);

}  // namespace station
