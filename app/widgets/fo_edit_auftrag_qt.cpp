// TFoEditAuftrag: controls, bounds and visibility; the data steps are the
// order routines of app/core.
#include "app/widgets/fo_edit_auftrag_qt.h"

#include <QEvent>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QScreen>
#include <QVBoxLayout>
#include <string>
#include <string_view>

#include "app/core/kxdm.h"
#include "app/core/order_defaults.h"
#include "app/models/db_check_box_qt.h"
#include "app/models/db_combo_box_qt.h"
#include "app/models/db_double_spin_box_qt.h"
#include "app/models/db_line_edit_qt.h"
#include "app/models/db_memo_qt.h"
#include "app/models/db_spin_box_qt.h"
#include "dataset/field.h"
#include "kxlib/settings/settings.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/exceptions.h"

namespace station {

namespace {

// The numeric settings and pick lists go through the two reading helpers below with this section;
// the caption of the free field is read from another section in FormCreate.
constexpr const char* kEditAuftragSection = "SYSTEMPARAMETER";
// Upper bound shared by the count boxes; the lower bound is chosen per field where the box is
// built.
constexpr int kEditAuftragMaxCount = 1000000;

// Sets a flag for a scope and clears it on leaving, exceptions included.
class EditAuftragFlag {
 public:
  // Scopes on the same flag must not nest: the destructor writes false instead of restoring the
  // earlier value, so the end of an inner scope would reopen the change handlers while the outer
  // one is still writing.
  explicit EditAuftragFlag(bool& flag) : flag_(flag) { flag_ = true; }
  ~EditAuftragFlag() { flag_ = false; }
  EditAuftragFlag(const EditAuftragFlag&) = delete;
  EditAuftragFlag& operator=(const EditAuftragFlag&) = delete;

