// Reading and writing template files. The reader walks the element tree
// with one function per element kind; each reads its attributes through
// XmlAttributes, so an unknown attribute or element is refused where it
// stands. The writer writes every attribute a kind has except those at
// their defaults, in one fixed order.
#include "report/template_xml.h"

#include "report/memo_text.h"
#include "report/xml_dom.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace report {
namespace {

// Turns an XML element tree into a ReportTemplate and a ReportTemplate back into XML text.
// ParseTemplate and LoadTemplate obtain the tree and pass its root to Read, which hands each child
// to the function for its kind; bands read their objects, and charts their series, in document
// order. The first violation ends the load through XmlFail or Fail, so no partly read template
// reaches a caller. WriteTemplate passes one XmlWriter down through WriteObject and WriteBox. What
// the writer leaves out must get the same value from the reader's default, so the two halves have
// to change together.
constexpr double kMaxMm = 5000;
constexpr double kMinPrintable = 10;  // mm the margins must leave

struct TemplateReader {
  // Held by reference, so the string must outlive the reader. Both entry points use the reader
  // within one statement, while their name string still exists.
  const std::string& file;

  void ReadPage(const XmlElement& e, PageSettings& p) {
    XmlAttributes a(file, e);
    // After the name come the default, the lowest and the highest value accepted.
    p.PaperWidth = a.Number("width", 210, 0, kMaxMm);
    p.PaperHeight = a.Number("height", 297, 0, kMaxMm);
    const std::string o = a.Text("orientation", "portrait");
    if (o != "portrait" && o != "landscape") a.Fail("attribute 'orientation': '" + o + "' is not portrait or landscape");
    p.Landscape = o == "landscape";
    p.LeftMargin = a.Number("left", 10, 0, kMaxMm);
    p.TopMargin = a.Number("top", 10, 0, kMaxMm);
    p.RightMargin = a.Number("right", 10, 0, kMaxMm);
    p.BottomMargin = a.Number("bottom", 10, 0, kMaxMm);
    // Finish follows the last read because it refuses attributes that no read has asked for.
    a.Finish();
    // Also catches a paper size of 0, which the ranges above let through. With width 210, left and
    // right of 100 each leave exactly 10 and pass, while 100 and 101 leave 9 and fail. Width and
    // height are taken as given, whatever the orientation.
    if (p.PaperWidth - p.LeftMargin - p.RightMargin < kMinPrintable ||
        p.PaperHeight - p.TopMargin - p.BottomMargin < kMinPrintable) {
      a.Fail("margins leave less than 10 mm");
    }
    if (!e.Children.empty()) XmlFail(file, e.Children[0], "unknown element '" + e.Children[0].Name + "'");
  }

  // Puts categories and variables into one list, where a leading blank in the name marks a
  // category: name="Sales" in a Category is stored as " Sales" with an empty value. WriteTemplate
  // relies on the same mark to tell them apart.
  void ReadVariables(const XmlElement& e, ReportVariables& vars) {
    XmlAttributes(file, e).Finish();
    for (const XmlElement& c : e.Children) {
      XmlAttributes a(file, c);
      if (c.Name == "Category") {
        const std::string name = a.RequiredText("name");
        a.Finish();
        if (vars.IndexOf(" " + name) >= 0) a.Fail("category '" + name + "' twice");
        vars.SetVariable(" " + name, "");
      } else if (c.Name == "Variable") {
        const std::string name = a.RequiredText("name");
        const std::string value = a.Text("value");
        a.Finish();
        // A variable whose name starts with a blank would be taken for a category when written,
        // and its value would be lost.
        if (name.empty() || name[0] == ' ') a.Fail("bad variable name '" + name + "'");
        if (vars.IndexOf(name) >= 0) a.Fail("variable '" + name + "' twice");
        vars.SetVariable(name, value);
      } else {
        XmlFail(file, c, "unknown element '" + c.Name + "'");
      }
      if (!c.Children.empty()) XmlFail(file, c.Children[0], "unknown element '" + c.Children[0].Name + "'");
    }
  }

