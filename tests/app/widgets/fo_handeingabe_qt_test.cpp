// The manual measuring dialog: which stimulus entry the order's regulation
// enables and where "Auto" stands (one table), typing in the program's
// separator with no other characters and at most three decimals, the keys
// F3, End and Esc sent to an entry (which would take End itself without
// the dialog's event filter), an emptied entry keeping the dialog open, and
// a screenshot.
#include <QCheckBox>
#include <QDir>
#include <QLabel>
#include <QPushButton>
#include <QTest>
#include <functional>
#include <string>
#include <vector>

#include "app/widgets/decimal_edit_qt.h"
#include "app/widgets/fo_handeingabe_qt.h"
#include "kxlib/support/qt_fixture_qt_test.h"
#include "rtl/rtl_state.h"

namespace {

using station::TFoHandeingabe;
using station::device::MeasuringOrder;

// The micro sign is written as its single Latin-1 byte, the one-byte text the program's strings
// use. The hex escape ends at the "s", which is not a hex digit.
const station::MeasuringUnits kHandeingabeUnits{"mA", "V", "\xB5s"};

// Fixture for the dialog. Run() opens it modally and hands it to the test's steps; what it
// delivers lands in result and its messages in ui->lines. Both live as long as the fixture, so a
// test that runs the dialog several times clears the lines itself.
class HandeingabeQt : public kxtest::SettingsTest {
 protected:
  // An order with the shot's stimulus and the given regulation.
  static MeasuringOrder Order(int zeit, int strom, int spannung, int widerstand = 1) {
    MeasuringOrder o;
    o.Zuendstrom = 250;
    o.Zuendspannung = 12.5;
    o.Impulsdauer = 2000;
    o.RegelungZeit = zeit;
    o.RegelungStrom = strom;
    o.RegelungSpannung = spannung;
    o.Widerstanderfassen = widerstand;
    return o;
  }

  // Runs the dialog; steps act on it once shown, and a dialog still open
  // after them is closed so a failing step cannot hang the test.
  bool Run(const MeasuringOrder& order, const std::function<void(TFoHandeingabe&)>& steps) {
    // Registered first, since HandeingabeAusfuehren does not return until the dialog is closed.
    // The cast keeps the steps away from any other dialog, which is merely rejected.
    kxtest::OnModal([steps](QDialog* d) {
      if (auto* dialog = qobject_cast<TFoHandeingabe*>(d)) steps(*dialog);
      if (d->isVisible()) d->done(QDialog::Rejected);
    });
    return station::HandeingabeAusfuehren(order, kHandeingabeUnits, result);
  }

  // Replaces an entry's text by typing.
  static void Type(station::DecimalEdit* edit, const char* text) {
    edit->setFocus();
    edit->selectAll();
    QTest::keyClick(edit, Qt::Key_Delete);
    QTest::keyClicks(edit, QString::fromLatin1(text));
  }

