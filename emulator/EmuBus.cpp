/*
 * Builds an in-process HID bus from an emulator description: each device becomes a Device that
 * turns its interfaces into one collection path per report collection, declares their reports on a
 * ScriptedHidBackend and routes feature gets, sets and writes to the family's model under the
 * device's mutex. Create checks every device's family, attach and initial state before any device
 * is plugged, then applies the description's faults. Plug, Unplug, SaveState, RestoreState and
 * Reset keep plug state and model state. The state file functions keep one saved entry per
 * description file, keyed by its resolved absolute path.
 */
#include "emulator/EmuBus.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <system_error>

#include "hid/HidPath.h"
#include "platform/FileUtil.h"

namespace varnel {

using nlohmann::json;

class EmuBus::Device final : public EmuDeviceContext {
 public:
  // All collections of one interface number share one DeclaredReports, so every path of that
  // interface declares the output and feature reports of all its collections. The label is the
  // path with its first prefix.size() characters dropped.
  Device(ScriptedHidBackend& bus, const EmuDeviceDesc& desc) : m_bus(bus), m_desc(desc) {
    for (const EmuInterfaceDesc& i : desc.interfaces) {
      const std::string node = EmuNodePath(desc.name, i.number);
      const std::string prefix = "emu:" + desc.name + "/";
      ScriptedHidBackend::DeclaredReports& reports = m_reports[i.number];
      for (size_t c = 0; c < i.caps.size(); ++c) {
        const HidCollectionCaps& caps = i.caps[c];
        for (const HidCollectionCaps::Report& r : caps.reports) {
          // Report kinds other than 1 and 2 declare nothing here.
          if (r.kind == 1) reports.output[r.id] = r.len;
          if (r.kind == 2) reports.feature[r.id] = r.len;
        }
        EmuInterface e;
        e.path = MakeCollectionPath(node, c, i.caps.size());
        e.label = e.path.substr(prefix.size());
        e.number = i.number;
        e.collection = c;
        e.info.path = e.path;
        e.info.vendorId = desc.vendorId;
        e.info.productId = desc.productId;
        e.info.versionNumber = desc.versionNumber;
        e.info.productString = desc.product;
        e.info.interfaceNumber = i.number;
        ApplyCollectionCaps(caps, e.info);
        m_ifaces.push_back(std::move(e));
      }
    }
  }

  const EmuDeviceDesc& Desc() const override { return m_desc; }
  const std::vector<EmuInterface>& Interfaces() const override { return m_ifaces; }

  // Present() enumerates the whole bus, so input pushed while any path of the device is off the
  // bus is dropped.
  void PushInput(const EmuInterface& iface, std::vector<uint8_t> report) override {
    if (Present()) m_bus.QueueInput(iface.path, std::move(report));
  }

  // Routes the reports of every collection path to the model. One node serves all report ids of
  // its collections, whichever collection path the host opened (as one hidraw node does). The
  // device keeps to its report descriptor: a report the node does not declare, or a set or
  // write of another length than the report's, fails before the model sees it
  // (ScriptedHidBackend::DeclareReports tells how).
  void Route() {
    // For each path, owners maps every report id of the same interface number to the collection
    // that lists it. emplace keeps the first entry, so a duplicated id goes to the earliest
    // collection, and a collection without report ids claims id 0. Example: collections A (ids 1,
    // 2) and B (id 3) on one interface give A's path handlers for 1, 2 and 3, with 3 answered as
    // B.
    for (const EmuInterface& e : m_ifaces) {
      m_bus.DeclareReports(e.path, m_reports.at(e.number));
      std::map<uint8_t, const EmuInterface*> owners;
      for (const EmuInterface& other : m_ifaces) {
        if (other.number != e.number) continue;
        if (other.info.reportIds.empty()) owners.emplace(0, &other);
        for (uint8_t id : other.info.reportIds) owners.emplace(id, &other);
      }
      for (const auto& [id, owner] : owners) {
        const EmuInterface* target = owner;
        m_bus.OnGetFeature(e.path, id, [this, target](std::span<uint8_t> r) {
          std::lock_guard<std::mutex> lock(mutex);
          return model->GetFeature(*target, r);
        });
        m_bus.OnSetFeature(e.path, id, [this, target](std::span<const uint8_t> r) {
          std::lock_guard<std::mutex> lock(mutex);
          return model->SetFeature(*target, r);
        });
      }
      // The first byte is taken as the report id; an id no collection owns is handed to the model
      // as the collection whose path was written. The captured &e stays valid because m_ifaces
      // only grows in the constructor.
      m_bus.OnWrite(e.path, [this, &e, owners](std::span<const uint8_t> r) {
        const auto it = owners.find(r[0]);
        const EmuInterface& target = it != owners.end() ? *it->second : e;
        std::lock_guard<std::mutex> lock(mutex);
        return model->Write(target, r);
      });
    }
  }

