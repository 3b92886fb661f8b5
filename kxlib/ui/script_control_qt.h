// Widgets as script controls. QtScriptControl reads and sets name, visibility
// and width of a widget; the library's windows derive from it, and
// HostControl wraps any other widget in an adapter for scripts. An adapter
// holds the widget weakly and is kept alive by the engines that hold its
// handle, so a widget deleted under a script leaves a handle that answers
// "Object has been freed" instead of a dangling pointer.
#pragma once

#include <QListWidget>
#include <QPointer>
#include <QWidget>
#include <string>

#include "kxlib/base/list_box_view.h"
#include "kxlib/scripting/script_control.h"
#include "script/engine.h"

namespace kx {

class QtScriptControl : public ScriptControl {
 public:
  std::string Name() const override;
  void SetName(const std::string& name) override;
  bool Visible() const override;  // not explicitly hidden
  void SetVisible(bool visible) override;
  int Width() const override;
  void SetWidth(int width) override;  // keeps the height

 protected:
  // The widget, or nullptr once it is gone.
  virtual QWidget* ControlWidget() const = 0;

 private:
  QWidget& Alive() const;  // "Object has been freed" once it is gone
};

// A widget handed to scripts: TListBox for a QListWidget (also a ListBoxView
// for lbSelectedText), TForm for a window, TControl for the rest. The same
// widget gives the same handle in one engine. The classes must be loaded
// (InstallControlImports before the engine is made).
script::ObjectRef HostControl(script::PascalEngine& engine, QWidget& widget);

}  // namespace kx
