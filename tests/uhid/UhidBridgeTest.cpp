// The uhid bridge against a stand-in kernel: each channel is a packet socket whose other end the
// test reads and writes as the kernel's uhid driver would (same event records, one per packet).
#include <gtest/gtest.h>

#include <linux/uhid.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "UhidBridge.h"
#include "emulator/EmuBus.h"
#include "emulator/EmuDescription.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

// One New keyboard: a boot keyboard without report ids (interface 0), consumer input 3 and the
// 520-byte command feature 6 sharing interface 1, the 4-byte notify input 5 on interface 2.
constexpr const char* kDescription = R"({"devices":[{"name":"kb1","family":"New",
  "vid":"0x258a","pid":"0x0120","version":"0x0105","product":"Gaming Keyboard",
  "interfaces":[
   {"interface":0,"descriptor":"05 01 09 06 a1 01 05 07 19 e0 29 e7 15 00 25 01 75 01 95 08 81 02 95 06 75 08 26 ff 00 19 00 2a ff 00 81 00 c0"},
   {"interface":1,"collections":[{"usagePage":"0x000c","usage":1,"reportId":3,"inputLen":3},
                                 {"usagePage":"0xff00","usage":1,"reportId":6,"featureLen":520}]},
   {"interface":2,"collections":[{"usagePage":"0xff00","usage":1,"reportId":5,"inputLen":4}]}],
  "state":{"psd":"4e4b310000000001"}}]})";

class UhidBridgeTest : public ::testing::Test {
 protected:
  void SetUp() override { UseBus(LoadEmuDescription(kDescription)); }
  void UseBus(EmuDescriptionResult d) {
    ASSERT_TRUE(d.description) << d.error;
    std::string error;
    bus = EmuBus::Create(std::move(*d.description), &error);
    ASSERT_TRUE(bus) << error;
  }
  void TearDown() override {
    bridge.reset();
    for (int fd : kernel) ::close(fd);
  }

  void MakeBridge(size_t breakAnswer = 0) {
    UhidBridgeOptions o;
    o.breakAnswer = breakAnswer;
    o.open = [this] {
      int sv[2];
      if (::socketpair(AF_UNIX, SOCK_SEQPACKET | SOCK_NONBLOCK | SOCK_CLOEXEC, 0, sv) != 0) return -1;
      kernel.push_back(sv[1]);
      return sv[0];
    };
    bridge = std::make_unique<UhidBridge>(*bus, o);
  }

  // The next event the bridge sent on a channel; nullopt when none waits (or it was closed).
  std::optional<uhid_event> Next(int channel) {
    auto ev = std::make_unique<uhid_event>();
    const ssize_t n = ::recv(kernel[channel], ev.get(), sizeof *ev, MSG_DONTWAIT);
    if (n <= 0) return std::nullopt;
    EXPECT_EQ(n, static_cast<ssize_t>(sizeof *ev));
    return *ev;
  }
  void Send(int channel, const uhid_event& ev) {
    ASSERT_EQ(::send(kernel[channel], &ev, sizeof ev, 0), static_cast<ssize_t>(sizeof ev));
    std::string error;
    ASSERT_TRUE(bridge->Pump(&error)) << error;
  }
  uhid_event GetReport(int channel, uint8_t id, uint8_t rtype = UHID_FEATURE_REPORT) {
    uhid_event ev{};
    ev.type = UHID_GET_REPORT;
    ev.u.get_report = {77, id, rtype};
    Send(channel, ev);
    auto reply = Next(channel);
    EXPECT_TRUE(reply && reply->type == UHID_GET_REPORT_REPLY && reply->u.get_report_reply.id == 77);
    return reply.value_or(uhid_event{});
  }
  uint16_t SetFeature(int channel, const Bytes& data) {
    uhid_event ev{};
    ev.type = UHID_SET_REPORT;
    ev.u.set_report.id = 78;
    ev.u.set_report.rnum = data[0];
    ev.u.set_report.rtype = UHID_FEATURE_REPORT;
    ev.u.set_report.size = static_cast<uint16_t>(data.size());
    std::memcpy(ev.u.set_report.data, data.data(), data.size());
    Send(channel, ev);
    auto reply = Next(channel);
    EXPECT_TRUE(reply && reply->type == UHID_SET_REPORT_REPLY && reply->u.set_report_reply.id == 78);
    return reply ? reply->u.set_report_reply.err : 0xFFFF;
  }
  // A command of the keyboard: header op, sub, 0, 1 chunk, chunk 0, length 2.
  static Bytes Command(uint8_t op, uint8_t sub) {
    Bytes r(520, 0);
    r[0] = 6; r[1] = op; r[2] = sub; r[4] = 1; r[6] = 2;
    return r;
  }

  std::unique_ptr<EmuBus> bus;
  std::unique_ptr<UhidBridge> bridge;
  std::vector<int> kernel;  // the stand-in kernel's end of each channel, in opening order
};

