// Fuzz target: ":name" parameter parsing of SQL texts (TParams::ParseSQL).
// Checks that parsing never grows the text and that a second pass over the
// same text finds no new parameter.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "dataset/params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  std::string_view sql(reinterpret_cast<const char*>(data), size);
  ds::TParams params;
  std::string parsed = params.ParseSQL(sql, true);
  if (parsed.size() > sql.size()) std::abort();
  int count = params.Count();
  if (params.ParseSQL(sql, true) != parsed || params.Count() != count) std::abort();
  for (int i = 0; i < count; ++i)
    if (&params.ParamByName(params[i].Name) != &params[i]) std::abort();
  return 0;
}
