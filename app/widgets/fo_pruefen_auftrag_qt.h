// TFoPruefenAuftrag: the test frame on which an open order is tested shot
// by shot. So far the named, empty frame the main window shows under
// "Prüfung" and takes away again.
#pragma once

#include "app/widgets/station_frame_qt.h"

namespace station {

class TFoPruefenAuftrag : public TStationFrame {
  Q_OBJECT

 public:
  explicit TFoPruefenAuftrag(QWidget* parent = nullptr);

  // Shows the frame for the current order under the title "Prüfung".
  void PruefenAnzeigen();
  // Takes the frame out of the main window.
  void PruefenSchliessen();

  void Anzeigen() override { PruefenAnzeigen(); }
  void Schliessen() override { PruefenSchliessen(); }
};

}  // namespace station
