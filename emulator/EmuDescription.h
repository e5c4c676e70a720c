#pragma once
// The description of an emulated HID bus: which devices are on it, with their ids, USB interfaces
// (each given by a report descriptor, or by a list of collections from which one is made), the
// firmware model that answers them and its initial state, and faults to inject.
//
// The file is JSON:
//   {
//     "devices": [
//       { "name": "kb1", "family": "New", "vid": "0x258a", "pid": "0x0049",
//         "version": "0x0102", "product": "Gaming Keyboard", "present": true,
//         "interfaces": [
//           { "interface": 0, "descriptor": "06 00 ff 09 01 a1 01 ... c0" },
//           { "interface": 1, "collections": [
//               { "usagePage": "0xff00", "usage": 1, "reportId": 6, "featureLen": 520 } ] } ],
//         "state": { ... the model's state, as `emu state` prints it ... } } ],
//     "faults": [
//       { "type": "fail", "transfer": 3, "status": "io", "device": "kb1", "interface": 1 },
//       { "type": "stall", "transfer": 5, "ms": 5000 },
//       { "type": "spoil", "transfer": 7, "bytes": "05 ff" }, { "type": "spoil", "transfer": 9, "seed": 42 } ]
//   }
// Numbers may be JSON integers or strings in decimal or 0x-hex. Lengths count the report id byte
// (as enumeration reports them). Unknown keys are errors, so that a misspelt key is not silently
// ignored.
#include <nlohmann/json.hpp>

#include <cstdint>
#include <filesystem>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "hid/HidBackend.h"
#include "hid/HidDescriptor.h"

namespace varnel {

// One top-level collection to synthesise a report descriptor for.
struct EmuCollectionSpec {
  uint16_t usagePage = 0xFF00;
  uint16_t usage = 1;
  uint8_t reportId = 0;  // 0: the collection uses no report id
  // Report lengths in bytes with the report id byte, 0 for none (1 is a report without data).
  uint16_t inputLen = 0;
  uint16_t outputLen = 0;
  uint16_t featureLen = 0;
};

// A report descriptor with one application collection per spec, each with one report of every
// kind whose length is non-zero (8-bit vendor data fields). ParseReportDescriptor gives back
// exactly the usage pages, usages, report ids and lengths of the specs. Collections of one
// descriptor must either all carry distinct report ids or be a single collection without one.
std::vector<uint8_t> SynthesiseReportDescriptor(const std::vector<EmuCollectionSpec>& collections);

struct EmuInterfaceDesc {
  int number = 0;                       // USB interface number
  std::vector<uint8_t> descriptor;      // given, or synthesised from the collections
  std::vector<HidCollectionCaps> caps;  // the descriptor as our parser reads it
};

struct EmuDeviceDesc {
  std::string name;    // unique on the bus; letters, digits, '_', '-', '.'
  std::string family;  // the firmware model, as registered (see EmuModel.h)
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  uint16_t versionNumber = 0;
  std::string product;
  bool present = true;
  std::vector<EmuInterfaceDesc> interfaces;  // in enumeration order
  nlohmann::json state;                       // initial model state; null: the model's defaults
};

enum class EmuFaultType { Fail, FailAlways, UnplugAt, DenyOpen, Stall, Spoil };

struct EmuFaultDesc {
  EmuFaultType type = EmuFaultType::Fail;
  size_t transfer = 0;  // Fail, UnplugAt, Spoil: counted from 1; Stall: 0 for every transfer
  uint32_t stallMs = 5000;  // Stall: how long the device does not answer
  HidStatus status = HidStatus::IoError;
  // Spoil: the transfer, when it is a get-feature, answers these bytes (report id first), or
  // without them pseudo-random bytes after the report id from seed
  // (ScriptedHidBackend::SpoilTransfer).
  std::optional<std::vector<uint8_t>> spoilBytes;
  uint32_t seed = 1;
  // Where: empty device = transfers over the whole bus. With a device, transfers on one of its
  // interfaces (interface, collection 0-based; interface -1: the first one); UnplugAt then
  // removes the whole device, DenyOpen without an interface denies all of the device's.
  std::string device;
  int interface = -1;
  size_t collection = 0;
};

struct EmuDescription {
  std::vector<EmuDeviceDesc> devices;
  std::vector<EmuFaultDesc> faults;
};

struct EmuDescriptionResult {
  std::optional<EmuDescription> description;
  std::string error;  // names the device and field at fault; empty on success
};

// Reads and checks a description. Never throws; family names are checked against the model
// registry, model states are checked when the bus is made (EmuBus::Create).
EmuDescriptionResult LoadEmuDescription(std::string_view jsonText);
EmuDescriptionResult LoadEmuDescriptionFile(const std::filesystem::path& file);

// Node path of a device's USB interface on the emulated bus: "emu:<device>/<interface>". Each
// collection of it is MakeCollectionPath(node, index, count).
std::string EmuNodePath(std::string_view device, int interfaceNumber);

}  // namespace varnel
