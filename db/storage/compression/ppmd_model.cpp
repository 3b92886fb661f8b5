// The PPM context model shared by the encoder and the decoder. Both run the
// same model steps in the same order, so any change here changes the
// stored format.
//
// Coding a byte walks from the current context to shorter ones:
// - a context with one symbol (binary context) codes hit or miss with a
//   learnt probability chosen by the symbol's count, the number of symbols
//   in the next shorter context, the depth, whether the last byte was
//   predicted by the longest context, and whether symbols are excluded;
// - a larger context codes the symbol with its count, or the escape with a
//   count derived from the learnt escape rate of its class of contexts
//   (number of symbols left, symbols its suffix knows beyond its own, mean
//   count, depth, exclusion) — secondary escape estimation;
// - symbols of contexts escaped from are excluded further down.
// After coding, the symbol gains 4 in a larger context (1 in a binary one)
// and moves ahead of a neighbour it now outweighs, so the most probable
// symbol leads; a count past kMaxFreq or a sum past kSumLimit halves the
// counts of the context. Every context escaped from gets the symbol, with
// a count that gives it there about half the probability it was coded
// with (information inheritance). Contexts are made up to the order for
// the bytes just seen. Storage is counted against the memory budget; when
// a step could not fit, the model restarts empty (the learnt estimates
// stay).
#include "db/storage/compression/ppmd_model.h"

#include <algorithm>
#include <array>

#include "db/storage/compression/ppmd_range_coder.h"

namespace db::ppmd {

namespace {

constexpr int kEndOfData = 256;
constexpr int kAlphabet = 257;  // bytes and the end-of-data mark at order -1
constexpr std::uint32_t kNone = 0;
constexpr int kSizeClasses = 9;  // symbol blocks of 1, 2, 4 ... 256 entries
constexpr std::uint32_t kMaxFreq = 124;
constexpr std::uint32_t kSumLimit = 16000;
constexpr std::uint32_t kMaxEscape = 16000;
constexpr std::uint32_t kMaxInherited = 60;
constexpr std::uint32_t kBinTotal = 1u << 14;
static_assert(kSumLimit + kMaxEscape <= kRangeBot, "totals must fit the coder");

struct Symbol {
  std::uint32_t Successor = kNone;  // the context this one followed by Sym
  std::uint8_t Sym = 0;
  std::uint8_t Freq = 0;
};

struct Context {
  std::uint32_t Suffix = kNone;  // this context minus its oldest byte
  std::uint32_t Block = 0;       // first symbol entry in the pool
  std::uint16_t NumSyms = 0;
  std::uint16_t SumFreq = 0;
  std::uint8_t Depth = 0;
  std::uint8_t SizeClass = 0;  // the block holds 1 << SizeClass entries
};

// A learnt probability (of 65,536) that moves toward each outcome, fast at
// first and more slowly as it has seen more.
struct Estimate {
  std::uint16_t P = 0;
  std::uint8_t Seen = 0;

  void Learn(bool hit) {
    const int shift = 2 + std::min<int>(Seen, 5);
    if (hit) {
      P = static_cast<std::uint16_t>(P + ((65535u - P) >> shift));
    } else {
      P = static_cast<std::uint16_t>(P - (P >> shift));
    }
    if (Seen < 255) ++Seen;
  }
};

int FreqClass(std::uint32_t f) { return f <= 8 ? static_cast<int>(std::max<std::uint32_t>(f, 1)) - 1 : std::min<int>(8 + static_cast<int>(f - 9) / 8, 23); }
int CountClass(std::uint32_t n) {
  return n <= 1 ? 0 : n == 2 ? 1 : n == 3 ? 2 : n <= 5 ? 3 : n <= 9 ? 4 : n <= 19 ? 5 : n <= 49 ? 6 : 7;
}
int DepthClass(int depth) { return depth <= 1 ? 0 : depth == 2 ? 1 : depth <= 4 ? 2 : 3; }

constexpr int kFreqClasses = 24;
constexpr int kBinEstimates = kFreqClasses * 8 * 4 * 2 * 2;
constexpr int kEscapeEstimates = 12 * 5 * 6 * 4 * 2;

// Symbols of a context lie side by side in one block of the pool; a full
// block is copied to one twice its size and the old one is kept on a free
// list of its size (linked through its first entry's Successor).
class Model {
 public:
  Model(int order, int memoryMB)
      : order_(order), budget_(static_cast<std::size_t>(memoryMB) * 1024u * 1024u) {
    for (int i = 0; i < kBinEstimates; ++i) {
      const int fc = i / (kBinEstimates / kFreqClasses);
      const std::uint32_t f = fc < 8 ? static_cast<std::uint32_t>(fc) + 1 : 9 + static_cast<std::uint32_t>(fc - 8) * 8;
      binary_[static_cast<std::size_t>(i)].P = static_cast<std::uint16_t>(65536u - 65536u / (f + 1));
    }
    // Escapes start out as likely as the count of a symbol seen once (one
    // in mean count + 1), a little more so below excluded symbols.
    for (int i = 0; i < kEscapeEstimates; ++i) {
      const std::uint32_t mean = 1u << ((i / 8) % 6);  // the mean-count class of EscapeClass
      escape_[static_cast<std::size_t>(i)].P = static_cast<std::uint16_t>(65536u / (mean + 1) + ((i & 1) != 0 ? 8192u : 0u));
    }
    // A first guess at the share of the contexts; a restart shares the
    // budget out again as the model before it used it.
    SetLimits(budget_ / 2 / sizeof(Context), (budget_ - budget_ / 2) / sizeof(Symbol));
    Restart();
  }

