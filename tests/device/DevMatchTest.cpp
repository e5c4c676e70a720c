/*
 * Tests FindDev's search for keyboards that expose a command interface and a separate notify
 * interface, over a scripted HID bus and a virtual clock that records every pause. FindDev writes
 * a probe to each command interface while match threads read the notify interfaces, and the
 * interface that answers within the probe window is paired with the command interface in a slot of
 * the global table from DevParamSlots(). Further tests drive Match_Thread and CheckPsd directly.
 * The fixture releases the whole table before and after each test, so no handle or slot outlives
 * the test that made it.
 */
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "DeviceTestSupport.h"
#include "device/DevMatch.h"
#include "hid/ScriptedHidBackend.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using test::LogCapture;
using test::WaitUntil;
using ::testing::ElementsAre;

// These are the ids FindDev is given, and every scripted keyboard carries them; the "foreign"
// interface has another vendor id and is never probed.
constexpr uint16_t kVid = 0x3151;
constexpr uint16_t kPid = 0x4002;

// Formats a handle as lowercase hex with no prefix, as the log lines print it; the test that
// expects "0x" adds the prefix itself.
std::string Hex(HidHandle h) {
  char buf[32];
  std::snprintf(buf, sizeof buf, "%x", static_cast<unsigned>(h));
  return buf;
}

// A device object that tells when it is destroyed.
class WatchedDev : public CHidDev {
 public:
  explicit WatchedDev(bool* destroyed) : m_destroyed(destroyed) {}
  // Sets the test's flag, so a test can tell that FindDev destroyed the device object of a slot it
  // released; the flag must outlive this object.
  ~WatchedDev() override { *m_destroyed = true; }

 private:
  bool* m_destroyed;
};

// "New" keyboards on a scripted bus: each has a command interface "<name>cmd" and a notify
// interface "<name>ntf". A keyboard that answers queues an input report on its notify path
// while the probe is being written, and waits until a match thread has taken it, so the
// answer is there when the probe window ends.
class NewKeyboardFixture : public ::testing::Test {
 protected:
  // The slot table is global and holds open handles on the bus it was filled from, so it is
  // released against this fixture's bus on both ends of the test.
  NewKeyboardFixture() : m_scopedClock(m_clock) { ReleaseAllDevParams(m_bus); }
  ~NewKeyboardFixture() override { ReleaseAllDevParams(m_bus); }

  // The set-feature handler answers only a report whose byte 1 is 0xAA, and only when `answers` is
  // set; any other report on report 6 just succeeds.
  void AddCmd(const std::string& name, bool answers, std::vector<uint8_t> psd = {}) {
    HidInterfaceInfo cmd;
    cmd.path = name + "cmd";
    cmd.vendorId = kVid;
    cmd.productId = kPid;
    cmd.featureLen = 520;
    m_bus.AddInterface(cmd);
    const std::string ntf = name + "ntf";
    // `ntf` is captured by value because the local string is gone when the bus calls the handler
    // later; `this` stays valid because the bus is a member of the fixture.
    m_bus.OnSetFeature(cmd.path, 6, [this, ntf, answers](std::span<const uint8_t> r) {
      if (r[1] == 0xAA && answers) {
        m_bus.QueueInput(ntf, {0x04, 0x01, 0x02, 0x03});
        // Holds the probe write until a match thread has taken the queued report; without this
        // wait the probe window could close before any thread read the answer. A timeout fails the
        // test but still lets the write return.
        EXPECT_TRUE(WaitUntil([] { return AnsweringHandle() != kNullHidHandle; }));
      }
      return HidStatus::Ok;
    });
    // With no block given there is no get-feature handler, so the identification read fails; this
    // is how k2 below gets its read error.
    if (!psd.empty()) {
      m_bus.OnGetFeature(cmd.path, 6, [psd](std::span<uint8_t> r) {
        // The block goes at offset 8 of the reply, which is where CheckPsd takes its eight bytes
        // from.
        std::copy(psd.begin(), psd.end(), r.begin() + 8);
        return HidStatus::Ok;
      });
    }
  }
  // A notify interface has only a 4-byte input report and no feature report, so it is not taken
  // for a command interface.
  void AddNotify(const std::string& name) {
    HidInterfaceInfo ntf;
    ntf.path = name + "ntf";
    ntf.vendorId = kVid;
    ntf.productId = kPid;
    ntf.inputLen = 4;
    m_bus.AddInterface(ntf);
  }
  // Looks only at transfers from index `from` on, so a test can ask about a later search and
  // ignore the transfers made before it.
  bool ProbedSince(size_t from, const std::string& path) const {
    const auto all = m_bus.Transfers();
    for (size_t i = from; i < all.size(); ++i)
      if (all[i].path == path) return true;
    return false;
  }

