// The apply of the RGB keyboard family: identification code (models that expect it written),
// configuration block, colour table, per-key lighting, macro chunks and key matrix.
#include <algorithm>
#include <array>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "device/keyboard/916rgb/Dev916Rgb.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

using namespace kb916;

namespace {

// Added to the model's nWaitTm after the colour table, per-key lighting, macro and matrix writes;
// configuration reads and writes wait only nWaitTm.
constexpr uint32_t kAfterWriteExtraMs = 20;  // after lighting, macro and matrix writes
constexpr uint32_t kAfterMatrixReadMs = 30;

// Logs count values starting at index first, eight per line, and prefixes each line with the index
// of its first value. For example first=128 and count=10 give "[128]" with eight values and
// "[136]" with two.
void LogMatrixRange(const KeyMatrix& m, size_t first, size_t count) {
  for (size_t i = 0; i < count; i += 8) {
    std::string line;
    for (size_t j = i; j < std::min(i + 8, count); ++j) {
      char cell[24];
      std::snprintf(cell, sizeof cell, "%08x ", m[first + j]);
      line += cell;
    }
    LogPrint("[%03d] %s", static_cast<int>(first + i), line.c_str());
  }
}

}  // namespace

// A record with dwID 0 returns false at once, without progress posts or waits, but still clears
// m_bReset so a pending reset does not carry into a later apply. Otherwise the result is that of
// ApplySteps.
bool CDev916RGB::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                              uint32_t flags) {
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const ProgressPoster post(window, message);
  DeviceEventSink* const target = post.Target();
  const int32_t wait = std::max(gVar.Kb.nWaitTm, 0);
  LogPrint(IsVariant() ? "CDev916SC::ApplySetting: hWnd=%x, nWaitTm=%d"
                       : "CDev916RGB::ApplySetting: hWnd=%x, nWaitTm=%d",
           target != nullptr ? 1u : 0u, wait);
  post(20);
  // While this is set, SendMusic and ReadEffect return 0. It is cleared once ApplySteps returns,
  // whatever the result.
  m_bBusy = true;
  GetClock().SleepMs(static_cast<uint32_t>(wait));

  const bool result = ApplySteps(record, flags, post);

  m_bBusy = false;
  m_bReset = 0;
  // With a window, progress 100 is posted and a 500 ms pause follows; without one, only 20 ms.
  if (target != nullptr) {
    post(100);
    GetClock().SleepMs(500);
  } else {
    GetClock().SleepMs(20);
  }
  return result;
}