  void Encode(int c, RangeEncoder& coder) {
    BeginStep();
    std::uint32_t ctx = current_;
    while (ctx != kNone) {
      const Context& x = contexts_[ctx];
      Symbol* syms = pool_.data() + x.Block;
      if (x.NumSyms == 1 && !Masked(syms[0].Sym)) {
        Estimate& e = binary_[BinaryClass(x, syms[0])];
        const std::uint32_t p = BinaryFreq(e);
        const bool hit = syms[0].Sym == c;
        e.Learn(hit);
        if (hit) {
          coder.Encode(0, p, kBinTotal);
          Update(c, ctx, 0, p, kBinTotal);
          return;
        }
        coder.Encode(p, kBinTotal - p, kBinTotal);
        Mask(syms[0].Sym);
      } else if (x.NumSyms > 1) {
        std::uint32_t total = 0, cum = 0, left = 0;
        int found = -1;
        for (int i = 0; i < x.NumSyms; ++i) {
          if (Masked(syms[i].Sym)) continue;
          if (syms[i].Sym == c) {
            cum = total;
            found = i;
          }
          total += syms[i].Freq;
          ++left;
        }
        if (left > 0) {
          Estimate& e = escape_[EscapeClass(x, left, total)];
          const std::uint32_t escape = EscapeFreq(e, total);
          e.Learn(found < 0);
          if (found >= 0) {
            coder.Encode(cum, syms[found].Freq, total + escape);
            Update(c, ctx, found, syms[found].Freq, total + escape);
            return;
          }
          coder.Encode(total, escape, total + escape);
          for (int i = 0; i < x.NumSyms; ++i) Mask(syms[i].Sym);
        }
      }
      visited_.push_back(ctx);
      ctx = x.Suffix;
    }
    std::uint32_t cum = 0, total = 0;
    for (int s = 0; s < kAlphabet; ++s) {
      if (s < 256 && Masked(s)) continue;
      if (s == c) cum = total;
      ++total;
    }
    coder.Encode(cum, 1, total);
    if (c != kEndOfData) Update(c, kNone, -1, 1, total);
  }

