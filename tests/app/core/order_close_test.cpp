// Closing the order editor: the checks of a close with OK in their order,
// a failed post that keeps the typed order, and Abgeschlossen recomputed
// for the editor's own order only.
#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "app/core/order_close.h"
#include "app/core/order_defaults.h"
#include "app/core/station_fixture.h"

namespace {

class OrderClose : public apptest::StationTest {
 protected:
  // A new order with the defaults, in insert mode.
  ds::TDataSet& NewOrder(station::Tkxdm& m) {
    m.Auftraege.Append();
    // The defaults are written into the row being inserted, so Append has to come first.
    station::NeuerAuftragVorbelegen(m.Auftraege);
    return m.Auftraege;
  }
  // A new order that passes every check.
  ds::TDataSet& ValidOrder(station::Tkxdm& m) {
    // The defaults alone do not pass: they leave the temperature blank and the step too small. The
    // suffix is not set here because the defaults already supply "1", so the key becomes 4711/1.
    ds::TDataSet& a = NewOrder(m);
    a.FieldByName("Auftragsnr").SetAsString("4711");
    a.FieldByName("Temperatur").SetAsString("20");
    // This lies just on the accepted side of the limit; the case "small step" shows 0.00009 being
    // refused.
    a.FieldByName("Schrittweite").SetAsFloat(0.0001);
    return a;
  }
  // The recorded boxes are not cleared between cases, so only the newest one is looked at.
  std::string LastLine() const { return ui->lines.empty() ? std::string() : ui->lines.back(); }
};

struct CloseCheckCase {
  const char* Name;
  // Applied to an order that passes every check, so that a refusal comes from this change alone.
  std::function<void(ds::TDataSet&)> Change;
  const char* Message;  // nullptr: every check passes
  const char* Focus;
};

TEST_F(OrderClose, ChecksRunInOrderAndTheFirstFailureRefuses) {
  const auto set = [](const char* field, const char* text) {
    // The copies are needed: field and text are parameters of the outer lambda and are gone when
    // the case runs. What they point to are string literals, which stay valid.
    return [=](ds::TDataSet& a) { a.FieldByName(field).SetAsString(text); };
  };
  const std::vector<CloseCheckCase> cases = {
      {"valid", [](ds::TDataSet&) {}, nullptr, nullptr},
      {"blank temperature", set("Temperatur", "  "), "Bitte eine Temperatur eingeben.", "EditTemperatur"},
      {"capacitor without capacity",
       [](ds::TDataSet& a) {
         a.FieldByName("RegelungKondensator").SetAsInteger(1);
         a.FieldByName("Kapazitaet").Clear();
       },
       "Bitte eine Kapazitaet eingeben.", "EditKapazitaet"},
      {"capacitor hidden with current regulation",
       [](ds::TDataSet& a) {
         a.FieldByName("RegelungKondensator").SetAsInteger(1);
         a.FieldByName("Kapazitaet").Clear();
         // The capacity is missing just as in the refused case before it. Moving the regulation
         // from voltage to current is what makes the check fall away.
         a.FieldByName("RegelungSpannung").SetAsInteger(0);
         a.FieldByName("RegelungStrom").SetAsInteger(1);
       },
       nullptr, nullptr},
      {"capacitor with capacity",
       [](ds::TDataSet& a) {
         a.FieldByName("RegelungKondensator").SetAsInteger(1);
         a.FieldByName("Kapazitaet").SetAsFloat(0.5);
       },
       nullptr, nullptr},
      {"small step", [](ds::TDataSet& a) { a.FieldByName("Schrittweite").SetAsFloat(0.00009); },
       "Bitte \xFC" "berpr\xFC" "fen Sie die Einstellung f\xFCr die Schrittweite.", "editschrittweite"},
      {"no step", [](ds::TDataSet& a) { a.FieldByName("Schrittweite").Clear(); },
       "Bitte \xFC" "berpr\xFC" "fen Sie die Einstellung f\xFCr die Schrittweite.", "editschrittweite"},
      {"blank suffix", set("AuftragSuffix", " "), "Bitte einen Auftrags-Suffix eingeben.", "Editauftragsuffix"},
      {"no order number", set("Auftragsnr", ""), "Bitte eine Auftragsbezeichnung eingeben.", "EditAuftragsnr"},
      {"all blank: temperature first",
       [](ds::TDataSet& a) {
         // Four checks would fail here, yet only the message for the temperature may appear, which
         // fixes that check as the first.
         a.FieldByName("Auftragsnr").SetAsString("");
         a.FieldByName("AuftragSuffix").SetAsString("");
         a.FieldByName("Temperatur").SetAsString("");
         a.FieldByName("Schrittweite").SetAsFloat(0);
       },
       "Bitte eine Temperatur eingeben.", "EditTemperatur"},
  };
  MakeBoth();
  station::Tkxdm& m = Start();
  for (const CloseCheckCase& c : cases) {
    // Each case gets its own insert and ends it with Cancel, so nothing is stored and all of them
    // can use the key 4711/1.
    ds::TDataSet& a = ValidOrder(m);
    c.Change(a);
    const std::optional<station::CloseCheck> failed = station::PruefeAuftrag(a);
    // For a passing order only PruefeAuftrag is asked. AuftragCloseQuery would post it, and the
    // next case would then run into the duplicate key.
    if (c.Message == nullptr) {
      EXPECT_FALSE(failed) << c.Name;
    } else {
      ASSERT_TRUE(failed) << c.Name;
      EXPECT_EQ(std::string(failed->Message), c.Message) << c.Name;
      EXPECT_EQ(std::string(failed->Focus), c.Focus) << c.Name;
      const station::CloseQueryResult r = station::AuftragCloseQuery(a);
      EXPECT_FALSE(r.CanClose) << c.Name;
      EXPECT_EQ(r.Focus, c.Focus) << c.Name;
      EXPECT_EQ(LastLine(), std::string("notice: ") + c.Message) << c.Name;
      // A refused close must leave the insert pending, so that the typed values survive and the
      // operator can go on editing.
      EXPECT_EQ(a.State(), ds::dsInsert) << c.Name;
    }
    a.Cancel();
  }
}

// The refusals are cleared one by one: first the temperature, then the step, and only then does
// the close post the order.
TEST_F(OrderClose, DefaultOrderNeedsATemperatureAndAStep) {
  MakeBoth();
  station::Tkxdm& m = Start();
  ds::TDataSet& a = NewOrder(m);
  a.FieldByName("Auftragsnr").SetAsString("4711");
  EXPECT_FALSE(station::AuftragCloseQuery(a).CanClose);
  EXPECT_EQ(LastLine(), "notice: Bitte eine Temperatur eingeben.");
  a.FieldByName("Temperatur").SetAsString("-40");
  EXPECT_EQ(station::AuftragCloseQuery(a).Focus, "editschrittweite");
  a.FieldByName("Schrittweite").SetAsFloat(0.5);
  const station::CloseQueryResult r = station::AuftragCloseQuery(a);
  EXPECT_TRUE(r.CanClose);
  EXPECT_EQ(a.State(), ds::dsBrowse);
  // The posted key is handed back so that the caller can pass it to AuftragEditorSchliessen. The
  // suffix "1" comes from the defaults.
  EXPECT_EQ(r.Posted, (station::OrderKey{"4711", "1"}));
}

TEST_F(OrderClose, DuplicateKeyKeepsTheTypedOrderInInsertMode) {
  MakeBoth();
  station::Tkxdm& m = Start();
  AddOrder(m, "A", "1");
  ds::TDataSet& a = ValidOrder(m);
  a.FieldByName("Auftragsnr").SetAsString("a");  // the key index ignores case
  a.FieldByName("Object").SetAsString("typed");
  // Taken before the close to prove that the failed post shows exactly one box.
  const std::size_t before = ui->lines.size();
  const station::CloseQueryResult r = station::AuftragCloseQuery(a);
  EXPECT_FALSE(r.CanClose);
  EXPECT_EQ(r.Focus, "EditAuftragsnr");
  ASSERT_EQ(ui->lines.size(), before + 1);
  // The message names the key as it was typed, a/1, not the stored A/1 it collides with.
  EXPECT_EQ(LastLine(), "notice: Ein Auftrag a/1 existiert bereits.");
  EXPECT_EQ(a.State(), ds::dsInsert);
  EXPECT_EQ(a.FieldByName("Object").AsString(), "typed");
  // Closing the editor drops the pending insert, so only the order A/1 remains. With no key given
  // there is no order to recompute.
  station::AuftragEditorSchliessen(a, m.Messwerte, std::nullopt);
  EXPECT_EQ(a.State(), ds::dsBrowse);
  EXPECT_EQ(a.RecordCount(), 1);
}

struct CompletionCase {
  int Specimens;
  int Shots;
  // Empty means that the order is added without a value for Abgeschlossen.
  std::optional<int> Before;
  int After;
};

TEST_F(OrderClose, CompletionFollowsTheShotsOfTheEditorsOwnOrder) {
  // An order is complete once it has at least as many shots as specimens: 20 of 20 gives 1, 12 of
  // 20 gives 0 even over a stored 1, 6 of 5 still gives 1, and no shots of 3 gives 0.
  const std::vector<CompletionCase> cases = {
      {20, 20, std::nullopt, 1}, {20, 12, 1, 0}, {20, 12, std::nullopt, 0}, {5, 6, 0, 1}, {3, 0, 0, 0},
  };
  MakeBoth();
  station::Tkxdm& m = Start();
  int n = 0;
  for (const CompletionCase& c : cases) {
    // The cases share one database and their orders stay in it, so each needs a key of its own.
    const std::string nr = "Order" + std::to_string(++n);
    std::vector<std::pair<std::string, rtl::Variant>> fields = {{"AnzahlPrueflinge", rtl::Variant(c.Specimens)}};
    if (c.Before) fields.emplace_back("Abgeschlossen", rtl::Variant(*c.Before));
    AddOrder(m, nr, "1", fields);
    for (int s = 1; s <= c.Shots; ++s) AddShot(m, s, 1.0, 1, 1);
    ASSERT_TRUE(GotoOrder(m, nr, "1"));
    // The key is taken while the record is still the current one; the close compares against it to
    // decide whether to recompute.
    const std::optional<station::OrderKey> own = station::EditedOrderKey(m.Auftraege);
    m.Auftraege.Edit();
    // An edit left pending by the operator. The close has to discard it before it stores
    // Abgeschlossen, or this text would be saved along with the flag.
    m.Auftraege.FieldByName("Object").SetAsString("dropped");
    station::AuftragEditorSchliessen(m.Auftraege, m.Messwerte, own);
    EXPECT_EQ(m.Auftraege.State(), ds::dsBrowse) << nr;
    ASSERT_TRUE(GotoOrder(m, nr, "1"));
    EXPECT_EQ(m.Auftraege.FieldByName("Abgeschlossen").AsInteger(), c.After) << nr;
    // A 0 has to be really stored. The case with 12 of 20 shots and no earlier value would
    // otherwise leave the field undecided.
    EXPECT_FALSE(m.Auftraege.FieldByName("Abgeschlossen").IsNull()) << nr;
    EXPECT_EQ(m.Auftraege.FieldByName("Object").AsString(), "") << nr;
  }
}

TEST_F(OrderClose, OnlyTheEditorsOwnPostedOrderIsRecomputed) {
  MakeBoth();
  station::Tkxdm& m = Start();
  // The stored 1 contradicts the shots, as there are none for 20 specimens. Any recomputation
  // would turn it into 0, so a 1 that stays proves the order was left alone.
  AddOrder(m, "Other", "1", {{"AnzahlPrueflinge", rtl::Variant(20)}, {"Abgeschlossen", rtl::Variant(1)}});
  // A cancelled new order: the record that becomes current is not the editor's.
  ds::TDataSet& a = ValidOrder(m);
  // An order still being inserted has no key to remember, so the later close finds nothing to
  // recompute.
  const std::optional<station::OrderKey> own = station::EditedOrderKey(a);
  EXPECT_FALSE(own);
  station::AuftragEditorSchliessen(a, m.Messwerte, own);
  ASSERT_TRUE(GotoOrder(m, "Other", "1"));
  EXPECT_EQ(a.FieldByName("Abgeschlossen").AsInteger(), 1);
  // Another order's key remembered: nothing recomputed either.
  station::AuftragEditorSchliessen(a, m.Messwerte, station::OrderKey{"Else", "1"});
  EXPECT_EQ(a.FieldByName("Abgeschlossen").AsInteger(), 1);
  // A new order posted by the close with OK is the editor's own.
  ValidOrder(m);
  // EditedOrderKey gave nothing for a new order, so the key comes from the result of the
  // successful close instead.
  const station::CloseQueryResult r = station::AuftragCloseQuery(a);
  ASSERT_TRUE(r.CanClose);
  station::AuftragEditorSchliessen(a, m.Messwerte, r.Posted);
  EXPECT_EQ(a.FieldByName("Auftragsnr").AsString(), "4711");
  // The new order has no shots yet, so the recomputation stores 0 and not null.
  EXPECT_EQ(a.FieldByName("Abgeschlossen").AsInteger(), 0);
  EXPECT_FALSE(a.FieldByName("Abgeschlossen").IsNull());
  ASSERT_TRUE(GotoOrder(m, "Other", "1"));
  EXPECT_EQ(a.FieldByName("Abgeschlossen").AsInteger(), 1);
}

}  // namespace
