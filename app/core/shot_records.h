// Finding the shots of the current order by key, never by position. The
// shot table stands in the order of its index on the order key, and after
// deletions that need not be the order the shots were appended in, so the
// newest shot is the one with the highest Messunglfdnr (the auto-increment
// key) and a shot is found again by that key. The scans run with the
// controls disabled and leave the cursor where it was.
#pragma once

#include <cstdint>
#include <optional>
#include <vector>

#include "dataset/dataset.h"

namespace station {

// One shot of the current order as the control-script protocol sees it.
struct ShotInfo {
  std::int32_t Messunglfdnr = 0;
  std::int32_t Messwertnr = 0;  // null counts as 0
  bool Unfinished = false;      // neither Zeit nor Zuendergebnis stored
};

// The shots of the current order (messwerte follows the order table), in
// table order. A pending edit or insert is posted or cancelled first.
std::vector<ShotInfo> OrderShots(ds::TDataSet& messwerte);
// The shot with the highest Messunglfdnr; none while the order has no shot.
std::optional<ShotInfo> NewestShot(ds::TDataSet& messwerte);
// The highest Messunglfdnr of the current order's shots, 0 without one.
std::int32_t HighestShotKey(ds::TDataSet& messwerte);
// Moves messwerte to the shot with this Messunglfdnr; false (staying put)
// when the current order has none.
bool LocateShot(ds::TDataSet& messwerte, std::int32_t messunglfdnr);
// Deletes the current order's shots whose Messunglfdnr is above `above`
// (a pending edit or insert is cancelled first); the number deleted.
int DeleteShotsAbove(ds::TDataSet& messwerte, std::int32_t above);
// Cancels a pending edit or insert of dataSet; a failing cancel is ignored
// (used on failure paths, where the first error is the one reported).
void CancelPendingQuietly(ds::TDataSet& dataSet);

}  // namespace station
