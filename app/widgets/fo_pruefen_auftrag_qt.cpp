// TFoPruefenAuftrag: showing and taking away through the main window.
#include "app/widgets/fo_pruefen_auftrag_qt.h"

#include "app/widgets/mainform_qt.h"

namespace station {

TFoPruefenAuftrag::TFoPruefenAuftrag(QWidget* parent) : TStationFrame(parent) {
  setObjectName(QStringLiteral("FoPruefenAuftrag"));
}

void TFoPruefenAuftrag::PruefenAnzeigen() {
  if (TMainform* main = Mainform()) main->FrameAnzeigen(this, "Pr\xFC" "fung");
}

void TFoPruefenAuftrag::PruefenSchliessen() {
  if (TMainform* main = Mainform())
    main->FrameVerbergen(this);
  else
    hide();
}

}  // namespace station
