// The keyboard family with KbFw 21 ("916"). Vendor interfaces (usage page 0xFF00, usage 1), one
// feature report each (lengths with the report id):
//   matrix  report 9,  505 bytes: the key matrix (126 values of 32 bits)
//   LED     report 10, 42 bytes:  effect, group, speed, brightness, colour number, R, G, B, and in
//                                 bytes 8-13 the keyboard's identification code
//   colour  report 11, 379 bytes: colour group (group number, then the colour planes)
//   macro   report 12, 1921 bytes: all macro images
//   music   report 14, 379 bytes: music frames (set), effect data (get); optional
// beside them the keyboard's consumer-control interface (usage page 0x0C). A device with the
// consumer-control interface and none of the vendor interfaces is the keyboard seen through its
// wireless path only.
//
// A set-feature stores the report; a get-feature answers what was stored (the LED report with the
// identification code in bytes 8-13, which the host cannot change; the colour interface the last
// group written). Reports of another id stall (an I/O error).
//
// State (hex strings are bytes, blanks allowed; shorter texts are padded with zeros):
//   { "psd": "<6 bytes>", "led": "<41>", "colourGroups": { "<group number>": "<378>" },
//     "lastColourGroup": null | <group number>, "matrix": "<504>", "macros": "<1920>",
//     "musicFrames": 0, "lastMusicFrame": null | "<378>", "effectData": "<378>" }
// The firmware's own LED report: effect 1, group 1, speed 3, brightness 4, colour 1 (red).
#include <algorithm>
#include <array>
#include <map>
#include <optional>
#include <string>

#include "emulator/EmuModel.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

constexpr uint16_t kVendorPage = 0xFF00;
constexpr uint16_t kConsumerPage = 0x0C;
constexpr uint8_t kMatrixId = 9;
constexpr uint8_t kLedId = 10;
constexpr uint8_t kColourId = 11;
constexpr uint8_t kMacroId = 12;
constexpr uint8_t kMusicId = 14;
constexpr uint16_t kMatrixFeature = 505;
constexpr uint16_t kLedFeature = 42;
constexpr uint16_t kColourFeature = 379;
constexpr uint16_t kMacroFeature = 1921;
constexpr uint16_t kMusicFeature = 379;

constexpr size_t kPsdAt = 8;  // in the LED report, after the id
constexpr size_t kPsdLen = 6;

using Led = std::array<uint8_t, kLedFeature - 1>;
using Colour = std::array<uint8_t, kColourFeature - 1>;
using Matrix = std::array<uint8_t, kMatrixFeature - 1>;
using Macros = std::array<uint8_t, kMacroFeature - 1>;
using Music = std::array<uint8_t, kMusicFeature - 1>;

Led DefaultLed() {
  Led l{};
  l[0] = 1;  // effect
  l[1] = 1;  // group 1
  l[2] = 3;  // speed
  l[3] = 4;  // brightness
  l[4] = 1;  // red
  l[5] = 0xFF;
  return l;
}

struct State {
  std::array<uint8_t, kPsdLen> psd{};
  Led led = DefaultLed();
  std::map<int, Colour> colourGroups;
  std::optional<int> lastColourGroup;
  Matrix matrix{};
  Macros macros{};
  int64_t musicFrames = 0;
  std::optional<Music> lastMusicFrame;
  Music effectData{};
};

