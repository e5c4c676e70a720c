#pragma once
// Arrival and removal of the configured devices as typed events: a hot-plug feed (the libudev
// monitor, or the emulated bus in demo mode and tests) drained and matched to the device slots.
#include <vector>

#include "device/DeviceEvents.h"
#include "hid/HotplugSource.h"

namespace varnel {

// The typed event of one hot-plug event, with the slot its ids belong to.
DeviceEvent SlotHotplugEvent(const HotplugEvent& event);

// Drains the feed and hands its events to the listener, in order; returns how many.
size_t DeliverHotplugEvents(HotplugFeed& feed, DeviceEventListener& listener);

}  // namespace varnel
