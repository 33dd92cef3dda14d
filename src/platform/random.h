#pragma once
// Randomness.
//   Random       the engine generator: Range(int, int) in [min, max), Range(float, float) in [min, max]
//   SysRandom    a per-operation generator: Next(n) in [0, n), Next(a, b) in [a, b), NextDouble in [0, 1)
//   Random::SetReplaySeed  makes every generator repeatable (command-line --seed)
#include <cstdint>

namespace ml {

/// xoshiro128** state; small, fast, good enough for games.
class Rng {
 public:
  explicit Rng(uint64_t seed = 0x9E3779B97F4A7C15ull) { Seed(seed); }
  void Seed(uint64_t seed);
  uint32_t NextU32();
  /// Uniform in [0, 1).
  double NextDouble() { return (NextU32() >> 5) * (1.0 / 134217728.0); }
  /// Uniform integer in [0, n) for n > 0 (no modulo bias).
  uint32_t Below(uint32_t n);

 private:
  uint32_t s_[4];
};

class Random {
 public:
  /// Integer in [min, max); min when max <= min.
  static int Range(int min, int max);
  /// Float in [min, max], both ends included.
  static float Range(float min, float max);
  /// Float in [0, 1].
  static float value();
  /// Reseeds the engine generator.
  static void InitState(uint64_t seed);
  /// From now on, the engine generator and every SysRandom seeded "from the clock" draw from
  /// `seed` instead, so a run can be replayed. Also reseeds the engine generator.
  static void SetReplaySeed(uint64_t seed);
  static bool HasReplaySeed();
  /// The seed given to SetReplaySeed; 0 when none was.
  static uint64_t ReplaySeed();
  static Rng& Engine();
};

/// A generator made for one operation, seeded from the clock in milliseconds unless a replay
/// seed is set (then from that seed and a running counter).
class SysRandom {
 public:
  SysRandom();
  explicit SysRandom(int seed) : rng_(static_cast<uint64_t>(static_cast<uint32_t>(seed))) {}
  /// Integer in [0, n); 0 when n <= 0.
  int Next(int n);
  /// Integer in [a, b); a when b <= a.
  int Next(int a, int b);
  double NextDouble() { return rng_.NextDouble(); }

 private:
  Rng rng_;
};

}  // namespace ml
