// The PPM context model shared by the encoder and the decoder. Both run the
// same model steps in the same order, so any change here changes the
// stored format.
//
// Counts: a symbol enters a context with count 1 and gains 2 per later
// hit; the escape count comes from learnt escape rates (EscapeBucket).
// A context whose count sum passes kRescaleLimit halves its counts, which
// keeps every total given to the coder below its limit. Memory is counted
// in the sizes of contexts and symbol entries; past the budget the model
// restarts empty.
#include "db/storage/ppmd_model.h"

#include <algorithm>
#include <array>

#include "db/storage/ppmd_range_coder.h"

namespace db::ppmd {

namespace {

constexpr int kEndOfData = 256;
constexpr int kAlphabet = 257;  // bytes and the end-of-data mark at order -1
constexpr std::uint32_t kRescaleLimit = 0x3C00;
constexpr std::uint32_t kNone = 0;
constexpr int kSizeClasses = 9;  // symbol blocks of 1, 2, 4 ... 256 entries

// Escape statistics of a group of contexts (see EscapeBucket).
constexpr int kEscapeBuckets = 6 * 7 * 4 * 2;
constexpr std::uint32_t kLearnStep = 32;
constexpr std::uint32_t kLearnLimit = 1u << 13;
constexpr std::uint32_t kMaxEscape = 16000;  // with the rescale limit, totals stay below the coder's

struct EscapeStat {
  std::uint32_t Escapes = kLearnStep / 2;  // starts at one half
  std::uint32_t Seen = kLearnStep;
};

struct Symbol {
  std::uint32_t Successor = kNone;  // the context this one followed by Sym
  std::uint16_t Freq = 0;
  std::uint8_t Sym = 0;
};

struct Context {
  std::uint32_t Suffix = kNone;  // this context minus its oldest byte
  std::uint32_t Block = 0;       // first symbol entry in the pool
  std::uint32_t SumFreq = 0;
  std::uint16_t NumSyms = 0;
  std::uint8_t SizeClass = 0;    // the block holds 1 << SizeClass entries
  std::uint8_t Depth = 0;
};

// Symbols of a context lie side by side in one block of the pool; a full
// block is copied to one twice its size and the old one reused later.
class Model {
 public:
  Model(int order, int memoryMB)
      : order_(order), budget_(static_cast<std::size_t>(memoryMB) * 1024u * 1024u) {
    Restart();
  }

  void Encode(int c, RangeEncoder& coder) {
    BeginStep();
    std::uint32_t ctx = current_;
    while (ctx != kNone) {
      const Context& x = contexts_[ctx];
      const Symbol* syms = pool_.data() + x.Block;
      std::uint32_t total = 0, cum = 0;
      int found = -1;
      if (!anyMasked_) {
        total = x.SumFreq;
        for (int i = 0; i < x.NumSyms; ++i) {
          if (syms[i].Sym == c) {
            found = i;
            break;
          }
          cum += syms[i].Freq;
        }
      } else {
        for (int i = 0; i < x.NumSyms; ++i) {
          if (masked_[syms[i].Sym] == stamp_) continue;
          if (syms[i].Sym == c) {
            cum = total;
            found = i;
          }
          total += syms[i].Freq;
        }
      }
      if (total > 0) {
        const int bucket = EscapeBucket(x, total);
        const std::uint32_t escape = EscapeFreq(bucket, total);
        if (found >= 0) {
          coder.Encode(cum, syms[found].Freq, total + escape);
          Learn(bucket, false);
          Update(c, ctx, found);
          return;
        }
        coder.Encode(total, escape, total + escape);
        Learn(bucket, true);
        MaskAll(x);
      }
      visited_.push_back(ctx);
      ctx = x.Suffix;
    }
    std::uint32_t cum = 0, total = 0;
    for (int s = 0; s < kAlphabet; ++s) {
      if (s < 256 && masked_[s] == stamp_) continue;
      if (s == c) cum = total;
      ++total;
    }
    coder.Encode(cum, 1, total);
    if (c != kEndOfData) Update(c, kNone, -1);
  }

