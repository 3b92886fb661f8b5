// Loads a psrun dataset file into a TMemDataSet. The first line names the
// fields as "Field:Type[:Size]" (Type as the framework names field types,
// ignoring case); each further line is one record, cells separated by
// commas, a cell in double quotes may hold commas ("" for a quote). An empty
// cell is null. Any fault is a CsvError naming the line.
#pragma once

#include <filesystem>
#include <memory>
#include <stdexcept>
#include <string>

#include "dataset/mem_dataset.h"

namespace psrun {

class CsvError : public std::runtime_error {
 public:
  CsvError(int line, const std::string& reason) : std::runtime_error(reason), line_(line) {}
  int Line() const noexcept { return line_; }  // 1-based; 0 when the file is unreadable

 private:
  int line_;
};

// The open dataset named name with the file's records, cursor on the first.
std::unique_ptr<ds::TMemDataSet> LoadCsvDataSet(const std::filesystem::path& file, const std::string& name);

}  // namespace psrun
