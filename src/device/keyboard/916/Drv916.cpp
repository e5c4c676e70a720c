/*
 * Drives the keyboard over HID feature reports. FindHIDDevice lists the interfaces that match the
 * model's vendor and product ids and opens one per role, chosen by feature length, with the report
 * id also deciding colour versus music. It then checks the identification code in the LED report,
 * and only after that swaps the new handles in for the old ones. Later transfers go through
 * Write/Read, which put the report id first, and then SendCommand/GetCommand, which hold the
 * recursive mutex and retry. The backend is the constructor's, or when that was null the process
 * backend looked up at every call. The error of the last transfer that used up all its attempts
 * stays in an atomic for LastError.
 */
#include "device/keyboard/916/Drv916.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "device/FeatureTries.h"
#include "device/keyboard/916rgb/Drv916Rgb.h"
#include "hid/HidIfTable.h"
#include "platform/Clock.h"
#include "platform/Log.h"

namespace varnel {

using namespace k916;

namespace {

// Attempts for every locked transfer and for the identification read; the music channel makes only
// one attempt.
constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 200;
// 0xFF00 is the first page of HID's vendor-defined range, where the five data interfaces sit; 0x0C
// is the HID consumer page.
constexpr int32_t kVendorPage = 0xFF00;
constexpr int32_t kConsumerPage = 0x0C;

}  // namespace

CDrv916::CDrv916(HidBackend* backend) : CHidDrv(backend), m_backend(backend) {}

// Named with its class so the destructor calls this version; every open handle gets closed.
CDrv916::~CDrv916() { CDrv916::ClearHandle(); }

// A null m_backend is resolved again on every call, so a replaced process backend is picked up.
HidBackend& CDrv916::Backend() const { return m_backend ? *m_backend : GetHidBackend(); }

void CDrv916::ClearHandle() {
  LogPrint("CDrv916::ClearHandle");
  // Taken while closing, so no transfer that holds the lock can use a handle as it is closed.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  HidBackend& backend = Backend();
  // m_hDevice is the matrix handle. Every slot is reset to null whether or not it was open, so a
  // second call does nothing.
  for (HidHandle* h : {&m_hDevice, &m_hLed, &m_hColor, &m_hMacro, &m_hMusic}) {
    if (*h != kNullHidHandle) backend.Close(*h);
    *h = kNullHidHandle;
  }
  // A Pid of 0 marks that no connection is held.
  m_wPid = 0;
}

int CDrv916::FindHIDDevice() {
  const KbModel& kb = gVar.Kb;
  HidBackend& backend = Backend();
  // Reset first so that the flags give only the reason this call failed.
  m_bMediaOnly = m_bCodeReadFailed = m_bCodeMismatch = false;

  char ids[32];
  // For example, vid 0x1234 and pid 0x5678 give "VID_1234&PID_5678", well inside 32 bytes.
  std::snprintf(ids, sizeof ids, "VID_%04X&PID_%04X", kb.wVid, kb.wPid);
  LogPrint("FindDev: looking for %s", ids);

  HidIfFilter filter;
  filter.vendorId = kb.wVid;
  filter.productId = kb.wPid;
  filter.productId2 = 0;
  const HidIfTable table = EnumHidInterfaces(filter, backend);

  // The walk: the first interface of each role; a failed open ends it.
  HidHandle hMatrix = kNullHidHandle, hLed = kNullHidHandle, hColor = kNullHidHandle,
            hMacro = kNullHidHandle, hMusic = kNullHidHandle, hMedia = kNullHidHandle;
  int32_t version = 0;
  uint16_t pid = 0;
  for (const HidIfEntry& e : table.entries) {
    if (e.IsFree()) continue;
    // Opened with no access, only to learn that the interface exists. Only the first one is kept,
    // and a failed open ends the whole walk.
    if (e.usagePage == kConsumerPage && e.usage == 1) {
      if (hMedia != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::None);
      if (!r.ok()) break;
      hMedia = r.value;
      continue;
    }
    if (e.usagePage != kVendorPage || e.usage != 1) continue;
    LogPrint("nFeatureLength=%d, nReportID=%d", e.featureLen, e.reportId);
    HidHandle* role = nullptr;
    // Colour and music share length 379, so the report id tells them apart; a 379-byte entry with
    // neither id gets no role.
    if (e.featureLen == kMatrixFeatureLen) role = &hMatrix;
    else if (e.featureLen == kLedFeatureLen) role = &hLed;
    else if (e.featureLen == kColourFeatureLen && e.reportId == kColourReportId) role = &hColor;
    else if (e.featureLen == kMacroFeatureLen) role = &hMacro;
    else if (e.featureLen == kMusicFeatureLen && e.reportId == kMusicReportId) role = &hMusic;
    // The first interface of a role wins, and later duplicates are skipped unopened.
    if (role == nullptr || *role != kNullHidHandle) continue;
    const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::ReadWrite);
    // Whatever was opened before the break is kept. If the four required roles are already open,
    // the device is accepted without the later ones.
    if (!r.ok()) break;
    *role = r.value;
    // The version and product id of the connection come from the matrix interface's entry.
    if (role == &hMatrix) {
      version = e.versionNumber;
      pid = static_cast<uint16_t>(e.productId);
    }
  }
  LogPrint("hMatrix=0x%x, hLed=0x%x, hColor=0x%x, hMacro=0x%x, hMusic=0x%x, hMedia=%x",
           static_cast<unsigned>(hMatrix), static_cast<unsigned>(hLed),
           static_cast<unsigned>(hColor), static_cast<unsigned>(hMacro),
           static_cast<unsigned>(hMusic), static_cast<unsigned>(hMedia));
  // The consumer interface only tells why nothing was found; it is never kept.
  if (hMedia != kNullHidHandle) backend.Close(hMedia);
  // Closes the vendor handles on every failure path below; the consumer handle has already been
  // closed.
  const auto closeFound = [&] {
    for (HidHandle h : {hMatrix, hLed, hColor, hMacro, hMusic})
      if (h != kNullHidHandle) backend.Close(h);
  };
  // Music is optional and the other four roles are required. MediaOnly means the consumer
  // interface opened while a vendor role was missing.
  if (hMatrix == kNullHidHandle || hLed == kNullHidHandle || hColor == kNullHidHandle ||
      hMacro == kNullHidHandle) {
    m_bMediaOnly = hMedia != kNullHidHandle;
    closeFound();
    return 0;
  }