  // The next symbol (256 for end of data), or -1 when the stream is damaged.
  int Decode(RangeDecoder& coder) {
    BeginStep();
    std::uint32_t ctx = current_;
    while (ctx != kNone) {
      const Context& x = contexts_[ctx];
      const Symbol* syms = pool_.data() + x.Block;
      std::uint32_t total = 0;
      if (!anyMasked_) {
        total = x.SumFreq;
      } else {
        for (int i = 0; i < x.NumSyms; ++i) {
          if (masked_[syms[i].Sym] != stamp_) total += syms[i].Freq;
        }
      }
      if (total > 0) {
        const int bucket = EscapeBucket(x, total);
        const std::uint32_t escape = EscapeFreq(bucket, total);
        const std::uint32_t target = coder.GetFreq(total + escape);
        if (coder.Failed()) return -1;
        if (target < total) {
          std::uint32_t cum = 0;
          for (int i = 0; i < x.NumSyms; ++i) {
            if (anyMasked_ && masked_[syms[i].Sym] == stamp_) continue;
            if (target < cum + syms[i].Freq) {
              coder.Decode(cum, syms[i].Freq);
              Learn(bucket, false);
              const int c = syms[i].Sym;
              Update(c, ctx, i);
              return coder.Failed() ? -1 : c;
            }
            cum += syms[i].Freq;
          }
          return -1;  // unreachable: target < total
        }
        coder.Decode(total, escape);
        Learn(bucket, true);
        MaskAll(x);
      }
      visited_.push_back(ctx);
      ctx = x.Suffix;
    }
    std::uint32_t total = 0;
    for (int s = 0; s < 256; ++s) {
      if (masked_[s] != stamp_) ++total;
    }
    ++total;  // the end-of-data mark
    const std::uint32_t target = coder.GetFreq(total);
    if (coder.Failed()) return -1;
    std::uint32_t cum = 0;
    int c = kEndOfData;
    for (int s = 0; s < 256; ++s) {
      if (masked_[s] == stamp_) continue;
      if (cum == target) {
        c = s;
        break;
      }
      ++cum;
    }
    coder.Decode(cum, 1);
    if (coder.Failed()) return -1;
    if (c != kEndOfData) Update(c, kNone, -1);
    return c;
  }

 private:
  // Escape estimation: contexts are grouped by their number of symbols,
  // their order, their mean count and whether symbols are excluded; each
  // group learns how often an escape actually happens, and the escape is
  // coded with that probability.
  int EscapeBucket(const Context& x, std::uint32_t total) const {
    const int n = x.NumSyms;
    const int symClass = n == 1 ? 0 : n == 2 ? 1 : n <= 4 ? 2 : n <= 8 ? 3 : n <= 16 ? 4 : 5;
    const int depthClass = x.Depth < 6 ? x.Depth : 6;
    const std::uint32_t mean = total / static_cast<std::uint32_t>(n);
    const int meanClass = mean <= 1 ? 0 : mean <= 3 ? 1 : mean <= 7 ? 2 : 3;
    return ((symClass * 7 + depthClass) * 4 + meanClass) * 2 + (anyMasked_ ? 1 : 0);
  }

  std::uint32_t EscapeFreq(int bucket, std::uint32_t total) const {
    const EscapeStat& stat = escapes_[static_cast<std::size_t>(bucket)];
    const std::uint64_t freq = static_cast<std::uint64_t>(total) * stat.Escapes / (stat.Seen - stat.Escapes);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(freq, 1, kMaxEscape));
  }

  void Learn(int bucket, bool escaped) {
    EscapeStat& stat = escapes_[static_cast<std::size_t>(bucket)];
    stat.Seen += kLearnStep;
    if (escaped) stat.Escapes += kLearnStep;
    if (stat.Seen > kLearnLimit) {
      stat.Seen /= 2;
      stat.Escapes /= 2;
    }
    // Keep the estimate strictly between 0 and 1.
    stat.Escapes = std::clamp<std::uint32_t>(stat.Escapes, 1, stat.Seen - 1);
  }

