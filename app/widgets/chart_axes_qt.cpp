// How the charts range their value axes: the automatic flag and the fitting.
#include "app/widgets/chart_axes_qt.h"

#include <QValueAxis>
#include <QVariant>
#include <algorithm>
#include <cmath>
#include <utility>

#include "rtl/rtl_state.h"

namespace station {

namespace {
constexpr const char* kAxisAutomaticProperty = "automatic";

// 1, 2 or 5 times a power of ten, the smallest of them not below `rough`.
double ChartNiceStep(double rough) {
  const double power = std::pow(10.0, std::floor(std::log10(rough)));
  for (const double factor : {1.0, 2.0, 5.0})
    if (factor * power >= rough) return factor * power;
  return 10.0 * power;
}
}  // namespace

bool AxisAutomatic(const QAbstractAxis& axis) {
  const QVariant flag = axis.property(kAxisAutomaticProperty);
  return !flag.isValid() || flag.toBool();
}

void SetAxisAutomatic(QAbstractAxis& axis, bool automatic) { axis.setProperty(kAxisAutomaticProperty, automatic); }

void SetAxisMinMax(QValueAxis& axis, double minimum, double maximum) {
  SetAxisAutomatic(axis, false);
  if (maximum < minimum) std::swap(minimum, maximum);
  if (maximum == minimum) {
    minimum -= 0.5;
    maximum += 0.5;
  }
  axis.setRange(minimum, maximum);
}

void SetAxisTicks(QValueAxis& axis, double minimum, double maximum, double interval, std::optional<double> anchor) {
  // Fixed ticks while range and interval change, so no mix of the old and
  // the new one ever asks for a flood of ticks.
  axis.setTickType(QValueAxis::TicksFixed);
  SetAxisMinMax(axis, minimum, maximum);
  axis.setTickAnchor(anchor.value_or(minimum));
  axis.setTickInterval(interval);
  axis.setTickType(QValueAxis::TicksDynamic);
}

void FitAxis(QValueAxis& axis, double low, double high, bool integral) {
  if (!AxisAutomatic(axis)) return;
  if (!std::isfinite(low) || !std::isfinite(high) || low > high || !std::isfinite(high - low)) {
    low = 0.0;
    high = 1.0;
  } else {
    const double margin = high > low ? (high - low) / 20.0 : 0.5;
    low -= margin;
    high += margin;
  }
  double step = ChartNiceStep((high - low) / 8.0);
  if (integral) step = std::max(step, 1.0);
  axis.setTickType(QValueAxis::TicksFixed);  // as in SetAxisTicks
  axis.setRange(low, high);
  axis.setTickAnchor(0.0);
  axis.setTickInterval(step);
  axis.setTickType(QValueAxis::TicksDynamic);
}

QLocale ChartLocale() {
  const rtl::FormatSettings& fs = rtl::GlobalFormatSettings();
  QLocale locale = fs.DecimalSeparator == ',' ? QLocale(QLocale::German, QLocale::Germany)
                                              : QLocale(QLocale::English, QLocale::UnitedStates);
  if (fs.ThousandSeparator == '\0') locale.setNumberOptions(QLocale::OmitGroupSeparator);
  return locale;
}

}  // namespace station
