// TFoPruefenAuftrag: the test frame on which an open order is tested shot
// by shot. It shows the order's head data, the current shot's values and,
// in its chart frame, all shots of the order. F2 and F3 run one shot
// through the control-script protocol (app/core/shot_protocol.h) with the
// automatic or the manual measuring dialog; the frame only arranges the
// controls and forwards.
//
// Refresh: the chart frame's one-shot timer t1 (200 ms) is armed after
// showing, after each shot, after editing the order and by the chart
// frame's own actions; its tick (t1Timer) disarms it and brings labels,
// buttons and the "Auto" label up to date, and hands a closed order over
// to the main window (which then shows the results frame). Taking the frame
// away detaches the tick, so a pending one does nothing.
#pragma once

#include <QMetaObject>

#include "app/widgets/messbox_qt.h"
#include "app/widgets/station_frame_qt.h"

class QLabel;
class QPushButton;

namespace station {

class DbLabel;
class DbLineEdit;
class TFrgrafik;

class TFoPruefenAuftrag : public TStationFrame {
  Q_OBJECT

 public:
  // The frame's controls (objectName "FoPruefenAuftrag"); the chart frame comes at the first show.
  explicit TFoPruefenAuftrag(QWidget* parent = nullptr);
  ~TFoPruefenAuftrag() override;

  // Shows the frame for the current order under the title "Prüfung":
  // chart frame made and attached, Messwerte reopened on its last shot,
  // the refresh armed.
  void PruefenAnzeigen();
  // Detaches the refresh, then takes the frame out of the main window.
  void PruefenSchliessen();

  void Anzeigen() override { PruefenAnzeigen(); }
  void Schliessen() override { PruefenSchliessen(); }
  // Esc closes; Home, End, Left, Right move through the shots (consumed);
  // F2 and F3 click their start button when it is enabled.
  void FormKeyDown(QKeyEvent* event) override;

  // The refresh tick: nothing unless t1 is still enabled; then disables it
  // and updates the frame from the order and the current shot.
  void t1Timer();
  // F2: one shot with the automatic measuring dialog.
  void BtnAutomessenClick();
  // F3: one shot with the manual measuring dialog.
  void BtnHandeingabeClick();
  // The edit button: the order editor, modal; then the refresh armed.
  void Button1Click();
  // The close button.
  void JvBitBtn1Click();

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
  QPushButton* JvBitBtn1;        // close
  QPushButton* JvBitBtn2;        // edit the order
  // The current shot (dsMesswerte) and the order's unit texts (dsAuftraege).
  TMessbox* Messbox;  // "Messung : <Messwertnr>"; the displays below are its own
  DbLabel* editdefaultwertstrom;
  DbLabel* editdefaultertspannung;
  DbLabel* editdefaultwertzeit;
  DbLabel* editzuenderwiderstand;
  DbLabel* editzuendverzoegerung;
  DbLabel* editzuenderwiderstandnachher;
  DbLabel* RegelungStromEinheitT;
  DbLabel* RegelungSpannungEinheitT;
  DbLabel* RegelungZeitEinheitT;         // beside the pulse duration
  DbLabel* VerzoegerungZeitEinheitT;     // the same text beside the delay
  QLabel* AutoLabel;                     // "Auto", over the quantity the device sets
  QPushButton* BtnAutomessen;            // "Start Messung (autom.) [F2]"
  QPushButton* BtnHandeingabe;           // "Start Messung (Handeingabe) [F3]"
  QWidget* Panel3;                       // hosts the chart frame

 private:
  // One shot with the automatic (false) or the manual (true) dialog.
  void Messen(bool manual);
  // Arms the refresh (once the chart frame exists).
  void RefreshArmen();
  TFrgrafik* frgrafik_ = nullptr;  // a child of Panel3
  QMetaObject::Connection t1Link_;
};

}  // namespace station
