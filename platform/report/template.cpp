// Names of band and series kinds, and the variable list's operations.
#include "report/template.h"

#include <array>
#include <utility>

#include "rtl/strutils.h"

namespace report {
namespace {

// Maps band and series kinds to names and back through one table each, and keeps the ordered
// variable list. A kind missing from its table gives an empty name, and a name must match exactly,
// case included. The list is flat: a category is an entry whose name begins with a blank, and its
// variables are those after it up to the next such entry, so positions carry meaning.
constexpr std::array<std::pair<BandKind, std::string_view>, 7> kBandKindNames{{
    {BandKind::ReportTitle, "ReportTitle"},
    {BandKind::PageHeader, "PageHeader"},
    {BandKind::MasterData, "MasterData"},
    {BandKind::DetailData, "DetailData"},
    {BandKind::Footer, "Footer"},
    {BandKind::Summary, "Summary"},
    {BandKind::PageFooter, "PageFooter"},
}};

// Prepared charts are read and written through this table, so changing a text here makes saved
// charts with the old one unreadable.
constexpr std::array<std::pair<SeriesKind, std::string_view>, 9> kSeriesKindNames{{
    {SeriesKind::Line, "line"},
    {SeriesKind::Bar, "bar"},
    {SeriesKind::HorizontalBar, "horizontalBar"},
    {SeriesKind::Area, "area"},
    {SeriesKind::Point, "point"},
    {SeriesKind::Pie, "pie"},
    {SeriesKind::FastLine, "fastLine"},
    {SeriesKind::HorizontalLine, "horizontalLine"},
    {SeriesKind::HorizontalArea, "horizontalArea"},
}};

}  // namespace

std::string_view BandKindName(BandKind kind) {
  for (const auto& [k, n] : kBandKindNames)
    if (k == kind) return n;
  return {};
}

bool BandKindFromName(std::string_view name, BandKind& kind) {
  for (const auto& [k, n] : kBandKindNames) {
    if (n == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

std::string_view SeriesKindName(SeriesKind kind) {
  for (const auto& [k, n] : kSeriesKindNames)
    if (k == kind) return n;
  return {};
}

bool SeriesKindFromName(std::string_view name, SeriesKind& kind) {
  for (const auto& [k, n] : kSeriesKindNames) {
    if (n == name) {
      kind = k;
      return true;
    }
  }
  return false;
}

int ReportVariables::IndexOf(std::string_view name) const {
  for (std::size_t i = 0; i < items_.size(); ++i)
    if (rtl::SameText(items_[i].Name, name)) return static_cast<int>(i);
  return -1;
}

void ReportVariables::SetVariable(std::string_view name, std::string value) {
  const int i = IndexOf(name);
  if (i >= 0) {
    items_[static_cast<std::size_t>(i)].Value = std::move(value);
  } else {
    items_.push_back({std::string(name), std::move(value)});
  }
}

void ReportVariables::Replace(int index, std::string name, std::string value) {
  // at throws on a bad index; the -1 of IndexOf becomes a huge unsigned value and is caught too.
  auto& item = items_.at(static_cast<std::size_t>(index));
  item.Name = std::move(name);
  item.Value = std::move(value);
}

void ReportVariables::AddVariable(std::string_view category, std::string name, std::string value) {
  const std::string entry = " " + std::string(category);
  int at = IndexOf(entry);
  if (at < 0) {
    items_.push_back({entry, ""});
    at = static_cast<int>(items_.size()) - 1;
  }
  // With the entries " A", "x", " B", "y" and category "A", at is 0 and the scan stops at 2, so
  // the new variable lands between "x" and " B".
  std::size_t end = static_cast<std::size_t>(at) + 1;
  while (end < items_.size() && !IsCategory(static_cast<int>(end))) ++end;
  items_.insert(items_.begin() + static_cast<std::ptrdiff_t>(end), {std::move(name), std::move(value)});
}

bool ReportVariables::IsCategory(int index) const {
  const auto& name = items_.at(static_cast<std::size_t>(index)).Name;
  return !name.empty() && name[0] == ' ';
}

}  // namespace report
