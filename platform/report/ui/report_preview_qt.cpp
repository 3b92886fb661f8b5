// The preview window: a tool bar over an outline and the page area.
#include "report/ui/report_preview_qt.h"

#include <QAction>
#include <QDir>
#include <QFileDialog>
#include <QHBoxLayout>
#include <QLineEdit>
#include <QMessageBox>
#include <QPrintDialog>
#include <QPrintPreviewWidget>
#include <QSpinBox>
#include <QSplitter>
#include <QToolBar>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <algorithm>
#include <filesystem>

#include "report/report.h"
#include "report/ui/page_setup_dialog_qt.h"
#include "report/ui/report_painter_qt.h"
#include "report/ui/report_text_qt.h"
#include "report/ui/window_state_qt.h"

namespace report {
namespace {

// Shows the prepared pages of a Report and lets the user turn, search, print, export or replace
// them. The pages stay in the Report and are read through Prepared() at each use, so the window
// holds no copy that could go stale. After they change, Refresh sets the paper, rebuilds the
// outline and has the preview widget request a repaint, which PaintPages answers. Page changes go
// through ShowPage, which also brings the page number box in line. The preview and the print job
// each have their own printer, so print dialog choices don't alter the view.
constexpr double kZoomStep = 1.25;

// The object name identifies the action independently of its German caption. The tool bar owns the
// action.
QAction* AddAction(QToolBar* bar, const char* name, const QString& text) {
  QAction* action = bar->addAction(text);
  action->setObjectName(QLatin1String(name));
  return action;
}

// Whether any text item of page holds needle (Windows-1252), ignoring case.
bool PageHolds(const PreparedPage& page, const QString& needle) {
  for (const PreparedItem& it : page.Items) {
    if (it.Kind != ItemKind::Text) continue;
    QString text;
    // The line break between lines keeps the end of one from joining the start of the next into a
    // false match. A phrase that was broken across two lines is therefore not found as a whole.
    for (const std::string& line : it.Lines) text += ToQ(line) + QLatin1Char('\n');
    if (text.contains(needle, Qt::CaseInsensitive)) return true;
  }
  return false;
}

}  // namespace

ReportPreview::ReportPreview(Report& report, QWidget* parent)
    : QDialog(parent), report_(report), previewPrinter_(QPrinter::HighResolution), printer_(QPrinter::HighResolution) {
  setObjectName(QStringLiteral("ReportPreview"));
  setWindowTitle(report.FileName().empty() ? QStringLiteral("Vorschau") : QStringLiteral("Vorschau - %1").arg(ToQ(report.FileName())));
  setWindowFlags(windowFlags() | Qt::WindowMinMaxButtonsHint);

  auto* layout = new QVBoxLayout(this);
  auto* bar = new QToolBar(this);
  bar->setObjectName(QStringLiteral("PreviewToolBar"));
  layout->addWidget(bar);
  auto* split = new QSplitter(this);
  layout->addWidget(split, 1);
  outline_ = new QTreeWidget(split);
  outline_->setObjectName(QStringLiteral("Outline"));
  outline_->setHeaderHidden(true);
  view_ = new QPrintPreviewWidget(&previewPrinter_, split);
  view_->setObjectName(QStringLiteral("PreviewWidget"));
  split->addWidget(outline_);
  split->addWidget(view_);
  split->setStretchFactor(1, 1);

  connect(AddAction(bar, "PrintButton", QStringLiteral("Drucken")), &QAction::triggered, this, &ReportPreview::Print);
  // The literal is split because a hex escape takes in every hex digit that follows, and the two f
  // would become part of it. A cancelled file dialog returns an empty name, and nothing happens.
  connect(AddAction(bar, "LoadButton", ToQ("\xD6" "ffnen")), &QAction::triggered, this, [this] {
    const QString name = QFileDialog::getOpenFileName(this, ToQ("\xD6" "ffnen"), ToQ(report_.PreviewFolder), QStringLiteral("Berichte (*.fr3)"));
    if (!name.isEmpty()) LoadFrom(FromQ(name));
  });
  connect(AddAction(bar, "SaveButton", QStringLiteral("Speichern")), &QAction::triggered, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Speichern"), ToQ(report_.PreviewFolder), QStringLiteral("Berichte (*.fr3)"));
    if (!name.isEmpty()) SaveTo(FromQ(name));
  });
  connect(AddAction(bar, "ExportButton", QStringLiteral("PDF")), &QAction::triggered, this, [this] {
    const QString name = QFileDialog::getSaveFileName(this, QStringLiteral("Exportieren"), ExportStart(),
                                                      QStringLiteral("PDF (*.pdf)"));
    if (!name.isEmpty()) ExportTo(FromQ(name));
  });
  bar->addSeparator();
  connect(AddAction(bar, "ZoomWholePage", QStringLiteral("Ganze Seite")), &QAction::triggered, this,
          [this] { view_->setZoomMode(QPrintPreviewWidget::FitInView); });
  connect(AddAction(bar, "ZoomPageWidth", QStringLiteral("Seitenbreite")), &QAction::triggered, this,
          [this] { view_->setZoomMode(QPrintPreviewWidget::FitToWidth); });
  connect(AddAction(bar, "Zoom100", QStringLiteral("100 %")), &QAction::triggered, this, [this] {
    view_->setZoomMode(QPrintPreviewWidget::CustomZoom);
    view_->setZoomFactor(1.0);
  });
  connect(AddAction(bar, "ZoomIn", QStringLiteral("+")), &QAction::triggered, this, [this] { view_->zoomIn(kZoomStep); });
  connect(AddAction(bar, "ZoomOut", QStringLiteral("-")), &QAction::triggered, this, [this] { view_->zoomOut(kZoomStep); });
  bar->addSeparator();
  findEdit_ = new QLineEdit(bar);
  findEdit_->setObjectName(QStringLiteral("FindEdit"));
  findEdit_->setPlaceholderText(QStringLiteral("Suchen"));
  bar->addWidget(findEdit_);
  auto find = [this] {
    if (!Find(findEdit_->text())) QMessageBox::information(this, windowTitle(), QStringLiteral("Text nicht gefunden."));
  };
  connect(findEdit_, &QLineEdit::returnPressed, this, find);
  connect(AddAction(bar, "FindButton", QStringLiteral("Suchen")), &QAction::triggered, this, find);
  QAction* outlineToggle = AddAction(bar, "OutlineButton", QStringLiteral("Gliederung"));
  outlineToggle->setCheckable(true);
  connect(outlineToggle, &QAction::toggled, outline_, &QWidget::setVisible);
  pageSetup_ = AddAction(bar, "PageSetupButton", QStringLiteral("Seite einrichten"));
  connect(pageSetup_, &QAction::triggered, this, &ReportPreview::PageSetup);
  bar->addSeparator();
  connect(AddAction(bar, "FirstPage", QStringLiteral("|<")), &QAction::triggered, this, [this] { ShowPage(1); });
  connect(AddAction(bar, "PriorPage", QStringLiteral("<")), &QAction::triggered, this, [this] { ShowPage(CurrentPage() - 1); });
  pageNumber_ = new QSpinBox(bar);
  pageNumber_->setObjectName(QStringLiteral("PageNumber"));
  bar->addWidget(pageNumber_);
  connect(AddAction(bar, "NextPage", QStringLiteral(">")), &QAction::triggered, this, [this] { ShowPage(CurrentPage() + 1); });
  connect(AddAction(bar, "LastPage", QStringLiteral(">|")), &QAction::triggered, this, [this] { ShowPage(PageCount()); });
  connect(AddAction(bar, "CloseButton", ToQ("Schlie\xDF" "en")), &QAction::triggered, this, &QDialog::accept);

