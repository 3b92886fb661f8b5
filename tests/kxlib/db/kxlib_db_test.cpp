// The dataset routines over TMemDataSet: field defaults through the settings
// file, record copies between and within datasets, and the edit-form loop
// driven by a scripted fake form.
#include "kxlib/db/kxlib_db.h"

#include <gtest/gtest.h>

#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "dataset/mem_dataset.h"
#include "kxlib/settings/ini_file.h"
#include "kxlib/settings/program_vars.h"
#include "rtl/datetime.h"
#include "rtl/rtl_state.h"
#include "kxlib/support/settings_fixture.h"

namespace {

using ds::TFieldType;
using rtl::Variant;

// Describes one field for OpenWith. Size only matters for types that have one; a required field
// makes Post fail while it is null, which several tests use to provoke an error.
struct Spec {
  std::string name;
  TFieldType type;
  int size = 0;
  bool calculated = false;
  bool required = false;
};

// Opens d with the fields of specs in order; a calculated spec makes all
// fields persistent, since such a field has no definition.
void OpenWith(ds::TMemDataSet& d, const std::vector<Spec>& specs) {
  bool persistent = false;
  for (const Spec& s : specs) {
    // Stored fields always get a definition, even when persistent fields are built below as well;
    // only the calculated ones go without.
    if (s.calculated)
      persistent = true;
    else
      d.FieldDefs().Add(s.name, s.type, s.size, s.required);
  }
  if (persistent) {
    // Every field is created here, not just the calculated ones, and in the order of specs,
    // because AddRow addresses fields by position. The dataset takes ownership of each field.
    for (const Spec& s : specs) {
      auto field = std::make_unique<ds::TField>(nullptr, s.type, s.size);
      field->SetFieldName(s.name);
      field->Required = s.required;
      if (s.calculated) field->FieldKind = ds::fkCalculated;
      d.AddOwnedField(std::move(field));
    }
  }
  d.Open();
}

// Appends and posts one record with values by field position (Null: left null).
void AddRow(ds::TDataSet& d, const std::vector<Variant>& values) {
  d.Append();
  // The list may be shorter than the field list: fields past its end are left alone, which is how
  // rows skip a trailing calculated field. It must not be longer, since the index goes straight
  // into Fields().
  for (std::size_t i = 0; i < values.size(); ++i)
    if (!values[i].IsNull()) d.Fields()[static_cast<int>(i)].SetAsVariant(values[i]);
  d.Post();
}

// Collects the display text of one field over all records, in dataset order. Tests use it after
// Post or Cancel to compare the whole stored content at once.
std::vector<std::string> Column(ds::TDataSet& d, const char* name) {
  std::vector<std::string> texts;
  ds::ForEachRecord(d, [&](ds::TDataSet& row) { texts.push_back(row.FieldByName(name).Text()); });
  return texts;
}

class DbDefaults : public kxtest::SettingsTest {
 protected:
  // Opens the settings file anew on each call, so the answer reflects what has reached the disk at
  // that moment. nullopt means the key is missing, which differs from a key with an empty value.
  std::optional<std::string> Stored(const char* section, const std::string& key) const {
    return kx::IniFile(IniPath()).Find(section, key);
  }
};

TEST_F(DbDefaults, StoreThenLoadRestoresTheLoadedKindsOnly) {
  // Stored and restored are separate because the two directions cover different field types: a
  // currency value is written as "12.5" but not loaded again, while a boolean is not even written.
  struct Case {
    Spec spec;
    Variant value;
    std::optional<std::string> stored;  // nullopt: no key written
    bool restored;
  };
  const rtl::TDateTime day = rtl::EncodeDate(2026, 12, 17);
  const rtl::TDateTime time = rtl::EncodeTime(8, 15, 30, 0);
  const std::vector<Case> cases = {
      {{"Name", ds::ftString, 20}, Variant("Z\xFC" "nder 7"), "Z\xFC" "nder 7", true},
      {{"Anzahl", ds::ftInteger}, Variant(42), "42", true},
      {{"Klein", ds::ftSmallint}, Variant(-5), "-5", true},
      {{"Wort", ds::ftWord}, Variant(65000), "65000", true},
      {{"Strom", ds::ftFloat}, Variant(2.5), "2.5", true},
      {{"Tag", ds::ftDate}, Variant::FromDateTime(day), "12/17/2026", true},
      {{"Zeit", ds::ftTime}, Variant::FromDateTime(time), "08:15:30", true},
      {{"Zeitpunkt", ds::ftDateTime}, Variant::FromDateTime(day + time), "12/17/2026 08:15:30", true},
      {{"Bemerkung", ds::ftMemo}, Variant("eine Zeile"), "eine Zeile", true},
      {{"Aktiv", ds::ftBoolean}, Variant(true), std::nullopt, false},
      {{"Preis", ds::ftCurrency}, Variant(12.5), "12.5", false},
      {{"Betrag", ds::ftBCD}, Variant(3.25), "3.25", false},
      {{"Gross", ds::ftLargeint}, Variant(std::int64_t{1} << 40), std::nullopt, false},
  };
  ds::TMemDataSet d;
  std::vector<Spec> specs;
  for (const Case& c : cases) specs.push_back(c.spec);
  OpenWith(d, specs);

  d.Append();
  for (const Case& c : cases) d.FieldByName(c.spec.name).SetAsVariant(c.value);
  // The texts are taken before the record is posted and a new one begun; they are what the loaded
  // fields must show again.
  std::vector<std::string> texts;
  for (const Case& c : cases) texts.push_back(d.FieldByName(c.spec.name).Text());
  kx::setdefaults(d, "Vorgaben");
  d.Post();

  // A fresh record has null fields, so a value found after loading can only come from the settings
  // file, and a type that is not loaded shows up as null. The section is given in another case
  // here than when storing; both calls reach VORGABEN.
  d.Append();
  kx::Getdefaults(d, "vorgaben");
  for (std::size_t i = 0; i < cases.size(); ++i) {
    const Case& c = cases[i];
    EXPECT_EQ(Stored("VORGABEN", c.spec.name), c.stored) << c.spec.name;
    const ds::TField& f = d.FieldByName(c.spec.name);
    if (c.restored)
      EXPECT_EQ(f.Text(), texts[i]) << c.spec.name;
    else
      EXPECT_TRUE(f.IsNull()) << c.spec.name;
  }
}

// Null does not survive the round trip for integers: it is written as "0" and comes back as a real
// zero. A null text field is written as an empty value instead, so its key exists too.
TEST_F(DbDefaults, NullIntegerIsStoredAsZeroAndLoadsAsZero) {
  ds::TMemDataSet d;
  OpenWith(d, {{"Anzahl", ds::ftInteger}, {"Klein", ds::ftSmallint}, {"Name", ds::ftString, 10}});
  d.Append();
  kx::setdefaults(d, "Vorgaben");
  EXPECT_EQ(Stored("VORGABEN", "Anzahl"), "0");
  EXPECT_EQ(Stored("VORGABEN", "Klein"), "0");
  EXPECT_EQ(Stored("VORGABEN", "Name"), "");

  kx::Getdefaults(d, "Vorgaben");
  EXPECT_FALSE(d.FieldByName("Anzahl").IsNull());
  EXPECT_EQ(d.FieldByName("Anzahl").AsInteger(), 0);
}

// Loading also writes. For a key that the file lacks, the default goes into the field, into the
// file and into the program variables, so a later run finds the key present.
TEST_F(DbDefaults, MissingKeysAreWrittenBackAndPublished) {
  ds::TMemDataSet d;
  OpenWith(d, {{"Name", ds::ftString, 10}, {"Anzahl", ds::ftInteger}, {"Strom", ds::ftFloat}});
  d.Append();
  d.FieldByName("Name").SetAsString("vorher");
  kx::Getdefaults(d, "Vorgaben");

  // A text field's current text is its default; numbers default to 0.
  EXPECT_EQ(d.FieldByName("Name").Text(), "vorher");
  EXPECT_EQ(d.FieldByName("Anzahl").AsInteger(), 0);
  EXPECT_EQ(d.FieldByName("Strom").AsFloat(), 0.0);
  EXPECT_EQ(Stored("VORGABEN", "Name"), "vorher");
  EXPECT_EQ(Stored("VORGABEN", "Anzahl"), "0");
  EXPECT_EQ(Stored("VORGABEN", "Strom"), "0");
  // The published name is the section in upper case, a dot and the field name.
  Variant published;
  ASSERT_TRUE(kx::WertVon("VORGABEN.Name", published));
  EXPECT_EQ(published.AsString(), "vorher");
}

// Numbers are written with the current decimal separator, not a fixed one: 2.75 becomes "2,75"
// under a comma. Reading it back works because the same separator is still set.
TEST_F(DbDefaults, FloatWithDecimalCommaRoundTrips) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  ds::TMemDataSet d;
  OpenWith(d, {{"Strom", ds::ftFloat}});
  d.Append();
  d.FieldByName("Strom").SetAsFloat(2.75);
  kx::setdefaults(d, "Vorgaben");
  // Drops the record holding 2.75, so the value checked at the end must have been read from the
  // file.
  d.Cancel();
  EXPECT_EQ(Stored("VORGABEN", "Strom"), "2,75");
  d.Append();
  kx::Getdefaults(d, "Vorgaben");
  EXPECT_EQ(d.FieldByName("Strom").AsFloat(), 2.75);
}

