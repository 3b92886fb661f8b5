// ReportDesigner: the modal window in which a template is made and edited:
// file commands (New, Open, Save, Save as, Preview, Close), a structure tree,
// the canvas (designer_canvas_qt.h), a property panel and a data panel with
// the report's datasets and their fields and the variables by category.
// It edits the report's template in place; there is no undo. Saving fails
// safe: an error box, the old file untouched, the changes kept. The file
// commands and edits are public members so they can be driven directly.
#pragma once

#include <QDialog>
#include <string>

#include "report/template.h"

class QGraphicsScene;
class QTableWidget;
class QTreeWidget;
class QTreeWidgetItem;

namespace report {

class CanvasView;
class ObjectItem;
class Report;

class ReportDesigner : public QDialog {
  Q_OBJECT
 public:
  explicit ReportDesigner(Report& report, QWidget* parent = nullptr);
  ~ReportDesigner() override;

  // ---- file commands ----
  // An empty report (after asking to save changes); the variables stay.
  void NewReport();
  // Loads a template; an error box and false when it cannot be read (the report stays).
  bool OpenFile(const std::string& fileName);
  // Saves under the report's file name (asks for one when it has none); false when not saved.
  bool Save();
  // Saves under fileName and takes it as the report's file name; false when not saved.
  bool SaveAs(const std::string& fileName);
  // Prepares the template and shows it in the preview.
  void PreviewReport();
  // Whether the template changed since it was loaded or saved.
  bool Modified() const { return modified_; }

  // ---- editing ----
  // Appends a band of kind (over dataset for data bands); returns its index.
  int AddBand(BandKind kind, const std::string& dataset = "");
  // Adds an object of kind to band at (left, top) mm; returns its index.
  int AddObject(int band, ObjectKind kind, double left, double top);
  // Makes a memo showing [dataset."field"] where the field was dropped; false when not on a band.
  bool DropField(const QString& dataset, const QString& field, QPointF scenePos);
  // Deletes the selected object, or else the selected band.
  void DeleteSelected();
  // Selects an object (object -1: the band itself).
  void Select(int band, int object);
  // Sets a property of the selection from text; an error box and false on a bad value.
  bool SetProperty(const QString& name, const QString& value);
  // Appends text to the selected memo's text (what a double click in the data panel does).
  void InsertIntoSelectedMemo(const std::string& text);
  // Opens the page set-up dialog.
  void PageSetup();

  // ---- parts, for the tests and the window ----
  QGraphicsScene* Scene() const { return scene_; }
  // The canvas item of an object; nullptr when none.
  ObjectItem* ItemOf(int band, int object) const;
  // The selected band and object (-1 when none).
  int SelectedBand() const { return selBand_; }
  int SelectedObject() const { return selObject_; }

 protected:
  // Asks to save changes (Cancel keeps the window open), keeps the window state, then closes.
  void done(int result) override;

 private:
  void BuildWindow();
  void Rebuild();
  void FillStructure();
  // Marks the selection in the structure tree.
  void SyncStructure();
  void FillProperties();
  void FillData();
  void OnItemMoved(ObjectItem& item, QRectF mm);
  void OnSceneSelection();
  void MarkModified();
  void UpdateTitle();
  // Asks "Save changes to <file>?" when changed: true to go on (saved or not wanted).
  bool MayDiscard();
  bool WriteFile(const std::string& fileName);
  std::string UniqueName(const std::string& base) const;
  void ShowError(const std::string& text);

  Report& report_;
  QGraphicsScene* scene_;
  CanvasView* view_ = nullptr;
  QTreeWidget* structure_ = nullptr;
  QTableWidget* properties_ = nullptr;
  QTreeWidget* data_ = nullptr;
  int selBand_ = -1;
  int selObject_ = -1;
  bool modified_ = false;
  bool filling_ = false;
  bool editingTable_ = false;
};

}  // namespace report