std::string ParseState(const json& j, State& s) {
  if (j.is_null()) return {};
  if (!j.is_object()) return "state must be a JSON object";
  for (const auto& [key, value] : j.items()) {
    if (key == "psd") {
      if (!CopyHex(value, s.psd, true)) return "\"psd\" must be the 6-byte identification code in hex";
    } else if (key == "led") {
      if (!CopyHex(value, s.led)) return "\"led\" must be at most 41 bytes in hex";
    } else if (key == "colourGroups") {
      if (!value.is_object()) return "\"colourGroups\" must be an object";
      for (const auto& [k, v] : value.items()) {
        const auto n = IntField(json(k), 0, 255);
        Colour c{};
        if (!n || !CopyHex(v, c))
          return "\"colourGroups\": bad entry \"" + k + "\" (a group number 0-255 with at most "
                 "378 bytes in hex)";
        s.colourGroups[*n] = c;
      }
    } else if (key == "lastColourGroup") {
      if (value.is_null()) {
        s.lastColourGroup.reset();
      } else {
        const auto n = IntField(value, 0, 255);
        if (!n) return "\"lastColourGroup\" must be null or a group number";
        s.lastColourGroup = *n;
      }
    } else if (key == "matrix") {
      if (!CopyHex(value, s.matrix)) return "\"matrix\" must be at most 504 bytes in hex";
    } else if (key == "macros") {
      if (!CopyHex(value, s.macros)) return "\"macros\" must be at most 1920 bytes in hex";
    } else if (key == "musicFrames") {
      if (!value.is_number_integer() || value.get<int64_t>() < 0)
        return "\"musicFrames\" must be a count";
      s.musicFrames = value.get<int64_t>();
    } else if (key == "lastMusicFrame") {
      if (!CopyOptionalHex(value, s.lastMusicFrame))
        return "\"lastMusicFrame\" must be null or at most 378 bytes in hex";
    } else if (key == "effectData") {
      if (!CopyHex(value, s.effectData)) return "\"effectData\" must be at most 378 bytes in hex";
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  if (s.lastColourGroup && !s.colourGroups.contains(*s.lastColourGroup))
    return "\"lastColourGroup\" names no entry of \"colourGroups\"";
  return {};
}

class Kb916EmuModel final : public EmuModel {
 public:
  std::string Attach(EmuDeviceContext& device) override {
    for (const EmuInterface& i : device.Interfaces()) {
      if (i.info.usagePage == kConsumerPage) m_media = m_media ? m_media : &i;
      if (i.info.usagePage != kVendorPage || i.info.usage != 1) continue;
      const auto take = [&i](const EmuInterface*& role) { role = role ? role : &i; };
      const int32_t len = i.info.featureLen;
      const auto& ids = i.info.reportIds;
      const auto has = [&ids](uint8_t id) { return std::find(ids.begin(), ids.end(), id) != ids.end(); };
      if (len == kMatrixFeature) take(m_matrix);
      else if (len == kLedFeature) take(m_led);
      else if (len == kColourFeature && has(kColourId)) take(m_colour);
      else if (len == kMacroFeature) take(m_macro);
      else if (len == kMusicFeature && has(kMusicId)) take(m_music);
    }
    const bool all = m_matrix && m_led && m_colour && m_macro;
    const bool none = !m_matrix && !m_led && !m_colour && !m_macro;
    if (!(all || (none && m_media)))
      return "family 916 needs vendor interfaces (usage page 0xff00, usage 1) with feature length "
             "505 (matrix), 42 (LED), 379 with report id 11 (colour) and 1921 (macro), or, seen "
             "through its wireless path only, a consumer-control interface (usage page 0x0c)";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface == m_led) {
      if (!Store(report, kLedId, m_s.led)) return HidStatus::IoError;
      return HidStatus::Ok;
    }
    if (&iface == m_colour) {
      Colour c{};
      if (!Store(report, kColourId, c)) return HidStatus::IoError;
      m_s.colourGroups[c[0]] = c;
      m_s.lastColourGroup = c[0];
      return HidStatus::Ok;
    }
    if (&iface == m_matrix) return Store(report, kMatrixId, m_s.matrix) ? HidStatus::Ok : HidStatus::IoError;
    if (&iface == m_macro) return Store(report, kMacroId, m_s.macros) ? HidStatus::Ok : HidStatus::IoError;
    if (&iface == m_music) {
      Music frame{};
      if (!Store(report, kMusicId, frame)) return HidStatus::IoError;
      m_s.lastMusicFrame = frame;
      ++m_s.musicFrames;
      return HidStatus::Ok;
    }
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (report.empty()) return HidStatus::IoError;
    if (&iface == m_led) {
      if (report[0] != kLedId) return HidStatus::IoError;
      Led answer = m_s.led;
      std::copy(m_s.psd.begin(), m_s.psd.end(), answer.begin() + kPsdAt);
      FillReport(report, answer);
      return HidStatus::Ok;
    }
    if (&iface == m_colour) {
      if (report[0] != kColourId) return HidStatus::IoError;
      if (m_s.lastColourGroup) FillReport(report, m_s.colourGroups.at(*m_s.lastColourGroup));
      return HidStatus::Ok;
    }
    if (&iface == m_matrix) {
      if (report[0] != kMatrixId) return HidStatus::IoError;
      FillReport(report, m_s.matrix);
      return HidStatus::Ok;
    }
    if (&iface == m_macro) {
      if (report[0] != kMacroId) return HidStatus::IoError;
      FillReport(report, m_s.macros);
      return HidStatus::Ok;
    }
    if (&iface == m_music) {
      if (report[0] != kMusicId) return HidStatus::IoError;
      FillReport(report, m_s.effectData);
      return HidStatus::Ok;
    }
    return HidStatus::IoError;
  }

  json DumpState() const override {
    json groups = json::object();
    for (const auto& [n, c] : m_s.colourGroups) groups[std::to_string(n)] = TrimmedHex(c);
    return {{"psd", ToHex(m_s.psd)},
            {"led", TrimmedHex(m_s.led)},
            {"colourGroups", groups},
            {"lastColourGroup", m_s.lastColourGroup ? json(*m_s.lastColourGroup) : json(nullptr)},
            {"matrix", TrimmedHex(m_s.matrix)},
            {"macros", TrimmedHex(m_s.macros)},
            {"musicFrames", m_s.musicFrames},
            {"lastMusicFrame",
             m_s.lastMusicFrame ? json(TrimmedHex(*m_s.lastMusicFrame)) : json(nullptr)},
            {"effectData", TrimmedHex(m_s.effectData)}};
  }

  std::string RestoreState(const json& state) override {
    State s;
    std::string problem = ParseState(state, s);
    if (!problem.empty()) return problem;
    m_s = std::move(s);
    return {};
  }

 private:
  // The report's bytes after the id into out, when the id is the interface's.
  template <size_t N>
  static bool Store(std::span<const uint8_t> report, uint8_t id, std::array<uint8_t, N>& out) {
    if (report.size() != N + 1 || report[0] != id) return false;
    std::copy(report.begin() + 1, report.end(), out.begin());
    return true;
  }

  const EmuInterface* m_matrix = nullptr;
  const EmuInterface* m_led = nullptr;
  const EmuInterface* m_colour = nullptr;
  const EmuInterface* m_macro = nullptr;
  const EmuInterface* m_music = nullptr;
  const EmuInterface* m_media = nullptr;
  State m_s;
};

}  // namespace

std::unique_ptr<EmuModel> MakeKb916EmuModel() { return std::make_unique<Kb916EmuModel>(); }

}  // namespace varnel