TEST_F(DbDefaults, LoadErrorsReachTheCaller) {
  ds::TMemDataSet d;
  OpenWith(d, {{"Tag", ds::ftDate}, {"Anzahl", ds::ftInteger}});
  AddRow(d, {Variant::FromDateTime(rtl::EncodeDate(2026, 1, 2)), Variant(3)});

  // The text cannot be read as a date, and the dataset is in edit mode, so the only possible
  // failure is the conversion. The field must keep its earlier date.
  SetIni("[VORGABEN]\r\nTag=kein Datum\r\nAnzahl=7\r\n\r\n");
  d.Edit();
  EXPECT_THROW(kx::Getdefaults(d, "Vorgaben"), rtl::EConvertError);
  EXPECT_EQ(d.FieldByName("Tag").Text(), "01/02/2026");
  d.Cancel();

  // Now the date is valid but the dataset is only browsing, so the failure comes from assigning
  // the field. Getdefaults does not switch to edit mode itself; the caller has to do that first.
  SetIni("[VORGABEN]\r\nTag=03/04/2026\r\n\r\n");
  try {
    kx::Getdefaults(d, "Vorgaben");  // not in edit mode
    ADD_FAILURE() << "no error";
  } catch (const ds::EDatabaseError& e) {
    // The message is compared as well, since EDatabaseError alone would also match other dataset
    // failures.
    EXPECT_EQ(e.Message(), ds::msg::SNotEditing);
  }
  EXPECT_EQ(d.State(), ds::dsBrowse);
  EXPECT_EQ(d.FieldByName("Tag").Text(), "01/02/2026");
}