  // Reads what the object kinds share. With signedSize, which only a Line passes as true, width
  // and height may be negative down to -5000; left and top start at 0 in either case.
  void ReadBox(XmlAttributes& a, ReportObject& o, bool signedSize) {
    o.Name = a.Text("name");
    o.Left = a.Number("left", 0, 0, kMaxMm);
    o.Top = a.Number("top", 0, 0, kMaxMm);
    const double lo = signedSize ? -kMaxMm : 0;
    o.Width = a.Number("width", 0, lo, kMaxMm);
    o.Height = a.Number("height", 0, lo, kMaxMm);
  }

  void ReadSeries(const XmlElement& e, ChartSeries& s) {
    XmlAttributes a(file, e);
    const std::string kind = a.RequiredText("kind");
    if (!SeriesKindFromName(kind, s.Kind)) a.Fail("unknown series kind '" + kind + "'");
    s.DataSet = a.Text("dataset");
    s.LabelField = a.Text("label");
    s.ValueField = a.Text("value");
    s.Color = a.Color("color", ChartSeries{}.Color);
    s.Title = a.Text("title");
    a.Finish();
    if (s.Color == kNoColor) a.Fail("attribute 'color': a series needs a colour");
    if (!e.Children.empty()) XmlFail(file, e.Children[0], "unknown element '" + e.Children[0].Name + "'");
  }

  // The element name sets the kind, and only the attributes of that kind are read. The other
  // fields keep their ReportObject defaults, and an attribute of another kind, such as fill on a
  // Line, is refused by Finish.
  ReportObject ReadObject(const XmlElement& e) {
    ReportObject o;
    XmlAttributes a(file, e);
    if (e.Name == "Memo") {
      o.Kind = ObjectKind::Memo;
      ReadBox(a, o, false);
      o.Text = a.Text("text");
      // The literal defaults here and below must equal those of a new ReportObject, because that
      // is what WriteObject compares with. If they differed, a font omitted on writing would come
      // back as another one.
      o.Font.Name = a.Text("font", "Arial");
      o.Font.Size = a.Number("size", 10, 1, 500);
      o.Font.Bold = a.Bool("bold", false);
      o.Font.Italic = a.Bool("italic", false);
      o.TextColor = a.Color("color", 0);
      o.FillColor = a.Color("fill", kNoColor);
      const std::string align = a.Text("align", "left");
      if (align == "left") {
        o.Alignment = HAlign::Left;
      } else if (align == "center") {
        o.Alignment = HAlign::Center;
      } else if (align == "right") {
        o.Alignment = HAlign::Right;
      } else {
        a.Fail("attribute 'align': '" + align + "' is not left, center or right");
      }
      o.WordWrap = a.Bool("wrap", true);
      o.Stretch = a.Bool("stretch", false);
      o.Frame = a.Bool("frame", false);
      o.Format = a.Text("format");
      if (o.TextColor == kNoColor) a.Fail("attribute 'color': text needs a colour");
      // The split serves only as a check here: the parts are dropped and o.Text keeps the text as
      // written, brackets included.
      std::vector<TextPart> parts;
      if (!SplitMemoText(o.Text, parts)) a.Fail("unmatched \"[\" in text");
    } else if (e.Name == "Line" || e.Name == "Rect") {
      o.Kind = e.Name == "Line" ? ObjectKind::Line : ObjectKind::Rect;
      ReadBox(a, o, o.Kind == ObjectKind::Line);
      o.LineWidth = a.Number("lineWidth", 0.2, 0, 100);
      if (o.Kind == ObjectKind::Rect) o.FillColor = a.Color("fill", kNoColor);
    } else if (e.Name == "Picture") {
      o.Kind = ObjectKind::Picture;
      ReadBox(a, o, false);
      o.FileName = a.Text("file");
    } else if (e.Name == "Chart") {
      o.Kind = ObjectKind::Chart;
      ReadBox(a, o, false);
      o.Title = a.Text("title");
    } else {
      XmlFail(file, e, "unknown element '" + e.Name + "'");
    }
    a.Finish();
    for (const XmlElement& c : e.Children) {
      if (o.Kind != ObjectKind::Chart || c.Name != "Series") XmlFail(file, c, "unknown element '" + c.Name + "'");
      ReadSeries(c, o.Series.emplace_back());
    }
    return o;
  }

