// The Bruceton evaluation after Dixon and Mood over the shots per level.
#pragma once

#include <vector>

#include "app/refstats/evaluation.h"
#include "app/refstats/series.h"

namespace refstats {

// Evaluates the level rows: the rarer event (fires on a tie) counted from
// the lowest level where it occurs; uses Startwert, Schrittweite, P and
// Verfahren of the settings.
Result EvaluateBruceton(const std::vector<LevelRow>& rows, const Settings& settings);

}  // namespace refstats