  // The next symbol (256 for end of data), or -1 when the stream is damaged.
  int Decode(RangeDecoder& coder) {
    BeginStep();
    std::uint32_t ctx = current_;
    while (ctx != kNone) {
      const Context& x = contexts_[ctx];
      Symbol* syms = pool_.data() + x.Block;
      if (x.NumSyms == 1 && !Masked(syms[0].Sym)) {
        Estimate& e = binary_[BinaryClass(x, syms[0])];
        const std::uint32_t p = BinaryFreq(e);
        const std::uint32_t target = coder.GetFreq(kBinTotal);
        if (coder.Failed()) return -1;
        const bool hit = target < p;
        e.Learn(hit);
        if (hit) {
          coder.Decode(0, p);
          const int c = syms[0].Sym;
          Update(c, ctx, 0, p, kBinTotal);
          return coder.Failed() ? -1 : c;
        }
        coder.Decode(p, kBinTotal - p);
        Mask(syms[0].Sym);
      } else if (x.NumSyms > 1) {
        std::uint32_t total = 0, left = 0;
        for (int i = 0; i < x.NumSyms; ++i) {
          if (Masked(syms[i].Sym)) continue;
          total += syms[i].Freq;
          ++left;
        }
        if (left > 0) {
          Estimate& e = escape_[EscapeClass(x, left, total)];
          const std::uint32_t escape = EscapeFreq(e, total);
          const std::uint32_t target = coder.GetFreq(total + escape);
          if (coder.Failed()) return -1;
          e.Learn(target >= total);
          if (target < total) {
            std::uint32_t cum = 0;
            for (int i = 0; i < x.NumSyms; ++i) {
              if (Masked(syms[i].Sym)) continue;
              if (target < cum + syms[i].Freq) {
                coder.Decode(cum, syms[i].Freq);
                const int c = syms[i].Sym;
                Update(c, ctx, i, syms[i].Freq, total + escape);
                return coder.Failed() ? -1 : c;
              }
              cum += syms[i].Freq;
            }
            return -1;  // unreachable: target < total
          }
          coder.Decode(total, escape);
          for (int i = 0; i < x.NumSyms; ++i) Mask(syms[i].Sym);
        }
      }
      visited_.push_back(ctx);
      ctx = x.Suffix;
    }
    std::uint32_t total = 1;  // the end-of-data mark
    for (int s = 0; s < 256; ++s) {
      if (!Masked(s)) ++total;
    }
    const std::uint32_t target = coder.GetFreq(total);
    if (coder.Failed()) return -1;
    std::uint32_t cum = 0;
    int c = kEndOfData;
    for (int s = 0; s < 256; ++s) {
      if (Masked(s)) continue;
      if (cum == target) {
        c = s;
        break;
      }
      ++cum;
    }
    coder.Decode(cum, 1);
    if (coder.Failed()) return -1;
    if (c != kEndOfData) Update(c, kNone, -1, 1, total);
    return c;
  }

 private:
  std::size_t BinaryClass(const Context& x, const Symbol& s) const {
    const std::uint32_t shorter = x.Suffix != kNone ? contexts_[x.Suffix].NumSyms : 0;
    const int index = (((FreqClass(s.Freq) * 8 + CountClass(shorter)) * 4 + DepthClass(x.Depth)) * 2 +
                       (lastFromTop_ ? 1 : 0)) * 2 + (anyMasked_ ? 1 : 0);
    return static_cast<std::size_t>(index);
  }

  static std::uint32_t BinaryFreq(const Estimate& e) {
    return std::clamp<std::uint32_t>(e.P >> 2, 16, kBinTotal - 16);
  }

  std::size_t EscapeClass(const Context& x, std::uint32_t left, std::uint32_t total) const {
    const int n = left <= 4 ? static_cast<int>(left) - 1 : left <= 6 ? 4 : left <= 9 ? 5 : left <= 15 ? 6 : left <= 31 ? 7
                  : left <= 63 ? 8 : 9 + static_cast<int>(std::min<std::uint32_t>(left, 255) - 64) / 64;
    const int more = x.Suffix == kNone ? 0 : static_cast<int>(contexts_[x.Suffix].NumSyms) - static_cast<int>(x.NumSyms);
    const int m = more <= 0 ? 0 : more == 1 ? 1 : more <= 3 ? 2 : more <= 7 ? 3 : 4;
    const std::uint32_t mean = total / left;
    const int f = mean <= 1 ? 0 : mean <= 2 ? 1 : mean <= 4 ? 2 : mean <= 8 ? 3 : mean <= 16 ? 4 : 5;
    const int d = x.Depth == 0 ? 0 : x.Depth <= 2 ? 1 : x.Depth <= 4 ? 2 : 3;
    return static_cast<std::size_t>((((n * 5 + m) * 6 + f) * 4 + d) * 2 + (anyMasked_ ? 1 : 0));
  }

  // The escape count that gives the escape the learnt probability.
  static std::uint32_t EscapeFreq(const Estimate& e, std::uint32_t total) {
    const std::uint64_t q = std::clamp<std::uint32_t>(e.P, 64, 65536 - 64);
    const std::uint64_t freq = total * q / (65536 - q);
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(freq, 1, kMaxEscape));
  }

  // Count of a symbol new to a context whose counts sum to `sum`, given the
  // probability freq/total it was coded with: about half of that
  // probability once added.
  static std::uint32_t Inherited(std::uint32_t freq, std::uint32_t total, std::uint32_t sum) {
    if (freq >= total) return 1;
    const std::uint64_t count = static_cast<std::uint64_t>(freq) * (sum + 1) / (2u * static_cast<std::uint64_t>(total - freq));
    return static_cast<std::uint32_t>(std::clamp<std::uint64_t>(count, 1, kMaxInherited));
  }

