// The designer: building a template from the data panel, moving and
// resizing on the canvas, editing properties, saving and reloading; the
// questions on close and on a first save over an existing file; failures
// that keep the user's work.
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGraphicsScene>
#include <QGraphicsView>
#include <QLibraryInfo>
#include <QLineEdit>
#include <QMimeData>
#include <QPushButton>
#include <QTranslator>
#include <QTreeWidget>
#include <unistd.h>

#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/settings/program_vars.h"
#include "report/template_xml.h"
#include "report/ui/designer_canvas_qt.h"
#include "report/ui/page_setup_dialog_qt.h"
#include "report/ui/report_designer_qt.h"
#include "report/ui/report_preview_qt.h"
#include "platform/report/ui/report_ui_fixture_qt_test.h"

namespace {

// Scene units per millimetre: positions in these tests are written in millimetres and multiplied
// by this, while the template itself stores plain millimetres.
constexpr double kMm = report::kCanvasUnitsPerMm;

// The data panel's entry named text (depth first); nullptr when none.
QTreeWidgetItem* DesignerDataItem(QTreeWidget* tree, const QString& text) {
  // The search covers all levels of the tree. When several entries share a text, the first match
  // is returned.
  QList<QTreeWidgetItem*> found = tree->findItems(text, Qt::MatchExactly | Qt::MatchRecursive);
  return found.isEmpty() ? nullptr : found.front();
}

// A designer on an empty report over the sample datasets (Messwerte open,
// Auftraege closed, so its fields come from its definitions).
struct DesignerBench {
  // Clearing removes the template but leaves the datasets known to the report. The designer is
  // created last, so that the closed dataset and the variable are in place when it is built.
  DesignerBench() : sample(5) {
    sample.orders.Close();
    sample.rep().Clear();
    sample.rep().Variables().AddVariable("PATH", "PATH.Datapath", "'/daten'");
    designer = std::make_unique<report::ReportDesigner>(sample.rep());
  }
  report::ReportTemplate& tpl() { return sample.rep().Template(); }
  reportuitest::SampleReport sample;
  reptest::ScratchDir dir;
  // Declared after sample because the designer refers to the sample's report: members are
  // destroyed in reverse order, so the window goes before the report does.
  std::unique_ptr<report::ReportDesigner> designer;
};

TEST(ReportDesignerWindow, BuildsATemplateThatSavesAndReloadsEqual) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  d.NewReport();
  auto* data = kxtest::Child<QTreeWidget>(&d, "DataTree");
  ASSERT_NE(DesignerDataItem(data, "Regelparameter"), nullptr);
  ASSERT_NE(DesignerDataItem(data, "Auftragsnr"), nullptr);  // closed: from its field definitions
  ASSERT_NE(DesignerDataItem(data, "PATH.Datapath"), nullptr);

  const int band = d.AddBand(report::BandKind::MasterData, "Messwerte");
  ASSERT_EQ(band, 0);
  EXPECT_EQ(b.tpl().Bands[0].Dataset, "Messwerte");
  EXPECT_EQ(b.tpl().Bands[0].Name, "MasterData1");

  // A field dropped 5 mm into the band becomes a memo bound to it.
  QPointF bandTopLeft;
  // The template has a single band here, so the loop ends with that band's top left corner in
  // scene coordinates.
  for (QGraphicsItem* it : d.Scene()->items())
    if (it->type() == report::BandItem::Type) bandTopLeft = it->scenePos();
  // The drop point lies 5 mm right of and 1 mm below the band's corner, and these offsets become
  // Left 5 and Top 1 of the memo.
  ASSERT_TRUE(d.DropField("Messwerte", "Regelparameter", bandTopLeft + QPointF(5 * kMm, 1 * kMm)));
  ASSERT_EQ(b.tpl().Bands[0].Objects.size(), 1u);
  // Refers into the template's object list, so canvas edits show up in it directly. It holds only
  // while no object is added or removed, and NewReport further down ends its use.
  report::ReportObject& memo = b.tpl().Bands[0].Objects[0];
  EXPECT_EQ(memo.Text, "[Messwerte.\"Regelparameter\"]");
  EXPECT_DOUBLE_EQ(memo.Left, 5);
  EXPECT_DOUBLE_EQ(memo.Top, 1);
  // A point outside the band is refused, and the structure tree stays on the memo created before.
  EXPECT_FALSE(d.DropField("Messwerte", "Messwertnr", QPointF(-50 * kMm, -50 * kMm)));
  QTreeWidgetItem* current = kxtest::Child<QTreeWidget>(&d, "StructureTree")->currentItem();
  ASSERT_NE(current, nullptr);
  EXPECT_EQ(current->text(0), "Memo1");

