/*
 * Loads the configuration through a Session and prints it as one indented JSON document: the
 * option keys, hardware limits, skin and language lists, folders, the sections of configured
 * device slots, the sensor step table, the default key tables and the messages raised while
 * loading. Most values are read straight from the globals gVar and hwParam. Each option key holds
 * a member pointer into gVar, and the OptToJson visitor turns whichever kind it holds into JSON.
 * CmdText loads the same way and prints a single language text.
 */
#include <nlohmann/json.hpp>

#include <ostream>

#include "Commands.h"
#include "ModelJson.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "config/SensorKeys.h"
#include "config/SensorTable.h"

namespace varnel::cli {

using nlohmann::json;

namespace {

// Colours are shown as three-element [r, g, b] arrays, both singly and inside colour lists.
json Colour(COLORREF c) { return json::array({RedOf(c), GreenOf(c), BlueOf(c)}); }

// std::visit calls the overload matching the alternative an OptKey holds; each reads the field
// through its member pointer from the global gVar, so the values are whatever the session load
// left there.
struct OptToJson {
  json operator()(int32_t GVar::*f) const { return gVar.*f; }
  json operator()(uint16_t GVar::*f) const { return gVar.*f; }
  json operator()(const TextField& t) const { return gVar.*(t.field); }
  json operator()(const ByteListField& b) const { return gVar.*(b.field); }
  json operator()(COLORREF GVar::*f) const { return Colour(gVar.*f); }
  json operator()(const ColourListField& l) const {
    json a = json::array();
    for (COLORREF c : gVar.*(l.field)) a.push_back(Colour(c));
    return a;
  }
  json operator()(Point GVar::*f) const {
    const Point& p = gVar.*f;
    return json::array({p.x, p.y});
  }
  json operator()(Rect GVar::*f) const {
    const Rect& r = gVar.*f;
    return json::array({r.left, r.top, r.right, r.bottom});
  }
};

// Only the first count entries are listed; a count of 0 or less gives [].
json NamedList(const std::array<NamedFolder, kMaxListEntries>& list, int32_t count) {
  json a = json::array();
  for (int32_t i = 0; i < count; ++i)
    a.push_back({{"name", list[static_cast<size_t>(i)].szName},
                 {"folder", list[static_cast<size_t>(i)].szFolder}});
  return a;
}

// [[dpi, code], …] of the current sensor's step table, null when it has none.
json StepsJson() {
  // Pairs dpis[i] with codes[i], so a table with dpis {400, 800} gives [[400, c0], [800, c1]].
  const SensorSteps* steps = FindSensorSteps(gVar.dwCurSensor);
  if (steps == nullptr) return nullptr;
  json a = json::array();
  const auto dpis = steps->Dpis();
  const auto codes = steps->Codes();
  for (size_t i = 0; i < dpis.size(); ++i) a.push_back(json::array({dpis[i], codes[i]}));
  return a;
}

// The keyboard table up to its first entry without a function.
json DefKeyJson() {
  json a = json::array();
  for (const KeyItem& k : g_defKEY) {
    // A zero dwFunc ends the table; entries after it are not shown.
    if (k.dwFunc == 0) break;
    a.push_back(KeyItemJson(k));
  }
  return a;
}

json DefMsKeyJson() {
  json a = json::array();
  for (const MsKeyTable& table : g_defMsKEY) a.push_back(KeyTableJson(table));
  return a;
}

}  // namespace

json MessagesJson(const std::vector<UiMessage>& messages) {
  json a = json::array();
  for (const UiMessage& m : messages) {
    json e = {{"caption", m.caption}, {"text", m.text}};
    // Only yes/no questions carry the answer that was given.
    if (m.kind == UiMessage::Kind::YesNo) e["answer"] = m.answer;
    a.push_back(std::move(e));
  }
  return a;
}

int CmdConfig(const GlobalOptions& g, std::ostream& out, std::ostream& err) {
  Session s(g);
  // Load gets err for its report; a failed load exits 1 before anything is printed to out.
  if (!s.Load(err)) return 1;

  json opt = json::object();
  // Key order in the output follows nlohmann::json's sorted object, not OptKeys; clrPickNum is set
  // after the loop and would replace an option of the same name.
  for (const OptKey& k : OptKeys()) opt[k.key] = std::visit(OptToJson{}, k.field);
  opt["clrPickNum"] = gVar.nPickNum;

  json j = {
      {"opt", std::move(opt)},
      {"hwParam",
       {{"nMinDelay", hwParam.nMinDelay},
        {"nMacroBufferSize", hwParam.nMacroBufferSize},
        {"nMacroBufferNum", hwParam.nMacroBufferNum},
        {"nMaxLoop", hwParam.nMaxLoop},
        {"nMaxDelay", hwParam.nMaxDelay},
        {"nMaxAction", hwParam.nMaxAction}}},
      {"skins", NamedList(gVar.Skins, gVar.nSkinsNum)},
      {"SkinsIndex", gVar.nSkinsIndex},
      {"langs", NamedList(gVar.Langs, gVar.nLangNum)},
      {"LangIndex", gVar.nLangIndex},
      {"title", gVar.pszTitle},
      {"appDir", gVar.appDir.string()},
      {"dataDir", gVar.dataDir.string()},
      {"skinDir", SkinDir().string()},
      {"langFile", s.startup().langFile.string()},
      {"combo", gVar.bCombo},
      {"viewKeyRows", gVar.ViewKeyRows()},
      // Device sections of the configured slots (null for a slot that is not configured).
      {"ms", gVar.nMsFw != 0 ? MsJson() : json(nullptr)},
      {"kb", gVar.nKbFw != 0 ? KbJson() : json(nullptr)},
      {"pad", gVar.nPadFw != 0 ? PadJson() : json(nullptr)},
      {"sensors", SensorsJson()},
      {"curSensor", gVar.dwCurSensor},
      {"steps", StepsJson()},
      {"defKEY", DefKeyJson()},
      {"defMsKEY", DefMsKeyJson()},
      {"messages", MessagesJson(s.ui().Messages())},
  };
  out << JsonText(j) << "\n";
  return 0;
}

int CmdText(const GlobalOptions& g, const std::string& key, std::ostream& out, std::ostream& err) {
  Session s(g);
  if (!s.Load(err)) return 1;
  const auto text = LookupText(key);
  // An unknown key is treated as bad usage and exits 2, while a failed load exits 1.
  if (!text) {
    err << "varnelctl: unknown text key: " << key << "\n";
    return 2;
  }
  out << *text << "\n";
  return 0;
}

}  // namespace varnel::cli
