// The designer window: tool bar, structure tree, canvas, property and data
// panels, and the file commands over the report's template.
#include "report/ui/report_designer_qt.h"

#include <QAction>
#include <QFileDialog>
#include <QGraphicsScene>
#include <QGraphicsSimpleTextItem>
#include <QHeaderView>
#include <QInputDialog>
#include <QMenu>
#include <QMessageBox>
#include <QMimeData>
#include <QSplitter>
#include <QTableWidget>
#include <QTimer>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>
#include <QTreeWidgetItemIterator>
#include <QVBoxLayout>
#include <cmath>
#include <filesystem>

#include "dataset/dataset.h"
#include "dataset/field.h"
#include "dataset/field_defs.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "report/ui/designer_canvas_qt.h"
#include "report/ui/designer_properties_qt.h"
#include "report/ui/page_setup_dialog_qt.h"
#include "report/ui/report_preview_qt.h"
#include "report/ui/report_text_qt.h"
#include "report/ui/window_state_qt.h"
#include "rtl/strutils.h"

namespace report {
namespace {

// Edits the report's template in place through a canvas, a structure tree and a property table
// that share one selection: selBand_ and selObject_, indexes into the template's vectors, with -1
// for none. An edit changes the template first, then the selection, then marks the report modified
// and redraws the views from the template. Clicks come back through OnSceneSelection or Select,
// which bring the other views into line. While filling_ is set, signals caused by the designer's
// own redrawing are ignored. New, the open button and closing ask MayDiscard before changes are
// dropped.
constexpr double kBandGapMm = 6;  // room for a band's caption above it
constexpr int kRoleInsert = Qt::UserRole;       // data panel: the text a double click inserts
constexpr int kRoleDataset = Qt::UserRole + 1;  // data panel: a field's dataset
constexpr int kRoleField = Qt::UserRole + 2;    // data panel: a field's name
// Has the same number as kRoleInsert. The two do not clash because they are set on items of
// different trees.
constexpr int kRoleBand = Qt::UserRole;         // structure tree
constexpr int kRoleObject = Qt::UserRole + 1;

// The data panel: fields drag out as "<dataset>\n<field>".
class DataTree : public QTreeWidget {
 public:
  using QTreeWidget::QTreeWidget;

 protected:
  // Only the first item counts. Headings and variables carry no field name, so they yield nullptr
  // and Qt starts no drag. The caller owns the returned object.
  QMimeData* mimeData(const QList<QTreeWidgetItem*>& items) const override {
    if (items.isEmpty() || items.front()->data(0, kRoleField).toString().isEmpty()) return nullptr;
    auto* mime = new QMimeData;
    const QString text = items.front()->data(0, kRoleDataset).toString() + QLatin1Char('\n') +
                         items.front()->data(0, kRoleField).toString();
    mime->setData(QLatin1String(CanvasView::FieldMimeType()), text.toUtf8());
    return mime;
  }
};

// The size an object is drawn with on the canvas (a flat line still shows).
QSizeF DisplaySizeMm(const ReportObject& o) {
  // A line of 30 x 0 is drawn as 30 x 0.5, and a negative size by its magnitude. OnItemMoved
  // compares with this same result to tell a move from a resize, so drawing and comparison must
  // use one rule.
  return {std::max(std::abs(o.Width), 0.5), std::max(std::abs(o.Height), 0.5)};
}

QString Caption(const ReportObject& o) {
  switch (o.Kind) {
    case ObjectKind::Memo:
      return ToQ(o.Text);
    case ObjectKind::Picture:
      return ToQ(o.FileName);
    case ObjectKind::Chart:
      return ToQ(o.Title);
    default:
      return {};
  }
}

double DefaultBandHeight(BandKind kind) {
  switch (kind) {
    case BandKind::MasterData:
    case BandKind::DetailData:
      return 5;
    case BandKind::PageHeader:
    case BandKind::PageFooter:
      return 8;
    default:
      return 10;
  }
}

}  // namespace

// BuildWindow comes first because the fill methods write into the widgets it creates. The size
// read here is the one done() stored under the same keys, or 1000 x 700 if there is none.
ReportDesigner::ReportDesigner(Report& report, QWidget* parent)
    : QDialog(parent), report_(report), scene_(new QGraphicsScene(this)) {
  setObjectName(QStringLiteral("ReportDesigner"));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);
  BuildWindow();
  WindowState state(report_);
  resize(state.ReadInt("Designer", "Width", 1000), state.ReadInt("Designer", "Height", 700));
  Rebuild();
  FillStructure();
  FillProperties();
  FillData();
  UpdateTitle();
}

