// The plain rules of the results frame: the range of the stimulus axis both
// of its charts share, and the thickness of the bar chart's bars. Kept out
// of the widgets so the degenerate cases (no limits, no step, a range that
// would need endless ticks) are decided and tested in one place; a missing
// range means "let the chart range the axis by itself".
#pragma once

#include <optional>
#include <vector>

namespace ds {
class TDataSet;
}

namespace station {

// A fixed stimulus axis: from Minimum to Maximum with a tick every Interval,
// the first tick at Minimum.
struct StimulusAxisRange {
  double Minimum = 0;
  double Maximum = 0;
  double Interval = 0;
};

// The most ticks a fixed stimulus axis may carry; a range needing more is
// left to the chart.
inline constexpr double kStimulusAxisMaxTicks = 200;

// XMin_Test - Schrittweite/2 to XMax_Test + Schrittweite/2 in steps of
// Schrittweite; none (automatic) when a value is null or not finite, the
// step is not above 0, the minimum is not below the maximum or the range
// would carry more than kStimulusAxisMaxTicks ticks.
std::optional<StimulusAxisRange> StimulusAxis(std::optional<double> xMinTest, std::optional<double> xMaxTest,
                                              std::optional<double> schrittweite);
// The same from the current record of the order table (fields XMin_Test,
// XMax_Test, Schrittweite); none while it is closed or empty.
std::optional<StimulusAxisRange> StimulusAxisOf(ds::TDataSet& auftraege);

// The share of the gap between neighbouring stimulus levels a bar fills.
inline constexpr double kBarFill = 0.8;

// The thickness of the bars on the stimulus axis: kBarFill times the
// smallest distance between two different finite levels; with a single
// level kBarFill times schrittweite (kBarFill when that is null, not above 0
// or not finite); 0 without levels. Order and repeats of `levels` do not
// matter.
double BarThickness(std::vector<double> levels, std::optional<double> schrittweite);

}  // namespace station