  // Reacts to the user's input only: UpdatePageControls blocks the box's signals while it sets the
  // value, and the comparison skips a page already shown.
  connect(pageNumber_, &QSpinBox::valueChanged, this, [this](int page) {
    if (page != CurrentPage()) ShowPage(page);
  });
  connect(view_, &QPrintPreviewWidget::paintRequested, this, &ReportPreview::PaintPages);
  connect(view_, &QPrintPreviewWidget::previewChanged, this, &ReportPreview::UpdatePageControls);
  // Activation serves the keyboard and the next connection serves the mouse. Both may fire for one
  // item, which just shows the same page again.
  connect(outline_, &QTreeWidget::itemActivated, this,
          [this](QTreeWidgetItem* item) { ShowPage(item->data(0, Qt::UserRole).toInt()); });
  connect(outline_, &QTreeWidget::itemClicked, this,
          [this](QTreeWidgetItem* item) { ShowPage(item->data(0, Qt::UserRole).toInt()); });

  const bool showOutline = WindowState(report_).ReadInt("Preview", "Outline", 0) != 0;
  outlineToggle->setChecked(showOutline);
  // Needed besides the toggle: an action that is already unchecked emits no signal when set to
  // unchecked, and the outline would stay visible.
  outline_->setVisible(showOutline);
  // Zoom 1.0, shown in the whole-page mode.
  view_->setZoomFactor(1.0);
  // Set after the factor, so that fitting the whole page decides the scale shown.
  view_->setZoomMode(QPrintPreviewWidget::FitInView);
  setWindowState(windowState() | Qt::WindowMaximized);
  // Comes last because it uses the outline, the page set-up action, the view and the page number
  // box, all of which must exist.
  Refresh();
}

