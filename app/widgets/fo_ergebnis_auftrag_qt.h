// TFoErgebnisAuftrag: the results frame of a closed order. It shows the
// order's head data, the results the order's evaluation script wrote into
// it (page "Ergebnisse"), the shots per stimulus value as a bar chart
// (DBChart2) and as a table (page "Tabelle"), the shot chart frame and the
// current shot's values; "Neu bewerten" runs the evaluation script, the
// print button the print script (app/core/result_scripts.h).
//
// Refresh: the chart frame's one-shot timer t1 (200 ms) is armed after
// showing, after editing the order and by the chart frame's own actions;
// its tick (t1Timer) disarms it, brings the labels up to date and, when the
// chart frame's BewertungNoetig is set (at showing for an order without Xq,
// after "switch" or "löschen"), clears it and clicks "Neu bewerten". Both
// stimulus axes take the order's tested range (app/core/result_rules.h) at
// showing and after each evaluation that ended without an error. Taking
// the frame away detaches the tick, so a pending one does nothing.
#pragma once

#include <QMetaObject>

#include "app/widgets/messbox_qt.h"
#include "app/widgets/station_frame_qt.h"

class QPushButton;
class QTabWidget;
class QTableView;

namespace station {

class ChartEditor;
class DatasetTableModel;
class DbCheckBox;
class DbLabel;
class DbLineEdit;
class DbMemo;
class TBarChart;
class TFrgrafik;

class TFoErgebnisAuftrag : public TStationFrame {
  Q_OBJECT

 public:
  // The frame's controls (objectName "FoErgebnisAuftrag"); the chart frame comes at the first show.
  explicit TFoErgebnisAuftrag(QWidget* parent = nullptr);
  ~TFoErgebnisAuftrag() override;

  // Shows the frame for the current order under the title "Bewertung":
  // chart frame made and attached, Messwerte on its last shot, the queries
  // reopened, the stimulus axes set, BewertungNoetig := Xq is null, the
  // refresh armed.
  void ErgebnisAnzeigen();
  // Detaches the refresh, then takes the frame out of the main window.
  void ErgebnisSchliessen();

  void Anzeigen() override { ErgebnisAnzeigen(); }
  void Schliessen() override { ErgebnisSchliessen(); }
  // Esc closes (consumed); Home, End, Left, Right move through the shots
  // and are passed on.
  void FormKeyDown(QKeyEvent* event) override;

  // Closes and opens Bewertung, Regelstufen, MWSortiert, Zuendungen and KeineZuendung.
  void AbfragenNeuOeffnen();
  // The refresh tick: nothing unless t1 is still enabled; then disables it,
  // updates the labels and evaluates when BewertungNoetig is set.
  void t1Timer();
  // "Neu bewerten": the evaluation script, the button disabled meanwhile;
  // the stimulus axes set when it ended without an error (which is passed on).
  void bewertenClick();
  // The print button: "Ergebnis" of "Drucken.psc"; nothing without the file.
  void DruckbtnClick();
  // The edit button: the order editor, modal; then the refresh armed.
  void BearbeitenbtnClick();
  // The close button.
  void JvBitBtn1Click();
  // A double click on the bar chart: ChartEditor2.
  void DBChart2DblClick();

  // The chart frame, nullptr before the first show.
  TFrgrafik* Frgrafik() const { return frgrafik_; }

  // Head panel, read-only on dsAuftraege.
  DbLineEdit* EditAuftragsnr;
  DbLineEdit* EditAuftragSuffix;
  DbLineEdit* EditObject;
  DbLineEdit* EditLos;
  DbLineEdit* EditStartwert;     // in "Regelungsparameter"
  DbLineEdit* EditSchrittweite;  // in "Regelungsparameter"
  DbLineEdit* EditRegelungText;  // in "Regelungsparameter"
  DbLineEdit* EditXMinTest;      // "Getestete Werte": "kleinster"
  DbLineEdit* EditXMaxTest;      // "Getestete Werte": "größter"
  QPushButton* JvBitBtn1;        // close
  QPushButton* JvBitBtn2;        // edit the order
  QPushButton* JvBitBtn3;        // print
  QTabWidget* PageControl1;      // "Ergebnisse", "Tabelle"
  // Page "Ergebnisse": the result fields in their display formats.
  DbLabel* DBTextDeltas;   // Δσ ",0.000"
  DbLabel* DBTextDeltaXq;  // Δμ ",0.00"
  DbLabel* DBTextK1;       // ",0.0000"
  DbLabel* DBTextK2;       // ",0.0000"
  DbLabel* DBTextK3;       // ",0.0000"
  DbLabel* DBTextS;        // "s" ",0.000"
  DbLabel* DBTextXq;       // ",0.00"
  DbLabel* DBTextMue;      // μ ",0.00"
  DbLabel* DBTextSigma;    // σ ",0.000"
  DbLabel* DBTextFTest;    // ",0.00"
  DbLabel* DBTextTTest;    // ",0.00"
  DbLabel* DBTextXmin;     // ",0.00"
  DbLabel* DBTextXmax;     // ",0.00"
  DbCheckBox* DBCheckBewertung;            // "Bewertung   IO" on Bewertung
  DbMemo* DBMemoBewertungText;             // BewertungText
  DbCheckBox* DBCheckBewertungzulaessig;   // "Bewertung zulässig"
  DbLineEdit* DBEditBewertungzulaessigText;
  DbLineEdit* DBEditBewertetNach;          // read-only
  QPushButton* bewerten;                   // "Neu bewerten"
  // Page "Tabelle": the rows of the query Bewertung.
  QTableView* DBGridBewertung;
  DatasetTableModel* BewertungModel;
  TMessbox* Messbox;     // "Messung : <Messwertnr>"
  TBarChart* DBChart2;   // shots per stimulus value
  ChartEditor* ChartEditor2;
  QWidget* Panel3;       // hosts the chart frame

 private:
  // Arms the refresh (once the chart frame exists).
  void RefreshArmen();
  // Both stimulus axes from the order's XMin_Test, XMax_Test and Schrittweite, or automatic.
  void AchsenSetzen();

  TFrgrafik* frgrafik_ = nullptr;  // a child of Panel3
  QMetaObject::Connection t1Link_;
};

}  // namespace station
