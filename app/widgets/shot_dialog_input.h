// What the test frame opens a measuring dialog with, read from the data
// module: the current order and its prepared shot (the current record of
// Messwerte) as a plain MeasuringOrder, the order's unit texts, and the
// dialog's values turned into the protocol's result. No Qt,
// so it is tested on the data module alone; it sits with the widgets
// because it joins the core's datasets to the device's value types, and
// neither of those two targets links the other.
#pragma once

#include "app/core/shot_protocol.h"
#include "app/device/measuring_display.h"
#include "app/device/measuring_order.h"
#include "app/widgets/measuring_dialog_parts_qt.h"

namespace station {

// The order's fields and the current shot's stimulus (null fields as 0),
// with the data module's StromSteuerung_Bei_ZeitParameter.
device::MeasuringOrder MeasuringOrderOf(Tkxdm& dm);

// The order's shown unit texts.
MeasuringUnits MeasuringUnitsOf(Tkxdm& dm);

// A dialog's accepted values as the protocol stores them (fired 1 or 0).
ShotResult ShotResultOf(const device::MeasuringResult& result);

}  // namespace station
