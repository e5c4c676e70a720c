/*
 * Builds the mouse button page's function menu as a tree of KeyMenuEntry values, and turns a
 * chosen entry's code into the pressed button's new KeyItem, a refusal, or a dialog request.
 * KeyMenuParamsFromConfig reads the global gVar, the sensor tables and g_defMsKEY into a
 * KeyMenuParams that BuildKeyMenu consumes. For a choice, KeyChoiceParamsFromConfig fills the
 * configuration fields, the caller adds the layer, button, pubgLayer and hasMacros, and
 * ChooseKeyMenuEntry decides. When it returns a KeyDialogRequest, the caller shows that dialog and
 * passes the request and its answer to CompleteKeyChoice to get the finished item.
 */
#include "config/KeyMenu.h"

#include <algorithm>

#include "config/AppConfig.h"
#include "config/KeyFuncName.h"
#include "config/KeyNames.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"

namespace varnel {

namespace {

// Appends entries to a vector it references but does not own, so the vector must outlive the
// builder; one builder fills the top level and others fill the DPI and media submenus.
class MenuBuilder {
 public:
  explicit MenuBuilder(std::vector<KeyMenuEntry>& entries) : m_entries(entries) {}
  // An entry with the function table's text.
  void Add(KeyFunc code) { m_entries.push_back({code, KeyFuncCodeText(code), {}}); }
  // An entry left out when its text is empty.
  void AddIfText(KeyFunc code) {
    std::string text = KeyFuncCodeText(code);
    if (!text.empty()) m_entries.push_back({code, std::move(text), {}});
  }