  // True only when every collection path is enumerated, so a fault that unplugs a single path
  // makes the whole device absent.
  bool Present() const {
    const std::vector<HidInterfaceInfo> all = m_bus.Enumerate();
    return std::all_of(m_ifaces.begin(), m_ifaces.end(), [&](const EmuInterface& e) {
      return std::any_of(all.begin(), all.end(),
                         [&](const HidInterfaceInfo& i) { return i.path == e.path; });
    });
  }

  // Stale input is cleared and the model powered on before any interface is added, so the host
  // cannot enumerate the device before its model is ready.
  void PlugIn() {
    for (const EmuInterface& e : m_ifaces) m_bus.ClearInput(e.path);
    {
      std::lock_guard<std::mutex> lock(mutex);
      model->PowerOn();
    }
    for (const EmuInterface& e : m_ifaces) m_bus.AddInterface(e.info);
  }

  void PlugOut() {
    for (const EmuInterface& e : m_ifaces) m_bus.Unplug(e.path);
  }

  std::vector<std::string> Paths() const {
    std::vector<std::string> paths;
    for (const EmuInterface& e : m_ifaces) paths.push_back(e.path);
    return paths;
  }

  // nullptr when no collection has both this interface number and this collection index.
  const EmuInterface* Interface(int number, size_t collection) const {
    for (const EmuInterface& e : m_ifaces)
      if (e.number == number && e.collection == collection) return &e;
    return nullptr;
  }

  // Every call into the model, from the routed lambdas and from EmuBus, takes this lock.
  mutable std::mutex mutex;  // serialises the calls into the model
  std::unique_ptr<EmuModel> model;