ReportDesigner::~ReportDesigner() {
  // The scene goes with the window's children, after this object: its last
  // selection change must not reach the designer any more.
  disconnect(scene_, nullptr, this, nullptr);
}

// Creates and connects the widgets but puts no template content in them. The handlers look at the
// report when they are triggered, so they follow a template or dataset list that changes later.
void ReportDesigner::BuildWindow() {
  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("DesignerToolBar"));
  layout->addWidget(bar);
  auto add = [bar](const char* name, const QString& text) {
    QAction* a = bar->addAction(text);
    a->setObjectName(QLatin1String(name));
    return a;
  };
  connect(add("NewButton", QStringLiteral("Neu")), &QAction::triggered, this, &ReportDesigner::NewReport);
  // The literal is split because a hex escape takes in every hex digit after it, and the two
  // letters f would be read as part of the number.
  connect(add("OpenButton", ToQ("\xD6" "ffnen")), &QAction::triggered, this, [this] {
    // Asked here because OpenFile itself loads without asking.
    if (!MayDiscard()) return;
    const QString name = QFileDialog::getOpenFileName(this, ToQ("\xD6" "ffnen"), ToQ(report_.DesignerFolder), QStringLiteral("Berichte (*.fr3)"));
    if (!name.isEmpty()) OpenFile(FromQ(name));
  });
  connect(add("SaveButton", QStringLiteral("Speichern")), &QAction::triggered, this, &ReportDesigner::Save);
  connect(add("SaveAsButton", QStringLiteral("Speichern unter")), &QAction::triggered, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"), ToQ(report_.DesignerFolder), QStringLiteral("Berichte (*.fr3)"));
    if (!name.isEmpty()) SaveAs(FromQ(name));
  });
  connect(add("PreviewButton", QStringLiteral("Vorschau")), &QAction::triggered, this, &ReportDesigner::PreviewReport);
  // accept ends in done(), which asks about unsaved changes, so this button needs no question of
  // its own.
  connect(add("CloseButton", ToQ("Schlie\xDF" "en")), &QAction::triggered, this, &QDialog::accept);
  bar->addSeparator();

  auto* bandMenu = new QMenu(this);
  for (BandKind kind : {BandKind::ReportTitle, BandKind::PageHeader, BandKind::MasterData, BandKind::DetailData,
                        BandKind::Footer, BandKind::Summary, BandKind::PageFooter}) {
    // kind is captured by value, since the loop variable is gone by the time the menu is used.
    connect(bandMenu->addAction(ToQ(BandKindName(kind))), &QAction::triggered, this, [this, kind] {
      std::string dataset;
      if (kind == BandKind::MasterData || kind == BandKind::DetailData) {
        QStringList names;
        for (const ReportDataSet* d : report_.DataSets()) names << ToQ(d->UserName);
        bool ok = false;
        // The list is editable, so a dataset name that is not registered can be typed as well.
        // Cancel leaves ok false and no band is added.
        const QString name = QInputDialog::getItem(this, QStringLiteral("Datenmenge"), QStringLiteral("Datenmenge"), names, 0, true, &ok);
        if (!ok) return;
        dataset = FromQ(name);
      }
      AddBand(kind, dataset);
    });
  }
  auto* bandButton = new QToolButton(bar);
  bandButton->setObjectName(QStringLiteral("AddBandButton"));
  bandButton->setText(QStringLiteral("Band"));
  bandButton->setMenu(bandMenu);
  bandButton->setPopupMode(QToolButton::InstantPopup);
  bar->addWidget(bandButton);
  const std::pair<const char*, ObjectKind> objects[] = {{"AddMemoButton", ObjectKind::Memo},
                                                        {"AddLineButton", ObjectKind::Line},
                                                        {"AddRectButton", ObjectKind::Rect},
                                                        {"AddPictureButton", ObjectKind::Picture},
                                                        {"AddChartButton", ObjectKind::Chart}};
  // Runs parallel to objects: entry i is the caption of objects[i], so a new kind needs an entry
  // at the same place in both arrays.
  const QString objectTexts[] = {QStringLiteral("Text"), QStringLiteral("Linie"), QStringLiteral("Rechteck"), QStringLiteral("Bild"), QStringLiteral("Diagramm")};
  for (std::size_t i = 0; i < std::size(objects); ++i) {
    const ObjectKind kind = objects[i].second;
    connect(add(objects[i].first, objectTexts[i]), &QAction::triggered, this, [this, kind] {
      if (report_.Template().Bands.empty()) return;
      // Without a selected band the object goes to the first one, at its top left corner.
      AddObject(selBand_ >= 0 ? selBand_ : 0, kind, 0, 0);
    });
  }
  connect(add("DeleteButton", ToQ("L\xF6schen")), &QAction::triggered, this, &ReportDesigner::DeleteSelected);
  bar->addSeparator();
  connect(add("PageSetupButton", QStringLiteral("Seite einrichten")), &QAction::triggered, this, &ReportDesigner::PageSetup);

  auto* split = new QSplitter(this);
  layout->addWidget(split, 1);
  structure_ = new QTreeWidget(split);
  structure_->setObjectName(QStringLiteral("StructureTree"));
  structure_->setHeaderHidden(true);
  view_ = new CanvasView(scene_, split);
  view_->setObjectName(QStringLiteral("Canvas"));
  view_->OnDropField = [this](const QString& ds, const QString& field, QPointF pos) { DropField(ds, field, pos); };
  auto* side = new QSplitter(Qt::Vertical, split);
  properties_ = new QTableWidget(0, 2, side);
  properties_->setObjectName(QStringLiteral("Properties"));
  properties_->setHorizontalHeaderLabels({QStringLiteral("Eigenschaft"), QStringLiteral("Wert")});
  properties_->verticalHeader()->hide();
  properties_->horizontalHeader()->setStretchLastSection(true);
  data_ = new DataTree(side);
  data_->setObjectName(QStringLiteral("DataTree"));
  data_->setHeaderHidden(true);
  data_->setDragEnabled(true);
  data_->setDragDropMode(QAbstractItemView::DragOnly);
  // Index 1 is the canvas, the second child created in split. It takes the extra width when the
  // window grows.
  split->setStretchFactor(1, 1);

  connect(scene_, &QGraphicsScene::selectionChanged, this, &ReportDesigner::OnSceneSelection);
  connect(structure_, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item) {
    // The page node has no band role, so a click on it leaves the selection as it is.
    const QVariant band = item->data(0, kRoleBand);
    if (band.isValid()) Select(band.toInt(), item->data(0, kRoleObject).toInt());
  });
  connect(properties_, &QTableWidget::itemChanged, this, [this](QTableWidgetItem* item) {
    // Filling the table raises this signal too, and only the value column holds something to set.
    if (filling_ || item->column() != 1) return;
    const QTableWidgetItem* name = properties_->item(item->row(), 0);
    if (name == nullptr) return;
    // Keeps SetProperty from refilling the table now, which would delete the very item whose
    // signal is being handled. The deferred refill also puts the old value back after a refused
    // input.
    editingTable_ = true;
    SetProperty(name->text(), item->text());
    editingTable_ = false;
    // The table is refilled after its own signal has returned.
    QTimer::singleShot(0, this, &ReportDesigner::FillProperties);
  });
  connect(data_, &QTreeWidget::itemDoubleClicked, this, [this](QTreeWidgetItem* item) {
    const QString text = item->data(0, kRoleInsert).toString();
    if (!text.isEmpty()) InsertIntoSelectedMemo(FromQ(text));
  });
}

