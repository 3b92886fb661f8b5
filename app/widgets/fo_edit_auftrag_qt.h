// TFoEditAuftrag: the order editor, a modal dialog over the current record
// of the data module's Auftraege. Its controls are data-aware and bound to
// dsAuftraege; the data rules (units and factors, the regulated quantity,
// new-order defaults, the close checks and the completion flag) are the
// plain routines of app/core/order_*.h, so the dialog only arranges the
// controls, sets their bounds and visibility, and forwards the handlers.
#pragma once

#include <QDialog>
#include <optional>

#include "app/core/order_close.h"
#include "app/core/order_units.h"

class QGroupBox;
class QLabel;
class QPushButton;
class QWidget;

namespace station {

class DbCheckBox;
class DbComboBox;
class DbDoubleSpinBox;
class DbLineEdit;
class DbMemo;
class DbSpinBox;
class Tkxdm;

class TFoEditAuftrag : public QDialog {
  Q_OBJECT
 public:
  // Builds the controls on the live data module (FormCreate: bounds,
  // pick lists and the free field's caption from the settings).
  explicit TFoEditAuftrag(QWidget* parent = nullptr);

  // Fills the freshly inserted current order with the new-order defaults
  // and refreshes the display formats; call before showing the editor.
  void NeuerAuftragVorbelegen();

  // Activation (each time the editor becomes active): applies the order's
  // regulation, locks the series once the order has shots, sets the unit bounds.
  void FormActivate();
  // Writes the unit lists' texts into their fields and sets the bounds and
  // steps of the default edits from the shown units.
  void EinheitenGrenzenSetzen();
  // Makes q the regulated quantity in the unit its list shows.
  void RegelungWaehlen(Quantity q);

  // Set while the editor writes fields itself: the change handlers of the
  // regulation check boxes and unit lists then do nothing. True from
  // creation until the first activation.
  bool Aktualisierung = true;

  // The controls, by their names.
  DbLineEdit* EditAuftragsnr;
  DbLineEdit* Editauftragsuffix;
  DbLineEdit* EditObject;
  DbLineEdit* EditLos;
  DbLineEdit* EditAufbauplan;
  DbLineEdit* EditTeilenr;
  DbLineEdit* EditTestgrundlage;
  DbLineEdit* EditTemperatur;
  DbMemo* EditBemerkung;
  DbComboBox* EditMethode;
  DbComboBox* EditBerechnung;
  DbComboBox* EditVerfahren;
  DbComboBox* EditReport;
  DbComboBox* EditVerantwortlich;
  DbSpinBox* EditAnzahlPrueflinge;
  DbSpinBox* EditRundown_Gruppengroesse;
  DbSpinBox* EditNygaard_AnzErfolgeFehler;
  DbCheckBox* EditHandeingabe;
  QLabel* LabelPruefparameter;
  DbLineEdit* EditPruefparameter;
  QWidget* PanelRegelung;
  DbCheckBox* EditRegelungZeit;
  DbCheckBox* EditRegelungstrom;
  DbCheckBox* Editregelungspannung;
  DbComboBox* EditRegelungZeitEinheitT;
  DbComboBox* EditRegelungStromEinheitT;
  DbComboBox* EditRegelungSpannungEinheitT;
  DbDoubleSpinBox* EditDefaultwertZeit;
  DbDoubleSpinBox* EditDefaultwertStrom;
  DbDoubleSpinBox* EditDefaultwertSpannung;
  QLabel* Autostrom;
  QLabel* Autospannung;
  DbDoubleSpinBox* EditMaximaleImpulsdauer;
  DbCheckBox* EditRegelungKondensator;
  QLabel* LabelRegelungKondensator;
  DbDoubleSpinBox* EditKapazitaet;
  DbDoubleSpinBox* EditMinWiderstand;
  DbDoubleSpinBox* editMaxWiderstand;
  DbCheckBox* EditWiderstanderfassen;
  QGroupBox* Regelparameter;
  DbDoubleSpinBox* editstartwert;
  DbDoubleSpinBox* editschrittweite;
  QLabel* Lschrittweite;
  DbDoubleSpinBox* EditXMin_Test;
  DbDoubleSpinBox* EditXMax_Test;
  QPushButton* BtnOK;
  QPushButton* BtnAbbrechen;

  // The close with OK: the first failing check shows its text and keeps
  // the editor open (its control focused); a failed post too.
  void accept() override;
  // Every close: pending changes cancelled, Abgeschlossen of the editor's
  // own order recomputed.
  void done(int result) override;

 protected:
  bool event(QEvent* e) override;
  void showEvent(QShowEvent* e) override;

 private:
  // The data module the editor works on.
  Tkxdm& Dm() const { return *dm_; }
  void BuildControls();
  void FormCreate();
  // The handler of q's check box (the box already shows the user's click).
  void RegelungClick(Quantity q, DbCheckBox* box, bool checked);
  // The handler of q's unit list.
  void EinheitChange(Quantity q, DbComboBox* list);
  // Leaving the start value or "Start Xmin"/"Start Xmax".
  void StartwertExit();
  void AbbrechenClick();

  DbCheckBox* BoxOf(Quantity q) const;
  DbComboBox* UnitListOf(Quantity q) const;
  DbDoubleSpinBox* DefaultEditOf(Quantity q) const;

  Tkxdm* dm_;
  EditorLimits limits_;
  bool activated_ = false;
  // The editor's own order: remembered at the first activation (none for a
  // new order), replaced by the key posted by the close with OK.
  std::optional<OrderKey> own_;
  // The order had shots when the editor opened: its key and regulation stay
  // fixed. Decided once, as the shots follow the typed key while editing.
  bool keyLocked_ = false;
};

}  // namespace station
