/*
 * Tests HidTrace, a HidBackend that forwards each call to another backend and appends one JSON
 * line per transfer (op, path, length, hex data, success) to a file. It also tests
 * ScriptedHidBackend, the in-memory bus used as that inner backend. The trace tests read the file
 * back after transfers, failures, concurrent writers, unusual paths and the VARNEL_TRACE setting.
 * The bus tests cover blocking reads with timeouts, stop signals and wake-ups, access rights,
 * injected faults and stalls on the test clock, unplugging, and feature answer lengths. Threads
 * synchronize through the bus's transfer count or a gated clock rather than sleeps.
 */
#include <gtest/gtest.h>

#include <condition_variable>
#include <functional>
#include <mutex>
#include <regex>
#include <sstream>
#include <thread>
#include <vector>

#include "TestSupport.h"
#include "hid/HidBackend.h"
#include "hid/HidTrace.h"
#include "hid/ScriptedHidBackend.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using Bytes = std::vector<uint8_t>;

const char kPath[] = "/dev/hidraw3";

// An interface with fixed ids and given report lengths. The default feature length 8 decides how
// many bytes a feature answer returns.
HidInterfaceInfo Iface(const std::string& path, uint16_t featureLen = 8, uint16_t inputLen = 8,
                       uint16_t outputLen = 4) {
  HidInterfaceInfo i;
  i.path = path;
  i.vendorId = 0x1234;
  i.productId = 0x5678;
  i.featureLen = featureLen;
  i.inputLen = inputLen;
  i.outputLen = outputLen;
  return i;
}

// Splits at newlines. A trailing newline adds no empty line, so the count equals the records
// written.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> out;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) out.push_back(line);
  return out;
}

class HidTraceTest : public ::testing::Test {
 protected:
  // Members are initialized in declaration order, so dir and file are set and bus is constructed
  // before trace takes both. Reordering the fields would hand trace an unconstructed bus.
  HidTraceTest() : file((dir.path() / "trace.jsonl").string()), trace(bus, file) {
    bus.AddInterface(Iface(kPath));
  }
  std::vector<std::string> TraceLines() const { return Lines(test::ReadFile(file)); }

  test::TempDir dir;
  std::string file;
  ScriptedHidBackend bus;
  HidTrace trace;
};