void ReportDesigner::UpdateTitle() {
  const QString name = report_.FileName().empty() ? QStringLiteral("Neuer Bericht") : ToQ(report_.FileName());
  // Both arguments go into one arg call, so a file name that contains %2 is not taken for the
  // second placeholder.
  setWindowTitle(QStringLiteral("Berichtsdesigner - %1%2").arg(name, modified_ ? QStringLiteral(" *") : QString()));
}

void ReportDesigner::MarkModified() {
  modified_ = true;
  UpdateTitle();
}

void ReportDesigner::ShowError(const std::string& text) { QMessageBox::critical(this, windowTitle(), ToQ(text)); }

// ---- canvas, tree and panels ----

void ReportDesigner::Rebuild() {
  // clear and setSelected both raise selectionChanged. Without this flag OnSceneSelection would
  // set selBand_ and selObject_ to -1 before the loop below could use them to restore the
  // selection. clear also deletes every item, so no item pointer may be kept across a Rebuild.
  filling_ = true;
  scene_->clear();
  const ReportTemplate& tpl = report_.Template();
  // At least 1 mm, so margins wider than the paper still give a band that can be drawn.
  const double width = std::max(tpl.Page.PaperWidth - tpl.Page.LeftMargin - tpl.Page.RightMargin, 1.0);
  // y is the top of the next band in mm. Bands of 10 and 5 mm lie at 6 and 22, their captions 1 mm
  // into the gap above at 1 and 17, and the scene ends at 33.
  double y = kBandGapMm;
  for (std::size_t b = 0; b < tpl.Bands.size(); ++b) {
    const Band& band = tpl.Bands[b];
    auto* caption = scene_->addSimpleText(ToQ(band.Name + ": " + std::string(BandKindName(band.Kind)) +
                                              (band.Dataset.empty() ? "" : " (" + band.Dataset + ")")));
    caption->setPos(0, (y - kBandGapMm + 1) * kCanvasUnitsPerMm);
    // A band of height 0 is drawn 0.5 mm high so that it can be seen and clicked. The template
    // keeps its 0.
    auto* bandItem = new BandItem(static_cast<int>(b), width, std::max(band.Height, 0.5));
    bandItem->setPos(0, y * kCanvasUnitsPerMm);
    scene_->addItem(bandItem);
    for (std::size_t o = 0; o < band.Objects.size(); ++o) {
      const ReportObject& obj = band.Objects[o];
      const QSizeF size = DisplaySizeMm(obj);
      auto* item = new ObjectItem(static_cast<int>(b), static_cast<int>(o), size.width(), size.height(), Caption(obj),
                                  bandItem);
      // Left and Top are used without the band's y because they count from the band's corner. The
      // position is set before Changed is assigned, so placing the item is not reported as a move
      // by the user.
      item->setPos(obj.Left * kCanvasUnitsPerMm, obj.Top * kCanvasUnitsPerMm);
      item->Changed = [this](ObjectItem& it, QRectF mm) { OnItemMoved(it, mm); };
      item->Arm();
      if (static_cast<int>(b) == selBand_ && static_cast<int>(o) == selObject_) item->setSelected(true);
    }
    // The band itself is marked only when no object in it is selected.
    if (static_cast<int>(b) == selBand_ && selObject_ < 0) bandItem->setSelected(true);
    y += std::max(band.Height, 0.5) + kBandGapMm;
  }
  scene_->setSceneRect(0, 0, width * kCanvasUnitsPerMm, y * kCanvasUnitsPerMm);
  filling_ = false;
}

