// TFoErgebnisAuftrag: the controls, the refresh tick and the handlers; the
// script calls are app/core/result_scripts.h, the axis rule
// app/core/result_rules.h.
#include "app/widgets/fo_ergebnis_auftrag_qt.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QValueAxis>
#include <QVBoxLayout>
#include <optional>
#include <string>
#include <utility>

#include "app/core/kxdm.h"
#include "app/core/result_rules.h"
#include "app/core/result_scripts.h"
#include "app/models/dataset_table_model_qt.h"
#include "app/models/db_check_box_qt.h"
#include "app/models/db_label_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/models/db_memo_qt.h"
#include "app/models/db_navigator_qt.h"
#include "app/qt/one_shot_timer_qt.h"
#include "app/widgets/bar_chart_qt.h"
#include "app/widgets/chart_axes_qt.h"
#include "app/widgets/chart_editor_qt.h"
#include "app/widgets/fo_edit_auftrag_qt.h"
#include "app/widgets/fr_grafik_qt.h"
#include "app/widgets/frame_parts_qt.h"
#include "app/widgets/mainform_qt.h"
#include "app/widgets/measuring_dialog_parts_qt.h"
#include "app/widgets/vertical_label_qt.h"
#include "kxlib/report/kxlib_fr4.h"
#include "kxlib/ui/qt_text_qt.h"
#include "report/report.h"

