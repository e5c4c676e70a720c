/*
 * Turns the words a user types for a setting into values and back: lowercase and quoted copies,
 * decimal numbers, six-digit hex colours, plus-joined key combinations and key-function names.
 * ParseKeyCombination splits the text on '+', folds modifier names into a bit mask and resolves at
 * most two other parts through the key-name vocabulary. Function names come from one fixed table,
 * read forwards by FunctionNames and backwards by FunctionNameOf. Application and media codes that
 * carry the same data share one name.
 */
#include "settings/SettingWords.h"

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <iterator>
#include <vector>

#include "config/KeyNames.h"
#include "platform/NumberText.h"
#include "platform/TextCodec.h"

namespace varnel {

namespace {

// FunctionNameOf returns the first entry that matches, so the order of rows decides which name a
// code gets. The two screen-brightness rows are built from the media type with MakeKeyFunc.
constexpr NamedFunction kFunctionNames[] = {
    {"click", kFuncLeftClick},
    {"right-click", kFuncRightClick},
    {"middle-click", kFuncMiddleClick},
    {"forward", kFuncForward},
    {"back", kFuncBack},
    {"wheel-up", kFuncWheelUp},
    {"wheel-down", kFuncWheelDown},
    {"triple-click", kFuncTripleClick},
    {"light-switch", kFuncLightOnOff},
    {"rate-switch", kFuncReportRateSwitch},
    {"effect-switch", kFuncLightEffectSwitch},
    {"disable", kFuncKeyOff},
    {"snipe", kFuncKeySnipe},
    {"custom-key", kFuncCustomKey},
    {"pubg-option", kFuncPubgMenuOption},
    {"dpi-up", kFuncDpiUp},
    {"dpi-down", kFuncDpiDown},
    {"dpi-cycle", kFuncDpiCycle},
    {"media-player", kFuncMediaSelect},
    {"play-pause", kFuncMediaPlayPause},
    {"next-track", kFuncMediaNext},
    {"previous-track", kFuncMediaPrevious},
    {"stop", kFuncMediaStop},
    {"mute", kFuncMediaMute},
    {"volume-up", kFuncMediaVolumeUp},
    {"volume-down", kFuncMediaVolumeDown},
    {"mail", kFuncAppMail},
    {"calculator", kFuncAppCalculator},
    {"my-computer", kFuncAppMyComputer},
    {"browser-home", kFuncAppBrowserHome},
    {"brightness-up", MakeKeyFunc(kFuncTypeMedia, kDataBrightnessUp)},
    {"brightness-down", MakeKeyFunc(kFuncTypeMedia, kDataBrightnessDown)},
    {"backlight-up", kFuncKbBrightnessUp},
    {"backlight-down", kFuncKbBrightnessDown},
};

const std::pair<const char*, uint8_t> kModifierNames[] = {
    {"ctrl", kModLCtrl},  {"shift", kModLShift},  {"alt", kModLAlt},  {"win", kModLWin},
    {"rctrl", kModRCtrl}, {"rshift", kModRShift}, {"ralt", kModRAlt}, {"rwin", kModRWin},
};

// Decides whether a code may fall back to the data-only name match in FunctionNameOf.
bool AppOrMedia(KeyFunc code) {
  return KeyFuncType(code) == kFuncTypeApp || KeyFuncType(code) == kFuncTypeMedia;
}

}  // namespace

std::string LowerWord(std::string_view text) {
  std::string s(text);
  std::transform(s.begin(), s.end(), s.begin(), [](unsigned char c) { return std::tolower(c); });
  return s;
}

std::string Quoted(std::string_view text) {
  std::string s(1, '"');
  s.append(text).push_back('"');
  return s;
}

std::optional<uint32_t> DecimalWord(std::string_view text) {
  return ParseUnsigned32(text, NumberStyle::Decimal);
}

std::optional<COLORREF> ParseRgbWord(std::string_view text) {
  // One leading '#' is dropped, then exactly six characters must parse as hex, so "#fff" and
  // "ff80001" give nullopt. For "ff8000" the number is 0xFF8000, which gives red 0xFF, green 0x80
  // and blue 0x00.
  if (!text.empty() && text[0] == '#') text.remove_prefix(1);
  const auto rgb = text.size() == 6 ? ParseUnsigned32(text, NumberStyle::Hex) : std::nullopt;
  if (!rgb) return std::nullopt;
  return MakeRgb(*rgb >> 16, (*rgb >> 8) & 0xFF, *rgb & 0xFF);
}

std::string RgbWord(COLORREF colour) {
  // Prints the low byte first, then the middle byte, then the high byte, each as two lowercase hex
  // digits. Eight chars hold the six digits and the terminator.
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", colour & 0xFF, (colour >> 8) & 0xFF,
                (colour >> 16) & 0xFF);
  return text;
}

std::string ParseKeyCombination(const std::string& text, KeyCaptureAnswer& key) {
  std::vector<std::string> parts;
  size_t pos = 0;
  // The loop runs while pos <= size, so a trailing '+' and an empty text each still yield one
  // empty part. When there is no further '+', find gives npos, min clamps it to the size, and pos
  // = size + 1 ends the loop. "Ctrl+Shift+A" splits into "Ctrl", "Shift" and "A".
  while (pos <= text.size()) {
    const size_t end = std::min(text.find('+', pos), text.size());
    parts.push_back(text.substr(pos, end - pos));
    pos = end + 1;
  }
  uint8_t modifiers = 0;
  std::vector<uint8_t> keys;
  for (const std::string& part : parts) {
    const auto mod = std::find_if(std::begin(kModifierNames), std::end(kModifierNames),
                                  [&](const auto& m) { return EqualsNoCase(part, m.first); });
    if (mod != std::end(kModifierNames)) {
      // Modifiers are ORed, so a repeated modifier such as "ctrl+ctrl" costs nothing.
      modifiers |= mod->second;
      continue;
    }
    const std::optional<uint8_t> vk = LookupKeyVocabulary(part);
    // A vocabulary hit of 0 is refused like a miss. key is never written on any error path.
    if (!vk || *vk == 0) return "unknown key name \"" + part + "\" in \"" + text + "\"";
    keys.push_back(*vk);
  }
  if (keys.size() > 2) return "at most two keys besides the modifiers: \"" + text + "\"";
  // A combination of modifiers alone is accepted and stored with key 0.
  if (keys.empty() && modifiers == 0) return "no key in \"" + text + "\"";
  key.modifiers = modifiers;
  key.key = keys.empty() ? 0 : keys[0];
  key.key2 = keys.size() > 1 ? keys[1] : 0;
  return {};
}

std::span<const NamedFunction> FunctionNames() { return kFunctionNames; }

std::optional<std::string_view> FunctionNameOf(KeyFunc code) {
  for (const NamedFunction& f : kFunctionNames) {
    if (f.code == code) return f.name;
  }
  // Second pass: only for application or media codes, it matches on the data part alone.
  if (!AppOrMedia(code)) return std::nullopt;
  for (const NamedFunction& f : kFunctionNames) {
    if (AppOrMedia(f.code) && KeyFuncData(f.code) == KeyFuncData(code)) return f.name;
  }
  return std::nullopt;
}

}  // namespace varnel
