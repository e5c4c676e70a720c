/*
 * Talks to an 816 keyboard through two HID interfaces of the configured VID/PID. FindHIDDevice
 * opens both, checks the optional product text, and only then stores the handles under the lock. A
 * read sends a command report and fetches the answer from the data interface, checking the op it
 * echoes; a write sends one data report. Every transfer holds m_lock and goes through the shared
 * try helpers, which keep the last error number.
 */
#include "device/keyboard/816/Drv816.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "device/FeatureTries.h"
#include "device/keyboard/816/Kb816Codec.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

namespace {

constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 200;
constexpr uint32_t kAnswerDelayMs = 20;
constexpr int32_t kCmdFeatureLen = 6;
constexpr uint8_t kWriteFlag = 0x40;

using kb916::kCmdReportId;
using kb916::kCmdRequestLen;
using kb916::kDataHeaderLen;
using kb916::kDataPayloadLen;
using kb916::kDataReportId;
using kb916::kDataReportLen;

}  // namespace

CDrv816::CDrv816(HidBackend* backend) : CHidDrv(backend) {}

// Closes both handles when the driver goes away.
CDrv816::~CDrv816() { CDrv816::ClearHandle(); }

void CDrv816::ClearHandle() {
  LogPrint("CDrv816::ClearHandle");
  std::lock_guard<std::mutex> lock(m_lock);
  // Both handles are closed and nulled, and PID and version are reset, so a later GetHandle sees
  // no device.
  for (HidHandle* h : {&m_hDevice, &m_hCmd}) {
    if (*h != kNullHidHandle) m_access.Close(*h);
    *h = kNullHidHandle;
  }
  m_wPid = 0;
  m_nVer = 0;
}

int CDrv816::FindHIDDevice() {
  const KbModel& kb = gVar.Kb;
  // Any earlier connection is dropped first, so a failed find leaves no handles open.
  ClearHandle();
  m_rejectedText.clear();
  char ids[32];
  // The formatted IDs are used only for the log line.
  std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", kb.wVid, kb.wPid);
  LogPrint("FindDev: looking for %s", ids);

  HidMatchSpec spec = DataSpec();
  HidIfEntry data;
  const HidHandle hDevice = m_access.OpenMatching(spec, &data);
  // Same VID/PID spec, now matching the 6-byte command report.
  spec.featureLenOk = FeatureLenIs(kCmdFeatureLen);
  HidIfEntry cmd;
  const HidHandle hCmd = m_access.OpenMatching(spec, &cmd);
  LogPrint("m_hDevice=0x%x, m_hCmd=0x%x", static_cast<unsigned>(hDevice),
           static_cast<unsigned>(hCmd));
  const auto closeFound = [&] {
    for (HidHandle h : {hDevice, hCmd})
      if (h != kNullHidHandle) m_access.Close(h);
  };
  // Both interfaces are required; if only one opened, it is closed and the keyboard counts as not
  // found.
  if (hDevice == kNullHidHandle || hCmd == kNullHidHandle) {
    closeFound();
    return 0;
  }

  // A model that names its keyboard's product text takes only a keyboard that gives it.
  if (!kb.szUSBString.empty()) {
    std::string text;
    m_access.GetProductText(hDevice, text);
    LogPrint("Usb String=%s, Our Str=%s", text.c_str(), kb.szUSBString.c_str());
    if (text != kb.szUSBString) {
      // An empty product text is recorded as "(none)", so RejectedText still marks the rejection.
      m_rejectedText = text.empty() ? std::string("(none)") : text;
      closeFound();
      return 0;
    }
  }

  // Handles are stored only after every check has passed, and under the lock, so no transfer sees
  // a half-set pair.
  std::lock_guard<std::mutex> lock(m_lock);
  m_hDevice = hDevice;
  m_hCmd = hCmd;
  // The command interface's report length, used later to trim each request.
  m_cmdLen = static_cast<size_t>(cmd.featureLen);
  m_nVer = data.versionNumber;
  m_wPid = static_cast<uint16_t>(data.productId);
  return 1;
}

