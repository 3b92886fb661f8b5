// Layout of the sample template and of small templates built here: band
// order, page breaks, page footers, stretch, forced and clipped bands,
// number formats, master and detail, datasets put back after a preparation
// (also a failed one), pictures and charts.
#include <gtest/gtest.h>

#include <fstream>

#include "dataset/data_link.h"
#include "report/picture_check.h"
#include "report/template_xml.h"
#include "report_test_support.h"
#include "rtl/exceptions.h"
#include "rtl/rtl_state.h"
#include "support/tiny_png.h"

namespace {

using reptest::Named;
using reptest::TextOf;

// The sample template over `rows` measured values.
struct SampleRun {
  // Fills and links both datasets under the names the template uses, then loads it. EXPECT is used
  // because ASSERT returns from the function, which gtest does not support in a constructor.
  explicit SampleRun(int rows) {
    reptest::FillAuftraege(orders);
    reptest::FillMesswerte(values, rows);
    bench.Link(orders, "Auftraege");
    bench.Link(values, "Messwerte");
    EXPECT_TRUE(bench.rep.LoadFromFile(reptest::Fixture("Rep_Test.fr3")));
  }
  reptest::Bench bench;
  ds::TMemDataSet orders, values;
};

TEST(LayoutSample, SixtyRowsOnTwoPages) {
  SampleRun run(60);
  run.bench.rep.PrepareReport();
  const auto& pages = run.bench.rep.Prepared().Pages;
  ASSERT_EQ(pages.size(), 2u);
  const auto& p1 = pages[0];
  EXPECT_EQ(TextOf(*Named(p1, "Auftrag").at(0)), "Pr\xFC" "fauftrag 4711");
  EXPECT_EQ(TextOf(*Named(p1, "Datenpfad").at(0)), "/daten");
  // The column heading stands at 30 here, below the title; on the second page there is no title
  // and it moves up to 10.
  EXPECT_DOUBLE_EQ(Named(p1, "KopfNr").at(0)->Top, 30);
  const auto nr1 = Named(p1, "Nr");
  const auto wert1 = Named(p1, "Wert");
  // Rows start at 38 and are 5 mm high. Row 48 ends at 38 + 48 * 5 = 278, and one more would end
  // at 283, past the page footer at 279.
  ASSERT_EQ(nr1.size(), 48u);
  for (int i = 1; i <= 48; ++i) {
    SCOPED_TRACE(i);
    EXPECT_DOUBLE_EQ(nr1[static_cast<std::size_t>(i - 1)]->Top, 38 + 5 * (i - 1));
    EXPECT_DOUBLE_EQ(nr1[static_cast<std::size_t>(i - 1)]->Left, 10);
    EXPECT_EQ(TextOf(*nr1[static_cast<std::size_t>(i - 1)]), std::to_string(i));
  }
  // The measured values start at 10 and rise by 0.25 a row; the template's format shows three
  // decimals.
  EXPECT_EQ(TextOf(*wert1[0]), "10.000");
  EXPECT_EQ(TextOf(*wert1[1]), "10.250");
  EXPECT_DOUBLE_EQ(wert1[0]->Left, 50);
  EXPECT_TRUE(Named(p1, "Ende").empty());
  const auto* foot1 = Named(p1, "Seite").at(0);
  EXPECT_DOUBLE_EQ(foot1->Top, 279 + 1);  // the band at 279, the memo 1 mm into it
  // The first page already shows the final page count, which is not known until the last page has
  // been laid out.
  EXPECT_EQ(TextOf(*foot1), "Seite 1 von 2");

  const auto& p2 = pages[1];
  EXPECT_TRUE(Named(p2, "Auftrag").empty());
  EXPECT_DOUBLE_EQ(Named(p2, "KopfNr").at(0)->Top, 10);
  const auto nr2 = Named(p2, "Nr");
  // The remaining 60 - 48 = 12 rows, numbered on from 49.
  ASSERT_EQ(nr2.size(), 12u);
  EXPECT_EQ(TextOf(*nr2[0]), "49");
  // The repeated heading takes 8 mm, from 10 to 18, just as it does from 30 to 38 on the first
  // page.
  EXPECT_DOUBLE_EQ(nr2[0]->Top, 18);
  EXPECT_DOUBLE_EQ(nr2[11]->Top, 18 + 5 * 11);
  // Twelve rows end at 18 + 60 = 78; the memo lies 2 mm inside the summary band.
  EXPECT_DOUBLE_EQ(Named(p2, "Ende").at(0)->Top, 78 + 2);
  EXPECT_EQ(TextOf(*Named(p2, "Seite").at(0)), "Seite 2 von 2");
  // Preparing leaves the datasets where they were.
  EXPECT_EQ(run.values.FieldByName("Messwertnr").AsInteger(), 1);
}

// With 48 rows the first page is full, so the summary moves to a second page that has the heading
// but no rows. With 46 rows the data ends at 38 + 230 = 268 and the summary still fits above the
// footer. With no rows it follows the heading directly at 38.
TEST(LayoutSample, RowCountsAtTheEdges) {
  struct Case {
    int rows;
    std::size_t pages;
    std::size_t rowsOnLast;
    double summaryTop;
  };
  for (const Case c : {Case{48, 2, 0, 18 + 2}, Case{46, 1, 46, 38 + 5 * 46 + 2}, Case{0, 1, 0, 38 + 2}}) {
    SCOPED_TRACE(c.rows);
    SampleRun run(c.rows);
    run.bench.rep.PrepareReport();
    const auto& pages = run.bench.rep.Prepared().Pages;
    ASSERT_EQ(pages.size(), c.pages);
    EXPECT_EQ(Named(pages.back(), "Nr").size(), c.rowsOnLast);
    EXPECT_DOUBLE_EQ(Named(pages.back(), "Ende").at(0)->Top, c.summaryTop);
    EXPECT_EQ(TextOf(*Named(pages.back(), "Seite").at(0)),
              "Seite " + std::to_string(c.pages) + " von " + std::to_string(c.pages));
  }
}

TEST(LayoutSample, DecimalSeparatorOfTheProgram) {
  SampleRun run(2);
  // Set after the template was loaded: the separator is read when the values are formatted, not
  // when the template is parsed.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  run.bench.rep.PrepareReport();
  EXPECT_EQ(TextOf(*Named(run.bench.rep.Prepared().Pages[0], "Wert").at(1)), "10,250");
}

// A template of one MasterData band over `Messwerte` and a page footer.
report::ReportTemplate SmallTemplate() {
  report::ReportTemplate t;
  report::Band data;
  data.Kind = report::BandKind::MasterData;
  data.Name = "Daten";
  data.Height = 5;
  data.Dataset = "Messwerte";
  report::ReportObject nr;
  nr.Name = "Nr";
  nr.Width = 30;
  nr.Height = 5;
  nr.Text = "[Messwerte.\"Messwertnr\"]";
  data.Objects.push_back(nr);
  t.Bands.push_back(data);
  report::Band foot;
  foot.Kind = report::BandKind::PageFooter;
  foot.Name = "Fuss";
  foot.Height = 10;
  report::ReportObject page;
  page.Name = "Seite";
  page.Width = 50;
  page.Height = 5;
  // [Line#] in a page footer does not continue the row numbers: with three rows on the page it
  // still prints 1.
  page.Text = "[Page#]/[TotalPages#] [Line#]";
  foot.Objects.push_back(page);
  t.Bands.push_back(foot);
  return t;
}

// Left and Top keep their defaults; callers that need another position set them afterwards.
report::ReportObject LayoutMemo(const std::string& name, const std::string& text, double width, double height) {
  report::ReportObject o;
  o.Name = name;
  o.Text = text;
  o.Width = width;
  o.Height = height;
  return o;
}

TEST(LayoutBands, StretchStartNewPageAndClipping) {
  reptest::Bench b;
  ds::TMemDataSet values;
  values.FieldDefs().Add("Messwertnr", ds::ftInteger);
  values.FieldDefs().Add("Notiz", ds::ftString, 40);
  values.Open();
  for (const char* n : {"x", "eins zwei drei vier fuenf", "y"})
    values.AppendRecord({rtl::Variant(values.RecordCount() + 1), rtl::Variant(n)});
  b.Link(values, "Messwerte");
  auto& t = b.rep.Template();
  // t is a reference, so this replaces the template inside the report and the changes below act on
  // it directly.
  t = SmallTemplate();
  // Row 2 holds a long text: its stretching memo grows the band.
  t.Bands[0].Stretch = true;
  auto note = LayoutMemo("Notiz", "[Messwerte.\"Notiz\"]", 20, 5);
  note.Left = 40;
  note.Stretch = true;
  t.Bands[0].Objects.push_back(note);
  // A summary that starts a new page, and one taller than any page.
  report::Band summary;
  summary.Kind = report::BandKind::Summary;
  summary.Name = "Summe";
  summary.Height = 10;
  summary.StartNewPage = true;
  summary.Objects.push_back(LayoutMemo("SummeText", "Summe", 50, 5));
  t.Bands.push_back(summary);
  // The band in the template is a copy, so the same variable can be changed and added again as the
  // second summary.
  summary.Name = "Riesig";
  summary.Height = 400;
  summary.StartNewPage = false;
  summary.Objects = {LayoutMemo("Oben", "oben", 50, 5), LayoutMemo("Unten", "unten", 50, 5)};
  // Places the second memo at 350, far below the footer, while the first stays at the band's top.
  // Clipping must drop one and keep the other.
  summary.Objects[1].Top = 350;
  t.Bands.push_back(summary);

  b.rep.PrepareReport();
  const auto& pages = b.rep.Prepared().Pages;
  // One page for the rows, one forced by StartNewPage, and one for the band that does not fit on
  // the rest of the second.
  ASSERT_EQ(pages.size(), 3u);
  const auto nr = Named(pages[0], "Nr");
  ASSERT_EQ(nr.size(), 3u);
  const auto notes = Named(pages[0], "Notiz");
  // Fixed pitch, 10 pt: 2.117 mm a character, 4.233 mm a line; 20 mm hold 9 characters.
  EXPECT_EQ(notes[1]->Lines, (std::vector<std::string>{"eins zwei", "drei vier", "fuenf"}));
  // Three lines of 10 pt with a line spacing of 1.2 are 36 pt, half an inch, so 12.7 mm.
  const double grown = 3 * 10 * 1.2 * 25.4 / 72;
  EXPECT_NEAR(notes[1]->Height, grown, 1e-9);
  // Row 1 has a short note and keeps its 5 mm, from 10 to 15. Row 2 grows, so row 3 starts at 15 +
  // 12.7 = 27.7.
  EXPECT_DOUBLE_EQ(nr[1]->Top, 15);
  EXPECT_NEAR(nr[2]->Top, 15 + grown, 1e-9);
  // The forced page: the summary at its top, the page footer on every page.
  EXPECT_DOUBLE_EQ(Named(pages[1], "SummeText").at(0)->Top, 10);
  EXPECT_EQ(TextOf(*Named(pages[0], "Seite").at(0)), "1/3 1");
  // The footer band is 10 mm high and ends at 287. Its place does not depend on how far the rows
  // reach.
  EXPECT_DOUBLE_EQ(Named(pages[0], "Seite").at(0)->Top, 277);
  // The tall band goes to a page of its own and is cut at the page footer.
  EXPECT_DOUBLE_EQ(Named(pages[2], "Oben").at(0)->Top, 10);
  EXPECT_TRUE(Named(pages[2], "Unten").empty());
  EXPECT_EQ(TextOf(*Named(pages[2], "Seite").at(0)), "3/3 1");
}

TEST(LayoutBands, LineNumbersCountRowsOfTheBand) {
  reptest::Bench b;
  ds::TMemDataSet values;
  reptest::FillMesswerte(values, 3);
  b.Link(values, "Messwerte");
  b.rep.Template() = SmallTemplate();
  b.rep.Template().Bands[0].Objects[0].Text = "[Line#]:[Messwerte.\"Messwertnr\" * 2]";
  b.rep.PrepareReport();
  const auto nr = Named(b.rep.Prepared().Pages[0], "Nr");
  ASSERT_EQ(nr.size(), 3u);
  EXPECT_EQ(TextOf(*nr[2]), "3:6");
}

// --- master and detail --------------------------------------------------

// Keeps the detail on the rows of the master's current Messwertnr.
class LayoutDetailLink : public ds::TDetailDataLink {
 public:
  explicit LayoutDetailLink(ds::TDataSet& detail) : detail_(detail) {}
  ds::TDataSet* GetDetailDataSet() override { return &detail_; }