TEST_F(HidTraceTest, EveryKindOfTransferIsOneExactLine) {
  bus.OnGetFeature(kPath, 5, [](std::span<uint8_t> r) {
    r[1] = 0x01;
    r[2] = 0xAB;
    r[7] = 0xFF;
    return HidStatus::Ok;
  });
  bus.QueueInput(kPath, {0x07, 0x10, 0x02, 0x03});
  const auto h = trace.Open(kPath, HidOpenAccess::ReadWrite);
  ASSERT_TRUE(h.ok());

  EXPECT_EQ(trace.SetFeature(h.value, Bytes{0x05, 0x01, 0, 0, 0, 0, 0, 0}), HidStatus::Ok);
  Bytes get{0x05, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(trace.GetFeature(h.value, get).value, 8u);
  Bytes in(8, 0);
  in[0] = 0x07;
  EXPECT_EQ(trace.Read(h.value, in, 0, nullptr).value, 4u);
  EXPECT_TRUE(trace.Write(h.value, Bytes{0x02, 0xC0, 0xFF, 0xEE}).ok());
  trace.Close(h.value);

  // The get_feature line shows the buffer after the handler wrote bytes 1, 2 and 7. The read line
  // has length 4, the queued report, not the 8-byte buffer. Close writes no line.
  EXPECT_EQ(test::ReadFile(file),
            "{\"op\":\"set_feature\",\"path\":\"/dev/hidraw3\",\"len\":8,"
            "\"data\":\"0501000000000000\",\"ok\":true}\n"
            "{\"op\":\"get_feature\",\"path\":\"/dev/hidraw3\",\"len\":8,"
            "\"data\":\"0501ab00000000ff\",\"ok\":true}\n"
            "{\"op\":\"read\",\"path\":\"/dev/hidraw3\",\"len\":4,"
            "\"data\":\"07100203\",\"ok\":true}\n"
            "{\"op\":\"write\",\"path\":\"/dev/hidraw3\",\"len\":4,"
            "\"data\":\"02c0ffee\",\"ok\":true}\n");
}

TEST_F(HidTraceTest, FailedTransfersAreTracedWithOkFalseAndTheBufferHandedOver) {
  // This fails the first transfer, the set_feature. The read and write fail with AccessDenied
  // because the handle was opened without rights, and each failure is still traced with ok false.
  bus.FailTransfer(1, HidStatus::IoError);
  bus.OnGetFeature(kPath, 6, [](std::span<uint8_t> r) {
    r[1] = 0x99;  // a handler that scribbles and then fails
    return HidStatus::IoError;
  });
  const auto h = trace.Open(kPath, HidOpenAccess::None);
  ASSERT_TRUE(h.ok());
  EXPECT_EQ(trace.SetFeature(h.value, Bytes{0x05, 0x02}), HidStatus::IoError);
  Bytes get{0x06, 0, 0};
  // The line shows 060000, the buffer as handed over, without the byte the failing handler wrote.
  EXPECT_EQ(trace.GetFeature(h.value, get).status, HidStatus::IoError);
  Bytes in{0x07, 0};
  EXPECT_EQ(trace.Read(h.value, in, 0, nullptr).status, HidStatus::AccessDenied);
  EXPECT_EQ(trace.Write(h.value, Bytes{0x02, 0x01}).status, HidStatus::AccessDenied);
  trace.Close(h.value);
  EXPECT_EQ(trace.SetFeature(h.value, Bytes{0x05}), HidStatus::Gone);  // closed: path unknown

  EXPECT_EQ(TraceLines(),
            (std::vector<std::string>{
                R"({"op":"set_feature","path":"/dev/hidraw3","len":2,"data":"0502","ok":false})",
                R"({"op":"get_feature","path":"/dev/hidraw3","len":3,"data":"060000","ok":false})",
                R"({"op":"read","path":"/dev/hidraw3","len":2,"data":"0700","ok":false})",
                R"({"op":"write","path":"/dev/hidraw3","len":2,"data":"0201","ok":false})",
                R"({"op":"set_feature","path":"","len":1,"data":"05","ok":false})",
            }));
}

TEST_F(HidTraceTest, AppendsToAnExistingFileAndLinesOfManyThreadsStayWhole) {
  const auto h = trace.Open(kPath, HidOpenAccess::ReadWrite);
  ASSERT_TRUE(h.ok());
  HidTrace second(bus, file);  // another recorder on the same file (another process, say)
  std::vector<std::thread> threads;
  // Four threads, two per recorder, each write 50 set_feature lines of 520 bytes filled with the
  // thread number, so the file must hold 200 lines.
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([&, t] {
      HidBackend& b = (t % 2) ? static_cast<HidBackend&>(second) : trace;
      const auto own = b.Open(kPath, HidOpenAccess::ReadWrite);
      const Bytes report(520, static_cast<uint8_t>(t));
      for (int i = 0; i < 50; ++i) b.SetFeature(own.value, report);
      b.Close(own.value);
    });
  }
  for (auto& th : threads) th.join();
  const auto lines = TraceLines();
  ASSERT_EQ(lines.size(), 200u);
  // The backreference requires one byte value repeated over all 520 bytes, so a line mixing two
  // threads' output cannot match.
  const std::regex whole(
      R"(\{"op":"set_feature","path":"/dev/hidraw3","len":520,"data":"(0[0-3])\1{519}","ok":true\})");
  for (const auto& line : lines) EXPECT_TRUE(std::regex_match(line, whole)) << line;
}

