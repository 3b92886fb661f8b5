// The report module: what each routine hands the report (datasets of forms
// and data modules, program variables), what a window is shown with, and
// the answers for missing or failing templates. A fake ReportUi records the
// windows; the report layer prepares for real with its fixed-pitch measurer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/settings/program_vars.h"
#include "kxlib/settings/settings.h"
#include "kxlib/support/script_fixture.h"
#include "report/report.h"
#include "report/report_dataset.h"
#include "report/report_state.h"
#include "report/template_xml.h"
#include "rtl/rtl_state.h"
#include "support/tiny_png.h"

namespace kxtest {
namespace {

// Records every window: "preview: <file> (<n> pages)" or "design: <file>
// (<n> bands)", and the texts of the first previewed page.
class Fr4FakeUi : public report::ReportUi {
 public:
  // texts is emptied on each call, so it describes the latest preview only. It gets one entry per
  // printed line, which means a wrapped memo would add several.
  void Preview(report::Report& r) override {
    shown.push_back("preview: " + r.FileName() + " (" + std::to_string(r.Prepared().Pages.size()) + " pages)");
    texts.clear();
    if (!r.Prepared().Pages.empty())
      for (const report::PreparedItem& item : r.Prepared().Pages[0].Items)
        for (const std::string& line : item.Lines) texts.push_back(line);
  }
  // The variables are counted while the designer is supposed to be open, because the report is
  // empty again once EditReport or Newreport returns.
  void Design(report::Report& r) override {
    shown.push_back("design: " + r.FileName() + " (" + std::to_string(r.Template().Bands.size()) + " bands" +
                    (r.ConfirmReplace ? ", asks before replacing" : "") + ")");
    designedVariables = r.Variables().Items().size();
  }
  // Records nothing, so an empty shown list says nothing about whether a PDF export ran.
  void ExportPdf(report::Report&, const std::string&) override {}

  std::vector<std::string> shown;
  std::vector<std::string> texts;
  std::size_t designedVariables = 0;
};

// A memo of the given text on a band.
report::ReportObject Fr4Memo(std::string text, std::string format = "") {
  report::ReportObject memo;
  // The name has to be built before text is moved from below. It comes from the length alone, so
  // two texts of equal length share a name; WriteTemplate renames the title objects for that
  // reason.
  memo.Name = "Memo" + std::to_string(text.size());
  memo.Width = 150;
  memo.Height = 5;
  memo.Text = std::move(text);
  memo.Format = std::move(format);
  return memo;
}

// Freed components in the order they went.
class Fr4Watcher : public ds::TComponent {
 public:
  // Called for components this watcher registered with through FreeNotification. The name is read
  // during the notice, since the component is on its way out and cannot be asked later.
  void Notification(ds::TComponent* c, ds::TOperation op) override {
    if (op == ds::opRemove) removed.push_back(c->Name());
  }
  std::vector<std::string> removed;
};

class KxFr4Test : public ScriptHostTest {
 protected:
  // The base class comes first because it provides root, under which the Reports folder is made.
  void SetUp() override {
    ScriptHostTest::SetUp();
    report::ResetState();
    auto fake = std::make_unique<Fr4FakeUi>();
    // The raw pointer is taken before the fake is moved into the report state, which owns it from
    // then on. ui_ is only borrowed and must not be used after that state drops the fake.
    ui_ = fake.get();
    report::State().SetUi(std::move(fake));
    reports = (root / "Reports").string();
    std::filesystem::create_directories(reports);
    kx::State().Path.Reportspath = reports;
    // The folder is set in two places: the path state above and the program variable
    // PATH.Reportspath, which the variables test expects to find in the report.
    kx::SetzeWert("PATH.Reportspath", rtl::Variant(reports), 1, 0);
  }
  // Undone in the reverse order of SetUp: the module with its report goes first, while the report
  // state still stands, and the base class last.
  void TearDown() override {
    kx::State().KxFr4.reset();
    report::ResetState();
    ScriptHostTest::TearDown();
  }

