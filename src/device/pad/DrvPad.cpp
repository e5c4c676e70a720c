/*
 * Driver of the pad's single vendor interface, kept in m_hGeneral and guarded by m_lock.
 * FindHIDDevice clears the previous search's results, opens the interface whose feature report is
 * exactly 27 bytes, reads the general block under the lock and then compares its code outside it;
 * on a mismatch it records the code, warns and closes again. GetCommand and SendCommand take the
 * lock around each retried transfer, while the Locked helpers expect the caller to hold it
 * already.
 */
#include "device/pad/DrvPad.h"

#include <cstdio>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "device/FeatureTries.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel {

using namespace pad;

namespace {

constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 200;
constexpr size_t kReportBufferLen = 2048;  // the report is composed in a zeroed buffer this long

}  // namespace

CDrvPad::CDrvPad(HidBackend* backend) : CHidDrv(backend) {}

CDrvPad::~CDrvPad() { CDrvPad::ClearHandle(); }

void CDrvPad::CloseLocked() {
  // The handle is swapped to null first, so a reader of m_hGeneral never sees a handle that is
  // being closed.
  const HidHandle h = m_hGeneral.exchange(kNullHidHandle);
  if (h != kNullHidHandle) m_access.Close(h);
}

void CDrvPad::ClearHandle() {
  LogPrint("CDrvPad::ClearHandle");
  std::lock_guard<std::mutex> lock(m_lock);
  CloseLocked();
}

bool CDrvPad::GetCommandLocked(GeneralBlock& block) {
  // Byte 0 carries the report id, so the block is copied from byte 1 onward.
  std::array<uint8_t, kGeneralReportLen> report{};
  report[0] = kGeneralReportId;
  int err = 0;
  if (GetFeatureWithTries(m_access, m_hGeneral.load(), report, kTries, kRetryPauseMs, err)) {
    std::copy(report.begin() + 1, report.end(), block.begin());
    return true;
  }
  // Only a failure writes the error, so a success leaves the previous number in place.
  m_nLastErr = err;
  LogPrint("GetCommand err=%d", err);
  return false;
}

bool CDrvPad::GetCommand(GeneralBlock& block) {
  std::lock_guard<std::mutex> lock(m_lock);
  return GetCommandLocked(block);
}

bool CDrvPad::SendCommand(const GeneralBlock& block) {
  // Only the first 27 bytes of the zeroed buffer form the report that is sent.
  std::vector<uint8_t> buffer(kReportBufferLen, 0);
  buffer[0] = kGeneralReportId;
  std::copy(block.begin(), block.end(), buffer.begin() + 1);
  const std::span<const uint8_t> report(buffer.data(), kGeneralReportLen);
  // The report is composed before the lock is taken; only the transfer holds it.
  std::lock_guard<std::mutex> lock(m_lock);
  int err = 0;
  if (SetFeatureWithTries(m_access, m_hGeneral.load(), report, kTries, kRetryPauseMs, err))
    return true;
  m_nLastErr = err;
  LogPrint("SendCommand err=%d", err);
  return false;
}

int CDrvPad::FindHIDDevice() {
  // Runs before the scoped lock below because ClearHandle takes the lock itself.
  ClearHandle();
  const PadModel& model = gVar.Pad;
  // Cleared so that Info describes only this search.
  m_bCodeReadFailed = false;
  m_mismatch.reset();
  m_wPid = 0;

  char ids[32];
  std::snprintf(ids, sizeof ids, "VID_%04x&PID_%04x", model.wVid, model.wPid);
  LogPrint("CDrvPad  FindDev: looking for %s", ids);

  GeneralBlock block{};
  {
    std::lock_guard<std::mutex> lock(m_lock);
    HidMatchSpec spec;
    spec.vendorId = model.wVid;
    spec.productId = model.wPid;
    // Only an interface whose feature report is exactly 27 bytes is taken.
    spec.featureLenOk = FeatureLenIs(static_cast<int32_t>(kGeneralReportLen));
    spec.logLevel = LogLevel();
    HidIfEntry entry;
    const HidHandle h = m_access.OpenMatching(spec, &entry);
    m_hGeneral = h;
    LogPrint("m_hGeneral=0x%x", static_cast<unsigned>(h));
    if (h == kNullHidHandle) {
      CloseLocked();
      return 0;
    }
    // The product id comes from the interface actually opened.
    m_wPid = static_cast<uint16_t>(entry.productId);
    if (!GetCommandLocked(block)) {
      LogPrint("FindDev: Get general data error, err=0x%x",
               static_cast<unsigned>(m_nLastErr.load()));
      // Read by CDevPad::Info as the reason the pad was not accepted.
      m_bCodeReadFailed = true;
      CloseLocked();
      return 0;
    }
  }
  if (!CodeMatches(block, model.byPsd)) {
    // The message box is shown without the lock: the window's thread may be the one that waits.
    const std::string text = StrPrintf("Pad Pd Error: %02x%02x, %02x%02x", block[0], block[1],
                                       model.byPsd[0], model.byPsd[1]);
    LogPrint("%s", text.c_str());
    // Kept so Info can show which code the pad gave.
    m_mismatch = std::array<uint8_t, 2>{block[0], block[1]};
    Ui().ShowMessage(text, "Warning");
    ClearHandle();
    return 0;
  }
  return 1;
}

}  // namespace varnel