 private:
  // Entries go straight into the caller's vector, so BuildKeyMenu's direct menu.push_back calls
  // and the builder's Add calls land interleaved in call order.
  std::vector<KeyMenuEntry>& m_entries;
};

// Linear scan of every default key item; true if any item carries this function, false for an
// empty span.
bool InDefaultKeys(std::span<const KeyItem> keys, KeyFunc code) {
  return std::any_of(keys.begin(), keys.end(), [code](const KeyItem& k) { return k.dwFunc == code; });
}

}  // namespace

// The menu order is simply the order of the Add and push_back calls below, each gated by its own
// condition.
std::vector<KeyMenuEntry> BuildKeyMenu(const KeyMenuParams& p) {
  std::vector<KeyMenuEntry> menu;
  MenuBuilder top(menu);

  // These seven entries are always added, even when their text is empty, because Add does not
  // filter.
  for (KeyFunc code : {kFuncLeftClick, kFuncRightClick, kFuncMiddleClick, kFuncForward, kFuncBack,
                       kFuncWheelUp, kFuncWheelDown}) {
    top.Add(code);
  }
  top.AddIfText(kFuncTripleClick);

  // Only the low byte of msFw is compared: 0x0110 gives 0x10 = 16 and passes, 0x010F gives 15 and
  // fails. Both entries appear together, for profile mode 1 only.
  if (p.hasProfile && (p.msFw & 0xFF) > 15 && p.profileMode == 1 && p.showPubgMenu) {
    top.Add(kFuncPubgMenuGun);
    top.Add(kFuncPubgMenuOption);
  }

  top.AddIfText(kFuncFire);
  top.Add(kFuncComboKey);
  // Needs both a default key that uses this function and a non-empty text.
  if (InDefaultKeys(p.defMsKeys, kFuncLightOnOff)) top.AddIfText(kFuncLightOnOff);
  if (p.showReportSw && InDefaultKeys(p.defMsKeys, kFuncReportRateSwitch)) {
    top.Add(kFuncReportRateSwitch);
  }
  if (p.rgbSw && InDefaultKeys(p.defMsKeys, kFuncLightEffectSwitch)) {
    top.Add(kFuncLightEffectSwitch);
  }

  top.Add(kFuncMacro);
  if (p.customValue) top.AddIfText(kFuncCustomKey);
  top.Add(kFuncKeyOff);
  if (p.showKeySnip) top.Add(kFuncKeySnipe);

  // showEx holds one byte per mode; the shift picks this mode's byte, e.g. 0x10101 with mode 2
  // shifts by 16 to get 0x01, non-zero, so the ex entries show. The 0 … 3 bound keeps the shift
  // below 32 bits.
  if (p.hasProfile && p.profileMode >= 0 && p.profileMode < 4 &&
      ((p.showEx >> (8 * p.profileMode)) & 0xFF) != 0) {
    // At most six entries, kFuncExKey + 0 … 5 with texts tc_ex1 … tc_ex6; the loop stops at the
    // first empty text, so a missing text hides every later one too.
    for (uint32_t n = 0; n <= 5; ++n) {
      std::string text = KeyText("tc_ex" + std::to_string(n + 1));
      if (text.empty()) break;
      menu.push_back({kFuncExKey + n, std::move(text), {}});
    }
  }

  // The header is built first and filled through its own builder, then moved into the menu once
  // its submenu is complete.
  KeyMenuEntry dpi{kFuncDpiMenu, KeyFuncCodeText(kFuncDpiMenu), {}};
  MenuBuilder dpiMenu(dpi.submenu);
  for (KeyFunc code : {kFuncDpiUp, kFuncDpiDown, kFuncDpiCycle}) dpiMenu.Add(code);
  // Lock steps follow up, down and cycle in snipSteps order, labelled with the step's DPI: step 2
  // of the table {400, 800, 1600} shows "1600".
  if (p.snipMenuOn && !p.sensorStepDpi.empty()) {
    for (uint8_t step : p.snipSteps) {
      // Steps beyond the sensor's table have no DPI to show or set.
      if (step >= p.sensorStepDpi.size()) continue;
      dpi.submenu.push_back({DpiLockMenuCode(step), std::to_string(p.sensorStepDpi[step]), {}});
    }
  }
  menu.push_back(std::move(dpi));

  // Eight media entries are always present; the four application entries appear only when they
  // have text.
  KeyMenuEntry media{kFuncMediaMenu, KeyFuncCodeText(kFuncMediaMenu), {}};
  MenuBuilder mediaMenu(media.submenu);
  for (KeyFunc code : {kFuncMediaSelect, kFuncMediaPlayPause, kFuncMediaNext, kFuncMediaPrevious,
                       kFuncMediaStop, kFuncMediaMute, kFuncMediaVolumeUp,
                       kFuncMediaVolumeDown}) {
    mediaMenu.Add(code);
  }
  for (KeyFunc code :
       {kFuncAppMail, kFuncAppCalculator, kFuncAppMyComputer, kFuncAppBrowserHome}) {
    mediaMenu.AddIfText(code);
  }
  menu.push_back(std::move(media));

  // This last Add puts the DPI lock entry at the very end, after the media header.
  if (p.snipMenuOn) top.Add(kFuncDpiLock);
  return menu;
}

// Uses the sensor current in gVar at call time.
KeyMenuParams KeyMenuParamsFromConfig(bool hasProfile, int mode, std::vector<KeyItem>& defKeys) {
  return KeyMenuParamsFromConfig(hasProfile, mode, defKeys, gVar.dwCurSensor);
}

KeyMenuParams KeyMenuParamsFromConfig(bool hasProfile, int mode, std::vector<KeyItem>& defKeys,
                                      uint32_t sensor) {
  // Values are copied out of gVar now; later changes to gVar do not reach the returned params.
  const MsModel& ms = gVar.Ms;
  KeyMenuParams p;
  p.hasProfile = hasProfile;
  p.profileMode = mode;
  p.msFw = gVar.nMsFw;
  p.showPubgMenu = ms.nShowPUBGMenu != 0;
  p.showReportSw = ms.nShowReportSw != 0;
  p.rgbSw = ms.nRgbSW != 0;
  p.showKeySnip = ms.nShowKeySnip != 0;
  p.showEx = ms.dwShowEx;
  // bySnipMenu holds the on flag in byte 0, the step count in byte 1 and the steps from byte 2.
  // The count is clamped to what fits after the two header bytes, so a count of 9 in an 8-byte
  // array yields 6 steps.
  p.snipMenuOn = ms.bySnipMenu[0] != 0;
  const size_t snipCount = std::min<size_t>(ms.bySnipMenu[1], ms.bySnipMenu.size() - 2);
  p.snipSteps.assign(ms.bySnipMenu.begin() + 2, ms.bySnipMenu.begin() + 2 + snipCount);
  // An unknown sensor leaves sensorStepDpi empty, which hides the lock steps, and leaves
  // customValue unset, which hides the custom key entry.
  if (const SensorSteps* steps = FindSensorSteps(sensor)) {
    for (uint16_t dpi : steps->Dpis()) p.sensorStepDpi.push_back(dpi);
  }
  if (const SensorCfg* cfg = FindSensorCfg(sensor)) p.customValue = cfg->customValue;
  // defKeys is refilled with all default tables concatenated. p.defMsKeys is a span over it, so
  // defKeys must outlive p and must not grow while p is used, because reallocation would leave the
  // span dangling.
  defKeys.clear();
  for (const MsKeyTable& table : g_defMsKEY) defKeys.insert(defKeys.end(), table.begin(), table.end());
  p.defMsKeys = defKeys;
  return p;
}

// ---- Choosing an entry ---------------------------------------------------------------------

namespace {

// Serves as both the language key and the fallback text, since Refuse shows the key when it has no
// text.
constexpr const char* kWrongExKeyIndex = "Wrong Ex Key Index";
// Buttons of mode 2 that may hold a PUBG gun or recoil macro without a sensor: 7 keys less one.
constexpr int32_t kPubgButtonsWithoutSensor = 6;

// An item counts toward the gun limit when it holds a gun function or any recoil-type function.
bool IsPubgItem(const KeyItem& item) {
  return item.dwFunc == kFuncPubgGun || item.Type() == kFuncTypeRecoil;
}

// The pressed button's item with its function cleared.
KeyItem ClearedItem(const KeyChoiceParams& p) {
  // An out-of-range button starts from a default KeyItem. Fields not reset below carry over from
  // the pressed button.
  KeyItem item = p.button < p.layer.size() ? p.layer[p.button] : KeyItem{};
  item.dwFunc = 0;
  item.dwMacroID = 0;
  item.byModifier = item.byKey = item.byKey2 = item.byUserSet = 0;
  item.dwExtra = 0;
  item.clrGun = 0;
  return item;
}

KeyItem WithFunction(KeyItem item, KeyFunc code, uint32_t extra = 0) {
  item.dwFunc = code;
  item.dwExtra = extra;
  return item;
}

// A key without language text is shown as the key itself.
KeyChoiceRefusal Refuse(const char* textKey) {
  std::string text = KeyText(textKey);
  return {text.empty() ? textKey : std::move(text)};
}

KeyDialogRequest Ask(KeyDialog dialog, const KeyItem& item, bool combinations = false) {
  return {dialog, item, combinations};
}

}  // namespace

// The checks run by type first, then by specific code, so a macro-type or key-type code never
// reaches the code-specific branches below. Codes matching no branch become the function itself.
KeyChoice ChooseKeyMenuEntry(KeyFunc code, const KeyChoiceParams& p) {
  const KeyItem item = ClearedItem(p);
  const uint8_t type = KeyFuncType(code);
  if (type == kFuncTypeMacro) {
    if (!p.hasMacros) return Refuse("tc_msg9");
    return Ask(KeyDialog::MacroPicker, item);
  }
  if (type == kFuncTypeKey) return Ask(KeyDialog::KeyCapture, item, p.comboRec);
  if (KeyFuncData(code) == kDataFire) return Ask(KeyDialog::FireKey, item);
  // Menu lock codes become kFuncDpiLock with a 1-based step in the extra value: step 0 is stored
  // as 1.
  if (IsDpiLockMenuCode(code)) return WithFunction(item, kFuncDpiLock, DpiLockMenuStep(code) + 1);
  // Only one button per layer may hold the key snipe; choosing it again on the button that already
  // has it is allowed.
  if (code == kFuncKeySnipe) {
    for (size_t k = 0; k < p.layer.size(); ++k) {
      if (k != p.button && p.layer[k].dwFunc == kFuncKeySnipe)
        return Refuse("tc_keysnipe2");
    }
    return Ask(KeyDialog::SnipeColour, item);
  }
  if (code == kFuncCustomKey) return WithFunction(item, code, p.customValue.value_or(0));
  // The code's data is an index into exKey; an index of 6 or more, or a zero value, is refused.
  if (type == kFuncTypeExKey) {
    const uint32_t n = KeyFuncData(code);
    if (n >= p.exKey.size() || p.exKey[n] == 0) return Refuse(kWrongExKeyIndex);
    return WithFunction(item, code, p.exKey[n]);
  }
  // With sensorKeys 8 the limit is 7: a pubgLayer holding 8 such items refuses, and 7 allows. A
  // button already holding one may always pick again. Without a sensor the limit is 6.
  if (code == kFuncPubgMenuGun) {
    const bool holdsPubg = p.button < p.layer.size() && IsPubgItem(p.layer[p.button]);
    const auto pubg = std::count_if(p.pubgLayer.begin(), p.pubgLayer.end(), IsPubgItem);
    const int32_t most = p.sensorKeys ? *p.sensorKeys - 1 : kPubgButtonsWithoutSensor;
    if (!holdsPubg && pubg > most) return Refuse("tc_chiji20");
    return Ask(KeyDialog::Gun, item);
  }
  // The option entry stores a different code, kFuncPubgOption, than the menu code.
  if (code == kFuncPubgMenuOption) return WithFunction(item, kFuncPubgOption);
  return WithFunction(item, code);
}

// The answer's variant must match the request's dialog; any mismatch gives nullopt and leaves the
// item unchanged.
std::optional<KeyItem> CompleteKeyChoice(const KeyDialogRequest& request,
                                         const KeyDialogAnswer& answer) {
  KeyItem item = request.item;
  switch (request.dialog) {
    case KeyDialog::MacroPicker:
      if (const auto* a = std::get_if<MacroAnswer>(&answer)) {
        item.dwFunc = kFuncMacro;
        item.dwMacroID = a->macroId;
        return item;
      }
      break;
    case KeyDialog::KeyCapture:
      if (const auto* a = std::get_if<KeyCaptureAnswer>(&answer)) {
        item.dwFunc = kFuncKey;
        item.byModifier = a->modifiers;
        item.byKey = a->key;
        item.byKey2 = a->key2;
        // Marks the key bytes as set by the user.
        item.byUserSet = 1;
        return item;
      }
      break;
    case KeyDialog::FireKey:
      if (const auto* a = std::get_if<FireKeyAnswer>(&answer)) {
        // setting1 fills byte 0, setting2 byte 1 and target byte 2: 3, 5 and 0xF1 give 0xF10503.
        const uint32_t extra = a->setting1 | a->setting2 << 8 | uint32_t{a->target} << 16;
        return WithFunction(item, kFuncFire, extra);
      }
      break;
    case KeyDialog::SnipeColour:
      if (const auto* a = std::get_if<SnipeColourAnswer>(&answer)) {
        return WithFunction(item, kFuncKeySnipe, a->colour);
      }
      break;
    case KeyDialog::Gun:
      if (const auto* a = std::get_if<GunAnswer>(&answer)) {
        // A recoil macro takes precedence, and gunValue and colour are then ignored.
        if (a->recoilMacroId) {
          item.dwFunc = kFuncRecoilMacro;
          item.dwMacroID = *a->recoilMacroId;
          return item;
        }
        item = WithFunction(item, kFuncPubgGun, a->gunValue);
        item.clrGun = a->colour;
        return item;
      }
      break;
  }
  return std::nullopt;
}

// Without a sensor config, sensorKeys stays unset, so ChooseKeyMenuEntry falls back to its
// six-button gun limit.
KeyChoiceParams KeyChoiceParamsFromConfig(uint32_t sensor) {
  KeyChoiceParams p;
  p.comboRec = gVar.nComboRec != 0;
  // Copies as many entries as exKey holds, six.
  for (size_t i = 0; i < p.exKey.size(); ++i) p.exKey[i] = static_cast<uint32_t>(gVar.Ms.nExKey[i]);
  if (const SensorCfg* cfg = FindSensorCfg(sensor)) {
    p.customValue = cfg->customValue;
    p.sensorKeys = cfg->nKeyNum;
  }
  return p;
}

}  // namespace varnel