  // A template with a title of the given memos and, when dataset is given, a
  // MasterData band over it showing field.
  void WriteTemplate(const std::string& file, const std::vector<report::ReportObject>& title,
                     const std::string& dataset = "", const std::string& field = "") {
    // Title objects sit 5 apart on a band 40 high, so eight memos of height 5 fit: the eighth
    // starts at 35 and ends at 40.
    report::ReportTemplate tpl;
    report::Band band;
    band.Kind = report::BandKind::ReportTitle;
    band.Name = "Titel";
    band.Height = 40;
    for (std::size_t i = 0; i < title.size(); ++i) {
      band.Objects.push_back(title[i]);
      band.Objects.back().Name = "Titel" + std::to_string(i);
      band.Objects.back().Top = 5.0 * static_cast<double>(i);
    }
    tpl.Bands.push_back(band);
    // Without a dataset name the template has just the title band and field is ignored.
    if (!dataset.empty()) {
      report::Band data;
      data.Kind = report::BandKind::MasterData;
      data.Name = "Daten";
      data.Height = 5;
      data.Dataset = dataset;
      // For Zu and Nr the memo text is [Zu."Nr"], which prints one line per row of the dataset.
      data.Objects.push_back(Fr4Memo("[" + dataset + ".\"" + field + "\"]"));
      tpl.Bands.push_back(data);
    }
    report::SaveTemplate(tpl, std::filesystem::path(reports) / file);
  }

  report::Report& Rep() { return kx::KxFr4().frxRep(); }
  // The report variable's value, or "(none)".
  std::string Variable(const std::string& name) {
    // A missing variable gives a text instead of an index error, so a failed comparison shows what
    // was absent. String values arrive with quotes around them, so they cannot be mistaken for
    // this marker.
    const int i = Rep().Variables().IndexOf(name);
    return i < 0 ? "(none)" : Rep().Variables().Items()[static_cast<std::size_t>(i)].Value;
  }

  Fr4FakeUi& Shown() { return *ui_; }
  std::string reports;

