/*
 * Finds a mouse's HID interfaces and carries its command, data and notification reports.
 * EnumMouseInterfaces and WalkMouseInterfaces pick and open the three handles, Identify checks the
 * device's psd over them, and CMouseDevBase adopts them, with the reader from InitialDriver
 * watching the notify handle. SendCmd, GetCmd, SendData and GetData each try three times.
 * QueryCmd, ReadData, WriteData and SendCmdLocked hold m_lock over a whole exchange, and the
 * profile, matrix and macro writers build fixed records on top of them.
 */
#include "device/mouse/MouseTransport.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "platform/Clock.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseKeyMatrix.h"
#include "platform/UiPort.h"
#include "platform/Log.h"

namespace varnel {

namespace {

// A failing call is tried three times with a 200 ms pause after each failure, so a complete
// failure spends 600 ms asleep before m_nLastErr is set.
constexpr int kTries = 3;
constexpr uint32_t kRetryPauseMs = 200;

}  // namespace

void MouseInterfaces::Close(HidBackend& backend) {
  for (HidHandle* h : {&hCmd, &hData, &hNotify}) {
    if (*h != kNullHidHandle) backend.Close(*h);
    *h = kNullHidHandle;
  }
}

HidIfTable EnumMouseInterfaces(const MsModel& model, HidBackend& backend) {
  HidIfFilter filter;
  filter.vendorId = model.wVid;
  filter.productId = model.wPid[0];
  filter.productId2 = model.wPid2[0];
  // Every entry of both lists is appended, so the primary ids appear again among the extras.
  for (uint16_t pid : model.wPid) filter.extraProductIds.push_back(pid);
  for (uint16_t pid : model.wPid2) filter.extraProductIds.push_back(pid);
  return EnumHidInterfaces(filter, backend);
}

MouseInterfaces WalkMouseInterfaces(const HidIfTable& table, size_t cmdReportLen, uint16_t vid,
                                    std::span<const uint16_t> pids, HidBackend& backend) {
  MouseInterfaces found;
  const int32_t cmdLen = static_cast<int32_t>(cmdReportLen);
  for (size_t i = 0; i < table.entries.size(); ++i) {
    const HidIfEntry& e = table.entries[i];
    // Entries are taken in table order and the first of each kind is kept; an id of 0 in pids
    // never matches.
    if (e.IsFree() || e.vendorId != vid) continue;
    const bool pidMatches = std::any_of(pids.begin(), pids.end(), [&](uint16_t p) {
      return p != 0 && static_cast<int32_t>(p) == e.productId;
    });
    if (!pidMatches) continue;
    if (e.usagePage != kVendorUsagePage || e.usage != 1) continue;
    // The data length is tested before the command length, so an entry whose feature length fits
    // both becomes the data handle.
    if (e.featureLen == static_cast<int32_t>(kDataReportLen)) {
      if (found.hData != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::None);
      // Failing to open the data or command interface ends the walk and returns what was opened so
      // far; the caller owns those handles and must Close or adopt them.
      if (!r.ok()) break;
      found.hData = r.value;
      found.dataEntry = static_cast<int>(i);
      found.dataPid = static_cast<uint16_t>(e.productId);
    } else if (e.featureLen == cmdLen) {
      if (found.hCmd != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::None);
      if (!r.ok()) break;
      found.hCmd = r.value;
      found.cmdEntry = static_cast<int>(i);
      found.cmdVersion = e.versionNumber;
    } else if (e.inputLen == static_cast<int32_t>(kNotifyReportLen)) {
      if (found.hNotify != kNullHidHandle) continue;
      const HidResult<HidHandle> r = backend.Open(e.path, HidOpenAccess::ReadWrite);
      // A notify interface that fails to open is skipped without ending the walk.
      if (r.ok()) found.hNotify = r.value;
    }
  }
  return found;
}

CMouseDevBase::CMouseDevBase(MouseReportLayout layout, int32_t msFw, DeviceEventSink* owner,
                             HidBackend* backend)
    : m_nFw(msFw), m_layout(layout), m_backend(backend), m_hOwner(owner) {}

CMouseDevBase::Position CMouseDevBase::Snapshot() const {
  std::lock_guard<std::mutex> lock(m_positionLock);
  return m_position;
}

void CMouseDevBase::SetPosition(const Position& p) {
  std::lock_guard<std::mutex> lock(m_positionLock);
  m_position = p;
}

void CMouseDevBase::SetCurDpiLevel(int connection, int level) {
  if (connection < 1 || connection > 3) return;
  std::lock_guard<std::mutex> lock(m_positionLock);
  // connection indexes curDpiLevel directly, so slot 0 is never written here.
  m_position.curDpiLevel[static_cast<size_t>(connection)] = level;
}

int CMouseDevBase::LevelConnection() const {
  // 1 when single mode is set or the mouse is not wireless, otherwise 2.
  return gVar.Ms.nSingleMode != 0 || IsWireless() == 0 ? 1 : 2;
}

CMouseDevBase::~CMouseDevBase() { CMouseDevBase::ClearHandle(); }

void CMouseDevBase::ClearHandle() {
  HidBackend& backend = Backend();
  // The reader ends first: what it posts may be handled against this object's handles.
  CMouseDevBase::StopNotify();
  if (m_hCmd != kNullHidHandle) backend.Close(m_hCmd);
  if (m_hData != kNullHidHandle) backend.Close(m_hData);
  m_hCmd = m_hData = kNullHidHandle;
  // exchange takes the handle out of the atomic whose address the reader was given, so it is
  // closed once; m_nFwVersion is left as it was.
  const HidHandle notify = m_hNotify.exchange(kNullHidHandle);
  if (notify != kNullHidHandle) backend.Close(notify);
  m_wPid = 0;
}

void CMouseDevBase::AdoptInterfaces(const MouseInterfaces& found) {
  m_hCmd = found.hCmd;
  m_hData = found.hData;
  // The handles now belong to this object while found still holds the same values, so calling
  // found.Close afterwards would close them.
  m_hNotify.store(found.hNotify);
  m_wPid = found.dataPid;
  m_nFwVersion = found.cmdVersion;
}

int CMouseDevBase::InitialDriver(DeviceEventSink* window) {
  m_hOwner = window;
  // The reader gets the address of m_hNotify, not its value, so later stores to it reach the
  // reader.
  m_reader.Start(&m_hNotify, window, m_backend);
  return 1;
}

int CMouseDevBase::StopNotify() {
  m_reader.Stop();
  return 1;
}

bool CMouseDevBase::SendCmd(const CmdBytes& cmd, HidHandle handle) {
  const HidHandle h = handle != kNullHidHandle ? handle : m_hCmd;
  if (LogLevel() == 4)
    LogPrint("SendCmd: %02x,%02x,%02x,%02x,%02x", cmd[0], cmd[1], cmd[2], cmd[3], cmd[4]);
  // Only m_layout.cmdLen bytes of this buffer go out, so that length must not exceed
  // kCmdReportLen24G; byte 0 is the report id and the command follows from byte 1.
  std::array<uint8_t, kCmdReportLen24G> report{};
  report[0] = kCmdReportId;
  std::copy(cmd.begin(), cmd.end(), report.begin() + 1);
  const std::span<const uint8_t> wire(report.data(), m_layout.cmdLen);
  int err = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const HidStatus s = Backend().SetFeature(h, wire);
    if (s == HidStatus::Ok) return true;
    err = HidErrorCode(h, s);
    GetClock().SleepMs(kRetryPauseMs);
  }
  // m_nLastErr keeps the error of the last try and is not cleared by later successes.
  m_nLastErr = err;
  LogPrint("SendCmd err=%d", err);
  return false;
}

