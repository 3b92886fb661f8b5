// Template and prepared-report files: byte-identical round trips, each file
// kind refused in the other's place, and bad input refused with its place.
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "report/prepared_xml.h"
#include "report/template_xml.h"
#include "report_test_support.h"
#include "rtl/encoding.h"
#include "rtl/exceptions.h"

namespace {

// Binary mode keeps line ends as they are, so two results can be compared byte for byte. A file
// that cannot be opened reads as an empty string.
std::string FilesRead(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The temporary stream is closed at the end of the statement, so the bytes are on file before the
// next line reads them. An existing file is replaced.
void FilesWrite(const std::filesystem::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary) << bytes;
}

// The error text of f, or "no error".
template <class F>
std::string FilesError(F f) {
  // Other exception types pass through and fail the test, so an unexpected error cannot be taken
  // for "no error".
  try {
    f();
  } catch (const rtl::Exception& e) {
    return e.Message();
  }
  return "no error";
}

// Two pages holding one item of each kind, with values that are easily lost on the way through a
// file: fractions, negative sizes, empty texts, markup characters and raw bytes.
report::PreparedReport FilesSamplePages() {
  report::PreparedReport r;
  // A reference into Pages. Adding a page can move the elements, so the second page is appended
  // after the last use of it.
  auto& page = r.Pages.emplace_back();
  page.Page.Landscape = true;
  page.Page.PaperWidth = 297;
  page.Page.PaperHeight = 210;
  report::PreparedItem text;
  text.Name = "Titel";
  text.Left = 10.5;
  text.Top = 12.25;
  text.Width = 100;
  text.Height = 8;
  // Covers a character outside ASCII, quotes and markup characters, leading spaces, a tab, and an
  // empty last line that must not be dropped.
  text.Lines = {"Pr\xFC" "fauftrag \"4711\" <&>", "  zweite\tZeile", ""};
  text.Font = {"Courier New", 12.5, true, true};
  text.FillColor = 0xFFEE00;
  text.Alignment = report::HAlign::Right;
  text.Frame = true;
  page.Items.push_back(text);
  report::PreparedItem line;
  line.Kind = report::ItemKind::Line;
  // A line's width is a direction as well as a length, so a negative value must survive.
  line.Width = -20;
  line.Height = 0.1;
  page.Items.push_back(line);
  report::PreparedItem image;
  image.Kind = report::ItemKind::Image;
  // The length is given because the bytes contain a zero, where a plain C string would end.
  image.ImageData = std::string("\x89PNG\r\n\x1a\n\0\xFF", 10);
  page.Items.push_back(image);
  report::PreparedItem chart;
  chart.Kind = report::ItemKind::Chart;
  chart.Title = "Verlauf";
  // One point has a negative value; the other has an empty label and a very small value.
  chart.Series.push_back({report::SeriesKind::HorizontalArea, "Werte", 0x00FF00, {{"1", -0.5}, {"", 1e-3}}});
  page.Items.push_back(chart);
  // A page without items must come back as a page, otherwise the page count would change.
  r.Pages.emplace_back();
  return r;
}

TEST(ReportFiles, TemplateRoundTripsByteIdentical) {
  reptest::ScratchDir dir;
  const std::string original = FilesRead(reptest::Fixture("Rep_Test.fr3"));
  const report::ReportTemplate t = report::LoadTemplate(reptest::Fixture("Rep_Test.fr3"));
  // The fixture has to be in exactly the form the writer produces; a change of spacing or
  // attribute order in it fails here even if its meaning is the same.
  EXPECT_EQ(report::WriteTemplate(t), original);
  report::SaveTemplate(t, dir / "copy.fr3");
  EXPECT_EQ(FilesRead(dir / "copy.fr3"), original);
  ASSERT_EQ(t.Bands.size(), 5u);
  // Texts in memory hold one byte per character, here \xFC. The literal is split because the "f"
  // that follows would otherwise be read as part of the hex escape.
  EXPECT_EQ(t.Bands[0].Objects[0].Text, "Pr\xFC" "fauftrag [Auftraege.\"Auftragsnr\"]");
  EXPECT_EQ(t.Variables.Items()[1].Value, "'/daten'");

  // Every field the model has survives a save and a load.
  report::ReportTemplate full = t;
  auto& memo = full.Bands[2].Objects[1];
  // The text is stored in an XML attribute, where a parser turns a raw line break or tab into a
  // space. It survives just when the writer escapes those as well as the quotes and "&<>".
  memo.Text = "a\nb\t\"c\" 'd' & <e>";
  memo.Font = {"Courier New", 7.5, true, true};
  memo.TextColor = 0x102030;
  memo.FillColor = 0xFFFFFF;
  memo.Alignment = report::HAlign::Center;
  memo.WordWrap = false;
  memo.Stretch = memo.Frame = true;
  memo.Format = "dd.mm.yyyy";
  full.Bands[2].Stretch = full.Bands[2].StartNewPage = true;
  full.Bands[2].Master = "X";
  report::ReportObject rect;
  rect.Kind = report::ObjectKind::Rect;
  rect.FillColor = 0xABCDEF;
  rect.LineWidth = 0.5;
  report::ReportObject line;
  line.Kind = report::ObjectKind::Line;
  // A line may have a negative width, while a memo with width -1 is refused in
  // BadTemplatesRefusedWithTheirPlace.
  line.Width = -3;
  line.Height = 4.125;
  report::ReportObject pic;
  pic.Kind = report::ObjectKind::Picture;
  // The name is stored as written: neither the $PICTURES prefix nor the backslash is changed by
  // saving.
  pic.FileName = "$PICTURES\\logo.png";
  report::ReportObject chart;
  chart.Kind = report::ObjectKind::Chart;
  chart.Title = "T";
  chart.Series.push_back({report::SeriesKind::Pie, "Messwerte", "Messwertnr", "Regelparameter", 0x123456, "S"});
  full.Bands[3].Objects = {rect, line, pic, chart};
  // The four margins differ from one another, so two that are swapped in reading or writing show
  // up in the comparison.
  full.Page = {297, 210, true, 5, 6, 7, 8};
  const std::string text = report::WriteTemplate(full);
  const report::ReportTemplate back = report::ParseTemplate(text, "x.fr3");
  // Comparing the models shows that no value was lost; comparing the texts next shows that the
  // writer gives one fixed form for equal models.
  EXPECT_EQ(back, full);
  EXPECT_EQ(report::WriteTemplate(back), text);
}

TEST(ReportFiles, PreparedRoundTripsByteIdentical) {
  reptest::ScratchDir dir;
  const report::PreparedReport pages = FilesSamplePages();
  report::SavePreparedReport(pages, dir / "p.fr3");
  const report::PreparedReport back = report::LoadPreparedReport(dir / "p.fr3");
  EXPECT_EQ(back, pages);
  // Keeps the first file's bytes, so the file saved from the loaded copy is compared with them and
  // not merely with the model.
  const std::string bytes = FilesRead(dir / "p.fr3");
  report::SavePreparedReport(back, dir / "q.fr3");
  EXPECT_EQ(FilesRead(dir / "q.fr3"), bytes);
  // The ten image bytes of the sample in base64: three full groups of three bytes, then the last
  // byte 0xFF as "/w==".
  EXPECT_NE(bytes.find("data=\"iVBORw0KGgoA/w==\""), std::string::npos);
}

TEST(ReportFiles, EachKindRefusedInTheOthersPlace) {
  reptest::ScratchDir dir;
  report::SavePreparedReport(FilesSamplePages(), dir / "p.fr3");
  const std::string p = (dir / "p.fr3").string();
  const std::string t = reptest::Fixture("Rep_Test.fr3").string();
  // Both kinds use the same file extension, so the root element decides. It stands at the start of
  // the second line in both files, hence 2:1.
  EXPECT_EQ(FilesError([&] { report::LoadTemplate(p); }), p + ":2:1: not a report template (root 'KxPreparedReport')");
  EXPECT_EQ(FilesError([&] { report::LoadPreparedReport(t); }), t + ":2:1: not a prepared report (root 'KxReport')");
}

TEST(ReportFiles, BadTemplatesRefusedWithTheirPlace) {
  const std::string head = "<KxReport version=\"1\">\n";
  // This tag is 35 characters long, so an element after it starts at 2:36, and one inside a
  // following <Memo>, six characters more, at 2:42.
  const std::string band = "<Band kind=\"MasterData\" height=\"5\">";
  struct Case {
    std::string text;
    std::string error;
  };
  // The inputs run from broken XML through unknown names to values out of range. In the margin
  // case 100 - 45 - 45.5 leaves 9.5 mm, just under the limit. The text with a zero byte is built
  // with its length so that the zero is kept.
  const Case cases[] = {
      {"", "1:1: no element found"},
      {head + "<Band kind=\"MasterData\"", "2:1: unclosed token"},
      {std::string("\x00\x01\x02\xFF", 4), "1:1: not well-formed (invalid token)"},
      {head + "<Foo/></KxReport>", "2:1: unexpected element 'Foo'"},
      {head + "<Page colour=\"red\"/></KxReport>", "2:1: unknown attribute 'colour'"},
      {head + band + "<Memo bogus=\"1\"/></Band></KxReport>", "2:36: unknown attribute 'bogus'"},
      {head + band + "<Memo><Memo/></Memo></Band></KxReport>", "2:42: unknown element 'Memo'"},
      {"<KxReport version=\"2\"/>", "1:1: unsupported version '2'"},
      {"<KxReport/>", "1:1: attribute 'version' missing"},
      {"<Report version=\"1\"/>", "1:1: not a report template (root 'Report')"},
      {"<!DOCTYPE KxReport [<!ENTITY a \"b\">]><KxReport version=\"1\"/>", "1:20: DOCTYPE not allowed"},
      {head + "<Page width=\"nan\"/></KxReport>", "2:1: attribute 'width': 'nan' is not a number"},
      {head + "<Page width=\"1e3\"/></KxReport>", "2:1: attribute 'width': '1e3' is not a number"},
      {head + "<Page height=\"5000.5\"/></KxReport>", "2:1: attribute 'height': 5000.5 out of range"},
      {head + band + "<Memo width=\"-1\"/></Band></KxReport>", "2:36: attribute 'width': -1 out of range"},
      {head + "<Page width=\"100\" left=\"45\" right=\"45.5\"/></KxReport>", "2:1: margins leave less than 10 mm"},
      {head + band + "<Memo text=\"a [b\"/></Band></KxReport>", "2:36: unmatched \"[\" in text"},
      {head + "<Band kind=\"Middle\" height=\"5\"/></KxReport>", "2:1: unknown band kind 'Middle'"},
      {head + band + "<Memo bold=\"yes\"/></Band></KxReport>", "2:36: attribute 'bold': 'yes' is not true or false"},
      {head + band + "<Memo color=\"#12345\"/></Band></KxReport>", "2:36: attribute 'color': '#12345' is not a colour"},
      {head + band + "<Chart><Series kind=\"donut\"/></Chart></Band></KxReport>",
       "2:43: unknown series kind 'donut'"},
      {head + "text</KxReport>", "2:5: unexpected text"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // The second argument is no file to open; it is the name the message puts before line and
    // column.
    EXPECT_EQ(FilesError([&] { report::ParseTemplate(c.text, "t.fr3"); }), "t.fr3:" + c.error);
  }
}

TEST(ReportFiles, BadPreparedFilesRefusedWithTheirPlace) {
  const std::string head = "<KxPreparedReport version=\"1\">\n<Page>";
  struct Case {
    std::string text;
    std::string error;
  };
  const Case cases[] = {
      {head + "<Image data=\"abc\"/></Page></KxPreparedReport>", "2:7: attribute 'data' is not base64"},
      {head + "<Text><X/></Text></Page></KxPreparedReport>", "2:13: unknown element 'X'"},
      {head + "<Circle/></Page></KxPreparedReport>", "2:7: unknown element 'Circle'"},
      {head + "<Chart><Series kind=\"pie\"><Point value=\"inf\"/></Series></Chart></Page></KxPreparedReport>",
       "2:33: attribute 'value': 'inf' is not a number"},
      {"<KxPreparedReport version=\"0\"/>", "1:1: unsupported version '0'"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    EXPECT_EQ(FilesError([&] { report::ParsePreparedReport(c.text, "p.fr3"); }), "p.fr3:" + c.error);
  }
}

TEST(ReportFiles, EmptyHugeAndOtherEncodedFiles) {
  reptest::ScratchDir dir;
  FilesWrite(dir / "leer.fr3", "");
  const std::string leer = (dir / "leer.fr3").string();
  // An empty file has its own message; the same empty content passed to ParseTemplate gives "no
  // element found".
  EXPECT_EQ(FilesError([&] { report::LoadTemplate(leer); }), leer + ":1:1: empty file");
  {
    // The inner block closes the stream, so its text is written before the file is resized.
    std::ofstream big(dir / "gross.fr3", std::ios::binary);
    big << "<KxReport version=\"1\">";
  }
  // One byte over the limit of 16 * 1024 * 1024. The added bytes are zeros and no XML either, but
  // the message must name the size.
  std::filesystem::resize_file(dir / "gross.fr3", 16u * 1024u * 1024u + 1);
  const std::string gross = (dir / "gross.fr3").string();
  EXPECT_EQ(FilesError([&] { report::LoadTemplate(gross); }), gross + ":1:1: file larger than 16 MB");
  // A Windows-1252 file (not valid UTF-8) is read as such, whatever it declares.
  FilesWrite(dir / "ansi.fr3",
             "<?xml version=\"1.0\" encoding=\"ISO-8859-5\"?><KxReport version=\"1\"><Band kind=\"Summary\" "
             "height=\"5\"><Memo text=\"Pr\xFC" "fung\"/></Band></KxReport>");
  // The byte \xFC cannot occur in UTF-8. Under the declared ISO-8859-5 it would be a Cyrillic
  // letter; the text expected here proves that the declaration is not followed.
  EXPECT_EQ(report::LoadTemplate(dir / "ansi.fr3").Bands.at(0).Objects.at(0).Text, "Pr\xFC" "fung");
}

}  // namespace
