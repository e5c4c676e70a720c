/*
 * Carries this keyboard's HID feature-report traffic. FindHIDDevice opens a data interface and a
 * command interface on the vendor page, plus an optional music interface; where the model asks for
 * it, it checks the identification code before replacing the stored handles. A read sends a short
 * request on the command handle, waits, then reads the answer from the data handle, while a write
 * sends one report built by DataWriteReport on the data handle. The public transfers take m_lock,
 * which guards the handles, and a failure leaves an error code in m_nLastErr for LastError().
 * Transfers fail with kErrInvalidHandle until a search has stored the handles they need.
 */
#include "device/keyboard/916rgb/Drv916Rgb.h"

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "device/FeatureTries.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "hid/HidIfTable.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

using namespace kb916;

namespace {

// Command and data transfers are tried up to three times, 200 ms apart; music reports get one try.
constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 200;
constexpr uint32_t kAnswerDelayMs = 20;
constexpr uint16_t kVendorPage = 0xFF00;
constexpr uint16_t kConsumerPage = 0x0C;
constexpr int32_t kCmdFeatureLen = 6;
// Byte 4 of the matrix, macro, colour table and LED matrix writes; profile writes send 0 there.
constexpr uint8_t kWriteFlag = 0x40;

// A log line that also goes to the keyboard-detection collection.
#define VARNEL_LOG_BOTH(...)       \
  do {                             \
    LogPrint(__VA_ARGS__);         \
    ErrLog().Append(__VA_ARGS__);  \
  } while (0)

}  // namespace

CDrv916RGB::CDrv916RGB(int32_t kbFw, HidBackend* backend)
    : CHidDrv(backend), m_nKbFw(kbFw), m_backend(backend) {}

// The qualified call closes the handles without virtual dispatch during destruction.
CDrv916RGB::~CDrv916RGB() { CDrv916RGB::ClearHandle(); }

// A null backend falls back to the process backend on every call.
HidBackend& CDrv916RGB::Backend() const { return m_backend ? *m_backend : GetHidBackend(); }

// Each handle is closed once and set to null, so a second call closes nothing.
void CDrv916RGB::ClearHandle() {
  LogPrint("CDrv916RGB::ClearHandle");
  std::lock_guard<std::mutex> lock(m_lock);
  HidBackend& backend = Backend();
  for (HidHandle* h : {&m_hDevice, &m_hCmd, &m_hMusic}) {
    if (*h != kNullHidHandle) backend.Close(*h);
    *h = kNullHidHandle;
  }
  m_wPid = 0;
}

