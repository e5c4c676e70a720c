/*
 * Implements the Four family device object. FindHIDDevice finds and identifies the mouse and reads
 * the mode-1 block to learn its sensor. It checks that sensor against the configuration, then
 * reads every mode's block, lift-off and DPI level into a Position before starting the driver.
 * ApplySetting writes a ProfileRecord in stages chosen by flag bits and posts progress at 40, 60,
 * 80 and 100. BlockJson decodes a mode block for display. All of them read the model from gVar.Ms.
 */
#include "device/mouse/four/DevFour.h"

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
// Pause taken before and after each profile block transfer and before the lift-off, debounce and
// mode commands.
constexpr uint32_t kPauseMs = 30;

bool ShowsLighting(const MsModel& ms) { return ms.dwShowLED == 255 || (ms.dwShowLED & 0xFF) != 0; }

}  // namespace

CDevFour::CDevFour(int32_t msFw, DeviceEventSink* owner, HidBackend* backend)
    : CModeMouseDev(kFourDataReportId, msFw, owner, backend) {}

std::unique_ptr<CHidDev> MakeDevFour(int32_t msFw, DeviceEventSink* owner, HidBackend* backend) {
  return std::make_unique<CDevFour>(msFw, owner, backend);
}

// The family's type byte and block length are fixed here, so at most kFourBlockLen bytes of block
// are sent.
bool CDevFour::SetProfile(int number, std::span<const uint8_t> block) {
  return SetProfileBlock(number, kFourBlockType, kFourBlockLen, block);
}

// Mode 1 uses the block the caller has already read. Other modes read into the same buffer, and a
// failed read returns early, leaving that mode's lift-off and DPI level as they were.
void CDevFour::InitForProN(int mode, std::span<uint8_t> block, Position& position) {
  const MsModel& ms = gVar.Ms;
  LogPrint("InitForProN: nPro=%d", mode);
  if (mode > 1) {
    std::fill(block.begin(), block.end(), uint8_t{0});
    if (!GetProfile(mode, block.first(kProfileReadLen))) {
      LogPrint("InitForProN: GetProfile %d Err", mode);
      return;
    }
  }
  const size_t i = static_cast<size_t>(mode);
  if (ms.nShowLOD != 0) {
    std::array<uint8_t, kLodAnswerLen> lod{};
    if (GetLOD(mode, lod)) {
      // The high nibble of answer byte 1 is a 1-based level. For example 0x30 gives level 2, and
      // 0x00 gives -1, which is raised to 0.
      position.curLodLevel[i] = std::max(0, (lod[1] >> 4) - 1);
      LogPrint("g_nCurLODLevel[%d]= %d", mode, position.curLodLevel[i]);
    } else {
      LogPrint("GetLOD Err");
    }
  }
  // Byte 3 holds the 1-based current level in its high nibble and the enabled count in its low
  // nibble. For example 0x35 gives level 2; a current of 0 or above the count keeps the earlier
  // level.
  const int cur = block[3] >> 4;
  const int enabled = block[3] & 0x0F;
  if (cur >= 1 && cur <= enabled) {
    position.curDpiLevel[i] = cur - 1;
    LogPrint("CDevFour::FindHIDDevice, g_nCurDpiLevel[%d]= %d", mode, cur - 1);
  } else {
    LogPrint("CDevFour::FindHIDDevice, Get wrong curdpi");
  }
}

