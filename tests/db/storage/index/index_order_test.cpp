// The chunked index order against a plain vector under random operations,
// across block splits and merges, plus its range checks.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "db/storage/index/index_order.h"
#include "rtl/exceptions.h"

namespace db {
namespace {

// Applies the same edits to a chunked order and to a plain vector and expects equal contents after
// them. This helper reads the order in three ways, by count, by bulk copy and by cursor, because
// each could go wrong on its own at a block border. The random test calls it only now and then and
// relies on small checks in between; the other tests cover block-sized loads and bad positions.
void ExpectSame(const TIndexOrder& order, const std::vector<std::int32_t>& model) {
  ASSERT_EQ(order.Count(), static_cast<std::int32_t>(model.size()));
  ASSERT_EQ(order.ToVector(), model);
  std::vector<std::int32_t> walked;
  for (auto c = order.CursorAt(0); !c.AtEnd(); c.Next()) walked.push_back(c.Value());
  ASSERT_EQ(walked, model);
}

TEST(IndexOrder, RandomOperationsMatchAVector) {
  std::mt19937 rng(12345);
  TIndexOrder order;
  std::vector<std::int32_t> model;
  order.AssignIdentity(5000);
  for (std::int32_t i = 0; i < 5000; ++i) model.push_back(i);
  auto pick = [&](std::size_t n) { return static_cast<std::int32_t>(rng() % n); };
  for (int step = 0; step < 20000; ++step) {
    const int op = pick(100);
    const auto n = model.size();
    // Position n is allowed for an insert and means append. On an empty order the branches that
    // need an item are passed over, so an op of 50 ends up in SetCount.
    if (op < 40) {  // inserts outnumber deletes, so blocks split
      const std::int32_t at = pick(n + 1);
      const std::int32_t value = pick(1000000);
      order.Insert(at, value);
      model.insert(model.begin() + at, value);
    } else if (op < 70 && n > 0) {
      const std::int32_t at = pick(n);
      order.Delete(at);
      model.erase(model.begin() + at);
    } else if (op < 85 && n > 0) {
      const std::int32_t from = pick(n), to = pick(n);
      // The target counts after the removal: moving 0 to 2 in a, b, c gives b, c, a, which is what
      // erase and then insert do below.
      order.MoveItem(from, to);
      const std::int32_t v = model[static_cast<std::size_t>(from)];
      model.erase(model.begin() + from);
      model.insert(model.begin() + to, v);
    } else if (op < 95 && n > 0) {
      const std::int32_t at = pick(n);
      order.SetItem(at, -step);
      model[static_cast<std::size_t>(at)] = -step;
      ASSERT_EQ(order.Item(at), -step);
    } else if (op < 98) {
      // From 0 to 2n + 1, so the order may be emptied or more than doubled; new places must read
      // as 0.
      const std::int32_t count = pick(2 * n + 2);
      order.SetCount(count);
      model.resize(static_cast<std::size_t>(count), 0);
    } else {
      const std::int32_t from = pick(n + 1);
      std::vector<std::int32_t> tail;
      for (auto c = order.CursorAt(from); !c.AtEnd(); c.Next()) tail.push_back(c.Value());
      ASSERT_EQ(tail, std::vector<std::int32_t>(model.begin() + from, model.end()));
    }
    if (step % 500 == 0) ExpectSame(order, model);
  }
  ExpectSame(order, model);
  for (std::size_t i = 0; i < model.size(); i += 97) ASSERT_EQ(order.Item(static_cast<std::int32_t>(i)), model[i]);
}

TEST(IndexOrder, BulkLoadsFillWholeBlocks) {
  for (const std::int32_t count : {0, 1, TIndexOrder::kBlockSize, TIndexOrder::kBlockSize + 1, 100000}) {
    std::vector<std::int32_t> items(static_cast<std::size_t>(count));
    // Values run down, so a value never passes for its position by design of the loop alone except
    // where the two happen to meet.
    for (std::int32_t i = 0; i < count; ++i) items[static_cast<std::size_t>(i)] = count - i;
    TIndexOrder order;
    order.Assign(items);
    ExpectSame(order, items);
    order.SetCount(count / 2);
    items.resize(static_cast<std::size_t>(count / 2));
    ExpectSame(order, items);
  }
}

TEST(IndexOrder, PositionsOutsideTheOrderRaise) {
  TIndexOrder order;
  order.AssignIdentity(3);
  EXPECT_THROW(order.Item(3), rtl::Exception);
  EXPECT_THROW(order.Item(-1), rtl::Exception);
  // Position 3 would be a valid append, so 4 is the first bad one; Delete already fails at 3.
  EXPECT_THROW(order.Insert(4, 0), rtl::Exception);
  EXPECT_THROW(order.Delete(3), rtl::Exception);
  EXPECT_THROW(order.MoveItem(0, 3), rtl::Exception);
  EXPECT_THROW(order.SetCount(-1), rtl::Exception);
  // The failed calls must leave the order as it was.
  ExpectSame(order, {0, 1, 2});
}

}  // namespace
}  // namespace db
