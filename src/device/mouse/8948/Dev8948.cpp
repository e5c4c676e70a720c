/*
 * Implements the device object of the 8948 family, from discovery through writing settings to
 * decoding a block for reads. FindHIDDevice needs both a command and a data interface. It
 * identifies the mouse, queries its mode and reads mode 1's block to learn the sensor, which it
 * checks against the configuration. It then reads each mode's current DPI level into the shared
 * Position snapshot. ApplySetting writes the parts its flag bits select, in a fixed order: mode
 * blocks, pointer settings, macros with key matrices, lift-off, then debounce. It takes each
 * mode's level byte from the snapshot that discovery filled. BlockJson turns a read block into the
 * JSON that ReadState returns.
 */
#include "device/mouse/8948/Dev8948.h"

#include <algorithm>
#include <vector>

#include "config/AppConfig.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"
#include "device/mouse/MouseApplySteps.h"
#include "device/mouse/MouseBlockBytes.h"
#include "device/mouse/MouseDefaults.h"
#include "device/mouse/MouseKeyMatrix.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/NumberText.h"
#include "platform/UiPort.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

constexpr const char* kCapWarning = "Warning";
constexpr const char* kCapInfo = "Info";


// True whenever the low byte of dwShowLED is non-zero. ApplySetting encodes lighting only when
// this holds and otherwise leaves those bytes as read.
bool ShowsLighting(const MsModel& ms) { return ms.dwShowLED == 255 || (ms.dwShowLED & 0xFF) != 0; }

}  // namespace

CDev8948::CDev8948(int32_t msFw, DeviceEventSink* owner, HidBackend* backend)
    : CModeMouseDev(k8948DataReportId, msFw, owner, backend) {}

std::unique_ptr<CHidDev> MakeDev8948(int32_t msFw, DeviceEventSink* owner, HidBackend* backend) {
  return std::make_unique<CDev8948>(msFw, owner, backend);
}

bool CDev8948::SetProfile(int number, std::span<const uint8_t> block) {
  return SetProfileBlock(number, k8948BlockType, k8948BlockLen, block);
}

// Returns 1 when found and initialised. Returns 0 when no usable mouse is present, the first block
// read fails or the auto-switch sensor has no configuration. Returns -1 when identification fails,
// the sensor code is 0 or it differs from the configured sensor.
int CDev8948::FindHIDDevice() {
  const MsModel& ms = gVar.Ms;
  HidBackend& backend = Backend();
  LogPrint("CDev8948::FindHIDDevice, looking for VID=%04X, PID=%04X", ms.wVid, ms.wPid[0]);
  MouseInterfaces found = FindInterfaces("CDev8948::FindHIDDevice");
  // Both interfaces are required; anything half-found is closed before reporting no device.
  if (!found.HasCmdAndData()) {
    found.Close(backend);
    return 0;
  }

  std::array<uint8_t, 4> psd{};
  if (!Identify(found, "CDev8948::FindHIDDevice, GetPsd, err=0x%x", psd)) return -1;

  // Existing handles are dropped before the new interfaces are adopted, so a rediscovery does not
  // keep stale ones.
  ClearHandle();
  AdoptInterfaces(found);
  m_bWireless = 0;
  // A failed query leaves the mode at kNoMode (0xFF), which LevelConnection later treats as mode
  // 1.
  m_nMode = QueryMode().value_or(kNoMode);
  Position position = Snapshot();
  position.mode = m_nMode;
  LogPrint("CDev8948::FindHIDDevice,  GetMode=%d", m_nMode);

  std::array<uint8_t, kProfileBufferLen> buf{};
  // Mode 1's block serves twice: for the sensor code here and for mode 1's level in the loop
  // below, which rereads only from mode 2 on.
  if (!GetProfile(1, std::span<uint8_t>(buf.data(), kProfileReadLen))) {
    LogPrint("CDev8948::FindHIDDevice,  Get general data error");
    ClearHandle();
    return 0;
  }
  LogPrint("CDev8948::FindHIDDevice, GetProfile");

  // The sensor code sits in the low 6 bits of byte 1.
  const uint32_t sensor = SensorIdOfCode(buf[1] & 0x3F);
  position.sensor = sensor;
  SetPosition(position);
  LogPrint("CDev8948::FindHIDDevice, nMsSensor=0x%x, bAutoSwitch=%x", sensor,
           static_cast<unsigned>(ms.nAutoSw));
  if (sensor == 0) {
    Ui().ShowMessage("     Senr error    ", kCapWarning);
    return -1;
  }
  // With auto switch on, any sensor that has a configuration is accepted; otherwise the device
  // sensor must equal the configured current sensor.
  if (ms.nAutoSw != 0) {
    if (FindSensorCfg(sensor) == nullptr) {
      Ui().ShowMessage(StrPrintf("Sensor %04x is not supported", sensor), kCapInfo);
      ClearHandle();
      return 0;
    }
  } else if (sensor != gVar.dwCurSensor) {
    Ui().ShowMessage(StrPrintf("Sensor unmatch: dev=0x%04x, cfg=0x%04x", sensor, gVar.dwCurSensor),
                     kCapInfo);
    ClearHandle();
    return -1;
  }

  // The current level of every mode the sensor keeps.
  const int modes = std::clamp(SensorModes(), 1, 3);
  for (int i = 1; i <= modes; ++i) {
    if (i > 1) {
      // The command delay separates consecutive block reads.
      GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
      buf.fill(0);
      if (!GetProfile(i, std::span<uint8_t>(buf.data(), kProfileReadLen))) {
        LogPrint("CDev8948::FindHIDDevice, GetProfile %d Err", i);
        // A failed read leaves that mode's level as the snapshot already held it; the other modes
        // are still read.
        continue;
      }
    }
    // i is the 1-based mode, so curDpiLevel is indexed 1-3. A position that matches no usable
    // level leaves the entry unchanged.
    if (const auto level = CurrentLevel8948(buf[block8948::kLevels], buf[block8948::kUnused]))
      position.curDpiLevel[static_cast<size_t>(i)] = *level;
  }
  SetPosition(position);
  LogPrint("CDev8948::FindHIDDevice, g_nCurDpiLevel = %d, %d", position.curDpiLevel[1],
           position.curDpiLevel[2]);

  // The firmware version comes from the command interface found by the walk.
  m_nFwVersion = found.cmdVersion;
  LogPrint("FW Version=0x%x", static_cast<unsigned>(m_nFwVersion));
  // The driver is initialised only after the mode, the sensor and every level are stored.
  InitialDriver(m_hOwner);
  return 1;
}