// A value containing CR, LF or NUL is skipped and the old entry stays. Written as is, the second
// value would put a new [ANDERE] header and an X=2 line into the file. Skipping one field must not
// stop the others: Zahl still changes from 1 to 5.
TEST_F(DbDefaults, ValuesThatWouldBreakTheFileAreNotWritten) {
  struct Case {
    Spec spec;
    std::string value;
  };
  const std::vector<Case> cases = {
      {{"K", ds::ftMemo}, "Zeile 1\r\nZeile 2"},
      {{"K", ds::ftMemo}, "Zeile 1\n[ANDERE]\nX=2"},
      {{"K", ds::ftBlob}, std::string("a\0b", 3)},
      {{"K", ds::ftVarBytes, 8}, std::string("a\0b", 3)},
      {{"K", ds::ftString, 20}, "a\rb"},
  };
  const std::string before = "[VORGABEN]\r\nK=alt\r\nZahl=1\r\n\r\n[ANDERE]\r\nX=1\r\n\r\n";
  for (const Case& c : cases) {
    SetIni(before);
    ds::TMemDataSet d;
    OpenWith(d, {c.spec, {"Zahl", ds::ftInteger}});
    d.Append();
    d.FieldByName("K").SetAsString(c.value);
    d.FieldByName("Zahl").SetAsInteger(5);
    kx::setdefaults(d, "Vorgaben");

    const kx::IniFile after(IniPath());
    EXPECT_EQ(after.Find("VORGABEN", "K"), "alt") << c.spec.type;
    EXPECT_EQ(after.Find("VORGABEN", "Zahl"), "5") << c.spec.type;
    // An unchanged list of sections shows that no line of a value was taken for a header.
    EXPECT_EQ(after.SectionNames(), (std::vector<std::string>{"VORGABEN", "ANDERE"})) << c.spec.type;
    EXPECT_EQ(after.Find("ANDERE", "X"), "1") << c.spec.type;
  }
}

