// The apply worker of a slot: requests with their own flags and record, the queue bound, the
// online check, failures and the typed events it raises.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <condition_variable>
#include <mutex>
#include <vector>

#include "DeviceTestSupport.h"
#include "config/AppConfig.h"
#include "device/ApplyWorker.h"
#include "device/HidDev.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"

namespace varnel {
namespace {

using ::testing::ElementsAre;

// A device object standing in for a family: what it was asked to write, a gate that holds the
// apply until the test opens it, and answers the test chooses.
class StandInDevice : public CHidDev {
 public:
  HidHandle GetHandle() const override { return connected ? HidHandle{7} : kNullHidHandle; }
  int IsWireless() const override { return wireless ? 1 : 0; }
  bool GetOnline(int& online) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    ++onlineQueries;
    online = on ? 1 : 0;
    return true;
  }
  int LastTransferError() const override { return 1167; }
  bool ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                    uint32_t flags) override {
    std::unique_lock<std::mutex> lock(m_mutex);
    ++started;
    m_cv.notify_all();
    m_cv.wait(lock, [this] { return open; });
    writes.push_back({flags, record.dwID});
    lock.unlock();
    window->PostDeviceEvent(message, 40, 0);
    if (fail) return false;
    window->PostDeviceEvent(message, 100, 0);
    return true;
  }

  void Open() {
    std::lock_guard<std::mutex> lock(m_mutex);
    open = true;
    m_cv.notify_all();
  }
  bool WaitStarted(int n) {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_cv.wait_for(lock, std::chrono::seconds(10), [&] { return started >= n; });
  }
  std::vector<std::pair<uint32_t, uint32_t>> Writes() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return writes;
  }
  int OnlineQueries() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return onlineQueries;
  }

  bool connected = true, wireless = false, on = true, fail = false, open = true;
  int started = 0, onlineQueries = 0;
  std::vector<std::pair<uint32_t, uint32_t>> writes;  // (flags, dwID of the record written)

 private:
  std::mutex m_mutex;
  std::condition_variable m_cv;
};

class EventLog : public DeviceEventListener {
 public:
  void OnDeviceEvent(const DeviceEvent& event) override {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_events.push_back(event);
  }
  std::vector<DeviceEvent> Events() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_events;
  }

 private:
  std::mutex m_mutex;
  std::vector<DeviceEvent> m_events;
};

class ApplyWorkerTest : public ::testing::Test {
 protected:
  ApplyWorkerTest() : m_clockScope(m_clock), m_uiScope(m_ui) { gVar = GVar{}; }
  ~ApplyWorkerTest() override { gVar = GVar{}; }

  ProfileRecord Record(uint32_t id) {
    ProfileRecord r{};
    r.dwID = id;
    return r;
  }

  VirtualClock m_clock;
  ScopedClock m_clockScope;
  RecordingUiPort m_ui;
  ScopedUiPort m_uiScope;
  StandInDevice m_device;
  EventLog m_log;
  SlotEvents m_events{DeviceSlot::Mouse, m_log};
};

TEST_F(ApplyWorkerTest, EachRequestWritesItsOwnFlagsAndTheRecordAsItWasWhenMade) {
  m_device.open = false;
  ApplyWorker worker(m_device, m_events, m_log);
  ProfileRecord rec = Record(0x111);
  const uint64_t first = worker.Request(rec, 0x02, true);
  rec.dwID = 0x222;  // an edit after the first request
  const uint64_t second = worker.Request(rec, 0x01, true);
  ASSERT_TRUE(m_device.WaitStarted(1));
  EXPECT_TRUE(worker.Busy());
  m_device.Open();
  EXPECT_EQ(worker.Wait(first).status, ApplyStatus::Applied);
  const ApplyFinished done = worker.Wait(second);
  EXPECT_EQ(done.status, ApplyStatus::Applied);
  EXPECT_EQ(done.lastPosition, 100);
  EXPECT_THAT(m_device.Writes(), ElementsAre(std::pair{0x02u, 0x111u}, std::pair{0x01u, 0x222u}));
  worker.Stop();

  // Progress of each request, then its result, as typed events.
  std::vector<DeviceEvent> expected = {
      ApplyProgress{DeviceSlot::Mouse, first, 40}, ApplyProgress{DeviceSlot::Mouse, first, 100},
      ApplyFinished{DeviceSlot::Mouse, first, 0x02, ApplyStatus::Applied, 100, 0},
      ApplyProgress{DeviceSlot::Mouse, second, 40}, ApplyProgress{DeviceSlot::Mouse, second, 100},
      ApplyFinished{DeviceSlot::Mouse, second, 0x01, ApplyStatus::Applied, 100, 0}};
  EXPECT_EQ(m_log.Events(), expected);
  // A partial request waits 50 ms first (no progress display to look for); a full one does not.
  EXPECT_THAT(m_clock.Sleeps(), ElementsAre(50u, 50u));
}

