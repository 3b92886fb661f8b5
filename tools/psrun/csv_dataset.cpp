// The dataset file reader of psrun: header cells to field definitions, then
// one appended record per line, each cell set through the field's text form.
#include "csv_dataset.h"

#include <charconv>
#include <string_view>
#include <vector>

#include "rtl/encoding.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace psrun {

namespace {

// Turns a comma-separated text into an open in-memory dataset. The header line is split into cells
// that become field definitions, the dataset is opened, and each later line is split the same way
// and posted as a record. The quoted flag has to travel with the text, because it is the only
// thing that tells an empty string from a null. Framework exceptions are rethrown as CsvError with
// the line being worked on.
struct Cell {
  std::string text;
  bool quoted = false;
};

// A quote has a special meaning only as the first character of a cell; in a"b it is plain text.
// Each pass ends at a comma or at the end of the line, so "a," yields two cells, the second empty,
// and an empty line yields one.
std::vector<Cell> SplitCells(std::string_view line, int lineNo) {
  std::vector<Cell> cells;
  std::size_t i = 0;
  for (;;) {
    Cell cell;
    if (i < line.size() && line[i] == '"') {
      cell.quoted = true;
      ++i;
      for (;;) {
        // Lines are cut before cells, so a quoted cell cannot continue on the next line.
        if (i >= line.size()) throw CsvError(lineNo, "unterminated quoted cell");
        if (line[i] == '"') {
          // A doubled quote stands for one character: "a""b" becomes a"b. A single one closes the
          // cell.
          if (i + 1 < line.size() && line[i + 1] == '"') {
            cell.text += '"';
            i += 2;
            continue;
          }
          ++i;
          break;
        }
        cell.text += line[i++];
      }
      if (i < line.size() && line[i] != ',') throw CsvError(lineNo, "text after a quoted cell");
    } else {
      const std::size_t comma = line.find(',', i);
      const std::size_t end = comma == std::string_view::npos ? line.size() : comma;
      cell.text = std::string(line.substr(i, end - i));
      i = end;
    }
    cells.push_back(std::move(cell));
    if (i >= line.size()) return cells;
    ++i;  // the comma
  }
}

// Leaves type untouched when no name matches.
bool FieldTypeOf(std::string_view name, ds::TFieldType& type) {
  static constexpr ds::TFieldType kTypes[] = {
      ds::ftString, ds::ftSmallint, ds::ftInteger, ds::ftWord,     ds::ftBoolean, ds::ftFloat,
      ds::ftCurrency, ds::ftBCD,    ds::ftDate,    ds::ftTime,     ds::ftDateTime, ds::ftBytes,
      ds::ftVarBytes, ds::ftAutoInc, ds::ftBlob,   ds::ftMemo,     ds::ftGraphic, ds::ftFmtMemo,
      ds::ftWideString, ds::ftLargeint};
  for (const ds::TFieldType t : kTypes) {
    if (rtl::SameText(name, ds::FieldTypeName(t))) {
      type = t;
      return true;
    }
  }
  return false;
}

void AddFieldDef(ds::TMemDataSet& data, const std::string& header, int lineNo) {
  std::vector<std::string> parts;
  std::size_t start = 0;
  for (;;) {
    const std::size_t colon = header.find(':', start);
    parts.push_back(header.substr(start, colon == std::string::npos ? std::string::npos : colon - start));
    if (colon == std::string::npos) break;
    start = colon + 1;
  }
  // "Name:String:20" gives three parts and "Name:String" two, in which case size stays 0.
  if (parts.size() < 2 || parts.size() > 3) throw CsvError(lineNo, "header cell '" + header + "' is not Field:Type[:Size]");
  if (parts[0].empty()) throw CsvError(lineNo, "empty field name");
  ds::TFieldType type = ds::ftUnknown;
  if (!FieldTypeOf(parts[1], type)) throw CsvError(lineNo, "unknown field type '" + parts[1] + "'");
  int size = 0;
  if (parts.size() == 3) {
    const char* b = parts[2].data();
    const char* e = b + parts[2].size();
    const auto r = std::from_chars(b, e, size);
    // from_chars stops at the first foreign character, so the end pointer test refuses "20x"; it
    // also accepts a minus sign, hence the test for a positive size.
    if (parts[2].empty() || r.ec != std::errc() || r.ptr != e || size <= 0)
      throw CsvError(lineNo, "bad field size '" + parts[2] + "'");
  }
  data.FieldDefs().Add(parts[0], type, size);
}

}  // namespace

std::unique_ptr<ds::TMemDataSet> LoadCsvDataSet(const std::filesystem::path& file, const std::string& name) {
  std::string text;
  try {
    text = rtl::readTextFile(file);
  } catch (const rtl::Exception& e) {
    throw CsvError(0, e.Message());
  }
  std::vector<std::string> lines;
  for (std::size_t start = 0; start < text.size();) {
    std::size_t nl = text.find('\n', start);
    if (nl == std::string::npos) nl = text.size();
    std::string line = text.substr(start, nl - start);
    if (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(std::move(line));
    start = nl + 1;
  }
  if (lines.empty()) throw CsvError(1, "no header line");

  auto data = std::make_unique<ds::TMemDataSet>();
  data->SetName(name);
  const std::vector<Cell> header = SplitCells(lines[0], 1);
  try {
    for (const Cell& cell : header) AddFieldDef(*data, cell.text, 1);
    // The field definitions must be complete before the dataset is opened.
    data->Open();
  } catch (const rtl::Exception& e) {
    throw CsvError(1, e.Message());
  }
  for (std::size_t k = 1; k < lines.size(); ++k) {
    const int lineNo = static_cast<int>(k) + 1;
    // The splitting loop makes no entry for a single closing line break, so this drops one
    // additional empty line at the end. An empty line elsewhere counts as one cell and fails the
    // check below unless the header has a single field.
    if (lines[k].empty() && k + 1 == lines.size()) break;  // the final line break
    const std::vector<Cell> cells = SplitCells(lines[k], lineNo);
    // Cells are matched to fields by position, so equal counts also keep the index below in range.
    if (cells.size() != header.size())
      throw CsvError(lineNo, std::to_string(header.size()) + " cells expected, " + std::to_string(cells.size()) +
                                 " found");
    try {
      data->Append();
      for (std::size_t c = 0; c < cells.size(); ++c) {
        // A quoted empty cell passes this test and is set as an empty text.
        if (cells[c].text.empty() && !cells[c].quoted) continue;  // null
        data->Fields()[static_cast<int>(c)].SetAsString(cells[c].text);
      }
      data->Post();
    } catch (const rtl::Exception& e) {
      throw CsvError(lineNo, e.Message());
    }
  }
  // Appending leaves the cursor at the last record, so it is moved back for the caller.
  data->First();
  return data;
}

}  // namespace psrun
