// Small engine-wide routines of the access layer that several components
// and the SQL engine call: field-name lists, path names, the graphic BLOB
// probe, date-time field storage, field-type classes, index-definition
// look-up, and TdnList, a list of raw memory blocks.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/field_defs.h"
#include "dataset/stream.h"
#include "rtl/datetime.h"

namespace db {

// Appends the trimmed names of a ";" or "," separated list; a run of
// separators counts once, a leading one gives an empty first name, an
// empty text appends nothing. Returns how many names it appended.
std::int32_t SplitFieldNames(std::string_view text, std::vector<std::string>& list);

// True for an empty text and for a text holding ":", "\" or "/".
bool IsPathName(std::string_view text);

// Whether the stream holds a graphic BLOB value: the 8-byte header 1,0,0,1
// followed by a bitmap ("BM"). The stream is left at position 0.
bool IsStreamGraphic(ds::TStream& stream);

bool FieldDefExists(const ds::TFieldDefs& fieldDefs, std::string_view name);

// Record storage of a date-time in a field of fieldType: Date an int32
// day number (0001-01-01 is day 1), Time an int32 of milliseconds since
// midnight, any other type a double of day number * 86,400,000 plus the
// milliseconds. Values outside the date range raise EConvertError.
void DateTimeToFieldData(std::int32_t fieldType, void* out, rtl::TDateTime value);

bool IsBLOBFieldType(std::int32_t fieldType);       // 15 to 18
bool IsIndexableFieldType(std::int32_t fieldType);  // 1 to 11, 24, 25

// Position of the first index definition whose field list, case-insensitive
// fields and descending fields name the same fields in the same order as the
// texts (names split at ";" or ",", trimmed, compared ignoring case); -1 when none.
std::int32_t FindIndexDefByFields(const ds::TIndexDefs& indexDefs, std::string_view fields,
                                  std::string_view descFields, std::string_view caseInsFields);

// A list of zero-filled memory blocks owned by the list.
class TdnList {
 public:
  // A new block of size bytes at the end; its address.
  std::byte* Add(std::size_t size);
  std::byte* Items(std::size_t index) const { return items_.at(index).get(); }
  std::size_t Count() const { return items_.size(); }
  void Delete(std::size_t index);
  // Frees every block and empties the list.
  void Clear() { items_.clear(); }

 private:
  std::vector<std::unique_ptr<std::byte[]>> items_;
};

}  // namespace db