  // Moved by 10.4 mm it lands on whole millimetres; the handle resizes it.
  report::ObjectItem* item = d.ItemOf(0, 0);
  ASSERT_NE(item, nullptr);
  // Left goes from 5 to 15.4 mm and is rounded to 15. The item reports its move to the template by
  // itself; no other call is needed.
  item->setPos(item->pos() + QPointF(10.4 * kMm, 0));
  EXPECT_DOUBLE_EQ(memo.Left, 15);
  EXPECT_DOUBLE_EQ(memo.Top, 1);
  // The handle's position is relative to the item, so it gives the size directly: 40.3 mm becomes
  // width 40 and 3.6 mm becomes height 4. The second value shows rounding to the nearest
  // millimetre rather than cutting off.
  item->Handle()->setPos(QPointF(40.3 * kMm, 3.6 * kMm));
  EXPECT_DOUBLE_EQ(memo.Width, 40);
  EXPECT_DOUBLE_EQ(memo.Height, 4);
  EXPECT_DOUBLE_EQ(memo.Left, 15);

  // Properties, and a double click in the data panel, edit the selected memo.
  d.Select(0, 0);
  EXPECT_TRUE(d.SetProperty("Format", "0.00"));
  EXPECT_TRUE(d.SetProperty("Text", "Wert "));
  // A double click appends to the selected memo's text, so the order of the clicks is the order in
  // the result. A field is written with its dataset and quotes, a variable as its bare name in
  // brackets.
  emit data->itemDoubleClicked(DesignerDataItem(data, "Regelparameter"), 0);
  emit data->itemDoubleClicked(DesignerDataItem(data, "PATH.Datapath"), 0);
  EXPECT_EQ(memo.Text, "Wert [Messwerte.\"Regelparameter\"][PATH.Datapath]");
  EXPECT_EQ(memo.Format, "0.00");
  std::string error;
  // The answer is arranged before the call that opens the box, because a modal box would hold that
  // call until someone closes it. The text of the box ends up in error.
  reportuitest::AnswerBox(QMessageBox::Ok, &error);
  EXPECT_FALSE(d.SetProperty("Width", "breit"));
  EXPECT_FALSE(error.empty());
  EXPECT_DOUBLE_EQ(memo.Width, 40);
  EXPECT_TRUE(d.Modified());

  const std::string file = (b.dir / "Neu").string();
  // The name is given without an extension; SaveAs adds ".fr3", and the report's file name
  // includes it.
  ASSERT_TRUE(d.SaveAs(file));
  EXPECT_FALSE(d.Modified());
  EXPECT_EQ(b.sample.rep().FileName(), file + ".fr3");
  EXPECT_EQ(report::LoadTemplate(file + ".fr3"), b.tpl());
  // A copy is needed because tpl() returns the live template, which NewReport empties.
  const report::ReportTemplate saved = b.tpl();
  d.NewReport();
  EXPECT_TRUE(b.tpl().Bands.empty());
  ASSERT_TRUE(d.OpenFile(file + ".fr3"));
  EXPECT_EQ(b.tpl().Bands, saved.Bands);
  EXPECT_EQ(b.tpl().Page, saved.Page);
}

