// The small engine-wide routines and TdnList.
#include "db/access/engine_routines.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace db {

namespace {
// Splits and compares field-name lists, probes streams and converts date-times to their stored
// form, all as stateless functions. Index look-up is built on the splitter: both sides are cut
// into trimmed names and compared pair by pair, so blanks, case and the choice of separator do not
// matter. TdnList alone keeps state, as the owner of its blocks.
bool IsSeparator(char c) { return c == ';' || c == ','; }

constexpr std::int64_t kMSecsPerDay = 86400000;
constexpr std::int64_t kDateDelta = 693594;  // day number of 1899-12-30
}  // namespace

std::int32_t SplitFieldNames(std::string_view text, std::vector<std::string>& list) {
  std::int32_t count = 0;
  std::size_t pos = 0;
  while (pos < text.size()) {
    std::size_t end = pos;
    while (end < text.size() && !IsSeparator(text[end])) ++end;
    list.push_back(rtl::Trim(text.substr(pos, end - pos)));
    ++count;
    while (end < text.size() && IsSeparator(text[end])) ++end;
    // A trailing separator adds no name, because pos then reaches the end of the text: ";a,,b;"
    // gives "", "a" and "b" and returns 3.
    pos = end;
  }
  return count;
}

bool IsPathName(std::string_view text) {
  return text.empty() || text.find_first_of(":\\/") != std::string_view::npos;
}

bool IsStreamGraphic(ds::TStream& stream) {
  stream.Seek(0, ds::soBeginning);
  // This early return needs no second Seek, as the stream is already at 0.
  if (stream.Size() < 10) return false;
  unsigned char head[10] = {};
  const std::int64_t got = stream.Read(head, sizeof head);
  stream.Seek(0, ds::soBeginning);
  // Bytes 4 to 7 of the header are read but not compared.
  return got == 10 && head[0] == 1 && head[1] == 0 && head[2] == 0 && head[3] == 1 && head[8] == 'B' &&
         head[9] == 'M';
}

bool FieldDefExists(const ds::TFieldDefs& fieldDefs, std::string_view name) {
  return fieldDefs.IndexOf(name) >= 0;
}

void DateTimeToFieldData(std::int32_t fieldType, void* out, rtl::TDateTime value) {
  // Written as a negated range test so that NaN, for which both comparisons are false, raises too.
  if (!(value >= rtl::MinDateTime && value <= rtl::MaxDateTime)) throw rtl::EConvertError(rtl::msg::SDateEncodeError);
  // Whole milliseconds first; the date part toward zero, the time its absolute rest.
  const auto total = static_cast<std::int64_t>(std::llround(value * static_cast<double>(kMSecsPerDay)));
  // For 1.5 total is 129600000, which gives day 693595 and 43200000 ms. For -1.25 it is
  // -108000000: the division truncates toward zero to day 693593, and the negated remainder is
  // 21600000 ms, that is 06:00.
  const std::int64_t days = total / kMSecsPerDay + kDateDelta;
  const std::int64_t msecs = total < 0 ? -(total % kMSecsPerDay) : total % kMSecsPerDay;
  if (fieldType == 9) {
    const auto v = static_cast<std::int32_t>(days);
    std::memcpy(out, &v, sizeof v);
  } else if (fieldType == 10) {
    const auto v = static_cast<std::int32_t>(msecs);
    std::memcpy(out, &v, sizeof v);
  } else {
    const double v = static_cast<double>(days) * static_cast<double>(kMSecsPerDay) + static_cast<double>(msecs);
    std::memcpy(out, &v, sizeof v);
  }
}

bool IsBLOBFieldType(std::int32_t fieldType) { return fieldType >= 15 && fieldType <= 18; }

bool IsIndexableFieldType(std::int32_t fieldType) {
  return (fieldType >= 1 && fieldType <= 11) || fieldType == 24 || fieldType == 25;
}

namespace {
// Whether two field lists name the same fields in the same order, ignoring
// case, blanks around names and which separator a list uses.
bool SameFieldList(std::string_view a, const std::vector<std::string>& b) {
  std::vector<std::string> names;
  SplitFieldNames(a, names);
  // The form with both end iterators compares the lengths as well, so a list that is only the
  // beginning of the other does not match.
  return std::equal(names.begin(), names.end(), b.begin(), b.end(),
                    [](const std::string& x, const std::string& y) { return rtl::SameText(x, y); });
}
}  // namespace

std::int32_t FindIndexDefByFields(const ds::TIndexDefs& indexDefs, std::string_view fields,
                                  std::string_view descFields, std::string_view caseInsFields) {
  std::vector<std::string> wanted, desc, caseIns;
  SplitFieldNames(fields, wanted);
  SplitFieldNames(descFields, desc);
  SplitFieldNames(caseInsFields, caseIns);
  // All three lists have to match, so an empty descFields finds only definitions without
  // descending fields.
  for (int i = 0; i < indexDefs.Count(); ++i) {
    const ds::TIndexDef& def = indexDefs[i];
    if (SameFieldList(def.Fields, wanted) && SameFieldList(def.CaseInsFields, caseIns) &&
        SameFieldList(def.DescFields, desc))
      return i;
  }
  return -1;
}

std::byte* TdnList::Add(std::size_t size) {
  // The array form of make_unique zeroes the bytes. When the vector grows only the pointers move,
  // so addresses handed out earlier stay valid until their block is deleted.
  items_.push_back(std::make_unique<std::byte[]>(size));
  return items_.back().get();
}

void TdnList::Delete(std::size_t index) {
  // Checked first because erasing past the end is undefined. Later blocks move down one index but
  // keep their addresses.
  if (index >= items_.size()) throw rtl::ListIndexError(static_cast<int>(index));
  items_.erase(items_.begin() + static_cast<std::ptrdiff_t>(index));
}

}  // namespace db