 private:
  bool& flag_;
};

double EditAuftragFloat(const char* key, double defaultValue) {
  return kx::ReadKXSIniFloat(kEditAuftragSection, key, defaultValue, 0);
}

// Range and step are set together, so a change of unit cannot leave a step sized for the old unit.
void EditAuftragBounds(DbDoubleSpinBox* edit, const EditBounds& b) {
  edit->SetRange(b.Min, b.Max);
  edit->SetSingleStep(b.Step);
}

// The entries of a list setting (one per line), none for an empty setting.
QStringList EditAuftragCatalogue(const char* key, const char* defaultValue) {
  const QString lines = kx::ToQ(kx::ReadKXSIniList(kEditAuftragSection, key, defaultValue, 0));
  // Splitting an empty string yields one empty entry, which would show up as a blank line in the
  // pick list.
  if (lines.isEmpty()) return {};
  return lines.split(QStringLiteral("\r\n"));
}

}  // namespace

// The data module is taken once and kept as a plain pointer, so it must outlive the dialog.
// Aktualisierung is already true here through its member initializer, so the handlers connected in
// BuildControls stay quiet while FormCreate sets ranges and fills lists.
TFoEditAuftrag::TFoEditAuftrag(QWidget* parent) : QDialog(parent), dm_(kxdm()) {
  // Dm() dereferences the pointer without a check everywhere else, so a missing data module has to
  // end the construction here, before a control is built.
  if (dm_ == nullptr) throw rtl::Exception("Kein Datenmodul");
  setObjectName(QStringLiteral("FoEditAuftrag"));
  setWindowTitle(QStringLiteral("FoEditAuftrag"));
  setModal(true);
  resize(620, 900);
  // FormCreate works through the control pointers that BuildControls assigns, so this order is
  // fixed.
  BuildControls();
  FormCreate();
}

// Creates the controls, binds them to one data source, lays them out from top to bottom and
// connects the handlers at the end. The controls start without a parent; the dialog adopts them
// when the finished grid joins its outer layout. The order of the calls below is the order of the
// rows on screen.
void TFoEditAuftrag::BuildControls() {
  ds::TDataSource* source = &Dm().dsAuftraege;
  auto* grid = new QGridLayout;
  // The next free line of the main grid, shared by reference with the helpers below; a helper that
  // completes a line advances it.
  int row = 0;
  // Returns the plain QWidget pointer, so callers that need the concrete type keep their own
  // pointer and ignore the result. The names matter beyond styling: accept() looks up the control
  // to focus by its object name.
  const auto named = [](QWidget* w, const char* name) {
    w->setObjectName(QLatin1String(name));
    return w;
  };
  const auto label = [](std::string_view text) { return new QLabel(kx::ToQ(text)); };
  const auto bind = [source](auto* control, const char* field) {
    control->SetDataSource(source);
    control->SetDataField(field);
    return control;
  };
  // Text edits two to a row: the left one at column 0, the right one at column 2.
  const auto lineEdit = [&](const char* caption, const char* name, const char* field, int column) {
    auto* e = new DbLineEdit;
    named(e, name);
    bind(e, field);
    grid->addWidget(label(caption), row, column);
    grid->addWidget(e, row, column + 1);
    if (column == 2) ++row;
    return e;
  };
  const auto pickList = [&](const char* caption, const char* name, const char* field) {
    auto* c = new DbComboBox;
    named(c, name);
    bind(c, field);
    grid->addWidget(label(caption), row, 0);
    // The increment belongs in this second call, as the caption above still needs the same line
    // number.
    grid->addWidget(c, row++, 1, 1, 3);
    return c;
  };
  const auto spin = [&](const char* caption, const char* name, const char* field, int minimum) {
    auto* s = new DbSpinBox;
    named(s, name);
    s->setRange(minimum, kEditAuftragMaxCount);  // before binding: a range change must not write
    bind(s, field);
    grid->addWidget(label(caption), row, 0);
    grid->addWidget(s, row++, 1);
    return s;
  };
  // Leaves the placing to the caller, because some boxes go into the main grid and others into the
  // regulation panel with its own line numbers.
  const auto checkBox = [&](const char* caption, const char* name, const char* field) {
    auto* c = new DbCheckBox;
    named(c, name);
    c->setText(kx::ToQ(caption));
    bind(c, field);
    return c;
  };
  // Sets no range: most of these edits get their bounds later from the settings, in FormCreate,
  // EinheitenGrenzenSetzen or RegelungWaehlen.
  const auto number = [&](const char* name, const char* field) {
    auto* d = new DbDoubleSpinBox;
    named(d, name);
    bind(d, field);
    return d;
  };
  const auto unitList = [&](const char* name, const char* field, std::initializer_list<const char*> units) {
    auto* c = new DbComboBox;
    named(c, name);
    for (const char* u : units) c->addItem(kx::ToQ(u));
    // Binding comes after the items, because adding the first item to an empty list can select it;
    // this way the field decides what is shown. The catalogue lists are filled after binding and
    // therefore need the extra pass in FormCreate.
    bind(c, field);
    return c;
  };

  EditAuftragsnr = lineEdit("Auftragsnr", "EditAuftragsnr", "Auftragsnr", 0);
  Editauftragsuffix = lineEdit("Suffix", "Editauftragsuffix", "AuftragSuffix", 2);
  EditObject = lineEdit("Object", "EditObject", "Object", 0);
  EditLos = lineEdit("Los", "EditLos", "Los", 2);
  EditAufbauplan = lineEdit("Aufbauplan", "EditAufbauplan", "Aufbauplan", 0);
  EditTeilenr = lineEdit("Teilenummer", "EditTeilenr", "Teilenr", 2);
  EditTestgrundlage = lineEdit("Testgrundlage", "EditTestgrundlage", "Testgrundlage", 0);
  EditTemperatur = lineEdit("Temperatur", "EditTemperatur", "Temperatur", 2);
  EditBemerkung = new DbMemo;
  named(EditBemerkung, "EditBemerkung");
  EditBemerkung->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  EditBemerkung->setMaximumHeight(70);
  bind(EditBemerkung, "Bemerkung");
  grid->addWidget(label("Bemerkung"), row, 0, Qt::AlignTop);
  grid->addWidget(EditBemerkung, row++, 1, 1, 3);
  // The literal is split because a hex escape takes in all hex digits that follow it, and the f of
  // "fschema" is one. "Z\xFCndstrom" needs no split, as n is not a hex digit.
  EditMethode = pickList("Pr\xFC" "fschema", "EditMethode", "Methode");
  EditBerechnung = pickList("Auswertung", "EditBerechnung", "Berechnung");
  EditVerfahren = pickList("Verfahren", "EditVerfahren", "Verfahren");
  EditReport = pickList("Report", "EditReport", "Report");
  EditVerantwortlich = pickList("Verantwortlich", "EditVerantwortlich", "Verantwortlich");
  EditAnzahlPrueflinge = spin("Pr\xFC" "fumfang", "EditAnzahlPrueflinge", "AnzahlPrueflinge", 1);
  EditRundown_Gruppengroesse =
      spin("Gruppengr\xF6\xDF" "e (RunDown)", "EditRundown_Gruppengroesse", "Rundown_Gruppengroesse", 0);
  EditNygaard_AnzErfolgeFehler =
      spin("Anzahl Erfolge (Nygaard)", "EditNygaard_AnzErfolgeFehler", "Nygaard_AnzErfolgeFehler", 0);
  EditHandeingabe = checkBox("Handeingabe m\xF6glich", "EditHandeingabe", "Handeingabe");
  grid->addWidget(EditHandeingabe, row++, 1, 1, 3);
  // Text and visibility of this label and its edit are decided in FormCreate.
  LabelPruefparameter = new QLabel;
  named(LabelPruefparameter, "LabelPruefparameter");
  EditPruefparameter = new DbLineEdit;
  named(EditPruefparameter, "EditPruefparameter");
  bind(EditPruefparameter, "Pruefparameter");
  grid->addWidget(LabelPruefparameter, row, 0);
  grid->addWidget(EditPruefparameter, row++, 1, 1, 3);

  // The regulation panel: one row per quantity (check box, unit, default value).
  PanelRegelung = named(new QGroupBox(QStringLiteral("Regelung")), "PanelRegelung");
  // This layout counts its lines separately from row: column 0 holds the check box, 1 the unit, 2
  // the default value, and the time line adds its maximum in columns 3 and 4.
  auto* panel = new QGridLayout(PanelRegelung);
  EditRegelungZeit = checkBox("Impulsdauer", "EditRegelungZeit", "RegelungZeit");
  EditRegelungstrom = checkBox("Z\xFCndstrom", "EditRegelungstrom", "RegelungStrom");
  Editregelungspannung = checkBox("Z\xFCndspannung", "Editregelungspannung", "RegelungSpannung");
  EditRegelungZeitEinheitT = unitList("EditRegelungZeitEinheitT", "RegelungZeitEinheitT", {"s", "ms", "\xB5s"});
  EditRegelungStromEinheitT = unitList("EditRegelungStromEinheitT", "RegelungStromEinheitT", {"A", "mA"});
  EditRegelungSpannungEinheitT =
      unitList("EditRegelungSpannungEinheitT", "RegelungSpannungEinheitT", {"V", "mV"});
  EditDefaultwertZeit = number("EditDefaultwertZeit", "DefaultwertZeit");
  EditDefaultwertStrom = number("EditDefaultwertStrom", "DefaultwertStrom");
  EditDefaultwertSpannung = number("EditDefaultwertSpannung", "DefaultwertSpannung");
  Autostrom = new QLabel(QStringLiteral("Auto"));
  named(Autostrom, "Autostrom");
  Autospannung = new QLabel(QStringLiteral("Auto"));
  named(Autospannung, "Autospannung");
  EditMaximaleImpulsdauer = number("EditMaximaleImpulsdauer", "MaximaleImpulsdauer");
  panel->addWidget(EditRegelungZeit, 0, 0);
  panel->addWidget(EditRegelungZeitEinheitT, 0, 1);
  panel->addWidget(EditDefaultwertZeit, 0, 2);
  panel->addWidget(label("Maximum"), 0, 3);
  panel->addWidget(EditMaximaleImpulsdauer, 0, 4);
  panel->addWidget(EditRegelungstrom, 1, 0);
  panel->addWidget(EditRegelungStromEinheitT, 1, 1);
  panel->addWidget(EditDefaultwertStrom, 1, 2);
  // Shares its cell with the edit added just before. Once a quantity is regulated, RegelungWaehlen
  // leaves one of the two visible; the voltage line below works the same way.
  panel->addWidget(Autostrom, 1, 2);
  panel->addWidget(Editregelungspannung, 2, 0);
  panel->addWidget(EditRegelungSpannungEinheitT, 2, 1);
  panel->addWidget(EditDefaultwertSpannung, 2, 2);
  panel->addWidget(Autospannung, 2, 2);
  EditRegelungKondensator = checkBox("Kondensatorpr\xFC" "fung", "EditRegelungKondensator", "RegelungKondensator");
  EditKapazitaet = number("EditKapazitaet", "Kapazitaet");
  // The capacitance has fixed bounds instead of settings. It is shown in F, so one step of
  // 0.000001 is one microfarad.
  EditKapazitaet->SetRange(0, 1e9);
  EditKapazitaet->SetSingleStep(0.000001);
  LabelRegelungKondensator = new QLabel(QStringLiteral("F"));
  named(LabelRegelungKondensator, "LabelRegelungKondensator");
  panel->addWidget(EditRegelungKondensator, 3, 0);
  panel->addWidget(EditKapazitaet, 3, 2);
  panel->addWidget(LabelRegelungKondensator, 3, 3);
  grid->addWidget(PanelRegelung, row++, 0, 1, 4);

  EditMinWiderstand = number("EditMinWiderstand", "MinWiderstand");
  editMaxWiderstand = number("editMaxWiderstand", "MaxWiderstand");
  grid->addWidget(label("Widerstand Minimum"), row, 0);
  grid->addWidget(EditMinWiderstand, row, 1);
  grid->addWidget(label("Maximum"), row, 2);
  grid->addWidget(editMaxWiderstand, row++, 3);
  // The maximum edit has already advanced row, so row - 1 puts the ohm sign on the same line, in a
  // fifth column that the other lines leave free.
  grid->addWidget(new QLabel(QString(QChar(0x03A9))), row - 1, 4);
  EditWiderstanderfassen = checkBox("Widerstand erfassen", "EditWiderstanderfassen", "Widerstanderfassen");
  grid->addWidget(EditWiderstanderfassen, row++, 1, 1, 3);

  Regelparameter = new QGroupBox(QStringLiteral("Regelparameter"));
  named(Regelparameter, "Regelparameter");
  auto* group = new QGridLayout(Regelparameter);
  editstartwert = number("editstartwert", "Startwert");
  editschrittweite = number("editschrittweite", "Schrittweite");
  // Stays empty until RegelungWaehlen writes the unit of the regulated quantity into it.
  Lschrittweite = new QLabel;
  named(Lschrittweite, "Lschrittweite");
  EditXMin_Test = number("EditXMin_Test", "XMin_Test");
  EditXMax_Test = number("EditXMax_Test", "XMax_Test");
  group->addWidget(label("Startwert"), 0, 0);
  group->addWidget(editstartwert, 0, 1);
  group->addWidget(label("Schrittweite"), 1, 0);
  group->addWidget(editschrittweite, 1, 1);
  group->addWidget(Lschrittweite, 1, 2);
  group->addWidget(label("Start Xmin"), 2, 0);
  group->addWidget(EditXMin_Test, 2, 1);
  group->addWidget(label("Start Xmax"), 3, 0);
  group->addWidget(EditXMax_Test, 3, 1);
  grid->addWidget(Regelparameter, row++, 0, 1, 4);

  BtnOK = new QPushButton(QStringLiteral("OK"));
  named(BtnOK, "BtnOK");
  BtnOK->setDefault(true);
  BtnAbbrechen = new QPushButton(QStringLiteral("Abbrechen"));
  named(BtnAbbrechen, "BtnAbbrechen");
  auto* buttons = new QHBoxLayout;
  buttons->addStretch();
  buttons->addWidget(BtnOK);
  buttons->addWidget(BtnAbbrechen);
  // Installing this layout on the dialog is what gives the controls built so far their parent; the
  // stretch between grid and buttons takes up spare height.
  auto* outer = new QVBoxLayout(this);
  outer->addLayout(grid);
  outer->addStretch();
  outer->addLayout(buttons);

  connect(BtnOK, &QPushButton::clicked, this, &TFoEditAuftrag::accept);
  // Esc calls reject() directly and skips AbbrechenClick, but both ways end in done(), which does
  // the closing work on the data.
  connect(BtnAbbrechen, &QPushButton::clicked, this, &TFoEditAuftrag::AbbrechenClick);
  for (const Quantity q : {Quantity::Zeit, Quantity::Strom, Quantity::Spannung}) {
    DbCheckBox* box = BoxOf(q);
    // The clicked signal reports the user's clicks, not changes made when the record updates the
    // box. The lambda copies q and box, since both end with this pass of the loop.
    connect(box, &QCheckBox::clicked, this, [this, q, box](bool checked) { RegelungClick(q, box, checked); });
    DbComboBox* list = UnitListOf(q);
    connect(list, &QComboBox::activated, this, [this, q, list](int) { EinheitChange(q, list); });
    // The unit can be typed as well as picked, so both signals lead to the same handler. This
    // relies on the unit lists being editable: a list that is not has no line edit to connect to.
    connect(list->lineEdit(), &QLineEdit::textEdited, this, [this, q, list](const QString&) { EinheitChange(q, list); });
  }
  for (DbDoubleSpinBox* edit : {editstartwert, EditXMin_Test, EditXMax_Test})
    connect(edit, &QAbstractSpinBox::editingFinished, this, &TFoEditAuftrag::StartwertExit);
}

void TFoEditAuftrag::FormCreate() {
  // Stays set after this method, too; FormActivate is what releases the handlers.
  Aktualisierung = true;
  const auto bounds = [](const char* minKey, double minimum, const char* maxKey, double maximum,
                         const char* stepKey, double step) {
    return EditBounds{EditAuftragFloat(minKey, minimum), EditAuftragFloat(maxKey, maximum),
                      EditAuftragFloat(stepKey, step)};
  };
  // These unscaled bounds for voltage and current are provisional: EinheitenGrenzenSetzen replaces
  // them at activation with bounds scaled to the shown unit. The time edit gets its first bounds
  // there.
  EditAuftragBounds(EditDefaultwertSpannung,
                    bounds("Min_Spannung_Wert", 0.001, "Max_Spannung_Wert", 60, "Increment_Spannung_Wert", 0.001));
  EditAuftragBounds(EditDefaultwertStrom,
                    bounds("Min_Strom_Wert", 0.001, "Max_Strom_Wert", 10, "Increment_Strom_Wert", 0.001));
  // Resistance has no selectable unit, so these bounds are not touched again after this method.
  const EditBounds resistance =
      bounds("Min_Widerstand", 0.001, "Max_Widerstand", 100, "Increment_Widerstand", 0.001);
  EditAuftragBounds(EditMinWiderstand, resistance);
  EditAuftragBounds(editMaxWiderstand, resistance);
  // Read once per dialog, so limits changed in the settings take effect with the next editor.
  limits_ = ReadEditorLimits();

  // One default serves both the test methods and the evaluation methods. Defaults are written
  // quoted and separated by commas, while EditAuftragCatalogue splits the returned text at line
  // breaks.
  const char* methods = "\"RunDown\",\"Bruceton\",\"Nygaard\",\"Langlie\",\"Logit\"";
  EditMethode->addItems(EditAuftragCatalogue("Katalog_PruefSteuerungen", methods));
  EditBerechnung->addItems(EditAuftragCatalogue("Katalog_Berechnungsverfahren", methods));
  EditVerfahren->addItems(EditAuftragCatalogue("Katalog_Verfahren", "\"All-Fire\",\"No-Fire\""));
  EditReport->addItems(EditAuftragCatalogue(
      "Katalog_ergebnisreports",
      "\"Rep_Pr\xFC" "fung\",\"Rep_RunDown\",\"Rep_Bruceton\",\"Rep_Nygaard\",\"Rep_Langlie\",\"Rep_Logit\""));
  EditVerantwortlich->addItems(EditAuftragCatalogue("Katalog_Mitarbeiter", "\"Velmoran\""));
  // Items added after binding: show the field again (adding may pick the first item).
  for (DbComboBox* list : {EditMethode, EditBerechnung, EditVerfahren, EditReport, EditVerantwortlich})
    list->SetDataField(list->DataField());

  // The underscore stands for "not configured" and is also the default, so the free field is
  // hidden unless a caption was set. An empty caption differs from "_" and shows the edit with a
  // blank label.
  const std::string caption = kx::ReadKXSIniString("Programm", "Feld_Pr\xFC" "fparameter", "_", 0);
  LabelPruefparameter->setText(kx::ToQ(caption));
  const bool shown = caption != "_";
  LabelPruefparameter->setVisible(shown);
  EditPruefparameter->setVisible(shown);
}

void TFoEditAuftrag::NeuerAuftragVorbelegen() {
  // Left set on purpose: the defaults written next must not run the change handlers, and the first
  // activation clears the flag.
  Aktualisierung = true;
  // The qualifier is needed because the member of the same name hides the free routine.
  station::NeuerAuftragVorbelegen(Dm().Auftraege);
  Dm().AnzeigeformateSetzen();
}

// Runs again whenever the window regains activation, for example after a message box, so its steps
// must bear repeating. The decisions about the order's identity are made on the first pass only.
void TFoEditAuftrag::FormActivate() {
  Aktualisierung = false;
  ds::TDataSet& auftraege = Dm().Auftraege;
  if (!activated_) {
    activated_ = true;
    own_ = EditedOrderKey(auftraege);
    // A new order has no key of its own and is therefore never locked, whatever shots the data
    // module currently shows.
    keyLocked_ = own_.has_value() && !Dm().Messwerte.IsEmpty();
  }
  // Without a regulated quantity in the record the visibility and bounds of the edits stay as they
  // are.
  if (const std::optional<Quantity> q = GeregelteGroesse(auftraege)) RegelungWaehlen(*q);
  // Disabling the two containers is enough for their children: RegelungWaehlen may enable a
  // default edit inside the panel, but Qt keeps it inactive while its parent is disabled.
  if (keyLocked_) {
    Regelparameter->setEnabled(false);
    PanelRegelung->setEnabled(false);
    EditAuftragsnr->setEnabled(false);
    Editauftragsuffix->setEnabled(false);
  }
  EinheitenGrenzenSetzen();
}

void TFoEditAuftrag::EinheitenGrenzenSetzen() {
  ds::TDataSet& auftraege = Dm().Auftraege;
  for (const Quantity q : {Quantity::Strom, Quantity::Spannung, Quantity::Zeit}) {
    // The text on screen is the reference, as the list may show a unit that the field does not
    // hold yet.
    const std::string text = kx::FromQ(UnitListOf(q)->currentText());
    ds::TField& field = auftraege.FieldByName(FieldsOf(q).EinheitText);
    // Comparing first keeps a mere activation from putting an unchanged record into edit state.
    if (field.AsString() != text) {
      if (!InEditOrInsert(auftraege)) auftraege.Edit();
      field.SetAsString(text);
    }
    // The factor follows the shown unit: one missing or unknown takes the
    // text's now, as the list writes a picked text before its handler runs.
    ds::TField& factor = auftraege.FieldByName(FieldsOf(q).Faktor);
    // Taken after the unit text has been brought into line, so that both describe the same unit.
    const std::int32_t stored = StoredFactor(auftraege, q);
    if (factor.IsNull() || factor.AsInteger() != stored) {
      if (!InEditOrInsert(auftraege)) auftraege.Edit();
      factor.SetAsInteger(stored);
    }
    const EditBounds b = QuantityBounds(q, limits_, UnitFactor(q, text));
    EditAuftragBounds(DefaultEditOf(q), b);
    // The maximum pulse length has no unit list of its own and follows that of the time.
    if (q == Quantity::Zeit) EditAuftragBounds(EditMaximaleImpulsdauer, b);
  }
}

// Resets the default edits and the Auto labels first and then applies q, so the result does not
// depend on which quantity was regulated before. FormActivate, RegelungClick and EinheitChange all
// come through here.
void TFoEditAuftrag::RegelungWaehlen(Quantity q) {
  {
    EditAuftragFlag busy(Aktualisierung);
    for (DbDoubleSpinBox* edit : {EditDefaultwertZeit, EditDefaultwertStrom, EditDefaultwertSpannung}) {
      edit->setEnabled(true);
      edit->setVisible(true);
    }
    Autostrom->setVisible(false);
    Autospannung->setVisible(false);
    const QString unit = UnitListOf(q)->currentText();
    Lschrittweite->setText(unit);
    // The free routine does the record's side of the selection and returns the bounds for the unit
    // passed in; they apply to the start value, the step and both test limits alike.
    const EditBounds b = station::RegelungWaehlen(Dm().Auftraege, q, kx::FromQ(unit), limits_);
    for (DbDoubleSpinBox* edit : {editstartwert, editschrittweite, EditXMin_Test, EditXMax_Test})
      EditAuftragBounds(edit, b);
    if (q == Quantity::Zeit) EditAuftragBounds(EditMaximaleImpulsdauer, b);
    // Only the regulated quantity loses its default value; the loop above has re-enabled whichever
    // edit was disabled earlier.
    DefaultEditOf(q)->setEnabled(false);
    // Decides which of the two electrical values is shown as Auto. Regulating voltage makes it the
    // current, and regulating current makes it the voltage. For time the data module's switch
    // decides: off gives the current, on gives the voltage. The hidden edit is thus never the one
    // disabled above.
    const bool currentByDevice =
        q == Quantity::Spannung || (q == Quantity::Zeit && !Dm().StromSteuerung_Bei_ZeitParameter);
    if (currentByDevice) {
      EditDefaultwertStrom->setVisible(false);
      Autostrom->setVisible(true);
    } else {
      EditDefaultwertSpannung->setVisible(false);
      Autospannung->setVisible(true);
    }
    // Read after the selection has been applied to the record, so the capacitor controls follow
    // the new state.
    const bool voltage = Dm().Auftraege.FieldByName("RegelungSpannung").AsInteger() > 0;
    LabelRegelungKondensator->setVisible(voltage);
    EditKapazitaet->setVisible(voltage);
    EditRegelungKondensator->setVisible(voltage);
  }
  // Placed after the block, so the flag is already cleared when the display formats are refreshed
  // for the new unit.
  Dm().AnzeigeformateSetzen();
}

void TFoEditAuftrag::RegelungClick(Quantity q, DbCheckBox* box, bool checked) {
  if (Aktualisierung || box->isChecked() != checked) return;  // refused clicks left the box as the field is
  // The box has written the click; the selection decides by the field as it
  // was before: "1" exactly when the box was ticked.
  Dm().Auftraege.FieldByName(FieldsOf(q).Regelung).SetAsInteger(checked ? 0 : 1);
  // Ticking an empty box arrives with checked true, so the field has just gone back to 0; clearing
  // a ticked box puts 1 back. The selection therefore starts from the state before the click.
  RegelungWaehlen(q);
}

void TFoEditAuftrag::EinheitChange(Quantity q, DbComboBox* list) {
  if (Aktualisierung) return;
  ds::TDataSet& auftraege = Dm().Auftraege;
  const std::string text = kx::FromQ(list->currentText());
  // Continues only once the list has written its text to the record. A refused change, or typed
  // text that has not reached the field, must not rescale anything.
  if (!InEditOrInsert(auftraege) || auftraege.FieldByName(FieldsOf(q).EinheitText).AsString() != text) return;
  // The unit of the regulated quantity also governs start value, step and test limits, so the full
  // selection is run again. It sets the busy flag itself, which is why this branch returns before
  // the scope below.
  if (BoxOf(q)->isChecked()) {
    RegelungWaehlen(q);
    return;
  }
  {
    EditAuftragFlag busy(Aktualisierung);
    // A quantity that is not regulated needs just its own default value and bounds converted, plus
    // the maximum pulse length in the case of time.
    const EditBounds b = EinheitWechseln(auftraege, q, text, limits_);
    EditAuftragBounds(DefaultEditOf(q), b);
    if (q == Quantity::Zeit) EditAuftragBounds(EditMaximaleImpulsdauer, b);
  }
  Dm().AnzeigeformateSetzen();
}

void TFoEditAuftrag::StartwertExit() { StartwertUebernehmen(Dm().Auftraege); }

void TFoEditAuftrag::AbbrechenClick() {
  // Pending changes are dropped before closing, and Cancel is called only when the record is being
  // edited or inserted.
  if (InEditOrInsert(Dm().Auftraege)) Dm().Auftraege.Cancel();
  reject();
}

void TFoEditAuftrag::accept() {
  // Checks and posts in one call, so a result that allows closing means the record has been dealt
  // with.
  const CloseQueryResult r = AuftragCloseQuery(Dm().Auftraege);
  if (!r.CanClose) {
    // A failure need not belong to a control. The name must match one given in BuildControls; an
    // unknown name finds nothing and leaves the focus where it is.
    if (!r.Focus.empty())
      if (auto* control = findChild<QWidget*>(QString::fromStdString(r.Focus))) control->setFocus();
    return;
  }
  // Must precede QDialog::accept(), which calls done(), and done() passes own_ on to the closing
  // routine.
  own_ = r.Posted;
  QDialog::accept();
}

void TFoEditAuftrag::done(int result) {
  // The data work runs before the base class hides the dialog and ends exec(), so the caller
  // returns to a finished record.
  AuftragEditorSchliessen(Dm().Auftraege, Dm().Messwerte, own_);
  QDialog::done(result);
}

bool TFoEditAuftrag::event(QEvent* e) {
  // The base class handles the event first, so FormActivate works on a window that is already
  // active.
  const bool handled = QDialog::event(e);
  if (e->type() == QEvent::WindowActivate) FormActivate();
  return handled;
}

void TFoEditAuftrag::showEvent(QShowEvent* e) {
  QDialog::showEvent(e);
  // Subtracting half the dialog's size turns the centre of the free screen area into the top left
  // corner. With an area of 1920 by 1040 at the origin and a dialog of 620 by 900 this is (959,
  // 519) minus (309, 449), or (650, 70).
  if (const QScreen* s = screen()) move(s->availableGeometry().center() - rect().center());
}

// This and the two lookups below map a quantity to its controls. A new Quantity value needs a case
// in all three, or it falls through to the time controls.
DbCheckBox* TFoEditAuftrag::BoxOf(Quantity q) const {
  switch (q) {
    case Quantity::Zeit: return EditRegelungZeit;
    case Quantity::Strom: return EditRegelungstrom;
    case Quantity::Spannung: return Editregelungspannung;
  }
  return EditRegelungZeit;
}

DbComboBox* TFoEditAuftrag::UnitListOf(Quantity q) const {
  switch (q) {
    case Quantity::Zeit: return EditRegelungZeitEinheitT;
    case Quantity::Strom: return EditRegelungStromEinheitT;
    case Quantity::Spannung: return EditRegelungSpannungEinheitT;
  }
  return EditRegelungZeitEinheitT;
}

DbDoubleSpinBox* TFoEditAuftrag::DefaultEditOf(Quantity q) const {
  switch (q) {
    case Quantity::Zeit: return EditDefaultwertZeit;
    case Quantity::Strom: return EditDefaultwertStrom;
    case Quantity::Spannung: return EditDefaultwertSpannung;
  }
  return EditDefaultwertZeit;
}

}  // namespace station
