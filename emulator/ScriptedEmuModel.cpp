// The generic model ("scripted"): canned get-feature answers per interface and report id, and a
// record of the last report set and written. State:
//   { "echo": false,
//     "answers":   { "<label>": { "<report id>": "<hex of the whole report, id first>" } },
//     "lastSet":   { "<label>": { "<report id>": "<hex>" } },
//     "lastWrite": { "<label>": "<hex>" } }
// <label> is the interface part of the path: "1", or "1#2" for the second collection of a node
// with several. A get-feature answers, in this order: with "echo" the last report set with that
// id, the canned answer, or zeros after the id. Answers longer than the buffer are cut, shorter
// ones are padded with zeros.
#include <map>

#include "emulator/EmuModel.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

using Reports = std::map<std::string, std::map<uint8_t, std::vector<uint8_t>>>;

// Keeps canned get-feature answers, plus the last report each interface received, keyed by
// interface label and, for feature reports, by report id.
class ScriptedEmuModel final : public EmuModel {
 public:
  // Attach always succeeds and records every interface label, in device order. RestoreState
  // accepts only these labels.
  std::string Attach(EmuDeviceContext& device) override {
    for (const EmuInterface& i : device.Interfaces()) m_labels.push_back(i.label);
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    // The whole report is stored, id byte included, so a later echo can be checked against its id
    // and dumped as written. A second set with the same id replaces the first.
    m_lastSet[iface.label][report[0]].assign(report.begin(), report.end());
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    const std::vector<uint8_t>* answer = nullptr;
    // With echo on, a report set earlier with this id wins. If there is none, the canned answer is
    // tried next.
    if (m_echo) answer = Lookup(m_lastSet, iface.label, report[0]);
    if (!answer) answer = Lookup(m_answers, iface.label, report[0]);
    // The stored id byte is skipped because the buffer already holds the id at index 0. For
    // example, an answer 05 AA BB for id 5 puts AA BB after it. An answer of only the id byte, or
    // no answer, leaves the buffer as the caller passed it.
    if (answer && answer->size() > 1)
      FillReport(report, std::span<const uint8_t>(*answer).subspan(1));
    return HidStatus::Ok;
  }

  HidStatus Write(const EmuInterface& iface, std::span<const uint8_t> report) override {
    // Only the latest write per interface is kept, whatever its report id.
    m_lastWrite[iface.label].assign(report.begin(), report.end());
    return HidStatus::Ok;
  }

  json DumpState() const override {
    json lastWrite = json::object();
    for (const auto& [label, bytes] : m_lastWrite) lastWrite[label] = ToHex(bytes);
    // Ids are written as decimal keys, the form ReadReports parses, so a dump can be passed
    // straight back to RestoreState.
    return {{"echo", m_echo},
            {"answers", ReportsJson(m_answers)},
            {"lastSet", ReportsJson(m_lastSet)},
            {"lastWrite", std::move(lastWrite)}};
  }

  std::string RestoreState(const json& state) override {
    // Null resets to an empty model. The labels from Attach are kept.
    if (state.is_null()) {
      m_echo = false;
      m_answers.clear();
      m_lastSet.clear();
      m_lastWrite.clear();
      return {};
    }
    if (!state.is_object()) return "state must be a JSON object";
    // Everything is parsed into locals and assigned only after the loop. Any error therefore
    // leaves the current state untouched, and a key missing from the object clears that part
    // rather than keeping it.
    bool echo = false;
    Reports answers, lastSet;
    std::map<std::string, std::vector<uint8_t>> lastWrite;
    for (const auto& [key, value] : state.items()) {
      std::string error;
      if (key == "echo") {
        if (!value.is_boolean()) return "\"echo\" must be true or false";
        echo = value.get<bool>();
      } else if (key == "answers" || key == "lastSet") {
        error = ReadReports(value, key, key == "answers" ? answers : lastSet);
      } else if (key == "lastWrite") {
        if (!value.is_object()) return "\"lastWrite\" must be an object of interface labels";
        for (const auto& [label, hex] : value.items()) {
          if (!KnownLabel(label)) return "\"lastWrite\": no interface \"" + label + "\"";
          const auto bytes = hex.is_string() ? ParseHexBytes(hex.get<std::string>()) : std::nullopt;
          if (!bytes || bytes->empty()) return "\"lastWrite\": \"" + label + "\" must be hex";
          lastWrite[label] = *bytes;
        }
      } else {
        return "unknown key \"" + key + "\"";
      }
      if (!error.empty()) return error;
    }
    m_echo = echo;
    m_answers = std::move(answers);
    m_lastSet = std::move(lastSet);
    m_lastWrite = std::move(lastWrite);
    return {};
  }

 private:
  // The pointer refers into the map and is used at once, before anything can modify the map.
  static const std::vector<uint8_t>* Lookup(const Reports& r, const std::string& label, uint8_t id) {
    const auto l = r.find(label);
    if (l == r.end()) return nullptr;
    const auto i = l->second.find(id);
    return i == l->second.end() ? nullptr : &i->second;
  }

  static json ReportsJson(const Reports& r) {
    json out = json::object();
    for (const auto& [label, ids] : r)
      for (const auto& [id, bytes] : ids) out[label][std::to_string(id)] = ToHex(bytes);
    return out;
  }

  bool KnownLabel(const std::string& label) const {
    return std::find(m_labels.begin(), m_labels.end(), label) != m_labels.end();
  }

  std::string ReadReports(const json& value, const std::string& key, Reports& out) const {
    const std::string where = "\"" + key + "\"";
    if (!value.is_object()) return where + " must be an object of interface labels";
    for (const auto& [label, ids] : value.items()) {
      if (!KnownLabel(label)) return where + ": no interface \"" + label + "\"";
      if (!ids.is_object()) return where + ": \"" + label + "\" must be an object of report ids";
      for (const auto& [idText, hex] : ids.items()) {
        // The key must be decimal 0 to 255. For example, "300" fails the range check.
        const auto parsed = ParseUnsigned32(idText, NumberStyle::Decimal);
        if (!parsed || *parsed > 255)
          return where + ": \"" + label + "\": \"" + idText + "\" is not a report id (0 to 255)";
        const auto id = static_cast<uint8_t>(*parsed);
        const auto bytes = hex.is_string() ? ParseHexBytes(hex.get<std::string>()) : std::nullopt;
        const std::string at = where + ": \"" + label + "\": report " + idText;
        if (!bytes || bytes->empty()) return at + " must be hex of the whole report, id first";
        // The hex must begin with its own id. For example, under "5", "05 01" is accepted but "06
        // 01" is rejected.
        if ((*bytes)[0] != id) return at + " must start with its report id byte";
        out[label][id] = *bytes;
      }
    }
    return {};
  }

  // These labels are filled by Attach and are not part of the dumped or restored state.
  std::vector<std::string> m_labels;
  bool m_echo = false;
  Reports m_answers;
  Reports m_lastSet;
  std::map<std::string, std::vector<uint8_t>> m_lastWrite;
};

}  // namespace

// EmuModelList registers this factory under the family name "scripted".
std::unique_ptr<EmuModel> MakeScriptedEmuModel() { return std::make_unique<ScriptedEmuModel>(); }

}  // namespace varnel