// The order is: identification code, configuration read and checks, block fill and colour table
// (0x02), per-key lighting (0x04 or 0x10), macros and key matrix (0x01), and last the
// configuration write (0x02). A failed step returns false unless gVar.nGoWithNoDev is set, in
// which case it is logged and the apply goes on.
bool CDev916RGB::ApplySteps(ProfileRecord& record, uint32_t flags,
                            const std::function<void(int)>& post) {
  const KbModel& kb = gVar.Kb;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  const uint32_t wait = static_cast<uint32_t>(std::max(kb.nWaitTm, 0));
  const uint32_t waitAfterWrite = wait + kAfterWriteExtraMs;
  CDrv916RGB& drv = *m_driver;
  // Reads the driver's error at the moment of logging, so each log line shows the error of the
  // transfer that just failed.
  const auto err = [&] { return static_cast<unsigned>(drv.LastError()); };

  // Models that do not check the identification code have it written instead.
  if (kb.nOldPsd != 0 && HasKbPsd(kb.byPsd)) {
    LogHexDump("Send Psd:", kb.byPsd.data(), kKbPsdLen, kKbPsdLen);
    // A failed code write is only logged; the apply carries on.
    if (!drv.SetPassword(kb.byPsd)) LogPrint("SetPassword err=0x%x", err());
    clock.SleepMs(wait);
  }

  CfgBlock cfg{};
  if (!drv.GetProfile(ProfileSub(), cfg)) {
    LogPrint("GetProfile err=0x%x", err());
    if (!goNoDev) return false;
    // With nGoWithNoDev the apply goes on with an all-zero block, so the profile and wireless
    // checks below see 0.
    cfg.fill(0);
  }
  m_bWireless = cfg[kCfgWirelessByte] != 0;

  if (kb.nTipForDevCfg != 0) {
    LogPrint("Cfg[0]=%x, gVar.Kb.nOurCfg=%x", cfg[kCfgProfileByte], kb.nOurCfg);
    // The user is told, and the apply returns true before anything has been written.
    if (cfg[kCfgProfileByte] != kb.nOurCfg) {
      Ui().ShowMessage(LookupTextOr("tc_tipfordevcfg",
                                    "The keyboard is set to another on-board profile"),
                       "Info", UiIcon::Information, UiOwner::Progress);
      return true;
    }
  }
  // Also returns true with nothing written when the keyboard reports wireless and the model asks
  // for the hint.
  if (cfg[kCfgWirelessByte] != 0 && kb.nTipForWireless != 0) {
    LogPrint("Cfg[16]=%x", cfg[kCfgWirelessByte]);
    Ui().ShowMessage(LookupTextOr("tc_tipforwireless", "Please switch the keyboard to wired mode"),
                     "Info", UiIcon::Information, UiOwner::Progress);
    return true;
  }

  const size_t effects = CountKbEffectNames();
  // The per-key effect (nGaoshouIndex) is written as an LED matrix. It skips the colour table, and
  // only it runs the LED matrix step.
  const bool perKeyEffect = record.Kb.dwCurEffect == kb.nGaoshouIndex;
  // Only nOurCfg 1 selects the second profile's matrix and colours; every other value selects the
  // first.
  const size_t ourCfg = kb.nOurCfg == 1 ? 1 : 0;
  // The on-board profile the block says is in use, and the profile block that is filled (a
  // number the block has no place for fills the first).
  const uint8_t profileNumber = m_bReset != 0 ? kb.nDefCfg : kb.nOurCfg;
  // profileNumber, not profile, is what goes into the profile byte, so an out-of-range number is
  // still stored there as it is.
  size_t profile = profileNumber;
  if (profile >= kProfileBlockAt.size()) {
    LogPrint("Profile number %d out of range, block 1 filled", profileNumber);
    profile = 0;
  }

  // Only the in-memory block is filled here; it goes to the keyboard in the last step.
  if ((flags & 0x02) != 0) {
    LogHexDump("Cfg(Load-Global):", cfg.data(), 8, 8);
    LogHexDump("Cfg(Load-Pro1):", cfg.data() + kProfileBlockAt[0], kProfileBlockLen, 0);
    if (ourCfg == 1)
      LogHexDump("Cfg(Load-Pro2):", cfg.data() + kProfileBlockAt[1], kProfileBlockLen, 0);
    clock.SleepMs(wait);
    cfg[kCfgProfileByte] = profileNumber;
    FillProfileBlock(cfg, profile, CfgInput{&record.Kb, effects, m_nKbFw}, kb, g_defKEY);

    // The variant and the per-key effect leave the colour table alone.
    if (!IsVariant() && !perKeyEffect) {
      RgbTab tab{};
      // With nGoWithNoDev a failed read leaves the table zeroed, and the colours are placed over
      // the zeros.
      if (!drv.GetLedRgbTab(tab)) {
        LogPrint("GetLedRgbTab error");
        if (!goNoDev) return false;
      }
      LogHexDump("rgbTab(load):", tab.data(), tab.size(), kRgbTabEffectLen);
      clock.SleepMs(wait);
      PlaceEffectColours(tab, ourCfg, record.Kb, effects, kb);
      LogHexDump("rgbTab(save):", tab.data(), tab.size(), kRgbTabEffectLen);
      if (!drv.SetLedRgbTab(tab)) {
        LogPrint("SetLedRgbTab error");
        if (!goNoDev) return false;
      }
      clock.SleepMs(waitAfterWrite);
    }
    post(40);
  }

  if ((flags & (0x04 | 0x10)) != 0 && perKeyEffect) {
    const LedMatrix led = BuildLedMatrix(record.Kb, kb, g_defKEY, m_nKbFw);
    if (LogLevel() != 0) {
      const size_t groupLen = IsVariant() ? kLedPlaneLen : kLedGroupLen;
      // Stops at ColourGroupCount or at the end of led, whichever comes first, so the log never
      // reads past the matrix.
      for (size_t g = 0; g < ColourGroupCount(kb) && (g + 1) * groupLen <= led.size(); ++g) {
        const std::string prefix = "ColorGroup[" + std::to_string(g) + "]:";
        LogHexDump(prefix.c_str(), led.data() + g * groupLen, groupLen, kLedPlaneLen);
      }
    }
    // led must hold at least two payloads: Low carries bytes 0 to kDataPayloadLen-1 and High the
    // next kDataPayloadLen.
    for (const uint8_t sub : {kSubLedMatrixLow, kSubLedMatrixHigh}) {
      const size_t half = sub == kSubLedMatrixLow ? 0 : 1;
      if (!drv.SetLedMatrix(sub, std::span(led).subspan(half * kDataPayloadLen, kDataPayloadLen))) {
        LogPrint("SetLedMatrix(0x%X), err=0x%x", sub, err());
        if (!goNoDev) return false;
      }
      clock.SleepMs(waitAfterWrite);
    }
  }

  if ((flags & 0x01) != 0) {
    MatrixInput in;
    in.keys = record.Kb.Keys;
    in.defaults = g_defKEY;
    in.fnSlots = kb.nMaxFnNum;
    in.code = [this](const KeyItem& item) { return keyinfo_to_hardware_code(item); };
    in.macros = &TheMacroList();
    LogPrint("FillMatrix (nMatrixNum=%d, nMaxFnNum=%d, bSyncKB=%d) "
             "---------------------------------------",
             static_cast<int>(kMatrixKeys), static_cast<int>(kb.nMaxFnNum), kb.bSyncKB != 0 ? 1 : 0);
    // With bSyncKB the keyboard's current matrix is read and given to FillMatrix as in.current. A
    // failed read ends the apply unless nGoWithNoDev is set, in which case an all-zero matrix is
    // used.
    if (kb.bSyncKB != 0) {
      std::array<uint8_t, kMatrixLen> bytes{};
      if (drv.GetKeyMatrix(MatrixSub(ourCfg), bytes)) {
        in.current = MatrixFromBytes(bytes);
      } else if (!goNoDev) {
        Ui().ShowMessage("Read matrix err, bSyncKB=1", "", UiIcon::None, UiOwner::Progress);
        LogPrint("FillMatrix Err");
        return false;
      } else {
        in.current = KeyMatrix{};
      }
      if (LogLevel() != 0) {
        LogPrint("Matrix (Load)-------------------------");
        LogMatrixRange(*in.current, 0, kMatrixValues);
      }
      clock.SleepMs(kAfterMatrixReadMs);
    }
    const MatrixBuild build = FillMatrix(in);

    // The apply goes on after the warning; only the macros that fitted are written.
    if (build.macrosLeftOut > 0) {
      // More distinct macros than the keyboard has buffers: their keys stay silent.
      LogPrint("Macro number error!!!, nMacroNum=%d",
               static_cast<int>(build.macros.size() + build.macrosLeftOut));
      Ui().ShowMessage("Macro number error", "Error", UiIcon::Warning, UiOwner::Progress);
    }
    const size_t n = build.macros.size();
    if (n > 0)
      LogPrint("hwParam: nMacroBufferSize=%d, nMacroBufferNum=%d, nMaxAction=%d",
               hwParam.nMacroBufferSize, hwParam.nMacroBufferNum, hwParam.nMaxAction);
    // Each macro cut short is reported by its list entry, and only if the list still holds that
    // id.
    for (const KbMacroImage& image : build.macros)
      if (image.leftOut > 0)
        if (const auto m = TheMacroList().Get(image.macroId))
          ReportMacroCut(*m, false, image.leftOut, "keyboard");
    // Images are packed kMacroImagesPerChunk to a payload at j * kMacroImageLen. Chunks are sent
    // while images remain, up to kMacroChunks. For example, with k images per chunk and k + 2
    // images, two chunks are sent and the second holds two images followed by zeros.
    for (size_t chunk = 0; chunk * kMacroImagesPerChunk < n && chunk < kMacroChunks; ++chunk) {
      std::array<uint8_t, kDataPayloadLen> payload{};
      for (size_t j = 0; j < kMacroImagesPerChunk; ++j) {
        const size_t i = chunk * kMacroImagesPerChunk + j;
        if (i >= n) break;
        std::copy(build.macros[i].bytes.begin(), build.macros[i].bytes.end(),
                  payload.begin() + static_cast<std::ptrdiff_t>(j * kMacroImageLen));
      }
      // Chunk subs step by 4: chunk 0 uses kSubMacroChunk0, chunk 1 uses kSubMacroChunk0 + 4, and
      // so on.
      const uint8_t sub = static_cast<uint8_t>(kSubMacroChunk0 + 4 * chunk);
      LogPrint("Macro(0x%X):", sub);
      LogHexDump("", payload.data(), payload.size(), kMacroImageLen);
      if (!drv.SetMacroData(sub, payload)) {
        LogPrint("SetMacroData(%x) error, err=0x%x", sub, err());
        if (!goNoDev) return false;
      }
      clock.SleepMs(waitAfterWrite);
    }

    LogPrint("Matrix (Save)-------------------------");
    if (LogLevel() != 0) {
      const size_t fn = kb.nMaxFnNum;
      LogPrint("Key Matrix----------------------------");
      LogMatrixRange(build.matrix, 0, kMatrixKeys);
      LogPrint("Fn Matrix (Single key func)----------------------------");
      // The log has three ranges: keys, then nMaxFnNum single-key Fn slots, then as many Fn-combo
      // slots. Each range is clamped so none passes kMatrixValues.
      LogMatrixRange(build.matrix, kMatrixKeys, std::min(fn, kMatrixValues - kMatrixKeys));
      LogPrint("Fn Matrix (Fn Combo key func)----------------------------");
      if (kMatrixKeys + fn < kMatrixValues)
        LogMatrixRange(build.matrix, kMatrixKeys + fn,
                       std::min(fn, kMatrixValues - kMatrixKeys - fn));
    }
    // Written to the matrix sub chosen by ourCfg, even when m_bReset chose a different profile
    // block.
    if (!drv.SetKeyMatrix(MatrixSub(ourCfg), MatrixBytes(build.matrix))) {
      LogPrint("SetKeyMatrix error, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(waitAfterWrite);
  }

  // The block filled earlier is written last, after the colour table, lighting, macros and matrix.
  if ((flags & 0x02) != 0) {
    LogHexDump("Cfg(Save-Global):", cfg.data(), 64, 64);
    LogHexDump("Cfg(Save-Pro1):", cfg.data() + kProfileBlockAt[0], 64, 64);
    if (ourCfg == 1) LogHexDump("Cfg(Save-Pro2):", cfg.data() + kProfileBlockAt[1], 64, 64);
    if (!drv.SetProfile(ProfileSub(), cfg)) {
      LogPrint("SetProfile error, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(wait);
  }
  return true;
}

}  // namespace varnel
