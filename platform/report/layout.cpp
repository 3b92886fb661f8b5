// The page layout and the dataset session around it.
#include "report/layout.h"

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <system_error>

#include "dataset/dataset.h"
#include "report/binder.h"
#include "report/picture_check.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "report/text_measurer.h"
#include "rtl/exceptions.h"
#include "rtl/strutils.h"

namespace report {
namespace {

// A picture file that claims a kind it does not hold.
class EPictureDefect : public rtl::Exception {
 public:
  using rtl::Exception::Exception;
};

// A picture larger than this draws an empty frame.
constexpr std::uintmax_t kMaxPictureSize = 16u * 1024u * 1024u;
// Absorbs rounding in summed heights, so a band that exactly fills the page is not pushed to the
// next one.
constexpr double kEpsilon = 1e-6;

// The bytes of a picture file, or empty when it is missing, too large or
// not a kind of image the painter knows (PNG, JPEG, BMP, GIF). A file that
// claims one of these kinds but is not well-formed raises its reason.
std::string ReadPicture(const std::string& path) {
  // The error_code overload reports a missing file through ec instead of throwing, so the caller
  // gets empty bytes.
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  if (ec || size == 0 || size > kMaxPictureSize) return {};
  std::ifstream in(path, std::ios::binary);
  std::string bytes(static_cast<std::size_t>(size), '\0');
  if (!in.read(bytes.data(), static_cast<std::streamsize>(size))) return {};
  const std::string_view kind = PictureKind(bytes);
  // An unknown kind yields no picture, while a recognised kind with a defect throws. The kind must
  // be tested first, because PictureDefect also returns nothing for unknown bytes.
  if (kind.empty()) return {};
  if (const std::optional<std::string> defect = PictureDefect(bytes))
    throw EPictureDefect("'" + path + "' is no valid " + std::string(kind) + " image: " + *defect);
  return bytes;
}

// The report datasets one preparation uses, opened before and put back after.
class DataSession {
 public:
  // marks_ runs parallel to used_ and takes its size from the member, not the moved-from
  // parameter. That relies on used_ being declared first.
  explicit DataSession(std::vector<ReportDataSet*> used) : used_(std::move(used)), marks_(used_.size()) {}
  // Opens the closed datasets asked to, then notes every record.
  void Start() {
    // Opening happens here and not in the constructor, so that the destructor still runs if an
    // Open throws. All datasets are opened before the first bookmark is taken. One left closed
    // keeps an empty mark.
    for (ReportDataSet* r : used_) {
      ds::TDataSet* d = r->DataSet();
      if (!d->Active() && r->OpenDataSource) d->Open();
    }
    for (std::size_t i = 0; i < used_.size(); ++i) {
      ds::TDataSet* d = used_[i]->DataSet();
      if (d->Active()) marks_[i] = d->GetBookmark();
    }
  }
  // Puts every dataset back on its record in order (masters first), then
  // closes those asked to; failures here are swallowed, an error of the
  // preparation matters more.
  ~DataSession() {
    for (std::size_t i = 0; i < used_.size(); ++i) {
      try {
        ds::TDataSet* d = used_[i]->DataSet();
        // An empty mark means the dataset was not open when records were noted, or that Start
        // failed earlier; either way there is no place to return to.
        if (d != nullptr && d->Active() && !marks_[i].empty() && d->BookmarkValid(marks_[i])) d->GotoBookmark(marks_[i]);
      } catch (...) {
      }
    }
    // Closing waits until every position has been restored. CloseDataSource alone decides, so a
    // dataset that was already open before the preparation is closed too. Each step has its own
    // catch so that one failure does not stop the rest.
    for (ReportDataSet* r : used_) {
      try {
        if (r->CloseDataSource && r->DataSet() != nullptr) r->DataSet()->Close();
      } catch (...) {
      }
    }
  }
  DataSession(const DataSession&) = delete;
  DataSession& operator=(const DataSession&) = delete;

 private:
  std::vector<ReportDataSet*> used_;
  std::vector<ds::TBookmark> marks_;
};

// One layout pass. Run walks the bands, PlaceBand decides on page breaks, BuildItems makes items
// relative to the band, and Put moves them onto the last page. y_ is the next free position,
// bodyTop_ the position just below the page headers, and footerTop_ the lower limit for body
// bands.
class Layout {
 public:
  Layout(Report& report, MemoBinder& binder, const std::map<const ReportObject*, int>& memos, int totalPages)
      : report_(report),
        t_(report.Template()),
        m_(report.Measurer()),
        binder_(binder),
        memos_(memos),
        totalPages_(totalPages) {}

