// QtDbForm: modal results of a real dialog, showing and hiding, a widget
// that is gone, and SatzEditieren driven through a dialog.
#include "kxlib/ui/kxlib_db_form_qt.h"

#include <gtest/gtest.h>

#include <QDialog>
#include <QWidget>
#include <functional>
#include <memory>

#include "dataset/mem_dataset.h"
#include "kxlib/db/kxlib_db.h"
#include "kxlib/support/qt_fixture_qt_test.h"

namespace {

// Closing actions are registered with OnModal before the blocking call, because nothing after
// ShowModal or SatzEditieren runs until the dialog has closed. The wrapper takes a raw widget
// pointer, so it is tried on a dialog, a plain widget and a deleted one. The last test combines
// two wrappers with an in-memory data set.
TEST(QtDbForm, ModalResultsOfADialog) {
  struct Case {
    const char* what;
    std::function<void(QDialog*)> close;
    int want;
  } const cases[] = {
      {"accepted", [](QDialog* d) { d->accept(); }, kx::mrOk},
      {"rejected", [](QDialog* d) { d->reject(); }, kx::mrCancel},
      {"closed", [](QDialog* d) { d->close(); }, kx::mrCancel},
      {"own code", [](QDialog* d) { d->done(5); }, 5},
  };
  for (const Case& c : cases) {
    QDialog dialog;
    kx::QtDbForm form(&dialog);
    kxtest::OnModal(c.close);
    EXPECT_EQ(form.ShowModal(), c.want) << c.what;
    EXPECT_FALSE(dialog.isVisible()) << c.what;
  }
}

TEST(QtDbForm, ShowAndHideAnyWidget) {
  QWidget window;
  kx::QtDbForm form(&window);
  form.Show();
  EXPECT_TRUE(window.isVisible());
  form.Hide();
  EXPECT_FALSE(window.isVisible());
  EXPECT_EQ(form.ShowModal(), kx::mrNone);  // no dialog: nothing to wait for
}

TEST(QtDbForm, WidgetGoneMakesItInert) {
  auto dialog = std::make_unique<QDialog>();
  kx::QtDbForm form(dialog.get());
  // The unique_ptr owns the dialog, not the form. After the reset Show and Hide must do nothing,
  // and ShowModal must return at once.
  dialog.reset();
  EXPECT_EQ(form.Widget(), nullptr);
  form.Show();
  form.Hide();
  EXPECT_EQ(form.ShowModal(), kx::mrNone);
}

TEST(QtDbForm, DrivesSatzEditieren) {
  ds::TMemDataSet d;
  d.FieldDefs().Add("Name", ds::ftString, 10);
  d.Open();
  QWidget caller;
  caller.show();
  QDialog dialog;
  kx::QtDbForm editForm(&dialog);
  kx::QtDbForm callerForm(&caller);

  bool callerHidden = false;
  d.Append();
  d.FieldByName("Name").SetAsString("neu");
  kxtest::OnModal([&](QDialog* shown) {
    // Sampled while the dialog is open, since SatzEditieren shows the caller again before it
    // returns.
    callerHidden = !caller.isVisible();
    shown->accept();
  });
  EXPECT_TRUE(kx::SatzEditieren(editForm, d, &callerForm, true));
  EXPECT_TRUE(callerHidden);
  EXPECT_TRUE(caller.isVisible());
  EXPECT_EQ(d.State(), ds::dsBrowse);
  EXPECT_EQ(d.RecordCount(), 1);

  // Edits the record stored above. Rejecting must return false, leave edit state and bring back
  // "neu" in place of "anders".
  d.Edit();
  d.FieldByName("Name").SetAsString("anders");
  kxtest::OnModal([](QDialog* shown) { shown->reject(); });
  EXPECT_FALSE(kx::SatzEditieren(editForm, d, &callerForm, true));
  EXPECT_EQ(d.State(), ds::dsBrowse);
  EXPECT_EQ(d.FieldByName("Name").Text(), "neu");
}

}  // namespace