  VirtualClock m_clock;
  ScopedClock m_scopedClock;
  ScriptedHidBackend m_bus;
  LogCapture m_log{1};
};

// k2's notify interface is added before any command interface, so the pairing must follow which
// interface answers, not the order on the bus.
TEST_F(NewKeyboardFixture, PairsEachCommandInterfaceWithTheNotifyInterfaceThatAnswers) {
  AddNotify("k2");
  AddCmd("k1", true, {0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8});
  AddNotify("k1");
  AddCmd("k3", false);  // present, never answers
  AddNotify("k3");
  AddCmd("k2", true);   // its identification block cannot be read
  HidInterfaceInfo foreign;
  foreign.path = "foreign";
  foreign.vendorId = 0x1111;
  foreign.productId = kPid;
  foreign.featureLen = 520;
  m_bus.AddInterface(foreign);

  // Two matches: k1 and k2 answer, k3 never answers, and the foreign interface is skipped.
  EXPECT_EQ(FindDev(kVid, kPid, m_bus), 2);

  const auto& slots = DevParamSlots();
  EXPECT_EQ(slots[0].szCmdPath, "k1cmd");
  EXPECT_EQ(slots[0].szNotifyPath, "k1ntf");
  EXPECT_EQ(slots[0].wPid, kPid);
  EXPECT_EQ(slots[0].byPsd, (std::array<uint8_t, 8>{0xA1, 0xA2, 0xA3, 0xA4, 0xA5, 0xA6, 0xA7, 0xA8}));
  EXPECT_EQ(slots[1].szCmdPath, "k2cmd");
  EXPECT_EQ(slots[1].szNotifyPath, "k2ntf");
  // A failed identification read leaves the block zero but does not undo the match.
  EXPECT_EQ(slots[1].byPsd, (std::array<uint8_t, 8>{}));  // still matched
  for (size_t i = 2; i < kDevParamSlots; ++i) EXPECT_TRUE(slots[i].IsFree()) << i;
  // Only the matched pairs stay open: k3's interfaces and the waiting match thread are gone.
  EXPECT_EQ(m_bus.OpenHandleCount(), 4u);
  // The vendor id is checked before anything is written, so the foreign interface sees no transfer
  // at all.
  EXPECT_FALSE(ProbedSince(0, "foreign"));

  // The probe report as it goes on the wire.
  const auto all = m_bus.Transfers();
  // The first set-feature on k1cmd is the probe; the identification request comes after it.
  const auto probe = std::find_if(all.begin(), all.end(), [](const ScriptedTransfer& t) {
    return t.op == "set_feature" && t.path == "k1cmd";
  });
  ASSERT_NE(probe, all.end());
  // The probe is sent at the interface's full feature length of 520, though only its first eight
  // bytes are set.
  ASSERT_EQ(probe->data.size(), 520u);
  EXPECT_EQ(std::vector<uint8_t>(probe->data.begin(), probe->data.begin() + 8),
            (std::vector<uint8_t>{0x06, 0xAA, 0xC7, 0x00, 0x00, 0x01, 0x00, 0x02}));
  EXPECT_TRUE(std::all_of(probe->data.begin() + 8, probe->data.end(), [](uint8_t b) { return b == 0; }));

  // Pauses: one per match thread started, one window per probe, one per identification read.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50u, 50u, 50u, 100u, 20u, 100u, 100u, 20u));

  // The ids are logged as four hex digits; PID2 prints as zero because no second product id was
  // given.
  EXPECT_TRUE(m_log.Has("++++++++++++++++++ FindDev: looking for VID=3151, PID=4002, PID2=0000"));
  EXPECT_TRUE(m_log.Has("* Dev match OK: hCmd=" + Hex(slots[0].hCmd) + ", hNotify=" +
                        Hex(slots[0].hNotify)));
  EXPECT_TRUE(m_log.Has("* Path(hDev)=   k1cmd"));
  EXPECT_TRUE(m_log.Has("* Path(hNotify)=k1ntf"));
  EXPECT_TRUE(m_log.Has("CheckPsd Read Err=0x1f"));
  // The match thread still waiting on k3ntf is stopped after the walk, and its read ends with this
  // error.
  EXPECT_TRUE(m_log.Has("GetData Err=0x3e3"));  // k3ntf, stopped after the walk
  // Exactly one exit line for k2's notify handle: its match thread ends once and does not run
  // again.
  EXPECT_EQ(m_log.Count("Match_Thread eixt, hFile=" + Hex(slots[1].hNotify)), 1u);
}

