// Index definitions, adding, deleting and preparing; see index_set.h.
#include "db/storage/index/index_set.h"

#include <algorithm>
#include <vector>

#include "db/storage/engine_state.h"
#include "db/storage/values/field_names.h"
#include "db/storage/values/tbl_exception.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {
namespace {

constexpr char kAddError[] = "Error in TUlvoDataManager.InternalAddIndex - ";
constexpr char kDeleteError[] = "Error in TUlvoDataManager.DeleteIndex - ";

std::vector<std::string> SplitNames(std::string_view text) {
  rtl::TStringList list;
  SplitFieldNames(text, list);
  std::vector<std::string> names;
  for (int i = 0; i < list.Count(); ++i) names.push_back(list[i]);
  return names;
}

// Compares without regard to case, as field names are matched elsewhere here.
bool Holds(const std::vector<std::string>& names, const std::string& name) {
  const std::string lower = rtl::LowerCase(name);
  for (const auto& n : names) {
    if (rtl::LowerCase(n) == lower) return true;
  }
  return false;
}

// Flag i is bit i % 8 of byte i / 8, lowest bit first: i = 10 changes mask 4 in byte 1. The vector
// must already be long enough.
void SetBit(std::vector<std::uint8_t>& flags, std::size_t i, bool value) {
  const auto mask = static_cast<std::uint8_t>(1u << (i % 8));
  if (value) {
    flags[i / 8] = static_cast<std::uint8_t>(flags[i / 8] | mask);
  } else {
    flags[i / 8] = static_cast<std::uint8_t>(flags[i / 8] & ~mask);
  }
}

}  // namespace

// The result is the position shared by headers_, orders_, built_ and comparators_, or -1. It goes
// stale when an index before it is deleted.
std::int32_t TTableIndexes::FindIndex(std::string_view name) const {
  const std::string lower = rtl::LowerCase(name);
  for (std::size_t i = 0; i < headers_.size(); ++i) {
    if (rtl::LowerCase(headers_[i].Name) == lower) return static_cast<std::int32_t>(i);
  }
  return -1;
}

bool TTableIndexes::IndexExists(std::string_view name) const { return FindIndex(name) >= 0; }

const TKeyComparator& TTableIndexes::Comparator(std::int32_t indexNo) {
  const IndexHeaderType& index = headers_.at(static_cast<std::size_t>(indexNo));
  // Comparators are made on first use, so this vector may be shorter than headers_; code that
  // erases by position has to allow for that.
  if (comparators_.size() < headers_.size()) comparators_.resize(headers_.size());
  auto& slot = comparators_[static_cast<std::size_t>(indexNo)];
  if (!slot) slot = TKeyComparator::ForRecords(index, table_->FieldHeaders(), table_->Geometry());
  return *slot;
}

std::string TTableIndexes::CreateAutoIndex(std::string_view fields, std::string_view descFields,
                                           std::string_view caseInsFields) {
  std::string name;
  do {
    name = RandomName("$_IDX_");
  } while (IndexExists(name));
  // Not saved here, and EncodeIndexFile leaves out names that start with "$", so such an index
  // does not reach the file on later saves either.
  AddIndex(name, fields, true, caseInsFields, descFields, 0, nullptr);
  return name;
}

bool TTableIndexes::MaintainAllIndexes() {
  // Tables above the limit answer true at once and leave the burst state untouched.
  if (table_->TableHeader().RecordCount > kSmallTableLimit) return true;
  const std::int64_t now = State().MillisecondClock();
  bool result = true;
  // The gap is measured from the previous call, not from the start of the burst. Each quick call
  // raises the count, and the result turns false once it exceeds kChangeBurstLimit; one pause of
  // at least kChangeBurstInterval sets it back to 0.
  if (now - lastChangeTick_ < kChangeBurstInterval) {
    ++changeBurstCount_;
    result = changeBurstCount_ <= kChangeBurstLimit;
  } else {
    changeBurstCount_ = 0;
  }
  lastChangeTick_ = now;
  return result;
}

void TTableIndexes::AddIndex(std::string_view name, std::string_view fields, bool noSave,
                             std::string_view caseInsFields, std::string_view descFields, std::uint8_t options,
                             TIndexFileAccess* file) {
  const std::vector<std::string> keyNames = SplitNames(fields);
  const std::vector<std::string> desc = SplitNames(descFields);
  const std::vector<std::string> caseIns = SplitNames(caseInsFields);
  std::vector<std::string> orderTexts, caseTexts;
  const std::string& recordIdName = table_->TableHeader().RecordIdName;
  const auto& headers = table_->FieldHeaders();
  for (const auto& f : keyNames) {
    // A table-wide option overrides the per-field lists. The texts "down" and "yes" are compared
    // literally in InternalAddIndex, so both places must change together.
    orderTexts.push_back((options & ixDescending) != 0 || Holds(desc, f) ? "down" : "up");
    caseTexts.push_back((options & ixCaseInsensitive) != 0 || Holds(caseIns, f) ? "yes" : "no");
    // The record id is accepted by its name from the table header, as it need not appear among the
    // field headers.
    bool known = rtl::SameText(f, recordIdName);
    for (const auto& h : headers) known = known || rtl::SameText(h.Name, f);
    if (!known) throw UTblException(1067, "", {f});
  }
  InternalAddIndex(name.substr(0, 255), keyNames, (options & ixDescending) != 0, (options & ixCaseInsensitive) != 0,
                   options, caseTexts, orderTexts);
  // Runs only after InternalAddIndex has succeeded, so a failed add never rewrites the file.
  if (!noSave && file != nullptr) SaveIndexes(*file);
}