// The rule for unsafe values also holds when loading writes back a default. The field keeps its
// multi-line text and the file stays the same byte for byte; once the key exists, its value
// replaces the text as usual.
TEST_F(DbDefaults, MultiLineValueIsNotWrittenBackOnLoad) {
  ds::TMemDataSet d;
  OpenWith(d, {{"K", ds::ftMemo}});
  d.Append();
  const std::string memo = "Zeile 1\r\nZeile 2";
  d.FieldByName("K").SetAsString(memo);

  SetIni("[VORGABEN]\r\nZahl=1\r\n\r\n");
  kx::Getdefaults(d, "Vorgaben");
  EXPECT_EQ(d.FieldByName("K").AsString(), memo);
  EXPECT_EQ(ReadBytes(IniPath()), "[VORGABEN]\r\nZahl=1\r\n\r\n");

  SetIni("[VORGABEN]\r\nK=gespeichert\r\n\r\n");
  kx::Getdefaults(d, "Vorgaben");
  EXPECT_EQ(d.FieldByName("K").AsString(), "gespeichert");
}

class DbCopyRecord : public kxtest::SettingsTest {};

TEST_F(DbCopyRecord, CommonFieldsAreCopiedByNameTheRestIsLeftAlone) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 20},
                    {"Anzahl", ds::ftInteger},
                    {"Aktiv", ds::ftBoolean},
                    {"Code", ds::ftString, 10},
                    {"NurQuelle", ds::ftString, 10},
                    {"Doppelt", ds::ftInteger, 0, true}});
  // Gives 24 for the record below, while the target holds 5 in its ordinary field of the same
  // name. The 5 surviving at the end proves that the calculated field was not copied.
  source.OnCalcFields = [](ds::TDataSet& d) {
    d.FieldByName("Doppelt").SetAsInteger(d.FieldByName("Anzahl").AsInteger() * 2);
  };
  // Five values for six fields: the calculated one is last and is filled by the handler, not by
  // assignment.
  AddRow(source, {Variant("Z\xFC" "nder lang genug"), Variant(12), Variant(true), Variant("abc"),
                  Variant("q")});

  ds::TMemDataSet target;
  OpenWith(target, {{"NAME", ds::ftString, 6},     // other case, shorter: cut
                    {"anzahl", ds::ftString, 10},  // other type: as text
                    {"Aktiv", ds::ftInteger},      // text fails, assignment gives 1
                    {"Code", ds::ftInteger},       // both fail: keeps its value
                    {"NurZiel", ds::ftString, 10},
                    {"Doppelt", ds::ftInteger}});  // calculated in source: skipped
  // Every target value differs from what a copy would give, so each check can tell a copied field
  // from one left alone.
  AddRow(target, {Variant("alt"), Variant("0"), Variant(0), Variant(77), Variant("z"), Variant(5)});

  // Post without append overwrites the current record, so the count stays at 1. "Z\xFC" "nder lang
  // genug" is cut to the 6 characters the target field holds.
  kx::SatzVonNachKopieren(source, target, true, false);
  EXPECT_EQ(target.State(), ds::dsBrowse);
  EXPECT_EQ(target.RecordCount(), 1);
  EXPECT_EQ(target.FieldByName("NAME").Text(), "Z\xFC" "nder");
  EXPECT_EQ(target.FieldByName("anzahl").Text(), "12");
  EXPECT_EQ(target.FieldByName("Aktiv").AsInteger(), 1);
  EXPECT_EQ(target.FieldByName("Code").AsInteger(), 77);
  EXPECT_EQ(target.FieldByName("NurZiel").Text(), "z");
  EXPECT_EQ(target.FieldByName("Doppelt").AsInteger(), 5);
}