// A slot marked current survives a new search untouched, while the device object of every other
// slot is destroyed.
TEST_F(NewKeyboardFixture, AnotherSearchKeepsTheCurrentSlotAndReleasesTheOthers) {
  AddCmd("k1", true);
  AddNotify("k1");
  AddCmd("k2", true);
  AddNotify("k2");
  ASSERT_EQ(FindDev(kVid, kPid, m_bus), 2);
  auto& slots = DevParamSlots();
  slots[0].bCurrent = 1;
  const HidHandle curCmd = slots[0].hCmd;
  bool destroyed = false;
  slots[1].pDev = std::make_unique<WatchedDev>(&destroyed);
  // Counts the transfers so far, so that ProbedSince checks only the second search.
  const size_t before = m_bus.Transfers().size();

  // k1's interfaces are not probed again, yet k2 is back in slot 1 with both pairs open, as the
  // next lines check.
  EXPECT_EQ(FindDev(kVid, kPid, m_bus), 1);
  EXPECT_TRUE(destroyed);
  EXPECT_EQ(slots[0].hCmd, curCmd);
  EXPECT_EQ(slots[0].szCmdPath, "k1cmd");
  EXPECT_EQ(slots[1].szCmdPath, "k2cmd");
  EXPECT_EQ(slots[1].pDev, nullptr);
  EXPECT_FALSE(ProbedSince(before, "k1cmd"));
  EXPECT_FALSE(ProbedSince(before, "k1ntf"));
  EXPECT_EQ(m_bus.OpenHandleCount(), 4u);
  EXPECT_TRUE(m_log.Has("pCurParam: PID=4002, hDev=0x" + Hex(curCmd)));

  // Releasing everything also closes the current slot's handles and clears its current mark.
  ReleaseAllDevParams(m_bus);
  EXPECT_EQ(m_bus.OpenHandleCount(), 0u);
  EXPECT_TRUE(slots[0].IsFree());
  EXPECT_EQ(slots[0].bCurrent, 0);
}

TEST_F(NewKeyboardFixture, UnansweredAndUnwritableProbesAndAFullSlotTableLeaveNothingOpen) {
  AddCmd("bad", true);
  AddNotify("bad");
  // Every transfer on badcmd fails, so the probe write itself fails.
  m_bus.FailAlways(HidStatus::IoError, "badcmd");
  EXPECT_EQ(FindDev(kVid, kPid, m_bus), 0);
  EXPECT_EQ(m_bus.OpenHandleCount(), 0u);
  // Besides the single pause, no handle stays open: the notify handle opened for the failed probe
  // is closed as well.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50u));  // no probe window for a failed write
  // Unplug with no path clears the whole bus and ClearFaults drops the failure, so the next part
  // starts from an empty, healthy bus.
  m_bus.Unplug();
  m_bus.ClearFaults();

  // Six answering keyboards: the count is expected to stop at kDevParamSlots, with two handles per
  // filled slot and none left over.
  for (int i = 0; i < 6; ++i) {
    const std::string name = std::string("k").append(std::to_string(i));
    AddCmd(name, true);
    AddNotify(name);
  }
  EXPECT_EQ(FindDev(kVid, kPid, m_bus), static_cast<int>(kDevParamSlots));
  EXPECT_EQ(m_bus.OpenHandleCount(), 2 * kDevParamSlots);
}

