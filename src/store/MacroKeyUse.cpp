/*
 * Finds keys of a profile that are bound to a given macro and turns a hit into a message that
 * refuses a delete. MacroDeleteVeto calls ProfileUsesMacro once per ID and stops at the first ID
 * in use.
 */
#include "store/MacroKeyUse.h"

#include <algorithm>

#include "config/KeyNames.h"

namespace varnel {

bool ProfileUsesMacro(const ProfileRecord& rec, MacroKind kind, uint32_t id) {
  // A key matches only when both its function type and its dwMacroID equal the requested ones.
  const uint8_t type = kind == MacroKind::Macro ? kFuncTypeMacro : kFuncTypeRecoil;
  const auto calls = [type, id](const KeyItem& key) {
    return key.Type() == type && key.dwMacroID == id;
  };
  // Every mode and every layer of rec.Ms.Pro8948 is searched, not only the current ones, and then
  // rec.Kb.Keys.
  for (const ModeRec& mode : rec.Ms.Pro8948.Mode)
    for (const auto& layer : mode.Keys)
      if (std::any_of(layer.begin(), layer.end(), calls)) return true;
  return std::any_of(rec.Kb.Keys.begin(), rec.Kb.Keys.end(), calls);
}

std::optional<std::string> MacroDeleteVeto(const ProfileRecord* current, MacroKind kind,
                                           std::span<const uint32_t> ids) {
  if (current == nullptr) return std::nullopt;
  for (const uint32_t id : ids) {
    if (!ProfileUsesMacro(*current, kind, id)) continue;
    std::string text = KeyText("tc_macro_msg18");
    // English fallback for when KeyText gives no text for the key.
    if (text.empty()) text = "This macro is used by a key of the current profile.";
    return text;
  }
  return std::nullopt;
}

}  // namespace varnel