  PreparedReport Run() {
    const PageSettings& p = t_.Page;
    // Set before the first page, because PlaceAt cuts title and header bands against it. Paper
    // height 297, bottom margin 10 and one page footer of 15 give 297 - 10 - 15 = 272.
    footerTop_ = p.PaperHeight - p.BottomMargin;
    for (const Band& b : t_.Bands)
      if (b.Kind == BandKind::PageFooter) footerTop_ -= b.Height;
    NewPage(true);
    for (const Band& b : t_.Bands)
      if (b.Kind == BandKind::MasterData) WalkData(b);
    for (const Band& b : t_.Bands)
      if (b.Kind == BandKind::Summary) PlaceBand(b, 1);
    EndPage();
    // The pages are moved out, so a Layout object serves for one Run.
    return std::move(out_);
  }

 private:
  void WalkData(const Band& band) {
    std::vector<const Band*> details, footers;
    for (const Band& b : t_.Bands) {
      // The address test keeps a band that names itself as master from recursing. Longer loops are
      // refused by AddWalkOrder's depth limit before layout begins.
      if (b.Kind == BandKind::DetailData && rtl::SameText(b.Master, band.Name) && &b != &band) details.push_back(&b);
      if (b.Kind == BandKind::Footer && rtl::SameText(b.Master, band.Name)) footers.push_back(&b);
    }
    // Local to each walk, so Line# of a detail band starts again at 1 for every master row.
    int line = 0;
    auto row = [&](ds::TDataSet&) {
      PlaceBand(band, ++line);
      for (const Band* d : details) WalkData(*d);
    };
    // A band without a dataset prints once, as do its details unless they have datasets of their
    // own.
    if (band.Dataset.empty()) {
      PlaceBand(band, ++line);
      for (const Band* d : details) WalkData(*d);
    } else {
      // Dereferenced without a test because LayoutReport has already put every band's dataset
      // through NeededDataSet.
      ds::TDataSet& d = *report_.FindDataSet(band.Dataset)->DataSet();
      if (d.Active()) {
        if (!details.empty()) {
          // Controls stay enabled so that details linked to this dataset follow it.
          d.First();
          while (!d.Eof()) {
            row(d);
            d.Next();
          }
        } else {
          ds::ForEachRecord(d, row);
        }
      }
    }
    // Footers follow the rows and print once even if the dataset is closed or has no records.
    for (const Band* f : footers) PlaceBand(*f, 1);
  }

  void NewPage(bool first) {
    // The page must exist before any band is placed: Put writes to the last page, and BuildItems
    // takes the page number from the page count.
    PreparedPage& pg = out_.Pages.emplace_back();
    pg.Page = t_.Page;
    y_ = t_.Page.TopMargin;
    if (first) {
      for (const Band& b : t_.Bands)
        if (b.Kind == BandKind::ReportTitle) PlaceAt(b, 1, false);
    }
    for (const Band& b : t_.Bands)
      if (b.Kind == BandKind::PageHeader) PlaceAt(b, 1, false);
    // While y_ still equals this, the body is empty. PlaceBand relies on that to avoid needless
    // breaks.
    bodyTop_ = y_;
  }

  void EndPage() {
    // Page footers start at the reserved room and stack in template order, whatever space the body
    // left unused.
    y_ = footerTop_;
    for (const Band& b : t_.Bands)
      if (b.Kind == BandKind::PageFooter) PlaceAt(b, 1, true);
  }

  void PlaceBand(const Band& band, int line) {
    // StartNewPage does nothing while the body is empty, which avoids a blank page before the
    // first band.
    if (band.StartNewPage && y_ > bodyTop_ + kEpsilon) {
      EndPage();
      NewPage(false);
    }
    double height = 0;
    std::vector<PreparedItem> items = BuildItems(band, line, height);
    // With footerTop_ 272 and y_ 260, a band of height 20 would end at 280 and moves on. On an
    // empty body it stays and is cut below, since another page would give it no more room.
    if (y_ + height > footerTop_ + kEpsilon && y_ > bodyTop_ + kEpsilon) {
      EndPage();
      NewPage(false);
      // Built again because the page number has changed, which can alter texts and, through
      // wrapping, the height.
      items = BuildItems(band, line, height);
    }
    Put(std::move(items), std::min(height, std::max(0.0, footerTop_ - y_)));
  }

