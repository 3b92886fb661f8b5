// What scripts see of a visual control (the class TControl and its
// descendants): its name, whether it is visible, its width. The Qt target
// implements it for its widgets; the core only reads it (bw). A script object
// is a control when it was hosted as one, or when it was hosted as one of the
// library's views (list box, message window, input dialog) and the object
// behind that view is also a control.
#pragma once

#include <string>

#include "script/objects.h"

namespace script {
class PascalEngine;
}

namespace kx {

class ScriptControl {
 public:
  virtual ~ScriptControl() = default;
  virtual std::string Name() const = 0;  // Windows-1252
  virtual void SetName(const std::string& name) = 0;
  // The control's own flag, not whether its parents are shown too.
  virtual bool Visible() const = 0;
  virtual void SetVisible(bool visible) = 0;
  virtual int Width() const = 0;  // pixels
  virtual void SetWidth(int width) = 0;
};

// The control behind a script object; nullptr for nil. "Object has been
// freed" for a stale handle or a window the library no longer has; "Object
// of class 'X' cannot be used here" for an object that is no control.
ScriptControl* ControlOf(script::PascalEngine& engine, script::ObjectRef ref);

}  // namespace kx
