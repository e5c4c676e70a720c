/*
 * Pairs each keyboard's command interface with its notify interface. FindDev keeps the current
 * slot and releases the others. It then opens each 4-byte-input interface and starts a thread
 * waiting for one input report on it. Next, for each 520-byte-feature interface, it clears the
 * shared answering handle, sends a probe and waits 100 ms; it then puts that command handle and
 * the notify handle that answered into a free slot, with the block CheckPsd reads. Finally every
 * wait thread is stopped and joined. g_findMutex keeps FindDev calls apart because g_hAnswer is
 * process-wide.
 */
#include "device/DevMatch.h"

#include <mutex>
#include <strings.h>
#include <thread>
#include <vector>

#include "hid/HidIfTable.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

namespace {

constexpr uint32_t kMatchTimeoutMs = 1000;
constexpr uint32_t kMatchStartPauseMs = 50;
constexpr uint32_t kProbeWindowMs = 100;
constexpr uint32_t kCheckPsdPauseMs = 20;
constexpr size_t kPathUnits = 260;

std::atomic<HidHandle> g_hAnswer{kNullHidHandle};
std::mutex g_findMutex;  // one FindDev at a time: the answering handle is process-wide

bool SamePath(const std::string& a, const std::string& b) {
  // Case-insensitive, and only the first 260 characters count, so paths differing only after that
  // compare equal.
  return ::strncasecmp(a.c_str(), b.c_str(), kPathUnits) == 0;
}

unsigned Hex(HidHandle h) { return static_cast<unsigned>(h); }

// The read of Match_Thread; true when the notify interface answered.
bool MatchRead(HidHandle hNotify, HidStopSignal* stop, HidBackend& backend) {
  std::array<uint8_t, kNewReportLen> buf{};
  const HidResult<size_t> r = backend.Read(hNotify, buf, kMatchTimeoutMs, stop);
  bool answered = false;
  if (r.ok()) {
    g_hAnswer.store(hNotify);
    answered = true;
  } else if (r.status == HidStatus::Gone) {
    LogPrint("GetData Err, dev is plugout");
  } else if (r.status == HidStatus::Timeout) {
    LogPrint("GetData TimeOut, hNotify=%x", Hex(hNotify));
  } else {
    LogPrint("GetData Err=0x%x", static_cast<unsigned>(HidErrorCode(hNotify, r.status)));
  }
  // Closed on every failure, including an early stop. An answering handle stays open for a slot or
  // for FindDev's final cleanup.
  if (!answered) backend.Close(hNotify);
  LogPrint("Match_Thread eixt, hFile=%x", Hex(hNotify));
  return answered;
}

// One Match_Thread started by FindDev.
struct MatchRun {
  HidHandle hNotify = kNullHidHandle;
  std::string path;
  HidStopSignal stop;
  std::atomic<bool> answered{false};
  // Set only by the probe loop, so one notify handle never goes into two slots.
  bool taken = false;  // moved into a slot
  std::thread thread;
};

}  // namespace

std::array<DevParamSlot, kDevParamSlots>& DevParamSlots() {
  static std::array<DevParamSlot, kDevParamSlots> slots;
  return slots;
}

void ReleaseDevParam(DevParamSlot& slot, HidBackend& backend) {
  slot.bStop.store(1);
  if (slot.hStop) slot.hStop->Trigger();
  slot.pDev.reset();
  if (slot.hCmd != kNullHidHandle) backend.Close(slot.hCmd);
  if (slot.hNotify != kNullHidHandle) backend.Close(slot.hNotify);
  slot.hCmd = slot.hNotify = kNullHidHandle;
  slot.wPid = 0;
  slot.byPsd.fill(0);
  // A fresh signal, because the old one was just triggered and the slot is reused. bStop is
  // cleared only after it is in place.
  slot.hStop = std::make_unique<HidStopSignal>();
  slot.bStop.store(0);
  slot.bCurrent = 0;
  slot.szCmdPath.clear();
  slot.szNotifyPath.clear();
}

void ReleaseAllDevParams(HidBackend& backend) {
  for (DevParamSlot& slot : DevParamSlots()) ReleaseDevParam(slot, backend);
}

HidHandle AnsweringHandle() { return g_hAnswer.load(); }
void ClearAnsweringHandle() { g_hAnswer.store(kNullHidHandle); }

int Match_Thread(HidHandle hNotify, HidStopSignal* stop, HidBackend& backend) {
  MatchRead(hNotify, stop, backend);
  return 0;
}

bool CheckPsd(HidHandle hCmd, std::array<uint8_t, 8>& block, HidBackend& backend) {
  std::array<uint8_t, kNewReportLen> report{};
  report[0] = 0x06;
  report[1] = 0x82;
  report[4] = 0x01;
  report[6] = 0x0A;
  const HidStatus ws = backend.SetFeature(hCmd, report);
  if (ws != HidStatus::Ok) {
    LogPrint("CheckPsd Write Err=0x%x", static_cast<unsigned>(HidErrorCode(hCmd, ws)));
    return false;
  }
  // Waits 20 ms between writing the request and reading the answer.
  GetClock().SleepMs(kCheckPsdPauseMs);
  const HidResult<size_t> r = backend.GetFeature(hCmd, report);
  if (!r.ok()) {
    LogPrint("CheckPsd Read Err=0x%x", static_cast<unsigned>(HidErrorCode(hCmd, r.status)));
    return false;
  }
  std::copy_n(report.begin() + 8, block.size(), block.begin());
  return true;
}