int CDrv916RGB::FindHIDDevice() {
  const KbModel& kb = gVar.Kb;
  HidBackend& backend = Backend();
  // The three flags describe only the latest search; Info() reads them when no device was kept.
  m_bMediaOnly = m_bCodeReadFailed = m_bCodeMismatch = false;

  char ids[32];
  std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", kb.wVid, kb.wPid);
  LogPrint("FindDev: looking for %s", ids);
  ErrLog().Append("CDrv916RGB::FindHIDDevice: looking for %s", ids);

  HidIfFilter filter;
  filter.vendorId = kb.wVid;
  filter.productId = kb.wPid;
  filter.productId2 = kb.wPid2;
  const HidIfTable table = EnumHidInterfaces(filter, backend);
  // A logging pass only: free entries and those with vendor id 0 are left out.
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const HidIfEntry& e = table.entries[i];
    if (e.IsFree() || e.vendorId == 0) continue;
    const int n = static_cast<int>(i);
    if (LogLevel() != 0)
      LogPrint("Dev[%02d]: Vid=%04x, Pid=%04x, UsagePage=0x%x, Usage=0x%x, Feature=%d, In=%d, "
               "Out=%d, nRID=%d",
               n, e.vendorId, e.productId, e.usagePage, e.usage, e.featureLen, e.inputLen,
               e.outputLen, e.reportId);
    ErrLog().Append("Dev[%02d]: id=%04x_%04x, page=0x%x_0x%x, F=%d, I=%d, O=%d, RID=%d", n,
                    e.vendorId, e.productId, e.usagePage, e.usage, e.featureLen, e.inputLen,
                    e.outputLen, e.reportId);
  }

  // The walk: the first interface of each role.
  HidHandle hDevice = kNullHidHandle, hCmd = kNullHidHandle, hMusic = kNullHidHandle,
            hMedia = kNullHidHandle;
  int32_t version = 0;
  uint16_t pid = 0;
  size_t cmdLen = kCmdFeatureLen;
  // The first interface of each role is kept; later ones of the same role are skipped by the
  // continue statements.
  for (const HidIfEntry& e : table.entries) {
    if (e.IsFree()) continue;
    // The consumer-page interface is opened with no access, only to learn that it exists.
    if (e.usagePage == kConsumerPage && e.usage == 1) {
      if (hMedia != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::None);
      if (r.ok()) hMedia = r.value;
      continue;
    }
    if (e.usagePage != kVendorPage || e.usage != 1) continue;
    if (e.featureLen == static_cast<int32_t>(kDataReportLen)) {
      if (hDevice != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::ReadWrite);
      // A failed open ends the whole walk, so later interfaces are never looked at.
      if (!r.ok()) break;
      hDevice = r.value;
      // The version and PID reported later come from the data interface.
      version = e.versionNumber;
      pid = static_cast<uint16_t>(e.productId);
    } else if (e.featureLen == kCmdFeatureLen) {
      if (hCmd != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::ReadWrite);
      if (!r.ok()) break;
      hCmd = r.value;
      cmdLen = static_cast<size_t>(e.featureLen);
    } else if (e.featureLen == static_cast<int32_t>(kMusicReportLen)) {
      if (hMusic != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::ReadWrite);
      // The music interface is optional; a failed open is ignored.
      if (r.ok()) hMusic = r.value;
    }
  }
  VARNEL_LOG_BOTH("hDevice=0x%x, hCmd=0x%x, hMusic=0x%x, hMedia=0x%x", static_cast<unsigned>(hDevice),
          static_cast<unsigned>(hCmd), static_cast<unsigned>(hMusic),
          static_cast<unsigned>(hMedia));
  // The consumer interface only tells why nothing was found; it is never kept.
  if (hMedia != kNullHidHandle) backend.Close(hMedia);
  const auto closeFound = [&] {
    for (HidHandle h : {hDevice, hCmd, hMusic})
      if (h != kNullHidHandle) backend.Close(h);
  };
  // Both the data and command interfaces are required. Without them everything opened is closed,
  // and m_bMediaOnly records whether the consumer interface was present.
  if (hDevice == kNullHidHandle || hCmd == kNullHidHandle) {
    m_bMediaOnly = hMedia != kNullHidHandle;
    closeFound();
    return 0;
  }

  // Identification, on the new handles (an earlier connection stays until it is replaced).
  if (HasKbPsd(kb.byPsd) && kb.nOldPsd == 0) {
    // The code is read and compared only when the model does not have it written during the apply
    // (nOldPsd 0).
    VARNEL_LOG_BOTH("Start to match psd");
    std::array<uint8_t, kKbPsdLen> code{};
    // Uses the new, not yet stored handles, so the member handles and the lock are not involved.
    if (!GetPasswordOn(hCmd, cmdLen, code)) {
      VARNEL_LOG_BOTH("Get Psd Failed");
      m_bCodeReadFailed = true;
      closeFound();
      return 0;
    }
    // Compares code, kKbPsdLen bytes, with a configured code. byPsd2 is accepted as an alternative
    // only when it is set.
    const auto matches = [&](const std::array<uint8_t, 8>& configured) {
      return std::equal(code.begin(), code.end(), configured.begin());
    };
    if (!matches(kb.byPsd) && !(HasKbPsd(kb.byPsd2) && matches(kb.byPsd2))) {
      const auto& p = kb.byPsd;
      VARNEL_LOG_BOTH("Psd unmatch: gVar.nPsd=%x,%x,%x,%x,%x,%x, nDevPsd=%x,%x,%x,%x,%x,%x", p[0],
                      p[1], p[2], p[3], p[4], p[5], code[0], code[1], code[2], code[3], code[4],
                      code[5]);
      m_bCodeMismatch = true;
      closeFound();
      return 0;
    }
  }

  // The earlier connection is closed only once the new one has passed, and then the new handles
  // are stored under the lock.
  ClearHandle();
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_hDevice = hDevice;
    m_hCmd = hCmd;
    m_hMusic = hMusic;
    m_cmdLen = cmdLen;
    m_nVer = version;
    m_wPid = pid;
  }
  LogPrint("m_nVer=0x%x", static_cast<unsigned>(m_nVer));
  return 1;
}

