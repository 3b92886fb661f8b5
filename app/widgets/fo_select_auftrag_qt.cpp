// The order list: its form, the two-way link between the tree's current row
// and the order table's cursor, and the handlers. The header view forgets
// hidden and moved sections whenever the grouping model resets (any change
// of rows), so the dialog keeps the shown fields itself and lays the
// columns out again after each reset.
#include "app/widgets/fo_select_auftrag_qt.h"

#include <QActionGroup>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QMenu>
#include <QPushButton>
#include <QScreen>
#include <QTreeView>
#include <QVBoxLayout>
#include <algorithm>
#include <array>

#include "app/core/kxdm.h"
#include "app/core/order_removal.h"
#include "app/models/dataset_table_model_qt.h"
#include "app/models/grouping_proxy_qt.h"
#include "dataset/data_link.h"
#include "dataset/dataset.h"

namespace station {

namespace {

// The columns shown at first, left to right.
constexpr std::array<const char*, 15> kSelectShownFields = {
    "Auftragsnr", "AuftragSuffix", "Startzeit", "Object", "Verantwortlich", "RegelungText", "Xq",  "S",
    "DeltaXq",    "Deltas",        "Mue",       "Sigma",  "TTest",          "FTest",        "BewertetNach"};

// This field is not among the shown fields, so ApplyColumns hides its column while its values
// still form the group rows. It is only the first grouping: the header menu can set another column
// or none.
constexpr const char* kSelectGroupField = "Abgeschlossen";

}  // namespace

// Builds the list from the inside out: the table model feeds the grouping model, and the tree
// shows the latter. The signals are connected before the data source is set and FormCreate runs,
// so the resets these cause already reach AfterReset.
TFoSelectAuftrag::TFoSelectAuftrag(QWidget* parent)
    : QDialog(parent),
      Auftraege(new QTreeView(this)),
      Fusszeile(new QLabel(this)),
      Spaltenmenue(new QMenu(this)),
      OkBtn(new QPushButton(QStringLiteral("OK"), this)),
      BitBtn2(new QPushButton(QStringLiteral("Abbrechen"), this)),
      deletebtn(new QPushButton(QString::fromUtf8("Auftrag l\xC3\xB6schen"), this)),
      archivbtn(new QPushButton(QStringLiteral("Auftrag archivieren"), this)),
      model_(new DatasetTableModel(this)),
      proxy_(new GroupingProxyModel(this)) {
  setObjectName(QStringLiteral("FoSelectAuftrag"));
  setWindowTitle(QStringLiteral("FoSelectAuftrag"));
  resize(1000, 560);

  Auftraege->setObjectName(QStringLiteral("Auftraege"));
  Fusszeile->setObjectName(QStringLiteral("Fusszeile"));
  Spaltenmenue->setObjectName(QStringLiteral("Spaltenmenue"));
  OkBtn->setObjectName(QStringLiteral("OkBtn"));
  BitBtn2->setObjectName(QStringLiteral("BitBtn2"));
  deletebtn->setObjectName(QStringLiteral("deletebtn"));
  archivbtn->setObjectName(QStringLiteral("archivbtn"));
  OkBtn->setDefault(true);

  proxy_->SetSourceModel(model_);
  Auftraege->setModel(proxy_);
  Auftraege->setEditTriggers(QAbstractItemView::NoEditTriggers);
  Auftraege->setSelectionBehavior(QAbstractItemView::SelectRows);
  Auftraege->setSelectionMode(QAbstractItemView::SingleSelection);
  Auftraege->setAllColumnsShowFocus(true);
  Auftraege->setUniformRowHeights(true);
  Auftraege->setAlternatingRowColors(true);
  QPalette palette = Auftraege->palette();
  palette.setColor(QPalette::AlternateBase, QColor(0, 255, 255));  // aqua
  Auftraege->setPalette(palette);
  Auftraege->header()->setSectionsMovable(true);
  Auftraege->header()->setContextMenuPolicy(Qt::CustomContextMenu);
  // Keys typed in the tree or on a button pass through eventFilter before the widget itself sees
  // them.
  Auftraege->installEventFilter(this);
  for (QPushButton* button : {OkBtn, BitBtn2, deletebtn, archivbtn}) button->installEventFilter(this);

  auto* buttons = new QHBoxLayout;
  buttons->addWidget(deletebtn);
  buttons->addWidget(archivbtn);
  buttons->addStretch(1);
  buttons->addWidget(OkBtn);
  buttons->addWidget(BitBtn2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(Auftraege, 1);
  layout->addWidget(Fusszeile);
  layout->addLayout(buttons);

  connect(OkBtn, &QPushButton::clicked, this, &QDialog::accept);
  connect(BitBtn2, &QPushButton::clicked, this, &QDialog::reject);
  connect(deletebtn, &QPushButton::clicked, this, &TFoSelectAuftrag::deletebtnClick);
  connect(archivbtn, &QPushButton::clicked, this, &TFoSelectAuftrag::archivbtnClick);
  connect(Auftraege, &QTreeView::doubleClicked, this, [this](const QModelIndex& index) {
    if (proxy_->MapToSource(index).isValid()) AuftraegeDblClick();  // a group row only opens or closes
  });
  // setModel gives the tree a new selection model, so this connection has to come after it; made
  // earlier, it would hang on a selection model no longer used.
  connect(Auftraege->selectionModel(), &QItemSelectionModel::currentChanged, this,
          [this](const QModelIndex& current) { ViewCurrentChanged(current); });
  connect(model_, &DatasetTableModel::CurrentRowChanged, this, &TFoSelectAuftrag::ShowCurrentRow);
  connect(proxy_, &QAbstractItemModel::modelReset, this, &TFoSelectAuftrag::AfterReset);
  // The header reports moves made by ApplyColumns as well as by the user; RememberColumns tells
  // them apart by applying_.
  connect(Auftraege->header(), &QHeaderView::sectionMoved, this, [this] { RememberColumns(); });
  connect(Auftraege->header(), &QHeaderView::customContextMenuRequested, this,
          [this](const QPoint& at) { Spaltenmenue->popup(Auftraege->header()->mapToGlobal(at)); });
  connect(Spaltenmenue, &QMenu::aboutToShow, this, &TFoSelectAuftrag::FillSpaltenmenue);

  if (Tkxdm* module = kxdm()) model_->SetDataSource(&module->dsAuftraege);
  FormCreate();
}

TFoSelectAuftrag::~TFoSelectAuftrag() = default;

// The field list is filled before the grouping is set, because the reset runs ApplyColumns, which
// hides every column not listed. The call of AfterReset at the end lays the columns out even if
// setting the group column causes no reset.
void TFoSelectAuftrag::FormCreate() {
  firstActivation_ = true;
  shown_.assign(kSelectShownFields.begin(), kSelectShownFields.end());
  proxy_->SetGroupColumn(model_->ColumnOf(kSelectGroupField));  // resets: the columns are laid out
  AfterReset();
}

// Centres the dialog at its first show only, so a later show leaves it where the user moved it.
// Example: 1000 x 560 on a free area of 1920 x 1040 at the origin gives (959, 519) - (499, 279),
// so the corner goes to (460, 240).
void TFoSelectAuftrag::showEvent(QShowEvent* event) {
  QDialog::showEvent(event);
  if (!centred_) {
    centred_ = true;
    if (QScreen* screen = this->screen()) move(screen->availableGeometry().center() - rect().center());
  }
  FormActivate();
}

void TFoSelectAuftrag::FormActivate() {
  if (!firstActivation_) return;
  // Cleared before the table moves, since AfterReset expands the groups only once this flag is
  // down.
  firstActivation_ = false;
  Auftraege->setFocus();
  if (ds::TDataSource* source = model_->DataSource(); source != nullptr && source->DataSet() != nullptr) {
    ds::TDataSet& orders = *source->DataSet();
    if (orders.Active()) orders.First();
  }
  Auftraege->expandAll();
  FitColumns();
  // Called directly, so that the row is selected even if First() found the table already on its
  // first record.
  ShowCurrentRow(model_->CurrentRow());
}

// True swallows the key, false passes it on. An arrow pressed while a button has the focus
// therefore only moves the focus; the next one, now in the tree, moves the row.
bool TFoSelectAuftrag::AuftraegeKeyDown(QKeyEvent* event) {
  switch (event->key()) {
    case Qt::Key_Return:
    case Qt::Key_Enter:
      OkBtn->click();
      return true;
    case Qt::Key_Up:
    case Qt::Key_Down:
      if (focusWidget() == Auftraege) return false;  // the list moves
      Auftraege->setFocus();
      return true;
    default:
      return false;
  }
}

// Goes through the button as Enter does, so both ways of choosing an order end in the same accept.
void TFoSelectAuftrag::AuftraegeDblClick() { OkBtn->click(); }

// Works on the table's current record, not on the tree's selection; ViewCurrentChanged has moved
// the table there. The list is not touched here: it follows through the model's reset.
void TFoSelectAuftrag::deletebtnClick() {
  if (Tkxdm* module = kxdm()) AuftragLoeschen(module->Auftraege, module->Messwerte);
}

void TFoSelectAuftrag::archivbtnClick() {
  if (Tkxdm* module = kxdm())
    AuftragArchivieren(module->Auftraege, module->Messwerte, module->ArchivAuftraege, module->Archivmesswerte);
}

bool TFoSelectAuftrag::eventFilter(QObject* watched, QEvent* event) {
  if (event->type() == QEvent::KeyPress) {
    auto* key = static_cast<QKeyEvent*>(event);
    // Enter on a button presses that button; only the arrows lead back to the list.
    const bool arrow = key->key() == Qt::Key_Up || key->key() == Qt::Key_Down;
    // In the tree every key is offered to AuftraegeKeyDown, on a button only the arrows. Enter on
    // deletebtn thus falls through to the button, where otherwise it would click OkBtn and close
    // the dialog.
    if ((watched == Auftraege || arrow) && AuftraegeKeyDown(key)) return true;
  }
  return QDialog::eventFilter(watched, event);
}

void TFoSelectAuftrag::ApplyColumns() {
  // moveSection emits sectionMoved, which leads to RememberColumns. Without this flag that would
  // clear and refill shown_ while the loop below is still walking over it.
  applying_ = true;
  QHeaderView* header = Auftraege->header();
  for (int column = 0; column < model_->columnCount(); ++column) {
    const bool shown = std::any_of(shown_.begin(), shown_.end(), [&](const std::string& name) {
      return model_->ColumnOf(name) == column;
    });
    Auftraege->setColumnHidden(column, !shown);
  }
  int place = 0;
  for (const std::string& name : shown_) {
    const int column = model_->ColumnOf(name);
    // A field the table lacks is skipped without using up a place, so the shown columns stay
    // without gaps.
    if (column < 0) continue;
    // Each field goes to the next place from the left, so those already placed stay put and the
    // hidden columns gather at the right. Example: A at place 2 and B at 0 are wanted as A, B;
    // moving A to 0 pushes B to 1, where it belongs.
    header->moveSection(header->visualIndex(column), place++);
  }
  applying_ = false;
}

// Group rows span the whole width, order rows do not. Without grouping the top rows are orders,
// GroupIndex is invalid for them and the span is switched off. Needed after each reset and each
// change of columns.
void TFoSelectAuftrag::FitColumns() {
  for (int group = 0; group < proxy_->rowCount(); ++group)
    Auftraege->setFirstColumnSpanned(group, QModelIndex(), proxy_->GroupIndex(group).isValid());
  Auftraege->header()->resizeSections(QHeaderView::ResizeToContents);
}

// Takes the new order from the header after the user has dragged a column. Hidden columns are left
// out, so they keep no place of their own.
void TFoSelectAuftrag::RememberColumns() {
  if (applying_) return;
  QHeaderView* header = Auftraege->header();
  shown_.clear();
  for (int place = 0; place < header->count(); ++place) {
    const int column = header->logicalIndex(place);
    if (!header->isSectionHidden(column)) shown_.push_back(model_->FieldName(column));
  }
}

// The field is removed first and then appended, so it never stands in the list twice and a column
// shown again comes last. Example: A, B, C without B is A, C; with B again it is A, C, B.
void TFoSelectAuftrag::ShowColumn(const std::string& field, bool show) {
  const int column = model_->ColumnOf(field);
  auto same = [&](const std::string& name) { return model_->ColumnOf(name) == column; };
  shown_.erase(std::remove_if(shown_.begin(), shown_.end(), same), shown_.end());
  if (show) shown_.push_back(field);
  ApplyColumns();
  FitColumns();
}

void TFoSelectAuftrag::ShowCurrentRow(int sourceRow) {
  const QModelIndex index = proxy_->MapFromSource(model_->index(sourceRow, 0));
  // Selecting the row fires currentChanged; the flag keeps ViewCurrentChanged from sending the
  // same row back to the table.
  syncing_ = true;
  if (index.isValid()) {
    Auftraege->selectionModel()->setCurrentIndex(index,
                                                 QItemSelectionModel::ClearAndSelect | QItemSelectionModel::Rows);
    Auftraege->scrollTo(index);
  } else {
    Auftraege->selectionModel()->clear();
  }
  syncing_ = false;
}

// The way from the tree to the table. A group row has no source row, so the table then stays on
// the record it had.
void TFoSelectAuftrag::ViewCurrentChanged(const QModelIndex& current) {
  if (syncing_) return;
  const QModelIndex source = proxy_->MapToSource(current);
  if (source.isValid()) model_->SetCurrentRow(source.row());
}

// A reset drops the header layout, the expanded state and the current row, so all are rebuilt
// here, the columns before their widths. Groups the user had closed open again. Before the first
// activation the expanding is left to FormActivate.
void TFoSelectAuftrag::AfterReset() {
  ApplyColumns();
  if (!firstActivation_) Auftraege->expandAll();
  FitColumns();
  ShowCurrentRow(model_->CurrentRow());
  UpdateFooter();
}

void TFoSelectAuftrag::FillSpaltenmenue() {
  Spaltenmenue->clear();
  // clear() deletes the menu's own actions but not the submenu, which is a child widget; without
  // this line one more would remain after each opening.
  for (QMenu* old : Spaltenmenue->findChildren<QMenu*>(Qt::FindDirectChildrenOnly)) delete old;
  int shownCount = 0;
  for (int column = 0; column < model_->columnCount(); ++column)
    if (!Auftraege->isColumnHidden(column)) ++shownCount;
  for (int column = 0; column < model_->columnCount(); ++column) {
    const std::string field = model_->FieldName(column);
    QAction* action = Spaltenmenue->addAction(model_->headerData(column, Qt::Horizontal).toString());
    action->setCheckable(true);
    action->setChecked(!Auftraege->isColumnHidden(column));
    action->setEnabled(!action->isChecked() || shownCount > 1);  // one column always stays
    // Connected after setChecked, so filling the menu does not itself call ShowColumn.
    connect(action, &QAction::toggled, this, [this, field](bool on) { ShowColumn(field, on); });
  }
  Spaltenmenue->addSeparator();
  QMenu* grouping = Spaltenmenue->addMenu(QStringLiteral("Gruppieren nach"));
  grouping->setObjectName(QStringLiteral("Gruppierung"));
  auto* choices = new QActionGroup(grouping);
  auto addChoice = [&](const QString& text, int column) {
    QAction* action = grouping->addAction(text);
    action->setCheckable(true);
    action->setChecked(proxy_->GroupColumn() == column);
    choices->addAction(action);
    // triggered fires only on the user's choice. toggled would also fire for the entry that the
    // exclusive group unchecks, and so set the old grouping again.
    connect(action, &QAction::triggered, this, [this, column] { proxy_->SetGroupColumn(column); });
  };
  addChoice(QStringLiteral("(keine Gruppierung)"), -1);
  for (int column = 0; column < model_->columnCount(); ++column)
    addChoice(model_->headerData(column, Qt::Horizontal).toString(), column);
}

// Counts the rows of the table model, since the grouping model's top rows are the groups: 12
// orders in 2 groups give 12, not 2.
void TFoSelectAuftrag::UpdateFooter() {
  Fusszeile->setText(QStringLiteral("Anzahl: %1").arg(model_->rowCount()));
}

// The refresh comes before the dialog is built, so the list starts from fresh rows. The dialog
// moves the table's own cursor and does not put it back, so after false the current record may
// differ from the one before the call.
bool AuftragAuswaehlen(QWidget* parent) {
  if (Tkxdm* module = kxdm(); module != nullptr && module->Auftraege.Active()) module->Auftraege.Refresh();
  TFoSelectAuftrag dialog(parent);
  return dialog.exec() == QDialog::Accepted;
}

}  // namespace station