TEST(ReportDesignerWindow, AFieldDraggedFromTheDataPanelDropsOnTheCanvas) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  d.AddBand(report::BandKind::MasterData, "Messwerte");
  d.show();
  auto* data = kxtest::Child<QTreeWidget>(&d, "DataTree");
  auto* canvas = kxtest::Child<QGraphicsView>(&d, "Canvas");
  // What the data panel hands a drag: a field drags, a dataset does not.
  QTreeWidgetItem* field = DesignerDataItem(data, "Messwertnr");
  ASSERT_NE(field, nullptr);
  // A dataset entry yields no mime data, so a drag cannot start from it.
  EXPECT_EQ(data->model()->mimeData({data->indexFromItem(DesignerDataItem(data, "Messwerte"))}), nullptr);
  // mimeData hands its result to the caller to delete. The events below only keep a pointer to it,
  // so it has to outlive both.
  std::unique_ptr<QMimeData> mime(data->model()->mimeData({data->indexFromItem(field)}));
  ASSERT_NE(mime, nullptr);

  QPointF bandTopLeft;
  for (QGraphicsItem* it : d.Scene()->items())
    if (it->type() == report::BandItem::Type) bandTopLeft = it->scenePos();
  // The viewport works in whole pixels, so the mapped point can be slightly off 20.2 mm. The check
  // on Left therefore allows 1 mm instead of asking for exactly 20.
  const QPoint at = canvas->mapFromScene(bandTopLeft + QPointF(20.2 * kMm, 2 * kMm));
  QDragEnterEvent enter(at, Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  // Drag events of a scroll area arrive at its viewport, not at the view itself. sendEvent
  // delivers them at once, so the results can be checked on the next line without running an event
  // loop.
  QCoreApplication::sendEvent(canvas->viewport(), &enter);
  EXPECT_TRUE(enter.isAccepted());
  QDropEvent drop(QPointF(at), Qt::CopyAction, mime.get(), Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(canvas->viewport(), &drop);
  ASSERT_EQ(b.tpl().Bands[0].Objects.size(), 1u);
  EXPECT_EQ(b.tpl().Bands[0].Objects[0].Text, "[Messwerte.\"Messwertnr\"]");
  EXPECT_NEAR(b.tpl().Bands[0].Objects[0].Left, 20, 1);
  EXPECT_EQ(d.SelectedObject(), 0);
}

TEST(ReportDesignerWindow, AddsAndDeletesBandsAndObjects) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  d.AddBand(report::BandKind::MasterData, "Messwerte");
  d.AddBand(report::BandKind::DetailData, "Auftraege");
  d.AddBand(report::BandKind::Footer);
  // A new band gets its master from the bands already there: the detail band hangs on MasterData1,
  // and the footer added after it hangs on DetailData1, not on MasterData1.
  EXPECT_EQ(b.tpl().Bands[1].Master, "MasterData1");
  EXPECT_EQ(b.tpl().Bands[2].Master, "DetailData1");
  for (auto kind : {report::ObjectKind::Memo, report::ObjectKind::Line, report::ObjectKind::Rect,
                    report::ObjectKind::Picture, report::ObjectKind::Chart})
    d.AddObject(0, kind, 1, 1);
  ASSERT_EQ(b.tpl().Bands[0].Objects.size(), 5u);
  // Names are numbered for each kind separately, so the second object is Line1 and not Line2.
  EXPECT_EQ(b.tpl().Bands[0].Objects[0].Name, "Memo1");
  EXPECT_EQ(b.tpl().Bands[0].Objects[1].Name, "Line1");
  // Deleting object 1, the line, moves the later ones up: the rectangle goes from index 2 to 1,
  // and four objects remain.
  d.Select(0, 1);
  d.DeleteSelected();
  ASSERT_EQ(b.tpl().Bands[0].Objects.size(), 4u);
  EXPECT_EQ(b.tpl().Bands[0].Objects[1].Kind, report::ObjectKind::Rect);
  // An object index of -1 selects the band itself, so the whole detail band is deleted and the
  // footer moves from index 2 to 1.
  d.Select(1, -1);
  d.DeleteSelected();
  ASSERT_EQ(b.tpl().Bands.size(), 2u);
  EXPECT_EQ(b.tpl().Bands[1].Kind, report::BandKind::Footer);
  // Canvas items follow the shifted indexes too: with four objects left, index 3 still has an item
  // and index 4 has none.
  EXPECT_NE(d.ItemOf(0, 3), nullptr);
  EXPECT_EQ(d.ItemOf(0, 4), nullptr);
}