  // Empties the model; storage already taken is kept for the new one.
  void Restart() {
    contexts_.clear();
    pool_.clear();
    for (auto& list : freeBlocks_) list.clear();
    contexts_.emplace_back();  // index 0: none
    root_ = NewContext(kNone, 0);
    current_ = root_;
  }

  void BeginStep() {
    visited_.clear();
    anyMasked_ = false;
    if (++stamp_ == 0) {
      masked_.fill(0);
      stamp_ = 1;
    }
  }

  void MaskAll(const Context& x) {
    anyMasked_ = true;
    const Symbol* syms = pool_.data() + x.Block;
    for (int i = 0; i < x.NumSyms; ++i) masked_[syms[i].Sym] = stamp_;
  }

  std::uint32_t NewContext(std::uint32_t suffix, int depth) {
    Context x;
    x.Suffix = suffix;
    x.Depth = static_cast<std::uint8_t>(depth);
    contexts_.push_back(x);
    return static_cast<std::uint32_t>(contexts_.size() - 1);
  }

  std::uint32_t TakeBlock(int sizeClass) {
    auto& list = freeBlocks_[static_cast<std::size_t>(sizeClass)];
    if (!list.empty()) {
      const std::uint32_t block = list.back();
      list.pop_back();
      return block;
    }
    const auto block = static_cast<std::uint32_t>(pool_.size());
    pool_.resize(pool_.size() + (std::size_t{1} << sizeClass));
    return block;
  }

  void AddSymbol(std::uint32_t ctx, int c) {
    const Context x = contexts_[ctx];
    std::uint32_t block = x.Block;
    int sizeClass = x.SizeClass;
    if (x.NumSyms == 0) {
      block = TakeBlock(0);
      sizeClass = 0;
    } else if (x.NumSyms == (1 << sizeClass)) {
      block = TakeBlock(sizeClass + 1);
      std::copy(pool_.begin() + x.Block, pool_.begin() + x.Block + x.NumSyms, pool_.begin() + block);
      freeBlocks_[static_cast<std::size_t>(sizeClass)].push_back(x.Block);
      ++sizeClass;
    }
    Symbol& e = pool_[block + x.NumSyms];
    e = Symbol{};
    e.Sym = static_cast<std::uint8_t>(c);
    e.Freq = 1;
    Context& y = contexts_[ctx];
    y.Block = block;
    y.SizeClass = static_cast<std::uint8_t>(sizeClass);
    y.SumFreq += 1;
    ++y.NumSyms;
  }

  int FindSymbol(std::uint32_t ctx, int c) const {
    const Context& x = contexts_[ctx];
    for (int i = 0; i < x.NumSyms; ++i) {
      if (pool_[x.Block + static_cast<std::uint32_t>(i)].Sym == c) return i;
    }
    return -1;
  }

  void Rescale(Context& x) {
    x.SumFreq = 0;
    for (int i = 0; i < x.NumSyms; ++i) {
      Symbol& e = pool_[x.Block + static_cast<std::uint32_t>(i)];
      e.Freq = static_cast<std::uint16_t>((e.Freq + 1) / 2);
      x.SumFreq += e.Freq;
    }
  }

  // Index of c in ctx, added when missing (which cannot happen while every
  // context from one holding c down to the root holds it; adding keeps the
  // encoder and decoder in step regardless).
  int IndexOf(std::uint32_t ctx, int c) {
    int index = FindSymbol(ctx, c);
    if (index < 0) {
      AddSymbol(ctx, c);
      index = contexts_[ctx].NumSyms - 1;
    }
    return index;
  }

