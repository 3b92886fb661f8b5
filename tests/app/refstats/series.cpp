// Grouping of shots into level and stimulus rows.
#include "app/refstats/series.h"

#include <map>

namespace refstats {

// Tallies shots in a map whose key order yields the ascending rows; both groupings work alike and
// differ in the key. No shots give an empty vector.
std::vector<LevelRow> ByLevel(const std::vector<Shot>& shots) {
  std::map<int, LevelRow> rows;
  for (const Shot& shot : shots) {
    LevelRow& row = rows[shot.Regelstufe];
    row.Regelstufe = shot.Regelstufe;
    row.NX += shot.Fired ? 1 : 0;
    row.Anzahl += 1;
  }
  std::vector<LevelRow> out;
  for (const auto& [level, row] : rows) out.push_back(row);
  return out;
}

std::vector<StimulusRow> ByStimulus(const std::vector<Shot>& shots) {
  std::map<double, StimulusRow> rows;
  for (const Shot& shot : shots) {
    // The first access creates a zeroed row, so counting can start at once: stimuli 1.0, 2.5, 1.0
    // give rows with Anzahl 2 and 1.
    StimulusRow& row = rows[shot.Regelparameter];
    row.X = shot.Regelparameter;
    row.NX += shot.Fired ? 1 : 0;
    row.Anzahl += 1;
  }
  std::vector<StimulusRow> out;
  for (const auto& [x, row] : rows) out.push_back(row);
  return out;
}

}  // namespace refstats