  bool Masked(int s) const { return masked_[static_cast<std::size_t>(s)] == stamp_; }
  void Mask(int s) {
    masked_[static_cast<std::size_t>(s)] = stamp_;
    anyMasked_ = true;
  }

  void BeginStep() {
    visited_.clear();
    anyMasked_ = false;
    if (++stamp_ == 0) {
      masked_.fill(0);
      stamp_ = 1;
    }
  }

  // Empties the model. After running out of memory the storage is shared
  // out again in the proportion the last model used.
  void Restart() {
    const std::size_t contextBytes = contexts_.size() * sizeof(Context);
    const std::size_t poolBytes = pool_.size() * sizeof(Symbol);
    const std::size_t contextShare =
        contextBytes + poolBytes > 0 ? budget_ * contextBytes / (contextBytes + poolBytes) : 0;
    const std::size_t contextCap = contextLimit_ * sizeof(Context);
    const std::size_t drift = contextShare > contextCap ? contextShare - contextCap : contextCap - contextShare;
    if (contextBytes + poolBytes > budget_ / 2 && drift > budget_ / 8) {
      SetLimits(contextShare / sizeof(Context), (budget_ - contextShare) / sizeof(Symbol));
      if (contexts_.capacity() > contextLimit_) std::vector<Context>().swap(contexts_);
      if (pool_.capacity() > poolLimit_) std::vector<Symbol>().swap(pool_);
    }
    contexts_.clear();
    pool_.clear();
    freeBlocks_.fill(kNone);
    pool_.emplace_back();           // index 0: no block is ever here
    contexts_.emplace_back();       // index 0: none
    root_ = NewContext(kNone, 0);
    current_ = root_;
    lastFromTop_ = false;
  }

  // True when one model step finds room for the contexts and blocks it may
  // take: at most order + 1 contexts and one block of up to 512 entries for
  // each context on the way.
  bool HasRoom() const {
    const std::size_t steps = static_cast<std::size_t>(order_) + 2;
    return contextLimit_ - contexts_.size() >= steps && poolLimit_ - pool_.size() >= steps * 512;
  }

  // The storage the model may use, in entries. Decisions depend only on
  // these numbers (never on what the allocator hands out), so the encoder
  // and decoder restart at the same steps on every platform.
  void SetLimits(std::size_t contexts, std::size_t symbols) {
    contextLimit_ = contexts;
    poolLimit_ = symbols;
  }

  // Storage grows by doubling as it is used, never past its limit.
  template <typename T>
  static void Grow(std::vector<T>& v, std::size_t more, std::size_t limit) {
    if (v.size() + more > v.capacity()) v.reserve(std::min(limit, std::max(v.size() + more, 2 * v.capacity())));
  }

  std::uint32_t NewContext(std::uint32_t suffix, int depth) {
    Context x;
    x.Suffix = suffix;
    x.Depth = static_cast<std::uint8_t>(depth);
    Grow(contexts_, 1, contextLimit_);
    contexts_.push_back(x);
    return static_cast<std::uint32_t>(contexts_.size() - 1);
  }

  std::uint32_t TakeBlock(int sizeClass) {
    std::uint32_t& head = freeBlocks_[static_cast<std::size_t>(sizeClass)];
    if (head != kNone) {
      const std::uint32_t block = head;
      head = pool_[block].Successor;
      return block;
    }
    const auto block = static_cast<std::uint32_t>(pool_.size());
    Grow(pool_, std::size_t{1} << sizeClass, poolLimit_);
    pool_.resize(pool_.size() + (std::size_t{1} << sizeClass));
    return block;
  }

  void FreeBlock(std::uint32_t block, int sizeClass) {
    std::uint32_t& head = freeBlocks_[static_cast<std::size_t>(sizeClass)];
    pool_[block].Successor = head;
    head = block;
  }

  void AddSymbol(std::uint32_t ctx, int c, std::uint32_t freq) {
    const Context x = contexts_[ctx];
    std::uint32_t block = x.Block;
    int sizeClass = x.SizeClass;
    if (x.NumSyms == 0) {
      block = TakeBlock(0);
      sizeClass = 0;
    } else if (x.NumSyms == (1 << sizeClass)) {
      block = TakeBlock(sizeClass + 1);
      std::copy(pool_.begin() + x.Block, pool_.begin() + x.Block + x.NumSyms, pool_.begin() + block);
      FreeBlock(x.Block, sizeClass);
      ++sizeClass;
    }
    Symbol& e = pool_[block + x.NumSyms];
    e = Symbol{};
    e.Sym = static_cast<std::uint8_t>(c);
    e.Freq = static_cast<std::uint8_t>(freq);
    Context& y = contexts_[ctx];
    y.Block = block;
    y.SizeClass = static_cast<std::uint8_t>(sizeClass);
    y.SumFreq = static_cast<std::uint16_t>(y.SumFreq + freq);
    ++y.NumSyms;
    if (y.SumFreq > kSumLimit) Rescale(y);
  }

