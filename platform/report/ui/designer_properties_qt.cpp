// Property rows of objects and bands, and their parsing.
#include "report/ui/designer_properties_qt.h"

#include "report/ui/report_text_qt.h"
#include "rtl/exceptions.h"
#include "rtl/float_format.h"
#include "rtl/str_to_num.h"

namespace report {
namespace {

// Turns the fields of objects and bands into named text rows for editing, and edited text back
// into fields. ObjectProperties and BandProperties build the rows; SetObjectProperty and
// SetBandProperty take one name and its new text. Names are matched exactly, so a row name changed
// on one side must change on the other. The helpers come in pairs: what Flag or ColorText writes,
// ParseFlag or ParseColor reads. Input that cannot be used raises rtl::Exception.
constexpr double kMaxMm = 5000;

QString Num(double v) { return ToQ(rtl::FloatToStr(v)); }
QString Flag(bool v) { return v ? QStringLiteral("True") : QStringLiteral("False"); }
QString AlignName(HAlign a) {
  return a == HAlign::Right ? QStringLiteral("Right") : a == HAlign::Center ? QStringLiteral("Center") : QStringLiteral("Left");
}

double ParseMm(const QString& text, double minimum) {
  const double v = rtl::StrToFloat(FromQ(text.trimmed()));
  // Written as a negated range test so that a NaN, for which both comparisons are false, is
  // refused too. Both bounds are allowed.
  if (!(v >= minimum && v <= kMaxMm)) throw rtl::Exception("Value out of range: " + FromQ(text));
  return v;
}

// True and False match in any case, but blanks are not trimmed, so " True" is refused.
bool ParseFlag(const QString& text) {
  if (text.compare(QLatin1String("True"), Qt::CaseInsensitive) == 0 || text == QLatin1String("1")) return true;
  if (text.compare(QLatin1String("False"), Qt::CaseInsensitive) == 0 || text == QLatin1String("0")) return false;
  throw rtl::Exception("Not a boolean value: " + FromQ(text));
}

// Blank text or None means no colour. Otherwise the # is optional and the digits are hexadecimal:
// "#0000FF" and "FF" both give 255.
std::uint32_t ParseColor(const QString& text) {
  if (text.trimmed().isEmpty() || text.compare(QLatin1String("None"), Qt::CaseInsensitive) == 0) return kNoColor;
  bool ok = false;
  const uint v = text.trimmed().remove(QLatin1Char('#')).toUInt(&ok, 16);
  // The largest value is six hexadecimal digits long, so "1000000" parses as a number but is
  // refused here.
  if (!ok || v > 0xFFFFFF) throw rtl::Exception("Not a colour: " + FromQ(text));
  return v;
}

QString ColorText(std::uint32_t c) {
  // Padded with zeros to six digits, so 255 becomes "#0000ff", which ParseColor reads back as 255.
  return c == kNoColor ? QStringLiteral("None") : QStringLiteral("#%1").arg(c, 6, 16, QLatin1Char('0'));
}

}  // namespace

std::vector<PropertyRow> ObjectProperties(const ReportObject& o) {
  std::vector<PropertyRow> rows = {{"Name", ToQ(o.Name)}, {"Left", Num(o.Left)},   {"Top", Num(o.Top)},
                                   {"Width", Num(o.Width)}, {"Height", Num(o.Height)}};
  switch (o.Kind) {
    case ObjectKind::Memo:
      rows.insert(rows.end(), {{"Text", ToQ(o.Text)},
                               {"Format", ToQ(o.Format)},
                               {"Font", ToQ(o.Font.Name)},
                               {"Size", Num(o.Font.Size)},
                               {"Bold", Flag(o.Font.Bold)},
                               {"Italic", Flag(o.Font.Italic)},
                               {"Alignment", AlignName(o.Alignment)},
                               {"WordWrap", Flag(o.WordWrap)},
                               {"Stretch", Flag(o.Stretch)},
                               {"Frame", Flag(o.Frame)},
                               {"TextColor", ColorText(o.TextColor)},
                               {"FillColor", ColorText(o.FillColor)}});
      break;
    case ObjectKind::Line:
      rows.push_back({"LineWidth", Num(o.LineWidth)});
      break;
    case ObjectKind::Rect:
      rows.insert(rows.end(), {{"LineWidth", Num(o.LineWidth)}, {"FillColor", ColorText(o.FillColor)}});
      break;
    case ObjectKind::Picture:
      rows.push_back({"FileName", ToQ(o.FileName)});
      break;
    case ObjectKind::Chart:
      // The chart's series get no rows; of its own fields only the title is offered.
      rows.push_back({"Title", ToQ(o.Title)});
      break;
  }
  return rows;
}

std::vector<PropertyRow> BandProperties(const Band& b) {
  return {{"Name", ToQ(b.Name)},          {"Kind", ToQ(BandKindName(b.Kind))}, {"Height", Num(b.Height)},
          {"Dataset", ToQ(b.Dataset)},    {"Master", ToQ(b.Master)},           {"Stretch", Flag(b.Stretch)},
          {"StartNewPage", Flag(b.StartNewPage)}};
}

// The name is not checked against the object's kind; it is the rows from ObjectProperties that are
// limited to the fields of a kind.
void SetObjectProperty(ReportObject& object, const QString& name, const QString& value) {
  // Edits go to a copy that replaces the object only at the end, so an exception from a parser or
  // an unknown name leaves the object as it was.
  ReportObject o = object;
  if (name == QLatin1String("Name")) o.Name = FromQ(value);
  else if (name == QLatin1String("Left")) o.Left = ParseMm(value, 0);
  else if (name == QLatin1String("Top")) o.Top = ParseMm(value, 0);
  // A line may run up or left; a box needs a size.
  else if (name == QLatin1String("Width")) o.Width = ParseMm(value, o.Kind == ObjectKind::Line ? -kMaxMm : 0);
  else if (name == QLatin1String("Height")) o.Height = ParseMm(value, o.Kind == ObjectKind::Line ? -kMaxMm : 0);
  else if (name == QLatin1String("Text")) o.Text = FromQ(value);
  else if (name == QLatin1String("Format")) o.Format = FromQ(value);
  else if (name == QLatin1String("Font")) o.Font.Name = FromQ(value);
  else if (name == QLatin1String("Size")) o.Font.Size = ParseMm(value, 1);
  else if (name == QLatin1String("Bold")) o.Font.Bold = ParseFlag(value);
  else if (name == QLatin1String("Italic")) o.Font.Italic = ParseFlag(value);
  else if (name == QLatin1String("WordWrap")) o.WordWrap = ParseFlag(value);
  else if (name == QLatin1String("Stretch")) o.Stretch = ParseFlag(value);
  else if (name == QLatin1String("Frame")) o.Frame = ParseFlag(value);
  else if (name == QLatin1String("TextColor")) o.TextColor = ParseColor(value);
  else if (name == QLatin1String("FillColor")) o.FillColor = ParseColor(value);
  else if (name == QLatin1String("LineWidth")) o.LineWidth = ParseMm(value, 0);
  else if (name == QLatin1String("FileName")) o.FileName = FromQ(value);
  else if (name == QLatin1String("Title")) o.Title = FromQ(value);
  else if (name == QLatin1String("Alignment")) {
    // Any case is accepted, so the "center" of the template file works as well as the "Center"
    // that AlignName shows.
    if (value.compare(QLatin1String("Left"), Qt::CaseInsensitive) == 0) o.Alignment = HAlign::Left;
    else if (value.compare(QLatin1String("Center"), Qt::CaseInsensitive) == 0) o.Alignment = HAlign::Center;
    else if (value.compare(QLatin1String("Right"), Qt::CaseInsensitive) == 0) o.Alignment = HAlign::Right;
    else throw rtl::Exception("Not an alignment: " + FromQ(value));
  } else {
    throw rtl::Exception("Unknown property: " + FromQ(name));
  }
  object = std::move(o);
}

void SetBandProperty(Band& band, const QString& name, const QString& value) {
  // The copy takes the band's objects along, so a change to one field also copies the whole object
  // list.
  Band b = band;
  if (name == QLatin1String("Name")) b.Name = FromQ(value);
  else if (name == QLatin1String("Height")) b.Height = ParseMm(value, 0);
  else if (name == QLatin1String("Dataset")) b.Dataset = FromQ(value);
  else if (name == QLatin1String("Master")) b.Master = FromQ(value);
  else if (name == QLatin1String("Stretch")) b.Stretch = ParseFlag(value);
  else if (name == QLatin1String("StartNewPage")) b.StartNewPage = ParseFlag(value);
  else if (name == QLatin1String("Kind")) {
    BandKind kind;
    // The local kind is uninitialised until BandKindFromName succeeds, so it goes into b only
    // after this check.
    if (!BandKindFromName(FromQ(value), kind)) throw rtl::Exception("Not a band kind: " + FromQ(value));
    b.Kind = kind;
  } else {
    throw rtl::Exception("Unknown property: " + FromQ(name));
  }
  // The band now holds the copy's objects, so pointers or references into band.Objects from before
  // the call must be taken again.
  band = std::move(b);
}

}  // namespace report