  station::device::MeasuringResult result;
};

// The regulation flags of an order and what the dialog makes of them. widerstand 1 enables both
// resistance entries, 0 disables them.
struct HandeingabeRegelungCase {
  const char* name;
  int zeit, strom, spannung, widerstand;
  bool stromEnabled, spannungEnabled, zeitEnabled;
  const char* coveredByAuto;  // the stimulus entry "Auto" replaces, "" for none
};

// With pulse and current both regulated, the pulse wins and its entry alone is enabled. "Auto"
// stands over the voltage when pulse or current is regulated and over the current when the voltage
// is. The "current" row is the one without resistance measurement.
const HandeingabeRegelungCase kHandeingabeRegelungCases[] = {
    {"pulse, current set by the device", 1, 0, 0, 1, false, false, true, "editdefaultwertspannung"},
    {"pulse before current", 1, 1, 0, 1, false, false, true, "editdefaultwertspannung"},
    {"current", 0, 1, 0, 0, true, false, false, "editdefaultwertspannung"},
    {"voltage", 0, 0, 1, 1, false, true, false, "editdefaultwertstrom"},
    {"nothing regulated", 0, 0, 0, 1, false, false, false, ""},
};

TEST_F(HandeingabeQt, TheRegulatedStimulusEntryIsEnabledAndAutoCoversTheOneTheDeviceSets) {
  for (const HandeingabeRegelungCase& c : kHandeingabeRegelungCases) {
    SCOPED_TRACE(c.name);
    TFoHandeingabe dialog(Order(c.zeit, c.strom, c.spannung, c.widerstand), kHandeingabeUnits);
    // Shown without being run, because isVisible is false for every child of a hidden dialog.
    dialog.show();
    EXPECT_EQ(dialog.editdefaultwertstrom->isEnabled(), c.stromEnabled);
    EXPECT_EQ(dialog.editdefaultwertspannung->isEnabled(), c.spannungEnabled);
    EXPECT_EQ(dialog.editdefaultwertzeit->isEnabled(), c.zeitEnabled);
    EXPECT_EQ(dialog.Editzuenderwiderstand->isEnabled(), c.widerstand == 1);
    EXPECT_EQ(dialog.Editzuenderwiderstandnachher->isEnabled(), c.widerstand == 1);
    EXPECT_TRUE(dialog.Editzuendverzoegerung->isEnabled());
    EXPECT_EQ(dialog.AutoLabel->isVisible(), *c.coveredByAuto != '\0');
    for (const char* name : {"editdefaultwertstrom", "editdefaultwertspannung", "editdefaultwertzeit"})
      EXPECT_EQ(kxtest::Child<QWidget>(&dialog, name)->isVisible(), std::string(name) != c.coveredByAuto) << name;
    // Checked in each case, so the voltage entry keeps the order's 12.5 even where "Auto" covers
    // it.
    EXPECT_EQ(dialog.editdefaultwertspannung->text(), QStringLiteral("12.5"));
    EXPECT_FALSE(dialog.zuendergebnis->isChecked());
  }
}

// With "," as separator, typing "x2.0,1234" leaves "20,123": the "x", the "." and the fourth
// decimal are dropped one by one while the rest goes in. Three presses of F3 end on checked, so
// the accepted result says the shot fired.
TEST_F(HandeingabeQt, F3TogglesEndAcceptsTheTypedValuesTheRegulatedEditIsNotHandedBack) {
  rtl::GlobalFormatSettings().DecimalSeparator = ',';
  std::vector<bool> checks;
  QString typed;
  const bool accepted = Run(Order(1, 0, 0), [&](TFoHandeingabe& dlg) {
    Type(dlg.editdefaultwertzeit, "1500");
    Type(dlg.Editzuenderwiderstand, "x2.0,1234");  // letters, "." and a fourth decimal refused
    typed = dlg.Editzuenderwiderstand->text();
    Type(dlg.Editzuenderwiderstand, "2,013");
    Type(dlg.Editzuendverzoegerung, "0,34");
    Type(dlg.Editzuenderwiderstandnachher, "2,5");
    for (int i = 0; i < 3; ++i) {
      kxtest::PressKey(dlg.Editzuendverzoegerung, Qt::Key_F3);
      checks.push_back(dlg.zuendergebnis->isChecked());
    }
    kxtest::PressKey(dlg.Editzuenderwiderstandnachher, Qt::Key_End);
  });
  EXPECT_EQ(typed, QStringLiteral("20,123"));
  EXPECT_EQ(checks, (std::vector<bool>{true, false, true}));
  ASSERT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(result.Zuenderwiderstand, 2.013);
  EXPECT_DOUBLE_EQ(result.Zuendverzoegerung, 0.34);
  EXPECT_DOUBLE_EQ(result.Zuenderwiderstandnachher, 2.5);
  EXPECT_TRUE(result.Gezuendet);
  EXPECT_EQ(ui->lines, std::vector<std::string>{});
}

// The minus sign can be typed; it is OK that refuses the value. The dialog then stays open with
// the focus in the faulty entry, and a valid 1 in the same entry lets the next OK through.
TEST_F(HandeingabeQt, NegativeResistancesAndDelaysAreRefusedInTheirEntry) {
  for (const char* name : {"Editzuenderwiderstand", "Editzuendverzoegerung", "Editzuenderwiderstandnachher"}) {
    SCOPED_TRACE(name);
    ui->lines.clear();
    bool stillOpen = false;
    bool focused = false;
    const bool accepted = Run(Order(1, 0, 0), [&](TFoHandeingabe& dlg) {
      auto* edit = kxtest::Child<station::DecimalEdit>(&dlg, name);
      Type(edit, "-1");
      dlg.okbtn->click();
      stillOpen = dlg.isVisible();
      // Asks the dialog for its focus child, which works even if the window system has not
      // activated the test's window.
      focused = dlg.focusWidget() == edit;
      Type(edit, "1");
      dlg.okbtn->click();
    });
    EXPECT_TRUE(stillOpen);
    EXPECT_TRUE(focused);
    EXPECT_EQ(ui->lines, std::vector<std::string>{"error: Wert darf nicht kleiner als 0 sein."});
    ASSERT_TRUE(accepted);
    EXPECT_GE(result.Zuenderwiderstand, 0);
    EXPECT_GE(result.Zuendverzoegerung, 0);
    EXPECT_GE(result.Zuenderwiderstandnachher, 0);
  }
}

TEST_F(HandeingabeQt, EscAbortsFromAnEntry) {
  // A value the dialog would not produce here: still 7 after Esc means that the typed 2.5 never
  // reached result.
  result.Zuenderwiderstand = 7;
  const bool accepted = Run(Order(0, 0, 1), [&](TFoHandeingabe& dlg) {
    Type(dlg.Editzuenderwiderstand, "2.5");
    kxtest::PressKey(dlg.Editzuenderwiderstand, Qt::Key_Escape);
  });
  EXPECT_FALSE(accepted);
  EXPECT_EQ(result.Zuenderwiderstand, 7);
}

// The order regulates the current and records no resistance. OK on the emptied delay shows the
// conversion error and returns to that entry. Typing "12.3456" then keeps three decimals, so
// 12.345 is delivered, not a rounded 12.346.
TEST_F(HandeingabeQt, AnEmptiedEntryShowsTheConversionErrorAndKeepsTheDialogUnchangedValuesStayExact) {
  bool stillOpen = false;
  QWidget* focused = nullptr;
  const bool accepted = Run(Order(0, 1, 0, 0), [&](TFoHandeingabe& dlg) {
    Type(dlg.Editzuendverzoegerung, "");
    dlg.okbtn->click();
    stillOpen = dlg.isVisible();
    focused = dlg.focusWidget();
    EXPECT_EQ(focused, dlg.Editzuendverzoegerung);
    Type(dlg.Editzuendverzoegerung, "12.3456");
    const QString folder = QCoreApplication::applicationDirPath() + QStringLiteral("/../test-artifacts");
    QDir().mkpath(folder);
    dlg.grab().save(folder + QStringLiteral("/FoHandeingabe.png"));
    // Sent to the dialog itself this time, so End accepts without an entry as its target too.
    kxtest::PressKey(&dlg, Qt::Key_End);
  });
  EXPECT_TRUE(stillOpen);
  EXPECT_EQ(ui->lines, std::vector<std::string>{"error: '' ist kein g\xFCltiger Gleitkommawert"});
  ASSERT_TRUE(accepted);
  EXPECT_DOUBLE_EQ(result.Zuendverzoegerung, 12.345);
  EXPECT_EQ(result.Zuenderwiderstand, 0);  // not captured: the 0 shown
  EXPECT_FALSE(result.Gezuendet);
}

}  // namespace
