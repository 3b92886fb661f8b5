// Widgets seen from scripts (offscreen): TControl's Name, Visible and Width
// on a form, a list box and the library's own windows, bw and lbSelectedText
// on real widgets, and handles of widgets that are gone.
#include <QListWidget>
#include <QWidget>
#include <memory>
#include <string>

#include "kxlib/ui/kxlib_msg_qt.h"
#include "kxlib/scripting/script_control.h"
#include "kxlib/ui/script_control_qt.h"
#include "kxlib/base/ui_hooks.h"
#include "rtl/exceptions.h"
#include "kxlib/support/script_qt_fixture_qt_test.h"

namespace {

using kxtest::OnModal;

// Gives scripts two live widgets under the names Form1 and ListBox1. The tests run script text
// through Out, whose result is the printed values joined by "|" or, after an error, "!" with the
// message and position. They then look at the same widgets from C++ to see that both sides agree.
class ScriptControlsTest : public kxtest::ScriptWindowsTest {
 protected:
  void SetUp() override {
    ScriptWindowsTest::SetUp();
    form = std::make_unique<QWidget>();
    form->setObjectName(QStringLiteral("Form1"));
    form->resize(300, 200);
    list = new QListWidget(form.get());
    list->setObjectName(QStringLiteral("ListBox1"));
    list->setGeometry(10, 10, 120, 80);
    list->addItems({QStringLiteral("A"), QStringLiteral("B"), QStringLiteral("C"), QStringLiteral("D")});
    // The script name is bound separately from objectName: a script can set Form1.Name to 'Neu'
    // and still reach the widget as Form1.
    host->AddObject("Form1", kx::HostControl(Engine(), *form));
    host->AddObject("ListBox1", kx::HostControl(Engine(), *list));
  }
  void TearDown() override {
    // Deleting the form also deletes the list box, its Qt child. After a test that has already
    // reset the form this does nothing.
    form.reset();
    ScriptWindowsTest::TearDown();
  }