void TTableIndexes::InternalAddIndex(std::string_view name, const std::vector<std::string>& fieldNames,
                                     bool descendingAll, bool caseInsensitiveAll, std::uint8_t options,
                                     const std::vector<std::string>& caseTexts,
                                     const std::vector<std::string>& orderTexts) {
  const TTableHeader& table = table_->TableHeader();
  if (name.empty()) throw rtl::Exception(std::string(kAddError) + "name is empty.");
  // The old layout allows names of 20 bytes, the current one 255. AddIndex has already cut the
  // name to 255, so through it only the old limit can be exceeded.
  const std::size_t limit = IsOldLayout(table.Version) ? 20 : 255;
  if (name.size() > limit) throw rtl::Exception(std::string(kAddError) + "name length > .253");
  if (fieldNames.empty()) throw rtl::Exception(std::string(kAddError) + "empty field name list");
  if (orderTexts.empty()) throw rtl::Exception(std::string(kAddError) + "empty sort orders list");
  if (IndexExists(name)) {
    throw rtl::Exception(std::string(kAddError) + "index \"" + std::string(name) + "\" already exists!");
  }
  const std::size_t n = fieldNames.size();
  IndexHeaderType index;
  index.Options = options;
  index.Name = std::string(name);
  index.Fields.assign(n, 0);
  // One bit per key field, rounded up to whole bytes: 9 fields take 2 bytes. Fields start as
  // ascending and case-sensitive, and the loop below changes the bits.
  index.AscendingFlags.assign((n + 7) / 8, 0xFF);
  index.CaseFlags.assign((n + 7) / 8, 0);
  index.CaseInsensitiveAll = caseInsensitiveAll ? 1 : 0;
  index.DescendingAll = descendingAll ? 1 : 0;
  const auto& headers = table_->FieldHeaders();
  for (std::size_t i = 0; i < n; ++i) {
    if (rtl::LowerCase(fieldNames[i]) == rtl::LowerCase(table.RecordIdName)) {
      // -1 stands for the record id, which has no field number; real fields use their position in
      // the field headers.
      index.Fields[i] = -1;
      continue;
    }
    std::int32_t fieldNo = -1;
    for (std::size_t f = 0; f < headers.size() && fieldNo < 0; ++f) {
      if (rtl::SameText(headers[f].Name, fieldNames[i])) fieldNo = static_cast<std::int32_t>(f);
    }
    if (fieldNo < 0) throw UTblException(1067, "", {fieldNames[i]});
    const TFieldType type = headers[static_cast<std::size_t>(fieldNo)].FieldType;
    if (!IsIndexableFieldType(type)) throw rtl::Exception(std::string(kAddError) + "unsupported field type!");
    index.Fields[i] = fieldNo;
    SetBit(index.AscendingFlags, i, i >= orderTexts.size() || orderTexts[i] != "down");
    // Case folding is kept for string types only, so asking for it on a number field has no
    // effect. A missing text counts as "no", as a missing order text counts as ascending.
    SetBit(index.CaseFlags, i,
           i < caseTexts.size() && caseTexts[i] == "yes" && (type == ftString || type == ftWideString));
  }
  headers_.push_back(std::move(index));
  orders_.emplace_back();
  // The zeros only give the order its length; the false flag below makes PrepareIndex replace them
  // with sorted numbers.
  orders_.back().SetCount(table.RecordCount);
  built_.push_back(false);
  // The index is already in the vectors because PrepareIndex works by position. If the sort
  // throws, each is cut back so that they stay the same length.
  try {
    PrepareIndex(IndexCount() - 1, 1);
  } catch (...) {
    headers_.pop_back();
    orders_.pop_back();
    built_.pop_back();
    // A comparator left behind here would be taken for that of the next index added at this
    // position.
    if (comparators_.size() > headers_.size()) comparators_.resize(headers_.size());
    throw;
  }
}

bool TTableIndexes::HasDuplicateKeys(std::int32_t indexNo) {
  // Needs the sorted order: equal keys are then neighbours, so one pass comparing each record with
  // the one before finds any duplicate.
  PrepareIndex(indexNo, 1);
  const TIndexOrder& order = orders_.at(static_cast<std::size_t>(indexNo));
  const TKeyComparator& compare = Comparator(indexNo);
  const auto size = static_cast<std::size_t>(table_->Geometry().RecordSize);
  std::vector<std::uint8_t> previous(size), current(size);
  for (std::int32_t p = 0; p < order.Count(); ++p) {
    // A record buffer is valid only until the next read: keep copies.
    const std::uint8_t* record = table_->RecordBuffer(order.Item(p));
    std::copy(record, record + size, current.begin());
    // Compares the key fields without the record-id tie-break, which would tell records with equal
    // keys apart.
    if (p > 0 && compare.Compare(previous.data(), current.data(), compare.KeyFieldCount()) == 0) return true;
    previous.swap(current);
  }
  return false;
}