// Append chooses between a new record and the current one; post decides whether the change is
// stored or left pending for the caller. The resulting state tells the four combinations apart.
TEST_F(DbCopyRecord, PostAndAppendFlags) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 10}});
  AddRow(source, {Variant("neu")});

  struct Case {
    bool post, append;
    ds::TDataSetState state;
    std::vector<std::string> stored;  // after a Cancel of whatever is pending
  } const cases[] = {
      {true, true, ds::dsBrowse, {"a", "b", "neu"}},
      {true, false, ds::dsBrowse, {"a", "neu"}},  // the current record is "b"
      {false, true, ds::dsInsert, {"a", "b"}},
      {false, false, ds::dsEdit, {"a", "b"}},
  };
  for (const Case& c : cases) {
    ds::TMemDataSet target;
    OpenWith(target, {{"Name", ds::ftString, 10}});
    AddRow(target, {Variant("a")});
    AddRow(target, {Variant("b")});
    kx::SatzVonNachKopieren(source, target, c.post, c.append);
    EXPECT_EQ(target.State(), c.state) << c.post << c.append;
    EXPECT_EQ(target.FieldByName("Name").Text(), "neu");
    // Discards a change that was left pending, so the column read next holds only what the copy
    // itself posted. Where the copy did post, nothing is left to discard.
    target.Cancel();
    EXPECT_EQ(Column(target, "Name"), c.stored) << c.post << c.append;
  }
}

// With post and append both set, a source without fields could still have added an empty record.
// The count of 0 shows that it does not.
TEST_F(DbCopyRecord, SourceWithoutFieldsDoesNothing) {
  ds::TMemDataSet source;
  OpenWith(source, {});
  ds::TMemDataSet target;
  OpenWith(target, {{"Name", ds::ftString, 10}});
  kx::SatzVonNachKopieren(source, target, true, true);
  EXPECT_EQ(target.State(), ds::dsBrowse);
  EXPECT_EQ(target.RecordCount(), 0);
}

TEST_F(DbCopyRecord, ErrorsOfEnteringEditModeAndOfPostingReachTheCaller) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 10}});
  AddRow(source, {Variant("x")});

  ds::TMemDataSet readOnly;
  OpenWith(readOnly, {{"Name", ds::ftString, 10}});
  // Entering insert mode already fails here, so the dataset is still browsing afterwards.
  readOnly.ReadOnly = true;
  EXPECT_THROW(kx::SatzVonNachKopieren(source, readOnly, true, true), ds::EDatabaseError);
  EXPECT_EQ(readOnly.State(), ds::dsBrowse);

  ds::TMemDataSet required;
  // Pflicht has no counterpart in the source, so it stays null and Post fails. The half-finished
  // record remains in insert state, and the caller has to cancel or complete it.
  OpenWith(required, {{"Name", ds::ftString, 10}, {"Pflicht", ds::ftString, 10, false, true}});
  EXPECT_THROW(kx::SatzVonNachKopieren(source, required, true, true), ds::EDatabaseError);
  EXPECT_EQ(required.State(), ds::dsInsert);
}

// Same-type fields must not travel through text, which keeps 15 digits and
// whole seconds.
TEST_F(DbCopyRecord, SameTypeValuesSurviveExactly) {
  // The sum is 0.30000000000000004, which becomes 0.3 when written with 15 digits, so a copy made
  // through text would be noticed. The 123 milliseconds below do the same for the time fields.
  const double sum = 0.1 + 0.2;
  ASSERT_NE(sum, 0.3);  // 17 digits apart from its 15-digit text
  const rtl::TDateTime time = rtl::EncodeTime(13, 45, 7, 123);
  const rtl::TDateTime stamp = rtl::EncodeDate(2026, 12, 17) + time;
  const std::vector<Spec> specs = {{"Wert", ds::ftFloat},
                                   {"Zeit", ds::ftTime},
                                   {"Zeitpunkt", ds::ftDateTime},
                                   {"Gross", ds::ftLargeint},
                                   {"Bemerkung", ds::ftMemo}};
  ds::TMemDataSet source;
  OpenWith(source, specs);
  const std::string memo = "Zeile 1\r\nZeile 2";
  AddRow(source, {Variant(sum), Variant::FromDateTime(time), Variant::FromDateTime(stamp),
                  Variant(std::int64_t{1234567890123456789}), Variant(memo)});
  ds::TMemDataSet target;
  OpenWith(target, specs);

  kx::SatzVonNachKopieren(source, target, true, true);
  EXPECT_EQ(target.FieldByName("Wert").AsFloat(), sum);
  EXPECT_EQ(target.FieldByName("Zeit").AsDateTime(), source.FieldByName("Zeit").AsDateTime());
  EXPECT_EQ(target.FieldByName("Zeitpunkt").AsDateTime(), source.FieldByName("Zeitpunkt").AsDateTime());
  // This number is above 2 to the power of 53, so passing through a double would change its last
  // digits as well.
  EXPECT_EQ(target.FieldByName("Gross").AsLargeInt(), 1234567890123456789);
  EXPECT_EQ(target.FieldByName("Bemerkung").AsString(), memo);
}