// Each node carries the indexes of what it shows, with object -1 for a band, the same coding as
// selBand_ and selObject_. Clearing loses the current item, so SyncStructure has to run at the
// end.
void ReportDesigner::FillStructure() {
  structure_->clear();
  auto* page = new QTreeWidgetItem(structure_, {QStringLiteral("Seite")});
  const ReportTemplate& tpl = report_.Template();
  for (std::size_t b = 0; b < tpl.Bands.size(); ++b) {
    const Band& band = tpl.Bands[b];
    auto* bandNode = new QTreeWidgetItem(page, {ToQ(band.Name + ": " + std::string(BandKindName(band.Kind)))});
    bandNode->setData(0, kRoleBand, static_cast<int>(b));
    bandNode->setData(0, kRoleObject, -1);
    for (std::size_t o = 0; o < band.Objects.size(); ++o) {
      auto* objNode = new QTreeWidgetItem(bandNode, {ToQ(band.Objects[o].Name)});
      objNode->setData(0, kRoleBand, static_cast<int>(b));
      objNode->setData(0, kRoleObject, static_cast<int>(o));
    }
  }
  structure_->expandAll();
  SyncStructure();
}

// Shows the selected object, or else the selected band. Without a valid selection rows stays empty
// and the table gets no rows.
void ReportDesigner::FillProperties() {
  filling_ = true;
  std::vector<PropertyRow> rows;
  const ReportTemplate& tpl = report_.Template();
  if (selBand_ >= 0 && selBand_ < static_cast<int>(tpl.Bands.size())) {
    const Band& band = tpl.Bands[static_cast<std::size_t>(selBand_)];
    if (selObject_ >= 0 && selObject_ < static_cast<int>(band.Objects.size())) {
      rows = ObjectProperties(band.Objects[static_cast<std::size_t>(selObject_)]);
    } else {
      rows = BandProperties(band);
    }
  }
  properties_->setRowCount(static_cast<int>(rows.size()));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    auto* name = new QTableWidgetItem(rows[i].Name);
    // Without the editable flag the name cannot be overtyped; the itemChanged handler relies on it
    // to know which property to set.
    name->setFlags(Qt::ItemIsEnabled);
    properties_->setItem(static_cast<int>(i), 0, name);
    properties_->setItem(static_cast<int>(i), 1, new QTableWidgetItem(rows[i].Value));
  }
  filling_ = false;
}