  Band ReadBand(const XmlElement& e) {
    Band b;
    XmlAttributes a(file, e);
    const std::string kind = a.RequiredText("kind");
    if (!BandKindFromName(kind, b.Kind)) a.Fail("unknown band kind '" + kind + "'");
    b.Name = a.Text("name");
    b.Height = a.Number("height", 0, 0, kMaxMm);
    b.Stretch = a.Bool("stretch", false);
    b.StartNewPage = a.Bool("startNewPage", false);
    b.Dataset = a.Text("dataset");
    b.Master = a.Text("master");
    a.Finish();
    for (const XmlElement& c : e.Children) b.Objects.push_back(ReadObject(c));
    return b;
  }

  ReportTemplate Read(const XmlElement& root) {
    if (root.Name != "KxReport") XmlFail(file, root, "not a report template (root '" + root.Name + "')");
    XmlAttributes a(file, root);
    const std::string version = a.RequiredText("version");
    a.Finish();
    if (version != "1") a.Fail("unsupported version '" + version + "'");
    ReportTemplate t;
    bool seenPage = false, seenVariables = false;
    for (const XmlElement& c : root.Children) {
      // The accepted order is Variables, Page, then bands, the first two at most once each and
      // both optional. Variables after Page falls through to the unexpected element error. Without
      // a Page, t.Page keeps the values PageSettings starts with, since the defaults in ReadPage
      // are not applied.
      if (c.Name == "Page" && !seenPage && t.Bands.empty()) {
        ReadPage(c, t.Page);
        seenPage = true;
      } else if (c.Name == "Variables" && !seenVariables && !seenPage && t.Bands.empty()) {
        ReadVariables(c, t.Variables);
        seenVariables = true;
      } else if (c.Name == "Band") {
        t.Bands.push_back(ReadBand(c));
      } else {
        XmlFail(file, c, "unexpected element '" + c.Name + "'");
      }
    }
    return t;
  }
};

void WriteBox(XmlWriter& w, const ReportObject& o) {
  if (!o.Name.empty()) w.Attr("name", o.Name);
  w.Attr("left", o.Left);
  w.Attr("top", o.Top);
  w.Attr("width", o.Width);
  w.Attr("height", o.Height);
}

void WriteObject(XmlWriter& w, const ReportObject& o) {
  const ReportObject d;
  switch (o.Kind) {
    case ObjectKind::Memo:
      w.Open("Memo");
      WriteBox(w, o);
      if (!o.Text.empty()) w.Attr("text", o.Text);
      if (o.Font.Name != d.Font.Name) w.Attr("font", o.Font.Name);
      if (o.Font.Size != d.Font.Size) w.Attr("size", o.Font.Size);
      if (o.Font.Bold) w.Attr("bold", true);
      if (o.Font.Italic) w.Attr("italic", true);
      if (o.TextColor != d.TextColor) w.ColorAttr("color", o.TextColor);
      if (o.FillColor != d.FillColor) w.ColorAttr("fill", o.FillColor);
      // Left is the reader's default and is not written. The literal is wrapped because a bare one
      // converts to bool more readily than to string_view, and Attr is also called with bools.
      if (o.Alignment == HAlign::Center) w.Attr("align", std::string_view("center"));
      if (o.Alignment == HAlign::Right) w.Attr("align", std::string_view("right"));
      if (!o.WordWrap) w.Attr("wrap", false);
      if (o.Stretch) w.Attr("stretch", true);
      if (o.Frame) w.Attr("frame", true);
      if (!o.Format.empty()) w.Attr("format", o.Format);
      break;
    case ObjectKind::Line:
    case ObjectKind::Rect:
      w.Open(o.Kind == ObjectKind::Line ? "Line" : "Rect");
      WriteBox(w, o);
      if (o.LineWidth != d.LineWidth) w.Attr("lineWidth", o.LineWidth);
      if (o.Kind == ObjectKind::Rect && o.FillColor != d.FillColor) w.ColorAttr("fill", o.FillColor);
      break;
    case ObjectKind::Picture:
      w.Open("Picture");
      WriteBox(w, o);
      if (!o.FileName.empty()) w.Attr("file", o.FileName);
      break;
    case ObjectKind::Chart:
      w.Open("Chart");
      WriteBox(w, o);
      if (!o.Title.empty()) w.Attr("title", o.Title);
      for (const ChartSeries& s : o.Series) {
        w.Open("Series");
        w.Attr("kind", SeriesKindName(s.Kind));
        if (!s.DataSet.empty()) w.Attr("dataset", s.DataSet);
        if (!s.LabelField.empty()) w.Attr("label", s.LabelField);
        if (!s.ValueField.empty()) w.Attr("value", s.ValueField);
        if (s.Color != ChartSeries{}.Color) w.ColorAttr("color", s.Color);
        if (!s.Title.empty()) w.Attr("title", s.Title);
        w.Close();
      }
      break;
  }
  // Closes the element opened in the switch, so a case has to open exactly one and close whatever
  // it nests, as the series loop does.
  w.Close();
}

}  // namespace

