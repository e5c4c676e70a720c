#pragma once
// The device of one slot for one command: found through the family table, made the store's device
// when it is connected, and written through the slot's apply worker while the command waits.
#include <nlohmann/json.hpp>

#include <ostream>
#include <string>
#include <variant>
#include <vector>

#include "CommandGroups.h"
#include "config/AppConfig.h"
#include "config/LangText.h"
#include "device/ApplyWorker.h"
#include "device/DeviceEvents.h"
#include "device/DeviceObjectParts.h"
#include "device/DeviceSlot.h"
#include "device/FamilyTable.h"
#include "device/SlotEvents.h"
#include "platform/NumberText.h"
#include "store/ProList.h"

namespace varnel::cli {

// Progress positions of the apply, one line each on stderr (from the slot's apply worker).
class ProgressLines final : public DeviceEventListener {
 public:
  explicit ProgressLines(std::ostream& err) : m_err(err) {}
  void OnDeviceEvent(const DeviceEvent& event) override {
    const auto* p = std::get_if<ApplyProgress>(&event);
    if (p == nullptr) return;
    m_positions.push_back(static_cast<uint32_t>(p->position));
    m_err << "varnelctl: apply " << p->position << "%\n";
  }
  const std::vector<uint32_t>& Positions() const { return m_positions; }

 private:
  std::ostream& m_err;
  std::vector<uint32_t> m_positions;
};

struct SlotDevice {
  SlotDevice(CliContext& c, DeviceSlot s) : ctx(c), slot(s), progress(c.err), events(s, progress) {}

  bool Fail(int rc, const std::string& text) {
    ctx.err << "varnelctl: " << text << "\n";
    ctx.rc = rc;
    return false;
  }

  // Finds the device. A connected one becomes the store's device of the slot, and the current
  // profile's mode follows its connection as when the main window makes a profile current. False
  // (exit code 1, the reason on err) when it cannot be used, unless [OPT] GoWithNoDev lets the
  // command go on without it.
  bool Connect(CProList& list, DeviceObjectParts& devices) {
    found = FindDevice(slot, &events);
    events.SetDevice(found.device.get());
    if (!found.device)
      return Fail(1, "this build has no device object for " + std::string(SelectorKey(slot)) +
                         " " + NumberHex(static_cast<uint32_t>(SlotSelector(slot))));
    if (!found.Connected()) {
      if (gVar.nGoWithNoDev != 0) return true;
      std::string why = LookupTextOr("tc_msg13", "The device is not connected");
      if (found.found < 0)
        why.append(" (a ").append(SlotName(slot)).append(
            " was found, but it did not answer as the configured model must: it was rejected)");
      else if (const std::string because =
                   found.device->Info().extra.value("notFoundBecause", std::string());
               !because.empty())
        why.append(" (").append(because).append(")");
      else
        why.append(" (no ").append(SlotName(slot)).append(" found)");
      return Fail(1, why);
    }
    devices.Set(slot, found.device.get());
    if (ProfileRecord* cur = list.Current()) {
      list.SetAsCurProfile(cur->dwID);
      // A mouse with a mode button: the profile follows the mode the mouse runs.
      const std::optional<int> mode = found.device->Info().mode;
      if (slot == DeviceSlot::Mouse && mode && gVar.Ms.nSingleMode == 0)
        cur->Ms.Pro8948.nMode = static_cast<uint32_t>(*mode - 1);
    }
    return true;
  }

  // The apply of the slot through its worker; the command waits for it. True when written.
  bool Apply(const ProfileRecord& record, uint32_t flags) {
    ApplyWorker worker(*found.device, events, progress);
    const ApplyFinished result = worker.Wait(worker.Request(record, flags, true));
    worker.Stop();
    found.device->StopNotify();
    applied = result.status == ApplyStatus::Applied;
    if (!applied) ctx.rc = 1;
    return applied;
  }

  // "applied" and "progress" for the command's JSON (when there is a device object).
  void AddTo(nlohmann::json& j) const {
    if (!found.device) return;
    j["applied"] = applied;
    j["progress"] = progress.Positions();
  }

  CliContext& ctx;
  DeviceSlot slot;
  ProgressLines progress;
  SlotEvents events;
  DeviceFind found;
  bool applied = false;
};

}  // namespace varnel::cli