 private:
  ScriptedHidBackend& m_bus;
  // Refers into EmuBus::m_desc.devices, which Create fills before any Device exists and never
  // resizes afterwards.
  const EmuDeviceDesc& m_desc;
  std::vector<EmuInterface> m_ifaces;
  std::map<int, ScriptedHidBackend::DeclaredReports> m_reports;  // by interface number
};

EmuBus::EmuBus(EmuDescription description) : m_desc(std::move(description)) {}

EmuBus::~EmuBus() = default;

std::unique_ptr<EmuBus> EmuBus::CreateFromFile(const std::filesystem::path& file, std::string* error) {
  EmuDescriptionResult desc = LoadEmuDescriptionFile(file);
  if (!desc.description) {
    if (error) *error = desc.error;
    return nullptr;
  }
  return Create(std::move(*desc.description), error);
}

std::unique_ptr<EmuBus> EmuBus::Create(EmuDescription description, std::string* error) {
  // Plain new, since make_unique cannot reach the private constructor.
  std::unique_ptr<EmuBus> bus(new EmuBus(std::move(description)));
  for (const EmuDeviceDesc& d : bus->m_desc.devices) {
    const std::string where = "device \"" + d.name + "\": ";
    const EmuModelInfo* info = FindEmuModel(d.family);
    if (!info) {
      if (error) *error = where + "unknown family \"" + d.family + "\"";
      return nullptr;
    }
    // Attach, then the initial state, then routing; the first failure returns nullptr and the
    // partly built bus is destroyed.
    auto dev = std::make_unique<Device>(bus->m_bus, d);
    dev->model = info->create();
    std::string problem = dev->model->Attach(*dev);
    if (!problem.empty()) {
      if (error) *error = where + problem;
      return nullptr;
    }
    problem = dev->model->RestoreState(d.state);
    if (!problem.empty()) {
      if (error) *error = where + "state: " + problem;
      return nullptr;
    }
    dev->Route();
    bus->m_devices.push_back(std::move(dev));
  }
  // Devices are plugged only after every device has been built and routed, and faults are applied
  // after that.
  for (const auto& dev : bus->m_devices)
    if (dev->Desc().present) dev->PlugIn();
  bus->ApplyFaults();
  return bus;
}

// The fault's path stays empty when the device name is unknown or no collection matches. An
// interface below zero means the first interface listed in the description.
void EmuBus::ApplyFaults() {
  for (const EmuFaultDesc& f : m_desc.faults) {
    std::string path;
    std::vector<std::string> devicePaths;
    if (const Device* dev = Find(f.device)) {
      devicePaths = dev->Paths();
      const int number = f.interface >= 0 ? f.interface : dev->Desc().interfaces.front().number;
      if (const EmuInterface* e = dev->Interface(number, f.collection)) path = e->path;
    }
    switch (f.type) {
      case EmuFaultType::Fail: m_bus.FailTransfer(f.transfer, f.status, path); break;
      case EmuFaultType::FailAlways: m_bus.FailAlways(f.status, path); break;
      case EmuFaultType::UnplugAt: m_bus.UnplugAtTransfer(f.transfer, path, devicePaths); break;
      case EmuFaultType::Stall: m_bus.StallTransfer(f.transfer, f.stallMs, path); break;
      case EmuFaultType::Spoil: m_bus.SpoilTransfer(f.transfer, f.spoilBytes, f.seed, path); break;
      case EmuFaultType::DenyOpen:
        // Without an interface, DenyOpen denies every collection path of the device, not only the
        // first interface's.
        if (f.interface < 0) {
          for (const std::string& p : devicePaths) m_bus.DenyAccess(p);
        } else {
          m_bus.DenyAccess(path);
        }
        break;
    }
  }
}

EmuBus::Device* EmuBus::Find(const std::string& name) const {
  for (const auto& d : m_devices)
    if (d->Desc().name == name) return d.get();
  return nullptr;
}

bool EmuBus::Plug(const std::string& name) {
  Device* d = Find(name);
  if (!d) return false;
  // Plugging a present device returns true without an event, and an arrival is raised only after
  // the interfaces are back.
  if (!d->Present()) {
    d->PlugIn();
    m_hotplug.Push({HotplugAction::Arrival, d->Desc().vendorId, d->Desc().productId, "emu:" + name + "/"});
  }
  return true;
}

bool EmuBus::Unplug(const std::string& name) {
  Device* d = Find(name);
  if (!d) return false;
  const bool was = d->Present();
  // PlugOut runs even on a device that is not fully present, which removes paths a fault left
  // behind. No removal is raised then, because Present() was already false.
  d->PlugOut();
  if (was) m_hotplug.Push({HotplugAction::Removal, d->Desc().vendorId, d->Desc().productId, "emu:" + name + "/"});
  return true;
}

bool EmuBus::IsPresent(const std::string& name) const {
  const Device* d = Find(name);
  return d && d->Present();
}

std::string EmuBus::Trigger(const std::string& name, std::string_view event,
                            const std::vector<std::string>& args) {
  Device* d = Find(name);
  if (!d) return "no emulated device named " + name;
  // The model's Trigger runs under the device lock, like the routed reports.
  std::lock_guard<std::mutex> lock(d->mutex);
  return d->model->Trigger(event, args);
}

json EmuBus::DumpState() const {
  json devices = json::array();
  for (const auto& d : m_devices) {
    json state;
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      state = d->model->DumpState();
    }
    devices.push_back({{"name", d->Desc().name},
                       {"family", d->Desc().family},
                       {"vid", d->Desc().vendorId},
                       {"pid", d->Desc().productId},
                       {"present", d->Present()},
                       {"interfaces", d->Paths()},
                       {"state", std::move(state)}});
  }
  return {{"devices", std::move(devices)}};
}

// Unlike DumpState, Present() is read here while the model lock is held.
json EmuBus::SaveState() const {
  json out = json::object();
  for (const auto& d : m_devices) {
    std::lock_guard<std::mutex> lock(d->mutex);
    out[d->Desc().name] = {{"present", d->Present()}, {"state", d->model->DumpState()}};
  }
  return out;
}

std::string EmuBus::RestoreState(const json& saved) {
  // Every problem line ends in a newline, so callers can append the text after a heading.
  if (!saved.is_object()) return "saved state is not a JSON object\n";
  std::string problems;
  for (const auto& d : m_devices) {
    const auto it = saved.find(d->Desc().name);
    if (it == saved.end()) continue;
    const std::string where = "device \"" + d->Desc().name + "\": ";
    if (!it->is_object()) {
      problems += where + "saved state is not a JSON object\n";
      continue;
    }
    // Model state is restored before plug state. Plugging in afterwards calls PowerOn on the
    // restored model.
    if (const auto s = it->find("state"); s != it->end()) {
      std::lock_guard<std::mutex> lock(d->mutex);
      const std::string problem = d->model->RestoreState(*s);
      if (!problem.empty()) problems += where + "state: " + problem + "\n";
    }
    if (const auto p = it->find("present"); p != it->end()) {
      if (!p->is_boolean()) {
        problems += where + "\"present\" is not true or false\n";
      } else if (p->get<bool>()) {
        // Plug raises an arrival when the device comes back, but the PlugOut branch raises no
        // removal.
        Plug(d->Desc().name);
      } else {
        d->PlugOut();
      }
    }
  }
  return problems;
}