TEST_F(ApplyWorkerTest, AFailedWriteNamesTheStepAndTheTransferAndTellsTheUser) {
  m_device.fail = true;
  ApplyWorker worker(m_device, m_events, m_log);
  const ApplyFinished r = worker.Wait(worker.Request(Record(1), 0x802F, true));
  EXPECT_EQ(r.status, ApplyStatus::Failed);
  EXPECT_EQ(r.lastPosition, 40);
  EXPECT_EQ(r.transferError, 1167);
  ASSERT_EQ(m_ui.Messages().size(), 1u);
  EXPECT_EQ(m_ui.Messages()[0].text, "   Update settings failed!      ");
  EXPECT_EQ(m_ui.Messages()[0].caption, "Error");
  EXPECT_EQ(m_ui.Messages()[0].icon, UiIcon::Warning);
  EXPECT_EQ(m_ui.Messages()[0].owner, UiOwner::MainWindow);
}

TEST_F(ApplyWorkerTest, ADeviceThatIsNotConnectedIsNotWrittenUnlessGoWithNoDev) {
  m_device.connected = false;
  {
    ApplyWorker worker(m_device, m_events, m_log);
    EXPECT_EQ(worker.Wait(worker.Request(Record(1), 0x802F, true)).status, ApplyStatus::NotConnected);
  }
  EXPECT_TRUE(m_device.Writes().empty());
  gVar.nGoWithNoDev = 1;
  ApplyWorker worker(m_device, m_events, m_log);
  EXPECT_EQ(worker.Wait(worker.Request(Record(1), 0x802F, true)).status, ApplyStatus::Applied);
}

TEST_F(ApplyWorkerTest, AWirelessDeviceIsAskedWhetherItIsOnAtMostOnceInTenSeconds) {
  m_device.wireless = true;
  ApplyWorker worker(m_device, m_events, m_log);
  const auto apply = [&] { return worker.Wait(worker.Request(Record(1), 0x802F, true)).status; };
  EXPECT_EQ(apply(), ApplyStatus::Applied);  // the first request always asks
  EXPECT_EQ(m_device.OnlineQueries(), 1);
  m_clock.Advance(9000);
  EXPECT_EQ(apply(), ApplyStatus::Applied);
  EXPECT_EQ(m_device.OnlineQueries(), 1);
  m_clock.Advance(2000);  // 11 s after the last successful check
  m_device.on = false;
  EXPECT_EQ(apply(), ApplyStatus::Offline);
  EXPECT_EQ(m_device.OnlineQueries(), 2);
  EXPECT_EQ(m_device.Writes().size(), 2u);  // nothing written to the switched-off mouse
  ASSERT_FALSE(m_ui.Messages().empty());
  EXPECT_EQ(m_ui.Messages().back().caption, " ");
  EXPECT_EQ(m_ui.Messages().back().icon, UiIcon::Warning);
  EXPECT_EQ(m_ui.Messages().back().owner, UiOwner::Progress);  // a full apply's display owns it
  // Switched off is no successful check: the next request asks again.
  EXPECT_EQ(apply(), ApplyStatus::Offline);
  EXPECT_EQ(m_device.OnlineQueries(), 3);
}

TEST_F(ApplyWorkerTest, AtMostAHundredRequestsWaitAndStoppingDropsThem) {
  m_device.open = false;
  auto worker = std::make_unique<ApplyWorker>(m_device, m_events, m_log);
  const uint64_t running = worker->Request(Record(1), 0x02, true);
  ASSERT_TRUE(m_device.WaitStarted(1));
  std::vector<uint64_t> waiting;
  for (size_t i = 0; i < kMaxPendingApplies; ++i) waiting.push_back(worker->Request(Record(1), 0x02));
  const uint64_t over = worker->Request(Record(1), 0x02, true);
  EXPECT_EQ(worker->Wait(over).status, ApplyStatus::Dropped);

  m_device.Open();
  EXPECT_EQ(worker->Wait(running).status, ApplyStatus::Applied);
  worker->Stop();
  size_t dropped = 0;
  for (const DeviceEvent& e : m_log.Events())
    if (const auto* f = std::get_if<ApplyFinished>(&e); f && f->status == ApplyStatus::Dropped)
      ++dropped;
  // The running request ends, the others either ran before the stop or were dropped by it.
  EXPECT_EQ(dropped + m_device.Writes().size(), kMaxPendingApplies + 2);
  EXPECT_FALSE(worker->Busy());
}

}  // namespace
}  // namespace varnel