// Returns 1 when the mouse is found and set up, 0 when it is not found, a read fails or the sensor
// is unsupported, and -1 when the mouse is found but rejected.
int CDevFour::FindHIDDevice() {
  const MsModel& ms = gVar.Ms;
  HidBackend& backend = Backend();
  LogPrint("CDevFour::FindHIDDevice, looking for VID=%04X, PID=%04X", ms.wVid, ms.wPid[0]);
  MouseInterfaces found = FindInterfaces("CDevFour::FindHIDDevice");
  // Any handle that was opened, such as the notification handle, is closed when the command or
  // data interface is missing.
  if (!found.HasCmdAndData()) {
    found.Close(backend);
    return 0;
  }
  std::array<uint8_t, 4> psd{};
  if (!Identify(found, "CDevFour::FindHIDDevice, GetPsd Err, err=0x%x", psd)) return -1;

  // The old connection is cleared only after Identify has accepted the new handles.
  ClearHandle();
  AdoptInterfaces(found);
  m_bWireless = 0;
  m_nMode = QueryMode().value_or(kNoMode);
  // Starting from the snapshot keeps earlier levels of modes whose reads fail below.
  Position position = Snapshot();
  position.mode = m_nMode;
  LogPrint("CDevFour::FindHIDDevice,  GetMode=%d", m_nMode);

  // The buffer is zeroed and only 519 bytes are asked for; GetProfile fills the first 500 from the
  // device and zeroes the rest.
  std::array<uint8_t, kProfileBufferLen> buf{};
  if (!GetProfile(1, std::span<uint8_t>(buf.data(), kProfileReadLen))) {
    LogPrint("FindDev: Get general data error, err=0x%x", static_cast<unsigned>(LastError()));
    ClearHandle();
    return 0;
  }

  const uint32_t sensor = SensorIdOfCode(buf[1] & 0x3F);
  position.sensor = sensor;
  // The sensor is published before the checks, so SensorId reports the device's sensor even when
  // it is rejected.
  SetPosition(position);
  LogPrint("CDevFour::FindHIDDevice, nMsSensor=0x%x, bAutoSwitch=%x", sensor,
           static_cast<unsigned>(ms.nAutoSw));
  if (sensor == 0) {
    Ui().ShowMessage("     Senr error    ", kCapWarning);
    return -1;
  }
  // Without auto-switch the sensor must equal the configured one. With auto-switch it needs a
  // configuration entry, and that entry's PSD, when non-zero, must equal the device's
  // identification code.
  if (ms.nAutoSw == 0) {
    if (sensor != gVar.dwCurSensor) {
      Ui().ShowMessage(
          StrPrintf("Sensor unmatch: dev=0x%04x, cfg=0x%04x", sensor, gVar.dwCurSensor), kCapInfo);
      ClearHandle();
      return -1;
    }
  } else {
    const SensorCfg* sensorCfg = FindSensorCfg(sensor);
    if (sensorCfg == nullptr) {
      Ui().ShowMessage(StrPrintf("Sensor %04x is not supported", sensor), kCapInfo);
      ClearHandle();
      return 0;
    }
    const uint32_t cfgPsd = PsdValue(sensorCfg->Psd);
    if (cfgPsd != 0 && cfgPsd != PsdValue(psd)) {
      const std::string text = StrPrintf("Psd unmatch for sensor %04x", sensor);
      LogPrint("%s", text.c_str());
      Ui().ShowMessage(text, kCapWarning);
      ClearHandle();
      return -1;
    }
  }

  // Clamped to 1..3, so the mode indexes stay within the 1-3 slots of the position arrays.
  const int modes = std::clamp(SensorModes(), 1, 3);
  for (int mode = 1; mode <= modes; ++mode) {
    // The command delay is kept between the reads of successive modes; mode 1 reuses the block
    // read above.
    if (mode > 1) GetClock().SleepMs(static_cast<uint32_t>(m_nCmdDelay));
    InitForProN(mode, std::span<uint8_t>(buf.data(), kProfileReadLen), position);
  }
  SetPosition(position);

  m_nFwVersion = found.cmdVersion;
  LogPrint("FW Version=0x%x", static_cast<unsigned>(m_nFwVersion));
  InitialDriver(m_hOwner);
  return 1;
}