void ReportDesigner::FillData() {
  data_->clear();
  auto* datasets = new QTreeWidgetItem(data_, {QStringLiteral("Datenmengen")});
  for (const ReportDataSet* d : report_.DataSets()) {
    // A disabled dataset is left out together with its fields.
    if (!d->Enabled) continue;
    auto* node = new QTreeWidgetItem(datasets, {ToQ(d->UserName)});
    std::vector<std::string> fields;
    // An entry without a dataset behind it still gets its node, with no fields below.
    if (ds::TDataSet* set = d->DataSet()) {
      if (set->Active()) {
        for (int i = 0; i < set->Fields().Count(); ++i) fields.push_back(set->Fields()[i].FieldName());
      } else {
        // A closed dataset shows what it would have when opened.
        for (int i = 0; i < set->FieldDefs().Count(); ++i) fields.push_back(set->FieldDefs()[i].Name);
      }
    }
    for (const std::string& f : fields) {
      auto* field = new QTreeWidgetItem(node, {ToQ(f)});
      // Dataset Orders and field Total give [Orders."Total"], the same form that DropField writes.
      // Dataset and field are also stored separately for mimeData.
      field->setData(0, kRoleInsert, ToQ("[" + d->UserName + ".\"" + f + "\"]"));
      field->setData(0, kRoleDataset, ToQ(d->UserName));
      field->setData(0, kRoleField, ToQ(f));
    }
  }
  auto* variables = new QTreeWidgetItem(data_, {QStringLiteral("Variablen")});
  // Variables follow their category in the list, so the last category seen is the parent. Those
  // ahead of the first category hang directly under the root.
  QTreeWidgetItem* category = variables;
  const auto& items = report_.Variables().Items();
  for (std::size_t i = 0; i < items.size(); ++i) {
    if (report_.Variables().IsCategory(static_cast<int>(i))) {
      // The first character of a category's stored name is not shown.
      category = new QTreeWidgetItem(variables, {ToQ(items[i].Name.substr(1))});
      continue;
    }
    auto* node = new QTreeWidgetItem(category, {ToQ(items[i].Name)});
    node->setData(0, kRoleInsert, ToQ("[" + items[i].Name + "]"));
  }
  datasets->setExpanded(true);
  variables->setExpanded(true);
}

// Takes only the first of several selected items. Clicking empty canvas selects nothing, which
// leaves both indexes at -1 and empties the property table.
void ReportDesigner::OnSceneSelection() {
  if (filling_) return;
  const QList<QGraphicsItem*> selected = scene_->selectedItems();
  selBand_ = selObject_ = -1;
  if (!selected.isEmpty()) {
    if (auto* obj = qgraphicsitem_cast<ObjectItem*>(selected.front())) {
      selBand_ = obj->Band();
      selObject_ = obj->Object();
    } else if (auto* band = qgraphicsitem_cast<BandItem*>(selected.front())) {
      selBand_ = band->Band();
    }
  }
  SyncStructure();
  FillProperties();
}

// Moves the tree's current item to the shared selection, with the tree's signals blocked. If
// nothing is selected, no node matches and the tree stays without a highlight.
void ReportDesigner::SyncStructure() {
  const QSignalBlocker block(structure_);
  structure_->clearSelection();
  for (QTreeWidgetItemIterator it(structure_); *it != nullptr; ++it) {
    const QVariant band = (*it)->data(0, kRoleBand);
    // The validity check matters: the page node's missing roles read as 0 and would otherwise
    // match object 0 of band 0.
    if (band.isValid() && band.toInt() == selBand_ && (*it)->data(0, kRoleObject).toInt() == selObject_) {
      structure_->setCurrentItem(*it);
      return;
    }
  }
}

// Runs inside the moved item's own callback, so it updates the template and the table but does not
// call Rebuild, which would delete that item. The indexes are checked because they were fixed when
// the item was created.
void ReportDesigner::OnItemMoved(ObjectItem& item, QRectF mm) {
  auto& bands = report_.Template().Bands;
  if (item.Band() >= static_cast<int>(bands.size())) return;
  auto& objects = bands[static_cast<std::size_t>(item.Band())].Objects;
  if (item.Object() >= static_cast<int>(objects.size())) return;
  ReportObject& o = objects[static_cast<std::size_t>(item.Object())];
  o.Left = mm.left();
  o.Top = mm.top();
  // A resize: the drawn size no longer matches the template's.
  if (DisplaySizeMm(o) != mm.size()) {
    // Written only on a resize. A line of height 0 is drawn 0.5 high, and a plain move must not
    // store that 0.5 in the template.
    o.Width = mm.width();
    o.Height = mm.height();
  }
  MarkModified();
  FillProperties();
}

// Searches the scene each time, as Rebuild replaces the items. Returns nullptr when there is no
// such item.
ObjectItem* ReportDesigner::ItemOf(int band, int object) const {
  for (QGraphicsItem* it : scene_->items()) {
    auto* obj = qgraphicsitem_cast<ObjectItem*>(it);
    if (obj != nullptr && obj->Band() == band && obj->Object() == object) return obj;
  }
  return nullptr;
}

