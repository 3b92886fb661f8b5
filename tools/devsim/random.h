// Seeded random draws that give the same numbers on every platform: the
// standard engine with our own uniform and normal transforms (the standard
// distributions may differ between libraries). Each specimen draws from a
// stream of its own, so its values depend only on the seed and its number.
#pragma once

#include <cstdint>
#include <random>

namespace devsim {

// One stream of draws.
class Rng {
 public:
  // The stream `stream` (a purpose) and `index` (a specimen number) of `seed`.
  Rng(std::uint64_t seed, std::uint64_t stream, std::uint64_t index);
  // A number in [0, 1).
  double Uniform();
  // A standard normal number.
  double Normal();
  // True with probability p.
  bool Chance(double p) { return Uniform() < p; }
  // An integer in [0, n) for n above 0.
  std::uint64_t Below(std::uint64_t n) { return static_cast<std::uint64_t>(Uniform() * static_cast<double>(n)) % n; }

 private:
  std::mt19937_64 engine_;
};

}  // namespace devsim
