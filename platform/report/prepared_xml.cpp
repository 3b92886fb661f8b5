// Reading and writing prepared-report files, in the manner of
// template_xml.cpp: one reader function per element kind, a writer that
// leaves out attributes at their defaults in one fixed order.
#include "report/prepared_xml.h"

#include "report/base64.h"
#include "report/xml_dom.h"
#include "rtl/encoding.h"

namespace report {
namespace {

// Turns prepared pages into XML text and back. Reading starts at Read, which checks the root and
// version, then passes each Page to ReadPage and each of its children to ReadItem; ReadText and
// ReadChart take the parts peculiar to their kind. Writing walks the same tree through one
// XmlWriter, with WriteItem doing the items. The two directions are a pair: an attribute the
// writer leaves out must have the same default in the reader. Lengths are limited to 5000 mm.
constexpr double kMaxMm = 5000;

// Holds a reference to the file name, not a copy, so the string must outlive the reader.
struct PreparedReader {
  const std::string& file;

  // Must not return: ReadItem's last branch relies on it, or an element with an unknown name would
  // be read as Text, the default Kind.
  [[noreturn]] void Unknown(const XmlElement& e) { XmlFail(file, e, "unknown element '" + e.Name + "'"); }
  void NoChildren(const XmlElement& e) {
    if (!e.Children.empty()) Unknown(e.Children[0]);
  }

  void ReadText(const XmlElement& e, XmlAttributes& a, PreparedItem& it) {
    it.Font.Name = a.Text("font", "Arial");
    it.Font.Size = a.Number("size", 10, 1, 500);
    it.Font.Bold = a.Bool("bold", false);
    it.Font.Italic = a.Bool("italic", false);
    it.TextColor = a.Color("color", 0);
    it.FillColor = a.Color("fill", kNoColor);
    const std::string align = a.Text("align", "left");
    if (align == "left") {
      it.Alignment = HAlign::Left;
    } else if (align == "center") {
      it.Alignment = HAlign::Center;
    } else if (align == "right") {
      it.Alignment = HAlign::Right;
    } else {
      a.Fail("attribute 'align': '" + align + "' is not left, center or right");
    }
    it.Frame = a.Bool("frame", false);
    // kNoColor is a valid result for fill, but it leaves nothing to draw text with, so the text
    // colour needs this extra check.
    if (it.TextColor == kNoColor) a.Fail("attribute 'color': text needs a colour");
    for (const XmlElement& c : e.Children) {
      if (c.Name != "L") Unknown(c);
      XmlAttributes la(file, c);
      it.Lines.push_back(la.Text("text"));
      la.Finish();
      NoChildren(c);
    }
  }

  void ReadChart(const XmlElement& e, XmlAttributes& a, PreparedItem& it) {
    it.Title = a.Text("title");
    for (const XmlElement& c : e.Children) {
      if (c.Name != "Series") Unknown(c);
      XmlAttributes sa(file, c);
      // The reference stays valid while the points are read, because Series grows again only at
      // the next turn of the loop.
      PreparedSeries& s = it.Series.emplace_back();
      const std::string kind = sa.RequiredText("kind");
      if (!SeriesKindFromName(kind, s.Kind)) sa.Fail("unknown series kind '" + kind + "'");
      s.Title = sa.Text("title");
      s.Color = sa.Color("color", PreparedSeries{}.Color);
      sa.Finish();
      if (s.Color == kNoColor) sa.Fail("attribute 'color': a series needs a colour");
      for (const XmlElement& p : c.Children) {
        if (p.Name != "Point") Unknown(p);
        XmlAttributes pa(file, p);
        ChartPoint& pt = s.Points.emplace_back();
        pt.Label = pa.Text("label");
        pt.Value = pa.Number("value", 0, -1e300, 1e300);
        pa.Finish();
        NoChildren(p);
      }
    }
  }

