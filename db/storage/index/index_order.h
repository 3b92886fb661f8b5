// TIndexOrder: the record numbers of one index in key order. Held in blocks
// of at most kBlockSize numbers with a running count per block, so a position
// is found by a binary search over the blocks and an insert or delete moves
// at most one block plus the running counts (not the whole order); bulk
// loads fill whole blocks in one pass. Record numbers are int32.
#pragma once

#include <cstdint>
#include <span>
#include <vector>

namespace db {

class TIndexOrder {
 public:
  // Most record numbers one block holds.
  static constexpr std::int32_t kBlockSize = 2048;

  TIndexOrder() = default;

  std::int32_t Count() const { return ends_.empty() ? 0 : ends_.back(); }
  // Record number at position (0 <= position < Count()).
  std::int32_t Item(std::int32_t position) const;
  void SetItem(std::int32_t position, std::int32_t value);
  // Inserts value before position (0 <= position <= Count()).
  void Insert(std::int32_t position, std::int32_t value);
  void Delete(std::int32_t position);
  // Takes the item at `from` out and puts it at `to` (positions as in the
  // order before the move).
  void MoveItem(std::int32_t from, std::int32_t to);
  // Cuts the order or grows it with zeros.
  void SetCount(std::int32_t count);

  // Replaces the contents with items.
  void Assign(std::span<const std::int32_t> items);
  // 0, 1, ..., count - 1.
  void AssignIdentity(std::int32_t count);
  // The whole order as one flat array.
  std::vector<std::int32_t> ToVector() const;

  // Forward walk from a position without a search per step.
  class TCursor {
   public:
    bool AtEnd() const { return block_ >= order_->blocks_.size(); }
    std::int32_t Value() const { return order_->blocks_[block_][offset_]; }
    void Next();

   private:
    friend class TIndexOrder;
    TCursor(const TIndexOrder& order, std::size_t block, std::size_t offset)
        : order_(&order), block_(block), offset_(offset) {}
    const TIndexOrder* order_;
    std::size_t block_;
    std::size_t offset_;
  };
  // A cursor at position (Count() gives one at the end).
  TCursor CursorAt(std::int32_t position) const;

 private:
  // Block holding position and the offset inside it.
  std::size_t FindBlock(std::int32_t position, std::int32_t& offset) const;
  void UpdateEnds(std::size_t fromBlock);
  void CheckPosition(std::int32_t position, std::int32_t limit, const char* routine) const;

  std::vector<std::vector<std::int32_t>> blocks_;  // none empty
  std::vector<std::int32_t> ends_;                 // ends_[b] = items in blocks 0..b
};

}  // namespace db