class DbCopyAll : public kxtest::SettingsTest {};

// Unlike SatzVonNachKopieren, this routine swallows the error of a single record and goes on with
// the next. The browse state at the end shows that the failed insert of "b" did not stay pending.
TEST_F(DbCopyAll, AFailingRecordIsLeftOutAndTheRestArrive) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 10}, {"Pflicht", ds::ftString, 10}});
  AddRow(source, {Variant("a"), Variant("1")});
  AddRow(source, {Variant("b"), Variant::Null()});  // fails: Pflicht is required in target
  AddRow(source, {Variant("c"), Variant("3")});
  AddRow(source, {Variant("d"), Variant("4")});
  // The source is closed and the target below has only field definitions, so the routine has to
  // open both itself. The rows of the source outlast the closing.
  source.Close();

  ds::TMemDataSet target;
  target.FieldDefs().Add("Name", ds::ftString, 10);
  target.FieldDefs().Add("Pflicht", ds::ftString, 10, true);

  kx::AlleSaetzeVonNachKopieren(source, target);
  EXPECT_TRUE(source.Active());
  EXPECT_TRUE(target.Active());
  EXPECT_EQ(target.State(), ds::dsBrowse);
  EXPECT_EQ(Column(target, "Name"), (std::vector<std::string>{"a", "c", "d"}));
  EXPECT_FALSE(source.ControlsDisabled());
  EXPECT_FALSE(target.ControlsDisabled());
}

TEST_F(DbCopyAll, EveryRecordFailingIsNoError) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 10}});
  AddRow(source, {Variant("a")});
  AddRow(source, {Variant("b")});
  ds::TMemDataSet target;
  OpenWith(target, {{"Name", ds::ftString, 10}});
  target.ReadOnly = true;
  EXPECT_NO_THROW(kx::AlleSaetzeVonNachKopieren(source, target));
  EXPECT_EQ(target.RecordCount(), 0);
  // Being at the end shows that the loop went on past the first failure and tried the remaining
  // record too.
  EXPECT_TRUE(source.Eof());
}

TEST_F(DbCopyAll, ControlsAreEnabledAgainAfterAnError) {
  ds::TMemDataSet source;
  OpenWith(source, {{"Name", ds::ftString, 10}});
  AddRow(source, {Variant("a")});
  ds::TMemDataSet target;
  target.FieldDefs().Add("Name", ds::ftString, 10);
  // Makes opening the target fail. Such an error is not tied to one record and reaches the caller,
  // yet the controls of both datasets must be enabled again on that way out, or bound controls
  // would stay frozen.
  target.BeforeOpen = [](ds::TDataSet&) { throw ds::EDatabaseError("kann nicht"); };
  EXPECT_THROW(kx::AlleSaetzeVonNachKopieren(source, target), ds::EDatabaseError);
  EXPECT_FALSE(source.ControlsDisabled());
  EXPECT_FALSE(target.ControlsDisabled());
}

class DbCopyWithin : public kxtest::SettingsTest {};

