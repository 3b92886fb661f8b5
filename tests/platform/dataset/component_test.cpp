// TComponent: owned components go with their owner, listed ones are let go,
// and removal notifications reach whoever asked for them, in both directions.
#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "dataset/component.h"

namespace {

class Watcher : public ds::TComponent {
 public:
  using ds::TComponent::TComponent;
  std::vector<ds::TComponent*> removed;
  void Notification(ds::TComponent* c, ds::TOperation op) override {
    if (op == ds::opRemove) removed.push_back(c);
  }
};

TEST(Component, OwnershipAndNotification) {
  auto owner = std::make_unique<ds::TComponent>();
  owner->SetName("Form");
  auto& owned = owner->Adopt(std::make_unique<ds::TComponent>());
  owned.SetName("Tabelle");
  auto listed = std::make_unique<ds::TComponent>(owner.get());  // listed, not owned
  listed->SetName("Quelle");
  EXPECT_EQ(owner->ComponentCount(), 2);
  EXPECT_EQ(owner->FindComponent("TABELLE"), &owned);
  EXPECT_EQ(owner->FindComponent(""), nullptr);
  EXPECT_EQ(owned.Owner(), owner.get());

  Watcher watcher;
  watcher.FreeNotification(&owned);
  watcher.FreeNotification(listed.get());
  listed.reset();  // leaves the owner's list and tells the watcher
  EXPECT_EQ(owner->ComponentCount(), 1);
  EXPECT_EQ(watcher.removed.size(), 1u);

  auto second = std::make_unique<ds::TComponent>(owner.get());
  owner.reset();  // frees `owned`, lets `second` go
  EXPECT_EQ(watcher.removed.size(), 2u);
  EXPECT_EQ(second->Owner(), nullptr);
  EXPECT_THROW(watcher.Components(0), rtl::Exception);

  // A watcher that goes first is no longer told.
  auto target = std::make_unique<ds::TComponent>();
  {
    Watcher shortLived;
    shortLived.FreeNotification(target.get());
  }
  target.reset();
}

TEST(Component, FreeComponentFreesOnlyWhatItOwns) {
  ds::TComponent owner;
  auto& first = owner.Adopt(std::make_unique<ds::TComponent>());
  auto& second = owner.Adopt(std::make_unique<ds::TComponent>());
  second.SetName("Zweite");
  ds::TComponent listedOnly(&owner);
  Watcher watcher;
  watcher.FreeNotification(&first);

  EXPECT_TRUE(owner.FreeComponent(&first));  // freed now: unlisted, partners told
  EXPECT_EQ(watcher.removed, std::vector<ds::TComponent*>{&first});
  EXPECT_EQ(owner.ComponentCount(), 2);
  EXPECT_EQ(owner.Components(0), &second);

  EXPECT_FALSE(owner.FreeComponent(&listedOnly));  // listed, not owned
  EXPECT_FALSE(owner.FreeComponent(nullptr));
  EXPECT_FALSE(watcher.FreeComponent(&second));
  EXPECT_EQ(owner.FindComponent("zweite"), &second);
}

}  // namespace