TEST(ReportDesignerWindow, CloseAfterAChangeAsks) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  // Only the name is set and no file is written, so the question can name the file and the last
  // check can prove that "No" did not save.
  b.sample.rep().SetFileName((b.dir / "Bericht.fr3").string());
  d.show();
  d.AddBand(report::BandKind::Summary);
  std::string question;
  reportuitest::AnswerBox(QMessageBox::Cancel, &question);
  d.reject();
  // The two escapes are the UTF-8 bytes of the capital A umlaut. The letter n that follows is no
  // hex digit, so it ends the second escape.
  EXPECT_EQ(question, "\xC3\x84nderungen an " + (b.dir / "Bericht.fr3").string() + " speichern?");
  EXPECT_TRUE(d.isVisible());
  reportuitest::AnswerBox(QMessageBox::No, nullptr);
  d.reject();
  EXPECT_FALSE(d.isVisible());
  EXPECT_FALSE(std::filesystem::exists(b.dir / "Bericht.fr3"));
  // Unchanged, it closes without a question.
  report::ReportDesigner quiet(b.sample.rep());
  // The summary band is still in the report and was never saved, but a designer counts only
  // changes made in its own window, so this one closes at once.
  quiet.show();
  quiet.reject();
  EXPECT_FALSE(quiet.isVisible());
}

TEST(ReportDesignerWindow, FirstSaveOverAnExistingFileOfANewReportAsks) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  const auto file = b.dir / "Neuer Bericht.fr3";
  std::filesystem::copy_file(reptest::Fixture("Rep_Test.fr3"), file);
  const std::string before = reportuitest::FileBytes(file);
  b.sample.rep().SetFileName(file.string());
  // Marks a report whose file name was chosen before anything was saved under it; with this set,
  // Save asks before it replaces the file.
  b.sample.rep().ConfirmReplace = true;
  d.AddBand(report::BandKind::ReportTitle);

  std::string question;
  reportuitest::AnswerBox(QMessageBox::No, &question);
  // Declining counts as not saved: Save returns false, the file keeps its bytes, and the designer
  // still holds unsaved changes.
  EXPECT_FALSE(d.Save());
  EXPECT_EQ(question, file.string() + " ersetzen?");
  EXPECT_EQ(reportuitest::FileBytes(file), before);
  EXPECT_TRUE(d.Modified());

  reportuitest::AnswerBox(QMessageBox::Yes, nullptr);
  EXPECT_TRUE(d.Save());
  EXPECT_EQ(report::LoadTemplate(file), b.tpl());
  // A successful save clears the flag, since from now on the file is the report's own.
  EXPECT_FALSE(b.sample.rep().ConfirmReplace);
}

TEST(ReportDesignerWindow, FailuresKeepTheWorkAndTheFiles) {
  DesignerBench b;
  report::ReportDesigner& d = *b.designer;
  d.AddBand(report::BandKind::Summary);
  const report::ReportTemplate work = b.tpl();

  // Saving into a missing folder: an error box, the changes kept.
  std::string error;
  reportuitest::AnswerBox(QMessageBox::Ok, &error);
  // The folder does not exist, so writing fails. The report's file name must remain empty: it may
  // change only once a save has succeeded.
  EXPECT_FALSE(d.SaveAs((b.dir / "fehlt" / "x.fr3").string()));
  EXPECT_FALSE(error.empty());
  EXPECT_TRUE(d.Modified());
  EXPECT_EQ(b.tpl(), work);
  EXPECT_TRUE(b.sample.rep().FileName().empty());

  // A read-only folder (root writes anyway): the old file stays as it was.
  const auto locked = b.dir / "ro";
  std::filesystem::create_directory(locked);
  std::filesystem::copy_file(reptest::Fixture("Rep_Test.fr3"), locked / "Alt.fr3");
  // Without write permission on the folder, no file can be created or renamed in it. The superuser
  // is not bound by these bits, so the check below is skipped for user id 0.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_read | std::filesystem::perms::owner_exec);
  if (getuid() != 0) {
    reportuitest::AnswerBox(QMessageBox::Ok, &error);
    EXPECT_FALSE(d.SaveAs((locked / "Alt.fr3").string()));
    EXPECT_EQ(reportuitest::FileBytes(locked / "Alt.fr3"), reportuitest::FileBytes(reptest::Fixture("Rep_Test.fr3")));
  }
  // Write permission has to come back before the test ends. Otherwise the scratch folder could not
  // be emptied, and its destructor ignores the error and would leave it behind.
  std::filesystem::permissions(locked, std::filesystem::perms::owner_all);

  // A damaged template does not replace the one being designed.
  const auto bad = b.dir / "Kaputt.fr3";
  { std::ofstream(bad) << "<KxReport version=\"1\"><Band kind=\"Nix\"/></KxReport>"; }
  reportuitest::AnswerBox(QMessageBox::Ok, &error);
  EXPECT_FALSE(d.OpenFile(bad.string()));
  EXPECT_EQ(error.rfind(bad.string() + ":1:", 0), 0u) << error;
  EXPECT_EQ(b.tpl(), work);
  EXPECT_TRUE(d.Modified());
}

}  // namespace