bool CMouseDevBase::GetCmd(CmdBytes& answer, HidHandle handle) {
  const HidHandle h = handle != kNullHidHandle ? handle : m_hCmd;
  std::array<uint8_t, kCmdReportLen24G> report{};
  const std::span<uint8_t> wire(report.data(), m_layout.cmdLen);
  int err = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    // Each try starts from a zeroed report with the id in byte 0, so bytes from a failed read are
    // not passed on.
    report.fill(0);
    report[0] = kCmdReportId;
    const HidResult<size_t> r = Backend().GetFeature(h, wire);
    if (r.ok()) {
      std::copy_n(report.begin() + 1, answer.size(), answer.begin());
      if (LogLevel() == 4)
        LogPrint("GetCmd %x %x %x %x %x", report[0], report[1], report[2], report[3], report[4]);
      return true;
    }
    err = HidErrorCode(h, r.status);
    GetClock().SleepMs(kRetryPauseMs);
  }
  m_nLastErr = err;
  LogPrint("GetCmd err=%d", err);
  return false;
}

bool CMouseDevBase::SendData(std::span<const uint8_t> record) {
  std::array<uint8_t, kDataReportLen> report{};
  report[0] = m_layout.dataReportId;
  const size_t n = std::min(record.size(), kDataReportLen - 2);  // byte 519 stays 0
  std::copy_n(record.begin(), n, report.begin() + 1);
  int err = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    const HidStatus s = Backend().SetFeature(m_hData, report);
    if (s == HidStatus::Ok) return true;
    err = HidErrorCode(m_hData, s);
    GetClock().SleepMs(kRetryPauseMs);
  }
  m_nLastErr = err;
  LogPrint("SendData err=%d", err);
  return false;
}

