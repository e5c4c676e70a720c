#pragma once
// Firmware models: what answers the reports of one emulated device. A model is picked by the
// device's family name from the registry (EmuModelList.h); adding a family is one source file
// with its factory plus one line in that list.
#include <nlohmann/json.hpp>

#include <algorithm>
#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/HidBackend.h"
#include "emulator/EmuDescription.h"

namespace varnel {

// One top-level collection of an emulated device as it appears on the bus.
struct EmuInterface {
  std::string path;   // "emu:<device>/<interface>", with "#<n>" when the node has several
  std::string label;  // the path without "emu:<device>/": "1" or "1#2"; keys model state
  int number = 0;     // USB interface number
  size_t collection = 0;  // 0-based collection of the node
  HidInterfaceInfo info;  // what enumeration shows
};

// What a model sees of its device.
class EmuDeviceContext {
 public:
  virtual ~EmuDeviceContext() = default;
  virtual const EmuDeviceDesc& Desc() const = 0;
  virtual const std::vector<EmuInterface>& Interfaces() const = 0;
  // Queues an input report (report id first) on one of the device's interfaces; it is lost
  // while the device is unplugged.
  virtual void PushInput(const EmuInterface& iface, std::vector<uint8_t> report) = 0;
};

// Calls into a model are serialised by the bus (one at a time per device), so models need no
// locks of their own. Failures are statuses, never exceptions.
class EmuModel {
 public:
  virtual ~EmuModel() = default;

  // Called once, before anything else: the model finds the interfaces it answers on. An error
  // text when the device's interfaces do not fit the family, empty otherwise.
  virtual std::string Attach(EmuDeviceContext& device) = 0;

  // report[0] is the report id. The bus lets through only reports the interface's descriptor
  // declares: a set-feature or write has the report's exact length, a get-feature buffer the
  // report's length (the caller's when that is shorter) with the bytes after the id zeroed.
  virtual HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report);
  virtual HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report);
  virtual HidStatus Write(const EmuInterface& iface, std::span<const uint8_t> report);

  // The persistent state (what the firmware keeps, and the model's options) as JSON, in the
  // form RestoreState and a description's "state" take.
  virtual nlohmann::json DumpState() const = 0;
  // Replaces the whole state; null means the family's defaults. An error text when the JSON does
  // not fit (the state is then unchanged), empty otherwise.
  virtual std::string RestoreState(const nlohmann::json& state) = 0;
  // The device was plugged in again: volatile state (pending answers) is gone.
  virtual void PowerOn() {}
  // Something happens on the device itself (a button pressed, the connection changed): the
  // model changes its state and queues the input reports the firmware sends. An error text when
  // the family has no such event or the arguments do not fit, empty otherwise.
  virtual std::string Trigger(std::string_view event, const std::vector<std::string>& args);
};

using EmuModelFactory = std::unique_ptr<EmuModel> (*)();

struct EmuModelInfo {
  const char* name;
  EmuModelFactory create;
};

// The registered model of a family, compared without regard to case; nullptr when none.
const EmuModelInfo* FindEmuModel(std::string_view family);
std::vector<std::string> EmuModelNames();

// Helpers for models.
// Copies bytes into report after its id byte: report[1..] = data (truncated to the buffer).
void FillReport(std::span<uint8_t> report, std::span<const uint8_t> data, size_t offset = 1);

// State fields. Hex without the trailing zero bytes (at least one byte is kept), the form in
// which states show long blocks.
std::string TrimmedHex(std::span<const uint8_t> bytes);
// Hex text (blanks allowed) of at most maxLen bytes (exactly maxLen when exact), zero-padded to
// maxLen; nullopt when the value is not such a text.
std::optional<std::vector<uint8_t>> HexField(const nlohmann::json& value, size_t maxLen,
                                             bool exact = false);
// Hex text of at most N bytes (exactly N when exact) into out, zero-padded; false when the value
// is not such a text (out is then unchanged).
template <size_t N>
bool CopyHex(const nlohmann::json& value, std::array<uint8_t, N>& out, bool exact = false) {
  const auto b = HexField(value, N, exact);
  if (!b) return false;
  std::copy(b->begin(), b->end(), out.begin());
  return true;
}

// The same, or null for none.
template <size_t N>
bool CopyOptionalHex(const nlohmann::json& value, std::optional<std::array<uint8_t, N>>& out,
                     bool exact = false) {
  if (value.is_null()) {
    out.reset();
    return true;
  }
  std::array<uint8_t, N> bytes{};
  if (!CopyHex(value, bytes, exact)) return false;
  out = bytes;
  return true;
}

// An integer lo … hi, given as a JSON number or as a decimal or 0x-hex string; nullopt otherwise.
std::optional<int> IntField(const nlohmann::json& value, int lo, int hi);

}  // namespace varnel
