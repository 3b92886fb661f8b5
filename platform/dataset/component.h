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
  explicit TComponent(TComponent* owner = nullptr);
  ~TComponent() override;
  TComponent(const TComponent&) = delete;
  TComponent& operator=(const TComponent&) = delete;

  std::string ClassName() const override { return "TComponent"; }
  const std::string& Name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }
  // The owner (not owning this object unless handed over with Adopt).
  TComponent* Owner() const { return owner_; }
  int ComponentCount() const { return static_cast<int>(components_.size()); }
  TComponent* Components(int index) const;
  TComponent* FindComponent(std::string_view name) const;  // ignoring case
  // Hands ownership of a component to this one; it is freed with its owner.
  TComponent& Adopt(std::unique_ptr<TComponent> component);
  // Asks for Notification(component, opRemove) when `component` goes away.
  void FreeNotification(TComponent* component);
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