TEST_F(UhidBridgeTest, OneDevicePerInterfaceWithItsDescriptorAndIds) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  ASSERT_EQ(kernel.size(), 3u);
  EXPECT_EQ(bridge->DeviceCount(), 3u);
  for (int i = 0; i < 3; ++i) {
    auto ev = Next(i);
    ASSERT_TRUE(ev && ev->type == UHID_CREATE2) << i;
    const uhid_create2_req& c = ev->u.create2;
    EXPECT_STREQ(reinterpret_cast<const char*>(c.name), "Gaming Keyboard");
    EXPECT_EQ(reinterpret_cast<const char*>(c.phys), "varnel-uhid/kb1/input" + std::to_string(i));
    EXPECT_EQ(c.bus, 0x03);
    EXPECT_EQ(c.vendor, 0x258Au);
    EXPECT_EQ(c.product, 0x0120u);
    EXPECT_EQ(c.version, 0x0105u);
    const Bytes& rd = bus->Description().devices[0].interfaces[static_cast<size_t>(i)].descriptor;
    ASSERT_EQ(c.rd_size, rd.size());
    EXPECT_EQ(Bytes(c.rd_data, c.rd_data + c.rd_size), rd);
    EXPECT_FALSE(Next(i)) << "one event per device";
  }
}

TEST_F(UhidBridgeTest, FeatureRequestsReachTheFirmwareAndItsInputComesBack) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  for (int i = 0; i < 3; ++i) Next(i);

  // Identification: the answer is the whole declared report, id first.
  EXPECT_EQ(SetFeature(1, Command(0x82, 0)), 0);
  uhid_event reply = GetReport(1, 6);
  EXPECT_EQ(reply.u.get_report_reply.err, 0);
  ASSERT_EQ(reply.u.get_report_reply.size, 520);
  const uint8_t* d = reply.u.get_report_reply.data;
  EXPECT_EQ(Bytes(d, d + 16), (Bytes{6, 0x82, 0, 0, 1, 0, 2, 0, 0x4e, 0x4b, 0x31, 0, 0, 0, 0, 1}));

  // The probe answer is an input report of the notify interface, sent unasked.
  EXPECT_EQ(SetFeature(1, Command(0xAA, 0xC7)), 0);
  auto input = Next(2);
  ASSERT_TRUE(input && input->type == UHID_INPUT2);
  EXPECT_EQ(Bytes(input->u.input2.data, input->u.input2.data + input->u.input2.size),
            (Bytes{5, 0xAA, 0xC7, 0}));
  EXPECT_FALSE(Next(1));

  // Refused: a report id the interface has not, an input-report request, a feature request on
  // an interface without features. uhid answers each with an error (EIO for the caller).
  EXPECT_NE(GetReport(1, 9).u.get_report_reply.err, 0);
  EXPECT_NE(GetReport(1, 3, UHID_INPUT_REPORT).u.get_report_reply.err, 0);
  EXPECT_NE(GetReport(2, 5).u.get_report_reply.err, 0);
  EXPECT_NE(GetReport(0, 0).u.get_report_reply.err, 0);
}

TEST_F(UhidBridgeTest, InputOfAnInterfaceWithoutReportIdsGoesWithoutTheZero) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  for (int i = 0; i < 3; ++i) Next(i);
  bus->Scripted().QueueInput("emu:kb1/0", Bytes{0, 2, 0, 4, 0, 0, 0, 0});
  bus->Scripted().QueueInput("emu:kb1/1#1", Bytes{3, 0xE9, 0});
  ASSERT_TRUE(bridge->Pump(&error)) << error;
  auto kb = Next(0);
  ASSERT_TRUE(kb && kb->type == UHID_INPUT2);
  EXPECT_EQ(Bytes(kb->u.input2.data, kb->u.input2.data + kb->u.input2.size), (Bytes{2, 0, 4, 0, 0, 0, 0}));
  auto consumer = Next(1);
  ASSERT_TRUE(consumer && consumer->type == UHID_INPUT2);
  EXPECT_EQ(Bytes(consumer->u.input2.data, consumer->u.input2.data + consumer->u.input2.size),
            (Bytes{3, 0xE9, 0}));
}

TEST_F(UhidBridgeTest, BreakAnswerSpoilsExactlyThatAnswer) {
  MakeBridge(2);
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  for (int i = 0; i < 3; ++i) Next(i);
  SetFeature(1, Command(0x82, 0));
  EXPECT_EQ(GetReport(1, 6).u.get_report_reply.data[1], 0x82);
  EXPECT_EQ(GetReport(1, 6).u.get_report_reply.data[1], 0x82 ^ 0xFF);
  EXPECT_EQ(GetReport(1, 6).u.get_report_reply.data[1], 0x82);
}

