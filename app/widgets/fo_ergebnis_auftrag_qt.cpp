// TFoErgebnisAuftrag: showing and taking away through the main window.
#include "app/widgets/fo_ergebnis_auftrag_qt.h"

#include "app/widgets/mainform_qt.h"

namespace station {

TFoErgebnisAuftrag::TFoErgebnisAuftrag(QWidget* parent) : TStationFrame(parent) {
  setObjectName(QStringLiteral("FoErgebnisAuftrag"));
}

void TFoErgebnisAuftrag::ErgebnisAnzeigen() {
  if (TMainform* main = Mainform()) main->FrameAnzeigen(this, "Bewertung");
}

void TFoErgebnisAuftrag::ErgebnisSchliessen() {
  if (TMainform* main = Mainform())
    main->FrameVerbergen(this);
  else
    hide();
}

}  // namespace station
