// The firmware of the mouse families (24G, 8948, Four), each family with its own report lengths,
// block length and factory block (MouseEmuFamily). The wireless family ("24G"): one device on its
// cable or one receiver, each with a command interface (feature report 5, 8 bytes), a data
// interface (feature report 8, 520 bytes) and an optional notification interface (input report 7,
// 8 bytes), all on usage page 0xFF00, usage 1. The mode families (8948, Four): the same on the
// cable only, with a 6-byte command report, data report 4 (8948) or 6 (Four).
//
// Command set-feature {5, code, a1, a2, a3, a4, 0, 0}; the get-feature that follows answers
// {5, answer bytes}:
//   0x01 identification: {0x01, psd0..psd3}
//   0x02 current profile (mode) a1 (1-3): {0x02, a1}; a1 0 only asks: {0x02, current}
//   0x11/0x21/0x31 select profile 1/2/3, 0x51/0x52 select lift-off answer 1/2 for the next data
//        get-feature (the data channel answers the last selection until the next command)
//   0x80 online: {0x80, 1, 1} when the mouse is on (always on the cable), {0x80, 0, 0} when off
//   0x90 power: {0x90, 0x10 cable / 0x11 battery, level, raw low, raw high}
//   0x1A debounce a1: stored
//   0x1B lift-off a1: stored, and byte 1 of the connection's lift-off answer (0x51 on the cable,
//        0x52 on the receiver) becomes a1: the hardware lift-off codes carry level + 1 in their
//        high nibble, as the answer does
// Data set-feature, record at report byte 1:
//   {0x11/0x21/0x31, 0, type, 0 x4, block}: stored into profile 1/2/3 (the other bytes of the
//        500-byte answer stay as they were); type and length by family: 24G 0x92 or 0x9F with
//        148 bytes, 8948 0x7B with 140, Four 0x9F with 158
//   {0x12/0x22/0x32, 0, 0x50, 0 x4, 80-byte key matrix, 0xA5}: stored as written
//   {0x30, 0x02, 0, 0 x4, buffer id, 510-byte macro image}: stored as written
// The firmware checks the fixed bytes of a block and a matrix: a block whose byte 0 is not 0x64
// or (24G) byte 144 not 0xA5, or whose record leaves report byte 519 non-zero, and a matrix without its
// 0xA5 after the 80 bytes are refused, and nothing is stored. A refused record is stalled, which
// the host sees as a failed transfer (EPIPE, an I/O error).
// Data get-feature: {8, selector, 0 x6, then the selected 500-byte profile or 10-byte answer}.
//
// Events (EmuBus::Trigger, `varnelctl emu notify`): "dpi N" (the on-device DPI button: level N
// of the current profile becomes current), "rate N" (report-rate code 1-4), "connection cable"
// and "connection wireless" (the mouse changed its connection). Each queues the notification
// {7, 0x10 cable / 0x11 wireless, rate code, current DPI level, 0, 0, 0, 0}.
// The mode families have "dpi N" (N counts the enabled levels of the current mode) and "mode N"
// (the mode button: profile N becomes current), each queueing {7, mode, DPI position, 0 x5}.
//
// State (hex strings are bytes; shorter profile, matrix and macro texts are padded with zeros):
//   { "psd": "00000000", "link": "cable" | "receiver", "online": true, "curProfile": 1,
//     "power": { "source": "cable" | "battery" | "<code>", "level": 100, "raw": 4100 },
//     "profiles": ["<500 bytes>", "<500>", "<500>"], "lod": ["<10 bytes>", "<10>"],
//     "lod2": null | n, "debounce": null | n,
//     "matrices": { "<1-3>": "<80 bytes>" }, "macros": { "<buffer id>": "<510 bytes>" } }
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "emulator/mouse/MouseEmuModel.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

