// TComponent: the small component base of the framework — a name, an owner
// that lists the components it owns, and removal notifications so objects
// that point at each other can detach when one of them goes away.
#pragma once
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "dataset/db_common.h"
#include "rtl/variant.h"

namespace ds {

class TComponent : public rtl::TObject {
 public:
  // Lists this component with `owner` (which does not own it unless it is
  // handed over with Adopt).
  explicit TComponent(TComponent* owner = nullptr);
  // Frees the adopted components, clears the owner of the other listed ones,
  // sends opRemove to every free-notification partner and leaves the owner's list.
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }
  // Empty by default; a named component's database errors start with "Name: ".
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The owner (not owning this object unless handed over with Adopt).
  TComponent* Owner() const { return owner_; }
  // Components listed with this one as owner, adopted or not.
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  // The listed component at 0-based `index`; out of range raises EListError.
  TComponent* Components(int index) const;
  // The first listed component named `name`; nullptr if none or `name` is empty.
  TComponent* FindComponent(std::string_view name) const;  // ignoring case
  // Hands ownership of a component to this one; it is freed with its owner.
  // A component listed with another owner moves to this one's list.
  TComponent& Adopt(std::unique_ptr<TComponent> component);
  // Frees one adopted component now (it leaves the list and notifies its
  // partners); false, and nothing done, when this one does not own it.
  bool FreeComponent(TComponent* component);
  // Asks for Notification(component, opRemove) when `component` goes away.
  // The request is mutual: `component` hears of this one's end as well.
  // nullptr and this component itself are ignored.
  void FreeNotification(TComponent* component);
  // Receives opRemove for a free-notification partner being destroyed; does nothing here.
  virtual void Notification(TComponent* component, TOperation operation);
  // Called once the component's properties are all set.
  virtual void Loaded() {}

 private:
  void RemoveFreeNotification(TComponent* component);

  std::string name_;
  TComponent* owner_ = nullptr;
  std::vector<TComponent*> components_;
  std::vector<std::unique_ptr<TComponent>> owned_;
  std::vector<TComponent*> freeNotifies_;
};

}  // namespace ds
