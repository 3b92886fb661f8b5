// Fuzz target for SQL scripts. Input: a script of statements separated by
// ";", parsed by the statement-script processor with one parameter of each
// type (":s", ":i", ":f", ...): the lexer, every statement's parser and the
// expressions inside run; nothing is executed. Engine and run-time library
// errors are expected; anything else is a finding.
#include <cstddef>
#include <cstdint>
#include <string>

#include "dataset/params.h"
#include "db/sql/stmt/script_processor.h"
#include "rtl/exceptions.h"
#include "sql_fuzz_params.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  fuzzing::StartSqlFuzzRun();
  const std::string sql(reinterpret_cast<const char*>(data), size);
  const ds::TParams params = fuzzing::SqlFuzzParams();
  try {
    db::TSQLScriptProcessor processor(sql, &params);
  } catch (const rtl::Exception&) {
  }
  return 0;
}
