// Finding records in a TUlvoDataset: by the lookup key in the current index
// (GotoKey), by field values (Locate, Lookup, both through PrepareAndLocate)
// and by the Filter text stepping from match to match (FindRecord behind
// FindFirst, FindNext, FindPrior, FindLast).
//
// A search that finds nothing reports it by its result only: the current
// record stays and no scroll event is sent, so the before-scroll event
// comes after the search, once a record is known to be reached.
//
// Every search that moves sets CurrentPos itself and resyncs exactly: a
// re-finding of the old record that UpdateCursorPos left pending for the
// next fetch (LastBookmark) is dropped first.
//
// FindRecord keeps the physical record numbers of the visible matches in
// visible order and the index of the last one found. Physical numbers move
// when records are deleted, so the list is built again before use when the
// table changed since it was built: through this dataset (editing marks it
// stale) or through another one (the storage's change counter moved).
#include <algorithm>

#include "db/access/engine_routines.h"
#include "db/access/session.h"
#include "db/access/ulvo_dataset.h"
#include "db/storage/table/data_manager.h"
#include "db/storage/search/search_parser.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

bool TUlvoDataset::GotoKey() {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  CheckTableOpen("GotoKey");
  const TKeyBuffer* key = KeyBuffers(0);
  if (key == nullptr) return false;
  // Unset key fields are null and match only nulls.
  const std::int32_t position = SearchVisible(key->Record.data(), key->FieldCount, false, true);
  if (position < 0) return false;
  DoBeforeScroll();
  CursorPosChanged();
  lastBookmark_ = -1;
  currentPos_ = position;
  Resync({ds::rmExact, ds::rmCenter});
  DoAfterScroll();
  return true;
}

bool TUlvoDataset::Locate(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                          ds::TLocateOptions options) {
  TSessionLock lock(GetSession());
  // A pending edit is posted (or dropped) first: moving would discard it.
  if (Active()) CheckBrowseMode();
  if (GetRecordCount() == 0) return false;
  std::uint8_t flags = 0;
  if (options.Contains(ds::loCaseInsensitive)) flags |= kSearchCaseInsensitive;
  if (!options.Contains(ds::loPartialKey)) flags |= kSearchNoPartialCompare;
  const std::int32_t physRecNo = PrepareAndLocate(std::string(keyFields), keyValues, flags, soEqual);
  if (physRecNo < 0) return false;
  DoBeforeScroll();
  lastBookmark_ = -1;
  SetTablePositionByPhysRecNo(physRecNo);
  if (Active()) Resync({ds::rmExact, ds::rmCenter});
  DoAfterScroll();
  return true;
}

rtl::Variant TUlvoDataset::Lookup(std::string_view keyFields, const std::vector<rtl::Variant>& keyValues,
                                  std::string_view resultFields) {
  std::vector<rtl::Variant> values = LookupValues(keyFields, keyValues, resultFields);
  return values.empty() ? rtl::Variant::Null() : values.front();
}

std::vector<rtl::Variant> TUlvoDataset::LookupValues(std::string_view keyFields,
                                                     const std::vector<rtl::Variant>& keyValues,
                                                     std::string_view resultFields) {
  TSessionLock lock(GetSession());
  if (Active()) {
    CheckBrowseMode();
    UpdateCursorPos();
  }
  CheckTableOpen("Lookup");
  const std::int32_t remembered = currentPos_;
  std::vector<rtl::Variant> values;
  const std::int32_t physRecNo = PrepareAndLocate(std::string(keyFields), keyValues, kSearchNoPartialCompare, soEqual);
  if (physRecNo < 0) return values;

  // Back to the remembered record, without scroll events, also on failure.
  const auto restore = [&] {
    lastBookmark_ = -1;
    currentPos_ = remembered;
    if (!Active()) return;
    currentPos_ = std::clamp(currentPos_, 0, std::max(VisibleCount() - 1, 0));
    CursorPosChanged();
    Resync({ds::rmExact, ds::rmCenter});
  };
  try {
    lastBookmark_ = -1;
    SetTablePositionByPhysRecNo(physRecNo);
    if (Active()) {
      CursorPosChanged();
      Resync({ds::rmExact, ds::rmCenter});
    }
    std::vector<std::string> names;
    SplitFieldNames(resultFields, names);
    for (const std::string& name : names) values.push_back(FieldByName(name).Value());
  } catch (...) {
    restore();
    throw;
  }
  restore();
  return values;
}

bool TUlvoDataset::FindRecord(bool restart, bool goForward) {
  TSessionLock lock(GetSession());
  CheckBrowseMode();
  SetFound(false);

  // Without a condition: plain navigation, which sends its own scroll events.
  if (rtl::Trim(Filter()).empty() || (bdeLikeFilter_ && !Filtered())) {
    if (restart) {
      if (goForward) {
        First();
      } else {
        Last();
      }
    } else if (goForward) {
      Next();
    } else {
      Prior();
    }
    const bool result = goForward ? !Eof() : !Bof();
    SetFound(result);
    return result;
  }

  UpdateCursorPos();
  CursorPosChanged();
  RefreshIfChanged();
  CheckTableOpen("FindRecord");
  if (restart) {
    findMatchesStale_ = false;
    if (!keyParser_) {
      keyTable_ = MakeSearchTable("FindRecord");
      keyParser_ = std::make_unique<TSearchParser>(*this, *keyTable_);
    }
    // A quoted value compares by prefix only when written with a trailing "*".
    std::uint8_t options = FilterOptionsByte();
    const std::string& text = Filter();
    if ((options & kSearchNoPartialCompare) == 0 && (text.size() < 2 || text[text.size() - 2] != '*')) {
      options |= kSearchNoPartialCompare;
    }
    keyParser_->SetOptions(options);
    keyParser_->Prepare(text);
    BuildFindMatches();
  } else if (findMatchesStale_ || findMatchesStamp_ != dataManager_->TableHeader().ChangeCounter) {
    findMatchesStale_ = false;
    const std::int32_t previous = findMatchPos_;
    BuildFindMatches();
    findMatchPos_ = std::min(previous, FindMatchCount());
  }

  const std::int32_t count = FindMatchCount();
  const auto positionOf = [&](std::int32_t match) {
    return PhysRecNoToPosition(findMatches_[static_cast<std::size_t>(match)]);
  };
  std::int32_t position = -1;
  if (restart) {
    if (count > 0) {
      findMatchPos_ = goForward ? 0 : count - 1;
      position = positionOf(findMatchPos_);
    }
  } else if (goForward) {
    while (position < 0 && findMatchPos_ < count - 1) position = positionOf(++findMatchPos_);
  } else {
    while (position < 0 && findMatchPos_ >= 1) position = positionOf(--findMatchPos_);
  }

  const bool found = position >= 0;
  if (found) {
    DoBeforeScroll();
    lastBookmark_ = -1;
    currentPos_ = position;
    if (Active()) Resync({ds::rmExact, ds::rmCenter});
  }
  SetFound(found);
  if (found) DoAfterScroll();
  return found;
}

void TUlvoDataset::BuildFindMatches() {
  findMatches_.clear();
  findMatchesStamp_ = dataManager_->TableHeader().ChangeCounter;
  if (!keyParser_ || keyParser_->CompiledCount() == 0) return;
  const TBitsArray& matches = keyParser_->Parse();
  const std::int32_t count = VisibleCount();
  for (std::int32_t k = 0; k < count; ++k) {
    const std::int32_t rec = PhysRecNoAt(k);
    if (rec >= 0 && rec < matches.Size() && matches.GetValue(rec) != 0) findMatches_.push_back(rec);
  }
}

}  // namespace db
