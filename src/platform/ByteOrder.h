#pragma once
// Little-endian numbers inside byte buffers (device reports, stored records), whatever the host's
// order.
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel {

inline uint16_t GetLe16(const uint8_t* p) {
  return static_cast<uint16_t>(p[0] | p[1] << 8);
}

inline uint32_t GetLe32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
         static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24;
}

inline void PutLe16(uint8_t* p, uint16_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
}

inline void PutLe32(uint8_t* p, uint32_t v) {
  p[0] = static_cast<uint8_t>(v);
  p[1] = static_cast<uint8_t>(v >> 8);
  p[2] = static_cast<uint8_t>(v >> 16);
  p[3] = static_cast<uint8_t>(v >> 24);
}

// Values one after the other as 32-bit little-endian numbers, as far as both sides go.
inline void PutLe32s(std::span<const uint32_t> values, std::span<uint8_t> out) {
  for (size_t i = 0; i < values.size() && 4 * i + 4 <= out.size(); ++i) PutLe32(&out[4 * i], values[i]);
}
inline void GetLe32s(std::span<const uint8_t> bytes, std::span<uint32_t> out) {
  for (size_t i = 0; i < out.size() && 4 * i + 4 <= bytes.size(); ++i) out[i] = GetLe32(&bytes[4 * i]);
}

}  // namespace varnel