TEST(HidTraceLine, PathIsEscapedSoEveryLineIsValidJson) {
  struct Case {
    std::string path;
    std::string expected;
  };
  const Case cases[] = {
      {"/dev/hidraw0#2", R"("/dev/hidraw0#2")"},
      {"a\"b\\c", R"("a\"b\\c")"},
      {"x\ny\tz\x01", R"("x\ny\tz\u0001")"},
      {"caf\xC3\xA9", "\"caf\xC3\xA9\""},
      {"bad\xFFpath\xC3", "\"bad\xEF\xBF\xBDpath\xEF\xBF\xBD\""},
      {"\xED\xA0\x80", "\"\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD\""},  // encoded surrogate
  };
  for (const Case& c : cases) {
    EXPECT_EQ(FormatHidTraceLine("write", c.path, Bytes{0xAB}, true),
              "{\"op\":\"write\",\"path\":" + c.expected + ",\"len\":1,\"data\":\"ab\",\"ok\":true}")
        << c.path;
  }
  // Empty data still gives len 0 and an empty data string.
  EXPECT_EQ(FormatHidTraceLine("read", "p", Bytes{}, false),
            R"({"op":"read","path":"p","len":0,"data":"","ok":false})");
}

TEST(HidTraceEnv, VarnelTraceNamesTheFile) {
  test::TempDir dir;
  ScriptedHidBackend bus;
  bus.AddInterface(Iface(kPath));
  {
    // An unset or empty VARNEL_TRACE gives no trace.
    test::ScopedEnv unset("VARNEL_TRACE", nullptr);
    EXPECT_EQ(MakeHidTraceFromEnv(bus), nullptr);
  }
  {
    test::ScopedEnv empty("VARNEL_TRACE", "");
    EXPECT_EQ(MakeHidTraceFromEnv(bus), nullptr);
  }
  const std::string file = (dir.path() / "t.jsonl").string();
  // Installed as the global backend, the trace records the set_feature made through GetHidBackend,
  // while the Open makes no line.
  test::ScopedEnv set("VARNEL_TRACE", file.c_str());
  auto trace = MakeHidTraceFromEnv(bus);
  ASSERT_NE(trace, nullptr);
  ScopedHidBackend scope(*trace);
  const auto h = GetHidBackend().Open(kPath, HidOpenAccess::None);
  GetHidBackend().SetFeature(h.value, Bytes{0x05, 0x01});
  EXPECT_EQ(test::ReadFile(file),
            "{\"op\":\"set_feature\",\"path\":\"/dev/hidraw3\",\"len\":2,\"data\":\"0501\","
            "\"ok\":true}\n");
}

TEST(HidTraceEnv, UnwritableFileStillPassesTransfersThrough) {
  test::TempDir dir;
  ScriptedHidBackend bus;
  bus.AddInterface(Iface(kPath));
  // The directory does not exist, so the file cannot be opened. IsOpen is false, but the transfer
  // still reaches the bus and is counted once.
  HidTrace trace(bus, (dir.path() / "no" / "such" / "dir" / "t").string());
  EXPECT_FALSE(trace.IsOpen());
  const auto h = trace.Open(kPath, HidOpenAccess::None);
  EXPECT_EQ(trace.SetFeature(h.value, Bytes{0x05}), HidStatus::Ok);
  EXPECT_EQ(bus.TransferCount(), 1u);
}

// --- The scripted bus: reads, stop, faults -----------------------------------------------

class ScriptedBusTest : public ::testing::Test {
 protected:
  ScriptedBusTest() {
    bus.AddInterface(Iface("/dev/a"));
    bus.AddInterface(Iface("/dev/b"));
  }
  // Returns the handle value even when the open fails, after recording the failure as a test
  // error.
  HidHandle OpenOk(const std::string& path, HidOpenAccess access = HidOpenAccess::ReadWrite) {
    const auto h = bus.Open(path, access);
    EXPECT_TRUE(h.ok()) << path;
    return h.value;
  }
  // A six-byte set_feature with report id 5. It succeeds without any registered handler, as
  // OpenAndAccessErrors shows.
  HidStatus Set(HidHandle h) { return bus.SetFeature(h, Bytes{0x05, 0, 0, 0, 0, 0}); }
  // With a zero timeout and nothing queued, the read reports Timeout at once.
  HidStatus ReadNow(HidHandle h) {
    Bytes buf(8, 0);
    return bus.Read(h, buf, 0, nullptr).status;
  }
  // Waits (without sleeping) until the bus has counted n transfers: a reader that has counted
  // its read holds the lock until it waits, so what follows reaches a blocked reader.
  void WaitForTransfers(size_t n) {
    while (bus.TransferCount() < n) std::this_thread::yield();
  }

  ScriptedHidBackend bus;
};

TEST_F(ScriptedBusTest, ReadTimeOutRunsOnTheClockAndQueuedReportsComeInOrder) {
  const HidHandle h = OpenOk("/dev/a");
  Bytes buf(8, 0);
  {
    VirtualClock clock;
    ScopedClock scope(clock);
    HidStatus timedOut = HidStatus::Ok;
    // The read waits on the installed virtual clock, and advancing it in two steps to 1000 ms
    // reaches the timeout.
    std::thread reader([&] { timedOut = bus.Read(h, buf, 1000, nullptr).status; });
    WaitForTransfers(1);
    clock.Advance(999);
    clock.Advance(1);
    reader.join();
    EXPECT_EQ(timedOut, HidStatus::Timeout);
    EXPECT_GE(clock.TickMs(), 1000u);
  }
  // Each path has its own queue, so the report for /dev/b is not read through h, and reports of
  // one path come out first in, first out.
  bus.QueueInput("/dev/a", {0x07, 1});
  bus.QueueInput("/dev/a", {0x07, 2, 3, 4, 5, 6, 7, 8, 9, 10});  // longer than the buffer
  bus.QueueInput("/dev/b", {0x07, 0xBB});
  auto r = bus.Read(h, buf, 1000, nullptr);
  EXPECT_EQ(r.value, 2u);
  EXPECT_EQ(buf[1], 1);
  r = bus.Read(h, buf, 0, nullptr);
  EXPECT_EQ(r.value, 8u);  // truncated to the buffer
  EXPECT_EQ(buf[7], 8);
  // Both /dev/a reports are drained, so a zero-timeout read times out.
  EXPECT_EQ(bus.Read(h, buf, 0, nullptr).status, HidStatus::Timeout);
}

TEST_F(ScriptedBusTest, StopEndsABlockedReadAndATriggerBeforeTheReadIsNotLost) {
  const HidHandle h = OpenOk("/dev/a");
  HidStopSignal stop;
  HidStatus result = HidStatus::Ok;
  std::thread reader([&] {
    Bytes buf(8, 0);
    result = bus.Read(h, buf, kHidWaitForever, &stop).status;
  });
  WaitForTransfers(1);
  stop.Trigger();
  reader.join();
  EXPECT_EQ(result, HidStatus::Stopped);

  // Still triggered: the next read stops at once, even with a report waiting.
  bus.QueueInput("/dev/a", {0x07, 1});
  Bytes buf(8, 0);
  EXPECT_EQ(bus.Read(h, buf, kHidWaitForever, &stop).status, HidStatus::Stopped);
  // Reset clears the signal, so the queued 2-byte report is read.
  stop.Reset();
  EXPECT_EQ(bus.Read(h, buf, kHidWaitForever, &stop).value, 2u);
}

TEST_F(ScriptedBusTest, BlockedReadWakesForAReportAnUnplugOrAClose) {
  struct Case {
    const char* name;
    std::function<void(ScriptedHidBackend&, HidHandle)> act;
    HidStatus expected;
  };
  const Case cases[] = {
      {"report", [](ScriptedHidBackend& b, HidHandle) { b.QueueInput("/dev/a", {7, 9}); },
       HidStatus::Ok},
      {"unplug", [](ScriptedHidBackend& b, HidHandle) { b.Unplug("/dev/a"); }, HidStatus::Gone},
      {"close", [](ScriptedHidBackend& b, HidHandle h) { b.Close(h); }, HidStatus::Gone},
  };
  // Every read counts as a transfer on the shared bus, so the count to wait for grows by one per
  // case.
  size_t transfers = 0;
  for (const Case& c : cases) {
    // The interface is added again each round because the unplug case removes it.
    bus.AddInterface(Iface("/dev/a"));
    const HidHandle h = OpenOk("/dev/a");
    HidStopSignal stop;
    HidStatus result = HidStatus::Stopped;
    std::thread reader([&] {
      Bytes buf(8, 0);
      result = bus.Read(h, buf, kHidWaitForever, &stop).status;
    });
    WaitForTransfers(++transfers);
    c.act(bus, h);
    reader.join();
    EXPECT_EQ(result, c.expected) << c.name;
  }
}

TEST_F(ScriptedBusTest, OpenAndAccessErrors) {
  // Unknown path and denied access fail at Open. A None handle may transfer features but not read,
  // a Read handle may read but not write, and the null handle is Gone.
  EXPECT_EQ(bus.Open("/dev/none", HidOpenAccess::None).status, HidStatus::Gone);
  bus.DenyAccess("/dev/b");
  EXPECT_EQ(bus.Open("/dev/b", HidOpenAccess::None).status, HidStatus::AccessDenied);
  const HidHandle none = OpenOk("/dev/a", HidOpenAccess::None);
  EXPECT_EQ(Set(none), HidStatus::Ok);  // feature requests need no rights
  EXPECT_EQ(ReadNow(none), HidStatus::AccessDenied);
  const HidHandle ro = OpenOk("/dev/a", HidOpenAccess::Read);
  EXPECT_EQ(ReadNow(ro), HidStatus::Timeout);
  EXPECT_EQ(bus.Write(ro, Bytes{2, 1}).status, HidStatus::AccessDenied);
  EXPECT_EQ(bus.Write(kNullHidHandle, Bytes{2, 1}).status, HidStatus::Gone);
  Bytes get{0x09, 0};
  EXPECT_EQ(bus.GetFeature(none, get).status, HidStatus::IoError);  // no answer for id 9
}

TEST_F(ScriptedBusTest, FaultInjection) {
  struct Case {
    const char* name;
    std::function<void(ScriptedHidBackend&)> inject;
    // Results of transfers 1..6, alternating /dev/a, /dev/b.
    std::vector<HidStatus> expected;
    std::vector<uint32_t> pauses = {};  // taken on the clock by stalled transfers
  };
  using S = HidStatus;
  // Counts start at 1. FailTransfer counts all transfers unless a path is given, and then only
  // that path's, so the second on /dev/b is transfer 4. UnplugAtTransfer(2, /dev/a) removes /dev/a
  // at its second transfer, transfer 3, and every later one there is Gone. A stall sleeps on the
  // clock, 5000 ms when no length is given, then returns Timeout; a count of 0 stalls every
  // transfer.
  const Case cases[] = {
      {"nth overall", [](auto& b) { b.FailTransfer(3); },
       {S::Ok, S::Ok, S::IoError, S::Ok, S::Ok, S::Ok}},
      {"nth on one path", [](auto& b) { b.FailTransfer(2, S::Timeout, "/dev/b"); },
       {S::Ok, S::Ok, S::Ok, S::Timeout, S::Ok, S::Ok}},
      {"always on one path", [](auto& b) { b.FailAlways(S::IoError, "/dev/a"); },
       {S::IoError, S::Ok, S::IoError, S::Ok, S::IoError, S::Ok}},
      {"unplug everything at k", [](auto& b) { b.UnplugAtTransfer(4); },
       {S::Ok, S::Ok, S::Ok, S::Gone, S::Gone, S::Gone}},
      {"unplug one path at k", [](auto& b) { b.UnplugAtTransfer(2, "/dev/a"); },
       {S::Ok, S::Ok, S::Gone, S::Ok, S::Gone, S::Ok}},
      {"stall the nth", [](auto& b) { b.StallTransfer(2); },
       {S::Ok, S::Timeout, S::Ok, S::Ok, S::Ok, S::Ok}, {5000}},
      {"stall every transfer on one path", [](auto& b) { b.StallTransfer(0, 40, "/dev/b"); },
       {S::Ok, S::Timeout, S::Ok, S::Timeout, S::Ok, S::Timeout}, {40, 40, 40}},
  };
  for (const Case& c : cases) {
    VirtualClock clock;
    ScopedClock scope(clock);
    // Each case gets a fresh clock and bus, so transfer counts and recorded sleeps start from
    // zero; even i goes to /dev/a and odd i to /dev/b.
    ScriptedHidBackend b;
    b.AddInterface(Iface("/dev/a"));
    b.AddInterface(Iface("/dev/b"));
    c.inject(b);
    const HidHandle ha = b.Open("/dev/a", HidOpenAccess::None).value;
    const HidHandle hb = b.Open("/dev/b", HidOpenAccess::None).value;
    std::vector<HidStatus> got;
    for (int i = 0; i < 6; ++i) got.push_back(b.SetFeature(i % 2 ? hb : ha, Bytes{5, 0}));
    EXPECT_EQ(got, c.expected) << c.name;
    EXPECT_EQ(clock.Sleeps(), c.pauses) << c.name;
  }
}

// A clock whose pauses last until the test releases them.
class GateClock final : public Clock {
 public:
  LocalTime Local() override { return {}; }
  uint64_t TickMs() override { return 0; }
  // Counts the sleeper and wakes WaitForSleeper before blocking. Once Open has been called, every
  // sleep, current or later, returns.
  void SleepMs(uint32_t) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++m_sleeping;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return m_open; });
  }
  void WaitForSleeper() {
    std::unique_lock<std::mutex> lock(m_mutex);
    m_cv.wait(lock, [this] { return m_sleeping > 0; });
  }
  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_open = true;
    m_cv.notify_all();
  }

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
  int m_sleeping = 0;
  bool m_open = false;
};