// Opens through m_access by VID, wPid and data-report feature length; wPid2 is not tried here.
HidHandle CDrv916RGB::FindDataInterface() {
  const KbModel& kb = gVar.Kb;
  HidMatchSpec spec;
  spec.vendorId = kb.wVid;
  spec.productId = kb.wPid;
  spec.featureLenOk = FeatureLenIs(static_cast<int32_t>(kDataReportLen));
  spec.logLevel = LogLevel();
  return m_access.OpenMatching(spec);
}

// ---- Transfers ----------------------------------------------------------------------------------

bool CDrv916RGB::SetFeatureTries(HidHandle handle, std::span<const uint8_t> report, int tries) {
  int err = 0;
  if (SetFeatureWithTries(Backend(), handle, report, tries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

bool CDrv916RGB::GetFeatureTries(HidHandle handle, std::span<uint8_t> report, int tries) {
  int err = 0;
  if (GetFeatureWithTries(Backend(), handle, report, tries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

// The buffer is cut to the command interface's feature length. Callers hold m_lock.
bool CDrv916RGB::SendCommand(std::span<const uint8_t> buffer) {
  return SetFeatureTries(m_hCmd, buffer.first(std::min(buffer.size(), m_cmdLen)), kTries);
}

bool CDrv916RGB::GetPassword(std::array<uint8_t, kKbPsdLen>& code) {
  std::lock_guard<std::mutex> lock(m_lock);
  return GetPasswordOn(m_hCmd, m_cmdLen, code);
}

// Request and answer are both cut to cmdLen. The answer counts only when byte 1 is 0x01, and the
// code is taken from byte 2 on. That refusal returns false without setting m_nLastErr.
bool CDrv916RGB::GetPasswordOn(HidHandle cmd, size_t cmdLen,
                               std::array<uint8_t, kKbPsdLen>& code) {
  std::array<uint8_t, kCmdWriteLen> request{kCmdReportId, 0x05, kOpGetPassword};
  if (!SetFeatureTries(cmd, std::span(request).first(std::min(request.size(), cmdLen)), kTries)) {
    LogPrint("GetPassword: Send Err");
    return false;
  }
  GetClock().SleepMs(kAnswerDelayMs);
  std::array<uint8_t, kCmdAnswerLen> answer{kCmdReportId};
  if (!GetFeatureTries(cmd, std::span(answer).first(std::min(answer.size(), cmdLen)), kTries)) {
    LogPrint("GetPassword: GET Err");
    return false;
  }
  if (answer[1] != 0x01) return false;
  std::copy_n(answer.begin() + 2, code.size(), code.begin());
  return true;
}

bool CDrv916RGB::SetPassword(std::span<const uint8_t> code) {
  std::array<uint8_t, kCmdWriteLen> report{kCmdReportId, kOpSetPassword};
  std::copy_n(code.begin(), std::min<size_t>(code.size(), 4), report.begin() + 2);
  std::lock_guard<std::mutex> lock(m_lock);
  return SendCommand(report);
}

// Needs both handles: the request goes out on the command interface and the answer comes back on
// the data interface after kAnswerDelayMs. With checkOp, byte 1 of the answer must echo op;
// key-matrix reads skip that check. At most kDataPayloadLen bytes after kDataHeaderLen are copied,
// and a shorter payload gets only its own length.
bool CDrv916RGB::ReadRequest(uint8_t op, uint8_t sub, bool checkOp, std::span<uint8_t> payload) {
  std::lock_guard<std::mutex> lock(m_lock);
  if (m_hDevice == kNullHidHandle || m_hCmd == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  const std::array<uint8_t, kCmdRequestLen> request{kCmdReportId, op, sub};
  if (!SendCommand(request)) return false;
  GetClock().SleepMs(kAnswerDelayMs);
  std::vector<uint8_t> answer(kDataReportLen, 0);
  answer[0] = kDataReportId;
  if (!GetFeatureTries(m_hDevice, answer, kTries)) return false;
  if (checkOp && answer[1] != op) {
    LogPrint("Read 0x%02x: answer 0x%02x", op, answer[1]);
    m_nLastErr = kErrGenFailure;
    return false;
  }
  const size_t n = std::min(payload.size(), kDataPayloadLen);
  std::copy_n(answer.begin() + kDataHeaderLen, n, payload.begin());
  return true;
}

bool CDrv916RGB::GetProfile(uint8_t sub, std::span<uint8_t> cfg) {
  // cfg is cut to kCfgLen, so extra room in the caller's block stays untouched.
  return ReadRequest(kOpGetProfile, sub, true, cfg.first(std::min(cfg.size(), kCfgLen)));
}

bool CDrv916RGB::GetKeyMatrix(uint8_t sub, std::span<uint8_t> matrix) {
  return ReadRequest(kOpGetKeyMatrix, sub, false, matrix);
}

bool CDrv916RGB::GetLedRgbTab(std::span<uint8_t> tab) {
  return ReadRequest(kOpGetLedRgbTab, kSubRgbTab, true, tab);
}

bool CDrv916RGB::WriteData(uint8_t op, uint8_t sub, uint8_t byte4,
                           std::span<const uint8_t> payload) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Unlike reads, writes need only the data handle.
  if (m_hDevice == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  const std::vector<uint8_t> report = DataWriteReport(op, sub, byte4, payload);
  return SetFeatureTries(m_hDevice, report, kTries);
}

bool CDrv916RGB::SetProfile(uint8_t sub, std::span<const uint8_t> cfg) {
  return WriteData(kOpSetProfile, sub, 0, cfg.first(std::min(cfg.size(), kCfgLen)));
}

bool CDrv916RGB::SetKeyMatrix(uint8_t sub, std::span<const uint8_t> matrix) {
  return WriteData(kOpSetKeyMatrix, sub, kWriteFlag, matrix);
}

bool CDrv916RGB::SetMacroData(uint8_t sub, std::span<const uint8_t> chunk) {
  return WriteData(kOpSetMacroData, sub, kWriteFlag, chunk);
}

bool CDrv916RGB::SetLedRgbTab(std::span<const uint8_t> tab) {
  return WriteData(kOpSetLedRgbTab, kSubRgbTab, kWriteFlag, tab);
}

bool CDrv916RGB::SetLedMatrix(uint8_t sub, std::span<const uint8_t> half) {
  return WriteData(kOpSetLedMatrix, sub, kWriteFlag, half);
}

bool CDrv916RGB::SendMusicData(std::span<const uint8_t> data) {
  std::lock_guard<std::mutex> lock(m_lock);
  // Oversized data or a missing music interface returns false without setting m_nLastErr. The data
  // goes in from byte 4, and the bytes after it stay zero.
  if (data.size() > kMusicDataMax || m_hMusic == kNullHidHandle) return false;
  std::array<uint8_t, kMusicReportLen> report{kMusicReportId, kMusicOpSend, 0x7A, 0x01};
  std::copy(data.begin(), data.end(), report.begin() + 4);
  if (SetFeatureTries(m_hMusic, report, 1)) return true;
  LogPrint("SendMusicData Err=0x%x", static_cast<unsigned>(LastError()));
  return false;
}

bool CDrv916RGB::ReadEffectData(std::span<uint8_t> out) {
  std::lock_guard<std::mutex> lock(m_lock);
  // out must hold at least kMusicDataMax bytes; exactly that many are copied, starting at byte 4
  // of the answer.
  if (out.size() < kMusicDataMax || m_hMusic == kNullHidHandle) return false;
  std::array<uint8_t, kMusicReportLen> report{kMusicReportId, kMusicOpRead};
  if (!GetFeatureTries(m_hMusic, report, 1)) {
    LogPrint("ReadEffectData Err=0x%x", static_cast<unsigned>(LastError()));
    return false;
  }
  std::copy_n(report.begin() + 4, kMusicDataMax, out.begin());
  return true;
}

}  // namespace varnel