// The copy becomes a new record in insert state, and the caller decides about Post or Cancel. The
// fields cover the kinds that a copy through text would damage: milliseconds, line breaks, and a
// blob with a NUL and a byte above 127.
TEST_F(DbCopyWithin, CopyIsAppendedUnpostedWithNullsAndMemo) {
  ds::TMemDataSet d;
  OpenWith(d, {{"Name", ds::ftString, 10},
               {"Anzahl", ds::ftInteger},
               {"Leer", ds::ftFloat},
               {"Zeit", ds::ftTime},
               {"Bemerkung", ds::ftMemo},
               {"Bild", ds::ftBlob},
               {"Breit", ds::ftWideString, 20}});
  const std::string memo = "Zeile 1\r\nZeile 2";
  const std::string blob("\x00\x01\xFF", 3);
  AddRow(d, {Variant("x"), Variant(7), Variant::Null(), Variant::FromDateTime(rtl::EncodeTime(1, 2, 3, 456)),
             Variant(memo), Variant(blob), Variant("Z\xFC" "nder")});
  AddRow(d, {Variant("y")});
  // AddRow leaves "y" as the current record; the copy is taken from the current one, so "x" has to
  // be selected first.
  d.First();

  EXPECT_TRUE(kx::DSSatzkopieren(d));
  EXPECT_EQ(d.State(), ds::dsInsert);
  // The pending copy does not count until it is posted.
  EXPECT_EQ(d.RecordCount(), 2);
  EXPECT_EQ(d.FieldByName("Name").Text(), "x");
  EXPECT_EQ(d.FieldByName("Anzahl").AsInteger(), 7);
  EXPECT_TRUE(d.FieldByName("Leer").IsNull());
  EXPECT_EQ(d.FieldByName("Zeit").AsDateTime(), rtl::EncodeTime(1, 2, 3, 456));
  EXPECT_EQ(d.FieldByName("Bemerkung").AsString(), memo);
  EXPECT_EQ(d.FieldByName("Bild").AsString(), blob);
  EXPECT_EQ(d.FieldByName("Breit").AsString(), "Z\xFC" "nder");

  // The first copy is cancelled and must leave no trace; the second is posted and lands after "y",
  // not next to its original.
  d.Cancel();
  EXPECT_EQ(Column(d, "Name"), (std::vector<std::string>{"x", "y"}));
  d.First();
  EXPECT_TRUE(kx::DSSatzkopieren(d));
  d.Post();
  EXPECT_EQ(Column(d, "Name"), (std::vector<std::string>{"x", "y", "x"}));
  // Moves to the posted copy to check that the memo was stored with it, not just held in the edit
  // buffer.
  d.Last();
  EXPECT_EQ(d.FieldByName("Bemerkung").AsString(), memo);
}

// Null must stay null and not turn into an empty string, which would look the same when read as
// text.
TEST_F(DbCopyWithin, NullRecordCopiesAsNull) {
  ds::TMemDataSet d;
  OpenWith(d, {{"Name", ds::ftString, 10}, {"Bemerkung", ds::ftMemo}});
  AddRow(d, {Variant::Null(), Variant::Null()});
  EXPECT_TRUE(kx::DSSatzkopieren(d));
  EXPECT_TRUE(d.FieldByName("Name").IsNull());
  EXPECT_TRUE(d.FieldByName("Bemerkung").IsNull());
}

// Edit form and caller that log what they are asked to do; the edit form
// answers with the scripted modal results in turn (mrNone when used up).
class ScriptedForm : public kx::DbForm {
 public:
  // The log is held by reference and must outlive the form. Two forms given the same log record
  // their calls in one common order, which the test of hiding the caller relies on.
  ScriptedForm(std::string name, std::vector<std::string>& log, std::vector<int> results = {})
      : name_(std::move(name)), log_(log), results_(std::move(results)) {}
  int ShowModal() override {
    log_.push_back(name_ + ".ShowModal");
    // The call is logged before this check, so one showing too many is still visible in the log.
    // mrNone ends the edit loop, so a script that is too short fails the test and does not hang
    // it.
    if (next_ >= results_.size()) return kx::mrNone;
    return results_[next_++];
  }
  void Show() override { log_.push_back(name_ + ".Show"); }
  void Hide() override { log_.push_back(name_ + ".Hide"); }

 private:
  std::string name_;
  std::vector<std::string>& log_;
  std::vector<int> results_;
  std::size_t next_ = 0;
};

// Holds one stored record, "alt", and a dataset whose posts can be made to fail a set number of
// times.
class DbEditRecord : public kxtest::SettingsTest {
 protected:
  void SetUp() override {
    SettingsTest::SetUp();
    OpenWith(d, {{"Name", ds::ftString, 10}});
    AddRow(d, {Variant("alt")});
    // With postFailures at 1, the first Post raises and the next succeeds. Throwing before the
    // post keeps the record pending, so the form can be shown again with the user's input intact.
    d.BeforePost = [this](ds::TDataSet&) {
      if (postFailures > 0) {
        --postFailures;
        throw ds::EDatabaseError("Schreibfehler");
      }
    };
  }
  ds::TMemDataSet d;
  int postFailures = 0;
};