bool CMouseDevBase::GetData(std::span<uint8_t> out) {
  // A missing data handle fails at once with kErrInvalidHandle, with no tries or pauses.
  if (m_hData == kNullHidHandle) {
    m_nLastErr = kErrInvalidHandle;
    return false;
  }
  std::array<uint8_t, kDataReportLen> report{};
  int err = 0;
  for (int attempt = 0; attempt < kTries; ++attempt) {
    report.fill(0);
    report[0] = m_layout.dataReportId;
    const HidResult<size_t> r = Backend().GetFeature(m_hData, report);
    if (r.ok()) {
      const size_t n = std::min(out.size(), kDataAnswerLen);
      // Only the answer part reaches out, from kDataAnswerOffset and at most kDataAnswerLen bytes;
      // bytes of out beyond that are left untouched.
      std::copy_n(report.begin() + kDataAnswerOffset, n, out.begin());
      return true;
    }
    err = HidErrorCode(m_hData, r.status);
    GetClock().SleepMs(kRetryPauseMs);
  }
  m_nLastErr = err;
  LogPrint("GetData err=%d", err);
  return false;
}

bool CMouseDevBase::QueryCmd(uint8_t code, CmdBytes& answer, HidHandle handle) {
  // The lock covers send, pause and read, so no other locked exchange can put its command between
  // them.
  std::lock_guard<std::mutex> lock(m_lock);
  if (!SendCmd(CmdBytes{code, 0, 0, 0, 0}, handle)) return false;
  GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
  return GetCmd(answer, handle);
}

bool CMouseDevBase::GetPsd(std::array<uint8_t, 4>& psd) {
  CmdBytes answer{};
  if (!QueryCmd(0x01, answer)) return false;
  std::copy_n(answer.begin() + 1, psd.size(), psd.begin());
  return true;
}

bool CMouseDevBase::ReadData(uint8_t selector, std::span<uint8_t> out) {
  std::lock_guard<std::mutex> lock(m_lock);
  // The selector goes over the command handle, and the answer comes back on the data handle.
  if (!SendCmd(CmdBytes{selector, 0, 0, 0, 0})) return false;
  GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
  return GetData(out);
}

bool CMouseDevBase::WriteData(std::span<const uint8_t> record) {
  std::lock_guard<std::mutex> lock(m_lock);
  return SendData(record);
}

bool CMouseDevBase::SendCmdLocked(const CmdBytes& cmd) {
  std::lock_guard<std::mutex> lock(m_lock);
  return SendCmd(cmd);
}

// ---- the reports of the mouse families ----

bool CMouseDevBase::GetProfile(int number, std::span<uint8_t> out) {
  if (number < 1 || number > 3) return false;
  // out is zeroed first, so a failed read leaves it all zero; profile 2 gives selector 0x21.
  std::fill(out.begin(), out.end(), uint8_t{0});
  return ReadData(static_cast<uint8_t>(number << 4 | 0x01), out);
}