namespace station {

namespace {
// A result display: the field in its FormatFloat format, right-aligned.
DbLabel* ErgebnisDisplay(const char* name, const char* field, const char* format, ds::TDataSource* source,
                         QWidget* parent) {
  DbLabel* display = MakeFrameDbLabel(name, field, source, parent);
  // In FormatFloat notation the leading comma asks for thousands separators and the zeros fix the
  // decimals: with ",0.00" the value 1234.5 shows as 1,234.50, using the separators in force.
  display->SetDisplayFormat(format);
  display->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  display->setMinimumWidth(90);
  display->setFrameShape(QFrame::StyledPanel);
  return display;
}

DbCheckBox* ErgebnisCheckBox(const char* name, const char* caption, const char* field, ds::TDataSource* source,
                             QWidget* parent) {
  auto* box = new DbCheckBox(parent);
  box->setObjectName(QLatin1String(name));
  box->setText(kx::ToQ(caption));
  // The source may be null when there is no data module; the box is then built all the same.
  box->SetDataSource(source);
  box->SetDataField(field);
  return box;
}

// Fixes axis at range with the ticks, and so the labels, at the stimulus
// levels (half a step inside the range), or leaves it to its chart.
void ErgebnisAchse(QValueAxis& axis, const std::optional<StimulusAxisRange>& range) {
  // The last argument is the position of the first tick. A range from 10 to 20 with an interval of
  // 2 puts ticks at 11, 13, 15, 17 and 19, so the lowest and highest levels keep half a step of
  // space to the edge.
  if (range)
    SetAxisTicks(axis, range->Minimum, range->Maximum, range->Interval, range->Minimum + range->Interval / 2);
  else
    SetAxisAutomatic(axis, true);
}
}  // namespace

// Builds everything except the chart frame, for which Panel3 stays empty until ErgebnisAnzeigen
// first needs it. The frame can also be built without a data module; its controls then get a null
// source.
TFoErgebnisAuftrag::TFoErgebnisAuftrag(QWidget* parent) : TStationFrame(parent) {
  setObjectName(QStringLiteral("FoErgebnisAuftrag"));
  Tkxdm* dm = kxdm();
  ds::TDataSource* auftraege = dm != nullptr ? &dm->dsAuftraege : nullptr;

  // Head panel: the order, its regulation and tested range, the glyph buttons.
  TOrderHead head(auftraege, this);
  // The head is a local builder, so the controls that are needed later are copied into members.
  EditAuftragsnr = head.EditAuftragsnr;
  EditAuftragSuffix = head.EditAuftragSuffix;
  EditObject = head.EditObject;
  EditLos = head.EditLos;
  EditStartwert = head.EditStartwert;
  EditSchrittweite = head.EditSchrittweite;
  EditRegelungText = head.EditRegelungText;
  QWidget* regelung = head.Regelung;
  EditXMinTest = MakeHeadEdit("EditXMinTest", "XMin_Test", auftraege, regelung);
  EditXMaxTest = MakeHeadEdit("EditXMaxTest", "XMax_Test", auftraege, regelung);
  // The first free line of the head's regulation grid; the two lines added here must be counted in
  // RegelungRows before Finish runs.
  const int tested = head.RegelungRows;
  head.RegelungGrid->addWidget(MakeMeasuringLabel("Getestete Werte", regelung), tested, 0);
  head.RegelungGrid->addWidget(MakeMeasuringLabel("kleinster", regelung), tested, 1);
  head.RegelungGrid->addWidget(EditXMinTest, tested, 2, 1, 2);
  head.RegelungGrid->addWidget(MakeMeasuringLabel("gr\xF6\xDFter", regelung), tested + 1, 1);
  head.RegelungGrid->addWidget(EditXMaxTest, tested + 1, 2, 1, 2);
  head.RegelungRows += 2;
  // The caption is split after \xDF because the e of "en" would otherwise be read as another hex
  // digit.
  JvBitBtn1 = MakeGlyphButton("JvBitBtn1", QStyle::SP_DialogCloseButton, "Schlie\xDF" "en", head.Panel);
  JvBitBtn2 = MakeGlyphButton("JvBitBtn2", QStyle::SP_FileDialogDetailedView, "Auftrag bearbeiten", head.Panel);
  JvBitBtn3 = MakeGlyphButton("JvBitBtn3", QStyle::SP_DialogSaveButton, "Drucken", head.Panel);
  head.Finish({JvBitBtn1, JvBitBtn2, JvBitBtn3});

  // Page "Ergebnisse": the displays in two columns, then the editable verdict.
  PageControl1 = new QTabWidget(this);
  PageControl1->setObjectName(QStringLiteral("PageControl1"));
  auto* ergebnisse = new QWidget(PageControl1);
  ergebnisse->setObjectName(QStringLiteral("TabErgebnisse"));
  auto* ergebnisGrid = new QGridLayout(ergebnisse);
  struct ErgebnisRow {
    QString caption;
    // Points to the member that receives the created label, so that the loop below can fill the
    // members straight from the table.
    DbLabel** display;
    const char* name;
    const char* field;
    const char* format;
  };
  // The order of the entries decides their place on the page.
  const ErgebnisRow rows[] = {
      {QStringLiteral("Xq"), &DBTextXq, "DBTextXq", "Xq", ",0.00"},
      {QStringLiteral("s"), &DBTextS, "DBTextS", "S", ",0.000"},
      {QStringLiteral("\u0394\u03BC"), &DBTextDeltaXq, "DBTextDeltaXq", "DeltaXq", ",0.00"},
      {QStringLiteral("\u0394\u03C3"), &DBTextDeltas, "DBTextDeltas", "Deltas", ",0.000"},
      {QStringLiteral("\u03BC"), &DBTextMue, "DBTextMue", "Mue", ",0.00"},
      {QStringLiteral("\u03C3"), &DBTextSigma, "DBTextSigma", "Sigma", ",0.000"},
      {QStringLiteral("T-Test"), &DBTextTTest, "DBTextTTest", "TTest", ",0.00"},
      {QStringLiteral("F-Test"), &DBTextFTest, "DBTextFTest", "FTest", ",0.00"},
      {QStringLiteral("K1"), &DBTextK1, "DBTextK1", "K1", ",0.0000"},
      {QStringLiteral("K2"), &DBTextK2, "DBTextK2", "K2", ",0.0000"},
      {QStringLiteral("K3"), &DBTextK3, "DBTextK3", "K3", ",0.0000"},
      {QStringLiteral("Xmin"), &DBTextXmin, "DBTextXmin", "Xmin", ",0.00"},
      {QStringLiteral("Xmax"), &DBTextXmax, "DBTextXmax", "Xmax", ",0.00"},
  };
  constexpr int kErgebnisRowsPerColumn = 7;
  int index = 0;
  for (const ErgebnisRow& r : rows) {
    *r.display = ErgebnisDisplay(r.name, r.field, r.format, auftraege, ergebnisse);
    const int line = index % kErgebnisRowsPerColumn;
    const int column = (index / kErgebnisRowsPerColumn) * 2;
    ergebnisGrid->addWidget(new QLabel(r.caption, ergebnisse), line, column);
    ergebnisGrid->addWidget(*r.display, line, column + 1);
    ++index;
  }
  int row = kErgebnisRowsPerColumn;
  DBCheckBewertung = ErgebnisCheckBox("DBCheckBewertung", "Bewertung   IO", "Bewertung", auftraege, ergebnisse);
  DBMemoBewertungText = new DbMemo(ergebnisse);
  DBMemoBewertungText->setObjectName(QStringLiteral("DBMemoBewertungText"));
  DBMemoBewertungText->SetDataSource(auftraege);
  DBMemoBewertungText->SetDataField("BewertungText");
  DBMemoBewertungText->setMaximumHeight(80);
  DBCheckBewertungzulaessig = ErgebnisCheckBox("DBCheckBewertungzulaessig", "Bewertung zul\xE4ssig",
                                               "Bewertungzulaessig", auftraege, ergebnisse);
  DBEditBewertungzulaessigText = new DbLineEdit(ergebnisse);
  DBEditBewertungzulaessigText->setObjectName(QStringLiteral("DBEditBewertungzulaessigText"));
  DBEditBewertungzulaessigText->SetDataSource(auftraege);
  DBEditBewertungzulaessigText->SetDataField("BewertungzulaessigText");
  DBEditBewertetNach = MakeHeadEdit("DBEditBewertetNach", "BewertetNach", auftraege, ergebnisse);
  bewerten = MakeFrameButton("bewerten", "Neu bewerten", ergebnisse);
  ergebnisGrid->addWidget(DBCheckBewertung, row, 0, 1, 4);
  ergebnisGrid->addWidget(DBMemoBewertungText, ++row, 0, 1, 4);
  ergebnisGrid->addWidget(DBCheckBewertungzulaessig, ++row, 0, 1, 4);
  ergebnisGrid->addWidget(DBEditBewertungzulaessigText, ++row, 0, 1, 4);
  ++row;
  ergebnisGrid->addWidget(MakeMeasuringLabel("Bewertet nach", ergebnisse), row, 0);
  ergebnisGrid->addWidget(DBEditBewertetNach, row, 1, 1, 3);
  ergebnisGrid->addWidget(bewerten, ++row, 0, 1, 4);
  // The empty line after the last control takes the spare height, so the lines above stay
  // together.
  ergebnisGrid->setRowStretch(row + 1, 1);
  PageControl1->addTab(ergebnisse, QStringLiteral("Ergebnisse"));

  // Page "Tabelle".
  DBGridBewertung = new QTableView(PageControl1);
  DBGridBewertung->setObjectName(QStringLiteral("DBGridBewertung"));
  // The grid is the model's parent, so both are destroyed together.
  BewertungModel = new DatasetTableModel(DBGridBewertung);
  BewertungModel->setObjectName(QStringLiteral("BewertungModel"));
  BewertungModel->SetDataSource(dm != nullptr ? &dm->dsbewertung : nullptr);
  DBGridBewertung->setModel(BewertungModel);
  // The table is for viewing only; the verdict is edited on the first page.
  DBGridBewertung->setEditTriggers(QAbstractItemView::NoEditTriggers);
  DBGridBewertung->verticalHeader()->hide();
  PageControl1->addTab(DBGridBewertung, QStringLiteral("Tabelle"));

  Messbox = new TMessbox(this);
  DBChart2 = new TBarChart(this);
  DBChart2->setMinimumWidth(220);
  ChartEditor2 = new ChartEditor(DBChart2->chart(), this);
  ChartEditor2->setObjectName(QStringLiteral("ChartEditor2"));
  Panel3 = new QWidget(this);
  Panel3->setObjectName(QStringLiteral("Panel3"));
  // ErgebnisAnzeigen adds the chart frame through Panel3->layout() without a check, so this layout
  // has to exist from the start.
  auto* panel3Layout = new QVBoxLayout(Panel3);
  panel3Layout->setContentsMargins(0, 0, 0, 0);
  Panel3->setMinimumWidth(320);

  auto* left = new QVBoxLayout;
  left->addWidget(PageControl1, 1);
  left->addWidget(Messbox);
  auto* body = new QHBoxLayout;
  body->addLayout(left);
  // Of the spare width the bar chart and the chart panel take shares of 1 to 2; the left column
  // gets none.
  body->addWidget(DBChart2, 1);
  body->addWidget(Panel3, 2);
  auto* layout = new QVBoxLayout(this);
  layout->addWidget(head.Panel);
  layout->addLayout(body, 1);

  // The handlers run inside RunGuarded, because an exception must not travel out of a slot into
  // Qt's event loop; bewertenClick relies on this when it rethrows.
  connect(bewerten, &QPushButton::clicked, this, [this] { RunGuarded([this] { bewertenClick(); }); });
  connect(JvBitBtn1, &QPushButton::clicked, this, [this] { RunGuarded([this] { JvBitBtn1Click(); }); });
  connect(JvBitBtn2, &QPushButton::clicked, this, [this] { RunGuarded([this] { BearbeitenbtnClick(); }); });
  connect(JvBitBtn3, &QPushButton::clicked, this, [this] { RunGuarded([this] { DruckbtnClick(); }); });
  connect(DBChart2, &TBarChart::DoubleClicked, this, [this] { RunGuarded([this] { DBChart2DblClick(); }); });
  // Settings applied in the chart editor can alter the axes, so they are fitted again afterwards.
  connect(ChartEditor2, &ChartEditor::Applied, DBChart2, &TBarChart::FitAxes);
}

// The chart frame is a child of Panel3 and goes with it.
TFoErgebnisAuftrag::~TFoErgebnisAuftrag() = default;

// Prepares the chart frame and the data, shows the frame and leaves the remaining work to the
// timer. The last two statements belong in this order: the request for an evaluation must be set
// before the tick that reads it is armed.
void TFoErgebnisAuftrag::ErgebnisAnzeigen() {
  // Created on first use and kept when the results are closed, so a later call finds it ready.
  if (frgrafik_ == nullptr) {
    frgrafik_ = new TFrgrafik(Panel3);
    Panel3->layout()->addWidget(frgrafik_);
  }
  // A second connection would run the handler twice per tick, so the link is made only if none
  // exists; ErgebnisSchliessen removes it.
  if (!t1Link_)
    t1Link_ = connect(frgrafik_->t1, &QTimer::timeout, this, [this] { RunGuarded([this] { t1Timer(); }); });
  Tkxdm* dm = kxdm();
  const bool order = dm != nullptr && dm->Auftraege.Active();
  if (order) {
    frgrafik_->leftlabel->setText(kx::ToQ(dm->Auftraege.FieldByName("RegelungText").AsString()));
    // The shots must be open before the cursor can go to the last one, and the dependent queries
    // are reopened after that move.
    if (!dm->Messwerte.Active()) dm->Messwerte.Open();
    dm->Messwerte.Last();
    AbfragenNeuOeffnen();
  }
  // Called once the chart frame exists, so that both charts get the same axis.
  AchsenSetzen();
  if (TMainform* main = Mainform()) main->FrameAnzeigen(this, "Bewertung");
  // An order without a stored Xq has no result yet; the next tick then starts the evaluation. With
  // an empty order table nothing is requested.
  frgrafik_->BewertungNoetig = order && !dm->Auftraege.IsEmpty() && dm->Auftraege.FieldByName("Xq").IsNull();
  frgrafik_->t1->SetEnabled(true);
}

// Undoes the link and the timer but keeps the chart frame. Both are stopped before hiding, so no
// tick works on a frame that is no longer shown.
void TFoErgebnisAuftrag::ErgebnisSchliessen() {
  if (t1Link_) {
    disconnect(t1Link_);
    // The empty handle is what lets the next ErgebnisAnzeigen connect again.
    t1Link_ = {};
  }
  if (frgrafik_ != nullptr) frgrafik_->t1->SetEnabled(false);
  if (TMainform* main = Mainform())
    main->FrameVerbergen(this);
  else
    hide();
}

void TFoErgebnisAuftrag::FormKeyDown(QKeyEvent* event) {
  // Keys count as unhandled unless accepted below, so the caller can pass them on. Only Esc is
  // accepted; the four moving keys act on the navigator and still stay ignored.
  event->ignore();
  const int key = event->key();
  if (key == Qt::Key_Escape) {
    event->accept();
    ErgebnisSchliessen();
    return;
  }
  const std::pair<int, TNavigateBtn> moves[] = {{Qt::Key_Home, TNavigateBtn::nbFirst},
                                                {Qt::Key_End, TNavigateBtn::nbLast},
                                                {Qt::Key_Left, TNavigateBtn::nbPrior},
                                                {Qt::Key_Right, TNavigateBtn::nbNext}};
  // Before the chart frame exists there is no navigator, and the moving keys do nothing.
  for (const auto& [moveKey, button] : moves)
    if (key == moveKey && frgrafik_ != nullptr) frgrafik_->DBNavigator1->BtnClick(button);
}

void TFoErgebnisAuftrag::AbfragenNeuOeffnen() {
  // The qualifier selects the free routine, which the member of the same name would otherwise
  // hide.
  if (Tkxdm* dm = kxdm()) station::AbfragenNeuOeffnen(*dm);
}

// Does the delayed refresh once per arming: the chart frame follows the order first, then the
// labels are set, then a requested evaluation runs.
void TFoErgebnisAuftrag::t1Timer() {
  // Drops a tick that arrives although the timer has been switched off.
  if (frgrafik_ == nullptr || !frgrafik_->t1->Enabled()) return;
  // Switched off before the work, so the refresh does not repeat until RefreshArmen or
  // ErgebnisAnzeigen arms it again.
  frgrafik_->t1->SetEnabled(false);
  Tkxdm* dm = kxdm();
  // Leaving here keeps BewertungNoetig as it is, so the evaluation is made up for at a later tick
  // with open tables.
  if (dm == nullptr || !dm->Auftraege.Active() || !dm->Messwerte.Active()) return;
  frgrafik_->AuftragFolgen();
  Messbox->TitelSetzen();
  Messbox->AutoLabelSetzen();
  if (frgrafik_->BewertungNoetig) {
    // Cleared before the click, so a failing evaluation is not started again by the next tick.
    frgrafik_->BewertungNoetig = false;
    // Takes the same guarded path as a click by the user, and does nothing while the button is
    // disabled by a running evaluation.
    bewerten->click();
  }
}

void TFoErgebnisAuftrag::bewertenClick() {
  Tkxdm* dm = kxdm();
  TMainform* main = Mainform();
  // The script host belongs to the main form; without it there is nothing to run the evaluation
  // with.
  kx::KXLIB_ScriptHost* host = main != nullptr ? main->ScriptHost() : nullptr;
  if (dm == nullptr || host == nullptr || !dm->Auftraege.Active()) return;
  // Blocks a second start while the script is running.
  bewerten->setEnabled(false);
  try {
    BewertungAusfuehren(*dm, *host);
  } catch (...) {
    // The button must come back after a failure too; the exception then goes on to RunGuarded.
    bewerten->setEnabled(true);
    throw;
  }
  bewerten->setEnabled(true);
  // A successful evaluation may have changed the order's values from which the axis range is
  // derived. After a failure this line is not reached and the axes stay as they were.
  AchsenSetzen();
}

// With no current order the export name is left unchanged, and printing still goes ahead if a
// script host is available.
void TFoErgebnisAuftrag::DruckbtnClick() {
  // The preview offers the order number as the name of its PDF export.
  if (Tkxdm* dm = kxdm(); dm != nullptr && dm->Auftraege.Active() && !dm->Auftraege.IsEmpty())
    kx::KxFr4().frxRep().ExportName = dm->Auftraege.FieldByName("Auftragsnr").AsString();
  TMainform* main = Mainform();
  if (kx::KXLIB_ScriptHost* host = main != nullptr ? main->ScriptHost() : nullptr) DruckenAusfuehren(*host);
}

void TFoErgebnisAuftrag::BearbeitenbtnClick() {
  {
    // The inner block destroys the editor before the refresh is armed. The result of exec() is not
    // examined, so the display is refreshed after a cancelled edit as well.
    TFoEditAuftrag editor(this);
    editor.exec();
  }
  RefreshArmen();
}

void TFoErgebnisAuftrag::JvBitBtn1Click() { ErgebnisSchliessen(); }

void TFoErgebnisAuftrag::DBChart2DblClick() { ChartEditor2->Execute(); }

void TFoErgebnisAuftrag::RefreshArmen() {
  // Only arms the timer; the refresh itself happens in t1Timer. Before the first display there is
  // no chart frame and nothing to refresh.
  if (frgrafik_ != nullptr) frgrafik_->t1->SetEnabled(true);
}

void TFoErgebnisAuftrag::AchsenSetzen() {
  Tkxdm* dm = kxdm();
  // One range serves both charts, so that their stimulus levels line up. Without a data module, or
  // when the order yields no range, both axes go back to automatic.
  const std::optional<StimulusAxisRange> range =
      dm != nullptr ? StimulusAxisOf(dm->Auftraege) : std::optional<StimulusAxisRange>();
  ErgebnisAchse(*DBChart2->LeftAxis, range);
  // The fit follows the change of the axis, as it has to work with the new range.
  DBChart2->FitAxes();
  if (frgrafik_ != nullptr) {
    ErgebnisAchse(*frgrafik_->LeftAxis, range);
    frgrafik_->FitAxes();
  }
}

}  // namespace station