TEST_F(ScriptedBusTest, AStalledTransferDoesNotHoldUpTheOthers) {
  GateClock clock;
  ScopedClock scope(clock);
  bus.StallTransfer(1, 5000, "/dev/a");
  const HidHandle ha = OpenOk("/dev/a");
  const HidHandle hb = OpenOk("/dev/b");
  HidStatus stalled = HidStatus::Ok;
  std::thread t([&] { stalled = Set(ha); });
  // Once a sleeper is counted, the stalled set_feature is parked in the clock. The /dev/b
  // set_feature succeeding meanwhile shows the stall does not block other paths.
  clock.WaitForSleeper();
  EXPECT_EQ(Set(hb), HidStatus::Ok);  // while /dev/a hangs
  clock.Open();
  t.join();
  EXPECT_EQ(stalled, HidStatus::Timeout);
  EXPECT_EQ(Set(ha), HidStatus::Ok);  // only the first transfer of /dev/a stalls
}

TEST_F(ScriptedBusTest, UnpluggedInterfaceLeavesEnumerationAndAReplugNeedsANewHandle) {
  const HidHandle old = OpenOk("/dev/a");
  // Unplugging at the first /dev/a transfer makes that transfer Gone and removes the interface
  // from enumeration.
  bus.UnplugAtTransfer(1, "/dev/a");
  EXPECT_EQ(Set(old), HidStatus::Gone);
  ASSERT_EQ(bus.Enumerate().size(), 1u);
  EXPECT_EQ(bus.Enumerate()[0].path, "/dev/b");
  EXPECT_EQ(bus.Open("/dev/a", HidOpenAccess::None).status, HidStatus::Gone);

  // Adding the path back does not revive the old handle; only a fresh Open reaches the new
  // interface.
  bus.AddInterface(Iface("/dev/a"));
  EXPECT_EQ(Set(old), HidStatus::Gone);
  EXPECT_EQ(Set(OpenOk("/dev/a")), HidStatus::Ok);
}

