// The measuring tests' standard order: voltage regulated, 5 V, current 1 A,
// pulse 1 ms, units V, A and ms, window 1.5..2.5 Ω, longest pulse 10 ms,
// resistance measured first. Shared by the sequence's and the dialog's tests.
#pragma once

#include "app/device/measuring_order.h"

namespace devtest {

inline station::device::MeasuringOrder MeasuringVoltageOrder() {
  station::device::MeasuringOrder o;
  o.Zuendstrom = 1;
  o.Zuendspannung = 5;
  o.Impulsdauer = 1;
  o.MaxImpulsdauer = 10;
  o.MinWiderstand = 1.5;
  o.MaxWiderstand = 2.5;
  o.Widerstanderfassen = 1;
  o.RegelungSpannung = 1;
  o.RegelungZeitEinheit = 1000;
  o.RegelungStromEinheit = 1000;
  o.RegelungSpannungEinheit = 1000;
  return o;
}

}  // namespace devtest
