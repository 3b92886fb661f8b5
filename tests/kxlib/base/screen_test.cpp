// The screen's lists: creation order, leaving on destruction, forms and data
// modules apart.
#include <gtest/gtest.h>

#include <memory>

#include "kxlib/base/kx_state.h"
#include "kxlib/base/screen.h"

namespace kxtest {
namespace {

TEST(ScreenTest, EntriesJoinInCreationOrderAndLeaveWhenDestroyed) {
  kx::ResetState();
  auto owner = std::make_unique<ds::TComponent>();
  auto first = std::make_unique<kx::TForm>(owner.get());
  auto module = std::make_unique<kx::TDataModule>();
  auto second = std::make_unique<kx::TForm>();
  auto module2 = std::make_unique<kx::TDataModule>(owner.get());
  EXPECT_EQ(kx::Screen().Forms(), (std::vector<kx::TForm*>{first.get(), second.get()}));
  EXPECT_EQ(kx::Screen().DataModules(), (std::vector<kx::TDataModule*>{module.get(), module2.get()}));

  first.reset();
  module2.reset();
  auto third = std::make_unique<kx::TForm>(owner.get());
  EXPECT_EQ(kx::Screen().Forms(), (std::vector<kx::TForm*>{second.get(), third.get()}));
  EXPECT_EQ(kx::Screen().DataModules(), (std::vector<kx::TDataModule*>{module.get()}));

  // A form adopted by its owner leaves when the owner frees it.
  owner->Adopt(std::move(third));
  owner.reset();
  EXPECT_EQ(kx::Screen().Forms(), (std::vector<kx::TForm*>{second.get()}));
  kx::ResetState();
}

}  // namespace
}  // namespace kxtest
