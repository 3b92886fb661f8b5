// DbDoubleSpinBox: field values shown unchanged whatever the bounds, nothing
// written unedited; arrows held by the bounds and the step, typed values out
// of the bounds refused with a message, texts StrToFloat rejects and group
// separators refused, the program's decimal separator used.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QTest>
#include <memory>
#include <string>
#include <vector>

#include "app/models/db_double_spin_box_qt.h"
#include "dataset/field.h"
#include "dataset/mem_dataset.h"
#include "kxlib/support/settings_fixture.h"
#include "rtl/rtl_state.h"

namespace {

// A float field over a decimal comma; the box has bounds 0.001..10, step 0.5.
struct DoubleSpinFixture : ::testing::Test {
  ds::TMemDataSet data;
  ds::TDataSource source;
  station::DbDoubleSpinBox box;
  rtl::FormatSettings saved = rtl::GlobalFormatSettings();
  std::shared_ptr<kxtest::RecordingUi> ui = std::make_shared<kxtest::RecordingUi>();

  void SetUp() override {
    kx::SetUi(ui);
    rtl::GlobalFormatSettings().DecimalSeparator = ',';
    rtl::GlobalFormatSettings().ThousandSeparator = '.';
    data.FieldDefs().Add("Wert", ds::ftFloat);
    data.Open();
    for (double v : {1e-7, 5.0, 5000.0}) data.AppendRecord({rtl::Variant(v)});
    data.AppendRecord({rtl::Variant()});
    data.First();
    source.SetDataSet(&data);
    box.SetRange(0.001, 10);
    box.SetSingleStep(0.5);
    box.SetDataSource(&source);
    box.SetDataField("Wert");
  }
  void TearDown() override {
    rtl::GlobalFormatSettings() = saved;
    kx::SetUi(nullptr);
  }
  QString Shown() { return box.findChild<QLineEdit*>()->text(); }
  double Stored() { return data.FieldByName("Wert").AsFloat(); }
};

TEST_F(DoubleSpinFixture, ShowsValuesUnchangedAndWritesNothing) {
  data.FieldByName("Wert").DisplayFormat = "";
  const char* const shown[] = {"1E-7", "5", "5000", ""};
  for (const char* text : shown) {
    EXPECT_EQ(Shown(), QString::fromLatin1(text));
    data.Next();
  }
  EXPECT_EQ(data.State(), ds::dsBrowse);
  data.First();
  EXPECT_EQ(Stored(), 1e-7);
  box.findChild<QLineEdit*>()->setFocus();
  box.clearFocus();  // an edit's end without a user change
  EXPECT_EQ(data.State(), ds::dsBrowse);
  EXPECT_EQ(Stored(), 1e-7);
}

TEST_F(DoubleSpinFixture, DisplayFormatWhileBrowsing) {
  data.FieldByName("Wert").DisplayFormat = "0.000";
  data.Next();
  EXPECT_EQ(Shown(), QStringLiteral("5,000"));
  data.Edit();
  EXPECT_EQ(Shown(), QStringLiteral("5"));
}

TEST_F(DoubleSpinFixture, ArrowsStepWithinTheBounds) {
  struct ArrowCase {
    int record;
    int steps;
    double stored;
  };
  const ArrowCase cases[] = {
      {0, 1, 1e-7 + 0.5},   // from below the minimum: the value plus the step
      {1, 1, 5.5},
      {1, -2, 4},
      {1, 20, 10},          // held at the maximum
      {2, -1, 10},          // 5000 - 0.5 held at the maximum
      {3, 1, 0.5 + 0.001},  // null starts at the minimum
  };
  for (const ArrowCase& c : cases) {
    if (data.State() != ds::dsBrowse) data.Cancel();
    data.First();
    data.MoveBy(c.record);
    box.stepBy(c.steps);
    EXPECT_DOUBLE_EQ(Stored(), c.stored) << c.record << " " << c.steps;
    EXPECT_EQ(data.State(), ds::dsEdit);
  }
}

TEST_F(DoubleSpinFixture, TypingIsParsedAndRefusedOutOfTheBounds) {
  struct TypeCase {
    const char* typed;
    const char* shown;
    double stored;        // -1: the field is null
    const char* message;  // the refusal, if any
  };
  const char* const refused = "error: Wert muss zwischen 0,001 und 10 liegen.";
  const TypeCase cases[] = {
      {"2,5", "2,5", 2.5, nullptr},
      {"12", "5", 5, refused},    // above the maximum: refused, the value before typing kept
      {"2.", "2", 2, nullptr},    // '.' is no decimal separator here: refused
      {"2.5", "5", 5, refused},   // the group separator is refused, so "25" is typed
      {"abc", "", -1, nullptr},   // refused
      {"0", "5", 5, refused},     // below the minimum: refused as well
      {"0,001", "0,001", 0.001, nullptr},
  };
  for (const TypeCase& c : cases) {
    if (data.State() != ds::dsBrowse) data.Cancel();
    data.First();
    data.Next();
    ui->lines.clear();
    QLineEdit* line = box.findChild<QLineEdit*>();
    box.setFocus();
    line->selectAll();
    QTest::keyClick(&box, Qt::Key_Delete);
    QTest::keyClicks(&box, QString::fromLatin1(c.typed));
    QTest::keyClick(&box, Qt::Key_Return);
    EXPECT_EQ(Shown(), QString::fromLatin1(c.shown)) << c.typed;
    if (c.stored >= 0) EXPECT_DOUBLE_EQ(Stored(), c.stored) << c.typed;
    else EXPECT_TRUE(data.FieldByName("Wert").IsNull()) << c.typed;
    EXPECT_EQ(ui->lines, c.message ? std::vector<std::string>{c.message} : std::vector<std::string>{}) << c.typed;
  }
}

TEST_F(DoubleSpinFixture, RefusalShowsTheBoundsWithTheFieldsDecimals) {
  data.FieldByName("Wert").DisplayFormat = ",0.00";
  box.SetRange(1e-6, 10);
  data.Next();
  box.setFocus();
  box.findChild<QLineEdit*>()->selectAll();
  QTest::keyClicks(&box, QStringLiteral("12"));
  QTest::keyClick(&box, Qt::Key_Return);
  EXPECT_EQ(ui->lines, std::vector<std::string>{"error: Wert muss zwischen 0,000001 und 10,00 liegen."});
  EXPECT_DOUBLE_EQ(Stored(), 5);
}

TEST_F(DoubleSpinFixture, AutoEditOffRefusesArrowsAndTyping) {
  source.AutoEdit = false;
  data.Next();
  box.stepBy(1);
  QTest::keyClicks(box.findChild<QLineEdit*>(), QStringLiteral("1"));
  EXPECT_EQ(data.State(), ds::dsBrowse);
  EXPECT_EQ(Stored(), 5);
  EXPECT_EQ(Shown(), QStringLiteral("5"));
}

}  // namespace
