// TComponent: ownership list and removal notifications.
#include "dataset/component.h"

#include <algorithm>

#include "rtl/strutils.h"

namespace ds {

// Keeps components in two lists: components_ names those that have this one as owner, and owned_
// holds those handed over with Adopt, which die with it. Free notifications are a separate,
// symmetric link between two components. The destructor undoes these links on both sides, so
// owners and partners drop their pointers to the object.
TComponent::TComponent(TComponent* owner) : owner_(owner) {
  if (owner_ != nullptr) owner_->components_.push_back(this);
}

TComponent::~TComponent() {
  // Owned components go first; they unlist themselves from components_.
  while (!owned_.empty()) {
    // Taking the pointer out first keeps owned_ consistent while the child's destructor runs and
    // unlists itself.
    std::unique_ptr<TComponent> last = std::move(owned_.back());
    owned_.pop_back();
    last.reset();
  }
  for (TComponent* c : components_) c->owner_ = nullptr;
  components_.clear();
  std::vector<TComponent*> notify;
  // Swapped out so that partners calling back into this object cannot disturb the loop.
  notify.swap(freeNotifies_);
  for (TComponent* c : notify) {
    // The partner forgets this object before it hears opRemove, so its own destructor will not
    // notify a dead one later.
    c->RemoveFreeNotification(this);
    c->Notification(this, opRemove);
  }
  if (owner_ != nullptr) {
    auto& list = owner_->components_;
    list.erase(std::remove(list.begin(), list.end(), this), list.end());
  }
}

TComponent* TComponent::Components(int index) const {
  if (index < 0 || index >= ComponentCount()) throw rtl::ListIndexError(index);
  return components_[static_cast<std::size_t>(index)];
}

TComponent* TComponent::FindComponent(std::string_view name) const {
  if (name.empty()) return nullptr;
  for (TComponent* c : components_)
    if (rtl::SameText(c->Name(), name)) return c;
  return nullptr;
}

TComponent& TComponent::Adopt(std::unique_ptr<TComponent> component) {
  TComponent& c = *component;
  if (c.owner_ != this) {
    if (c.owner_ != nullptr) {
      auto& list = c.owner_->components_;
      list.erase(std::remove(list.begin(), list.end(), &c), list.end());
    }
    c.owner_ = this;
    components_.push_back(&c);
  }
  owned_.push_back(std::move(component));
  return c;
}

bool TComponent::FreeComponent(TComponent* component) {
  auto it = std::find_if(owned_.begin(), owned_.end(), [component](const auto& p) { return p.get() == component; });
  if (it == owned_.end()) return false;
  std::unique_ptr<TComponent> gone = std::move(*it);
  // Erased before the component is destroyed, because its destructor may run code that changes
  // owned_ and invalidates the iterator.
  owned_.erase(it);
  gone.reset();
  return true;
}

void TComponent::FreeNotification(TComponent* component) {
  if (component == nullptr || component == this) return;
  // Requests are entered in pairs, so checking this side keeps both lists free of duplicates.
  if (std::find(freeNotifies_.begin(), freeNotifies_.end(), component) == freeNotifies_.end()) {
    freeNotifies_.push_back(component);
    component->freeNotifies_.push_back(this);
  }
}

void TComponent::RemoveFreeNotification(TComponent* component) {
  freeNotifies_.erase(std::remove(freeNotifies_.begin(), freeNotifies_.end(), component),
                      freeNotifies_.end());
}

void TComponent::Notification(TComponent*, TOperation) {}

}  // namespace ds