TEST_F(DbEditRecord, LoopsWhilePostingFailsAndEndsOnTheAnswer) {
  struct Case {
    const char* what;
    std::vector<int> results;
    int postFailures;
    bool want;
    // How often the form appears: once for each failed post plus the showing that ends the loop.
    // Two failed posts and a Cancel give 3.
    int shown;
    std::vector<std::string> stored;
  } const cases[] = {
      {"OK posts", {kx::mrOk}, 0, true, 1, {"alt", "neu"}},
      {"failing post, then OK posts", {kx::mrOk, kx::mrOk}, 1, true, 2, {"alt", "neu"}},
      {"failing posts, then Cancel", {kx::mrOk, kx::mrOk, kx::mrCancel}, 99, false, 3, {"alt"}},
      {"Cancel", {kx::mrCancel}, 0, false, 1, {"alt"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    ScriptedForm form("edit", log, c.results);
    // Also clears what an earlier case left over: the case with 99 uses up only two.
    postFailures = c.postFailures;
    d.Append();
    d.FieldByName("Name").SetAsString("neu");
    EXPECT_EQ(kx::SatzEditieren(form, d, nullptr, false), c.want) << c.what;
    // No caller is passed, so the log holds nothing but ShowModal calls and its size is the number
    // of showings.
    EXPECT_EQ(log.size(), static_cast<std::size_t>(c.shown)) << c.what;
    EXPECT_EQ(d.State(), ds::dsBrowse) << c.what;
    EXPECT_EQ(Column(d, "Name"), c.stored) << c.what;
    // Back to the one record for the next case.
    while (d.RecordCount() > 1) {
      // "alt" comes first, so deleting from the end leaves exactly that record.
      d.Last();
      d.Delete();
    }
  }
}

// Only OK and Cancel settle the record. Any other result returns false and leaves the edit open
// with its changes, so the caller has to finish it, as the loop does with its own Cancel.
TEST_F(DbEditRecord, OtherResultsLeaveTheRecordPending) {
  for (int result : {kx::mrNone, 3}) {
    std::vector<std::string> log;
    ScriptedForm form("edit", log, {result});
    d.Edit();
    d.FieldByName("Name").SetAsString("neu");
    EXPECT_FALSE(kx::SatzEditieren(form, d, nullptr, false));
    EXPECT_EQ(d.State(), ds::dsEdit) << result;
    d.Cancel();
  }
  // Cancel while browsing has nothing to cancel.
  std::vector<std::string> log;
  ScriptedForm form("edit", log, {kx::mrCancel});
  EXPECT_FALSE(kx::SatzEditieren(form, d, nullptr, false));
  EXPECT_EQ(d.State(), ds::dsBrowse);
}

TEST_F(DbEditRecord, CallerIsHiddenAroundEveryShowing) {
  std::vector<std::string> log;
  ScriptedForm form("edit", log, {kx::mrOk, kx::mrOk});
  ScriptedForm caller("caller", log);
  // The first OK fails to post, which forces a second round. The expected log shows the caller
  // coming back between the two rounds, not only at the end.
  postFailures = 1;
  d.Edit();
  EXPECT_TRUE(kx::SatzEditieren(form, d, &caller, true));
  EXPECT_EQ(log, (std::vector<std::string>{"caller.Hide", "edit.ShowModal", "caller.Show", "caller.Hide",
                                           "edit.ShowModal", "caller.Show"}));

  // Hiding needs both a caller and the flag: a caller with false stays visible, and true with no
  // caller must not touch the null pointer. The form holds two answers, one for each call.
  log.clear();
  ScriptedForm again("edit", log, {kx::mrOk, kx::mrOk});
  d.Edit();
  EXPECT_TRUE(kx::SatzEditieren(again, d, &caller, false));
  // The call before has already posted, so the dataset is browsing here; OK with nothing to post
  // still counts as success.
  EXPECT_TRUE(kx::SatzEditieren(again, d, nullptr, true));
  EXPECT_EQ(log, (std::vector<std::string>{"edit.ShowModal", "edit.ShowModal"}));
}

}  // namespace