bool CDevFour::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                            uint32_t flags) {
  LogPrint("CDevFour::ApplySetting");
  // An empty record clears the reset request and writes nothing.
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
  // The stages run inside a lambda, so the reset flag is cleared and the macro pause is taken on
  // every return path.
  const auto body = [&]() -> bool {
    Pro8948Rec& ms = record.Ms.Pro8948;
    if (ms.nMode >= kMsModeCount) {
      LogPrint("ApplySetting: mode %u out of range", ms.nMode);
      return false;
    }
    const int mode = static_cast<int>(ms.nMode);
    ModeRec& mr = ms.Mode[static_cast<size_t>(mode)];
    const int modes = ApplyModes();

    if ((flags & 0x02) != 0) {
      std::vector<int> toWrite;
      // A reset rewrites every mode block; otherwise only the record's current mode is written.
      if (reset) {
        for (int m = 0; m < modes; ++m) toWrite.push_back(m);
      } else {
        toWrite.push_back(mode);
      }
      const uint32_t sensor = ActiveSensor();
      BlockFourModel bm;
      bm.ms = &model;
      bm.steps = FindSensorSteps(sensor);
      if (const SensorCfg* cfg = FindSensorCfg(sensor)) bm.defaultLevel = cfg->DEFLEVEL;
      for (int m : toWrite) {
        if (toWrite.size() > 1) LogPrint("----- Writing LED for mode%d ------", m + 1);
        clock.SleepMs(kPauseMs);
        std::array<uint8_t, kProfileBufferLen> buf{};
        // Each block is read first, so bytes the encoders do not set keep the device's values.
        // When nGoWithNoDev is set, a failed read writes an all-zero base instead.
        if (!GetProfile(m + 1, std::span(buf).first(kProfileReadLen))) {
          LogPrint("GetProfile Err, PRO=%d", m + 1);
          if (!goNoDev) return false;
          buf.fill(0);
        }
        LogHexDump("General(Load):", buf.data(), 140, 10);
        const std::span<uint8_t, kFourBlockLen> block(buf.data(), kFourBlockLen);
        const ModeRec& rec = ms.Mode[static_cast<size_t>(m)];
        // The position arrays are indexed by 1-based mode, hence m + 1.
        EncodeFourDpiAndRate(block, rec, Snapshot().curDpiLevel[static_cast<size_t>(m + 1)], bm);
        if (ShowsLighting(model)) EncodeFourLighting(block, rec, model);
        LogHexDump("General(Save):", buf.data(), kFourBlockLen, 10);
        clock.SleepMs(kPauseMs);
        if (!SetProfile(m + 1, block)) {
          LogPrint("SetProfile Err, PRO=%d", m + 1);
          if (!goNoDev) return false;
        }
      }
      clock.SleepMs(kPauseMs);
    }
    post(40);

    if ((flags & 0x08) != 0) ApplyPointerSettings(mr);
    // A call with exactly flag 0x08 ends after the pointer settings and skips the later progress
    // posts.
    if (flags == 0x08) return true;

    if ((flags & 0x20) != 0 && model.nShowLOD != 0 &&
        !ApplyLiftOff(*this, mr.byLodIndex, kPauseMs, StepPause::Before, false) && !goNoDev)
      return false;
    if ((flags & 0x40) != 0 && model.byDebounceUi[0] != 0) {
      if (!ApplyDebounce(*this, ms.wDebounce, kPauseMs, StepPause::Before) && !goNoDev)
        return false;
      // A call with exactly 0x40 ends after the debounce, but only when the model shows a debounce
      // setting.
      if (flags == 0x40) return true;
    }
    post(60);

    if ((flags & 0x01) != 0) {
      const MacroList& macros = TheMacroList();
      const MacroList& bullets = TheBulletList();
      const KeyEncoders enc = DeviceKeyEncoders(*this);
      const std::vector<ModeKeys> keys = CurrentLayers(ms, modes);
      const bool recoil = (m_nFw & 0xFF) >= 0x10;
      const KeyBuilds kb = BuildKeyMatrices(keys, recoil, macros, bullets, enc, MacroLimits{});
      // An over-limit count is logged and shown, and the write still goes on.
      if (kb.macrosWanted + kb.bulletsWanted > kMaxMacroBuffers) {
        LogPrint("Macro number error!!!, nMacroNum=%d, nBulletNum=%d",
                 static_cast<int>(kb.macrosWanted), static_cast<int>(kb.bulletsWanted));
        Ui().ShowMessage("Macro number error", "Error");
      }
      for (size_t m = 0; m < kb.matrices.size(); ++m) {
        LogPrint("------- KeyMode%d -------", static_cast<int>(m + 1));
        for (size_t j = 0; j < 9; ++j)
          LogPrint("Matrix[%d][%d] = 0x%08x", static_cast<int>(m), static_cast<int>(j),
                   kb.matrices[m][j]);
      }
      ReportImagesLeftOut(kb.macros, kb.bullets, macros, bullets, HdMacroVariant::k8948Four);
      for (const MacroImage& img : kb.macros) {
        // Each macro, bullet and matrix write is preceded by a 50 ms pause.
        clock.SleepMs(50);
        if (!SetMacro(img.bufferId, std::span(img.bytes).first(kHdMacroSendLen))) {
          LogPrint("SetMacro Err, BufferID=%d", img.bufferId);
          if (!goNoDev) return false;
        } else {
          ++macrosWritten;
        }
      }
      for (size_t k = 0; k < kb.bullets.size(); ++k) {
        const MacroImage& img = kb.bullets[k];
        clock.SleepMs(50);
        if (!SetMacro(img.bufferId, std::span(img.bytes).first(kHdMacroSendLen))) {
          LogPrint("SetMacro Bullet Err, k=%d", static_cast<int>(k));
          if (!goNoDev) return false;
        } else {
          ++macrosWritten;
        }
      }
      for (size_t m = 0; m < kb.matrices.size(); ++m) {
        clock.SleepMs(50);
        if (!SetMatrix(static_cast<int>(m + 1), MatrixBytes(kb.matrices[m]))) {
          LogPrint("SetMatrix Err, mode=%d", static_cast<int>(m));
          if (!goNoDev) return false;
        }
      }
    }
    post(80);

    // The current mode is only set on sensors with two or more modes. The index is 0-based, and
    // the command makes index + 1 current.
    if (SensorModes() >= 2) {
      LogPrint("SetMode nCurMd=0x%x", static_cast<unsigned>(mode));
      clock.SleepMs(kPauseMs);
      if (!SetCurProfile(mode)) {
        LogPrint("SetMode Err");
        if (!goNoDev) return false;
      }
    }
    post(100);
    clock.SleepMs(1500);
    return true;
  };

  const bool result = body();
  m_bReset = 0;
  // The extra 3 s pause follows any written macro, even when a later stage failed.
  if (macrosWritten > 0) clock.SleepMs(3000);
  return result;
}

