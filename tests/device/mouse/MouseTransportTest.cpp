/*
 * Tests a mouse transport against a scripted HID bus and a virtual clock. It checks how command
 * and data reports are framed for each report layout, which answer bytes are read back, and how
 * failures are retried, paused and logged. It also checks that concurrent queries stay paired on
 * the wire, and that a reader thread forwards notification reports to a sink. The remaining tests
 * cover how the interface walk assigns command, data and notification roles. Each test works by
 * inspecting the bus's recorded transfers, the clock's recorded sleeps, captured log lines and the
 * sink's posted events.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/DeviceModel.h"
#include "device/mouse/MouseTransport.h"
#include "hid/ScriptedHidBackend.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using test::LogCapture;
using test::PostedEvent;
using test::RecordingSink;
using test::WaitUntil;
using ::testing::ElementsAre;
using ::testing::IsEmpty;

constexpr uint16_t kVid = 0x258a;
constexpr uint16_t kPid = 0x1007;
constexpr uint16_t kPid2 = 0x1008;

// Builds one interface description, by default under vendor kVid on the vendor-defined usage page
// 0xFF00. In these tests the lengths decide the role: a feature length equal to the layout's
// command length means command, 520 means data, and zero feature with 8 input bytes means
// notification.
HidInterfaceInfo Iface(const std::string& path, uint16_t pid, uint16_t featureLen,
                       uint16_t inputLen = 0, uint16_t vid = kVid, uint16_t usagePage = 0xFF00) {
  HidInterfaceInfo i;
  i.path = path;
  i.vendorId = vid;
  i.productId = pid;
  i.usagePage = usagePage;
  i.usage = 1;
  i.featureLen = featureLen;
  i.inputLen = inputLen;
  return i;
}

// The report layouts of the three mouse families.
constexpr MouseReportLayout k24G{8, 8};
// The first field is the command report length, which Plug gives to the cmd interface. The second
// appears as byte 0 of every data report, as the per-family test checks.
constexpr MouseReportLayout k24GLow4{8, 6};  // a 24G configuration whose low nibble is 4
constexpr MouseReportLayout kFour{6, 6};
constexpr MouseReportLayout k8948{6, 4};

// A mouse object whose interfaces the test hands over.
class TestMouse : public CMouseDevBase {
 public:
  using CMouseDevBase::CMouseDevBase;
  // Bypasses the interface walk by wrapping already opened handles and passing them to
  // AdoptInterfaces.
  void Adopt(HidHandle cmd, HidHandle data, HidHandle notify) {
    MouseInterfaces found;
    found.hCmd = cmd;
    found.hData = data;
    found.hNotify = notify;
    AdoptInterfaces(found);
  }
  // Reads the notify handle atomically, since the reader thread can access it concurrently.
  HidHandle Notify() const { return m_hNotify.load(); }
  bool ReaderRunning() const { return m_reader.IsRunning(); }
};

// A mouse on the scripted bus with command "cmd", data "data" and notification "ntf"
// interfaces, a virtual clock and the log captured.
class MouseFixture : public ::testing::Test {
 protected:
  // The clock and bus are declared before their scoped installers, so each installer is built
  // after its target and destroyed before it. m_mouse is declared last, so it is destroyed first
  // while both are still installed.
  MouseFixture() : m_scopedClock(m_clock), m_scopedBus(m_bus) {}

  // Only the notification interface is opened ReadWrite; cmd and data use HidOpenAccess::None.
  // Plug is called again in loops after Unplug to switch layouts.
  void Plug(MouseReportLayout family, int32_t msFw) {
    const uint16_t cmdLen = static_cast<uint16_t>(family.cmdLen);
    m_bus.AddInterface(Iface("cmd", kPid, cmdLen));
    m_bus.AddInterface(Iface("data", kPid, 520));
    m_bus.AddInterface(Iface("ntf", kPid, 0, 8));
    m_mouse = std::make_unique<TestMouse>(family, msFw, &m_sink);
    m_mouse->Adopt(m_bus.Open("cmd", HidOpenAccess::None).value,
                   m_bus.Open("data", HidOpenAccess::None).value,
                   m_bus.Open("ntf", HidOpenAccess::ReadWrite).value);
  }

  // Filters the bus's transfer record by operation name, such as "set_feature", "get_feature" or
  // "read".
  std::vector<ScriptedTransfer> Ops(const char* op) const {
    std::vector<ScriptedTransfer> out;
    for (const auto& t : m_bus.Transfers())
      if (t.op == op) out.push_back(t);
    return out;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  ScriptedHidBackend m_bus;
  ScopedHidBackend m_scopedBus;
  LogCapture m_log{1};
  RecordingSink m_sink;
  std::unique_ptr<TestMouse> m_mouse;
};

// A command goes out as report id 5 followed by the five payload bytes, zero-padded to the command
// length: 8 gives two trailing zeros, 6 gives none. A data report is 520 bytes: the layout's id,
// then the first 518 record bytes, then a zero.
TEST_F(MouseFixture, CommandAndDataReportsOnTheWirePerFamily) {
  struct Case {
    MouseReportLayout family;
    int32_t msFw;
    std::vector<uint8_t> cmd;
    uint8_t dataId;
  };
  const Case cases[] = {
      {k24G, 0x05, {5, 0x1B, 1, 2, 3, 4, 0, 0}, 8},
      {k24GLow4, 0x04, {5, 0x1B, 1, 2, 3, 4, 0, 0}, 6},
      {k8948, 0x01, {5, 0x1B, 1, 2, 3, 4}, 4},
      {kFour, 0x04, {5, 0x1B, 1, 2, 3, 4}, 6},
  };
  for (const Case& c : cases) {
    m_bus.Unplug();
    Plug(c.family, c.msFw);
    // Marks where this case's transfers begin in the record, which keeps growing across cases.
    const size_t before = m_bus.Transfers().size();
    std::vector<uint8_t> record(519);
    // record[i] is i+1, so report byte 518 holds record[517], which is 518, or 6 as a byte.
    for (size_t i = 0; i < record.size(); ++i) record[i] = static_cast<uint8_t>(i + 1);
    ASSERT_TRUE(m_mouse->SendCmd({0x1B, 1, 2, 3, 4}));
    ASSERT_TRUE(m_mouse->SendData(record));
    const auto all = m_bus.Transfers();
    ASSERT_EQ(all.size(), before + 2);
    EXPECT_EQ(all[before].path, "cmd");
    EXPECT_EQ(all[before].data, c.cmd);
    const std::vector<uint8_t>& data = all[before + 1].data;
    EXPECT_EQ(all[before + 1].path, "data");
    ASSERT_EQ(data.size(), 520u);
    EXPECT_EQ(data[0], c.dataId);
    EXPECT_EQ(data[1], 1);      // record byte 0
    EXPECT_EQ(data[518], 518 & 0xFF);  // record byte 517
    EXPECT_EQ(data[519], 0);    // record byte 518 is not sent
  }
}

// With the 24G layout, a command answer is report bytes 1 to 5, here 0x11 to 0x15, and GetPsd
// takes bytes 2 to 5.
TEST_F(MouseFixture, AnswersComeFromTheRightReportBytes) {
  Plug(k24G, 0x05);
  m_bus.OnGetFeature("cmd", 5, [](std::span<uint8_t> r) {
    EXPECT_EQ(r.size(), 8u);
    for (size_t i = 1; i < r.size(); ++i) r[i] = static_cast<uint8_t>(0x10 + i);
    return HidStatus::Ok;
  });
  m_bus.OnGetFeature("data", 8, [](std::span<uint8_t> r) {
    for (size_t i = 1; i < r.size(); ++i) r[i] = static_cast<uint8_t>(i);
    return HidStatus::Ok;
  });
  // r[0] is not written by either handler, so it holds only the report id.
  CmdBytes answer{};
  ASSERT_TRUE(m_mouse->QueryCmd(0x90, answer));
  EXPECT_EQ(answer, (CmdBytes{0x11, 0x12, 0x13, 0x14, 0x15}));
  std::array<uint8_t, 4> psd{};
  ASSERT_TRUE(m_mouse->GetPsd(psd));
  EXPECT_EQ(psd, (std::array<uint8_t, 4>{0x12, 0x13, 0x14, 0x15}));

  std::array<uint8_t, 500> block{};
  // Clears earlier sleeps so that only those taken by ReadData are recorded.
  m_clock.ClearSleeps();
  // ReadData copies the data report from offset 8. So block[0] is r[8] = 8, and block[499] is
  // r[507] = 507 & 0xFF.
  ASSERT_TRUE(m_mouse->ReadData(0x11, block));
  EXPECT_EQ(block[0], 8);
  EXPECT_EQ(block[499], 507 & 0xFF);
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(30u));  // the command delay, nothing else
  const auto sets = Ops("set_feature");
  // The last set_feature is ReadData's own command 0x11, zero-padded to 8 bytes.
  EXPECT_EQ(sets.back().data, (std::vector<uint8_t>{5, 0x11, 0, 0, 0, 0, 0, 0}));
}

// Each failed transfer is followed by a 200 ms pause, and the error line is logged only once every
// attempt has failed.
TEST_F(MouseFixture, RetriesThreeTimesWithPausesThenLogsTheError) {
  Plug(k8948, 0x01);
  m_bus.OnGetFeature("cmd", 5, [](std::span<uint8_t>) { return HidStatus::Ok; });

  // Two failures, then success: two pauses, no error line.
  m_bus.FailTransfer(1, HidStatus::IoError, "cmd");
  // The first two cmd transfers fail and the third succeeds, giving two pauses.
  m_bus.FailTransfer(2, HidStatus::IoError, "cmd");
  EXPECT_TRUE(m_mouse->SendCmd({2, 1, 0, 0, 0}));
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(200u, 200u));
  // A retry that eventually succeeds must leave no error line.
  EXPECT_EQ(m_log.Count("SendCmd err=31"), 0u);

  struct Case {
    const char* name;
    std::function<bool()> call;
    const char* path;
    const char* line;
  };
  const std::vector<Case> cases = {
      {"SendCmd", [&] { return m_mouse->SendCmd({2, 0, 0, 0, 0}); }, "cmd", "SendCmd err=31"},
      {"GetCmd", [&] { CmdBytes a; return m_mouse->GetCmd(a); }, "cmd", "GetCmd err=31"},
      {"SendData", [&] { return m_mouse->SendData(std::vector<uint8_t>(519)); }, "data",
       "SendData err=31"},
      {"GetData", [&] { std::array<uint8_t, 500> b; return m_mouse->GetData(b); }, "data",
       "GetData err=31"},
  };
  for (const Case& c : cases) {
    // Removes the previous case's permanent fault so that only c.path fails in this case.
    m_bus.ClearFaults();
    m_bus.FailAlways(HidStatus::IoError, c.path);
    m_clock.ClearSleeps();
    const size_t before = m_bus.TransferCount();
    EXPECT_FALSE(c.call()) << c.name;
    // Exactly three attempts, each followed by a pause, including the last.
    EXPECT_EQ(m_bus.TransferCount() - before, 3u) << c.name;
    EXPECT_THAT(m_clock.Sleeps(), ElementsAre(200u, 200u, 200u)) << c.name;
    EXPECT_TRUE(m_log.Has(c.line)) << c.name;
  }

  // An unplugged device reports the not-connected error.
  m_bus.ClearFaults();
  // Unplugging gives a different error code from an IO error, and it still ends in a logged
  // failure.
  m_bus.Unplug("cmd");
  EXPECT_FALSE(m_mouse->SendCmd({1, 0, 0, 0, 0}));
  EXPECT_TRUE(m_log.Has("SendCmd err=1167"));
}

// QueryCmd must not issue get_feature when its command could not be sent.
TEST_F(MouseFixture, QueryStopsAfterAFailedCommandAndGetDataNeedsTheDataHandle) {
  Plug(k24G, 0x05);
  m_bus.FailAlways(HidStatus::IoError, "cmd");
  CmdBytes answer{};
  EXPECT_FALSE(m_mouse->QueryCmd(0x80, answer));
  EXPECT_TRUE(Ops("get_feature").empty());

  // A mouse that has adopted no interfaces has no data handle. GetData then fails at once, with no
  // transfer and no retry pause.
  TestMouse bare(k24G, 0x05, nullptr);
  m_clock.ClearSleeps();
  const size_t before = m_bus.TransferCount();
  std::array<uint8_t, 500> block{};
  EXPECT_FALSE(bare.GetData(block));
  EXPECT_EQ(m_bus.TransferCount(), before);
  EXPECT_THAT(m_clock.Sleeps(), IsEmpty());
}

// At level 4, SendCmd logs the five command bytes as two-digit hex. GetCmd logs the report id and
// answer bytes 1 to 4 in unpadded lowercase hex.
TEST_F(MouseFixture, LevelFourLogsCommandsAndAnswers) {
  LogCapture log4(4);
  Plug(k24G, 0x05);
  m_bus.OnGetFeature("cmd", 5, [](std::span<uint8_t> r) {
    r[1] = 0x01;
    r[2] = 0xAB;
    r[3] = 0x0C;
    r[4] = 0x7F;
    return HidStatus::Ok;
  });
  CmdBytes answer{};
  ASSERT_TRUE(m_mouse->QueryCmd(0x01, answer));
  EXPECT_TRUE(log4.Has("SendCmd: 01,00,00,00,00"));
  EXPECT_TRUE(log4.Has("GetCmd 5 1 ab c 7f"));
}

// Each QueryCmd must hold the device across its set and its get. Otherwise one thread's get could
// answer the other thread's command, breaking the echo check.
TEST_F(MouseFixture, QueriesFromTwoThreadsDoNotInterleaveOnTheWire) {
  Plug(k24G, 0x05);
  // Guards only the shared byte against data races between handlers; it does not keep a set and a
  // get together.
  std::mutex m;
  uint8_t last = 0;
  m_bus.OnSetFeature("cmd", 5, [&](std::span<const uint8_t> r) {
    {
      std::lock_guard<std::mutex> lock(m);
      last = r[1];
    }
    // Yields between the set and the get to invite the other thread to interleave.
    std::this_thread::yield();
    return HidStatus::Ok;
  });
  m_bus.OnGetFeature("cmd", 5, [&](std::span<uint8_t> r) {
    std::lock_guard<std::mutex> lock(m);
    r[1] = last;  // echoes the command it answers
    return HidStatus::Ok;
  });
  constexpr int kRounds = 200;
  std::atomic<int> wrong{0};
  auto worker = [&](uint8_t code) {
    for (int i = 0; i < kRounds; ++i) {
      CmdBytes a{};
      if (!m_mouse->QueryCmd(code, a) || a[0] != code) ++wrong;
    }
  };
  std::thread t1(worker, uint8_t{0x80});
  std::thread t2(worker, uint8_t{0x90});
  t1.join();
  t2.join();
  EXPECT_EQ(wrong.load(), 0);
  const auto all = m_bus.Transfers();
  // 2 threads × 200 rounds × 2 transfers per query.
  ASSERT_EQ(all.size(), 4u * kRounds);
  for (size_t i = 0; i < all.size(); i += 2) {
    ASSERT_EQ(all[i].op, "set_feature") << i;
    ASSERT_EQ(all[i + 1].op, "get_feature") << i;
    ASSERT_EQ(all[i + 1].data[1], all[i].data[1]) << i;
  }
}

// InitialDriver returns 1 and starts the reader. After the report id 7, bytes 1 to 4 are packed
// little-endian into wParam, so 11 04 23 00 becomes 0x00230411.
TEST_F(MouseFixture, ReaderForwardsNotificationBytesToTheOwner) {
  Plug(k24G, 0x05);
  EXPECT_EQ(m_mouse->InitialDriver(&m_sink), 1);
  m_bus.QueueInput("ntf", {7, 0x11, 0x04, 0x23, 0x00, 0, 0, 0, 0x55, 0x66});  // 8 bytes are read
  m_bus.QueueInput("ntf", {7, 0x01, 0x02, 0x03, 0xFE, 0, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return m_sink.Events().size() == 2; }));
  EXPECT_THAT(m_sink.Events(), ElementsAre(PostedEvent{WM_DEVICE_BEHAVIOR, 0x00230411u, 0},
                                           PostedEvent{WM_DEVICE_BEHAVIOR, 0xFE030201u, 0}));
  EXPECT_TRUE(m_log.Has("ServiceThread start"));
  EXPECT_TRUE(m_log.Has("Buffer= 11 4 23 0, NumberOfBytesRead=8"));

  // A window that is going away gets nothing more, though the report is still read.
  m_sink.alive = false;
  m_bus.QueueInput("ntf", {7, 0x10, 0x01, 0x01, 0x00, 0, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return m_log.Has("Buffer= 10 1 1 0, NumberOfBytesRead=8"); }));
  EXPECT_EQ(m_sink.Events().size(), 2u);

  // ClearHandle stops the reader and waits for it before the notify handle is closed.
  m_mouse->ClearHandle();
  EXPECT_FALSE(m_mouse->ReaderRunning());
  EXPECT_TRUE(m_log.Has("ServiceThread exit"));
  // After ClearHandle all three handles are closed, so the bus counts none open.
  EXPECT_EQ(m_mouse->GetHandle(), kNullHidHandle);
  EXPECT_EQ(m_bus.OpenHandleCount(), 0u);
}

TEST_F(MouseFixture, ReaderEndsWhenTheDeviceIsGoneAndRestartsOnInitialDriver) {
  Plug(k8948, 0x01);
  m_mouse->InitialDriver(&m_sink);
  // Waits until the reader is running, so that the unplug hits a read in progress.
  ASSERT_TRUE(WaitUntil([&] { return !Ops("read").empty() || m_log.Has("ServiceThread start"); }));
  m_bus.Unplug("ntf");
  ASSERT_TRUE(WaitUntil([&] { return m_log.Has("ServiceThread exit"); }));
  // A failed read ends the reader thread and logs the read error.
  EXPECT_TRUE(m_log.Has("ServiceThread: ReadFile Err=1167"));

  // A reconnection starts a fresh reader (the old one has ended and is joined).
  m_bus.AddInterface(Iface("ntf", kPid, 0, 8));
  // Closes the old handles and joins the ended reader before new handles are adopted;
  // InitialDriver then starts a second reader.
  m_mouse->ClearHandle();
  m_mouse->Adopt(m_bus.Open("cmd", HidOpenAccess::None).value,
                 m_bus.Open("data", HidOpenAccess::None).value,
                 m_bus.Open("ntf", HidOpenAccess::ReadWrite).value);
  m_mouse->InitialDriver(&m_sink);
  m_bus.QueueInput("ntf", {7, 2, 3, 0, 0, 0, 0, 0});
  ASSERT_TRUE(WaitUntil([&] { return m_sink.Events().size() == 1; }));
  // Bytes 2, 3, 0, 0 pack to 0x0302.
  EXPECT_EQ(m_sink.Events()[0].wParam, 0x0302u);
  EXPECT_EQ(m_log.Count("ServiceThread start"), 2u);
}

// Without a notify handle the reader never reads. It alternates 20 and 100 ms sleeps on the
// virtual clock, and StopNotify returns 1 with the thread already stopped.
TEST_F(MouseFixture, ReaderWithoutNotifyHandleIdlesOnTheClockAndStopsAtOnce) {
  m_bus.AddInterface(Iface("cmd", kPid, 8));
  TestMouse mouse(k24G, 0x05, &m_sink);
  mouse.InitialDriver(&m_sink);
  ASSERT_TRUE(WaitUntil([&] { return m_clock.Sleeps().size() >= 4; }));
  EXPECT_EQ(mouse.StopNotify(), 1);
  EXPECT_FALSE(mouse.ReaderRunning());
  const auto sleeps = m_clock.Sleeps();
  for (size_t i = 0; i + 1 < sleeps.size(); i += 2) {
    EXPECT_EQ(sleeps[i], 20u) << i;
    EXPECT_EQ(sleeps[i + 1], 100u) << i;
  }
  EXPECT_TRUE(Ops("read").empty());
  EXPECT_TRUE(m_sink.Events().empty());
}

// Table entries follow the order of addition: 0 other-data, 1 pid2-data, 2 consumer, 3 ntf, 4
// cmd8, 5 cmd6, 6 data, 7 data-again. The first three are excluded by vendor, product-id list or
// usage page.
TEST(MouseInterfaceWalk, PicksRolesOfTheConfiguredDeviceOnly) {
  ScriptedHidBackend bus;
  bus.AddInterface(Iface("other-data", kPid, 520, 0, 0x046d));     // other vendor
  bus.AddInterface(Iface("pid2-data", kPid2, 520));                 // not in this list
  bus.AddInterface(Iface("consumer", kPid, 8, 8, kVid, 0x000C));    // not a vendor page
  bus.AddInterface(Iface("ntf", kPid, 0, 8));
  bus.AddInterface(Iface("cmd8", kPid, 8));
  bus.AddInterface(Iface("cmd6", kPid, 6));
  bus.AddInterface(Iface("data", kPid, 520));
  bus.AddInterface(Iface("data-again", kPid, 520));
  HidIfTable table = EnumHidInterfaces({}, bus);
  // Lets the test see that the walk copies the command entry's version into cmdVersion.
  table.entries[4].versionNumber = 0x0123;

  // kPid sits at index 1 among zeros, and it still matches.
  const std::array<uint16_t, 5> pids{0, kPid, 0, 0, 0};
  struct Case {
    MouseReportLayout family;
    int cmdEntry;
  };
  for (const Case c : {Case{k24G, 4}, Case{kFour, 5}}) {
    MouseInterfaces found = WalkMouseInterfaces(table, c.family.cmdLen, kVid, pids, bus);
    EXPECT_TRUE(found.HasCmdAndData());
    EXPECT_NE(found.hNotify, kNullHidHandle);
    // The command entry is chosen by matching the layout's command length: 8 selects entry 4 and 6
    // selects entry 5.
    EXPECT_EQ(found.cmdEntry, c.cmdEntry);
    EXPECT_EQ(found.dataEntry, 6);  // the first data interface; the second is not opened
    EXPECT_EQ(found.dataPid, kPid);
    // Exactly three handles are opened: command, data and notification.
    EXPECT_EQ(bus.OpenHandleCount(), 3u);
    if (c.family.cmdLen == k24G.cmdLen) {
      EXPECT_EQ(found.cmdVersion, 0x0123);
    }
    found.Close(bus);
    EXPECT_EQ(bus.OpenHandleCount(), 0u);
  }

  // The second product-id list finds the receiver's data interface only.
  const std::array<uint16_t, 5> pids2{kPid2, 0, 0, 0, 0};
  // Only pid2-data matches kPid2, so the walk finds a data interface but no command interface.
  MouseInterfaces second = WalkMouseInterfaces(table, k24G.cmdLen, kVid, pids2, bus);
  EXPECT_EQ(second.dataEntry, 1);
  EXPECT_EQ(second.hCmd, kNullHidHandle);
  EXPECT_FALSE(second.HasCmdAndData());
  second.Close(bus);
}

TEST(MouseInterfaceWalk, FailedOpenOfDataOrCommandEndsTheWalk) {
  ScriptedHidBackend bus;
  bus.AddInterface(Iface("ntf", kPid, 0, 8));
  bus.AddInterface(Iface("data", kPid, 520));
  bus.AddInterface(Iface("cmd", kPid, 8));
  // The notification interface comes first in the table and is opened. The data open then fails
  // and the walk stops, so cmd, which comes later, is never tried.
  bus.DenyAccess("data");
  const std::array<uint16_t, 5> pids{kPid, 0, 0, 0, 0};
  MouseInterfaces found =
      WalkMouseInterfaces(EnumHidInterfaces({}, bus), k24G.cmdLen, kVid, pids, bus);
  EXPECT_NE(found.hNotify, kNullHidHandle);
  EXPECT_EQ(found.hData, kNullHidHandle);
  EXPECT_EQ(found.hCmd, kNullHidHandle);  // never reached
  found.Close(bus);

  // A notification interface that cannot be opened is optional.
  bus.DenyAccess("data", false);
  bus.DenyAccess("ntf");
  found = WalkMouseInterfaces(EnumHidInterfaces({}, bus), k24G.cmdLen, kVid, pids, bus);
  EXPECT_TRUE(found.HasCmdAndData());
  EXPECT_EQ(found.hNotify, kNullHidHandle);
  found.Close(bus);
}

TEST(MouseInterfaceWalk, ManyOtherInterfacesDoNotCrowdTheMouseOut) {
  ScriptedHidBackend bus;
  for (int i = 0; i < 60; ++i)
    bus.AddInterface(Iface("other" + std::to_string(i), 0x2000, 8, 0, 0x1111));
  bus.AddInterface(Iface("cmd", kPid2, 8));
  bus.AddInterface(Iface("data", kPid2, 520));
  MsModel model;
  model.wVid = kVid;
  model.wPid = {kPid, 0, 0, 0, 0};
  model.wPid2 = {0, 0, 0x3333, kPid2, 0};
  // Enumeration against the model keeps only interfaces of its vendor whose product id is in wPid
  // or wPid2. So the 60 unrelated interfaces take no entries, and only the two kPid2 interfaces
  // remain.
  const HidIfTable table = EnumMouseInterfaces(model, bus);
  EXPECT_EQ(table.UsedCount(), 2u);
  MouseInterfaces found =
      WalkMouseInterfaces(table, k24G.cmdLen, kVid, model.wPid2, bus);
  EXPECT_TRUE(found.HasCmdAndData());
  found.Close(bus);
}

}  // namespace
}  // namespace varnel