int FindDev(uint16_t vid, uint16_t pid, HidBackend& backend) {
  std::lock_guard<std::mutex> findLock(g_findMutex);
  LogPrint("++++++++++++++++++ FindDev: looking for VID=%04x, PID=%04x, PID2=%04x", vid, pid, 0);
  auto& slots = DevParamSlots();

  DevParamSlot* cur = nullptr;
  // The first slot marked current wins.
  for (DevParamSlot& s : slots) {
    if (s.bCurrent) {
      cur = &s;
      break;
    }
  }
  if (cur) LogPrint("pCurParam: PID=%04x, hDev=0x%x", cur->wPid, Hex(cur->hCmd));
  for (DevParamSlot& s : slots)
    if (&s != cur) ReleaseDevParam(s, backend);

  HidIfFilter filter;
  filter.vendorId = vid;
  filter.productId = pid;
  const HidIfTable table = EnumHidInterfaces(filter, backend);

  std::vector<std::unique_ptr<MatchRun>> runs;
  for (const HidIfEntry& e : table.entries) {
    if (e.IsFree() || e.inputLen != 4) continue;
    // The current keyboard's interfaces are skipped so it is never matched a second time.
    if (cur && SamePath(e.path, cur->szNotifyPath)) continue;
    const HidResult<HidHandle> opened = backend.Open(e.path, HidOpenAccess::Read);
    if (!opened.ok()) continue;
    auto run = std::make_unique<MatchRun>();
    run->hNotify = opened.value;
    run->path = e.path;
    MatchRun* r = run.get();
    // The raw pointer stays valid because runs owns each MatchRun until after its thread is joined
    // below, and backend outlives the threads for the same reason.
    r->thread = std::thread([r, &backend] {
      if (MatchRead(r->hNotify, &r->stop, backend)) r->answered.store(true);
    });
    runs.push_back(std::move(run));
    GetClock().SleepMs(kMatchStartPauseMs);
  }

  int count = 0;
  for (const HidIfEntry& e : table.entries) {
    if (e.IsFree() || e.featureLen != static_cast<int32_t>(kNewReportLen)) continue;
    if (cur && SamePath(e.path, cur->szCmdPath)) continue;
    const HidResult<HidHandle> opened = backend.Open(e.path, HidOpenAccess::ReadWrite);
    if (!opened.ok()) continue;
    const HidHandle hCmd = opened.value;
    // Cleared before each probe so an earlier answer is not credited to this command interface.
    ClearAnsweringHandle();
    std::array<uint8_t, kNewReportLen> probe{};
    probe[0] = 0x06;
    probe[1] = 0xAA;
    probe[2] = 0xC7;
    probe[5] = 0x01;
    probe[7] = 0x02;
    if (backend.SetFeature(hCmd, probe) != HidStatus::Ok) {
      backend.Close(hCmd);  // nothing will be asked of it
      continue;
    }
    GetClock().SleepMs(kProbeWindowMs);
    const HidHandle hNotify = AnsweringHandle();
    MatchRun* answer = nullptr;
    for (auto& run : runs)
      if (run->hNotify == hNotify && !run->taken) answer = run.get();
    DevParamSlot* slot = nullptr;
    for (DevParamSlot& s : slots) {
      if (s.IsFree() && &s != cur) {
        slot = &s;
        break;
      }
    }
    // Covers no answer, an answer from a handle already taken, and all five slots in use. Only the
    // command handle closes here; an answered notify handle left untaken is closed after the join.
    if (hNotify == kNullHidHandle || !answer || !slot) {
      backend.Close(hCmd);
      continue;
    }
    answer->taken = true;
    slot->hCmd = hCmd;
    slot->hNotify = hNotify;
    slot->wPid = static_cast<uint16_t>(e.productId);
    LogPrint("* Dev match OK: hCmd=%x, hNotify=%x", Hex(hCmd), Hex(hNotify));
    // Kept to 259 characters.
    slot->szCmdPath = e.path.substr(0, kPathUnits - 1);
    slot->szNotifyPath = answer->path.substr(0, kPathUnits - 1);
    LogPrint("* Path(hDev)=   %s", slot->szCmdPath.c_str());
    LogPrint("* Path(hNotify)=%s", slot->szNotifyPath.c_str());
    std::array<uint8_t, 8> block{};
    // On failure byPsd stays zero, since every non-current slot was released above.
    if (CheckPsd(hCmd, block, backend)) slot->byPsd = block;
    ++count;
  }

  // Interfaces that did not answer stop waiting now (and close their handles); an answer that
  // came outside a probe window is not kept either.
  for (auto& run : runs) run->stop.Trigger();
  for (auto& run : runs) {
    run->thread.join();
    // Handles that never answered were already closed by MatchRead.
    if (run->answered.load() && !run->taken) backend.Close(run->hNotify);
  }
  // Cleared so AnsweringHandle names no handle after FindDev returns.
  ClearAnsweringHandle();
  return count;
}

}  // namespace varnel