nlohmann::json CDevFour::BlockJson(std::span<const uint8_t> b) const {
  using nlohmann::json;
  const MsModel& ms = gVar.Ms;
  const uint32_t sensor = SensorIdOfCode(b[1] & 0x3F);
  // When the block's sensor code maps to no sensor, the steps of the active sensor decode the DPI
  // codes.
  const SensorSteps* steps = FindSensorSteps(sensor != 0 ? sensor : ActiveSensor());
  const uint8_t enabled = b[blockFour::kLevels] & 0x0F;
  json dpi = json::array(), codes = json::array(), colours = json::array();
  for (size_t i = 0; i < kFourDpiLevels; ++i) {
    const uint16_t code =
        static_cast<uint16_t>(b[blockFour::kXLow + i] | b[blockFour::kXHigh + i] << 8);
    codes.push_back(code);
    // Levels at or beyond the enabled count, and codes with no DPI value, are shown as null.
    const auto value = i < enabled ? DpiOfHardwareCode(steps, code) : std::nullopt;
    dpi.push_back(value ? json(*value) : json(nullptr));
    const COLORREF c = GetColour(b, blockFour::kDpiColour + 3 * i, ms.byDPIRGBIndex);
    const uint8_t rgb[3] = {RedOf(c), GreenOf(c), BlueOf(c)};
    colours.push_back(ToHex(rgb));
  }
  static constexpr uint32_t kRates[] = {0, 125, 250, 500, 1000};
  // Rate codes 1-4 map through kRates; for example code 3 shows 500, and any other code shows
  // null.
  const uint8_t rate = b[blockFour::kRateFlags] & 0x0F;
  return {{"sensorCode", b[1] & 0x3F},
          {"sensor", sensor},
          {"rateCode", rate},
          {"rate", rate >= 1 && rate <= 4 ? json(kRates[rate]) : json(nullptr)},
          {"xySeparate", (b[blockFour::kRateFlags] & 0x80) != 0},
          {"dpiLevels", {{"enabled", enabled}, {"current", b[blockFour::kLevels] >> 4}}},
          {"dpi", dpi},
          {"dpiX", codes},
          {"dpiColours", colours},
          {"effect", b[blockFour::kEffect]},
          {"indicator", {{"mode", b[blockFour::kIndicator]}, {"param", b[blockFour::kIndicator + 1]}}},
          {"raw", ToHex(b.first(kFourBlockLen))}};
}

}  // namespace varnel
