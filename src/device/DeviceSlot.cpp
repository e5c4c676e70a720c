/*
 * Maps each DeviceSlot to its name, its selector key and value, and its configured ids, all read
 * from gVar. It then matches ids against the HID bus or against a hot-plug event.
 */
#include "device/DeviceSlot.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "hid/HidBackend.h"

namespace varnel {

std::string_view SlotName(DeviceSlot slot) {
  switch (slot) {
    case DeviceSlot::Mouse: return "mouse";
    case DeviceSlot::Keyboard: return "keyboard";
    case DeviceSlot::Pad: return "pad";
  }
  // Reached only for a value outside the three enumerators, as are the empty and 0 fallbacks of
  // the other switches.
  return "";
}

std::optional<DeviceSlot> SlotFromName(std::string_view name) {
  // Exact, case-sensitive comparison, so "Mouse" gives nullopt.
  for (DeviceSlot s : kDeviceSlots)
    if (SlotName(s) == name) return s;
  return std::nullopt;
}

std::string_view SelectorKey(DeviceSlot slot) {
  switch (slot) {
    case DeviceSlot::Mouse: return "MsFw";
    case DeviceSlot::Keyboard: return "KbFw";
    case DeviceSlot::Pad: return "PadFw";
  }
  return "";
}

int32_t SlotSelector(DeviceSlot slot) {
  switch (slot) {
    case DeviceSlot::Mouse: return gVar.nMsFw;
    case DeviceSlot::Keyboard: return gVar.nKbFw;
    case DeviceSlot::Pad: return gVar.nPadFw;
  }
  return 0;
}

SlotIds ConfiguredIds(DeviceSlot slot) {
  SlotIds ids;
  // Zero product ids mean unset and are dropped, so pids may be empty, for example a pad whose
  // wPid is 0.
  const auto add = [&ids](uint16_t pid) {
    if (pid != 0) ids.pids.push_back(pid);
  };
  switch (slot) {
    case DeviceSlot::Mouse:
      ids.vid = gVar.Ms.wVid;
      // The mouse's wPid and wPid2 are lists and are flattened in order; the keyboard and pad hold
      // single values.
      for (uint16_t p : gVar.Ms.wPid) add(p);
      for (uint16_t p : gVar.Ms.wPid2) add(p);
      break;
    case DeviceSlot::Keyboard:
      ids.vid = gVar.Kb.wVid;
      add(gVar.Kb.wPid);
      add(gVar.Kb.wPid2);
      break;
    case DeviceSlot::Pad:
      ids.vid = gVar.Pad.wVid;
      add(gVar.Pad.wPid);
      break;
  }
  return ids;
}

bool SlotPresent(DeviceSlot slot) {
  const SlotIds ids = ConfiguredIds(slot);
  // Enumerates the whole bus on every call. With empty pids nothing can match, so an unconfigured
  // slot is never present.
  for (const HidInterfaceInfo& i : GetHidBackend().Enumerate()) {
    if (i.vendorId != ids.vid) continue;
    if (std::find(ids.pids.begin(), ids.pids.end(), i.productId) != ids.pids.end()) return true;
  }
  return false;
}

std::optional<DeviceSlot> SlotOfIds(uint16_t vid, uint16_t pid) {
  // Rejected up front because the mouse lists may hold zero entries for unset ids, and in() would
  // otherwise match them.
  if (pid == 0) return std::nullopt;
  const auto in = [pid](const auto& list) {
    return std::find(std::begin(list), std::end(list), pid) != std::end(list);
  };
  // Checked before keyboard and pad, so ids configured for several slots resolve to the mouse.
  if (vid == gVar.Ms.wVid && (in(gVar.Ms.wPid) || in(gVar.Ms.wPid2))) return DeviceSlot::Mouse;
  if (vid == gVar.Kb.wVid && pid == gVar.Kb.wPid) return DeviceSlot::Keyboard;
  if (vid == gVar.Pad.wVid && pid == gVar.Pad.wPid) return DeviceSlot::Pad;
  return std::nullopt;
}

}  // namespace varnel
