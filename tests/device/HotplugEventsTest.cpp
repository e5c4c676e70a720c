// Hot-plug as typed events: the emulated bus's plug and unplug arrive as the kernel's would, and
// each event names the configured slot its ids belong to.
#include <gtest/gtest.h>
#include <poll.h>

#include <filesystem>
#include <mutex>
#include <vector>

#include "config/AppConfig.h"
#include "device/HotplugEvents.h"
#include "emulator/EmuBus.h"

namespace varnel {
namespace {

struct Collected : DeviceEventListener {
  void OnDeviceEvent(const DeviceEvent& e) override { events.push_back(e); }
  std::vector<DeviceEvent> events;
};

bool Readable(int fd) {
  pollfd p{fd, POLLIN, 0};
  return ::poll(&p, 1, 0) == 1;
}

TEST(HotplugEvents, PlugAndUnplugOfTheEmulatedBusArriveAsTypedEventsOfTheirSlot) {
  gVar = GVar{};
  gVar.Ms.wVid = 0x258a;
  gVar.Ms.wPid[0] = 0x0036;
  gVar.Ms.wPid2[0] = 0x0037;
  std::string error;
  auto bus = EmuBus::CreateFromFile(
      std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/24G/emulator.json", &error);
  ASSERT_TRUE(bus) << error;
  HotplugFeed& feed = bus->Hotplug();
  EXPECT_FALSE(Readable(feed.Fd()));

  ASSERT_TRUE(bus->Unplug("mouse"));
  ASSERT_TRUE(bus->Unplug("mouse"));  // already out: nothing more happens
  ASSERT_TRUE(bus->Plug("mouse"));
  EXPECT_TRUE(Readable(feed.Fd()));
  Collected got;
  EXPECT_EQ(DeliverHotplugEvents(feed, got), 2u);
  EXPECT_FALSE(Readable(feed.Fd()));
  const std::vector<DeviceEvent> expected = {
      DeviceRemoved{DeviceSlot::Mouse, 0x258a, 0x0036, "emu:mouse/"},
      DeviceArrived{DeviceSlot::Mouse, 0x258a, 0x0036, "emu:mouse/"}};
  EXPECT_EQ(got.events, expected);

  // A device of no configured slot still comes through, without a slot.
  EXPECT_EQ(SlotHotplugEvent({HotplugAction::Removal, 0x046d, 0xc077, "/dev/hidraw9"}),
            DeviceEvent(DeviceRemoved{std::nullopt, 0x046d, 0xc077, "/dev/hidraw9"}));
  EXPECT_EQ(SlotHotplugEvent({HotplugAction::Arrival, 0x258a, 0x0037, "/dev/hidraw3"}),
            DeviceEvent(DeviceArrived{DeviceSlot::Mouse, 0x258a, 0x0037, "/dev/hidraw3"}));
  gVar = GVar{};
}

}  // namespace
}  // namespace varnel