  int FindSymbol(std::uint32_t ctx, int c) const {
    const Context& x = contexts_[ctx];
    for (int i = 0; i < x.NumSyms; ++i) {
      if (pool_[x.Block + static_cast<std::uint32_t>(i)].Sym == c) return i;
    }
    return -1;
  }

  void Rescale(Context& x) {
    std::uint32_t sum = 0;
    for (int i = 0; i < x.NumSyms; ++i) {
      Symbol& e = pool_[x.Block + static_cast<std::uint32_t>(i)];
      e.Freq = static_cast<std::uint8_t>((e.Freq + 1) / 2);
      sum += e.Freq;
    }
    x.SumFreq = static_cast<std::uint16_t>(sum);
  }

  // Index of c in ctx, added when missing (which cannot happen while every
  // context from one holding c down to the root holds it; adding keeps the
  // encoder and decoder in step regardless).
  int IndexOf(std::uint32_t ctx, int c) {
    int index = FindSymbol(ctx, c);
    if (index < 0) {
      AddSymbol(ctx, c, 1);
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
      if (ctx == root_) {
        base = root_;
        break;
      }
      ctx = contexts_[ctx].Suffix;
    }
    while (!pending_.empty()) {
      const std::uint32_t made = NewContext(base, contexts_[base].Depth + 1);
      pool_[pending_.back()].Successor = made;
      pending_.pop_back();
      base = made;
    }
    return base;
  }

  // After coding c with probability freq/total: count it where it was
  // found, add it to every context left by an escape, and move to the
  // context that ends with c.
  void Update(int c, std::uint32_t foundCtx, int foundIndex, std::uint32_t freq, std::uint32_t total) {
    const bool fromTop = foundCtx != kNone && foundCtx == current_;
    if (foundCtx != kNone) {
      Context& x = contexts_[foundCtx];
      Symbol* syms = pool_.data() + x.Block;
      if (x.NumSyms == 1) {
        if (syms[0].Freq < 2 * kMaxFreq) {
          ++syms[0].Freq;
          ++x.SumFreq;
        }
      } else {
        syms[foundIndex].Freq = static_cast<std::uint8_t>(syms[foundIndex].Freq + 4);
        x.SumFreq = static_cast<std::uint16_t>(x.SumFreq + 4);
        if (foundIndex > 0 && syms[foundIndex].Freq > syms[foundIndex - 1].Freq) {
          std::swap(syms[foundIndex], syms[foundIndex - 1]);
          --foundIndex;
        }
        if (syms[foundIndex].Freq > kMaxFreq || x.SumFreq > kSumLimit) Rescale(x);
      }
    }
    lastFromTop_ = fromTop;
    if (!HasRoom()) {
      Restart();
      return;
    }
    for (std::uint32_t ctx : visited_) AddSymbol(ctx, c, Inherited(freq, total, contexts_[ctx].SumFreq));
    current_ = NextContext(c, foundCtx, foundIndex);
  }

  int order_;
  std::size_t budget_;
  std::vector<Context> contexts_;
  std::vector<Symbol> pool_;
  std::size_t contextLimit_ = 0;  // entries contexts_ and pool_ may hold
  std::size_t poolLimit_ = 0;
  std::array<std::uint32_t, kSizeClasses> freeBlocks_{};
  std::uint32_t root_ = kNone;
  std::uint32_t current_ = kNone;
  std::vector<std::uint32_t> visited_;  // contexts left by an escape in this step, longest first
  std::vector<std::uint32_t> pending_;  // entries still without a successor, longest first
  std::array<std::uint32_t, 256> masked_{};
  std::uint32_t stamp_ = 0;
  bool anyMasked_ = false;    // some symbols are excluded in this step
  bool lastFromTop_ = false;  // the last byte was found in the longest context
  std::array<Estimate, kBinEstimates> binary_{};
  std::array<Estimate, kEscapeEstimates> escape_{};
};

}  // namespace

void EncodeStream(const std::uint8_t* data, std::size_t size, int order, int memoryMB,
                  std::vector<std::uint8_t>& out) {
  Model model(std::clamp(order, 1, kMaxOrder), std::clamp(memoryMB, 1, kMaxMemoryMB));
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
