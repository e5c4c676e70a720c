/*
 * Holds what the three-mode mouse families share. Construction fixes the short command report.
 * Record defaults, key codes and macro conversion are handed to the common mouse helpers with this
 * family's macro variant and the active sensor. The Position snapshot's mode, set during discovery
 * and updated by OnNotification, decides which mode's level LevelConnection, Info and ReadState
 * report. Each family supplies BlockJson and DpiLevels, which ReadState and Capabilities call.
 */
#include "device/mouse/ModeMouseDev.h"

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseCaps.h"
#include "device/mouse/MouseDefaults.h"
#include "device/mouse/MouseHwCodes.h"
#include "platform/Log.h"
#include "store/ProfileRecord.h"

namespace varnel {

int ModeOfAnswer(const CmdBytes& answer) {
  // The mode is the answer's second byte; anything outside 1-3, including 0, becomes kNoMode.
  return answer[1] >= 1 && answer[1] <= 3 ? answer[1] : kNoMode;
}

CModeMouseDev::CModeMouseDev(uint8_t dataReportId, int32_t msFw, DeviceEventSink* owner,
                             HidBackend* backend)
    : CMouseDevBase(MouseReportLayout{kCmdReportLenShort, dataReportId}, msFw, owner, backend) {}

void CModeMouseDev::LoadDefault(ProfileRecord& record) { LoadMouseDefault(record); }
void CModeMouseDev::SetSensorDefault(ProfileRecord& record, uint32_t sensorId, uint32_t modeMask) {
  SetMouseSensorDefault(record, sensorId, modeMask);
}
void CModeMouseDev::SetLedDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMouseLedDefault(record, modeMask);
}
void CModeMouseDev::SetLodDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMouseLodDefault(record, modeMask);
}
void CModeMouseDev::SetPerfDefault(ProfileRecord& record, uint32_t modeMask) {
  SetMousePerfDefault(record, modeMask);
}

// Gathers every mode's current layer so ResolveModeLayer can fill in a mode or layer from the
// record's current ones; returns null when nothing resolves.
KeyItem* CModeMouseDev::GetModeRec(ProfileRecord& record, int mode, int layer) {
  Pro8948Rec& ms = record.Ms.Pro8948;
  std::array<int, kModeCount> layers{};
  for (size_t m = 0; m < kModeCount; ++m) layers[m] = static_cast<int>(ms.Mode[m].nCurLayer);
  const auto r = ResolveModeLayer(mode, layer, static_cast<int>(ms.nMode), layers);
  if (!r) return nullptr;
  return ms.Mode[static_cast<size_t>(r->mode)].Keys[static_cast<size_t>(r->layer)].data();
}

uint32_t CModeMouseDev::keyinfo_to_hardware_code(const KeyItem& item) {
  // Hardware key codes depend on the active sensor.
  return varnel::keyinfo_to_hardware_code(item, ActiveSensor());
}

int CModeMouseDev::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  return varnel::StMacro_To_HdMacro(macro, out, HdMacroVariant::k8948Four);
}

int CModeMouseDev::LevelConnection() const {
  const int mode = Snapshot().mode;
  // Any mode outside 1-3, such as kNoMode after a failed query, reads as mode 1.
  return mode >= 1 && mode <= 3 ? mode : 1;
}

std::optional<int> CModeMouseDev::QueryMode() {
  CmdBytes answer{};
  // nullopt means the query itself failed, unlike kNoMode, which means an unexpected answer.
  if (!QueryCmd(0x02, answer)) return std::nullopt;
  return ModeOfAnswer(answer);
}

MouseInterfaces CModeMouseDev::FindInterfaces(const char* who) {
  const MsModel& ms = gVar.Ms;
  HidBackend& backend = Backend();
  const HidIfTable table = EnumMouseInterfaces(ms, backend);
  // The walk matches the command report length of this layout, the model's VID and its PID list.
  MouseInterfaces found = WalkMouseInterfaces(table, m_layout.cmdLen, ms.wVid, ms.wPid, backend);
  LogPrint("%s, hCmd=0x%x, hData=0x%x, hNotify=0x%x, PID=%04x", who,
           static_cast<unsigned>(found.hCmd), static_cast<unsigned>(found.hData),
           static_cast<unsigned>(found.hNotify), found.dataPid);
  return found;
}

