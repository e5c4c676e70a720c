/*
 * Turns each hot-plug event into a DeviceArrived or DeviceRemoved carrying its ids, path and
 * matched slot, logging each one. It also drains a feed into a listener one event at a time, in
 * order.
 */
#include "device/HotplugEvents.h"

#include "platform/Log.h"

namespace varnel {

DeviceEvent SlotHotplugEvent(const HotplugEvent& event) {
  const std::optional<DeviceSlot> slot = SlotOfIds(event.vendorId, event.productId);
  // The logged slot number is the enum index plus one (mouse 1, keyboard 2, pad 3), or 0 when the
  // ids match no slot.
  LogPrint("nDevTy=%d, nNewVID=%04X, nNewPID=%04X", slot ? static_cast<int>(*slot) + 1 : 0,
           event.vendorId, event.productId);
  if (event.action == HotplugAction::Arrival)
    return DeviceArrived{slot, event.vendorId, event.productId, event.path};
  // Any action other than Arrival becomes a removal.
  return DeviceRemoved{slot, event.vendorId, event.productId, event.path};
}

size_t DeliverHotplugEvents(HotplugFeed& feed, DeviceEventListener& listener) {
  size_t handed = 0;
  for (const HotplugEvent& e : feed.Drain()) {
    // Events with no matching slot are still delivered, with an empty slot.
    listener.OnDeviceEvent(SlotHotplugEvent(e));
    ++handed;
  }
  return handed;
}

}  // namespace varnel