ReportPreview::~ReportPreview() = default;

// Accepting and rejecting both end here, so the outline setting is kept however the dialog is
// finished. isVisibleTo asks for the outline's own state, even when the window itself is not on
// screen.
void ReportPreview::done(int result) {
  WindowState(report_).WriteInt("Preview", "Outline", outline_->isVisibleTo(this) ? 1 : 0);
  QDialog::done(result);
}

// Draws all pages in one run whenever the widget asks; the widget then handles showing and turning
// them. With no pages it returns before a painter is opened.
void ReportPreview::PaintPages(QPrinter* printer) {
  const PreparedReport& pages = report_.Prepared();
  if (pages.Pages.empty()) return;
  QPainter painter(printer);
  for (std::size_t i = 0; i < pages.Pages.size(); ++i) {
    if (i > 0) printer->newPage();
    ReportPainter::PaintPage(painter, pages.Pages[i], printer->resolution());
  }
}

void ReportPreview::Refresh() {
  const PreparedReport& pages = report_.Prepared();
  // Must precede updatePreview, which paints on the paper set here.
  if (!pages.Pages.empty()) SetPrinterPage(previewPrinter_, pages.Pages.front().Page);
  outline_->clear();
  for (std::size_t i = 0; i < pages.Pages.size(); ++i) {
    auto* item = new QTreeWidgetItem(outline_, {QStringLiteral("Seite %1").arg(i + 1)});
    // The 1-based page number travels with the item; the outline's click and activation handlers
    // read it back.
    item->setData(0, Qt::UserRole, static_cast<int>(i + 1));
  }
  // Pages loaded from a file are not prepared again, so page settings cannot be applied to them.
  pageSetup_->setEnabled(!report_.PreparedFromFile());
  view_->updatePreview();
  UpdatePageControls();
}

void ReportPreview::UpdatePageControls() {
  // Narrowing the range can change the value, and the signal would lead back into ShowPage. The
  // range is set before the value because the box clamps the value to it.
  const QSignalBlocker block(pageNumber_);
  pageNumber_->setRange(1, std::max(1, PageCount()));
  pageNumber_->setValue(CurrentPage());
}

int ReportPreview::CurrentPage() const { return view_->currentPage(); }

int ReportPreview::PageCount() const { return static_cast<int>(report_.Prepared().Pages.size()); }

void ReportPreview::ShowPage(int page) {
  // "Prior" on page 1 asks for 0 and stays on 1. The inner maximum keeps the bounds in order when
  // there are no pages, as std::clamp requires.
  view_->setCurrentPage(std::clamp(page, 1, std::max(1, PageCount())));
  UpdatePageControls();
}

