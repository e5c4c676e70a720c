// The apply of the 816 keyboards: configuration block (written once as read, then filled), colour
// table, game-group lighting by pairs of groups, macro chunks and the byte-reversed key matrix.
#include <algorithm>
#include <array>
#include <string>

#include "config/AppConfig.h"
#include "config/DeviceModel.h"
#include "config/KbKeys.h"
#include "device/keyboard/816/Dev816.h"
#include "device/keyboard/816/Kb816Codec.h"
#include "device/keyboard/916rgb/Kb916RgbCodec.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/Log.h"
#include "platform/UiPort.h"
#include "store/ProfileDefaults.h"
#include "store/ProfileRecord.h"

namespace varnel {

namespace {

// The pauses of this family's apply.
constexpr uint32_t kAfterCfgReadMs = 20;
// Each pause is slept right after its matching transfer or progress post during the apply.
constexpr uint32_t kAfterCfgWriteMs = 10;
constexpr uint32_t kAfterRgbTabMs = 40;
constexpr uint32_t kAfterLedPairMs = 25;
constexpr uint32_t kAfterMacroChunkMs = 25;
constexpr uint32_t kAfterMatrixReadMs = 20;
constexpr uint32_t kAfterMatrixWriteMs = 10;
constexpr uint32_t kAfterProgressMs = 500;
constexpr uint32_t kAtEndMs = 20;

// Bits of ApplySetting's flags: keys, configuration block, all game-group LED pairs, and the
// current game group's pair only.
constexpr uint32_t kFlagKeys = 0x01;
constexpr uint32_t kFlagCfg = 0x02;
constexpr uint32_t kFlagLed = 0x04;
constexpr uint32_t kFlagLedCurrentGroup = 0x10;

// Logs the global part (the first kBlockAt bytes) and then the 64 bytes of the profile area from
// kBlockAt.
void DumpCfg(const kb816::CfgBlock& cfg, const char* global, const char* pro1) {
  LogHexDump(global, cfg.data(), kb816::kBlockAt, 32);
  LogHexDump(pro1, cfg.data() + kb816::kBlockAt, 64, 8);
}

void DumpMatrix(const char* title, const std::array<uint8_t, kb916::kMatrixLen>& bytes,
                size_t first, size_t count) {
  LogPrint("%s", title);
  // Matrix entries are 4 bytes each. The range is clipped at kMatrixValues, so a start past the
  // end logs only the title.
  const size_t end = std::min(first + count, kb916::kMatrixValues);
  if (first < end) LogHexGroups("", bytes.data() + 4 * first, 4 * (end - first), 32, 4);
}

}  // namespace

bool CDev816::ApplySetting(ProfileRecord& record, DeviceEventSink* window, uint32_t message,
                           uint32_t flags) {
  // A record with ID 0 is not applied: the reset flag is still cleared and false is returned.
  if (record.dwID == 0) {
    m_bReset = 0;
    return false;
  }
  const ProgressPoster post(window, message);
  if (post.Target() == nullptr) LogPrint("ApplySetting: hWnd=0");
  // Progress runs 20 at the start, 40 after the configuration block, and 100 at the end.
  post(20);

  const bool result = ApplySteps(record, flags, post);

  // Cleared whether or not the steps succeeded, so a reset affects only this one call.
  m_bReset = 0;
  // The final position and the long pause happen only when a window receives them; the short end
  // pause always runs.
  if (post.Target() != nullptr) {
    post(100);
    GetClock().SleepMs(kAfterProgressMs);
  }
  GetClock().SleepMs(kAtEndMs);
  return result;
}

bool CDev816::ApplySteps(ProfileRecord& record, uint32_t flags,
                         const std::function<void(int)>& post) {
  const KbModel& kb = gVar.Kb;
  // With GoWithNoDev a failed transfer is logged and the steps go on, instead of returning false.
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  CDrv816& drv = *m_driver;
  const auto err = [&] { return static_cast<unsigned>(drv.LastError()); };
  // Under the per-key effect (index nGaoshouIndex), colours go out as LED pairs and the RGB table
  // is not sent.
  const bool perKeyEffect = record.Kb.dwCurEffect == kb.nGaoshouIndex;
  const size_t effects = CountKbEffectNames();

  kb816::CfgBlock cfg{};
  if ((flags & kFlagCfg) != 0) {
    // If the read fails under GoWithNoDev, the block starts from zeros.
    if (!drv.GetProfile(cfg)) {
      LogPrint("GetProfile error, err=0x%x", err());
      if (!goNoDev) return false;
      cfg.fill(0);
    }
    if (LogLevel() != 0) DumpCfg(cfg, "Cfg(Load-Global):", "Cfg(Load-Pro1):");
    clock.SleepMs(kAfterCfgReadMs);

    // The block goes back once as read, without its effect bytes, before the filled one.
    for (const size_t b : kb816::kClearedBeforeWrite) cfg[b] = 0;
    // This write's result is not checked; the final write of the filled block is the one that can
    // fail the apply.
    drv.SetProfile(cfg);
    clock.SleepMs(kAfterCfgWriteMs);

    // A reset apply stores the model's default config byte; any other apply stores nOurCfg.
    cfg[kb816::kCfgProfileByte] = m_bReset != 0 ? kb.nDefCfg : kb.nOurCfg;
    kb816::FillProfileBlock(cfg, record.Kb, effects, kb);

    if (!perKeyEffect) {
      const std::vector<uint8_t> tab = kb816::RgbTabPayload(record.Kb, effects, kb);
      LogHexDump("rgbTab:", tab.data(), tab.size(), kb916::kRgbTabEffectLen);
      if (!drv.SetLedRgbTab(tab)) {
        LogPrint("SetProfile error, err=0x%x", err());
        if (!goNoDev) return false;
      }
      clock.SleepMs(kAfterRgbTabMs);
    }
    post(40);
  }

  // Pairs are written only under the per-key effect, and only when either LED flag is set.
  if ((flags & (kFlagLed | kFlagLedCurrentGroup)) != 0 && perKeyEffect) {
    if (!ApplyLedPairs(record, flags) && !goNoDev) return false;
  }

  if ((flags & kFlagKeys) != 0) {
    if (!ApplyKeys(record) && !goNoDev) return false;
  }

  // The filled block is written last, after the LED pairs and the keys.
  if ((flags & kFlagCfg) != 0) {
    if (LogLevel() != 0) DumpCfg(cfg, "Cfg(Save-Global):", "Cfg(Save-Pro1):");
    if (!drv.SetProfile(cfg)) {
      LogPrint("SetProfile error, err=0x%x", err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterCfgWriteMs);
  }
  return true;
}

bool CDev816::ApplyLedPairs(ProfileRecord& record, uint32_t flags) {
  const KbModel& kb = gVar.Kb;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  const size_t pairs = kb816::LedPairCount(kb);
  // With 0x10 alone only the pair of the current game group is written.
  const bool currentOnly = (flags & kFlagLed) == 0;
  // Game groups go two to a pair: group 5 is in pair 2.
  const size_t currentPair = record.Kb.wCurGameGroup / 2u;
  // An out-of-range current group is logged and counted as success, and nothing is written.
  if (currentOnly && currentPair >= pairs) {
    LogPrint("Current game group %d is not one of the model's %d groups",
             static_cast<int>(record.Kb.wCurGameGroup),
             static_cast<int>(kb916::ColourGroupCount(kb)));
    return true;
  }
  // ok remembers a failure that GoWithNoDev let the loop pass, so the result still shows it.
  bool ok = true;
  for (size_t pair = 0; pair < pairs; ++pair) {
    if (currentOnly && pair != currentPair) continue;
    const kb816::LedPair data = kb816::BuildLedPair(record.Kb, kb, g_defKEY, pair);
    const uint8_t sub = kb816::LedPairSub(kb, pair);
    if (LogLevel() != 0) {
      // Each pair holds two groups of kLedGroupLen bytes, logged one group at a time.
      for (size_t half = 0; half < 2; ++half) {
        LogPrint("ColorGroup[%d]: Addr=%x", static_cast<int>(2 * pair + half), sub);
        LogHexDump("", data.data() + half * kb816::kLedGroupLen, kb816::kLedGroupLen,
                   kb816::kLedPlaneLen);
      }
    }
    if (!m_driver->SetLedMatrix(sub, data)) {
      LogPrint("SetLedMatrix(0x%X), err=0x%x", sub, static_cast<unsigned>(m_driver->LastError()));
      ok = false;
      if (!goNoDev) return false;
    }
    GetClock().SleepMs(kAfterLedPairMs);
  }
  return ok;
}

bool CDev816::ApplyKeys(ProfileRecord& record) {
  const KbModel& kb = gVar.Kb;
  const bool goNoDev = gVar.nGoWithNoDev != 0;
  Clock& clock = GetClock();
  CDrv816& drv = *m_driver;
  const auto err = [&] { return static_cast<unsigned>(drv.LastError()); };

  const kb916::MatrixBuild build = kb916::FillMatrix(
      kb816::MatrixInput(record.Kb.Keys, g_defKEY, kb.nMaxFnNum, &TheMacroList()));
  // Macros the matrix could not take are counted and the user is warned, but the rest are still
  // written.
  if (build.macrosLeftOut > 0) {
    LogPrint("Macro number error!!!, nMacroNum=%d",
             static_cast<int>(build.macros.size() + build.macrosLeftOut));
    Ui().ShowMessage("Macro number error", "Error", UiIcon::Warning, UiOwner::Progress);
  }
  // Each image that lost steps is reported against its macro list entry.
  for (const kb916::KbMacroImage& image : build.macros)
    if (image.leftOut > 0)
      if (const auto m = TheMacroList().Get(image.macroId))
        ReportMacroCut(*m, false, image.leftOut, "keyboard");

  // Macro images, eight to a chunk.
  const size_t n = build.macros.size();
  // There are at most kMacroChunks chunks. With eight images to a chunk, 17 macros give chunks 0,
  // 1 and 2, and the last holds one image followed by zeros.
  for (size_t chunk = 0; chunk * kb916::kMacroImagesPerChunk < n && chunk < kb916::kMacroChunks;
       ++chunk) {
    std::array<uint8_t, kb916::kDataPayloadLen> payload{};
    for (size_t j = 0; j < kb916::kMacroImagesPerChunk; ++j) {
      const size_t i = chunk * kb916::kMacroImagesPerChunk + j;
      if (i >= n) break;
      std::copy(build.macros[i].bytes.begin(), build.macros[i].bytes.end(),
                payload.begin() + static_cast<std::ptrdiff_t>(j * kb916::kMacroImageLen));
    }
    // Chunk sub-commands are spaced 4 apart: chunk 2 uses kSubMacroChunk0 + 8.
    const auto sub = static_cast<uint8_t>(kb816::kSubMacroChunk0 + 4 * chunk);
    LogPrint("Macro(0x%X):", sub);
    LogHexDump("", payload.data(), payload.size(), kb916::kMacroImageLen);
    if (!drv.SetMacroData(sub, payload)) {
      LogPrint("SetMacroData(%x) error, err=0x%x", sub, err());
      if (!goNoDev) return false;
    }
    clock.SleepMs(kAfterMacroChunkMs);
  }

  if (LogLevel() != 0) {
    const auto built = kb916::MatrixBytes(build.matrix);
    // The dump shows the key entries, then two Fn regions of nMaxFnNum entries each.
    const size_t fn = kb.nMaxFnNum;
    DumpMatrix("Key Matrix----------------------------", built, 0, kb916::kMatrixKeys);
    DumpMatrix("Fn Matrix (Single key func)----------------------------", built,
               kb916::kMatrixKeys, fn);
    DumpMatrix("Fn Matrix (Fn Combo key func)----------------------------", built,
               kb916::kMatrixKeys + fn, fn);
  }

  // The keyboard's own entries stay where the new matrix has nothing (SyncKB).
  std::optional<kb916::KeyMatrix> keyboard;
  // If the SyncKB read fails, keyboard stays empty and the wire matrix is built from the new
  // entries alone.
  if (kb.bSyncKB != 0) {
    std::array<uint8_t, kb916::kMatrixLen> bytes{};
    if (drv.GetKeyMatrix(bytes)) {
      LogPrint("bSyncKB");
      keyboard = kb916::MatrixFromBytes(bytes);
      clock.SleepMs(kAfterMatrixReadMs);
    }
  }
  const auto wire = kb916::MatrixBytes(kb816::WireMatrix(build.matrix, keyboard));
  LogPrint("FwMatrix--------");
  LogHexGroups("", wire.data(), wire.size(), 24, 4);
  // The matrix write is the last step of the keys; its failure ends the apply unless GoWithNoDev
  // is set.
  if (!drv.SetKeyMatrix(wire)) {
    LogPrint("SetKeyMatrix error, err=0x%x", err());
    if (!goNoDev) return false;
  }
  clock.SleepMs(kAfterMatrixWriteMs);
  return true;
}

}  // namespace varnel
