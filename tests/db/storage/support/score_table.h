// The table of the record-change and model tests: ID (AutoInc, the record
// id), Name (String 12, case-insensitive index ByName), Score (Float,
// descending index ByScore, may be null), Num (Integer, index ByNum on
// "Num;ID"), Note (Integer, in no index), and whatever BLOB fields a test
// adds. TScoreRow is one record's plain fields; TScoreCodec turns it into
// the open table's record layout and back.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "db/storage/table/data_manager.h"

namespace db::testing {

struct TScoreRow {
  std::int32_t Id = 0;
  std::string Name;
  std::optional<double> Score;
  std::int32_t Num = 0;
  std::int32_t Note = 0;
  bool operator==(const TScoreRow&) const = default;
};

// The indexes of the score table, the record-id index first.
inline const std::vector<std::string> kScoreIndexNames = {"@ID", "ByName", "ByScore", "ByNum"};

inline std::vector<IndexDef> ScoreIndexDefs() {
  return {{"ByName", "Name", ixCaseInsensitive, "", ""},
          {"ByScore", "Score", ixDescending, "", ""},
          {"ByNum", "Num;ID", 0, "", ""}};
}

// Index numbers of the score table's indexes by name in an open table.
inline std::map<std::string, std::int32_t> ScoreIndexNumbers(TUlvoDataManager& manager) {
  std::map<std::string, std::int32_t> numbers;
  for (const std::string& name : kScoreIndexNames) {
    std::int32_t found = -1;
    for (std::int32_t i = 0; i < manager.Indexes().IndexCount(); ++i) {
      if (manager.Indexes().Header(i).Name == name) found = i;
    }
    EXPECT_GE(found, 0) << name;
    numbers[name] = found;
  }
  return numbers;
}

// Record bytes of the open table for a row, and back.
class TScoreCodec {
 public:
  explicit TScoreCodec(const TUlvoDataManager& manager) : manager_(manager) {}

  std::vector<std::uint8_t> Encode(const TScoreRow& r) const {
    const TRecordGeometry& g = manager_.Geometry();
    std::vector<std::uint8_t> b(static_cast<std::size_t>(g.RecordSize), 0);
    std::memcpy(b.data() + g.RecordDataSize, &r.Id, 4);
    std::memcpy(b.data() + Offset("Name"), r.Name.data(), r.Name.size());
    if (r.Score) {
      std::memcpy(b.data() + Offset("Score"), &*r.Score, 8);
    } else {
      const std::int32_t f = Field("Score");
      b[static_cast<std::size_t>(g.NullBitmapOffset + f / 8)] |= static_cast<std::uint8_t>(1u << (f % 8));
    }
    std::memcpy(b.data() + Offset("Num"), &r.Num, 4);
    std::memcpy(b.data() + Offset("Note"), &r.Note, 4);
    return b;
  }

  TScoreRow Decode(const std::uint8_t* p) const {
    const TRecordGeometry& g = manager_.Geometry();
    TScoreRow r;
    std::memcpy(&r.Id, p + g.RecordDataSize, 4);
    const char* name = reinterpret_cast<const char*>(p + Offset("Name"));
    r.Name.assign(name, strnlen(name, 12));
    const std::int32_t f = Field("Score");
    if ((p[g.NullBitmapOffset + f / 8] & (1u << (f % 8))) == 0) {
      double score = 0;
      std::memcpy(&score, p + Offset("Score"), 8);
      r.Score = score;
    }
    std::memcpy(&r.Num, p + Offset("Num"), 4);
    std::memcpy(&r.Note, p + Offset("Note"), 4);
    return r;
  }

  std::int32_t Field(const char* name) const { return manager_.InternalGetFieldNo(name, true); }
  std::int32_t Offset(const char* name) const {
    return manager_.Geometry().FieldOffsets[static_cast<std::size_t>(Field(name))];
  }

 private:
  const TUlvoDataManager& manager_;
};

}  // namespace db::testing