void ReportPreview::ShowError(const std::string& text) { QMessageBox::critical(this, windowTitle(), ToQ(text)); }

void ReportPreview::Print() {
  // Done at each call, so an earlier choice of pages is not carried over. With 20 pages the dialog
  // offers 1 to 8 within limits of 1 to 20; it works on printer_ itself, where PrintPages then
  // reads the accepted range.
  PresetPrintRange(printer_, PageCount());
  QPrintDialog dialog(&printer_, this);
  dialog.setObjectName(QStringLiteral("PrintDialog"));
  dialog.setMinMax(1, std::max(1, PageCount()));
  dialog.setOption(QAbstractPrintDialog::PrintPageRange, true);
  dialog.setPrintRange(QAbstractPrintDialog::PageRange);
  dialog.setFromTo(printer_.fromPage(), printer_.toPage());
  if (dialog.exec() != QDialog::Accepted) return;
  try {
    PrintPages(report_.Prepared(), printer_);
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

bool ReportPreview::LoadFrom(const std::string& fileName) {
  try {
    // A false result is turned into an exception so that both kinds of failure share one error
    // path, which leaves the view without a refresh.
    if (!report_.LoadPreparedReport(fileName)) throw std::runtime_error("File '" + fileName + "' not found");
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
  Refresh();
  ShowPage(1);
  return true;
}

bool ReportPreview::SaveTo(const std::string& fileName) {
  try {
    report_.SavePreparedReport(fileName);
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

QString ReportPreview::ExportStart() const {
  const QString folder = ToQ(report_.PreviewFolder);
  const std::string& name = report_.ExportName;
  // The name must be a single path component, so that it cannot lead out of the folder. With the
  // folder "out", "List 7" gives "out/List 7.pdf", while "a/b" gives just "out".
  const bool plain = !name.empty() && name != "." && name != ".." &&
                     std::none_of(name.begin(), name.end(), [](char c) {
                       // Without the cast, letters such as umlauts would be negative where char is
                       // signed and would count as control characters.
                       return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20;
                     });
  if (!plain) return folder;
  const QString file = ToQ(name) + QStringLiteral(".pdf");
  return folder.isEmpty() ? file : QDir(folder).filePath(file);
}

bool ReportPreview::ExportTo(const std::string& fileName) {
  try {
    const std::string file =
        std::filesystem::path(fileName).has_extension() ? fileName : fileName + ".pdf";
    WritePdf(report_.Prepared(), file);
    return true;
  } catch (const std::exception& e) {
    ShowError(e.what());
    return false;
  }
}

bool ReportPreview::Find(const QString& text) {
  const int count = PageCount();
  if (text.isEmpty() || count == 0) return false;
  // A repeated search goes on after the page shown.
  const int start = text.compare(lastFind_, Qt::CaseInsensitive) == 0 ? CurrentPage() % count + 1 : CurrentPage();
  lastFind_ = text;
  for (int n = 0; n < count; ++n) {
    // Visits each page once: starting at 4 of 5, the order is 4, 5, 1, 2, 3. In a repeated search
    // the current page comes last, so a sole match is found again.
    const int page = (start - 1 + n) % count + 1;
    if (PageHolds(report_.Prepared().Pages[static_cast<std::size_t>(page - 1)], text)) {
      ShowPage(page);
      return true;
    }
  }
  return false;
}

void ReportPreview::PageSetup() {
  if (report_.PreparedFromFile()) return;
  PageSetupDialog dialog(report_.Template().Page, this);
  if (dialog.exec() != QDialog::Accepted) return;
  // The settings go into the template first, since preparing reads them from there.
  report_.Template().Page = dialog.Settings();
  ApplyPageSetup();
}

bool ReportPreview::ApplyPageSetup() {
  if (report_.PreparedFromFile()) return false;
  try {
    report_.PrepareReport();
  } catch (const std::exception& e) {
    // Refreshes before the error box opens, so the window behind it matches the pages the report
    // now holds.
    Refresh();
    ShowError(e.what());
    return false;
  }
  Refresh();
  ShowPage(1);
  return true;
}

}  // namespace report