// As through hidraw, a feature answer is the report as the interface declares it: a longer
// buffer gets that many bytes (the count says so) and keeps the rest untouched; a shorter one
// is cut.
TEST_F(ScriptedBusTest, FeatureAnswersHaveTheDeclaredLength) {
  const HidHandle h = OpenOk("/dev/a");  // feature length 8
  bus.OnGetFeature("/dev/a", 5, [](std::span<uint8_t> r) {
    std::fill(r.begin() + 1, r.end(), uint8_t{0x11});
    return HidStatus::Ok;
  });
  Bytes longer(12, 0xEE);
  longer[0] = 5;
  // For the 12-byte buffer the count is the declared 8 and bytes 8 to 11 keep 0xEE. The 4-byte
  // buffer receives only the first 4.
  EXPECT_EQ(bus.GetFeature(h, longer).value, 8u);
  EXPECT_EQ(longer, (Bytes{5, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xEE, 0xEE, 0xEE, 0xEE}));
  Bytes shorter{5, 0, 0, 0};
  EXPECT_EQ(bus.GetFeature(h, shorter).value, 4u);
  EXPECT_EQ(shorter, (Bytes{5, 0x11, 0x11, 0x11}));
  const auto log = bus.Transfers();
  ASSERT_EQ(log.size(), 2u);
  // The log records the 8 bytes of the answer, not the 12-byte buffer.
  EXPECT_EQ(log[0].data.size(), 8u);
}