HidMatchSpec CDrv816::DataSpec() {
  HidMatchSpec spec;
  spec.vendorId = gVar.Kb.wVid;
  spec.productId = gVar.Kb.wPid;
  spec.featureLenOk = FeatureLenIs(static_cast<int32_t>(kDataReportLen));
  spec.logLevel = LogLevel();
  return spec;
}

HidHandle CDrv816::FindDataInterface() { return m_access.OpenMatching(DataSpec()); }

// ---- Transfers ----------------------------------------------------------------------------------

bool CDrv816::SetTries(HidHandle handle, std::span<const uint8_t> report) {
  int err = 0;
  // Only a failure after all tries records its error; a success leaves m_nLastErr as it was.
  if (SetFeatureWithTries(m_access, handle, report, kTries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

bool CDrv816::GetTries(HidHandle handle, std::span<uint8_t> report) {
  int err = 0;
  if (GetFeatureWithTries(m_access, handle, report, kTries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

bool CDrv816::ReadRequest(uint8_t op, uint8_t sub, std::span<uint8_t> payload) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hDevice == kNullHidHandle || m_hCmd == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  // The request is 7 bytes; the command report carries as many as it is long.
  const std::array<uint8_t, kCmdRequestLen> request{kCmdReportId, op, sub};
  // With a 6-byte command report, the first 6 of the 7 request bytes are sent.
  if (!SetTries(m_hCmd, std::span(request).first(std::min(request.size(), m_cmdLen))))
    return false;
  GetClock().SleepMs(kAnswerDelayMs);
  std::vector<uint8_t> answer(kDataReportLen, 0);
  answer[0] = kDataReportId;
  if (!GetTries(m_hDevice, answer)) return false;
  // Byte 1 of the answer echoes the op; a mismatch counts as a general failure.
  if (answer[1] != op) {
    LogPrint("Read 0x%02x: answer 0x%02x", op, answer[1]);
    m_nLastErr = kErrGenFailure;
    return false;
  }
  // The payload starts after the header and is cut to the caller's span, at most kDataPayloadLen
  // bytes.
  std::copy_n(answer.begin() + kDataHeaderLen, std::min(payload.size(), kDataPayloadLen),
              payload.begin());
  return true;
}

bool CDrv816::WriteData(uint8_t op, uint8_t sub, uint8_t byte4,
                        std::span<const uint8_t> payload) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Writes need only the data handle.
  if (m_hDevice == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  const std::vector<uint8_t> report = kb916::DataWriteReport(op, sub, byte4, payload);
  return SetTries(m_hDevice, report);
}

bool CDrv816::GetProfile(std::span<uint8_t> cfg) {
  // At most kCfgLen bytes are read, even into a larger span.
  return ReadRequest(kb816::kOpGetProfile, kb816::kSubProfile,
                     cfg.first(std::min(cfg.size(), kb816::kCfgLen)));
}

bool CDrv816::GetKeyMatrix(std::span<uint8_t> matrix) {
  return ReadRequest(kb816::kOpGetKeyMatrix, kb816::kSubKeyMatrix, matrix);
}

bool CDrv816::SetProfile(std::span<const uint8_t> cfg) {
  // Profile writes send byte 4 as 0; the other writes send 0x40.
  return WriteData(kb816::kOpSetProfile, kb816::kSubProfile, 0,
                   cfg.first(std::min(cfg.size(), kb816::kCfgLen)));
}

bool CDrv816::SetKeyMatrix(std::span<const uint8_t> matrix) {
  return WriteData(kb816::kOpSetKeyMatrix, kb816::kSubKeyMatrix, kWriteFlag, matrix);
}

bool CDrv816::SetMacroData(uint8_t sub, std::span<const uint8_t> chunk) {
  return WriteData(kb816::kOpSetMacroData, sub, kWriteFlag, chunk);
}

bool CDrv816::SetLedRgbTab(std::span<const uint8_t> payload) {
  return WriteData(kb816::kOpSetLedRgbTab, kb816::kSubRgbTab, kWriteFlag, payload);
}

bool CDrv816::SetLedMatrix(uint8_t sub, std::span<const uint8_t> pair) {
  return WriteData(kb816::kOpSetLedMatrix, sub, kWriteFlag, pair);
}

}  // namespace varnel
