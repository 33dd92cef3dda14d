/*
 * Produces random numbers from four 32-bit words of state, through one shared engine and through
 * generators made for a single operation. Seed spreads one 64-bit number over the state, NextU32
 * steps it, and Below and the Range functions map the result onto an interval. The replay flag,
 * seed and counter are shared by the whole program: once set, they replace the clock as the source
 * of seeds.
 */
#include "platform/random.h"

#include <chrono>

namespace ml {

namespace {
uint64_t SplitMix(uint64_t& x) {
  uint64_t z = (x += 0x9E3779B97F4A7C15ull);
  z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
  z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
  return z ^ (z >> 31);
}
inline uint32_t Rotl(uint32_t x, int k) { return (x << k) | (x >> (32 - k)); }

bool g_hasReplay = false;
uint64_t g_replaySeed = 0;
uint64_t g_replayCounter = 0;
}  // namespace

void Rng::Seed(uint64_t seed) {
  uint64_t x = seed;
  const uint64_t a = SplitMix(x), b = SplitMix(x);
  s_[0] = static_cast<uint32_t>(a);
  s_[1] = static_cast<uint32_t>(a >> 32);
  s_[2] = static_cast<uint32_t>(b);
  s_[3] = static_cast<uint32_t>(b >> 32);
  // A state of four zeros would only ever produce zeros, since every step is made of shifts, xors
  // and multiplications.
  if ((s_[0] | s_[1] | s_[2] | s_[3]) == 0) s_[0] = 1;
}

uint32_t Rng::NextU32() {
  const uint32_t result = Rotl(s_[1] * 5, 7) * 9;
  const uint32_t t = s_[1] << 9;
  s_[2] ^= s_[0];
  s_[3] ^= s_[1];
  s_[1] ^= s_[2];
  s_[0] ^= s_[3];
  s_[2] ^= t;
  s_[3] = Rotl(s_[3], 11);
  return result;
}

uint32_t Rng::Below(uint32_t n) {
  // Lemire's multiply-shift with rejection.
  uint64_t m = static_cast<uint64_t>(NextU32()) * n;
  uint32_t low = static_cast<uint32_t>(m);
  // Only a low half below n can belong to an over-represented result, so the costly modulo is
  // skipped otherwise. For n = 6 the threshold is 2^32 mod 6 = 4, and draws with a low half of 0
  // to 3 are thrown away. With n = 0 the result is 0.
  if (low < n) {
    const uint32_t threshold = (0u - n) % n;
    while (low < threshold) {
      m = static_cast<uint64_t>(NextU32()) * n;
      low = static_cast<uint32_t>(m);
    }
  }
  return static_cast<uint32_t>(m >> 32);
}

Rng& Random::Engine() {
  static Rng rng(static_cast<uint64_t>(
      std::chrono::steady_clock::now().time_since_epoch().count()));
  return rng;
}

int Random::Range(int min, int max) {
  if (max <= min) return min;
  // Widened first because the span may not fit an int: from -2000000000 to 2000000000 it is
  // 4000000000, which fits uint32_t.
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(max) - min);
  return static_cast<int>(static_cast<int64_t>(min) + Engine().Below(span));
}

float Random::Range(float min, float max) {
  const float t = static_cast<float>(Engine().NextU32()) / 4294967295.f;  // [0, 1] inclusive
  return min + (max - min) * t;
}

float Random::value() { return Range(0.f, 1.f); }

void Random::InitState(uint64_t seed) { Engine().Seed(seed); }

void Random::SetReplaySeed(uint64_t seed) {
  g_hasReplay = true;
  g_replaySeed = seed;
  g_replayCounter = 0;
  Engine().Seed(seed);
}

bool Random::HasReplaySeed() { return g_hasReplay; }
uint64_t Random::ReplaySeed() { return g_hasReplay ? g_replaySeed : 0; }

SysRandom::SysRandom() {
  if (g_hasReplay) {
    // The counter gives each generator its own sequence, repeatable as long as they are made in
    // the same order. With seed 5 the first is seeded 5000016, the second 5000017.
    rng_.Seed(g_replaySeed * 1000003ull + ++g_replayCounter);
  } else {
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(
                        std::chrono::system_clock::now().time_since_epoch())
                        .count();
    rng_.Seed(static_cast<uint64_t>(ms));
  }
}

int SysRandom::Next(int n) { return n <= 0 ? 0 : static_cast<int>(rng_.Below(static_cast<uint32_t>(n))); }

int SysRandom::Next(int a, int b) {
  if (b <= a) return a;
  const uint32_t span = static_cast<uint32_t>(static_cast<int64_t>(b) - a);
  return static_cast<int>(static_cast<int64_t>(a) + rng_.Below(span));
}

}  // namespace ml
