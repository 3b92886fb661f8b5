// Widget adapters for scripts. A widget that was handed out carries a small
// anchor child that knows its adapter, so handing it out again (in this or
// another engine) reuses the adapter; the adapter itself belongs to the
// engines' object tables, not to the widget.
#include "kxlib/ui/script_control_qt.h"

#include <memory>
#include <typeinfo>
#include <utility>

#include "kxlib/ui/list_box_view_qt.h"
#include "kxlib/ui/qt_text_qt.h"
#include "rtl/exceptions.h"

namespace kx {

namespace {

[[noreturn]] void ThrowFreed() { throw rtl::Exception("Object has been freed"); }

// A widget other than the library's own windows.
class WidgetControl : public QtScriptControl {
 public:
  WidgetControl(QWidget& widget, const char* className) : widget_(&widget), className_(className) {}
  // The pointer and type the engine keeps for the handle.
  virtual void* Hosted() { return static_cast<ScriptControl*>(this); }
  virtual const std::type_info& HostedType() const { return typeid(ScriptControl); }
  const char* ClassName() const { return className_; }

 protected:
  QWidget* ControlWidget() const override { return widget_.data(); }

 private:
  QPointer<QWidget> widget_;
  const char* className_;
};

// A list box: a control that the list-box routines can read too.
class ListBoxControl : public WidgetControl, public ListBoxView {
 public:
  explicit ListBoxControl(QListWidget& list) : WidgetControl(list, "TListBox"), list_(&list) {}
  void* Hosted() override { return static_cast<ListBoxView*>(this); }
  const std::type_info& HostedType() const override { return typeid(ListBoxView); }

  bool MultiSelect() const override { return View().MultiSelect(); }
  int Count() const override { return View().Count(); }
  bool Selected(int index) const override { return View().Selected(index); }
  std::string Item(int index) const override { return View().Item(index); }
  int ItemIndex() const override { return View().ItemIndex(); }

 private:
  QtListBoxView View() const {
    if (list_.isNull()) ThrowFreed();
    return QtListBoxView(*list_);
  }
  QPointer<QListWidget> list_;
};

// Child of a handed-out widget; dies with it.
class ControlAnchor : public QObject {
 public:
  explicit ControlAnchor(QWidget& widget) : QObject(&widget) {}
  std::weak_ptr<WidgetControl> control;
};

}  // namespace

QWidget& QtScriptControl::Alive() const {
  QWidget* w = ControlWidget();
  if (w == nullptr) ThrowFreed();
  return *w;
}

std::string QtScriptControl::Name() const { return FromQ(Alive().objectName()); }

void QtScriptControl::SetName(const std::string& name) { Alive().setObjectName(ToQ(name)); }

bool QtScriptControl::Visible() const { return !Alive().isHidden(); }

void QtScriptControl::SetVisible(bool visible) { Alive().setVisible(visible); }

int QtScriptControl::Width() const { return Alive().width(); }

void QtScriptControl::SetWidth(int width) {
  QWidget& w = Alive();
  w.resize(width, w.height());
}

script::ObjectRef HostControl(script::PascalEngine& engine, QWidget& widget) {
  ControlAnchor* anchor = nullptr;
  for (QObject* child : widget.children()) {
    anchor = dynamic_cast<ControlAnchor*>(child);
    if (anchor != nullptr) break;
  }
  std::shared_ptr<WidgetControl> control = anchor != nullptr ? anchor->control.lock() : nullptr;
  if (!control) {
    if (auto* list = qobject_cast<QListWidget*>(&widget)) {
      control = std::make_shared<ListBoxControl>(*list);
    } else {
      control = std::make_shared<WidgetControl>(widget, widget.isWindow() ? "TForm" : "TControl");
    }
    if (anchor == nullptr) anchor = new ControlAnchor(widget);
    anchor->control = control;
  }
  void* hosted = control->Hosted();
  const script::ObjectRef found = engine.Objects().Find(hosted);
  if (!found.IsNil()) return found;
  auto cls = engine.FindClass(control->ClassName());
  if (!cls) throw rtl::Exception("Class '" + std::string(control->ClassName()) + "' is not defined");
  const std::type_info& type = control->HostedType();
  return engine.Objects().Add(hosted, std::move(control), type, std::move(cls), script::ObjectOwner::Program);
}

}  // namespace kx