  // Places a band at the current position without breaking the page;
  // page-footer bands may use the room below footerTop_.
  void PlaceAt(const Band& band, int line, bool footer) {
    double height = 0;
    std::vector<PreparedItem> items = BuildItems(band, line, height);
    const double limit = footer ? t_.Page.PaperHeight - t_.Page.BottomMargin : footerTop_;
    Put(std::move(items), std::min(height, std::max(0.0, limit - y_)));
  }

  // Moves items to the current position, cut to height, and advances.
  void Put(std::vector<PreparedItem> items, double height) {
    PreparedPage& pg = out_.Pages.back();
    for (PreparedItem& it : items) {
      // A line's Height may be negative, so the lower of its two ends is tested. A line reaching
      // past the cut is dropped whole, as shortening it would change its slope.
      if (it.Kind == ItemKind::Line) {
        if (std::max(it.Top, it.Top + it.Height) > height + kEpsilon) continue;
      } else {
        if (it.Top >= height - kEpsilon && it.Height > 0) continue;
        // With a cut at 25, an item with Top 10 and Height 20 keeps a height of 15.
        if (it.Top + it.Height > height) it.Height = std::max(0.0, height - it.Top);
      }
      it.Left += t_.Page.LeftMargin;
      it.Top += y_;
      pg.Items.push_back(std::move(it));
    }
    // Advances by the cut height of the band, not by the extent of its items.
    y_ += height;
  }

  // height is an output: it starts at the band's own height and can only grow. Field values come
  // from the current records, so the datasets must already be positioned.
  std::vector<PreparedItem> BuildItems(const Band& band, int line, double& height) {
    height = band.Height;
    std::vector<PreparedItem> items;
    // The page count is the number of the page being filled, starting at 1.
    const BindContext ctx{static_cast<int>(out_.Pages.size()), totalPages_, line};
    for (const ReportObject& o : band.Objects) {
      PreparedItem& it = items.emplace_back();
      it.Name = o.Name;
      it.Left = o.Left;
      it.Top = o.Top;
      it.Width = o.Width;
      it.Height = o.Height;
      switch (o.Kind) {
        case ObjectKind::Memo: {
          it.Kind = ItemKind::Text;
          it.Font = o.Font;
          it.TextColor = o.TextColor;
          it.FillColor = o.FillColor;
          it.Alignment = o.Alignment;
          it.Frame = o.Frame;
          // Handles are keyed by object address, so the template's bands and objects must stay in
          // place between compiling and layout.
          const std::string text = binder_.Text(memos_.at(&o), ctx);
          it.Lines = m_.BreakLines(text, o.Font, o.Width, o.WordWrap);
          if (o.Stretch) {
            // Three lines of 4.5 need 13.5; with Top 2 the band grows to 15.5. If the band itself
            // does not stretch, Put cuts the memo instead.
            it.Height = std::max(o.Height, static_cast<double>(it.Lines.size()) * m_.LineHeight(o.Font));
            if (band.Stretch) height = std::max(height, it.Top + it.Height);
          }
          break;
        }
        case ObjectKind::Line:
        case ObjectKind::Rect:
          it.Kind = o.Kind == ObjectKind::Line ? ItemKind::Line : ItemKind::Rect;
          it.LineWidth = o.LineWidth;
          it.FillColor = o.Kind == ObjectKind::Rect ? o.FillColor : kNoColor;
          break;
        case ObjectKind::Picture: {
          it.Kind = ItemKind::Image;
          std::string path = o.FileName;
          try {
            if (report_.PictureNameResolver) path = report_.PictureNameResolver(o.FileName);
            // An empty path from the resolver means no picture and leaves an empty frame.
            if (!path.empty()) it.ImageData = ReadPicture(path);
          } catch (const EPictureDefect& e) {
            // This handler must stand before the general one. A malformed picture ends the
            // preparation with the object's name, while other failures just leave the frame empty.
            throw rtl::Exception("Picture '" + o.Name + "': " + e.Message());
          } catch (const std::exception&) {
            it.ImageData.clear();  // an empty frame
          }
          break;
        }
        case ObjectKind::Chart:
          it.Kind = ItemKind::Chart;
          it.Title = o.Title;
          for (const ChartSeries& s : o.Series) it.Series.push_back(ReadSeries(o, s));
          break;
      }
    }
    return items;
  }

