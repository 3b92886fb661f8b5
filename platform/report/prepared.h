// PreparedReport: the laid-out pages a preparation makes, in mm from the
// sheet's top left corner. Text items keep the lines the measurer broke, so
// whoever paints them (preview, PDF, printer) draws exactly these lines and
// all of them agree. A prepared report can be saved and loaded (prepared_xml.h).
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "report/template.h"

namespace report {

// What a prepared item draws.
enum class ItemKind : std::uint8_t { Text, Line, Rect, Image, Chart };

// One point of a chart series: its label and value.
struct ChartPoint {
  std::string Label;
  double Value = 0;
  bool operator==(const ChartPoint&) const = default;
};

// A chart series with its points read from the data.
struct PreparedSeries {
  SeriesKind Kind = SeriesKind::Line;
  std::string Title;
  std::uint32_t Color = 0x0000FF;
  std::vector<ChartPoint> Points;
  bool operator==(const PreparedSeries&) const = default;
};

// One item of a page. Line: from (Left,Top) by (Width,Height).
struct PreparedItem {
  ItemKind Kind = ItemKind::Text;
  std::string Name;  // the template object's name
  double Left = 0, Top = 0, Width = 0, Height = 0;
  // Text: the broken lines, the font and how they are drawn.
  std::vector<std::string> Lines;
  FontSpec Font;
  std::uint32_t TextColor = 0x000000;
  std::uint32_t FillColor = kNoColor;
  HAlign Alignment = HAlign::Left;
  bool Frame = false;
  // Line and Rect: pen width in mm.
  double LineWidth = 0.2;
  // Image: the file's bytes; empty draws an empty frame.
  std::string ImageData;
  // Chart.
  std::string Title;
  std::vector<PreparedSeries> Series;
  bool operator==(const PreparedItem&) const = default;
};

// One page: the sheet and its items in drawing order.
struct PreparedPage {
  PageSettings Page;
  std::vector<PreparedItem> Items;
  bool operator==(const PreparedPage&) const = default;
};

// The pages of a preparation.
struct PreparedReport {
  std::vector<PreparedPage> Pages;
  bool operator==(const PreparedReport&) const = default;
};

}  // namespace report
