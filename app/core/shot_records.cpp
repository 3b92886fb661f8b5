// The shot look-ups by key; see shot_records.h.
#include "app/core/shot_records.h"

#include <algorithm>
#include <exception>

#include "rtl/variant.h"

namespace station {

// Reads the current order's shots into a list and answers the other look-ups from it, so that they
// depend on keys and not on the cursor. NewestShot takes the maximum key of that list,
// HighestShotKey reduces it to a number, and DeleteShotsAbove uses the list to decide what to
// remove.
std::vector<ShotInfo> OrderShots(ds::TDataSet& messwerte) {
  std::vector<ShotInfo> shots;
  ds::ForEachRecord(messwerte, [&shots](ds::TDataSet& d) {
    ShotInfo s;
    s.Messunglfdnr = d.FieldByName("Messunglfdnr").AsInteger();
    s.Messwertnr = d.FieldByName("Messwertnr").AsInteger();
    s.Unfinished = d.FieldByName("Zeit").IsNull() && d.FieldByName("Zuendergebnis").IsNull();
    shots.push_back(s);
  });
  return shots;
}

std::optional<ShotInfo> NewestShot(ds::TDataSet& messwerte) {
  const std::vector<ShotInfo> shots = OrderShots(messwerte);
  if (shots.empty()) return std::nullopt;
  return *std::max_element(shots.begin(), shots.end(), [](const ShotInfo& a, const ShotInfo& b) {
    return a.Messunglfdnr < b.Messunglfdnr;
  });
}

std::int32_t HighestShotKey(ds::TDataSet& messwerte) {
  const std::optional<ShotInfo> newest = NewestShot(messwerte);
  return newest ? newest->Messunglfdnr : 0;
}

bool LocateShot(ds::TDataSet& messwerte, std::int32_t messunglfdnr) {
  return messwerte.Locate("Messunglfdnr", {rtl::Variant(messunglfdnr)}, {});
}

int DeleteShotsAbove(ds::TDataSet& messwerte, std::int32_t above) {
  CancelPendingQuietly(messwerte);
  int deleted = 0;
  // Walks a copy of the list, so deleting cannot disturb the loop, and each record is located by
  // key first. With above 17 and keys 18, 12, 19, the records 18 and 19 go.
  for (const ShotInfo& s : OrderShots(messwerte)) {
    if (s.Messunglfdnr <= above || !LocateShot(messwerte, s.Messunglfdnr)) continue;
    messwerte.Delete();
    ++deleted;
  }
  return deleted;
}

void CancelPendingQuietly(ds::TDataSet& dataSet) {
  try {
    if (dataSet.State() == ds::dsEdit || dataSet.State() == ds::dsInsert) dataSet.Cancel();
  } catch (const std::exception&) {
  }
}

}  // namespace station