// Selects from outside the canvas; object -1 means the band itself.
void ReportDesigner::Select(int band, int object) {
  scene_->clearSelection();
  if (object >= 0) {
    if (ObjectItem* item = ItemOf(band, object)) item->setSelected(true);
  } else {
    for (QGraphicsItem* it : scene_->items()) {
      auto* b = qgraphicsitem_cast<BandItem*>(it);
      if (b != nullptr && b->Band() == band) b->setSelected(true);
    }
  }
  // Set after the scene calls, because their signals run OnSceneSelection, which can leave -1 or
  // an intermediate selection behind.
  selBand_ = band;
  selObject_ = object;
  SyncStructure();
  FillProperties();
}

// ---- editing ----

std::string ReportDesigner::UniqueName(const std::string& base) const {
  // Takes the lowest free number, ignoring case and looking at bands and objects alike: with
  // Memo1, memo2 and Memo4 in use, base Memo gives Memo3.
  for (int n = 1;; ++n) {
    const std::string name = base + std::to_string(n);
    bool used = false;
    for (const Band& b : report_.Template().Bands) {
      used = used || rtl::SameText(b.Name, name);
      for (const ReportObject& o : b.Objects) used = used || rtl::SameText(o.Name, name);
    }
    if (!used) return name;
  }
}

// Appends the band at the end of the list, whatever its kind, selects it and returns its index.
int ReportDesigner::AddBand(BandKind kind, const std::string& dataset) {
  auto& bands = report_.Template().Bands;
  Band band;
  band.Kind = kind;
  band.Name = UniqueName(std::string(BandKindName(kind)));
  band.Height = DefaultBandHeight(kind);
  if (kind == BandKind::MasterData || kind == BandKind::DetailData) band.Dataset = dataset;
  // A detail follows the last master, a footer closes the last data band.
  for (const Band& b : bands) {
    // The loop does not stop at a match, so the last one wins: after a master and its detail, a
    // new footer gets the detail's name and a new detail the master's. Without a match Master
    // keeps its default.
    if ((kind == BandKind::DetailData && b.Kind == BandKind::MasterData) ||
        (kind == BandKind::Footer && (b.Kind == BandKind::MasterData || b.Kind == BandKind::DetailData)))
      band.Master = b.Name;
  }
  bands.push_back(std::move(band));
  // The selection has to be set before Rebuild, which marks the item that these indexes name.
  selBand_ = static_cast<int>(bands.size()) - 1;
  selObject_ = -1;
  MarkModified();
  Rebuild();
  FillStructure();
  FillProperties();
  return selBand_;
}

// left and top are in mm from the band's corner. Returns the object's index within its band, or -1
// for a band that does not exist. The new object is left selected, which DropField depends on.
int ReportDesigner::AddObject(int band, ObjectKind kind, double left, double top) {
  auto& bands = report_.Template().Bands;
  if (band < 0 || band >= static_cast<int>(bands.size())) return -1;
  ReportObject o;
  o.Kind = kind;
  o.Left = left;
  o.Top = top;
  switch (kind) {
    case ObjectKind::Memo:
      o.Name = UniqueName("Memo");
      o.Width = 30;
      o.Height = 5;
      break;
    // Sets only a width; the height stays at the default of ReportObject.
    case ObjectKind::Line:
      o.Name = UniqueName("Line");
      o.Width = 30;
      break;
    case ObjectKind::Rect:
      o.Name = UniqueName("Rect");
      o.Width = 30;
      o.Height = 10;
      break;
    case ObjectKind::Picture:
      o.Name = UniqueName("Picture");
      o.Width = o.Height = 20;
      break;
    case ObjectKind::Chart:
      o.Name = UniqueName("Chart");
      o.Width = 80;
      o.Height = 50;
      break;
  }
  auto& objects = bands[static_cast<std::size_t>(band)].Objects;
  objects.push_back(std::move(o));
  selBand_ = band;
  selObject_ = static_cast<int>(objects.size()) - 1;
  MarkModified();
  Rebuild();
  FillStructure();
  FillProperties();
  return selObject_;
}