  // The element name settles the Kind first, because the Kind decides both the allowed range of
  // the size and which further attributes and children are read. The one attribute reader is
  // handed on to ReadText and ReadChart, so Finish has to wait until the switch is done.
  PreparedItem ReadItem(const XmlElement& e) {
    PreparedItem it;
    if (e.Name == "Text") {
      it.Kind = ItemKind::Text;
    } else if (e.Name == "Line") {
      it.Kind = ItemKind::Line;
    } else if (e.Name == "Rect") {
      it.Kind = ItemKind::Rect;
    } else if (e.Name == "Image") {
      it.Kind = ItemKind::Image;
    } else if (e.Name == "Chart") {
      it.Kind = ItemKind::Chart;
    } else {
      Unknown(e);
    }
    XmlAttributes a(file, e);
    it.Name = a.Text("name");
    it.Left = a.Number("left", 0, -kMaxMm, kMaxMm);
    it.Top = a.Number("top", 0, -kMaxMm, kMaxMm);
    // A line's size is a direction and may be negative: from (50,20) by (-30,10) it ends at
    // (20,30). For the other kinds a width of -30 is out of range.
    const double lo = it.Kind == ItemKind::Line ? -kMaxMm : 0;
    it.Width = a.Number("width", 0, lo, kMaxMm);
    it.Height = a.Number("height", 0, lo, kMaxMm);
    switch (it.Kind) {
      case ItemKind::Text: ReadText(e, a, it); break;
      case ItemKind::Line:
      case ItemKind::Rect:
        it.LineWidth = a.Number("lineWidth", 0.2, 0, 100);
        if (it.Kind == ItemKind::Rect) it.FillColor = a.Color("fill", kNoColor);
        NoChildren(e);
        break;
      case ItemKind::Image: {
        const std::string data = a.Text("data");
        if (!Base64Decode(data, it.ImageData)) a.Fail("attribute 'data' is not base64");
        NoChildren(e);
        break;
      }
      case ItemKind::Chart: ReadChart(e, a, it); break;
    }
    a.Finish();
    return it;
  }

  PreparedPage ReadPage(const XmlElement& e) {
    PreparedPage pg;
    XmlAttributes a(file, e);
    pg.Page.PaperWidth = a.Number("width", 210, 0, kMaxMm);
    pg.Page.PaperHeight = a.Number("height", 297, 0, kMaxMm);
    // The flag alone does not turn the sheet: landscape with no sizes given still yields 210 by
    // 297, so an A4 sheet lying on its side needs width 297 and height 210.
    const std::string o = a.Text("orientation", "portrait");
    if (o != "portrait" && o != "landscape") a.Fail("attribute 'orientation': '" + o + "' is not portrait or landscape");
    pg.Page.Landscape = o == "landscape";
    pg.Page.LeftMargin = a.Number("left", 10, 0, kMaxMm);
    pg.Page.TopMargin = a.Number("top", 10, 0, kMaxMm);
    pg.Page.RightMargin = a.Number("right", 10, 0, kMaxMm);
    pg.Page.BottomMargin = a.Number("bottom", 10, 0, kMaxMm);
    a.Finish();
    for (const XmlElement& c : e.Children) pg.Items.push_back(ReadItem(c));
    return pg;
  }