  std::unique_ptr<QWidget> form;
  QListWidget* list = nullptr;  // child of form
};

TEST_F(ScriptControlsTest, ScriptsReadAndSetNameVisibleWidth) {
  // A top-level QWidget starts hidden, so without show() Form1.Visible would read False.
  form->show();
  const struct {
    const char* object;
    QWidget* widget;
    std::string before;
  } cases[] = {
      {"Form1", form.get(), "Form1|True|300"},
      {"ListBox1", list, "ListBox1|True|120"},
  };
  for (const auto& c : cases) {
    const std::string x = c.object;
    EXPECT_EQ(Out("begin print(" + x + ".Name); print(" + x + ".Visible); print(" + x + ".Width) end."), c.before)
        << x;
    EXPECT_EQ(Out("begin " + x + ".Width := 90; " + x + ".Name := 'Neu'; " + x + ".Visible := False;"
                  " print(" + x + ".Width); print(" + x + ".Visible) end."),
              "90|False")
        << x;
    EXPECT_EQ(c.widget->width(), 90) << x;
    // Setting Width must leave the height alone: 200 from resize() for the form, 80 from
    // setGeometry() for the list box.
    EXPECT_EQ(c.widget->height(), x == "Form1" ? 200 : 80) << x;
    EXPECT_EQ(c.widget->objectName(), QStringLiteral("Neu")) << x;
    // isHidden() is the widget's own flag and does not depend on whether its parent is shown.
    EXPECT_TRUE(c.widget->isHidden()) << x;
    EXPECT_EQ(Out("begin " + x + ".Visible := True; print(" + x + ".Visible) end."), "True") << x;
    EXPECT_FALSE(c.widget->isHidden()) << x;
  }
}

TEST_F(ScriptControlsTest, BwGivesTheWidthOfAVisibleControl) {
  // Visible is the control's own flag: a list box on a form not shown counts.
  EXPECT_EQ(Out("begin print(bw(Form1)); print(bw(ListBox1)) end."), "0|120");
  form->show();
  // The list box is still 120 wide, but once hidden it counts as 0.
  EXPECT_EQ(Out("begin print(bw(Form1)); ListBox1.Visible := False; print(bw(ListBox1)) end."), "300|0");
  // The width of the message window is not known here, so bw is compared with the Width property
  // instead of a number.
  EXPECT_EQ(Out("begin fehlermeldung('x'); print(bw(FoMsg) = FoMsg.Width); print(FoMsg.Width > 0);"
                " FoMsg.Visible := False; print(bw(FoMsg)) end."),
            "True|True|0");
  // Visible := False hides the window without giving it up, so FoMsg still points to it.
  ASSERT_NE(kx::FoMsg(), nullptr);
  EXPECT_FALSE(kx::FoMsg()->isVisible());
  const struct {
    const char* source;
    const char* error;
  } errors[] = {
      {"begin print(bw(nil)) end.", "A control is needed"},
      {"begin print(bw(TStringList.Create)) end.", "Object of class 'TStringList' cannot be used here"},
      {"begin print(bw(TForm.Create)) end.", "Object of class 'TForm' cannot be used here"},
      {"begin Form1.Free end.", "Object is owned by the program and cannot be freed"},
  };
  for (const auto& e : errors) {
    const std::string out = Out(e.source);
    // rfind from position 0 is a prefix test: it yields 0 only if the output starts with the
    // message. The column is left open.
    EXPECT_EQ(out.rfind(std::string("!") + e.error + " (line 1", 0), 0u) << e.source << ": " << out;
  }
}

TEST_F(ScriptControlsTest, ListBoxServesTheListBoxRoutines) {
  // Single selection would drop item 1 when item 3 is selected. Rows count from 0, so these two
  // are "B" and "D".
  list->setSelectionMode(QAbstractItemView::MultiSelection);
  list->item(1)->setSelected(true);
  list->item(3)->setSelected(true);
  EXPECT_EQ(Out("begin print(lbSelectedText(ListBox1, ', ')) end."), "B, D");
  // Handing out the same widget again gives the same handle.
  host->AddObject("Again", kx::HostControl(Engine(), *list));
  // The pair True|False rules out both a new handle for each call and one handle shared by
  // different widgets.
  EXPECT_EQ(Out("begin print(Again = ListBox1); print(Form1 = ListBox1) end."), "True|False");
}

TEST_F(ScriptControlsTest, DeletedWidgetIsAFreedObject) {
  // A deleted child leaves its parent's child list, so the form will not delete it again. `list`
  // dangles from here on; the scripts go through the handle.
  delete list;
  for (const char* source : {"begin print(ListBox1.Width) end.", "begin ListBox1.Name := 'x' end.",
                             "begin print(bw(ListBox1)) end.", "begin print(lbSelectedText(ListBox1, ',')) end."}) {
    const std::string out = Out(source);
    EXPECT_EQ(out.rfind("!Object has been freed (line 1", 0), 0u) << source << ": " << out;
  }
  form.reset();
  EXPECT_EQ(Out("begin print(Form1.Visible) end.").rfind("!Object has been freed", 0), 0u);
}

TEST_F(ScriptControlsTest, LibraryFormsAreForms) {
  for (const char* name : {"TFoMsg", "TFoEingabe"}) {
    const auto cls = Engine().FindClass(name);
    ASSERT_TRUE(cls) << name;
    ASSERT_NE(cls->Parent(), nullptr) << name;
    EXPECT_EQ(cls->Parent()->Name(), "TForm") << name;
    EXPECT_EQ(cls->Parent()->Parent()->Name(), "TControl") << name;
  }
  EXPECT_EQ(Engine().FindClass("TListBox")->Parent()->Name(), "TControl");
  // The mixed spelling of the unit names shows that `uses` ignores letter case.
  EXPECT_EQ(Out("uses controls, STDCTRLS, Forms; begin fehlermeldung('x'); print(FoMsg.Name) end."), "FoMsg");

  // The dialog shown is a form while it is shown, and freed afterwards.
  script::ObjectRef dialog;
  int shownWidth = 0;
  // The callback must be in place before the script calls Eingabe, since that call returns only
  // when the dialog is closed. The reject() at its end makes Eingabe return False.
  OnModal([&](QDialog* d) {
    // The handle is kept outside the callback so that it can be tried again once the dialog is
    // gone.
    dialog = Engine().HostObject(kx::Ui().inputDialog(), "TFoEingabe");
    kx::ScriptControl* control = kx::ControlOf(Engine(), dialog);
    ASSERT_NE(control, nullptr);
    shownWidth = control->Width();
    EXPECT_EQ(shownWidth, d->width());
    EXPECT_TRUE(control->Visible());
    d->reject();
  });
  EXPECT_EQ(Out("var s: String; begin print(Eingabe('Name', s, 0, 0, '')) end."), "False");
  // Still 0 if the callback did not run, so this proves that the checks inside it took place.
  EXPECT_GT(shownWidth, 0);
  try {
    kx::ControlOf(Engine(), dialog);
    ADD_FAILURE() << "a closed dialog is still a control";
  } catch (const rtl::Exception& e) {
    EXPECT_EQ(e.Message(), "Object has been freed");
  }
}

}  // namespace
