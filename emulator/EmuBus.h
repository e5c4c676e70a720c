#pragma once
// The `emu` backend: an in-process HID bus with the devices of a description, each answered by
// the firmware model of its family. Transport, handles, unplugging and fault injection are those
// of ScriptedHidBackend; this class puts the description's interfaces on it, routes every report
// of an interface to the device's model and keeps plug state and model state.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "hid/HotplugSource.h"
#include "hid/ScriptedHidBackend.h"
#include "emulator/EmuDescription.h"
#include "emulator/EmuModel.h"

namespace varnel {

class EmuBus final : public HidBackend {
 public:
  // A bus for a checked description; nullptr with *error set when a device's interfaces or
  // initial state do not fit its family's model.
  static std::unique_ptr<EmuBus> Create(EmuDescription description, std::string* error);
  // The bus of a description file (LoadEmuDescriptionFile, then Create); nullptr with *error set
  // when the file cannot be read or checked, or Create refuses it.
  static std::unique_ptr<EmuBus> CreateFromFile(const std::filesystem::path& file, std::string* error);
  ~EmuBus() override;
  EmuBus(const EmuBus&) = delete;
  EmuBus& operator=(const EmuBus&) = delete;

  const EmuDescription& Description() const { return m_desc; }

  // Plugs a device in or out by name; false when there is no such device. Plugging a present
  // device or unplugging an absent one changes nothing. A change raises an arrival or removal on
  // Hotplug(), one per device (path "emu:<name>/"), as the kernel's hot-plug does.
  bool Plug(const std::string& name);
  bool Unplug(const std::string& name);
  // Arrival and removal of the devices plugged and unplugged through Plug and Unplug.
  HotplugFeed& Hotplug() { return m_hotplug; }
  // Present: every interface of the device is on the bus (a fault may have unplugged it).
  bool IsPresent(const std::string& name) const;
  // An event on a device (EmuModel::Trigger); an error text, empty when done. Input reports of
  // the event are lost while the device is unplugged.
  std::string Trigger(const std::string& name, std::string_view event,
                      const std::vector<std::string>& args);

  // {"devices":[{"name","family","vid","pid","present","interfaces":[paths],"state"}, …]}.
  nlohmann::json DumpState() const;
  // What outlives a run: {"<name>": {"present": bool, "state": {…}}, …}.
  nlohmann::json SaveState() const;
  // Takes saved state back; devices not in it keep theirs, names not on the bus are ignored.
  // Returns the problems found (one line per device), empty when none.
  std::string RestoreState(const nlohmann::json& saved);
  // Back to the description: initial plug state and model state, queued input dropped. Faults
  // stay as they are (they count the transfers of the whole run).
  void Reset();

  // The bus underneath, for tests: fault injection, the transfer log, input queues.
  ScriptedHidBackend& Scripted() { return m_bus; }

  std::vector<HidInterfaceInfo> Enumerate() override { return m_bus.Enumerate(); }
  HidResult<HidHandle> Open(const std::string& path, HidOpenAccess access) override {
    return m_bus.Open(path, access);
  }
  HidStatus SetFeature(HidHandle handle, std::span<const uint8_t> report) override {
    return m_bus.SetFeature(handle, report);
  }
  HidResult<size_t> GetFeature(HidHandle handle, std::span<uint8_t> report) override {
    return m_bus.GetFeature(handle, report);
  }
  HidResult<size_t> Read(HidHandle handle, std::span<uint8_t> buffer, uint32_t timeoutMs,
                         HidStopSignal* stop) override {
    return m_bus.Read(handle, buffer, timeoutMs, stop);
  }
  HidResult<size_t> Write(HidHandle handle, std::span<const uint8_t> report) override {
    return m_bus.Write(handle, report);
  }
  void Close(HidHandle handle) override { m_bus.Close(handle); }

 private:
  class Device;

  explicit EmuBus(EmuDescription description);
  Device* Find(const std::string& name) const;
  void ApplyFaults();

  EmuDescription m_desc;
  ScriptedHidBackend m_bus;
  std::vector<std::unique_ptr<Device>> m_devices;  // description order
  HotplugQueue m_hotplug;
};

// The state file of the emulator beside a data folder: "<parent>/<folder name>.emu-state.json".
std::filesystem::path EmuStateFile(const std::filesystem::path& dataDir);

// The state file holds the saved state of every description used with the data folder, keyed by
// the description's absolute path: {"version":1,"descriptions":{"<path>":{…SaveState…}}}.
// Load: a missing file is no problem; a broken one or a broken entry is reported in *warning
// and the bus keeps the description's state. Save: replaces this description's entry and keeps
// the others, writing a new file and renaming it over the old; false with *error on failure.
void LoadEmuState(EmuBus& bus, const std::filesystem::path& stateFile,
                  const std::filesystem::path& descriptionFile, std::string* warning);
bool SaveEmuState(const EmuBus& bus, const std::filesystem::path& stateFile,
                  const std::filesystem::path& descriptionFile, std::string* error);

}  // namespace varnel