// An object under the pointer is skipped until its band is found. A drop in the gap between bands,
// or outside them, returns false and adds nothing.
bool ReportDesigner::DropField(const QString& dataset, const QString& field, QPointF scenePos) {
  for (QGraphicsItem* it : scene_->items(scenePos)) {
    auto* band = qgraphicsitem_cast<BandItem*>(it);
    if (band == nullptr) continue;
    const QPointF local = band->mapFromScene(scenePos);
    // Rounds to whole mm and keeps the result from going negative: 10.6 becomes 11. AddObject
    // rebuilds the scene and so deletes band and the other listed items, which is why the position
    // is worked out beforehand and the loop is left right after.
    const int index = AddObject(band->Band(), ObjectKind::Memo, std::max(std::round(local.x() / kCanvasUnitsPerMm), 0.0),
                                std::max(std::round(local.y() / kCanvasUnitsPerMm), 0.0));
    // Acts on the memo that AddObject has just selected.
    SetProperty(QStringLiteral("Text"), QStringLiteral("[%1.\"%2\"]").arg(dataset, field));
    return index >= 0;
  }
  return false;
}

// Deletes the selected object, or the band with all its objects when none is selected. After an
// object is deleted its band stays selected. The index must be reset, since the following entries
// move up and it would name a neighbour.
void ReportDesigner::DeleteSelected() {
  auto& bands = report_.Template().Bands;
  if (selBand_ < 0 || selBand_ >= static_cast<int>(bands.size())) return;
  auto& objects = bands[static_cast<std::size_t>(selBand_)].Objects;
  if (selObject_ >= 0 && selObject_ < static_cast<int>(objects.size())) {
    objects.erase(objects.begin() + selObject_);
  } else {
    bands.erase(bands.begin() + selBand_);
    selBand_ = -1;
  }
  selObject_ = -1;
  MarkModified();
  Rebuild();
  FillStructure();
  FillProperties();
}

// Common path for typed values, dropped fields and inserted text. Returns false without a valid
// selection or when the value is refused; only a refusal shows a message.
bool ReportDesigner::SetProperty(const QString& name, const QString& value) {
  auto& bands = report_.Template().Bands;
  if (selBand_ < 0 || selBand_ >= static_cast<int>(bands.size())) return false;
  Band& band = bands[static_cast<std::size_t>(selBand_)];
  try {
    if (selObject_ >= 0 && selObject_ < static_cast<int>(band.Objects.size())) {
      SetObjectProperty(band.Objects[static_cast<std::size_t>(selObject_)], name, value);
    } else {
      SetBandProperty(band, name, value);
    }
  } catch (const std::exception& e) {
    ShowError(e.what());
    // Puts the old value back in the table. During a table edit the itemChanged handler does this
    // later.
    if (!editingTable_) FillProperties();
    return false;
  }
  MarkModified();
  // Which property changed is not known here, so both views are redrawn: the canvas shows captions
  // and sizes, the tree names.
  Rebuild();
  FillStructure();
  if (!editingTable_) FillProperties();
  return true;
}

// Appends to the end of the memo's text and does nothing for other kinds. Going through
// SetProperty brings the redraw, the modified mark and the error message along.
void ReportDesigner::InsertIntoSelectedMemo(const std::string& text) {
  auto& bands = report_.Template().Bands;
  if (selBand_ < 0 || selBand_ >= static_cast<int>(bands.size())) return;
  auto& objects = bands[static_cast<std::size_t>(selBand_)].Objects;
  if (selObject_ < 0 || selObject_ >= static_cast<int>(objects.size())) return;
  ReportObject& memo = objects[static_cast<std::size_t>(selObject_)];
  if (memo.Kind != ObjectKind::Memo) return;
  SetProperty(QStringLiteral("Text"), ToQ(memo.Text + text));
}

void ReportDesigner::PageSetup() {
  PageSetupDialog dialog(report_.Template().Page, this);
  if (dialog.exec() != QDialog::Accepted) return;
  report_.Template().Page = dialog.Settings();
  MarkModified();
  // Paper and margins set the width of the drawn bands. The tree and the property table show
  // nothing of the page and need no refill.
  Rebuild();
}

// ---- file commands ----

bool ReportDesigner::MayDiscard() {
  // True means the current template may go. Yes counts only if Save succeeds, so a failed or
  // cancelled save also stops the calling command, as does Cancel.
  if (!modified_) return true;
  const QString name = report_.FileName().empty() ? QStringLiteral("Neuer Bericht") : ToQ(report_.FileName());
  QMessageBox box(QMessageBox::Question, windowTitle(), ToQ("\xC4nderungen an %1 speichern?").arg(name),
                  QMessageBox::Yes | QMessageBox::No | QMessageBox::Cancel, this);
  box.setObjectName(QStringLiteral("SaveChangesBox"));
  switch (box.exec()) {
    case QMessageBox::Yes:
      return Save();
    case QMessageBox::No:
      return true;
    default:
      return false;
  }
}

