// The report template model: one page format, the report variables and the
// bands with their objects, all value types in millimetres. Objects of every
// kind share one struct so the designer can move and copy them alike; each
// kind reads only its own fields. Templates hold no script code.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace report {

// The paper and its margins in mm; orientation swaps nothing, width and
// height are those of the sheet as it lies.
struct PageSettings {
  double PaperWidth = 210;   // A4
  double PaperHeight = 297;
  bool Landscape = false;
  double LeftMargin = 10;
  double TopMargin = 10;
  double RightMargin = 10;
  double BottomMargin = 10;
  bool operator==(const PageSettings&) const = default;
};

// The place of a band in the layout; see layout.h for the order.
enum class BandKind : std::uint8_t { ReportTitle, PageHeader, MasterData, DetailData, Footer, Summary, PageFooter };

// The template name of a kind ("MasterData"), and back; false for an unknown name.
std::string_view BandKindName(BandKind kind);
bool BandKindFromName(std::string_view name, BandKind& kind);

// What an object draws.
enum class ObjectKind : std::uint8_t { Memo, Line, Rect, Picture, Chart };

// Horizontal text alignment of a memo.
enum class HAlign : std::uint8_t { Left, Center, Right };

// A font as the measurer and the painter see it.
struct FontSpec {
  std::string Name = "Arial";
  double Size = 10;  // points
  bool Bold = false;
  bool Italic = false;
  bool operator==(const FontSpec&) const = default;
};

// Series kinds of a chart.
enum class SeriesKind : std::uint8_t {
  Line, Bar, HorizontalBar, Area, Point, Pie, FastLine, HorizontalLine, HorizontalArea
};

// The template name of a series kind ("horizontalBar"), and back.
std::string_view SeriesKindName(SeriesKind kind);
bool SeriesKindFromName(std::string_view name, SeriesKind& kind);

// One chart series: its points come from the rows of DataSet (a report
// dataset's user name), labels from LabelField, values from ValueField.
struct ChartSeries {
  SeriesKind Kind = SeriesKind::Line;
  std::string DataSet;
  std::string LabelField;
  std::string ValueField;
  std::uint32_t Color = 0x000000FF;  // 0xRRGGBB
  std::string Title;
  bool operator==(const ChartSeries&) const = default;
};

// A colour 0xRRGGBB, or none (transparent).
constexpr std::uint32_t kNoColor = 0xFFFFFFFF;

// One object of a band; Left and Top count from the band's top left corner.
struct ReportObject {
  ObjectKind Kind = ObjectKind::Memo;
  std::string Name;
  double Left = 0, Top = 0, Width = 0, Height = 0;  // mm; a Line runs from (Left,Top) by (Width,Height)
  // Memo: the text with [expressions], drawing and growth.
  std::string Text;
  FontSpec Font;
  std::uint32_t TextColor = 0x000000;
  std::uint32_t FillColor = kNoColor;
  HAlign Alignment = HAlign::Left;
  bool WordWrap = true;
  bool Stretch = false;  // grows to its text; grows a stretching band
  bool Frame = false;    // Memo: a frame around; Rect always has one
  std::string Format;    // FormatFloat for numbers, FormatDateTime for dates; empty: as text
  // Line and Rect: the pen width in mm.
  double LineWidth = 0.2;
  // Picture: the file name as written; Report's picture-name resolver finds it.
  std::string FileName;
  // Chart.
  std::string Title;
  std::vector<ChartSeries> Series;
  bool operator==(const ReportObject&) const = default;
};

// One band; Dataset is a report dataset's user name, Master the name of the
// data band a DetailData follows or a Footer closes.
struct Band {
  BandKind Kind = BandKind::MasterData;
  std::string Name;
  double Height = 0;  // mm
  bool Stretch = false;
  bool StartNewPage = false;
  std::string Dataset;
  std::string Master;
  std::vector<ReportObject> Objects;
  bool operator==(const Band&) const = default;
};

// One entry of the variable list: a category when Name begins with a blank
// (" PATH"), otherwise a variable whose Value is an expression text ("'C:/x'", "42").
struct ReportVariable {
  std::string Name;
  std::string Value;
  bool operator==(const ReportVariable&) const = default;
};

// The report's variable list, in order; a category's variables follow its entry.
class ReportVariables {
 public:
  // The entries in order, categories included.
  const std::vector<ReportVariable>& Items() const { return items_; }
  // The 0-based index of the entry named name, ignoring case; -1 when none.
  int IndexOf(std::string_view name) const;
  // Sets the value of the entry named name (ignoring case), appending it when missing.
  void SetVariable(std::string_view name, std::string value);
  // Renames and sets the entry at index (0-based).
  void Replace(int index, std::string name, std::string value);
  // Adds a variable after the last variable of category (its name without the
  // leading blank); the category entry is appended first when missing.
  void AddVariable(std::string_view category, std::string name, std::string value);
  // Removes every entry.
  void Clear() { items_.clear(); }
  // Whether the entry at index is a category.
  bool IsCategory(int index) const;
  bool operator==(const ReportVariables&) const = default;

 private:
  std::vector<ReportVariable> items_;
};

// A whole template.
struct ReportTemplate {
  PageSettings Page;
  ReportVariables Variables;
  std::vector<Band> Bands;
  bool operator==(const ReportTemplate&) const = default;
};

}  // namespace report