 protected:
  void ActiveChanged() override { Sync(); }
  void DataSetChanged() override { Sync(); }
  // The master reports a change to one field here. A change to another field leaves the detail
  // where it is, so its position is not lost without need.
  void RecordChanged(ds::TField* field) override {
    if (field != nullptr && field->FieldName() == "Messwertnr") Sync();
  }

 private:
  // Going to the first record applies the detail's filter again, now against the master's new row.
  // A closed detail is left alone, since it has no record to go to.
  void Sync() {
    if (detail_.Active()) detail_.First();
  }
  ds::TDataSet& detail_;
};

class LayoutDetailSet : public ds::TMemDataSet {
 public:
  // The link is a member and exists before this body runs, so the handler may refer to it. The
  // filter is switched on after its handler is in place.
  LayoutDetailSet() {
    OnFilterRecord = [this](ds::TDataSet& self, bool& accept) {
      ds::TDataSet* master = link.DataSet();
      // Without an open master that has rows, no detail row is accepted and the detail appears
      // empty. The tests run left to right, so the master's field is read just when there is a
      // record.
      accept = master != nullptr && master->Active() && !master->IsEmpty() &&
               self.FieldByName("Nr").AsInteger() == master->FieldByName("Messwertnr").AsInteger();
    };
    Filtered(true);
  }
  ds::TDataSource* GetMasterSource() override { return link.DataSource(); }
  // Takes a reference to the set while that is still being built; the constructor stores it and
  // calls nothing on it.
  LayoutDetailLink link{*this};
};

struct MasterDetailRun {
  // Builds a master of masterRows rows and two detail rows for each, "1a", "1b", "2a" and so on,
  // with a detail band and a footer band tied to the master band.
  explicit MasterDetailRun(int masterRows) {
    reptest::FillMesswerte(values, masterRows);
    source.SetDataSet(&values);
    details.SetName("Schuesse");
    details.FieldDefs().Add("Nr", ds::ftInteger);
    details.FieldDefs().Add("Schuss", ds::ftString, 10);
    details.Open();
    // The master must be known before the rows are added and read, since the filter compares
    // against its current row.
    details.link.SetDataSource(&source);
    for (int m = 1; m <= masterRows; ++m)
      for (const char* s : {"a", "b"}) details.AppendRecord({rtl::Variant(m), rtl::Variant(std::to_string(m) + s)});
    bench.Link(values, "Messwerte");
    bench.Link(details, "Schuesse");
    auto& t = bench.rep.Template();
    t = SmallTemplate();
    report::Band detail;
    detail.Kind = report::BandKind::DetailData;
    detail.Name = "Einzeln";
    detail.Height = 4;
    detail.Dataset = "Schuesse";
    // Refers to the master by the name of its band, not of its dataset; the footer below does the
    // same.
    detail.Master = "Daten";
    detail.Objects.push_back(LayoutMemo("Schuss", "[Schuesse.\"Schuss\"]", 30, 4));
    t.Bands.push_back(detail);
    report::Band footer;
    footer.Kind = report::BandKind::Footer;
    footer.Name = "Ende";
    footer.Height = 6;
    footer.Master = "Daten";
    footer.Objects.push_back(LayoutMemo("EndeText", "Ende", 30, 6));
    t.Bands.push_back(footer);
  }
  reptest::Bench bench;
  // Members are destroyed in reverse order: details with its link goes before source, and source
  // before the values it points to.
  ds::TMemDataSet values;
  ds::TDataSource source;
  LayoutDetailSet details;
};

// The texts of the items named `names`, in drawing order, over every page.
std::vector<std::string> LayoutTexts(const report::PreparedReport& r, std::initializer_list<std::string> names) {
  // An item can match several names but is compared with them inside the item loop, so the result
  // follows the page and not the order of names.
  std::vector<std::string> out;
  for (const auto& p : r.Pages)
    for (const auto& it : p.Items)
      for (const auto& n : names)
        if (it.Name == n) out.push_back(TextOf(it));
  return out;
}

TEST(LayoutMasterDetail, DetailsFollowTheirMasterRow) {
  MasterDetailRun run(3);
  // The order of the two moves matters: moving the master sends the detail back to its first row,
  // so the detail is moved second.
  run.values.Next();  // the master on row 2, the detail on "2b"
  run.details.Next();
  run.bench.rep.PrepareReport();
  // Both details come directly after their master row, and the footer of the master band appears
  // once, after the last row's details.
  EXPECT_EQ(LayoutTexts(run.bench.rep.Prepared(), {"Nr", "Schuss", "EndeText"}),
            (std::vector<std::string>{"1", "1a", "1b", "2", "2a", "2b", "3", "3a", "3b", "Ende"}));
  EXPECT_EQ(run.values.FieldByName("Messwertnr").AsInteger(), 2);
  // Putting back the master alone would not be enough, because its move resets the detail to "2a".
  // The detail has to be put back after it.
  EXPECT_EQ(run.details.FieldByName("Schuss").AsString(), "2b");
  EXPECT_FALSE(run.values.ControlsDisabled());
}

TEST(LayoutMasterDetail, PositionsKeptAfterAnErrorOnRow30) {
  MasterDetailRun run(40);
  for (int i = 0; i < 4; ++i) run.values.Next();  // master on 5
  run.details.Next();                             // detail on "5b"
  // Rows 1 to 29 divide by 29 down to 1; row 30 divides by zero. The error therefore comes in the
  // middle of the run, with both datasets far from their starting rows.
  run.bench.rep.Template().Bands[0].Objects[0].Text = "[100 div (30 - Messwerte.\"Messwertnr\")]";
  try {
    run.bench.rep.PrepareReport();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    const std::string msg = e.Message();
    // Checks memo and expression in the message and leaves the wording of the reason open.
    EXPECT_NE(msg.find("Memo 'Nr': expression [100 div (30 - Messwerte.\"Messwertnr\")]: "), std::string::npos) << msg;
  }
  // The rows laid out before the error must not remain as a half-finished report.
  EXPECT_TRUE(run.bench.rep.Prepared().Pages.empty());
  EXPECT_EQ(run.values.FieldByName("Messwertnr").AsInteger(), 5);
  EXPECT_EQ(run.details.FieldByName("Schuss").AsString(), "5b");
  EXPECT_FALSE(run.values.ControlsDisabled());
  // Controls left disabled would stop the datasets from telling linked objects about later moves,
  // so both are checked after the failure too.
  EXPECT_FALSE(run.details.ControlsDisabled());
}

// --- opening and closing ----------------------------------------------------

TEST(LayoutDataSources, OpenedAndClosedAsTheReportDatasetSays) {
  // The state before the run, the report dataset's CloseDataSource flag and whether the dataset
  // should be open afterwards.
  struct Case {
    bool openAtStart;
    bool closeDataSource;
    bool openAfter;
  };
  // A closed dataset is opened for the preparation in both cases. It is closed again with the flag
  // set and stays open without it.
  for (const Case c : {Case{false, true, false}, Case{true, false, true}, Case{false, false, true}}) {
    SCOPED_TRACE(std::to_string(c.openAtStart) + std::to_string(c.closeDataSource));
    reptest::Bench b;
    ds::TMemDataSet values;
    reptest::FillMesswerte(values, 3);
    if (!c.openAtStart) values.Close();
    b.Link(values, "Messwerte").CloseDataSource = c.closeDataSource;
    b.rep.Template() = SmallTemplate();
    b.rep.PrepareReport();
    EXPECT_EQ(Named(b.rep.Prepared().Pages[0], "Nr").size(), 3u);
    EXPECT_EQ(values.Active(), c.openAfter);
  }
}

TEST(LayoutDataSources, ClosedAgainAfterAnError) {
  reptest::Bench b;
  ds::TMemDataSet values;
  reptest::FillMesswerte(values, 3);
  values.Close();
  b.Link(values, "Messwerte").CloseDataSource = true;
  b.rep.Template() = SmallTemplate();
  // An unknown field makes the preparation fail, and the closing asked for above must happen on
  // this path too.
  b.rep.Template().Bands[0].Objects[0].Text = "[Messwerte.\"Fehlt\"]";
  EXPECT_THROW(b.rep.PrepareReport(), rtl::Exception);
  EXPECT_FALSE(values.Active());
}

TEST(LayoutDataSources, UnknownOrDisabledBandDataset) {
  reptest::Bench b;
  ds::TMemDataSet values;
  reptest::FillMesswerte(values, 3);
  auto& link = b.Link(values, "Messwerte");
  b.rep.Template() = SmallTemplate();
  // With no objects left, a memo that uses the dataset cannot raise its own error first; the
  // message comes from the band.
  b.rep.Template().Bands[0].Objects.clear();
  // Prepares the report in its present state on each call, so the steps below change one thing and
  // ask again.
  auto message = [&] {
    try {
      b.rep.PrepareReport();
    } catch (const rtl::Exception& e) {
      return e.Message();
    }
    return std::string("no error");
  };
  // A disabled report dataset is treated like a missing one, with the same message.
  link.Enabled = false;
  EXPECT_EQ(message(), "Band 'Daten': dataset 'Messwerte' not found");
  link.Enabled = true;
  b.rep.Template().Bands[0].Dataset = "Fehlt";
  EXPECT_EQ(message(), "Band 'Daten': dataset 'Fehlt' not found");
  b.rep.Template().Bands[0].Dataset = "MESSWERTE";  // user names ignore case
  EXPECT_EQ(message(), "no error");
}

// --- pictures and charts -------------------------------------------------------

TEST(LayoutPictures, MissingDamagedOrHugeDrawAnEmptyFrame) {
  reptest::ScratchDir dir;
  const std::string png = testsupport::kTinyPng;
  std::ofstream(dir / "gut.png", std::ios::binary) << png;
  std::ofstream(dir / "kaputt.png", std::ios::binary) << "not an image";
  {
    // The block closes the stream before the file is resized.
    std::ofstream huge(dir / "riesig.png", std::ios::binary);
    huge << png;
  }
  // The file begins with the good picture and is padded with zeros to 17 MB, so its start alone
  // would not make it fail.
  std::filesystem::resize_file(dir / "riesig.png", 17u * 1024u * 1024u);

  reptest::Bench b;
  // Maps the plain names of the template to the scratch directory. The lambda refers to dir, which
  // is declared before the report and so outlives it.
  b.rep.PictureNameResolver = [&](const std::string& name) { return (dir / name).string(); };
  report::Band title;
  title.Kind = report::BandKind::ReportTitle;
  title.Height = 30;
  for (const char* name : {"gut.png", "kaputt.png", "fehlt.png", "riesig.png"}) {
    report::ReportObject pic;
    pic.Kind = report::ObjectKind::Picture;
    pic.Name = name;
    pic.FileName = name;
    pic.Width = pic.Height = 20;
    title.Objects.push_back(pic);
  }
  b.rep.Template().Bands.push_back(title);
  b.rep.PrepareReport();
  const auto& page = b.rep.Prepared().Pages.at(0);
  // The picture's bytes are taken over unchanged, not decoded and encoded again.
  EXPECT_EQ(Named(page, "gut.png").at(0)->ImageData, png);
  for (const char* name : {"kaputt.png", "fehlt.png", "riesig.png"}) {
    // The item is still there with its size, so the layout does not shift; the missing image data
    // marks the empty frame.
    const auto* it = Named(page, name).at(0);
    EXPECT_EQ(it->Kind, report::ItemKind::Image) << name;
    EXPECT_TRUE(it->ImageData.empty()) << name;
    EXPECT_DOUBLE_EQ(it->Width, 20) << name;
  }
}

// Well-formed pictures of every kind pass the check; other bytes claim no kind.
TEST(LayoutPictures, WellFormedPicturesOfEveryKindPass) {
  // The samples contain zero bytes, so they are built with an explicit length; a changed sample
  // needs its length changed as well.
  const struct {
    const char* kind;
    std::string bytes;
  } cases[] = {
      {"PNG", testsupport::kTinyPng},
      {"BMP", std::string("\x42\x4D\x3A\x00\x00\x00\x00\x00\x00\x00\x36\x00\x00\x00\x28\x00\x00\x00\x01\x00\x00\x00"
                          "\x01\x00\x00\x00\x01\x00\x18\x00\x00\x00\x00\x00\x04\x00\x00\x00\x13\x0B\x00\x00\x13\x0B"
                          "\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\x00\xFF\x00",
                          58)},
      {"GIF", std::string("GIF89a\x01\x00\x01\x00\x80\x00\x00\x00\x00\x00\xFF\xFF\xFF\x2C\x00\x00\x00\x00\x01\x00\x01"
                          "\x00\x00\x02\x02\x44\x01\x00\x3B",
                          35)},
      {"JPEG", std::string("\xFF\xD8\xFF\xC0\x00\x0B\x08\x00\x01\x00\x01\x01\x01\x11\x00\xFF\xDA\x00\x08\x01\x01\x00"
                           "\x00\x3F\x00\x12\x34\xFF\xD9",
                           29)},
      {"", "not an image"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(report::PictureKind(c.bytes), c.kind);
    // Bytes that claim no kind have no defect either. That is why "not an image" leads to an empty
    // frame above and not to an error.
    EXPECT_EQ(report::PictureDefect(c.bytes), std::nullopt) << c.kind;
  }
}

// A file that claims a picture kind but is not well-formed stops the
// preparation with the picture's name and the reason.
TEST(LayoutPictures, ClaimedKindsThatDoNotHoldRaiseTheirReason) {
  const std::string& png = testsupport::kTinyPng;
  std::string badCrc = png;
  // Flipping one bit leaves the chunk structure whole, so nothing but the checksum can detect it.
  badCrc[45] ^= 1;  // inside the IDAT data
  std::string bmp("BM", 2);
  // The parts add up to 2 + 12 + 4 + 12 + 24 = 54 bytes, the offset set below. The picture would
  // need 16 * 16 * 3 = 768 bytes from there on, but the file ends.
  bmp += std::string(12, '\0') + std::string("\x28\0\0\0", 4) + std::string("\x10\0\0\0\x10\0\0\0\x01\0\x18\0", 12) +
         std::string(24, '\0');
  bmp[10] = 54;  // pixel data right after the headers, 16 x 16 x 24 bits missing
  // The second case cuts off the last 12 bytes, the size of a PNG's closing IEND chunk: length,
  // type and checksum of 4 bytes each.
  const struct {
    const char* name;
    std::string bytes;
    const char* reason;
  } cases[] = {
      {"signature only", std::string("\x89PNG\r\n\x1a\n", 8) + "rest", "PNG image: truncated (no IEND chunk)"},
      {"truncated", png.substr(0, png.size() - 12), "PNG image: truncated (no IEND chunk)"},
      {"bad CRC", badCrc, "PNG image: CRC error in chunk IDAT"},
      {"jpeg without frame", std::string("\xFF\xD8\xFF\xDA\x00\x02\xFF\xD9", 8), "JPEG image: scan without a frame header"},
      {"jpeg truncated", std::string("\xFF\xD8\xFF\xE0\x00\x10JFIF", 10), "JPEG image: segment beyond the end of the file"},
      {"bmp pixels missing", bmp, "BMP image: pixel data beyond the end of the file"},
      {"gif truncated", std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00\x2C", 14), "GIF image: truncated (no trailer)"},
  };
  for (const auto& c : cases) {
    // A new directory and report for each case, so neither a file nor a template is carried over
    // from the one before.
    reptest::ScratchDir dir;
    std::ofstream(dir / "bild", std::ios::binary) << c.bytes;
    reptest::Bench b;
    b.rep.PictureNameResolver = [&](const std::string& name) { return (dir / name).string(); };
    report::Band title;
    title.Kind = report::BandKind::ReportTitle;
    title.Height = 30;
    report::ReportObject pic;
    pic.Kind = report::ObjectKind::Picture;
    pic.Name = "Logo";
    pic.FileName = "bild";
    pic.Width = pic.Height = 20;
    title.Objects.push_back(pic);
    b.rep.Template().Bands.push_back(title);
    try {
      b.rep.PrepareReport();
      // ADD_FAILURE records the failure and goes on with the next case, where FAIL would leave the
      // test.
      ADD_FAILURE() << c.name << ": prepared";
    } catch (const rtl::Exception& e) {
      // The message names the object, then the resolved path and not the name in the template,
      // then the kind and the reason.
      EXPECT_EQ(e.Message(), "Picture 'Logo': '" + (dir / "bild").string() + "' is no valid " + c.reason) << c.name;
    }
  }
}

TEST(LayoutCharts, EachSeriesKindReadsItsPoints) {
  reptest::Bench b;
  ds::TMemDataSet values;
  reptest::FillMesswerte(values, 3);
  // Moves off the first row, so the check further down can tell a restored position from a dataset
  // simply left at its start.
  values.Next();
  b.Link(values, "Messwerte");
  report::Band title;
  title.Kind = report::BandKind::ReportTitle;
  title.Height = 80;
  report::ReportObject chart;
  chart.Kind = report::ObjectKind::Chart;
  chart.Name = "Diagramm";
  chart.Width = 100;
  chart.Height = 80;
  const report::SeriesKind kinds[] = {
      report::SeriesKind::Line,          report::SeriesKind::Bar,      report::SeriesKind::HorizontalBar,
      report::SeriesKind::Area,          report::SeriesKind::Point,    report::SeriesKind::Pie,
      report::SeriesKind::FastLine,      report::SeriesKind::HorizontalLine, report::SeriesKind::HorizontalArea};
  for (auto kind : kinds) {
    report::ChartSeries s;
    s.Kind = kind;
    s.DataSet = "Messwerte";
    s.LabelField = "Messwertnr";
    s.ValueField = "Regelparameter";
    // Taken from the kind, so a mixed-up order of the series would show in the titles as well.
    s.Title = std::string(report::SeriesKindName(kind));
    chart.Series.push_back(s);
  }
  title.Objects.push_back(chart);
  b.rep.Template().Bands.push_back(title);
  b.rep.PrepareReport();
  const auto* it = Named(b.rep.Prepared().Pages.at(0), "Diagramm").at(0);
  ASSERT_EQ(it->Series.size(), std::size(kinds));
  // The label is the number field as text, the value the measured one. The three values are exact
  // in binary, so comparing without a tolerance works.
  const std::vector<report::ChartPoint> expected{{"1", 10}, {"2", 10.25}, {"3", 10.5}};
  for (std::size_t i = 0; i < std::size(kinds); ++i) {
    EXPECT_EQ(it->Series[i].Kind, kinds[i]);
    EXPECT_EQ(it->Series[i].Title, report::SeriesKindName(kinds[i]));
    // The kind affects the drawing and not the data: the same three points are expected
    // throughout, read from the first row on although the dataset stood on row 2.
    EXPECT_EQ(it->Series[i].Points, expected);
  }
  EXPECT_EQ(values.FieldByName("Messwertnr").AsInteger(), 2);

  // Changes one series in the report's own template and prepares it again: a single unknown
  // dataset among nine series is enough to stop it.
  b.rep.Template().Bands[0].Objects[0].Series[3].DataSet = "Fehlt";
  try {
    b.rep.PrepareReport();
    FAIL() << "no error";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Chart 'Diagramm': dataset 'Fehlt' not found");
  }
}

}  // namespace