TEST_F(NewKeyboardFixture, MatchThreadOutcomes) {
  AddNotify("k");
  // The test opens the notify handle and queues the answer before the call, so the thread finds
  // the report at once.
  const HidHandle answering = m_bus.Open("kntf", HidOpenAccess::Read).value;
  m_bus.QueueInput("kntf", {1, 2, 3, 4});
  // The answering handle is global; clearing it keeps an earlier result from being read as this
  // call's.
  ClearAnsweringHandle();
  EXPECT_EQ(Match_Thread(answering, nullptr, m_bus), 0);
  EXPECT_EQ(AnsweringHandle(), answering);
  // The answering handle is left open for the slot to keep, so the test closes it itself.
  EXPECT_EQ(m_bus.OpenHandleCount(), 1u);  // kept open for the slot
  m_bus.Close(answering);
  ClearAnsweringHandle();

  const HidHandle silent = m_bus.Open("kntf", HidOpenAccess::Read).value;
  std::atomic<bool> done{false};
  // A silent read waits on the virtual clock, so it runs on its own thread while the predicate
  // moves the clock 250 ms per check until the read times out.
  std::thread t([&] {
    Match_Thread(silent, nullptr, m_bus);
    done = true;
  });
  EXPECT_TRUE(WaitUntil([&] {
    m_clock.Advance(250);
    return done.load();
  }));
  t.join();
  EXPECT_TRUE(m_log.Has("GetData TimeOut, hNotify=" + Hex(silent)));
  EXPECT_TRUE(m_log.Has("Match_Thread eixt, hFile=" + Hex(silent)));
  // A timeout records no answering handle.
  EXPECT_EQ(AnsweringHandle(), kNullHidHandle);

  const HidHandle gone = m_bus.Open("kntf", HidOpenAccess::Read).value;
  // Unplugging before the call makes the read fail as a plug-out; the thread closes the handle,
  // leaving none open.
  m_bus.Unplug("kntf");
  Match_Thread(gone, nullptr, m_bus);
  EXPECT_TRUE(m_log.Has("GetData Err, dev is plugout"));
  EXPECT_EQ(m_bus.OpenHandleCount(), 0u);
}

TEST_F(NewKeyboardFixture, CheckPsdRequestAndFailures) {
  // `answers` is false, so the request write just succeeds while the reply brings the eight given
  // bytes.
  AddCmd("k", false, {1, 2, 3, 4, 5, 6, 7, 8});
  const HidHandle h = m_bus.Open("kcmd", HidOpenAccess::ReadWrite).value;
  std::array<uint8_t, 8> block{};
  ASSERT_TRUE(CheckPsd(h, block, m_bus));
  EXPECT_EQ(block, (std::array<uint8_t, 8>{1, 2, 3, 4, 5, 6, 7, 8}));
  // A single 20 ms pause between the request and the read of its answer.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(20u));
  const auto all = m_bus.Transfers();
  // Exactly two transfers: the 520-byte request, then the get-feature that returns the block.
  ASSERT_EQ(all.size(), 2u);
  ASSERT_EQ(all[0].data.size(), 520u);
  EXPECT_EQ(std::vector<uint8_t>(all[0].data.begin(), all[0].data.begin() + 8),
            (std::vector<uint8_t>{0x06, 0x82, 0, 0, 0x01, 0x00, 0x0A, 0}));
  EXPECT_EQ(all[1].op, "get_feature");
  EXPECT_EQ(all[1].data[0], 0x06);

  // With the request write failing, CheckPsd returns false and logs the write error instead of
  // reading.
  m_bus.FailTransfer(3, HidStatus::IoError, "kcmd");
  EXPECT_FALSE(CheckPsd(h, block, m_bus));
  EXPECT_TRUE(m_log.Has("CheckPsd Write Err=0x1f"));
}

}  // namespace
}  // namespace varnel
