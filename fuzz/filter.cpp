// Fuzz target for filter texts. Input: one byte of settings (bits 0 and 1
// the filter options, bit 2 a "," decimal separator), then the condition
// text, prepared against the ten-record sample table of the parser tests.
// A text that compiles is evaluated both ways: Parse over the table and
// MatchRecord per record must agree on every record.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "db/storage/search/search_parser.h"
#include "db/storage/support/search_table_link.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  rtl::GlobalFormatSettings().DecimalSeparator = (data[0] & 4) != 0 ? ',' : '.';
  db::testing::TSearchTableLink table = db::testing::SampleSearchTable();
  db::TSearchParser parser(table, table);
  parser.SetOptions(static_cast<std::uint8_t>(data[0] & 3));
  try {
    parser.Prepare(std::string(reinterpret_cast<const char*>(data + 1), size - 1));
  } catch (const rtl::Exception&) {
    if (parser.CompiledCount() != 0 || !parser.Text().empty()) std::abort();
    return 0;
  }
  if (parser.CompiledCount() == 0) return 0;
  const db::TBitsArray& bits = parser.Parse();
  if (bits.Size() != table.RecordCount()) std::abort();
  for (std::int32_t r = 0; r < table.RecordCount(); ++r) {
    if ((bits.GetValue(r) != 0) != parser.MatchRecord(table.Record(r))) std::abort();
  }
  return 0;
}
