// The controls both frames build alike, and the handler guard.
#include "app/widgets/frame_parts_qt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QPushButton>
#include <QVBoxLayout>
#include <algorithm>
#include <exception>
#include <utility>

#include "app/models/db_label_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/qt/standard_error_qt.h"
#include "app/widgets/measuring_dialog_parts_qt.h"
#include "kxlib/ui/qt_text_qt.h"

namespace station {

// Builds the head panel, labels, edits and buttons that the two frames have in common, and
// supplies the wrapper their handlers run in. TOrderHead works in two stages that share
// RegelungRows: the constructor fills the order's edits and the regulation group, and Finish then
// fits the group and the button column to the height reached. Finish therefore has to come after
// the last row is added. The data-aware controls are bound to a data source and a field name as
// they are made.
DbLineEdit* MakeHeadEdit(const char* name, const char* field, ds::TDataSource* source, QWidget* parent) {
  auto* edit = new DbLineEdit(parent);
  edit->setObjectName(QLatin1String(name));
  edit->setReadOnly(true);
  edit->setFocusPolicy(Qt::NoFocus);
  edit->SetDataSource(source);
  edit->SetDataField(field);
  return edit;
}

// Each initialiser uses the ones before it, so the header must keep declaring Panel, Grid,
// Regelung and RegelungGrid in this order.
TOrderHead::TOrderHead(ds::TDataSource* auftraege, QWidget* parent)
    : Panel(new QWidget(parent)), Grid(new QGridLayout(Panel)), Regelung(new QGroupBox(QStringLiteral("Regelungsparameter"), Panel)),
      RegelungGrid(new QGridLayout(Regelung)), RegelungRows(0) {
  Panel->setObjectName(QStringLiteral("Panel1"));
  EditAuftragsnr = MakeHeadEdit("EditAuftragsnr", "Auftragsnr", auftraege, Panel);
  EditAuftragSuffix = MakeHeadEdit("EditAuftragSuffix", "AuftragSuffix", auftraege, Panel);
  EditObject = MakeHeadEdit("EditObject", "Object", auftraege, Panel);
  EditLos = MakeHeadEdit("EditLos", "Los", auftraege, Panel);
  const std::pair<const char*, DbLineEdit*> headRows[] = {
      {"Auftragsnr", EditAuftragsnr}, {"Suffix", EditAuftragSuffix}, {"Objekt", EditObject}, {"Los", EditLos}};
  int row = 0;
  for (const auto& [caption, edit] : headRows) {
    Grid->addWidget(MakeMeasuringLabel(caption, Panel), row, 0);
    Grid->addWidget(edit, row, 1);
    ++row;
  }
  Regelung->setObjectName(QStringLiteral("GroupRegelung"));
  EditStartwert = MakeHeadEdit("EditStartwert", "Startwert", auftraege, Regelung);
  EditSchrittweite = MakeHeadEdit("EditSchrittweite", "Schrittweite", auftraege, Regelung);
  EditRegelungText = MakeHeadEdit("EditRegelungText", "RegelungText", auftraege, Regelung);
  const std::pair<const char*, DbLineEdit*> regelungRows[] = {
      {"Startwert", EditStartwert}, {"Schrittweite", EditSchrittweite}, {"Regelung", EditRegelungText}};
  for (const auto& [caption, edit] : regelungRows) {
    RegelungGrid->addWidget(MakeMeasuringLabel(caption, Regelung), RegelungRows, 0);
    RegelungGrid->addWidget(edit, RegelungRows, 1, 1, 3);
    // Counted in the member because it must outlive the constructor: it stands at 3 after the
    // loop, so a frame's first own row goes to row 3. A frame that adds rows has to count them
    // here too, since Finish reads the height from it.
    ++RegelungRows;
  }
}

void TOrderHead::Finish(std::initializer_list<QPushButton*> glyphs) {
  // The group sits beside the order's rows and must span the taller side: four order rows against
  // three group rows give 4, and two rows added by a frame give 5.
  const int rows = std::max(Grid->rowCount(), RegelungRows);
  Grid->addWidget(Regelung, 0, 2, rows, 1);
  auto* column = new QVBoxLayout;
  for (QPushButton* button : glyphs) column->addWidget(button);
  column->addStretch(1);
  // The column layout has no parent until this call; being added to Grid also brings its buttons
  // under Panel.
  Grid->addLayout(column, 0, 3, rows, 1);
  // The order's edits and the group share spare width equally, while captions and glyph buttons
  // keep their own.
  Grid->setColumnStretch(1, 1);
  Grid->setColumnStretch(2, 1);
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
  // parent must not be null here, because its style supplies the icon.
  QPushButton* button = MakeFrameButton(name, std::string(), parent);
  button->setIcon(parent->style()->standardIcon(glyph));
  button->setToolTip(kx::ToQ(hint));
  return button;
}

// Exceptions must not travel through Qt's event delivery, so they end here. Only std::exception
// and its descendants are caught, and what the handler did before the throw stays done.
void RunGuarded(const std::function<void()>& handler) {
  try {
    handler();
  } catch (const std::exception& error) {
    ShowStandardError(error.what());
  }
}

}  // namespace station
