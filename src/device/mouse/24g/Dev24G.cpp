/*
 * Connects to a 24G mouse by cable or receiver and reports its state. FindHIDDevice walks the
 * cable interfaces first and the receiver PIDs second, identifies the mouse, adopts its handles
 * and reads that connection's profile block. That block sets the sensor and current DPI level,
 * checked against the configuration. Position state is taken with Snapshot, changed and written
 * back with SetPosition. FindHIDDevice and OnNotification index levels by connection, 1 for cable
 * and 2 for receiver, and single-mode models set both entries. Info, ReadState and
 * ProfileBlockJson turn the device and its blocks into front-end data.
 */
#include "device/mouse/24g/Dev24G.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/SensorTable.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseHwCodes.h"
#include "device/mouse/MouseCaps.h"
#include "platform/ByteOrder.h"
#include "platform/Clock.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/Paths.h"
#include "platform/UiPort.h"

namespace varnel {

// Valid when the low 6 bits of byte 1 map to a nonzero sensor id and byte 2 is 1-4.
bool IsValidProfileBlock(std::span<const uint8_t> block) {
  if (block.size() < 3) return false;
  return SensorIdOfCode(block[1] & 0x3F) != 0 && block[2] >= 1 && block[2] <= 4;
}

MouseReportLayout Layout24G(int32_t msFw) {
  // The firmware's low nibble 4 selects 6 for the layout's second field, and any other nibble
  // selects 8.
  return MouseReportLayout{kCmdReportLen24G, static_cast<uint8_t>((msFw & 0x0F) == 4 ? 6 : 8)};
}

CDev24G::CDev24G(int32_t msFw, DeviceEventSink* owner, HidBackend* backend)
    : CMouseDevBase(Layout24G(msFw), msFw, owner, backend) {}

std::unique_ptr<CHidDev> MakeDev24G(int32_t msFw, DeviceEventSink* owner, HidBackend* backend) {
  return std::make_unique<CDev24G>(msFw, owner, backend);
}


bool CDev24G::SetProfile(int number, std::span<const uint8_t> block) {
  // The same firmware nibble picks the write op: 0x9F for nibble 4, otherwise 0x92.
  return SetProfileBlock(number, (m_nFw & 0x0F) == 4 ? 0x9F : 0x92, kBlockLen, block);
}

uint32_t CDev24G::keyinfo_to_hardware_code(const KeyItem& item) {
  return varnel::keyinfo_to_hardware_code(item, ActiveSensor());
}

int CDev24G::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  return varnel::StMacro_To_HdMacro(macro, out, HdMacroVariant::k24G);
}

// ---- identification and reading ----

namespace {

constexpr const char* kCapWarning = "Warning";
constexpr const char* kCapInfo = "Info";
constexpr int kProfileReads = 3;
constexpr uint32_t kProfileRereadMs = 100;
constexpr size_t kBlockDumpLen = 80;
constexpr size_t kAnalyzBytes = 100;
constexpr size_t kAnalyzMaxChars = 500;

bool InList(std::span<const uint16_t> pids, uint16_t pid) {
  // Pid 0 never matches, even when the list contains 0.
  return pid != 0 && std::find(pids.begin(), pids.end(), pid) != pids.end();
}


}  // namespace

// The title line is followed by up to 100 bytes in uppercase hex, comma-separated, with the last
// byte padded to two digits: {0x0A, 0x03} gives "A,03". The whole text is cut to 500 characters.
std::string AnalyzText(std::string_view title, std::span<const uint8_t> block) {
  std::string text = StrPrintf("Driver Title= %s\n", std::string(title).c_str());
  const size_t n = std::min(block.size(), kAnalyzBytes);
  for (size_t i = 0; i < n; ++i)
    text += i + 1 < n ? StrPrintf("%X,", block[i]) : StrPrintf("%02X", block[i]);
  if (text.size() > kAnalyzMaxChars) text.resize(kAnalyzMaxChars);
  return text;
}