  // The context that ends with c after current_ (the longest of at most
  // order_ bytes): the successor of c in current_, with the missing ones on
  // the suffix chain made on the way. Indexes of c in the contexts just
  // coded are known: last in every context left by an escape, foundIndex in
  // the one that held it.
  std::uint32_t NextContext(int c, std::uint32_t foundCtx, int foundIndex) {
    std::size_t level = 0;
    std::uint32_t ctx = current_;
    if (contexts_[ctx].Depth >= order_) {
      ctx = contexts_[ctx].Suffix;
      level = 1;
    }
    pending_.clear();
    std::uint32_t base = kNone;
    for (;; ++level) {
      int index;
      if (level < visited_.size()) {
        index = contexts_[ctx].NumSyms - 1;
      } else if (ctx == foundCtx) {
        index = foundIndex;
      } else {
        index = IndexOf(ctx, c);
      }
      const std::uint32_t entry = contexts_[ctx].Block + static_cast<std::uint32_t>(index);
      if (pool_[entry].Successor != kNone) {
        base = pool_[entry].Successor;
        break;
      }
      pending_.push_back(entry);
      pendingDepth_.push_back(contexts_[ctx].Depth);
      if (ctx == root_) {
        base = root_;
        break;
      }
      ctx = contexts_[ctx].Suffix;
    }
    while (!pending_.empty()) {
      const std::uint32_t made = NewContext(base, pendingDepth_.back() + 1);
      pool_[pending_.back()].Successor = made;
      pending_.pop_back();
      pendingDepth_.pop_back();
      base = made;
    }
    return base;
  }

  // After coding c: count it where it was found (moving it one place ahead
  // when it now outweighs its neighbour, so searches meet frequent symbols
  // first), add it to every context left by an escape, and move to the
  // context that ends with c.
  void Update(int c, std::uint32_t foundCtx, int foundIndex) {
    if (foundCtx != kNone) {
      Context& x = contexts_[foundCtx];
      Symbol* syms = pool_.data() + x.Block;
      syms[foundIndex].Freq = static_cast<std::uint16_t>(syms[foundIndex].Freq + 2);
      x.SumFreq += 2;
      if (foundIndex > 0 && syms[foundIndex].Freq > syms[foundIndex - 1].Freq) {
        std::swap(syms[foundIndex], syms[foundIndex - 1]);
        --foundIndex;
      }
      if (x.SumFreq > kRescaleLimit) Rescale(x);
    }
    for (std::uint32_t ctx : visited_) AddSymbol(ctx, c);
    current_ = NextContext(c, foundCtx, foundIndex);
    const std::size_t used = contexts_.size() * sizeof(Context) + pool_.size() * sizeof(Symbol);
    if (used > budget_) Restart();
  }

  int order_;
  std::size_t budget_;
  std::vector<Context> contexts_;
  std::vector<Symbol> pool_;
  std::array<std::vector<std::uint32_t>, kSizeClasses> freeBlocks_;
  std::uint32_t root_ = kNone;
  std::uint32_t current_ = kNone;
  std::vector<std::uint32_t> visited_;       // contexts left by an escape in this step, longest first
  std::vector<std::uint32_t> pending_;       // entries still without a successor, longest first
  std::vector<std::uint8_t> pendingDepth_;   // depth of the context of each pending entry
  std::array<std::uint32_t, 256> masked_{};
  std::uint32_t stamp_ = 0;
  std::array<EscapeStat, kEscapeBuckets> escapes_{};
  bool anyMasked_ = false;  // some symbols are excluded in this step
};

}  // namespace

void EncodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB,
                  std::vector<std::uint8_t>& out) {
  Model model(order, memoryMB);
  RangeEncoder coder(out);
  for (std::size_t i = 0; i < size; ++i) model.Encode(data[i], coder);
  model.Encode(kEndOfData, coder);
  coder.Flush();
}

bool DecodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB, std::size_t room,
                  std::vector<std::uint8_t>& out) {
  if (order < 1 || order > kMaxOrder || memoryMB < 1 || memoryMB > kMaxMemoryMB || size < 4) return false;
  Model model(order, memoryMB);
  RangeDecoder coder(data, size);
  std::size_t restored = 0;
  for (;;) {
    const int c = model.Decode(coder);
    if (c < 0) return false;
    if (c == kEndOfData) break;
    if (restored == room) return false;
    out.push_back(static_cast<std::uint8_t>(c));
    ++restored;
  }
  return coder.AtEnd();
}

}  // namespace db::ppmd