  PreparedReport Read(const XmlElement& root) {
    if (root.Name != "KxPreparedReport") XmlFail(file, root, "not a prepared report (root '" + root.Name + "')");
    XmlAttributes a(file, root);
    const std::string version = a.RequiredText("version");
    a.Finish();
    // Checked before the pages are read, so a file of another version is refused for its version
    // and not for some element that is unknown here.
    if (version != "1") a.Fail("unsupported version '" + version + "'");
    PreparedReport r;
    for (const XmlElement& c : root.Children) {
      if (c.Name != "Page") Unknown(c);
      r.Pages.push_back(ReadPage(c));
    }
    return r;
  }
};

void WriteItem(XmlWriter& w, const PreparedItem& it) {
  // Indexed by the ItemKind value, so the order must be that of the enum: Image is 3 and gives
  // kNames[3]. A new kind needs its name here and a branch in ReadItem.
  static constexpr std::string_view kNames[] = {"Text", "Line", "Rect", "Image", "Chart"};
  // Supplies the defaults to compare with. They must equal those the reader fills in: size 10 is
  // left out here and read back as 10, but if FontSpec started at 12, a 12 would be left out and
  // come back as 10.
  const PreparedItem d;
  w.Open(kNames[static_cast<int>(it.Kind)]);
  if (!it.Name.empty()) w.Attr("name", it.Name);
  w.Attr("left", it.Left);
  w.Attr("top", it.Top);
  w.Attr("width", it.Width);
  w.Attr("height", it.Height);
  switch (it.Kind) {
    case ItemKind::Text:
      if (it.Font.Name != d.Font.Name) w.Attr("font", it.Font.Name);
      if (it.Font.Size != d.Font.Size) w.Attr("size", it.Font.Size);
      if (it.Font.Bold) w.Attr("bold", true);
      if (it.Font.Italic) w.Attr("italic", true);
      if (it.TextColor != d.TextColor) w.ColorAttr("color", it.TextColor);
      if (it.FillColor != d.FillColor) w.ColorAttr("fill", it.FillColor);
      if (it.Alignment == HAlign::Center) w.Attr("align", std::string_view("center"));
      if (it.Alignment == HAlign::Right) w.Attr("align", std::string_view("right"));
      if (it.Frame) w.Attr("frame", true);
      for (const std::string& line : it.Lines) {
        w.Open("L");
        w.Attr("text", line);
        w.Close();
      }
      break;
    case ItemKind::Line:
    case ItemKind::Rect:
      if (it.LineWidth != d.LineWidth) w.Attr("lineWidth", it.LineWidth);
      // ReadItem asks for fill on a Rect only, so a fill colour set on a Line is not written.
      if (it.Kind == ItemKind::Rect && it.FillColor != d.FillColor) w.ColorAttr("fill", it.FillColor);
      break;
    case ItemKind::Image:
      if (!it.ImageData.empty()) w.Attr("data", Base64Encode(it.ImageData));
      break;
    case ItemKind::Chart:
      if (!it.Title.empty()) w.Attr("title", it.Title);
      for (const PreparedSeries& s : it.Series) {
        w.Open("Series");
        w.Attr("kind", SeriesKindName(s.Kind));
        if (!s.Title.empty()) w.Attr("title", s.Title);
        if (s.Color != PreparedSeries{}.Color) w.ColorAttr("color", s.Color);
        for (const ChartPoint& p : s.Points) {
          w.Open("Point");
          if (!p.Label.empty()) w.Attr("label", p.Label);
          w.Attr("value", p.Value);
          w.Close();
        }
        w.Close();
      }
      break;
  }
  w.Close();
}

}  // namespace

PreparedReport ParsePreparedReport(std::string_view utf8, const std::string& fileName) {
  return PreparedReader{fileName}.Read(ParseXml(utf8, fileName));
}

PreparedReport LoadPreparedReport(const std::filesystem::path& path) {
  const std::string name = path.string();
  return PreparedReader{name}.Read(ReadXmlFile(path));
}

std::string WritePreparedReport(const PreparedReport& rep) {
  XmlWriter w;
  w.Open("KxPreparedReport");
  w.Attr("version", std::string_view("1"));
  for (const PreparedPage& pg : rep.Pages) {
    const PageSettings& p = pg.Page;
    w.Open("Page");
    // The page format is written in full, defaults included, unlike an item's font or colours.
    w.Attr("width", p.PaperWidth);
    w.Attr("height", p.PaperHeight);
    w.Attr("orientation", std::string_view(p.Landscape ? "landscape" : "portrait"));
    w.Attr("left", p.LeftMargin);
    w.Attr("top", p.TopMargin);
    w.Attr("right", p.RightMargin);
    w.Attr("bottom", p.BottomMargin);
    for (const PreparedItem& it : pg.Items) WriteItem(w, it);
    w.Close();
  }
  w.Close();
  return w.Take();
}

void SavePreparedReport(const PreparedReport& rep, const std::filesystem::path& path) {
  rtl::writeTextFile(path, rtl::utf8ToCp1252(WritePreparedReport(rep)));
}

}  // namespace report
