#pragma once
// An emulated bus made from a description given as JSON.
#include <nlohmann/json.hpp>

#include <memory>
#include <string>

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

}  // namespace varnel::test
