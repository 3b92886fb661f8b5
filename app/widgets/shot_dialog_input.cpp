// Reading a measuring dialog's input from the data module.
#include "app/widgets/shot_dialog_input.h"

#include "app/core/kxdm.h"

namespace station {

// Copies the current records of two datasets into plain values for a measuring dialog and packs
// the dialog's outcome for storing. Stimulus values and the shot number come from the shot record,
// limits, regulation settings and units from the order record. Both datasets must therefore stand
// on matching records before the call, as nothing here moves or checks them.
device::MeasuringOrder MeasuringOrderOf(Tkxdm& dm) {
  ds::TDataSet& order = dm.Auftraege;
  ds::TDataSet& shot = dm.Messwerte;
  device::MeasuringOrder o;
  o.Zuendstrom = shot.FieldByName("Zuendstrom").AsFloat();
  o.Zuendspannung = shot.FieldByName("Zuendspannung").AsFloat();
  o.Impulsdauer = shot.FieldByName("Impulsdauer").AsFloat();
  o.MaxImpulsdauer = order.FieldByName("MaximaleImpulsdauer").AsFloat();
  o.MinWiderstand = order.FieldByName("MinWiderstand").AsFloat();
  o.MaxWiderstand = order.FieldByName("MaxWiderstand").AsFloat();
  // Reduced to a flag: 0 and negative values give false, 1 and above true.
  o.Kondensator = order.FieldByName("RegelungKondensator").AsInteger() > 0;
  o.Widerstanderfassen = order.FieldByName("Widerstanderfassen").AsInteger();
  o.RegelungZeit = order.FieldByName("RegelungZeit").AsInteger();
  o.RegelungStrom = order.FieldByName("RegelungStrom").AsInteger();
  o.RegelungSpannung = order.FieldByName("RegelungSpannung").AsInteger();
  o.RegelungZeitEinheit = order.FieldByName("RegelungZeitEinheit").AsInteger();
  o.RegelungStromEinheit = order.FieldByName("RegelungStromEinheit").AsInteger();
  o.RegelungSpannungEinheit = order.FieldByName("RegelungSpannungEinheit").AsInteger();
  // Taken from the data module itself, not from a record.
  o.StromSteuerung_Bei_ZeitParameter = dm.StromSteuerung_Bei_ZeitParameter;
  o.Auftragsnr = order.FieldByName("Auftragsnr").AsString();
  o.Messwertnr = shot.FieldByName("Messwertnr").AsInteger();
  return o;
}

MeasuringUnits MeasuringUnitsOf(Tkxdm& dm) {
  ds::TDataSet& order = dm.Auftraege;
  // Filled by position: current, voltage, time, as MeasuringUnits declares its members. All three
  // are strings, so a swap would compile unnoticed.
  return {order.FieldByName("RegelungStromEinheitT").AsString(), order.FieldByName("RegelungSpannungEinheitT").AsString(),
          order.FieldByName("RegelungZeitEinheitT").AsString()};
}

ShotResult ShotResultOf(const device::MeasuringResult& result) {
  // Also positional, so the order must follow the members of ShotResult.
  return {result.Gezuendet ? 1 : 0, result.Zuendverzoegerung, result.Zuenderwiderstand,
          result.Zuenderwiderstandnachher};
}

}  // namespace station