// A record with dwID 0 writes nothing and returns false. Flag bits choose the parts: 0x02 mode
// blocks, 0x08 pointer settings, 0x01 macros and key matrices, 0x20 lift-off, 0x40 debounce. With
// nGoWithNoDev set, failures are logged and skipped instead of aborting.
bool CDev8948::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                            uint32_t flags) {
  LogPrint("Apply_8948");
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const MsModel& model = gVar.Ms;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  const bool reset = m_bReset != 0;
  Clock& clock = GetClock();
  const ProgressPoster post(ProgressTarget(window), message);
  if (reset) LogPrint("Apply Reset...");

  size_t macrosWritten = 0;
  // The lambda funnels every early return through the cleanup after it, so m_bReset is always
  // cleared and the macro wait still happens.
  const auto body = [&]() -> bool {
    Pro8948Rec& ms = record.Ms.Pro8948;
    // A mode index outside the record's range aborts before any write.
    if (ms.nMode >= kMsModeCount) {
      LogPrint("ApplySetting: mode %u out of range", ms.nMode);
      return false;
    }
    const int mode = static_cast<int>(ms.nMode);
    ModeRec& mr = ms.Mode[static_cast<size_t>(mode)];
    const int modes = ApplyModes();

    if ((flags & 0x02) != 0) {
      std::vector<int> toWrite;
      // A reset rewrites every mode the apply covers (0 … modes-1, sent as 1 … modes); otherwise
      // only the record's current mode is written.
      if (reset) {
        for (int m = 0; m < modes; ++m) toWrite.push_back(m);
      } else {
        toWrite.push_back(mode);
      }
      const uint32_t sensor = ActiveSensor();
      Block8948Model bm;
      bm.ms = &model;
      bm.steps = FindSensorSteps(sensor);
      // Without a sensor configuration, defaultLevel keeps its 0xFFFFFFFF initial value.
      if (const SensorCfg* cfg = FindSensorCfg(sensor)) bm.defaultLevel = cfg->DEFLEVEL;
      bm.reset = reset;
      for (int m : toWrite) {
        LogPrint("Writing Mode %x -----------", m + 1);
        clock.SleepMs(50);
        std::array<uint8_t, kProfileBufferLen> buf{};
        // Each block is read first and then modified, so bytes the encoders skip keep the device's
        // values. Under nGoWithNoDev a failed read starts from zeros.
        if (!GetProfile(m + 1, std::span(buf).first(kProfileReadLen))) {
          LogPrint("Get general data error, err=0x%x", static_cast<unsigned>(LastError()));
          if (!goNoDev) return false;
          buf.fill(0);
        }
        LogHexDump("General(Load):", buf.data(), k8948BlockLen, 10);
        const std::span<uint8_t, k8948BlockLen> block(buf.data(), k8948BlockLen);
        const ModeRec& rec = ms.Mode[static_cast<size_t>(m)];
        // The level comes from the snapshot slot of the 1-based mode, m + 1.
        Encode8948DpiAndRate(block, rec, Snapshot().curDpiLevel[static_cast<size_t>(m + 1)], bm);
        if (ShowsLighting(model)) Encode8948Lighting(block, Lighting8948Of(m_nFw), rec, model);
        // The reset byte is cleared after lighting encoding, so it overrides whatever the lighting
        // encoder put there.
        if (reset) block[ResetByte8948(m_nFw)] = 0;
        LogHexDump("General(Save):", buf.data(), k8948BlockLen, 10);
        clock.SleepMs(50);
        if (!SetProfile(m + 1, block)) {
          LogPrint("SetProfile, err=0x%x", static_cast<unsigned>(LastError()));
          if (!goNoDev) return false;
        }
      }
    }
    post(40);

    // Pointer settings come from the current mode's record only.
    if ((flags & 0x08) != 0) ApplyPointerSettings(mr);

    // Flags of exactly 0x08 (pointer only) skip the key, macro and lift-off part along with
    // progress 60 and 80.
    if (flags != 0x08) {
      post(60);
      if ((flags & 0x01) != 0) {
        const MacroList& macros = TheMacroList();
        const MacroList& bullets = TheBulletList();
        const KeyEncoders enc = DeviceKeyEncoders(*this);
        const std::vector<ModeKeys> keys = CurrentLayers(ms, modes);
        // Firmware low nibble 2 allows 10 macros and 10 bullets, with bullets numbered from 11.
        // Other firmware allows kMaxMacroImages macros and 8 bullets numbered from 0.
        const bool nibble2 = (m_nFw & 0x0F) == 2;
        MacroLimits limits;
        limits.macros = nibble2 ? 10 : kMaxMacroImages;
        limits.bullets = nibble2 ? 10 : 8;
        limits.firstBulletId = nibble2 ? 11 : 0;
        // Recoil entries are built only when the firmware's low byte is at least 0x10.
        const bool recoil = (m_nFw & 0xFF) >= 0x10;
        const KeyBuilds kb = BuildKeyMatrices(keys, recoil, macros, bullets, enc, limits);
        // Exceeding the limits is only logged; the writes below use whatever images
        // BuildKeyMatrices returned.
        const bool cut = kb.macrosWanted > limits.macros || kb.bulletsWanted > limits.bullets;
        if (cut || kb.macrosWanted + kb.bulletsWanted > kMaxMacroImages)
          LogPrint("Macro number error!!!, nMacroNum=%d, nBulletNum=%d",
                   static_cast<int>(kb.macrosWanted), static_cast<int>(kb.bulletsWanted));
        for (size_t m = 0; m < kb.matrices.size(); ++m) {
          LogPrint("-------KeyMode%d-------", static_cast<int>(m + 1));
          for (size_t j = 0; j < kMatrixEntries; ++j)
            LogPrint("Matrix[%d][%d] = 0x%08x", static_cast<int>(m), static_cast<int>(j),
                     kb.matrices[m][j]);
        }
        ReportImagesLeftOut(kb.macros, kb.bullets, macros, bullets, HdMacroVariant::k8948Four);
        // Macros go first, then bullets, then the matrices that refer to them, with 60 ms after
        // each image.
        for (const MacroImage& img : kb.macros) {
          if (!SetMacro(img.bufferId, std::span(img.bytes).first(kHdMacroSendLen))) {
            LogPrint("SetMacro Err");
            if (!goNoDev) return false;
          } else {
            ++macrosWritten;
          }
          clock.SleepMs(60);
        }
        for (size_t k = 0; k < kb.bullets.size(); ++k) {
          const MacroImage& img = kb.bullets[k];
          if (!SetMacro(img.bufferId, std::span(img.bytes).first(kHdMacroSendLen))) {
            LogPrint("SetMacro Bullet Err, k=%d", static_cast<int>(k));
            if (!goNoDev) return false;
          } else {
            ++macrosWritten;
          }
          clock.SleepMs(60);
        }
        for (size_t m = 0; m < kb.matrices.size(); ++m) {
          // Matrices are numbered by 1-based mode.
          if (!SetMatrix(static_cast<int>(m + 1), MatrixBytes(kb.matrices[m]))) {
            LogPrint("SetMatrix Err, k=%d", static_cast<int>(m));
            if (!goNoDev) return false;
          }
          clock.SleepMs(50);
        }
        clock.SleepMs(50);
      }
      post(80);

      // Lift-off is written only when the model shows it; a failure aborts unless nGoWithNoDev is
      // set.
      if ((flags & 0x20) != 0 && model.nShowLOD != 0 &&
          !ApplyLiftOff(*this, mr.byLodIndex, 50, StepPause::After, true) && !goNoDev)
        return false;
    }

    if ((flags & 0x40) != 0 && model.byDebounceUi[0] != 0 &&
        !ApplyDebounce(*this, ms.wDebounce, 50, StepPause::After) && !goNoDev)
      return false;

    post(100);
    clock.SleepMs(1500);
    return true;
  };

  const bool result = body();
  m_bReset = 0;
  // Waits 3 s more whenever the device accepted at least one macro or bullet image, including when
  // a later step failed.
  if (macrosWritten > 0) clock.SleepMs(3000);
  return result;
}