  PreparedSeries ReadSeries(const ReportObject& chart, const ChartSeries& s) {
    PreparedSeries ps;
    ps.Kind = s.Kind;
    ps.Title = s.Title;
    ps.Color = s.Color;
    ds::TDataSet& d = *report_.FindDataSet(s.DataSet)->DataSet();
    // A closed dataset gives a series with its title and colour but no points.
    if (!d.Active()) return ps;
    try {
      ds::ForEachRecord(d, [&](ds::TDataSet& rec) {
        ChartPoint pt;
        if (!s.LabelField.empty()) pt.Label = rec.FieldByName(s.LabelField).AsString();
        if (!s.ValueField.empty()) {
          ds::TField& f = rec.FieldByName(s.ValueField);
          // Null counts as 0 and keeps its point, whereas values that are infinite, not a number
          // or beyond 1e300 in size lose theirs.
          pt.Value = f.IsNull() ? 0.0 : f.AsFloat();
        }
        if (std::isfinite(pt.Value) && std::fabs(pt.Value) <= 1e300) ps.Points.push_back(std::move(pt));
      });
    } catch (const std::exception& e) {
      throw rtl::Exception("Chart '" + chart.Name + "': " + e.what());
    }
    return ps;
  }

  Report& report_;
  const ReportTemplate& t_;
  TextMeasurer& m_;
  MemoBinder& binder_;
  const std::map<const ReportObject*, int>& memos_;
  int totalPages_;
  PreparedReport out_;
  double y_ = 0;
  double bodyTop_ = 0;
  double footerTop_ = 0;
};

// The report dataset a band or series names, or the error.
ReportDataSet* NeededDataSet(Report& report, const std::string& who, const std::string& name) {
  ReportDataSet* r = report.FindDataSet(name);
  if (r == nullptr || !r->Enabled || r->DataSet() == nullptr) {
    throw rtl::Exception(who + ": dataset '" + name + "' not found");
  }
  return r;
}

// Band datasets in walk order (a master before its details).
void AddWalkOrder(Report& report, const Band& band, std::vector<ReportDataSet*>& out, int depth) {
  if (depth > 64) throw rtl::Exception("Band '" + band.Name + "': detail bands nested too deeply");
  if (!band.Dataset.empty()) {
    ReportDataSet* r = NeededDataSet(report, "Band '" + band.Name + "'", band.Dataset);
    // A dataset shared by several bands keeps its first place, so the master order holds when
    // DataSession restores positions.
    if (std::find(out.begin(), out.end(), r) == out.end()) out.push_back(r);
  }
  for (const Band& b : report.Template().Bands) {
    // The same test as in WalkData; the two must change together, or the walk could reach datasets
    // that were never opened.
    if (b.Kind == BandKind::DetailData && rtl::SameText(b.Master, band.Name) && &b != &band) {
      AddWalkOrder(report, b, out, depth + 1);
    }
  }
}

}  // namespace

// Compiling and the dataset checks come before the session starts, so a bad expression or an
// unknown band dataset is reported before any dataset is opened or moved.
PreparedReport LayoutReport(Report& report) {
  const ReportTemplate& t = report.Template();
  MemoBinder binder(report);
  std::map<const ReportObject*, int> memos;
  for (const Band& b : t.Bands)
    for (const ReportObject& o : b.Objects)
      if (o.Kind == ObjectKind::Memo) memos[&o] = binder.Compile(o);

  std::vector<ReportDataSet*> used;
  for (const Band& b : t.Bands)
    if (b.Kind == BandKind::MasterData) AddWalkOrder(report, b, used, 0);
  for (const Band& b : t.Bands) {
    // Covers bands the walk does not reach as well; the result is not added to the list here.
    if (!b.Dataset.empty()) NeededDataSet(report, "Band '" + b.Name + "'", b.Dataset);
    for (const ReportObject& o : b.Objects) {
      for (const ChartSeries& s : o.Series) {
        ReportDataSet* r = NeededDataSet(report, "Chart '" + o.Name + "'", s.DataSet);
        if (std::find(used.begin(), used.end(), r) == used.end()) used.push_back(r);
      }
    }
  }
  // The set is ordered by address, so its datasets go after those in walk order to keep masters
  // first.
  for (ReportDataSet* r : binder.UsedDataSets())
    if (std::find(used.begin(), used.end(), r) == used.end()) used.push_back(r);

  // Its destructor restores the datasets on return and when a pass throws.
  DataSession session(used);
  session.Start();
  PreparedReport pages = Layout(report, binder, memos, 0).Run();
  if (binder.UsesTotalPages()) {
    const int total = static_cast<int>(pages.Pages.size());
    // The first pass printed 0 for the total. If it made 7 pages, this fresh Layout walks the data
    // again with 7.
    pages = Layout(report, binder, memos, total).Run();
  }
  return pages;
}

}  // namespace report