namespace {

// The designer as the report module opens it, with the program's settings.
class ReportDesignerFromModule : public kxtest::QtWindowsTest {
 protected:
  // The base class goes first, because root is used right after it. The reports folder is entered
  // both in the path state and as a program variable, and is created so that the test can copy a
  // file into it.
  void SetUp() override {
    kxtest::QtWindowsTest::SetUp();
    kx::State().Path.Reportspath = (root / "Reports").string();
    kx::SetzeWert("PATH.Reportspath", rtl::Variant(kx::State().Path.Reportspath), 1, 0);
    std::filesystem::create_directories(root / "Reports");
  }
};

TEST_F(ReportDesignerFromModule, NewreportOverAnExistingFileAsksAtTheFirstSaveAndKeepsTheWindowSize) {
  const auto file = root / "Reports" / "Neu.fr3";
  std::filesystem::copy_file(reptest::Fixture("Rep_Test.fr3"), file);
  const std::string before = reportuitest::FileBytes(file);
  std::string question;
  bool saved = false, kept = false;
  // The handler is registered before Newreport, which returns only after the designer is closed. A
  // failed ASSERT leaves just the lambda, so the results go into outer flags that are checked
  // afterwards and stay false if the handler never got that far.
  kxtest::OnModal([&](QDialog* dialog) {
    auto* designer = qobject_cast<report::ReportDesigner*>(dialog);
    ASSERT_NE(designer, nullptr);
    designer->AddBand(report::BandKind::ReportTitle);
    reportuitest::AnswerBox(QMessageBox::No, &question, designer);
    // The && skips the file comparison when Save reports success, so kept is true only if the save
    // was declined and the file is unchanged.
    kept = !designer->Save() && reportuitest::FileBytes(file) == before;
    std::string answer;
    reportuitest::AnswerBox(QMessageBox::Yes, &answer, designer);
    saved = designer->Save();
    // Declining does not use up the question: the second save asks the same thing again.
    EXPECT_EQ(answer, question);
    designer->resize(640, 480);
    // An answer is arranged only if a question will come; with nothing changed, accept closes
    // without a box and the answer would be left waiting.
    if (designer->Modified()) reportuitest::AnswerBox(QMessageBox::No, nullptr, designer);
    designer->accept();
  });
  // The placeholder and the backslash are resolved to the file under root; the path in the
  // question below confirms it.
  EXPECT_TRUE(kx::Newreport("$REPORTSPATH\\Neu.fr3"));
  EXPECT_EQ(question, file.string() + " ersetzen?");
  EXPECT_TRUE(kept);
  EXPECT_TRUE(saved);
  const report::ReportTemplate written = report::LoadTemplate(file);
  // The copied file's content is not taken over: the new report starts empty, so the written
  // template holds just the one title band added here.
  ASSERT_EQ(written.Bands.size(), 1u);
  EXPECT_EQ(written.Bands[0].Kind, report::BandKind::ReportTitle);
  // The size set by resize before closing is stored in the program's configuration folder, under
  // the designer's own section.
  const std::string ini = reportuitest::FileBytes(ConfigPath() / "frxrep.ini");
  EXPECT_NE(ini.find("[Designer]"), std::string::npos) << ini;
  EXPECT_NE(ini.find("Width=640"), std::string::npos) << ini;
}

}  // namespace

