// The screen: the forms and data modules the program has made, each list in
// creation order. An entry is a ds::TComponent whose components (datasets
// among them) a report preparation walks; it enters its list when it is made
// and leaves it when it is destroyed, so the lists never hold a freed entry.
// The lists live in kx::State().Screen; a state reset empties them.
#pragma once

#include <string>
#include <vector>

#include "dataset/component.h"

namespace kx {

class TForm;
class TDataModule;

// The live forms and data modules (kx::State().Screen).
class TScreen {
 public:
  // Every live form, oldest first; a walk over forms counts those with an owner.
  const std::vector<TForm*>& Forms() const { return forms_; }
  // Every live data module, oldest first.
  const std::vector<TDataModule*>& DataModules() const { return dataModules_; }

 private:
  friend class TForm;
  friend class TDataModule;
  std::vector<TForm*> forms_;
  std::vector<TDataModule*> dataModules_;
};

// A form's component side: listed in Screen().Forms() while it exists.
class TForm : public ds::TComponent {
 public:
  explicit TForm(ds::TComponent* owner = nullptr);
  ~TForm() override;
  std::string ClassName() const override { return "TForm"; }
};

// A data module: listed in Screen().DataModules() while it exists.
class TDataModule : public ds::TComponent {
 public:
  explicit TDataModule(ds::TComponent* owner = nullptr);
  ~TDataModule() override;
  std::string ClassName() const override { return "TDataModule"; }
};

// The screen of the library state.
TScreen& Screen();

}  // namespace kx