void ReportDesigner::NewReport() {
  if (!MayDiscard()) return;
  // A copy, so that the variables outlast Clear and the new report offers the same ones.
  const ReportVariables variables = report_.Variables();
  report_.Clear();
  report_.Variables() = variables;
  selBand_ = selObject_ = -1;
  modified_ = false;
  Rebuild();
  FillStructure();
  FillProperties();
  FillData();
  UpdateTitle();
}

// Replaces the template without asking about changes. On failure the message is shown and the
// selection, the views and the modified mark stay as they are.
bool ReportDesigner::OpenFile(const std::string& fileName) {
  const ReportVariables before = report_.Variables();
  try {
    // A false result is turned into an exception so that both kinds of failure end in the same
    // handler.
    if (!report_.LoadFromFile(fileName)) throw std::runtime_error("File '" + fileName + "' not found");
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  // The program's variables stay offered next to the template's own.
  for (std::size_t i = 0; i < before.Items().size(); ++i) {
    const ReportVariable& v = before.Items()[i];
    // On equal names the template's own variable wins. Categories are skipped because AddVariable
    // is given one for each variable.
    if (before.IsCategory(static_cast<int>(i)) || report_.Variables().IndexOf(v.Name) >= 0) continue;
    // The part before the first dot is the category: Orders.Total goes under Orders, while a name
    // without a dot goes under the empty category.
    const std::size_t dot = v.Name.find('.');
    report_.Variables().AddVariable(dot == std::string::npos ? std::string() : v.Name.substr(0, dot), v.Name, v.Value);
  }
  // The old indexes referred to the previous template.
  selBand_ = selObject_ = -1;
  modified_ = false;
  Rebuild();
  FillStructure();
  FillProperties();
  FillData();
  UpdateTitle();
  return true;
}

// Last step of both Save and SaveAs. The modified mark is cleared only after the write has
// succeeded, so a failure keeps the question on closing.
bool ReportDesigner::WriteFile(const std::string& fileName) {
  try {
    report_.SaveToFile(fileName);
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  // After one successful write, later saves in this report no longer ask before replacing the
  // file.
  report_.ConfirmReplace = false;
  modified_ = false;
  UpdateTitle();
  return true;
}

// A report without a name takes the way through SaveAs. Cancelling the file dialog or answering No
// returns false, which MayDiscard passes on.
bool ReportDesigner::Save() {
  const std::string name = report_.FileName();
  if (name.empty()) {
    const QString chosen =
        QFileDialog::getSaveFileName(this, QStringLiteral("Speichern unter"), ToQ(report_.DesignerFolder), QStringLiteral("Berichte (*.fr3)"));
    return !chosen.isEmpty() && SaveAs(FromQ(chosen));
  }
  std::error_code ec;
  // The overload with an error code does not throw; if the check fails, the file counts as absent
  // and no question is asked.
  if (report_.ConfirmReplace && std::filesystem::exists(name, ec)) {
    QMessageBox box(QMessageBox::Question, windowTitle(), QStringLiteral("%1 ersetzen?").arg(ToQ(name)),
                    QMessageBox::Yes | QMessageBox::No, this);
    box.setObjectName(QStringLiteral("ReplaceBox"));
    if (box.exec() != QMessageBox::Yes) return false;
  }
  return WriteFile(name);
}

bool ReportDesigner::SaveAs(const std::string& fileName) {
  std::string name = fileName;
  // Appended only if there is no extension: liste becomes liste.fr3, liste.txt stays.
  if (std::filesystem::path(name).extension().empty()) name += ".fr3";
  // Written before the name is taken over, so after a failure the report keeps its former file
  // name.
  if (!WriteFile(name)) return false;
  report_.SetFileName(name);
  // WriteFile has already set the title, but with the old name.
  UpdateTitle();
  return true;
}

void ReportDesigner::PreviewReport() {
  // Kept for the comparison below, because the page can be changed from within the preview.
  const PageSettings page = report_.Template().Page;
  try {
    report_.PrepareReport();
  } catch (const std::exception& e) {
    ShowError(e.what());
    return;
  }
  ReportPreview preview(report_, this);
  preview.exec();
  // The prepared pages are needed only while the preview is open.
  report_.ClearPrepared();
  if (!(report_.Template().Page == page)) {
    MarkModified();
    Rebuild();
  }
}

// QDialog sends both accept and reject through here, so the close button and Escape get the same
// question. A refusal returns before the base call and the window stays open; the size is stored
// only when it really closes.
void ReportDesigner::done(int result) {
  if (!MayDiscard()) return;
  WindowState state(report_);
  state.WriteInt("Designer", "Width", width());
  state.WriteInt("Designer", "Height", height());
  QDialog::done(result);
}

}  // namespace report