bool CMouseDevBase::GetLOD(int number, std::span<uint8_t> out) {
  if (number < 1 || number > 2) return false;
  std::fill(out.begin(), out.end(), uint8_t{0});
  // Selector 0x51 or 0x52; only the first kLodAnswerLen bytes are read, and the rest of out stays
  // zero.
  return ReadData(static_cast<uint8_t>(0x50 + number), out.first(std::min(out.size(), kLodAnswerLen)));
}

bool CMouseDevBase::SetProfileBlock(int number, uint8_t type, size_t blockLen,
                                    std::span<const uint8_t> block) {
  if (number < 1 || number > 3) return false;
  std::array<uint8_t, kDataRecordLen> rec{};
  // Same selector as the GetProfile read; the block starts at byte 7 and is cut to both blockLen
  // and its own size, with the rest of the record zero.
  rec[0] = static_cast<uint8_t>(number << 4 | 0x01);
  rec[2] = type;
  std::copy_n(block.begin(), std::min(block.size(), blockLen), rec.begin() + 7);
  return WriteData(rec);
}

bool CMouseDevBase::SetMatrix(int number, std::span<const uint8_t> matrix) {
  if (number < 1 || number > 3) return false;
  std::array<uint8_t, kDataRecordLen> rec{};
  // Matrix 1 gives 0x12; the 80 matrix bytes fill bytes 7-86 and byte 87 follows them with 0xA5.
  rec[0] = static_cast<uint8_t>(number << 4 | 0x02);
  rec[2] = 0x50;
  std::copy_n(matrix.begin(), std::min(matrix.size(), kMatrixLen), rec.begin() + 7);
  rec[87] = 0xA5;
  return WriteData(rec);
}

bool CMouseDevBase::SetMacro(int bufferId, std::span<const uint8_t> image) {
  std::array<uint8_t, kDataRecordLen> rec{};
  rec[0] = 0x30;
  rec[1] = 0x02;
  rec[7] = static_cast<uint8_t>(bufferId);
  // The image starts at byte 8 and is cut to kHdMacroSendLen bytes, so a 512-byte image loses its
  // last two.
  std::copy_n(image.begin(), std::min(image.size(), kHdMacroSendLen), rec.begin() + 8);
  return WriteData(rec);
}

bool CMouseDevBase::SetLOD2(uint8_t value) { return SendCmd(CmdBytes{0x1B, value, 0, 0, 0}); }

bool CMouseDevBase::SetDebounce(uint8_t value) { return SendCmd(CmdBytes{0x1A, value, 0, 0, 0}); }

uint32_t CMouseDevBase::ActiveSensor() const {
  const uint32_t sensor = Snapshot().sensor;
  // A sensor recorded in the position snapshot is used first; 0 falls back to the global current
  // sensor.
  return sensor != 0 ? sensor : gVar.dwCurSensor;
}

bool CMouseDevBase::SetCurProfile(int index) {
  // index is 0-based here and 1-based on the wire: index 0 sends 02 01.
  return SendCmdLocked(CmdBytes{0x02, static_cast<uint8_t>(index + 1), 0, 0, 0});
}

bool CMouseDevBase::Identify(MouseInterfaces& found, const char* failLog,
                             std::array<uint8_t, 4>& psd) {
  GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
  psd.fill(0);
  CmdBytes answer{};
  // The query runs over found.hCmd, before the handles are adopted; a failed query leaves psd
  // zeroed and still goes on to the comparison.
  if (QueryCmd(0x01, answer, found.hCmd)) {
    std::copy_n(answer.begin() + 1, psd.size(), psd.begin());
  } else {
    LogPrint(failLog, static_cast<unsigned>(LastError()));
    Ui().ShowMessage("GetPsd Err", "Warning");
  }
  // With PsdValue 0 the check is skipped, and the device is accepted even if the query failed; a
  // mismatch closes every handle in found and rejects the device.
  if (PsdValue(gVar.nPsd) != 0 && !std::equal(psd.begin(), psd.end(), gVar.nPsd.begin())) {
    LogPrint("Psd unmatched: dev=%02x,%02x,%02x,%02x", psd[0], psd[1], psd[2], psd[3]);
    Ui().ShowMessage("Psd Unmatch", "Warning");
    found.Close(Backend());
    return false;
  }
  return true;
}

}  // namespace varnel