int CDev24G::FindHIDDevice() {
  const MsModel& ms = gVar.Ms;
  HidBackend& backend = Backend();
  const HidIfTable table = EnumMouseInterfaces(ms, backend);
  LogPrint("CDev24G::FindHIDDevice, looking for VID=%04X, PID=%04X, PID2=%04X", ms.wVid,
           ms.wPid[0], ms.wPid2[0]);

  // The cable first; the receiver only when the cable lacks an interface.
  MouseInterfaces found = WalkMouseInterfaces(table, m_layout.cmdLen, ms.wVid, ms.wPid, backend);
  // The first walk's handles are closed before the second walk replaces them.
  if (!found.HasCmdAndData()) {
    found.Close(backend);
    found = WalkMouseInterfaces(table, m_layout.cmdLen, ms.wVid, ms.wPid2, backend);
  }
  LogPrint("CDev24G::FindHIDDevice, hCmd=0x%x, hData=0x%x, hNotify=0x%x, PID=%04x",
           static_cast<unsigned>(found.hCmd), static_cast<unsigned>(found.hData),
           static_cast<unsigned>(found.hNotify), found.dataPid);
  // Return 0 means no mouse was found, while -1 below means a mouse was found but refused.
  if (!found.HasCmdAndData()) {
    found.Close(backend);
    return 0;
  }

  // Identification code, on the new command handle (the old connection is still in place).
  std::array<uint8_t, 4> psd{};
  if (!Identify(found, "CDev24G::FindHIDDevice, GetPsd, err=0x%x", psd)) return -1;

  // The old handles are dropped only after identification succeeded.
  ClearHandle();
  AdoptInterfaces(found);
  // The connection is wireless when its PID is in the receiver list; single-mode models still
  // report mode 1.
  m_bWireless = InList(ms.wPid2, m_wPid) ? 1 : 0;
  m_nMode = m_bWireless ? 2 : 1;
  if (ms.nSingleMode) m_nMode = 1;
  Position position = Snapshot();
  position.mode = m_nMode;
  LogPrint("CDev24G::FindHIDDevice,  GetMode=%d, gVar.Ms.nSingleMode=%d", m_nMode, ms.nSingleMode);

  // The connection's own profile, also in single-mode models.
  const int proIndex = m_bWireless ? 2 : 1;
  GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
  std::array<uint8_t, kProfileBufferLen> buf{};
  // Up to three reads, 100 ms apart, until bytes 1 (sensor) and 3 (DPI levels) are both nonzero. A
  // failed read instead clears the handles and returns 0.
  for (int read = 1; read <= kProfileReads; ++read) {
    buf.fill(0);
    if (!GetProfile(proIndex, std::span<uint8_t>(buf.data(), kProfileReadLen))) {
      LogPrint("CDev24G::FindHIDDevice,  Get general data error");
      ClearHandle();
      return 0;
    }
    if (buf[1] != 0 && buf[3] != 0) break;
    if (read < kProfileReads) GetClock().SleepMs(kProfileRereadMs);
  }
  LogPrint("CDev24G::FindHIDDevice, GetProfile (ProIndex=%d)", proIndex);
  LogHexDump("", buf.data(), kBlockDumpLen, 10);
  // A block still incomplete after the retries is written to analyz.txt on the desktop, and
  // identification then carries on with it.
  if (buf[1] == 0 || buf[3] == 0) {
    const std::string text = AnalyzText(gVar.pszTitle, buf);
    if (!WriteFileAtomic(DesktopDir() / "analyz.txt", text))
      LogPrint("CDev24G::FindHIDDevice, cannot write analyz.txt");
  }

  const uint32_t sensor = SensorIdOfCode(buf[1] & 0x3F);
  position.sensor = sensor;
  SetPosition(position);
  LogPrint("CDev24G::FindHIDDevice, nMsSensor=0x%x, bAutoSwitch=%x", sensor,
           static_cast<unsigned>(ms.nAutoSw));
  if (sensor == 0) {
    Ui().ShowMessage("     Senr error    ", kCapWarning);
    return -1;  // the handles stay
  }
  // With auto-switch off, the mouse's sensor must equal the configured one. With it on, the sensor
  // needs a configuration, and its Psd must match the identification code unless the configured
  // Psd is 0.
  if (ms.nAutoSw == 0) {
    if (sensor != gVar.dwCurSensor) {
      Ui().ShowMessage(
          StrPrintf("Sensor unmatch: dev=0x%04x, cfg=0x%04x", sensor, gVar.dwCurSensor), kCapInfo);
      ClearHandle();
      return -1;
    }
  } else {
    // The sensor found is this mouse's: the configuration stays as it was loaded.
    const SensorCfg* sensorCfg = FindSensorCfg(sensor);
    if (sensorCfg == nullptr) {
      Ui().ShowMessage(StrPrintf("Sensor %04x is not supported", sensor), kCapInfo);
      ClearHandle();
      return 0;
    }
    const uint32_t cfgPsd = PsdValue(sensorCfg->Psd);
    if (cfgPsd != 0 && cfgPsd != PsdValue(psd)) {
      const std::string text = StrPrintf("Psd unmatch for %04x", sensor);
      LogPrint("%s", text.c_str());
      Ui().ShowMessage(text, kCapWarning);
      ClearHandle();
      return -1;
    }
  }

  if (ms.nShowLOD == 2) {
    std::array<uint8_t, kLodAnswerLen> lod{};
    if (GetLOD(proIndex, lod)) {
      // The level is the high nibble of lod[1] minus 1, floored at 0: 0x30 gives 2, and 0x00 gives
      // 0.
      position.curLodLevel[static_cast<size_t>(proIndex)] = std::max(0, (lod[1] >> 4) - 1);
    } else {
      LogPrint("GetLOD %d, Err=%d", 1, LastError());
    }
  }

  // The high nibble is the current level (1-based) and the low nibble is the enabled count: 0x24
  // gives level index 1 of 4. An out-of-range value leaves the stored levels unchanged.
  const int cur = buf[3] >> 4;
  const int enabled = buf[3] & 0x0F;
  if (cur >= 1 && cur <= enabled) {
    if (ms.nSingleMode) {
      position.curDpiLevel[1] = cur - 1;
      position.curDpiLevel[2] = cur - 1;
    } else {
      position.curDpiLevel[static_cast<size_t>(proIndex)] = cur - 1;
    }
  } else {
    LogPrint("CDev24G::FindHIDDevice, Get wrong curdpi");
  }
  SetPosition(position);
  LogPrint("CDev24G::FindHIDDevice, g_nCurDpiLevel = %d, %d", position.curDpiLevel[1],
           position.curDpiLevel[2]);
  if (ms.nShowLOD == 2)
    LogPrint("g_nCurLODLevel = %d, %d", position.curLodLevel[1], position.curLodLevel[2]);

  m_nFwVersion = found.cmdVersion;
  LogPrint("FW Version=0x%x", static_cast<unsigned>(m_nFwVersion));

  // The driver is initialised only after handles, mode, sensor and levels are set, and 1 signals
  // success.
  InitialDriver(m_hOwner);
  return 1;
}

