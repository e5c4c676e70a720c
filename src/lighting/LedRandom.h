#pragma once
// The random numbers of the LED preview (random colours, keys and start phases): a seeded
// generator, so that a given seed always gives the same animation.
#include <cstdint>
#include <random>

namespace varnel {

class LedRandom {
 public:
  LedRandom() : m_gen(std::random_device{}()) {}
  explicit LedRandom(uint32_t seed) : m_gen(seed) {}
  virtual ~LedRandom() = default;
  // A number 0 … n − 1 (0 when n is 0).
  virtual uint32_t Below(uint32_t n) { return n == 0 ? 0 : static_cast<uint32_t>(m_gen() % n); }

 private:
  std::mt19937 m_gen;
};

}  // namespace varnel