 private:
  Fr4FakeUi* ui_ = nullptr;
};

// A data module with two datasets of one integer field "Nr", rows 1..rows.
struct Fr4Module {
  // The tests do not pass this module to the report routines, which find its datasets by
  // themselves. The instance therefore has to live through each call that should see them.
  explicit Fr4Module(int rows) {
    for (const char* name : {"Offen", "Zu"}) {
      auto d = std::make_unique<ds::TMemDataSet>();
      d->SetName(name);
      d->FieldDefs().Add("Nr", ds::ftInteger);
      d->Open();
      for (int i = 1; i <= rows; ++i) d->AppendRecord({rtl::Variant(i)});
      // Appending leaves the cursor on the last row, so it is put back to the start.
      d->First();
      module.Adopt(std::move(d));
    }
    // Closed with its rows kept, so the pair covers both states a report can meet: Offen is open,
    // Zu is closed and has to be opened for printing.
    static_cast<ds::TDataSet*>(module.FindComponent("Zu"))->Close();
  }
  // The result is dereferenced at once, so name must be one of the two made above, or a dataset
  // not yet freed.
  ds::TDataSet& Get(const char* name) { return *static_cast<ds::TDataSet*>(module.FindComponent(name)); }
  kx::TDataModule module;
};

TEST_F(KxFr4Test, VariablesArriveByCategoryQuotedOrAsNumbersWithoutSecrets) {
  // With a decimal comma in force, the expected 2.5 shows that numbers reach the report with a
  // point whatever the program's format is.
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  kx::SetzeWert("Kunde", rtl::Variant(std::string("O'Neil")), 0, 0);
  kx::SetzeWert("MESS.Zahl", rtl::Variant(2.5), 0, 0);
  kx::SetzeWert("MESS.Anzahl", rtl::Variant(42), 0, 0);
  kx::SetzeWert("MESS.Ok", rtl::Variant(true), 0, 0);
  (void)kx::ReadKXSIniString("PROGRAMM", "AdminPasswortHash", "", 0);
  // Marks the key as secret by section and name before its value is published, so the later lookup
  // of GERAET.Pin finds nothing.
  kx::NoteSecretSettingsKey("Geraet", "Pin");
  kx::SetzeWert("GERAET.Pin", rtl::Variant(std::string("1234")), 1, 0);
  // Without this check, the later "(none)" for the hash could just mean that the variable was not
  // there, and not that it was held back.
  ASSERT_GE(kx::State().Vars.IndexOf("PROGRAMM.AdminPasswortHash"), 0) << "the read publishes the key";
  WriteTemplate("Vars.fr3", {});

  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Vars", "PDF"));
  // The name was set without a section and arrives under STATION. The value is a quoted literal,
  // so the apostrophe inside it is doubled.
  EXPECT_EQ(Variable("STATION.Kunde"), "'O''Neil'");
  EXPECT_EQ(Variable("MESS.Zahl"), "2.5");
  EXPECT_EQ(Variable("MESS.Anzahl"), "42");
  EXPECT_EQ(Variable("MESS.Ok"), "True");
  EXPECT_EQ(Variable("PATH.Reportspath"), "'" + reports + "'");
  EXPECT_EQ(Variable("PROGRAMM.AdminPasswortHash"), "(none)");
  EXPECT_EQ(Variable("GERAET.Pin"), "(none)");
  // Each variable follows its category entry; categories in name order.
  std::vector<std::string> names;
  // Category entries are recognised by their leading blank. Of the variables only those of MESS
  // and STATION are kept; PATH is represented by its category entry alone.
  for (const report::ReportVariable& v : Rep().Variables().Items())
    if (v.Name.front() == ' ' || v.Name.rfind("MESS.", 0) == 0 || v.Name.rfind("STATION.", 0) == 0)
      names.push_back(v.Name);
  // The variables within MESS are in name order too, although Zahl was set first. GERAET is
  // missing for the same reason as PROGRAMM: its one variable is secret.
  EXPECT_EQ(names, (std::vector<std::string>{" MESS", "MESS.Anzahl", "MESS.Ok", "MESS.Zahl", " PATH", " STATION",
                                             "STATION.Kunde"}))
      << "PROGRAMM holds only the secret key, so it has no category";
  // A second preparation replaces values, it adds nothing.
  const std::size_t count = Rep().Variables().Items().size();
  kx::SetzeWert("Kunde", rtl::Variant(std::string("Meier")), 0, 0);
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Vars", ""));
  EXPECT_EQ(Rep().Variables().Items().size(), count);
  EXPECT_EQ(Variable("STATION.Kunde"), "'Meier'");
  EXPECT_TRUE(Shown().shown.empty()) << "exportReport shows nothing";
  // The decimal separator is global and would carry over into later tests.
  rtl::ResetState();
}

TEST_F(KxFr4Test, PreviewShowsDatasetRowsAndVariablesAndRestoresTheDatasets) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  kx::SetzeWert("Kunde", rtl::Variant(std::string("O'Neil")), 0, 0);
  kx::SetzeWert("MESS.Zahl", rtl::Variant(2.5), 0, 0);
  Fr4Module data(3);
  WriteTemplate("Rep_Test.fr3", {Fr4Memo("Kunde [STATION.Kunde]"), Fr4Memo("[MESS.Zahl]", "0.00")}, "Zu", "Nr");