  // Identification, on the new handles (an earlier connection stays until it is replaced).
  if (HasKbPsd(kb.byPsd)) {
    LogPrint("Start to match psd");
    // 42 bytes: byte 0 is the LED report id and the rest starts at zero.
    std::array<uint8_t, kLedFeatureLen> report{kLedReportId};
    // The handles are still local to this call, so the lock is not taken; a failure leaves its
    // error in m_nLastErr.
    if (!GetTries(hLed, report, kTries)) {
      LogPrint("Get Psd Failed");
      m_bCodeReadFailed = true;
      closeFound();
      return 0;
    }
    // The code follows the report id at LED offset 8, so it is raw bytes 9 to 14.
    const uint8_t* code = report.data() + 1 + kLedPsd;
    if (!std::equal(code, code + kPsdLen, kb.byPsd.begin())) {
      const auto& p = kb.byPsd;
      LogPrint("Psd unmatch: gVar.nPsd=%x,%x,%x,%x,%x,%x, nDevPsd=%x,%x,%x,%x,%x,%x", p[0], p[1],
               p[2], p[3], p[4], p[5], code[0], code[1], code[2], code[3], code[4], code[5]);
      m_bCodeMismatch = true;
      closeFound();
      return 0;
    }
  }

  // The old connection is closed only once the new one has passed every check. ClearHandle zeroes
  // m_wPid, which is set again just below.
  ClearHandle();
  {
    // Swapping under the lock means a transfer never sees a mix of old and new handles.
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    m_hDevice = hMatrix;
    m_hLed = hLed;
    m_hColor = hColor;
    m_hMacro = hMacro;
    m_hMusic = hMusic;
    m_nVer = version;
    m_wPid = pid;
  }
  LogPrint("FW Version=0x%x", static_cast<unsigned>(m_nVer));
  // 1 when connected; 0 otherwise, with the reason flags telling why.
  return 1;
}

// Asks m_access for an interface with the model's ids and the matrix feature length; the returned
// handle is not kept in this object.
HidHandle CDrv916::FindDataInterface() {
  const KbModel& kb = gVar.Kb;
  HidMatchSpec spec;
  spec.vendorId = kb.wVid;
  spec.productId = kb.wPid;
  spec.featureLenOk = FeatureLenIs(kMatrixFeatureLen);
  spec.logLevel = LogLevel();
  return m_access.OpenMatching(spec);
}

