// The shots of a series and the grouped rows the evaluations read: by level
// (the Regelstufen query) and by stimulus (the Bewertung query). Grouping by
// stimulus compares values exactly, as SQL GROUP BY does.
#pragma once

#include <vector>

namespace refstats {

// One shot in firing order.
struct Shot {
  int Regelstufe = 0;         // level of the shot
  double Regelparameter = 0;  // stimulus of the shot
  bool Fired = false;         // Zuendergebnis 1
};

// The shots at one level.
struct LevelRow {
  int Regelstufe = 0;  // the level
  int NX = 0;          // fired
  int Anzahl = 0;      // all shots
};

// The shots at one stimulus.
struct StimulusRow {
  double X = 0;   // the stimulus
  int NX = 0;     // fired
  int Anzahl = 0; // all shots
};

// Shots grouped by level, ascending.
std::vector<LevelRow> ByLevel(const std::vector<Shot>& shots);

// Shots grouped by stimulus, ascending.
std::vector<StimulusRow> ByStimulus(const std::vector<Shot>& shots);

}  // namespace refstats