nlohmann::json CDev8948::BlockJson(std::span<const uint8_t> b) const {
  using nlohmann::json;
  const MsModel& ms = gVar.Ms;
  const uint32_t sensor = SensorIdOfCode(b[1] & 0x3F);
  // Bit 7 of the rate byte decides whether each enabled level holds one byte (X) or two (X then
  // Y).
  const bool separate = (b[block8948::kRateFlags] & 0x80) != 0;
  const uint8_t unused = b[block8948::kUnused];
  json dpi = json::array(), codes = json::array(), colours = json::array();
  size_t at = block8948::kDpi;
  // Unused levels give null and consume no bytes. Example: separate set and unused 0xFC puts level
  // 0's X at byte 5 and level 1's X at byte 7; only the X code is reported.
  for (size_t i = 0; i < 8; ++i) {
    if (((unused >> i) & 1) != 0) {
      dpi.push_back(nullptr);
      codes.push_back(nullptr);
    } else {
      const uint8_t code = b[at];
      at += separate ? 2 : 1;
      codes.push_back(code);
      // A block with sensor code 0 is decoded with the active sensor's step table.
      const auto value = DpiOfHardwareCode(FindSensorSteps(sensor != 0 ? sensor : ActiveSensor()), code);
      dpi.push_back(value ? json(*value) : json(nullptr));
    }
    // Colours are decoded for all eight levels, used or not, at 3 bytes each from byte 21.
    const COLORREF c = GetColour(b, block8948::kDpiColour + 3 * i, ms.byDPIRGBIndex);
    const uint8_t rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
    colours.push_back(ToHex(rgb));
  }
  // Rate codes 1-4 map to 125, 250, 500 and 1000; codes 0 and 5-15 give null.
  static constexpr uint32_t kRates[] = {0, 125, 250, 500, 1000};
  const uint8_t rate = b[block8948::kRateFlags] & 0x0F;
  // Byte 3's low nibble is the enabled count and its high nibble the current position. The
  // lighting range is bytes 45-122, 78 bytes.
  return {{"sensorCode", b[1] & 0x3F},
          {"sensor", sensor},
          {"rateCode", rate},
          {"rate", rate >= 1 && rate <= 4 ? json(kRates[rate]) : json(nullptr)},
          {"xySeparate", separate},
          {"dpiLevels", {{"enabled", b[block8948::kLevels] & 0x0F}, {"current", b[block8948::kLevels] >> 4}}},
          {"unusedLevels", unused},
          {"dpi", dpi},
          {"dpiCodes", codes},
          {"dpiColours", colours},
          {"lighting", ToHex(b.subspan(block8948::kLighting, 122 - block8948::kLighting + 1))},
          {"raw", ToHex(b.first(k8948BlockLen))}};
}

}  // namespace varnel
