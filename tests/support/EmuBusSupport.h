#pragma once
// An emulated bus made from a description given as JSON.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "emulator/EmuBus.h"
#include "emulator/EmuDescription.h"

namespace varnel::test {

// The bus of a description; nullptr with *error set when the description or a model's state is
// refused.
inline std::unique_ptr<EmuBus> MakeEmuBus(const nlohmann::json& description, std::string* error = nullptr) {
  EmuDescriptionResult r = LoadEmuDescription(description.dump());
  if (!r.description) {
    if (error) *error = r.error;
    return nullptr;
  }
  std::string e;
  auto bus = EmuBus::Create(std::move(*r.description), &e);
  if (error) *error = e;
  return bus;
}

// A payload whose bytes tell where they came from.
inline std::vector<uint8_t> Pattern(size_t len, uint8_t seed) {
  std::vector<uint8_t> b(len);
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

inline std::vector<uint8_t> Slice(const std::vector<uint8_t>& b, size_t from, size_t len) {
  return std::vector<uint8_t>(b.begin() + static_cast<std::ptrdiff_t>(from),
                              b.begin() + static_cast<std::ptrdiff_t>(from + len));
}

}  // namespace varnel::test
