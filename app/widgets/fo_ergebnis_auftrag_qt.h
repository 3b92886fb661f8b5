// TFoErgebnisAuftrag: the results frame of a closed order. So far the named,
// empty frame the main window shows under "Bewertung" and takes away again.
#pragma once

#include "app/widgets/station_frame_qt.h"

namespace station {

class TFoErgebnisAuftrag : public TStationFrame {
  Q_OBJECT

 public:
  explicit TFoErgebnisAuftrag(QWidget* parent = nullptr);

  // Shows the frame for the current order under the title "Bewertung".
  void ErgebnisAnzeigen();
  // Takes the frame out of the main window.
  void ErgebnisSchliessen();

  void Anzeigen() override { ErgebnisAnzeigen(); }
  void Schliessen() override { ErgebnisSchliessen(); }
};

}  // namespace station