namespace {

// The windows speak German: their own texts are German in the source, the
// standard buttons come from Qt's German catalogue as the station loads it.
TEST(ReportWindowsText, PreviewDesignerAndPageSetUpAreGerman) {
  QTranslator qtbase;
  ASSERT_TRUE(qtbase.load(QStringLiteral("qtbase_de"), QLibraryInfo::path(QLibraryInfo::TranslationsPath)));
  // Installed before any window is built, so that texts looked up during construction are already
  // German. The application does not take ownership of the translator, so it is removed again at
  // the end of the test.
  QCoreApplication::installTranslator(&qtbase);
  DesignerBench b;
  // Pairs of an action's object name and its text. The object names are what the tests search by,
  // so renaming an action in a window breaks the lookup even if its text stays.
  const std::pair<const char*, QString> designerTexts[] = {
      {"NewButton", QStringLiteral("Neu")},         {"OpenButton", QStringLiteral("\u00D6ffnen")},
      {"SaveButton", QStringLiteral("Speichern")},  {"SaveAsButton", QStringLiteral("Speichern unter")},
      {"PreviewButton", QStringLiteral("Vorschau")}, {"DeleteButton", QStringLiteral("L\u00F6schen")},
      {"PageSetupButton", QStringLiteral("Seite einrichten")}, {"CloseButton", QStringLiteral("Schlie\u00DFen")},
  };
  for (const auto& [name, text] : designerTexts)
    EXPECT_EQ(kxtest::Child<QAction>(b.designer.get(), name)->text(), text) << name;
  // Only the beginning is compared, so the title may go on after it. A report without a file name
  // is shown as "Neuer Bericht".
  EXPECT_TRUE(b.designer->windowTitle().startsWith(QStringLiteral("Berichtsdesigner - Neuer Bericht")));

  // The report has no bands, but preparing it still gives one empty page, which is enough to open
  // the preview.
  b.sample.rep().PrepareReport();
  report::ReportPreview preview(b.sample.rep());
  const std::pair<const char*, QString> previewTexts[] = {
      {"PrintButton", QStringLiteral("Drucken")},      {"LoadButton", QStringLiteral("\u00D6ffnen")},
      {"SaveButton", QStringLiteral("Speichern")},     {"ExportButton", QStringLiteral("PDF")},
      {"ZoomWholePage", QStringLiteral("Ganze Seite")}, {"ZoomPageWidth", QStringLiteral("Seitenbreite")},
      {"FindButton", QStringLiteral("Suchen")},        {"OutlineButton", QStringLiteral("Gliederung")},
      {"PageSetupButton", QStringLiteral("Seite einrichten")}, {"CloseButton", QStringLiteral("Schlie\u00DFen")},
  };
  for (const auto& [name, text] : previewTexts)
    EXPECT_EQ(kxtest::Child<QAction>(&preview, name)->text(), text) << name;
  EXPECT_EQ(kxtest::Child<QLineEdit>(&preview, "FindEdit")->placeholderText(), QStringLiteral("Suchen"));
  EXPECT_TRUE(preview.windowTitle().startsWith(QStringLiteral("Vorschau")));

  bool checked = false;
  // Runs while PageSetup is showing its dialog. The checked flag proves that the dialog really
  // appeared, since otherwise none of these checks would run and the test would pass unnoticed.
  kxtest::OnModal([&checked](QDialog* dialog) {
    auto* setup = qobject_cast<report::PageSetupDialog*>(dialog);
    ASSERT_NE(setup, nullptr);
    checked = true;
    EXPECT_EQ(setup->windowTitle(), QStringLiteral("Seite einrichten"));
    auto* orientation = kxtest::Child<QComboBox>(setup, "Orientation");
    EXPECT_EQ(orientation->itemText(0), QStringLiteral("Hochformat"));
    EXPECT_EQ(orientation->itemText(1), QStringLiteral("Querformat"));
    auto* buttons = kxtest::Child<QDialogButtonBox>(setup, "PageSetupButtons");
    // This text comes from Qt's own catalogue rather than from the window's source, so it is the
    // check that depends on the translator.
    EXPECT_EQ(buttons->button(QDialogButtonBox::Cancel)->text(), QStringLiteral("Abbrechen"));
    // Closes the dialog without applying anything, which lets the PageSetup call return.
    setup->reject();
  });
  preview.PageSetup();
  EXPECT_TRUE(checked);
  QCoreApplication::removeTranslator(&qtbase);
}

}  // namespace