  // The name is given in lower case and without an extension; the recorded window shows the name
  // as it is on disk.
  ASSERT_TRUE(kx::previewreport("$REPORTSPATH\\rep_test"));
  ASSERT_EQ(Shown().shown, (std::vector<std::string>{"preview: " + reports + "/Rep_Test.fr3 (1 pages)"}));
  // The same 2.5 that travels with a point is printed as 2,50, because the memo's format 0.00 uses
  // the program's separator. The rows 1 to 3 come from the dataset that was closed before the
  // call.
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"Kunde O'Neil", "2,50", "1", "2", "3"}));
  // A closed dataset is closed again, an open one left open.
  report::ReportDataSet* zu = Rep().FindDataSet("zu");
  report::ReportDataSet* offen = Rep().FindDataSet("Offen");
  ASSERT_NE(zu, nullptr);
  ASSERT_NE(offen, nullptr);
  // CloseDataSource remembers how the dataset was found, which is how the preview knows to close
  // Zu and leave Offen alone.
  EXPECT_TRUE(zu->CloseDataSource);
  EXPECT_FALSE(offen->CloseDataSource);
  EXPECT_EQ(zu->Name(), "Zuds");
  // Report datasets for a data module belong to the report module, while those for a form belong
  // to the form itself.
  EXPECT_EQ(zu->Owner(), kx::State().KxFr4.get());
  EXPECT_FALSE(data.Get("Zu").Active());
  EXPECT_TRUE(data.Get("Offen").Active());

  // A second preparation finds its report datasets again.
  const int components = kx::KxFr4().ComponentCount();
  ASSERT_TRUE(kx::previewreport("$REPORTSPATH\\Rep_Test"));
  // An equal component count and the same pointer below show that report datasets are reused by
  // name. Creating them anew would add two per preview.
  EXPECT_EQ(kx::KxFr4().ComponentCount(), components);
  EXPECT_EQ(Rep().FindDataSet("Zu"), zu);
  rtl::ResetState();
}

// Of eight datasets two reach the report. The form without an owner drops out with its four, the
// dataset with an empty name is passed over, and B fails because its report dataset cannot take
// the name Bds.
TEST_F(KxFr4Test, FormsCountWithAnOwnerAndAFailingDatasetIsSkipped) {
  ds::TComponent application;
  kx::TForm form(&application);
  kx::TForm ownerless;
  for (kx::TForm* f : {&form, &ownerless}) {
    for (const char* name : {"A", "B", "C", ""}) {
      auto d = std::make_unique<ds::TMemDataSet>();
      // The x keeps the names of the ownerless form apart, so a dataset taken from it by mistake
      // would show up in the list as Ax or Cx.
      d->SetName(std::string(name) + (f == &ownerless ? "x" : ""));
      d->FieldDefs().Add("Nr", ds::ftInteger);
      f->Adopt(std::move(d));
    }
  }
  form.Adopt(std::make_unique<ds::TComponent>()).SetName("Bds");  // takes B's report name
  WriteTemplate("Leer.fr3", {});
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Leer", ""));

  std::vector<std::string> users;
  for (const report::ReportDataSet* d : Rep().DataSets()) users.push_back(d->UserName);
  // C comes after the failing B, so its presence shows that one failure does not stop the rest.
  EXPECT_EQ(users, (std::vector<std::string>{"A", "C"}));
  EXPECT_EQ(Rep().FindDataSet("A")->Owner(), &form);
  // The datasets were given fields but not opened, so each counts as found closed.
  EXPECT_TRUE(Rep().FindDataSet("A")->CloseDataSource);
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Leer", ""));
  // The sum is 7 after two exports: the second one neither adds report datasets nor leaves a
  // half-made one behind for B.
  EXPECT_EQ(form.ComponentCount(), 4 + 1 + 2) << "datasets, the blocker and two report datasets";
}

TEST_F(KxFr4Test, TheReportGetsItsSettingsFileFoldersAndPictureNames) {
  kx::State().Path.Exportpath = root.string() + "/Export";
  const std::string png = testsupport::kTinyPng;
  // The temporary stream closes at the end of the statement, so the picture is completely on disk
  // before the preview reads it. The upper-case extension differs from the template's spelling on
  // purpose.
  std::ofstream(std::filesystem::path(reports) / "Logo.PNG", std::ios::binary) << png;
  report::ReportObject picture;
  picture.Kind = report::ObjectKind::Picture;
  picture.Width = picture.Height = 10;
  picture.FileName = "$REPORTSPATH\\logo.png";
  WriteTemplate("Bild.fr3", {picture});

  ASSERT_TRUE(kx::previewreport("$REPORTSPATH\\Bild"));
  EXPECT_EQ(Rep().IniFile(), kx::State().Path.Configpath + "/frxrep.ini");
  EXPECT_TRUE(Rep().IniFileProvider);
  EXPECT_EQ(Rep().PreviewFolder, root.string() + "/Export");
  EXPECT_EQ(Rep().DesignerFolder, reports);
  ASSERT_EQ(Rep().Prepared().Pages.size(), 1u);
  const auto& items = Rep().Prepared().Pages[0].Items;
  ASSERT_EQ(items.size(), 1u);
  // The prepared item carries the file's bytes unchanged.
  EXPECT_EQ(items[0].ImageData, png) << "alias, slashes and letter case resolved";
}

