// The stimulus axis range and the bar thickness of the results frame.
#include "app/core/result_rules.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "dataset/dataset.h"

namespace station {

namespace {
// Keeps null apart from a real 0, so that StimulusAxis can refuse an axis with a missing limit.
std::optional<double> ResultFieldValue(ds::TDataSet& dataSet, const char* name) {
  ds::TField& field = dataSet.FieldByName(name);
  if (field.IsNull()) return std::nullopt;
  return field.AsFloat();
}
}  // namespace

std::optional<StimulusAxisRange> StimulusAxis(std::optional<double> xMinTest, std::optional<double> xMaxTest,
                                              std::optional<double> schrittweite) {
  if (!xMinTest || !xMaxTest || !schrittweite) return std::nullopt;
  const double step = *schrittweite;
  if (!std::isfinite(step) || !(step > 0)) return std::nullopt;
  // Half a step of margin puts the levels midway between ticks: limits 10 and 20 with step 2 give
  // 9 to 21, ticks at 9, 11 and so on, 7 in all. Equal limits still give a range one step wide.
  const StimulusAxisRange range{*xMinTest - step / 2, *xMaxTest + step / 2, step};
  // Finite inputs can still overflow here, or be so large that half a step is lost in rounding and
  // both ends coincide.
  if (!std::isfinite(range.Minimum) || !std::isfinite(range.Maximum) || !(range.Minimum < range.Maximum))
    return std::nullopt;
  // Counted in doubles: a span of 1e300 in steps of 1e-300 is no overflow.
  const double ticks = std::floor((range.Maximum - range.Minimum) / step) + 1;
  if (!std::isfinite(ticks) || ticks > kStimulusAxisMaxTicks) return std::nullopt;
  return range;
}

std::optional<StimulusAxisRange> StimulusAxisOf(ds::TDataSet& auftraege) {
  if (!auftraege.Active() || auftraege.IsEmpty()) return std::nullopt;
  return StimulusAxis(ResultFieldValue(auftraege, "XMin_Test"), ResultFieldValue(auftraege, "XMax_Test"),
                      ResultFieldValue(auftraege, "Schrittweite"));
}

double BarThickness(std::vector<double> levels, std::optional<double> schrittweite) {
  // Must precede the sort: a NaN has no place in the order std::sort relies on.
  std::erase_if(levels, [](double level) { return !std::isfinite(level); });
  if (levels.empty()) return 0;
  std::sort(levels.begin(), levels.end());
  levels.erase(std::unique(levels.begin(), levels.end()), levels.end());
  // Stays infinite with a single level, which leads to the fallbacks below. Levels 5, 3, 4.5, 5
  // sort to 3, 4.5, 5, so the gap is 0.5 and the thickness 0.4.
  double gap = std::numeric_limits<double>::infinity();
  for (std::size_t i = 1; i < levels.size(); ++i) gap = std::min(gap, levels[i] - levels[i - 1]);
  if (std::isfinite(gap) && gap > 0) return kBarFill * gap;
  if (schrittweite && std::isfinite(*schrittweite) && *schrittweite > 0 && std::isfinite(kBarFill * *schrittweite))
    return kBarFill * *schrittweite;
  return kBarFill;
}

}  // namespace station