constexpr uint8_t kCmdId = 5;
constexpr uint16_t kDataLen = 520;
constexpr uint8_t kNotifyId = 7;
constexpr uint16_t kNotifyLen = 8;
constexpr size_t kPayloadOffset = 8;  // report byte of record byte 7
constexpr size_t kAnswerLen = 500;
constexpr size_t kLodLen = 10;
constexpr size_t kMatrixLen = 80;
constexpr size_t kMacroLen = 510;
// Fixed bytes the firmware checks: block bytes 0 and 144, the byte after the matrix, the last
// byte of a data report.
constexpr size_t kBlockHeader = 0;
constexpr uint8_t kBlockHeaderValue = 0x64;
constexpr size_t kBlockMarker = 144;
constexpr uint8_t kMarkerValue = 0xA5;
constexpr size_t kLastDataByte = kDataLen - 1;
constexpr int kProfiles = 3;
constexpr int kLods = 2;

using Lod = std::array<uint8_t, kLodLen>;

Lod DefaultLod() {
  Lod l{};
  l[1] = 0x20;  // level 1 (0-based)
  return l;
}

// The key of a numbered entry ("1" … "max").
std::optional<int> NumberKey(const std::string& key, int max) {
  return IntField(json(key), 1, max);
}

struct State {
  std::array<uint8_t, 4> psd{};
  bool receiver = false;
  bool online = true;
  int curProfile = 1;
  uint8_t powerCode = 0x10;  // 0x10 cable, 0x11 battery; anything else as given
  int powerLevel = 100;
  int powerRaw = 4100;
  std::array<Answer, kProfiles> profiles{};
  std::array<Lod, kLods> lod{DefaultLod(), DefaultLod()};
  std::optional<int> lod2;
  std::optional<int> debounce;
  std::map<int, std::vector<uint8_t>> matrices;
  std::map<int, std::vector<uint8_t>> macros;
};