TEST_F(ScriptedBusTest, HandlersAnswerByReportIdAndMayCallBackIntoTheBus) {
  const HidHandle h = OpenOk("/dev/a");
  Bytes sent;
  bus.OnSetFeature("/dev/a", 5, [&](std::span<const uint8_t> r) {
    sent.assign(r.begin(), r.end());
    bus.QueueInput("/dev/a", {0x07, r[1]});  // the device reports what it was told
    return HidStatus::Ok;
  });
  bus.OnGetFeature("/dev/a", 5, [&](std::span<uint8_t> r) {
    // Answers with the byte last sent through set_feature, or 0 before any.
    r[1] = sent.size() > 1 ? sent[1] : 0;
    return HidStatus::Ok;
  });
  // The set handler calls QueueInput while SetFeature is running, so this call returning shows
  // that re-entering the bus works.
  EXPECT_EQ(bus.SetFeature(h, Bytes{0x05, 0x42, 0, 0, 0, 0}), HidStatus::Ok);
  Bytes get{0x05, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
  EXPECT_EQ(bus.GetFeature(h, get).value, 6u);
  EXPECT_EQ(get, (Bytes{0x05, 0x42, 0, 0, 0, 0}));  // rest zeroed before the handler
  Bytes in(8, 0);
  EXPECT_EQ(bus.Read(h, in, 0, nullptr).value, 2u);
  EXPECT_EQ(in[1], 0x42);

  // The log lists transfers in call order. The QueueInput inside the handler adds no entry, and
  // the read entry holds the report as delivered.
  const auto log = bus.Transfers();
  ASSERT_EQ(log.size(), 3u);
  EXPECT_EQ(log[0].op, "set_feature");
  EXPECT_EQ(log[1].op, "get_feature");
  EXPECT_EQ(log[2].op, "read");
  EXPECT_EQ(log[2].data, (Bytes{0x07, 0x42}));
}

}  // namespace
}  // namespace varnel