std::int32_t TTableIndexes::DeleteIndex(std::string_view name, bool noSave, TIndexFileAccess* file) {
  if (!table_->IsOpen()) throw rtl::Exception(std::string(kDeleteError) + "table is not opened.");
  if (name.empty()) throw rtl::Exception(std::string(kDeleteError) + "name is empty.");
  const std::int32_t position = FindIndex(name);
  if (position < 0) {
    throw rtl::Exception(std::string(kDeleteError) + "index \"" + std::string(name) + "\" doesn't exist!");
  }
  // Checked before anything is erased, so a refused delete leaves the set unchanged.
  if (IndexCount() == 1) throw rtl::Exception("TUlvoDataManager.DeleteIndex - last index deleted!");
  const auto at = static_cast<std::ptrdiff_t>(position);
  // The vectors are erased at the same place to stay in step. Later indexes move down by one, and
  // the returned old position lets callers adjust numbers they hold.
  headers_.erase(headers_.begin() + at);
  orders_.erase(orders_.begin() + at);
  built_.erase(built_.begin() + at);
  if (comparators_.size() > static_cast<std::size_t>(position)) comparators_.erase(comparators_.begin() + at);
  if (!noSave && file != nullptr) SaveIndexes(*file);
  return position;
}

void TTableIndexes::PrepareIndex(std::int32_t indexNo, std::int32_t report) {
  const auto i = static_cast<std::size_t>(indexNo);
  // Makes repeated calls cheap, so callers can prepare an index whenever they need its order. at()
  // throws on a bad index number before orders_ is touched.
  if (built_.at(i)) return;
  TIndexOrder& order = orders_[i];
  if (table_->TableHeader().RecordCount <= 0) {
    order.SetCount(0);
  } else {
    const bool reports = !silent_ && report == 1;
    if (reports) table_->DoBuildIndexesProgress(true, false, 0);
    ++sortCount_;
    BuildIndex(headers_[i], *table_, order, reports);
    if (reports) table_->DoBuildIndexesProgress(false, true, 100);
  }
  // Set only after the sort succeeded; if BuildIndex throws, the index stays unbuilt and the next
  // call tries again.
  built_[i] = true;
}

void TTableIndexes::PrepareAllIndexes() {
  for (std::int32_t i = 0; i < IndexCount(); ++i) PrepareIndex(i, 1);
}

void TTableIndexes::RebuildAllIndexes() {
  const bool previous = silent_;
  // Silences the progress reports of the single sorts; one closing report follows when there is
  // more than one index. The old value is restored on both exits, or later sorts would stay
  // silent.
  silent_ = true;
  try {
    for (std::int32_t i = 0; i < IndexCount(); ++i) {
      // Clearing the flag forces a new sort, since PrepareIndex returns at once for an index
      // marked built.
      built_[static_cast<std::size_t>(i)] = false;
      PrepareIndex(i, 1);
    }
  } catch (...) {
    silent_ = previous;
    throw;
  }
  silent_ = previous;
  if (IndexCount() > 1) table_->DoBuildIndexesProgress(false, true, 100);
}

void TTableIndexes::CreateDefaultIndexes(bool autoIndexes) {
  const TTableHeader& table = table_->TableHeader();
  // Made first, so it takes position 0 in a cleared set. LoadIndexes asks for the per-field
  // indexes only when it read more than one name starting with "@", as this index accounts for
  // one.
  AddIndex("@" + table.RecordIdName, table.RecordIdName, true, "", "", ixUnique, nullptr);
  if (!autoIndexes) return;
  for (const auto& field : table_->FieldHeaders()) {
    const TFieldType t = field.FieldType;
    if (t == ftBytes || t == ftBlob || t == ftMemo || t == ftGraphic || t == ftFmtMemo) continue;
    // The record-id column has its index above; other kinds cannot be keys.
    if (rtl::SameText(field.Name, table.RecordIdName) || !IsIndexableFieldType(t)) continue;
    // String fields get two indexes: a field City gives "@@City" ignoring case and "@City"
    // respecting it. Other indexable fields get only the second.
    if (t == ftString || t == ftWideString) {
      AddIndex("@@" + field.Name, field.Name, true, "", "", ixCaseInsensitive, nullptr);
    }
    AddIndex("@" + field.Name, field.Name, true, "", "", 0, nullptr);
  }
}

// Empties the vectors that share positions together. fileHeader_ is not reset here, so LoadIndexes
// sets it after each call.
void TTableIndexes::Clear() {
  headers_.clear();
  orders_.clear();
  built_.clear();
  comparators_.clear();
}

}  // namespace db
