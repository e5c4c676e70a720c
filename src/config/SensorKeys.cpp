/*
 * Turns sensor key lines and the keycfg.kyg image into mouse key tables. ParseSensorKeys builds
 * each K<i>_<mode> name, fetches its text through the reader and hands it to ParseSensorKey, which
 * fills one KeyItem according to the function type; FillGunItem completes gun items from the [MS]
 * values in SensorKeyContext. BuildDefMsKeys reads keycfg.kyg through ReadKeyCfg, lets
 * MakeDefMsKeys merge it with the sensor layout, and stores the result in the shared global
 * g_defMsKEY.
 */
#include "config/SensorKeys.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "config/AppConfig.h"
#include "config/ValueFormats.h"
#include "platform/FileUtil.h"
#include "platform/Paths.h"
#include "platform/UiPort.h"

namespace varnel {

MsKeyTables g_defMsKEY{};

namespace {

constexpr const char* kError = "Error";
constexpr const char* kWarning = "Warning";
constexpr int kDefaultGunRate = 25;

}  // namespace

// A zero gun value falls back to context.gunValue, indexed gun × 3 + variant, so gun 2, variant 1
// reads gunValue[7].
void FillGunItem(KeyItem& item, uint32_t extra, const SensorKeyContext& context) {
  uint32_t value = GunValueOf(extra);
  if (value == 0) {
    const uint32_t index = GunNumber(extra) * 3 + GunVariant(extra);
    // Gun numbers or variants beyond the configured 7 × 3 values have no default.
    if (index < context.gunValue.size()) value = context.gunValue[index];
  }
  uint32_t rate = GunRate(extra);
  // A shootSpeed of 1 or less, including its default of 1, gives the rate 25; a shootSpeed of 300
  // gives 300 & 0xFF = 44.
  if (rate == 0) {
    rate = context.shootSpeed > 1 ? static_cast<uint32_t>(context.shootSpeed) & 0xFF
                                  : kDefaultGunRate;
  }
  // The low 16 bits of extra are kept, the gun value goes from bit 16 and the rate from bit 24.
  item.dwExtra = (extra & 0xFFFF) | (value << 16) | (rate << 24);
  const uint32_t colour = GunColourIndex(extra);
  item.clrGun = colour < context.gunColor.size() ? context.gunColor[colour] : 0;
}

std::optional<SensorKey> ParseSensorKey(std::string_view text, const SensorKeyContext& context) {
  // The comma count is checked first; the size check then rejects lines such as "1,2,,4", where
  // ParseNumberList stops at the empty token.
  if (std::count(text.begin(), text.end(), ',') != 3) return std::nullopt;
  const std::vector<int32_t> v = ParseNumberList(text, 16, 4);
  if (v.size() != 4) return std::nullopt;
  const auto type = static_cast<uint32_t>(v[0]) & 0xFF;
  const auto code = static_cast<uint32_t>(v[1]);
  const auto extra = static_cast<uint32_t>(v[2]);

  SensorKey key;
  KeyItem& item = key.item;
  // This generic function stays only for types the switch does not rewrite; key, macro and recoil
  // lines replace it.
  item.dwFunc = MakeKeyFunc(type, code & 0xFF);
  item.dwMatrixInx = static_cast<uint32_t>(v[3]) & 0xFF;
  const uint32_t data = code & 0xFF;

  switch (type) {
    case kFuncTypeKey:
      // The low byte of code is the first key, the next byte the second key, and the low nibble of
      // extra the modifier.
      item.byKey = static_cast<uint8_t>(code & 0xFF);
      item.byKey2 = static_cast<uint8_t>((code >> 8) & 0xFF);
      item.dwFunc = kFuncComboKey;
      item.byModifier = static_cast<uint8_t>(extra & 0x0F);
      break;
    case kFuncTypeMacro:
    case kFuncTypeRecoil:
      item.dwFunc = MakeKeyFunc(type, 0);
      item.dwMacroID = extra;
      break;
    case kFuncTypeSpecial:
      if (data == kDataFire || data == kDataDpiLock || data == kDataKeySnipe) {
        item.dwExtra = extra;
      } else if (data == kDataCustomKey) {
        item.dwExtra = extra;
        // Kept apart so that ParseSensorKeys can report the custom value to its caller.
        key.customValue = extra;
      } else if (data == kDataPubgGun) {
        FillGunItem(item, extra, context);
      }
      break;
    case kFuncTypeHw:
      // An index above 3 is reported, but the extra value is still stored.
      if (data > 3) Ui().ShowMessage("Wrong FUN_HW Index", kError);
      item.dwExtra = extra;
      break;
    case kFuncTypeExKey:
      // Only the six configured values can be read; data 5 is read but still reported.
      if (data < context.exKey.size()) {
        item.dwExtra = context.exKey[data];
        if (item.dwExtra == 0) Ui().ShowMessage("UnSet ExKey Value", kError);
      }
      if (data > 4) Ui().ShowMessage("Wrong ExKey Index", kError);
      break;
    default:
      break;
  }
  return key;
}

SensorKeysResult ParseSensorKeys(const SectionKeyReader& read, int mode, MsKeyTable& table,
                                 const SensorKeyContext& context) {
  SensorKeysResult result;
  // Slot i reads "K<i+1>_<mode>", so slot 0 in mode 2 reads "K1_2"; lines that are missing or
  // rejected leave the slot untouched.
  for (size_t i = 0; i < table.size(); ++i) {
    char name[32];
    std::snprintf(name, sizeof name, "K%zu_%d", i + 1, mode);
    const std::optional<std::string> value = read(name);
    if (!value) continue;
    std::optional<SensorKey> key = ParseSensorKey(*value, context);
    if (!key) continue;
    table[i] = key->item;
    // When several lines set a custom value, the later one wins.
    if (key->customValue) result.customValue = key->customValue;
    ++result.count;
  }
  return result;
}

std::unique_ptr<KeyCfgFile> ReadKeyCfg(const std::filesystem::path& path) {
  auto file = std::make_unique<KeyCfgFile>();
  // Reads the first kKeyCfgFileSize bytes straight into the trivially copyable struct; a failed
  // read or a wrong magic gives nullptr, and callers then fall back to the sensor's tables.
  const ReadResult r = ReadFileStart(
      path, std::span<uint8_t>(reinterpret_cast<uint8_t*>(file.get()), kKeyCfgFileSize));
  if (!r.ok()) return nullptr;
  if (file->dwMagic != kKeyCfgMagic) return nullptr;
  return file;
}

MsKeyTables MakeDefMsKeys(const KeyCfgFile* keyCfg, const SensorKeyLayout* sensor,
                          int32_t viewKeyNum) {
  const SensorKeyLayout defaults;
  const SensorKeyLayout& layout = sensor != nullptr ? *sensor : defaults;
  MsKeyTables tables{};
  if (keyCfg != nullptr) {
    tables = keyCfg->msKeys;
  } else if (layout.tables != nullptr) {
    tables = *layout.tables;
  }

  // Rows step by keyH + 24, so the defaults (keyY 10, keyH 6) put row k at y = 10 + 30k with
  // rectangle (45, y, 250, y + 24); keys past the row count repeat earlier rectangles, so with
  // viewKeyNum 7, key 7 copies key 0.
  const size_t rows = viewKeyNum < 1 ? kMsKeyCount : static_cast<size_t>(viewKeyNum);
  std::array<Rect, kMsKeyCount> rects{};
  for (size_t k = 0; k < kMsKeyCount; ++k) {
    if (k < rows) {
      const int32_t y = layout.keyY + static_cast<int32_t>(k) * (layout.keyH + 24);
      rects[k] = Rect{45, y, 250, y + 24};
    } else {
      rects[k] = rects[k - rows];
    }
  }

  for (size_t m = 0; m < kMsModeCount; ++m) {
    for (size_t k = 0; k < kMsKeyCount; ++k) {
      tables[m][k].rc = rects[k];
      // The sensor's matrix indexes override those from keycfg.
      if (layout.tables != nullptr) tables[m][k].dwMatrixInx = (*layout.tables)[m][k].dwMatrixInx;
    }
  }
  return tables;
}

void BuildDefMsKeys(const SensorKeyLayout* sensor, int32_t viewKeyNum,
                    const std::filesystem::path& dataDir) {
  // Without a data folder there is no user configuration to read.
  std::unique_ptr<KeyCfgFile> keyCfg;
  if (!dataDir.empty()) keyCfg = ReadKeyCfg(ResolvePath(dataDir, kKeyCfgFileName));
  g_defMsKEY = MakeDefMsKeys(keyCfg.get(), sensor, viewKeyNum);
  // The check compares only the first two mode tables and warns once for each key that differs.
  if (sensor == nullptr || sensor->tables == nullptr) return;
  for (size_t k = 0; k < kMsKeyCount; ++k) {
    if (g_defMsKEY[0][k].dwMatrixInx != g_defMsKEY[1][k].dwMatrixInx) {
      Ui().ShowMessage("Matrix index repeat", kWarning);
    }
  }
}

void BuildDefMsKeys(const SensorKeyLayout* sensor) {
  BuildDefMsKeys(sensor, gVar.nViewKeyNum, gVar.dataDir);
}

}  // namespace varnel