int CModeMouseDev::SensorModes() const {
  const SensorCfg* cfg = FindSensorCfg(ActiveSensor());
  // Falls back to 3 without a configuration; callers clamp the result to 1-3.
  return cfg != nullptr ? cfg->nModeNum : 3;
}

int CModeMouseDev::ApplyModes() const {
  return ModesToWrite(m_nFw, gVar.Ms, FindSensorCfg(ActiveSensor()));
}

DeviceEventSink* CModeMouseDev::ProgressTarget(DeviceEventSink* window) const {
  // The caller's window is used only when it is non-null and still alive.
  if (window != nullptr && window->IsAlive()) return window;
  LogPrint("hWnd=0");
  return m_hOwner;
}

DeviceInfo CModeMouseDev::Info() const {
  DeviceInfo info;
  if (!IsConnected()) return info;
  info.pid = GetPid();
  info.wireless = false;
  info.fwVersion = m_nFwVersion;
  info.sensor = SensorId();
  const Position position = Snapshot();
  // Mode and level are filled only for a mode of 1-3, so kNoMode leaves the defaults.
  if (position.mode >= 1 && position.mode <= 3) {
    info.mode = position.mode;
    info.curDpiLevel = position.curDpiLevel[static_cast<size_t>(position.mode)];
  }
  return info;
}

StateRead CModeMouseDev::ReadState(std::optional<int> profile) {
  StateRead r;
  if (!IsConnected()) {
    r.error = "no mouse found";
    return r;
  }
  const Position position = Snapshot();
  // Without an explicit profile, the current mode's block is read.
  const int number = profile.value_or(LevelConnection());
  std::array<uint8_t, kProfileReadLen> block{};
  if (!GetProfile(number, block)) {
    r.error = "reading profile " + std::to_string(number) + " failed";
    return r;
  }
  DeviceState st;
  st.info = Info();
  st.mode = position.mode;
  // The level and lift-off reported are those of the current mode, even when profile reads another
  // mode's block.
  st.curDpiLevel = position.curDpiLevel[static_cast<size_t>(LevelConnection())];
  if (gVar.Ms.nShowLOD != 0)
    st.liftOffLevel = position.curLodLevel[static_cast<size_t>(LevelConnection())];
  st.profile = number;
  st.detail["block"] = BlockJson(block);
  r.state = std::move(st);
  return r;
}

DeviceCaps CModeMouseDev::Capabilities() const {
  DeviceCaps caps = MouseCaps(gVar.Ms, ActiveSensor(), DpiLevels());
  caps.modes = static_cast<size_t>(std::clamp(SensorModes(), 1, 3));
  // Mode switching is offered only when the model is not single-mode.
  caps.modeSwitch = gVar.Ms.nSingleMode == 0;
  return caps;
}

std::optional<DeviceChanged> CModeMouseDev::OnNotification(uint32_t raw) {
  // raw's least significant byte is notification byte 1.
  const uint8_t b0 = raw & 0xFF, b1 = (raw >> 8) & 0xFF, b2 = (raw >> 16) & 0xFF,
                b3 = (raw >> 24) & 0xFF;
  LogPrint("OnDeviceBehavior_Old  Buffer= %x %x %x %x, nPopByte1=%d", b0, b1, b2, b3,
           gVar.Ms.nPopByte1);
  // A zero DPI byte, a missing device or a zero low nibble yields no change.
  if (b1 == 0) return std::nullopt;
  if (!IsConnected()) {
    LogPrint("589");
    return std::nullopt;
  }
  if ((b1 & 0x0F) == 0) return std::nullopt;
  DeviceChanged change;
  change.raw = raw;
  // change.mode is 0-based, so b0 = 0 gives -1; the snapshot is updated only for b0 of 1-3.
  change.mode = b0 - 1;
  change.dpiPosition = b1 & 0x0F;
  if (b3 != 0) change.systemByte = b3;
  if (b0 >= 1 && b0 <= 3) {
    // The mouse runs that mode now: reads and the next apply's levels follow it.
    Position position = Snapshot();
    position.mode = b0;
    SetPosition(position);
  }
  return change;
}

}  // namespace varnel
