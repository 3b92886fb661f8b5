// The order list: a modal dialog in which the operator picks the order to
// work on, deletes one with its shots, or moves one with its shots into the
// archive. It works on the data module's order table directly: the record
// current when the dialog closes with OK is the chosen order. The list is a
// tree over the table model, grouped by `Abgeschlossen` so that open orders
// stand above closed ones; the view and the table's cursor follow each
// other. The data steps of the two buttons live in app/core/order_removal.h.
#pragma once

#include <QDialog>
#include <QModelIndex>
#include <string>
#include <vector>

class QLabel;
class QMenu;
class QPushButton;
class QTreeView;
class QKeyEvent;

namespace station {

class DatasetTableModel;
class GroupingProxyModel;

class TFoSelectAuftrag : public QDialog {
  Q_OBJECT

 public:
  // The dialog over the live data module's orders (empty without one),
  // objectName and caption "FoSelectAuftrag".
  explicit TFoSelectAuftrag(QWidget* parent = nullptr);
  ~TFoSelectAuftrag() override;

  // Sets the first-activation flag and builds the columns.
  void FormCreate();
  // Once, at the first activation: focuses the list, moves the order table
  // to its first record and expands every group.
  void FormActivate();
  // Enter clicks OkBtn; up and down put the focus into the list. True when
  // the key was handled.
  bool AuftraegeKeyDown(QKeyEvent* event);
  // Clicks OkBtn.
  void AuftraegeDblClick();
  // Deletes the current order with its shots (right and question first).
  void deletebtnClick();
  // Moves the current order with its shots into the archive.
  void archivbtnClick();

  QTreeView* Auftraege;     // the orders, grouped by Abgeschlossen
  QLabel* Fusszeile;        // the footer: how many orders the list holds
  QMenu* Spaltenmenue;      // the header's menu: columns shown, grouping
  QPushButton* OkBtn;       // "OK": accepts
  QPushButton* BitBtn2;     // "Abbrechen": rejects
  QPushButton* deletebtn;   // "Auftrag löschen"
  QPushButton* archivbtn;   // "Auftrag archivieren"

 protected:
  void showEvent(QShowEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ApplyColumns();
  void FitColumns();
  void RememberColumns();
  void ShowColumn(const std::string& field, bool show);
  void ShowCurrentRow(int sourceRow);
  void ViewCurrentChanged(const QModelIndex& current);
  void AfterReset();
  void FillSpaltenmenue();
  void UpdateFooter();

  DatasetTableModel* model_;
  GroupingProxyModel* proxy_;
  bool firstActivation_ = false;
  bool centred_ = false;
  bool syncing_ = false;   // the view is being moved to the table's record
  bool applying_ = false;  // the columns are being laid out
  std::vector<std::string> shown_;  // the fields shown, left to right
};

// Shows the order list modally (the order table refreshed first); true when
// it was closed with OK, the chosen order then being the current record.
bool AuftragAuswaehlen(QWidget* parent = nullptr);

}  // namespace station