bool CDev24G::GetPower(int& level, int& cable, int& raw) {
  CmdBytes answer{};
  if (!QueryCmd(0x90, answer)) return false;
  // Answer byte 1 0x10 means cable and 0x11 means no cable. Any other value fails and leaves all
  // three outputs untouched; raw is little-endian from bytes 3-4.
  if (answer[1] == 0x10) {
    cable = 1;
  } else if (answer[1] == 0x11) {
    cable = 0;
  } else {
    return false;
  }
  level = answer[2];
  raw = GetLe16(&answer[3]);
  return true;
}

bool CDev24G::GetOnline(int& online) {
  CmdBytes answer{};
  if (!QueryCmd(0x80, answer)) return false;
  // The mouse counts as online only when bytes 1 and 2 are both 1.
  online = answer[1] == 1 && answer[2] == 1 ? 1 : 0;
  return true;
}


// ---- what the front ends show ----

namespace {

// "rrggbb" of a colour.
std::string ColourHex(COLORREF c) {
  const uint8_t rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
  return ToHex(rgb);
}

// The DPI value of a hardware DPI code in a sensor's step table (the block's sensor first, then
// the given one); null when neither table has the code.
nlohmann::json DpiOfCode(uint32_t blockSensor, uint32_t sensor, int code) {
  // The block's own sensor is tried first, so codes decode by the sensor that wrote them.
  for (uint32_t s : {blockSensor, sensor})
    if (const auto dpi = DpiOfHardwareCode(FindSensorSteps(s), static_cast<uint32_t>(code)))
      return *dpi;
  return nullptr;
}

}  // namespace

nlohmann::json ProfileBlockJson(std::span<const uint8_t, kBlockLen> b, uint32_t activeSensor) {
  using nlohmann::json;
  const BlockFields f = DecodeBlock(b, gVar.Ms);
  const uint32_t sensor = SensorIdOfCode(f.sensorCode);
  json dpi = json::array(), colours = json::array();
  for (size_t i = 0; i < kBlockDpiLevels; ++i) {
    // Levels past the enabled count are null, and the DPI values come from the X codes.
    dpi.push_back(i < f.enabledLevels ? DpiOfCode(sensor, activeSensor, f.dpiX[i]) : json(nullptr));
    colours.push_back(ColourHex(f.dpiColours[i]));
  }
  return {{"sensorCode", f.sensorCode},
          {"sensor", sensor},
          {"rateCode", f.rateCode},
          {"rate", f.rateHz != 0 ? json(f.rateHz) : json(nullptr)},
          {"xySeparate", f.xySeparate},
          {"dpiLevels", {{"enabled", f.enabledLevels}, {"current", f.levelPosition}}},
          {"dpi", dpi},  // DPI values of the enabled levels' X codes
          {"dpiX", f.dpiX},
          {"dpiY", f.dpiY},
          {"dpiColours", colours},
          {"effect", f.effect},
          {"lighting", ToHex(b.subspan(block::kLightingParams, block::kLightingParamsLen))},
          {"indicator",
           {{"mode", f.indicatorMode},
            {"param", f.indicatorParam},
            {"colour", ColourHex(f.indicatorColour)}}},
          {"flags",
           {{"noSleepOrMotionSync", f.noSleepOrMotionSync},
            {"ledOffWhenMoving", f.ledOffWhenMoving}}},
          {"valid", IsValidProfileBlock(b)},
          {"raw", ToHex(b)}};
}