TEST_F(UhidBridgeTest, UnplugDestroysAndPlugCreatesAgain) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  for (int i = 0; i < 3; ++i) Next(i);
  SetFeature(1, Command(0x82, 0));

  ASSERT_TRUE(bridge->Unplug("kb1", &error)) << error;
  EXPECT_EQ(bridge->DeviceCount(), 0u);
  EXPECT_FALSE(bus->IsPresent("kb1"));
  for (int i = 0; i < 3; ++i) {
    auto ev = Next(i);
    EXPECT_TRUE(ev && ev->type == UHID_DESTROY) << i;
    char c;
    EXPECT_EQ(::recv(kernel[static_cast<size_t>(i)], &c, 1, MSG_DONTWAIT), 0) << "channel closed";
  }

  ASSERT_TRUE(bridge->Plug("kb1", &error)) << error;
  ASSERT_EQ(kernel.size(), 6u);
  EXPECT_TRUE(bus->IsPresent("kb1"));
  for (int i = 3; i < 6; ++i) {
    auto ev = Next(i);
    EXPECT_TRUE(ev && ev->type == UHID_CREATE2) << i;
  }
  // Plugged in anew, the firmware has forgotten the pending identification.
  const uhid_event reply = GetReport(4, 6);
  EXPECT_EQ(reply.u.get_report_reply.data[1], 0);

  EXPECT_FALSE(bridge->Unplug("nobody", &error));
  EXPECT_NE(error.find("nobody"), std::string::npos);
  EXPECT_FALSE(bridge->Plug("nobody", &error));
}

TEST_F(UhidBridgeTest, ControlCommands) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  bool quit = false;
  EXPECT_EQ(bridge->RunCommand("  ", &quit), "");
  EXPECT_EQ(bridge->RunCommand("unplug kb1", &quit), "");
  EXPECT_EQ(bridge->DeviceCount(), 0u);
  EXPECT_EQ(bridge->RunCommand("plug kb1", &quit), "");
  EXPECT_EQ(bridge->DeviceCount(), 3u);
  EXPECT_NE(bridge->RunCommand("unplug kb9", &quit).find("kb9"), std::string::npos);
  EXPECT_NE(bridge->RunCommand("notify kb1 dpi 2", &quit), "");  // the New family has no events
  for (const char* bad : {"unplug", "plug a b", "reboot kb1", "quit now"})
    EXPECT_NE(bridge->RunCommand(bad, &quit).find("unknown command"), std::string::npos) << bad;
  EXPECT_FALSE(quit);
  EXPECT_EQ(bridge->RunCommand("quit", &quit), "");
  EXPECT_TRUE(quit);
}

// The shipped wireless mouse: two feature reports of different lengths share interface 2, and
// an event on the device reaches the kernel as a notification on interface 1.
class UhidBridge24G : public UhidBridgeTest {
 protected:
  void SetUp() override {
    UseBus(LoadEmuDescriptionFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/24G/emulator.json"));
  }
};

TEST_F(UhidBridge24G, FeatureLengthsPerReportAndDeviceEvents) {
  MakeBridge();
  std::string error;
  ASSERT_TRUE(bridge->Start(&error)) << error;
  ASSERT_EQ(kernel.size(), 6u);  // mouse and receiver, three interfaces each
  for (int i = 0; i < 6; ++i) ASSERT_TRUE(Next(i));

  for (const auto& [id, len] : {std::pair<uint8_t, uint16_t>{5, 8}, {8, 520}}) {
    const uhid_event reply = GetReport(2, id);
    ASSERT_EQ(reply.type, UHID_GET_REPORT_REPLY);
    EXPECT_EQ(reply.u.get_report_reply.err, 0) << int(id);
    EXPECT_EQ(reply.u.get_report_reply.size, len) << int(id);
    EXPECT_EQ(reply.u.get_report_reply.data[0], id);
  }

  bool quit = false;
  EXPECT_EQ(bridge->RunCommand("notify mouse dpi 2", &quit), "");
  ASSERT_TRUE(bridge->Pump(&error)) << error;
  auto input = Next(1);
  ASSERT_TRUE(input && input->type == UHID_INPUT2);
  ASSERT_EQ(input->u.input2.size, 8);
  EXPECT_EQ(input->u.input2.data[0], 7);
  EXPECT_EQ(input->u.input2.data[3], 2);  // the DPI level now current
}

TEST_F(UhidBridgeTest, AChannelThatCannotBeOpenedIsReported) {
  UhidBridgeOptions o;
  o.open = [] {
    errno = ENOENT;
    return -1;
  };
  UhidBridge b(*bus, o);
  std::string error;
  EXPECT_FALSE(b.Start(&error));
  EXPECT_NE(error.find("/dev/uhid"), std::string::npos);
  EXPECT_EQ(b.DeviceCount(), 0u);
}

}  // namespace
}  // namespace varnel
