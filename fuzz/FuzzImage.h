#pragma once
// Whole file images made from short inputs, so that the fuzzers reach the checks behind a size
// check without having to grow their inputs to the full size.
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <span>

namespace varnel::fuzz {

// Fills image with the pattern repeated (zeros for an empty pattern). The filled part is copied
// onto itself, doubling each time, so even a one-byte pattern takes only a few copies.
inline void RepeatInto(std::span<const uint8_t> pattern, std::span<uint8_t> image) {
  if (pattern.empty()) {
    std::fill(image.begin(), image.end(), uint8_t{0});
    return;
  }
  size_t filled = std::min(pattern.size(), image.size());
  std::memcpy(image.data(), pattern.data(), filled);
  while (filled < image.size()) {
    const size_t n = std::min(filled, image.size() - filled);
    std::memcpy(image.data() + filled, image.data(), n);
    filled += n;
  }
}

}  // namespace varnel::fuzz