DeviceInfo CDev24G::Info() const {
  DeviceInfo info;
  if (!IsConnected()) return info;
  info.pid = GetPid();
  info.wireless = IsWireless() != 0;
  info.fwVersion = m_nFwVersion;
  info.sensor = SensorId();
  const Position position = Snapshot();
  // The level is filled only for mode 1 or 2, the valid indexes of curDpiLevel.
  if (position.mode >= 1 && position.mode <= 2)
    info.curDpiLevel = position.curDpiLevel[static_cast<size_t>(position.mode)];
  return info;
}

StateRead CDev24G::ReadState(std::optional<int> profile) {
  StateRead r;
  if (!IsConnected()) {
    r.error = "no mouse found";
    return r;
  }
  const int connection = IsWireless() ? 2 : 1;
  // Without a requested profile, the connection's own profile is read.
  const int number = profile.value_or(connection);
  std::array<uint8_t, kProfileReadLen> block{};
  if (!GetProfile(number, block)) {
    r.error = "reading profile " + std::to_string(number) + " failed";
    return r;
  }
  const Position position = Snapshot();
  DeviceState st;
  st.info = Info();
  st.mode = m_nMode;
  st.curDpiLevel = position.curDpiLevel[static_cast<size_t>(connection)];
  if (gVar.Ms.nShowLOD == 2) st.liftOffLevel = position.curLodLevel[static_cast<size_t>(connection)];
  int level = 0, cable = 0, raw = 0;
  // Power and online status are optional, and a failed query leaves them unset.
  if (GetPower(level, cable, raw)) st.power = PowerState{level, cable != 0, raw};
  if (int on = 0; GetOnline(on)) st.online = on != 0;
  st.profile = number;
  st.detail["block"] =
      ProfileBlockJson(std::span<const uint8_t>(block).first<kBlockLen>(), ActiveSensor());
  r.state = std::move(st);
  return r;
}

DeviceCaps CDev24G::Capabilities() const {
  return MouseCaps(gVar.Ms, ActiveSensor(), kBlockDpiLevels);
}

std::optional<DeviceChanged> CDev24G::OnNotification(uint32_t raw) {
  const MsModel& ms = gVar.Ms;
  const uint8_t b0 = raw & 0xFF, b1 = (raw >> 8) & 0xFF, b2 = (raw >> 16) & 0xFF,
                b3 = (raw >> 24) & 0xFF;
  LogPrint("OnDeviceBehavior:  Buffer= %x %x %x %x, nPopByte1=%d", b0, b1, b2, b3, ms.nPopByte1);
  // Only 0x10 (cable) and 0x11 (receiver) notifications are handled, and any others give no
  // change.
  if (b0 != 0x10 && b0 != 0x11) return std::nullopt;
  if (!IsConnected()) {
    LogPrint("589");
    return std::nullopt;
  }
  DeviceChanged change;
  change.raw = raw;
  change.receiver = b0 == 0x11;
  // A receiver notification gives mode index 1 (position mode 2) unless the model is single-mode,
  // and a cable notification gives 0 (mode 1).
  const int mode = b0 == 0x11 && ms.nSingleMode == 0 ? 1 : 0;
  change.mode = mode;
  Position position = Snapshot();
  position.mode = mode + 1;

  // Byte 2's low nibble is the 1-based level, checked against the active sensor's DM. An
  // out-of-range level still saves the mode and returns a change without dpiLevel.
  const int n = b2 & 0x0F;
  const SensorCfg* sensor = FindSensorCfg(ActiveSensor());
  const int levels = sensor != nullptr ? sensor->DM : 0;
  if (n - 1 < 0 || n - 1 >= levels) {
    LogPrint("nCurDpiLevel = %d", n - 1);
    SetPosition(position);
    return change;
  }
  change.dpiLevel = n - 1;
  if (ms.nSingleMode != 0) {
    position.curDpiLevel[1] = position.curDpiLevel[2] = n - 1;
  } else {
    position.curDpiLevel[static_cast<size_t>(mode + 1)] = n - 1;
  }
  SetPosition(position);
  LogPrint("OnDeviceBehavior: g_nCurDpiLevel=%d, %d, nProIndex=%d", position.curDpiLevel[1],
           position.curDpiLevel[2], mode);
  constexpr std::array<uint32_t, 4> kRates{0x125, 0x250, 0x500, 0x1000};
  // Rate bytes 1-4 map to the four rate codes, and other values leave rateCode unset.
  if (b1 >= 1 && b1 <= 4) {
    change.rateCode = kRates[b1 - 1];
  } else if (ms.nShowUsbRate != 0) {
    LogPrint("Wrong rate value");
  }
  return change;
}

}  // namespace varnel
