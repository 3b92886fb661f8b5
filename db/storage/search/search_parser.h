// TSearchParser: compiles a dataset's condition text (filter, range or find
// condition) once into a flat list of search operations and evaluates that
// list either over the whole table, giving a match set with one entry per
// record, or for one record buffer. The dataset compares a field with an
// operand (IDatasetLink); the parser supplies the grammar, the operand texts
// and the combination with "not", "and", "or" and brackets:
//
//   expression := term { "or" term }
//   term       := factor { "and" factor }
//   factor     := "not" factor | "(" expression ")" | field operator [operand]
//
// The list is the infix sequence of the text (a bracket around a single
// condition is dropped). Compiling and both evaluations walk the text and
// the list with explicit stacks rather than by recursion, so no nesting
// depth in an outside text can exhaust the call stack.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "db/storage/table/dataset_link.h"
#include "db/storage/arrays/engine_arrays.h"
#include "db/storage/search/search_operation.h"

namespace db {

// What the parser needs of the table: field numbers and the record count.
// The table storage provides it.
class ISearchTable {
 public:
  virtual ~ISearchTable() = default;
  // The field number of name (-1 = the record-id column); with raiseIfMissing
  // an unknown name raises "Error in TUlvoDataManager.InternalGetFieldNo -
  // field \"name\" not found!", else gives -2.
  virtual std::int32_t InternalGetFieldNo(std::string_view name, bool raiseIfMissing) const = 0;
  virtual std::int32_t RecordCount() const = 0;
};

class TSearchParser {
 public:
  // The parser lives as long as its dataset and the dataset's table.
  TSearchParser(IDatasetLink& dataset, const ISearchTable& table);

  // Compiles text. A text that is blank after trimming compiles to nothing.
  // A failed compile raises its parse error and leaves no compiled list and
  // no stored text.
  void Prepare(std::string_view text);
  // Evaluates the compiled list over every record; the result (non-zero for
  // each matching record) is the array at the bottom of the stack. Raises
  // "TSearchParser.Parse - Expression is blank." without a compiled list.
  TBitsArray& Parse();
  // Evaluates the compiled list for one record buffer. The right operand of
  // "or" after true and of "and" after false is passed over without asking
  // the dataset.
  bool MatchRecord(const std::uint8_t* recordBuffer);

  // Filter options (kSearchCaseInsensitive, kSearchNoPartialCompare), set by
  // the dataset before Prepare; passed to every condition evaluation.
  std::uint8_t Options() const { return options_; }
  void SetOptions(std::uint8_t options) { options_ = options; }

  // The text of the last successful Prepare.
  const std::string& Text() const { return text_; }
  // Entries of the last successful compile; 0 = no expression.
  std::int32_t CompiledCount() const { return compiledCount_; }
  // The list; its first CompiledCount entries are the compiled expression.
  const TSearchOperations& Operations() const { return operations_; }
  // The result of the last Parse.
  TBitsArray& Result() { return stack_[0]; }
  // Match sets held for the whole-table evaluation (5 at start, grown by 5).
  std::int32_t StackCapacity() const { return static_cast<std::int32_t>(stack_.size()); }

 private:
  static constexpr std::int32_t kStackGrowth = 5;

  // Compiling; positions count from 1 as in the text routines.
  void Compile();
  bool MatchKeyword(std::string_view keyword, bool wholeWord);
  void ReadCondition();
  std::string ReadFieldName();
  std::uint8_t ReadOperator();
  std::string ReadOperand(TSearchOperation& op);
  TSearchOperation& NewEntry(std::uint8_t kind);
  std::string Rest() const;

  // Evaluation helpers: the index behind the factor or term starting at pos.
  std::int32_t SkipFactor(std::int32_t pos) const;
  std::int32_t SkipTerm(std::int32_t pos) const;
  void PushStack(std::int32_t recordCount);

  IDatasetLink& dataset_;
  const ISearchTable& table_;
  std::string text_;
  std::vector<TBitsArray> stack_;
  std::int32_t stackTop_ = 0;
  const std::uint8_t* recordBuffer_ = nullptr;
  TSearchOperations operations_;
  std::int32_t compiledCount_ = 0;
  std::int32_t parseCount_ = 0;
  std::uint8_t options_ = 0;
  std::size_t position_ = 1;  // compile position in text_, from 1
};

}  // namespace db
