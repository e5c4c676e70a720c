// Loads arbitrary bytes as an emulator description. Whatever the input, loading ends with either
// a description or an error text (never both, never neither, never a crash); a description's
// bus, when one can be made, takes back the state it saves and resets to the same state.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "emulator/EmuBus.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  varnel::EmuDescriptionResult r = varnel::LoadEmuDescription(text);
  if (r.description.has_value() == !r.error.empty()) std::abort();
  if (!r.description) return 0;
  std::string error;
  auto bus = varnel::EmuBus::Create(std::move(*r.description), &error);
  if (!bus) {
    if (error.empty()) std::abort();
    return 0;
  }
  const nlohmann::json initial = bus->DumpState();
  if (!bus->RestoreState(bus->SaveState()).empty()) std::abort();
  if (bus->DumpState() != initial) std::abort();
  for (const auto& d : bus->Description().devices) bus->Unplug(d.name);
  bus->Reset();
  if (bus->DumpState() != initial) std::abort();
  return 0;
}
