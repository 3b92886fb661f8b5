// The screen's lists: entries add themselves in their constructors and take
// themselves out in their destructors.
#include "kxlib/base/screen.h"

#include <algorithm>

#include "kxlib/base/kx_state.h"

namespace kx {

TScreen& Screen() { return State().Screen; }

TForm::TForm(ds::TComponent* owner) : ds::TComponent(owner) { Screen().forms_.push_back(this); }

TForm::~TForm() { std::erase(Screen().forms_, this); }

TDataModule::TDataModule(ds::TComponent* owner) : ds::TComponent(owner) {
  Screen().dataModules_.push_back(this);
}

TDataModule::~TDataModule() { std::erase(Screen().dataModules_, this); }

}  // namespace kx