// Everything is unplugged before any model is reset, and no hotplug events are raised.
// RestoreState's result is ignored because Create already accepted this state.
void EmuBus::Reset() {
  for (const auto& d : m_devices) d->PlugOut();
  for (const auto& d : m_devices) {
    {
      std::lock_guard<std::mutex> lock(d->mutex);
      d->model->RestoreState(d->Desc().state);  // checked when the bus was made
    }
    if (d->Desc().present) d->PlugIn();
  }
}

// ---- State file -----------------------------------------------------------------------------

std::filesystem::path EmuStateFile(const std::filesystem::path& dataDir) {
  // Example: "/x/data/" normalises to a path with an empty filename, becomes "/x/data" and yields
  // "/x/data.emu-state.json".
  std::filesystem::path dir = dataDir.lexically_normal();
  if (dir.filename().empty()) dir = dir.parent_path();  // "data/" → "data"
  return dir.parent_path() / (dir.filename().string() + ".emu-state.json");
}

namespace {

std::string DescriptionKey(const std::filesystem::path& file) {
  std::error_code ec;
  // weakly_canonical resolves the existing part of the path, so different relative spellings of
  // one description give one key. On error the lexically normal absolute path is used.
  std::filesystem::path p = std::filesystem::weakly_canonical(std::filesystem::absolute(file), ec);
  if (ec) p = std::filesystem::absolute(file).lexically_normal();
  return p.string();
}

// The file's JSON; null when it does not exist, discarded when it cannot be read as JSON.
json ReadStateFile(const std::filesystem::path& file, bool* exists) {
  std::ifstream in(file, std::ios::binary);
  *exists = static_cast<bool>(in);
  if (!in) return nullptr;
  std::ostringstream text;
  text << in.rdbuf();
  // Parsing without exceptions returns a discarded value for text that is not JSON.
  return json::parse(text.str(), nullptr, false);
}

}  // namespace

void LoadEmuState(EmuBus& bus, const std::filesystem::path& stateFile,
                  const std::filesystem::path& descriptionFile, std::string* warning) {
  bool exists = false;
  const json j = ReadStateFile(stateFile, &exists);
  // A missing file is silent, and so is a file with no entry for this description.
  if (!exists) return;
  const std::string damaged =
      "emulator state file " + stateFile.string() + " is damaged; the description's state is used";
  // A broken file leaves the bus untouched and sets only the damaged warning.
  if (j.is_discarded() || !j.is_object() || !j.contains("descriptions") ||
      !j["descriptions"].is_object()) {
    if (warning) *warning = damaged + "\n";
    return;
  }
  const json& all = j["descriptions"];
  const auto it = all.find(DescriptionKey(descriptionFile));
  if (it == all.end()) return;
  const std::string problems = bus.RestoreState(*it);
  if (warning && !problems.empty())
    *warning = "emulator state file " + stateFile.string() + ":\n" + problems;
}

bool SaveEmuState(const EmuBus& bus, const std::filesystem::path& stateFile,
                  const std::filesystem::path& descriptionFile, std::string* error) {
  bool exists = false;
  json j = ReadStateFile(stateFile, &exists);
  // A discarded, missing or malformed file is replaced by a new object, while the entries of other
  // descriptions in a good file are kept.
  if (!j.is_object() || !j.contains("descriptions") || !j["descriptions"].is_object())
    j = json::object();  // missing or damaged: start a new file
  j["version"] = 1;
  j["descriptions"][DescriptionKey(descriptionFile)] = bus.SaveState();

  std::error_code ec;
  // A failure to create the folder is ignored here and shows up as a failed write.
  if (stateFile.has_parent_path()) std::filesystem::create_directories(stateFile.parent_path(), ec);
  if (!WriteFileAtomic(stateFile, j.dump(2) + "\n")) {
    if (error) *error = "cannot write " + stateFile.string() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

}  // namespace varnel