TEST_F(KxFr4Test, MissingFilesAnswerFalseAndShowNothing) {
  EXPECT_FALSE(kx::previewreport("$REPORTSPATH\\Fehlt"));
  EXPECT_FALSE(kx::previewpreparedreport("$REPORTSPATH\\Fehlt"));
  EXPECT_FALSE(kx::exportReport("$REPORTSPATH\\Fehlt", ""));
  EXPECT_FALSE(kx::EditReport("$REPORTSPATH\\Fehlt", false));
  EXPECT_TRUE(Shown().shown.empty());
  EXPECT_TRUE(ui->lines.empty()) << "no question, no message";
  // The stored pointer is checked directly, since Rep() goes through the module and needs it to
  // exist.
  EXPECT_EQ(kx::State().KxFr4, nullptr) << "the module is made only for a file that exists";

  // A damaged template is logged and answered false, and no window shows.
  std::ofstream(std::filesystem::path(reports) / "Kaputt.fr3") << "<KxReport version=\"1\">";
  EXPECT_FALSE(kx::previewreport("$REPORTSPATH\\Kaputt"));
  // The create flag applies to missing files only: a damaged one is still answered false and is
  // not replaced by an empty report.
  EXPECT_FALSE(kx::EditReport("$REPORTSPATH\\Kaputt", true));
  EXPECT_TRUE(Shown().shown.empty());
}