std::string ParseState(const json& j, State& s, const MouseEmuFamily& family) {
  s.profiles.fill(family.factoryBlock());
  s.receiver = false;
  if (j.is_null()) return {};
  if (!j.is_object()) return "state must be a JSON object";
  bool curGiven = false;
  for (const auto& [key, value] : j.items()) {
    if (key == "psd") {
      const auto b = HexField(value, 4, true);
      if (!b) return "\"psd\" must be the 4-byte identification code in hex";
      std::copy(b->begin(), b->end(), s.psd.begin());
    } else if (key == "link") {
      if (value != "cable" && (value != "receiver" || !family.receiver))
        return family.receiver ? "\"link\" must be \"cable\" or \"receiver\"" : "\"link\" must be \"cable\"";
      s.receiver = value == "receiver";
    } else if (key == "online") {
      if (!value.is_boolean()) return "\"online\" must be true or false";
      s.online = value.get<bool>();
    } else if (key == "curProfile") {
      const auto v = IntField(value, 1, kProfiles);
      if (!v) return "\"curProfile\" must be 1, 2 or 3";
      s.curProfile = *v;
      curGiven = true;
    } else if (key == "power") {
      if (!value.is_object()) return "\"power\" must be an object";
      for (const auto& [pk, pv] : value.items()) {
        if (pk == "source") {
          if (pv == "cable") {
            s.powerCode = 0x10;
          } else if (pv == "battery") {
            s.powerCode = 0x11;
          } else if (const auto c = IntField(pv, 0, 255)) {
            s.powerCode = static_cast<uint8_t>(*c);
          } else {
            return "\"power.source\" must be \"cable\", \"battery\" or a byte";
          }
        } else if (pk == "level") {
          const auto v = IntField(pv, 0, 255);
          if (!v) return "\"power.level\" must be 0-255";
          s.powerLevel = *v;
        } else if (pk == "raw") {
          const auto v = IntField(pv, 0, 0xFFFF);
          if (!v) return "\"power.raw\" must be 0-65535";
          s.powerRaw = *v;
        } else {
          return "unknown key \"power." + pk + "\"";
        }
      }
    } else if (key == "profiles" || key == "lod") {
      const bool profiles = key == "profiles";
      const size_t count = profiles ? kProfiles : kLods;
      if (!value.is_array() || value.size() > count)
        return "\"" + key + "\" must be a list of at most " + std::to_string(count) + " hex blocks";
      for (size_t i = 0; i < value.size(); ++i) {
        const auto b = HexField(value[i], profiles ? kAnswerLen : kLodLen);
        if (!b)
          return "\"" + key + "\"[" + std::to_string(i) + "] must be at most " +
                 std::to_string(profiles ? kAnswerLen : kLodLen) + " bytes in hex";
        if (profiles) {
          std::copy(b->begin(), b->end(), s.profiles[i].begin());
        } else {
          std::copy(b->begin(), b->end(), s.lod[i].begin());
        }
      }
    } else if (key == "lod2" || key == "debounce") {
      std::optional<int>& target = key == "lod2" ? s.lod2 : s.debounce;
      if (value.is_null()) {
        target.reset();
      } else if (const auto v = IntField(value, 0, 255)) {
        target = *v;
      } else {
        return "\"" + key + "\" must be null or a byte";
      }
    } else if (key == "matrices" || key == "macros") {
      const bool matrices = key == "matrices";
      if (!value.is_object()) return "\"" + key + "\" must be an object";
      auto& target = matrices ? s.matrices : s.macros;
      for (const auto& [k, v] : value.items()) {
        const auto n = NumberKey(k, matrices ? kProfiles : 255);
        const auto b = HexField(v, matrices ? kMatrixLen : kMacroLen);
        if (!n || !b) return "\"" + key + "\": bad entry \"" + k + "\"";
        target[*n] = *b;
      }
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  if (!curGiven) s.curProfile = s.receiver ? 2 : 1;
  return {};
}

class MouseEmuModel final : public EmuModel {
 public:
  explicit MouseEmuModel(const MouseEmuFamily& family) : m_family(family) { m_s.profiles.fill(family.factoryBlock()); }

  std::string Attach(EmuDeviceContext& device) override {
    m_device = &device;
    for (const EmuInterface& i : device.Interfaces()) {
      if (i.info.usagePage != 0xFF00 || i.info.usage != 1) continue;
      if (i.info.featureLen == m_family.cmdLen) {
        if (!m_cmd) m_cmd = &i;
      } else if (i.info.featureLen == kDataLen) {
        if (!m_data) m_data = &i;
      } else if (i.info.inputLen == kNotifyLen) {
        if (!m_notify) m_notify = &i;
      }
    }
    if (!m_cmd || !m_data)
      return std::string("family ") + m_family.name +
             " needs vendor interfaces (usage page 0xff00, usage 1) with feature length " +
             std::to_string(m_family.cmdLen) + " (command) and 520 (data)";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface == m_cmd) return Command(report);
    if (&iface == m_data) return Data(report);
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (&iface == m_cmd) {
      if (report[0] != kCmdId) return HidStatus::IoError;
      FillReport(report, m_answer);
      return HidStatus::Ok;
    }
    if (&iface == m_data) {
      if (m_selector == 0) return HidStatus::Ok;  // nothing selected: zeros
      const uint8_t head[] = {m_selector};
      FillReport(report, head);
      const int n = m_selector >> 4;
      if ((m_selector & 0x0F) == 1 && n >= 1 && n <= kProfiles) {
        FillReport(report, m_s.profiles[static_cast<size_t>(n - 1)], kPayloadOffset);
      } else if (m_selector == 0x51 || m_selector == 0x52) {
        FillReport(report, m_s.lod[m_selector - 0x51u], kPayloadOffset);
      }
      return HidStatus::Ok;
    }
    return HidStatus::IoError;
  }

  json DumpState() const override {
    json profiles = json::array(), lod = json::array(), matrices = json::object(),
         macros = json::object();
    for (const Answer& a : m_s.profiles) profiles.push_back(TrimmedHex(a));
    for (const Lod& l : m_s.lod) lod.push_back(ToHex(l));
    for (const auto& [n, m] : m_s.matrices) matrices[std::to_string(n)] = ToHex(m);
    for (const auto& [n, m] : m_s.macros) macros[std::to_string(n)] = TrimmedHex(m);
    json source = m_s.powerCode == 0x10   ? json("cable")
                  : m_s.powerCode == 0x11 ? json("battery")
                                          : json("0x" + ToHex(std::span(&m_s.powerCode, 1)));
    return {{"psd", ToHex(m_s.psd)},
            {"link", m_s.receiver ? "receiver" : "cable"},
            {"online", m_s.online},
            {"curProfile", m_s.curProfile},
            {"power", {{"source", source}, {"level", m_s.powerLevel}, {"raw", m_s.powerRaw}}},
            {"profiles", profiles},
            {"lod", lod},
            {"lod2", m_s.lod2 ? json(*m_s.lod2) : json(nullptr)},
            {"debounce", m_s.debounce ? json(*m_s.debounce) : json(nullptr)},
            {"matrices", matrices},
            {"macros", macros}};
  }

  std::string RestoreState(const json& state) override {
    State s;
    std::string problem = ParseState(state, s, m_family);
    if (!problem.empty()) return problem;
    m_s = std::move(s);
    PowerOn();
    return {};
  }

  void PowerOn() override {
    m_answer.fill(0);
    m_selector = 0;
  }

  std::string Trigger(std::string_view event, const std::vector<std::string>& args) override {
    if (m_family.modeButton) return ModeTrigger(event, args);
    Answer& block = m_s.profiles[static_cast<size_t>(m_s.curProfile - 1)];
    if (event == "dpi") {
      const auto n = args.size() == 1 ? IntField(json(args[0]), 1, 15) : std::nullopt;
      const int enabled = block[3] & 0x0F;
      if (!n || *n > enabled)
        return "dpi needs a level 1-" + std::to_string(enabled) + " (the enabled levels)";
      block[3] = static_cast<uint8_t>(*n << 4 | enabled);
    } else if (event == "rate") {
      const auto n = args.size() == 1 ? IntField(json(args[0]), 1, 4) : std::nullopt;
      if (!n) return "rate needs a report-rate code 1-4";
      block[2] = static_cast<uint8_t>((block[2] & 0xF0) | *n);
    } else if (event == "connection") {
      if (args.size() != 1 || (args[0] != "cable" && args[0] != "wireless"))
        return "connection needs \"cable\" or \"wireless\"";
      m_s.powerCode = args[0] == "cable" ? 0x10 : 0x11;
    } else if (event == "online") {
      // The mouse behind the receiver is switched on or off; it says nothing about it.
      if (args.size() != 1 || (args[0] != "on" && args[0] != "off"))
        return "online needs \"on\" or \"off\"";
      m_s.online = args[0] == "on";
      return {};
    } else {
      return "unknown event \"" + std::string(event) +
             "\" (dpi N, rate N, connection cable|wireless, online on|off)";
    }
    if (!m_notify) return "the device has no notification interface";
    std::vector<uint8_t> report(kNotifyLen, 0);
    report[0] = kNotifyId;
    report[1] = m_s.powerCode == 0x10 ? 0x10 : 0x11;
    report[2] = block[2] & 0x0F;
    report[3] = block[3] >> 4;
    m_device->PushInput(*m_notify, std::move(report));
    return {};
  }

 private:
  // The levels of a block the DPI button steps through.
  int EnabledLevels(const Answer& block) const {
    if (!m_family.unusedMask) return block[3] & 0x0F;
    int enabled = 0;
    for (int j = 0; j < 8; ++j) enabled += ((block[4] >> j) & 1) == 0 ? 1 : 0;
    return enabled;
  }

  std::string ModeTrigger(std::string_view event, const std::vector<std::string>& args) {
    if (event == "dpi") {
      Answer& block = m_s.profiles[static_cast<size_t>(m_s.curProfile - 1)];
      const int enabled = EnabledLevels(block);
      const auto n = args.size() == 1 ? IntField(json(args[0]), 1, 15) : std::nullopt;
      if (!n || *n > enabled)
        return "dpi needs a level 1-" + std::to_string(enabled) + " (the enabled levels)";
      block[3] = static_cast<uint8_t>(*n << 4 | (block[3] & 0x0F));
    } else if (event == "mode") {
      const auto n = args.size() == 1 ? IntField(json(args[0]), 1, kProfiles) : std::nullopt;
      if (!n) return "mode needs a mode 1-" + std::to_string(kProfiles);
      m_s.curProfile = *n;
    } else {
      return "unknown event \"" + std::string(event) + "\" (dpi N, mode N)";
    }
    if (!m_notify) return "the device has no notification interface";
    const Answer& block = m_s.profiles[static_cast<size_t>(m_s.curProfile - 1)];
    std::vector<uint8_t> report(kNotifyLen, 0);
    report[0] = kNotifyId;
    report[1] = static_cast<uint8_t>(m_s.curProfile);
    report[2] = block[3] >> 4;
    m_device->PushInput(*m_notify, std::move(report));
    return {};
  }

  HidStatus Command(std::span<const uint8_t> report) {
    if (report.size() < 6 || report[0] != kCmdId) return HidStatus::IoError;
    const uint8_t code = report[1];
    const uint8_t a1 = report[2];
    m_answer.fill(0);
    m_answer[0] = code;
    switch (code) {
      case 0x01: std::copy(m_s.psd.begin(), m_s.psd.end(), m_answer.begin() + 1); break;
      case 0x02:
        if (a1 >= 1 && a1 <= kProfiles) m_s.curProfile = a1;
        m_answer[1] = a1 != 0 ? a1 : static_cast<uint8_t>(m_s.curProfile);
        break;
      case 0x11:
      case 0x21:
      case 0x31:
      case 0x51:
      case 0x52: m_selector = code; break;
      case 0x80: {
        const uint8_t on = (!m_s.receiver || m_s.online) ? 1 : 0;
        m_answer[1] = on;
        m_answer[2] = on;
        break;
      }
      case 0x90:
        m_answer[1] = m_s.powerCode;
        m_answer[2] = static_cast<uint8_t>(m_s.powerLevel);
        PutLe16(&m_answer[3], static_cast<uint16_t>(m_s.powerRaw));
        break;
      case 0x1A: m_s.debounce = a1; break;
      case 0x1B:
        m_s.lod2 = a1;
        m_s.lod[m_s.receiver ? 1 : 0][1] = a1;
        break;
      default: break;
    }
    return HidStatus::Ok;
  }

  HidStatus Data(std::span<const uint8_t> report) {
    if (report.size() < kDataLen) return HidStatus::IoError;
    const uint8_t sel = report[1];
    const int n = sel >> 4;
    const auto payload = report.subspan(kPayloadOffset);
    if (n >= 1 && n <= kProfiles && (sel & 0x0F) == 1 &&
        std::find(m_family.blockTypes.begin(), m_family.blockTypes.end(), report[3]) !=
            m_family.blockTypes.end()) {
      if (payload[kBlockHeader] != kBlockHeaderValue ||
          (m_family.marker && payload[kBlockMarker] != kMarkerValue) || report[kLastDataByte] != 0)
        return HidStatus::IoError;
      std::copy_n(payload.begin(), m_family.blockLen,
                  m_s.profiles[static_cast<size_t>(n - 1)].begin());
    } else if (n >= 1 && n <= kProfiles && (sel & 0x0F) == 2 && report[3] == 0x50) {
      if (payload[kMatrixLen] != kMarkerValue) return HidStatus::IoError;
      m_s.matrices[n].assign(payload.begin(), payload.begin() + kMatrixLen);
    } else if (sel == 0x30 && report[2] == 0x02) {
      const int id = payload[0];
      m_s.macros[id].assign(payload.begin() + 1, payload.begin() + 1 + kMacroLen);
    }
    return HidStatus::Ok;
  }

  MouseEmuFamily m_family;
  EmuDeviceContext* m_device = nullptr;
  const EmuInterface* m_cmd = nullptr;
  const EmuInterface* m_data = nullptr;
  const EmuInterface* m_notify = nullptr;
  State m_s;
  std::array<uint8_t, 7> m_answer{};  // report bytes 1-7 of the next command get-feature
  uint8_t m_selector = 0;             // what the next data get-feature answers
};

}  // namespace

std::unique_ptr<EmuModel> MakeMouseEmuModel(const MouseEmuFamily& family) {
  return std::make_unique<MouseEmuModel>(family);
}

}  // namespace varnel