// ---- Transfers ----------------------------------------------------------------------------------

bool CDrv916::SetTries(HidHandle handle, std::span<const uint8_t> report, int tries) {
  int err = 0;
  // m_nLastErr is written only on failure, so a later success does not clear it.
  if (SetFeatureWithTries(Backend(), handle, report, tries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

bool CDrv916::GetTries(HidHandle handle, std::span<uint8_t> report, int tries) {
  int err = 0;
  if (GetFeatureWithTries(Backend(), handle, report, tries, kRetryPauseMs, err)) return true;
  m_nLastErr = err;
  return false;
}

bool CDrv916::SendCommand(HidHandle handle, std::span<const uint8_t> report) {
  // One report at a time across threads. The lock is recursive, so a caller that already holds it
  // can call in.
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (SetTries(handle, report, kTries)) return true;
  LogPrint("SendCommand err=%d", LastError());
  return false;
}

bool CDrv916::GetCommand(HidHandle handle, std::span<uint8_t> report) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (GetTries(handle, report, kTries)) return true;
  LogPrint("GetCommand err=%d", LastError());
  return false;
}

bool CDrv916::Write(HidHandle handle, uint8_t id, std::span<const uint8_t> payload) {
  // The report is the payload plus one byte: a 41-byte LedReport becomes 42 bytes, the LED
  // interface's feature length.
  std::vector<uint8_t> report(payload.size() + 1);
  report[0] = id;
  std::copy(payload.begin(), payload.end(), report.begin() + 1);
  return SendCommand(handle, report);
}

bool CDrv916::Read(HidHandle handle, uint8_t id, std::span<uint8_t> payload) {
  std::vector<uint8_t> report(payload.size() + 1);
  report[0] = id;
  // On failure the payload is left untouched.
  if (!GetCommand(handle, report)) return false;
  std::copy(report.begin() + 1, report.end(), payload.begin());
  return true;
}

bool CDrv916::GetLed(LedReport& led) { return Read(m_hLed, kLedReportId, led); }
bool CDrv916::SetLed(const LedReport& led) { return Write(m_hLed, kLedReportId, led); }
bool CDrv916::GetColourGroup(ColourReport& report) {
  return Read(m_hColor, kColourReportId, report);
}
bool CDrv916::SetColourGroup(const ColourReport& report) {
  return Write(m_hColor, kColourReportId, report);
}
bool CDrv916::GetMatrix(std::span<uint8_t, kMatrixLen> matrix) {
  return Read(m_hDevice, kMatrixReportId, matrix);
}
bool CDrv916::SetMatrix(std::span<const uint8_t, kMatrixLen> matrix) {
  return Write(m_hDevice, kMatrixReportId, matrix);
}
bool CDrv916::SetMacros(std::span<const uint8_t, kMacroLen> images) {
  return Write(m_hMacro, kMacroReportId, images);
}

bool CDrv916::SendMusicData(std::span<const uint8_t> data) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Up to 378 bytes; shorter data is zero-padded because the report starts at zero. A missing
  // music interface is refused.
  if (data.size() > kMusicLen || m_hMusic == kNullHidHandle) return false;
  std::array<uint8_t, kMusicFeatureLen> report{kMusicReportId};
  std::copy(data.begin(), data.end(), report.begin() + 1);
  // One attempt only, unlike the three of SendCommand.
  if (SetTries(m_hMusic, report, 1)) return true;
  LogPrint("SendMusicData Err=0x%x", static_cast<unsigned>(LastError()));
  return false;
}

bool CDrv916::ReadEffectData(std::span<uint8_t> out) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  // Exactly 378 bytes are copied; any further bytes of out are untouched.
  if (out.size() < kMusicLen || m_hMusic == kNullHidHandle) return false;
  std::array<uint8_t, kMusicFeatureLen> report{kMusicReportId};
  if (!GetTries(m_hMusic, report, 1)) {
    LogPrint("ReadEffectData Err=0x%x", static_cast<unsigned>(LastError()));
    return false;
  }
  std::copy_n(report.begin() + 1, kMusicLen, out.begin());
  return true;
}

}  // namespace varnel