// Every damaged template answers false with its reason in LastReportError
// and the log (debug mode off), and the next good one clears it.
TEST_F(KxFr4Test, DamagedTemplatesSayWhy) {
  kx::State().Prog.Debugmodus = false;
  kx::State().Path.CommonAppPath = root.string();  // the log's folder
  std::vector<std::string> told;
  kx::State().OnReportError = [&](const std::string& text) { told.push_back(text); };
  std::string bands = "<KxReport version=\"1\">";
  // Each band is 25 bytes, so a million of them make about 25 MB, which is over the 16 MB limit.
  // The file is refused for its size although its markup is well formed.
  for (int i = 0; i < 1000000; ++i) bands += "<Band kind=\"MasterData\"/>";
  bands += "</KxReport>";
  // The opening KxReport tag is 22 characters long, so the Page element starts at column 23, the
  // position the two width cases report.
  const std::string page = "<KxReport version=\"1\"><Page width=\"";
  const struct {
    const char* file;
    // The two rows with zero bytes pass an explicit length, 5 and 12. Built from a plain literal,
    // the Binaer text would end at its first byte and repeat the empty-file case.
    std::string bytes;
    const char* reason;  // after "Druckvorlage <path>: "
  } cases[] = {
      {"Leer", "", "Zeile 1, Spalte 1: empty file"},
      {"Abgeschnitten", "<KxReport version=\"1\"><Band kind=\"Mas", "Zeile 1, Spalte 23: unclosed token"},
      {"Binaer", std::string("\0\x01\x02\xFF\xFE", 5), "Zeile 1, Spalte 1: not well-formed (invalid token)"},
      {"Utf16", std::string("\xFF\xFE<\0K\0x\0/\0>\0", 12), "Zeile 1, Spalte 3: not well-formed (invalid token)"},
      {"Entitaeten",
       "<!DOCTYPE r [<!ENTITY a \"aaaa\"><!ENTITY b \"&a;&a;&a;&a;\">]><KxReport version=\"1\">&b;</KxReport>",
       "Zeile 1, Spalte 13: DOCTYPE not allowed"},
      {"NaN", page + "NaN\"/></KxReport>", "Zeile 1, Spalte 23: attribute 'width': 'NaN' is not a number"},
      {"Riesig", page + "99999999\"/></KxReport>", "Zeile 1, Spalte 23: attribute 'width': 99999999 out of range"},
      {"Baender", bands, "Zeile 1, Spalte 1: file larger than 16 MB"},
  };
  for (const auto& c : cases) {
    std::ofstream(std::filesystem::path(reports) / (std::string(c.file) + ".fr3"), std::ios::binary) << c.bytes;
    // Emptied per case, so the comparison below proves that the callback fired exactly once for
    // this template, with the text kept in LastReportError.
    told.clear();
    EXPECT_FALSE(kx::previewreport("$REPORTSPATH\\" + std::string(c.file))) << c.file;
    EXPECT_EQ(kx::State().LastReportError, "Druckvorlage " + reports + "/" + c.file + ".fr3: " + c.reason);
    EXPECT_EQ(told, std::vector<std::string>{kx::State().LastReportError}) << c.file;
  }
  EXPECT_TRUE(Shown().shown.empty());
  EXPECT_FALSE(kx::previewreport("$REPORTSPATH\\Fehlt"));
  EXPECT_EQ(kx::State().LastReportError, "Druckvorlage " + reports + "/Fehlt.fr3: Datei nicht gefunden");

  // The shipped record template over no data names what it misses.
  std::filesystem::copy_file(std::filesystem::path(STATION_INSTALL_DIR) / "Reports" / "Rep_RunDown.fr3",
                             std::filesystem::path(reports) / "Rep_RunDown.fr3");
  // The template itself loads; the failure comes while preparing, since no dataset called
  // Auftraege exists here. The reason then names the memo and expression instead of a line and
  // column.
  EXPECT_FALSE(kx::previewreport("$REPORTSPATH\\Rep_RunDown"));
  EXPECT_EQ(kx::State().LastReportError, "Druckvorlage " + reports + "/Rep_RunDown.fr3: Memo 'TitelAuftrag': expression [Auftraege.\"Auftragsnr\"]: Unknown identifier 'Auftraege'");

  WriteTemplate("Gut.fr3", {Fr4Memo("Titel")});
  EXPECT_TRUE(kx::previewreport("$REPORTSPATH\\Gut"));
  EXPECT_EQ(kx::State().LastReportError, "");
  // Every reason reached the day's log file although debug mode is off.
  std::string logged;
  // The log's name depends on the day, so the folder is searched by extension and the contents are
  // joined. A run across midnight with two log files still finds each reason.
  for (const auto& entry : std::filesystem::directory_iterator(root)) {
    if (entry.path().extension() != ".Log") continue;
    std::ifstream in(entry.path(), std::ios::binary);
    logged.append(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  for (const auto& c : cases) EXPECT_NE(logged.find(std::string(c.file) + ".fr3: " + c.reason), std::string::npos) << c.file;

  // Scripts read the reason as LastReportError.
  EXPECT_EQ(Out("begin if not previewreport('$REPORTSPATH\\Leer') then print(LastReportError) end."),
            "Druckvorlage " + reports + "/Leer.fr3: Zeile 1, Spalte 1: empty file");
}

// Answers the create question and records it.
class Fr4PromptUi : public RecordingUi {
 public:
  // The answer is fixed for the object's life, so each test step that needs another answer
  // installs a new one.
  explicit Fr4PromptUi(bool yes) : yes_(yes) {}
  bool prompt(const std::string& question) override {
    lines.push_back("prompt: " + question);
    return yes_;
  }

 private:
  bool yes_;
};

TEST_F(KxFr4Test, EditReportOfAMissingFileAsksAndDesignsANewOneOnYes) {
  // Kept in a shared pointer of its own so that the recorded question can be read after SetUi has
  // received it.
  auto no = std::make_shared<Fr4PromptUi>(false);
  kx::SetUi(no);
  EXPECT_FALSE(kx::EditReport("$REPORTSPATH\\Neu", true));
  EXPECT_EQ(no->lines, (std::vector<std::string>{"prompt: Report " + reports + "/Neu.fr3 existiert nicht.<BR>Anlegen ?"}));
  EXPECT_TRUE(Shown().shown.empty());

  kx::SetUi(std::make_shared<Fr4PromptUi>(true));
  EXPECT_TRUE(kx::EditReport("$REPORTSPATH\\Neu", true));
  // Zero bands and the replace question mark a new report: nothing was loaded, yet saving could
  // hit an existing file.
  EXPECT_EQ(Shown().shown, (std::vector<std::string>{"design: " + reports + "/Neu.fr3 (0 bands, asks before replacing)"}));
  EXPECT_GT(Shown().designedVariables, 0u) << "the designer sees the program variables";
  EXPECT_TRUE(Rep().FileName().empty()) << "the report is empty after designing";

  // An existing template opens in the designer as it is.
  WriteTemplate("Da.fr3", {Fr4Memo("x")});
  // With an existing file the flag does not matter, so false still opens the designer, and the
  // lower-case name finds Da.fr3.
  EXPECT_TRUE(kx::EditReport("$REPORTSPATH\\da", false));
  EXPECT_EQ(Shown().shown.back(), "design: " + reports + "/Da.fr3 (1 bands)");
  EXPECT_TRUE(Rep().Template().Bands.empty());
}

TEST_F(KxFr4Test, NewreportAfterAPreviewDesignsAnEmptyReportUnderTheCompletedName) {
  WriteTemplate("Rep_Test.fr3", {Fr4Memo("Titel")});
  ASSERT_TRUE(kx::previewreport("$REPORTSPATH\\Rep_Test"));
  EXPECT_EQ(Rep().Template().Bands.size(), 1u) << "the template stays loaded after a preview";
  // The preview above left one band loaded, so the zero bands recorded next prove that Newreport
  // empties the report first. A name that already ends in .fr3 does not get a second extension.
  ASSERT_TRUE(kx::Newreport("$reportspath\\Neuer Bericht.fr3"));
  EXPECT_EQ(Shown().shown.back(), "design: " + reports + "/Neuer Bericht.fr3 (0 bands, asks before replacing)");
  EXPECT_FALSE(Rep().ConfirmReplace) << "the report is empty again";
}

TEST_F(KxFr4Test, PreparedFilesAreShownWithoutPreparing) {
  Fr4Module data(2);
  WriteTemplate("Liste.fr3", {Fr4Memo("Liste")}, "Offen", "Nr");
  ASSERT_TRUE(kx::previewreport("$REPORTSPATH\\Liste"));
  Rep().SavePreparedReport(std::filesystem::path(reports) / "Fertig.fr3");
  // Closing the source and clearing the recorded texts makes the next preview depend on the saved
  // pages alone. The dataset still being closed afterwards confirms that nothing was prepared
  // again.
  data.Get("Offen").Close();
  Shown().texts.clear();
  // The .txt ending is replaced by .fr3, the extension the prepared pages were saved under.
  ASSERT_TRUE(kx::previewpreparedreport("$REPORTSPATH\\Fertig.txt"));
  EXPECT_EQ(Shown().shown.back(), "preview: " + reports + "/Fertig.fr3 (1 pages)");
  EXPECT_EQ(Shown().texts, (std::vector<std::string>{"Liste", "1", "2"}));
  EXPECT_FALSE(data.Get("Offen").Active());
  EXPECT_TRUE(Rep().PreparedFromFile());
}

TEST_F(KxFr4Test, DataModuleDestroyFreesTheReportDatasetsLastToFirst) {
  Fr4Module data(1);
  WriteTemplate("Leer.fr3", {});
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Leer", ""));
  Fr4Watcher watcher;
  // The watcher has to register with each report dataset beforehand, or their removal would go
  // unseen.
  for (report::ReportDataSet* d : Rep().DataSets()) watcher.FreeNotification(d);
  kx::KxFr4().DataModuleDestroy(&kx::KxFr4());
  // Offen was adopted before Zu, so the reversed names show the freeing order from last to first.
  EXPECT_EQ(watcher.removed, (std::vector<std::string>{"Zuds", "Offends"}));
  EXPECT_TRUE(Rep().DataSets().empty());
  EXPECT_EQ(kx::KxFr4().ComponentCount(), 1) << "frxRep stays";
  // A freed program dataset leaves its report dataset empty.
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Leer", ""));
  report::ReportDataSet* offen = Rep().FindDataSet("Offen");
  // The report dataset belongs to the report module and outlives this call, so the pointer above
  // stays usable; only its link to the program's dataset is cleared.
  data.module.FreeComponent(&data.Get("Offen"));
  EXPECT_EQ(offen->DataSet(), nullptr);
}

TEST_F(KxFr4Test, ScriptsCallTheRoutinesByTheirBareNames) {
  WriteTemplate("Rep_Test.fr3", {Fr4Memo("Titel")});
  // Of these four calls just the first preview opens a window. Newreport below adds the second,
  // which gives the count of 2.
  EXPECT_EQ(Out("begin print(previewreport('$REPORTSPATH\\Rep_Test')); print(previewreport('$REPORTSPATH\\Fehlt'));"
                " print(exportReport('$REPORTSPATH\\Rep_Test', 'PDF')); print(EditReport('$REPORTSPATH\\Fehlt', False)) end."),
            "True|False|True|False");
  EXPECT_EQ(Out("uses kxlib_fr4; begin print(Newreport('$REPORTSPATH\\Neu')) end."), "True");
  EXPECT_EQ(Shown().shown.size(), 2u);
  const ScriptRun r = Run("begin EditReport('x') end.");
  EXPECT_NE(r.error.find("EditReport"), std::string::npos) << "EditReport needs both arguments: " << r.error;
  // The failed script must not have reached the designer, so the window count stays where it was.
  EXPECT_EQ(Shown().shown.size(), 2u);

  // The unit's by-uses entry follows KXLIB_Eingabe's; the automatic one ends the list.
  std::vector<std::string> entries;
  // The list holds other units as well; keeping these two makes the check depend on their relative
  // order only.
  for (const script::LibraryEntry& e : script::ScripterLibraries())
    if (e.className == "TatKXLIB_EingabeLibrary" || e.className == "Tatkxlib_fr4Library")
      entries.push_back(e.className + (e.mode == script::LibraryLoadMode::ByUses ? " uses" : " auto"));
  EXPECT_EQ(entries, (std::vector<std::string>{"TatKXLIB_EingabeLibrary uses", "Tatkxlib_fr4Library uses",
                                               "TatKXLIB_EingabeLibrary auto", "Tatkxlib_fr4Library auto"}));
  EXPECT_EQ(script::ScripterLibraries().back().className, "Tatkxlib_fr4Library");
}

TEST_F(KxFr4Test, ScriptsCallTheModuleHandlersOnTheProgramsModule) {
  Fr4Module data(1);
  WriteTemplate("Leer.fr3", {});
  ASSERT_TRUE(kx::exportReport("$REPORTSPATH\\Leer", ""));
  ASSERT_EQ(Rep().DataSets().size(), 2u);
  // The script gets the program's own module as an object, so its handler calls act on the report
  // whose two datasets were just counted.
  host->AddObject("KxFr4", Engine().HostObject(&kx::KxFr4(), "TKxFr4"));
  // DataModuleCreate accepts nil as its sender. The empty output means both handlers ran without
  // printing, and the report has lost its datasets afterwards.
  EXPECT_EQ(Out("begin KxFr4.DataModuleCreate(nil); KxFr4.DataModuleDestroy(KxFr4) end."), "");
  EXPECT_TRUE(Rep().DataSets().empty());
}

}  // namespace
}  // namespace kxtest
