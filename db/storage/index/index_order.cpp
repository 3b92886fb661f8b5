// Chunked order of record numbers; see index_order.h.
#include "db/storage/index/index_order.h"

#include <algorithm>
#include <string>

#include "rtl/exceptions.h"

namespace db {

// The limit is inclusive. Callers that need an existing item pass Count() - 1, which is -1 for an
// empty order and so rejects every position; Insert and CursorAt pass Count() to allow the end.
void TIndexOrder::CheckPosition(std::int32_t position, std::int32_t limit, const char* routine) const {
  if (position < 0 || position > limit) {
    throw rtl::Exception(std::string("TIndexOrder.") + routine + " - index out of range: " + std::to_string(position));
  }
}

// Finds the first block whose running count is greater than position. With ends_ = {2048, 3000},
// position 2048 gives block 1, offset 0. Position Count() gives blocks_.size(), which is no block,
// so callers that allow it must handle it.
std::size_t TIndexOrder::FindBlock(std::int32_t position, std::int32_t& offset) const {
  const auto it = std::upper_bound(ends_.begin(), ends_.end(), position);
  const auto block = static_cast<std::size_t>(it - ends_.begin());
  offset = position - (block == 0 ? 0 : ends_[block - 1]);
  return block;
}

// Recomputes running counts from fromBlock on and trusts those before it, so pass the first block
// whose size or place changed. Until this has run, Count() and FindBlock still answer for the old
// contents.
void TIndexOrder::UpdateEnds(std::size_t fromBlock) {
  ends_.resize(blocks_.size());
  std::int32_t total = fromBlock == 0 ? 0 : ends_[fromBlock - 1];
  for (std::size_t b = fromBlock; b < blocks_.size(); ++b) {
    total += static_cast<std::int32_t>(blocks_[b].size());
    ends_[b] = total;
  }
}

std::int32_t TIndexOrder::Item(std::int32_t position) const {
  CheckPosition(position, Count() - 1, "Item");
  std::int32_t offset = 0;
  const std::size_t b = FindBlock(position, offset);
  return blocks_[b][static_cast<std::size_t>(offset)];
}

void TIndexOrder::SetItem(std::int32_t position, std::int32_t value) {
  CheckPosition(position, Count() - 1, "SetItem");
  std::int32_t offset = 0;
  const std::size_t b = FindBlock(position, offset);
  blocks_[b][static_cast<std::size_t>(offset)] = value;
}

void TIndexOrder::Insert(std::int32_t position, std::int32_t value) {
  CheckPosition(position, Count(), "Insert");
  if (blocks_.empty()) {
    blocks_.push_back({value});
    UpdateEnds(0);
    return;
  }
  std::int32_t offset = 0;
  std::size_t b = FindBlock(position, offset);
  if (b == blocks_.size()) {  // at the end: append to the last block
    b = blocks_.size() - 1;
    offset = static_cast<std::int32_t>(blocks_[b].size());
  }
  auto& block = blocks_[b];
  block.insert(block.begin() + offset, value);
  // A block of 2049 is split into 1024 and 1025 numbers, which leaves both halves room for further
  // inserts.
  if (static_cast<std::int32_t>(block.size()) > kBlockSize) {
    std::vector<std::int32_t> tail(block.begin() + kBlockSize / 2, block.end());
    block.resize(kBlockSize / 2);
    blocks_.insert(blocks_.begin() + static_cast<std::ptrdiff_t>(b) + 1, std::move(tail));
  }
  // Starting at b also covers the new block that a split puts at b + 1.
  UpdateEnds(b);
}

void TIndexOrder::Delete(std::int32_t position) {
  CheckPosition(position, Count() - 1, "Delete");
  std::int32_t offset = 0;
  const std::size_t b = FindBlock(position, offset);
  auto& block = blocks_[b];
  block.erase(block.begin() + offset);
  // An empty block must go: a cursor stepping into one would read past its end.
  if (block.empty()) blocks_.erase(blocks_.begin() + static_cast<std::ptrdiff_t>(b));
  UpdateEnds(b);
}

void TIndexOrder::MoveItem(std::int32_t from, std::int32_t to) {
  CheckPosition(from, Count() - 1, "MoveItem");
  CheckPosition(to, Count() - 1, "MoveItem");
  if (from == to) return;
  // The value is read before Delete shifts the positions. Since `to` is applied after the removal,
  // it is the item's final position: moving 0 to 2 in {a, b, c} gives {b, c, a}.
  const std::int32_t value = Item(from);
  Delete(from);
  Insert(to, value);
}

void TIndexOrder::SetCount(std::int32_t count) {
  CheckPosition(count, INT32_MAX, "SetCount");
  const std::int32_t old = Count();
  if (count < old) {
    std::int32_t offset = 0;
    // The block holding position count is the first to lose items. It keeps offset numbers, and is
    // dropped when that is 0, as when count falls on a block boundary.
    const std::size_t b = FindBlock(count, offset);
    blocks_.resize(b + 1);
    blocks_[b].resize(static_cast<std::size_t>(offset));
    if (blocks_[b].empty()) blocks_.pop_back();
    UpdateEnds(b == 0 ? 0 : b - 1);
    return;
  }
  std::int32_t missing = count - old;
  // Growth starts in the last block, whose running count changes as it is filled up to kBlockSize;
  // new blocks follow. Growing 2000 items to 5000 adds 48 zeros there, then blocks of 2048 and
  // 904.
  std::size_t first = blocks_.empty() ? 0 : blocks_.size() - 1;
  if (!blocks_.empty()) {
    auto& last = blocks_.back();
    const auto room = std::min<std::int32_t>(missing, kBlockSize - static_cast<std::int32_t>(last.size()));
    last.resize(last.size() + static_cast<std::size_t>(room), 0);
    missing -= room;
  }
  while (missing > 0) {
    const std::int32_t n = std::min(missing, kBlockSize);
    blocks_.emplace_back(static_cast<std::size_t>(n), 0);
    missing -= n;
  }
  UpdateEnds(first);
}

void TIndexOrder::Assign(std::span<const std::int32_t> items) {
  blocks_.clear();
  // Blocks are filled completely, so the first insert into a full one splits it.
  for (std::size_t i = 0; i < items.size(); i += kBlockSize) {
    const std::size_t n = std::min<std::size_t>(kBlockSize, items.size() - i);
    blocks_.emplace_back(items.begin() + static_cast<std::ptrdiff_t>(i),
                         items.begin() + static_cast<std::ptrdiff_t>(i + n));
  }
  UpdateEnds(0);
}

void TIndexOrder::AssignIdentity(std::int32_t count) {
  CheckPosition(count, INT32_MAX, "AssignIdentity");
  blocks_.clear();
  for (std::int32_t i = 0; i < count; i += kBlockSize) {
    const std::int32_t n = std::min(kBlockSize, count - i);
    std::vector<std::int32_t> block(static_cast<std::size_t>(n));
    for (std::int32_t k = 0; k < n; ++k) block[static_cast<std::size_t>(k)] = i + k;
    blocks_.push_back(std::move(block));
  }
  UpdateEnds(0);
}

std::vector<std::int32_t> TIndexOrder::ToVector() const {
  std::vector<std::int32_t> flat;
  flat.reserve(static_cast<std::size_t>(Count()));
  for (const auto& block : blocks_) flat.insert(flat.end(), block.begin(), block.end());
  return flat;
}

void TIndexOrder::TCursor::Next() {
  // Stepping to offset 0 of the next block needs no size check because no block is empty. After
  // the last block, block_ equals blocks_.size(), which is what AtEnd tests.
  if (++offset_ >= order_->blocks_[block_].size()) {
    ++block_;
    offset_ = 0;
  }
}

TIndexOrder::TCursor TIndexOrder::CursorAt(std::int32_t position) const {
  CheckPosition(position, Count(), "CursorAt");
  // The end is handled apart from the search and gives the same state that Next reaches after the
  // last item.
  if (position == Count()) return TCursor(*this, blocks_.size(), 0);
  std::int32_t offset = 0;
  const std::size_t b = FindBlock(position, offset);
  return TCursor(*this, b, static_cast<std::size_t>(offset));
}

}  // namespace db