ReportTemplate ParseTemplate(std::string_view utf8, const std::string& fileName) {
  return TemplateReader{fileName}.Read(ParseXml(utf8, fileName));
}

ReportTemplate LoadTemplate(const std::filesystem::path& path) {
  const std::string name = path.string();
  return TemplateReader{name}.Read(ReadXmlFile(path));
}

std::string WriteTemplate(const ReportTemplate& t) {
  XmlWriter w;
  w.Open("KxReport");
  w.Attr("version", std::string_view("1"));
  if (!t.Variables.Items().empty()) {
    w.Open("Variables");
    for (const ReportVariable& v : t.Variables.Items()) {
      if (!v.Name.empty() && v.Name[0] == ' ') {
        w.Open("Category");
        // Drops the marking blank that ReadVariables puts back: " Sales" is written as "Sales". No
        // value is written, as a category is read with an empty one.
        w.Attr("name", std::string_view(v.Name).substr(1));
      } else {
        w.Open("Variable");
        w.Attr("name", v.Name);
        w.Attr("value", v.Value);
      }
      w.Close();
    }
    w.Close();
  }
  const PageSettings& p = t.Page;
  // Page is written in full, even where values equal the defaults in ReadPage, and stands between
  // Variables and the bands because Read accepts no other order.
  w.Open("Page");
  w.Attr("width", p.PaperWidth);
  w.Attr("height", p.PaperHeight);
  w.Attr("orientation", std::string_view(p.Landscape ? "landscape" : "portrait"));
  w.Attr("left", p.LeftMargin);
  w.Attr("top", p.TopMargin);
  w.Attr("right", p.RightMargin);
  w.Attr("bottom", p.BottomMargin);
  w.Close();
  for (const Band& b : t.Bands) {
    w.Open("Band");
    w.Attr("kind", BandKindName(b.Kind));
    if (!b.Name.empty()) w.Attr("name", b.Name);
    w.Attr("height", b.Height);
    if (b.Stretch) w.Attr("stretch", true);
    if (b.StartNewPage) w.Attr("startNewPage", true);
    if (!b.Dataset.empty()) w.Attr("dataset", b.Dataset);
    if (!b.Master.empty()) w.Attr("master", b.Master);
    for (const ReportObject& o : b.Objects) WriteObject(w, o);
    w.Close();
  }
  w.Close();
  return w.Take();
}

void SaveTemplate(const ReportTemplate& tpl, const std::filesystem::path& path) {
  rtl::writeTextFile(path, rtl::utf8ToCp1252(WriteTemplate(tpl)));
}

}  // namespace report
