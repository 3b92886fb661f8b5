// How the charts range their value axes. Qt Charts never ranges an axis by
// itself, so an axis carries an "automatic" flag (a dynamic property, so
// any chart's axes take it without a subclass): an automatic axis is fitted
// by its chart's owner to the data after each change, a fixed one keeps
// the minimum and maximum set by the owner or the chart editor.
#pragma once

#include <QLocale>
#include <optional>

class QAbstractAxis;
class QValueAxis;

namespace station {

// Whether the owner fits `axis` to its data; true until set otherwise.
bool AxisAutomatic(const QAbstractAxis& axis);
// Sets the flag read by AxisAutomatic.
void SetAxisAutomatic(QAbstractAxis& axis, bool automatic);
// Fixes the axis at [minimum, maximum] (automatic off); reversed bounds are
// swapped, equal ones widened by half a unit either way.
void SetAxisMinMax(QValueAxis& axis, double minimum, double maximum);

// Fixes the axis at [minimum, maximum] (automatic off) with a tick every
// interval through anchor (minimum when none); the caller keeps the tick
// count small.
void SetAxisTicks(QValueAxis& axis, double minimum, double maximum, double interval,
                  std::optional<double> anchor = std::nullopt);

// Fits an automatic axis to data values from low to high: a margin of a
// twentieth of the span on either side (half a unit for a single value),
// ticks at multiples of a step of 1, 2 or 5 times a power of ten giving
// about eight of them, at least 1 when `integral`. Without data
// (low > high, or either or their span not finite) the axis spans 0 to 1. A fixed axis
// is left as it is.
void FitAxis(QValueAxis& axis, double low, double high, bool integral = false);

// The Qt locale whose separators are those of the program's number format:
// "," as decimal separator gives the German one, else the English (United
// States) one; without a thousands separator group separators are omitted.
QLocale ChartLocale();

}  // namespace station
