// The RGB keyboard family ("916RGB", KbFw 22). Vendor interfaces (usage page 0xFF00, usage 1):
// command (feature report 5, 6 bytes), data (feature report 6, 1032 bytes) and music (feature
// report 8, 382 bytes, optional); beside them the keyboard's consumer-control interface (usage
// page 0x0C) and its boot keyboard. A device with a consumer-control interface and neither
// command nor data interface is the keyboard seen through its wireless path only.
//
// Command set-feature {5, op, sub, …}:
//   {5, 0x05, 0x81, …} identification: the next command get-feature answers
//        {5, answerCode, psd0, psd1, psd2, psd3} (answerCode is 1 on a sound keyboard)
//   {5, 0x01, c0, c1, c2, c3} the identification code written by the host: kept as "password"
//   {5, op, sub, …} read request, answered by the get-feature of report 6 on the data interface:
//        0x83 with 0xB6 or 0xBA: the configuration block Cfg (254 bytes)
//        0x84 with 0xD4 / 0xD8: the key matrix of on-board profile 1 / 2 (1024 bytes)
//        0x88 with 0xB8: the colour table (1024 bytes)
//   The answers stand until the next command; replugging forgets them.
// Data get-feature: {6, op, sub, 0 x5, payload}, zeros after the id without a read request.
// Data set-feature {6, op, sub, 0, x, 0, 0, 0, 1024-byte payload}, stored:
//   0x03 with 0xB6 or 0xBA: Cfg (the first 254 payload bytes; byte 16 stays the keyboard's own,
//        since it tells whether the keyboard runs wireless)
//   0x04 with 0xD4 / 0xD8: key matrix of profile 1 / 2
//   0x05 with 0xDC, 0xE0, 0xE4, 0xE8: macro chunk 0-3 (eight 128-byte macro images)
//   0x08 with 0xB8: colour table
//   0x09 with 0xBC / 0xC0: low / high half of the per-key lighting data
// Music set-feature {8, 0x0A, 0x7A, 0x01, 378 bytes of spectrum data}: counted, the last kept.
// Music get-feature: {8, 0x15, 0, 0, the 378 bytes of effect data}.
// The firmware stalls on a command, write or music report it does not know: the host sees a
// failed transfer (an I/O error) and nothing changes.
//
// The tables the host has not written read as the firmware's own: the key matrix of the shipped
// keyboard (data/models/916RGB: 108 keys, matrix position = row × 21 + column, its Fn layer in
// slots 0-15 of the firmware's 48 Fn slots), a colour table with red, blue, green, yellow,
// magenta, cyan and white for every effect of both profiles (R, G, B order), and a Cfg with
// profile 1 in use, effect 1, game group 0, debounce 3 and speed 3 / brightness 4 everywhere.
//
// Event (EmuBus::Trigger, `varnelctl emu notify`): "connection wired|wireless" switches the
// keyboard's connection (Cfg byte 16); the keyboard says nothing about it.
//
// State (hex strings are bytes, blanks allowed; shorter texts are padded with zeros):
//   { "psd": "<4 bytes>", "answerCode": 1, "password": null | "<4 bytes>", "cfg": "<254 bytes>",
//     "wireless": false, "matrices": { "0" | "1": "<1024>" }, "macros": { "0"-"3": "<1024>" },
//     "rgbTab": null | "<1024>", "ledMatrix": { "low" | "high": "<1024>" }, "musicFrames": 0,
//     "lastMusicFrame": null | "<378>", "effectData": "<378>" }
// Tables that are missing (or null) are the firmware's defaults. "wireless" and Cfg byte 16 are
// one fact: "wireless" sets the byte (to 1, or keeps a non-zero one), and without it the byte
// gives it.
#include <algorithm>
#include <array>
#include <optional>

#include "emulator/EmuModel.h"
#include "emulator/keyboard/KbEmuTables.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

using namespace emukb;

constexpr uint16_t kConsumerPage = 0x0C;
constexpr uint8_t kMusicId = 8;
constexpr uint16_t kMusicLen = 382;

constexpr size_t kCfgLen = 254;
constexpr size_t kWirelessByte = 16;
constexpr size_t kPsdLen = 4;
constexpr size_t kMusicOffset = 4;
constexpr size_t kMusicDataLen = 378;
static_assert(kMusicOffset + kMusicDataLen == kMusicLen);

// Command ops and subs (the other ops are the shared ones).
constexpr uint8_t kOpGetPassword = 0x05;
constexpr uint8_t kSubGetPassword = 0x81;
constexpr uint8_t kOpSetPassword = 0x01;
constexpr uint8_t kOpGetRgbTab = 0x88;
// Subs.
constexpr uint8_t kSubProfile = 0xB6;
constexpr uint8_t kSubProfileVariant = 0xBA;
constexpr std::array<uint8_t, 2> kSubMatrix{0xD4, 0xD8};          // profile 1, 2
constexpr std::array<uint8_t, 4> kSubMacro{0xDC, 0xE0, 0xE4, 0xE8};  // chunk 0-3
constexpr uint8_t kSubRgbTab = 0xB8;
constexpr std::array<uint8_t, 2> kSubLedMatrix{0xBC, 0xC0};  // low, high half
// Music.
constexpr std::array<uint8_t, 3> kMusicSendHeader{0x0A, 0x7A, 0x01};
constexpr uint8_t kMusicEffectAnswer = 0x15;

// Names of the tables in the state.
constexpr std::array<const char*, 2> kMatrixNames{"0", "1"};
constexpr std::array<const char*, 2> kLedHalfNames{"low", "high"};

using Cfg = std::array<uint8_t, kCfgLen>;
using MusicData = std::array<uint8_t, kMusicDataLen>;

// ---- The firmware's own tables -----------------------------------------------------------------

// The shipped keyboard by matrix position (row × 21 + column).
constexpr std::array<uint32_t, 126> kDefaultKeys = {
    // row 0: Esc, F1-F12 (Fn layer), Print Screen, Scroll Lock, Pause, -, play, mute, volume -/+
    Key(0x29), FnRedirect(0), FnRedirect(1), FnRedirect(2), FnRedirect(3), FnRedirect(4),
    FnRedirect(5), FnRedirect(6), FnRedirect(7), FnRedirect(8), FnRedirect(9), FnRedirect(10),
    FnRedirect(11), Key(0x46), Key(0x47), Key(0x48), 0, Media(0x0CD), Media(0x0E2), Media(0x0EA),
    Media(0x0E9),
    // row 1: ` 1-0 - = Backspace, Insert, Home, Page Up, Num Lock, keypad / * -
    Key(0x35), Key(0x1E), Key(0x1F), Key(0x20), Key(0x21), Key(0x22), Key(0x23), Key(0x24),
    Key(0x25), Key(0x26), Key(0x27), Key(0x2D), Key(0x2E), Key(0x2A), Key(0x49), Key(0x4A),
    Key(0x4B), Key(0x53), Key(0x54), Key(0x55), Key(0x56),
    // row 2: Tab Q-P [ ] \, Delete, End, Page Down, keypad 7 8 9 +
    Key(0x2B), Key(0x14), Key(0x1A), Key(0x08), Key(0x15), Key(0x17), Key(0x1C), Key(0x18),
    Key(0x0C), Key(0x12), Key(0x13), Key(0x2F), Key(0x30), Key(0x31), Key(0x4C), Key(0x4D),
    Key(0x4E), Key(0x5F), Key(0x60), Key(0x61), Key(0x57),
    // row 3: Caps Lock A-L ; ' -, Enter, keypad 4 5 6
    Key(0x39), Key(0x04), Key(0x16), Key(0x07), Key(0x09), Key(0x0A), Key(0x0B), Key(0x0D),
    Key(0x0E), Key(0x0F), Key(0x33), Key(0x34), 0, Key(0x28), 0, 0, 0, Key(0x5C), Key(0x5D),
    Key(0x5E), 0,
    // row 4: left Shift, -, Z-/ , -, right Shift, -, Up (Fn layer), -, keypad 1 2 3 Enter
    Mod(0xE1), 0, Key(0x1D), Key(0x1B), Key(0x06), Key(0x19), Key(0x05), Key(0x11), Key(0x10),
    Key(0x36), Key(0x37), Key(0x38), 0, Mod(0xE5), 0, FnRedirect(12), 0, Key(0x59), Key(0x5A),
    Key(0x5B), Key(0x58),
    // row 5: left Ctrl, Windows, left Alt, Space, right Alt, Fn, Menu, right Ctrl, Left, Down,
    // Right (Fn layer), keypad 0 and .
    Mod(0xE0), Mod(0xE3), Mod(0xE2), 0, 0, 0, Key(0x2C), 0, 0, 0, Mod(0xE6), kFnKey, Key(0x65),
    Mod(0xE4), FnRedirect(14), FnRedirect(13), FnRedirect(15), Key(0x62), 0, Key(0x63), 0};

// Fn slots 0-15: the key alone, and the key with Fn (F1-F12: my computer, browser home, mail,
// calculator, media player, stop, previous, play/pause, next, mute, volume -, volume +; Up and
// Down: lighting brighter and darker; Left and Right: effect slower and faster).
constexpr std::array<uint32_t, 16> kDefaultFnSingle = {
    Key(0x3A), Key(0x3B), Key(0x3C), Key(0x3D), Key(0x3E), Key(0x3F), Key(0x40), Key(0x41),
    Key(0x42), Key(0x43), Key(0x44), Key(0x45), Key(0x52), Key(0x51), Key(0x50), Key(0x4F)};
constexpr std::array<uint32_t, 16> kDefaultFnCombo = {
    Media(0x194), Media(0x223), Media(0x18A), Media(0x192), Media(0x183), Media(0x0B7),
    Media(0x0B6), Media(0x0CD), Media(0x0B5), Media(0x0E2), Media(0x0EA), Media(0x0E9),
    Func(0x0C, 1), Func(0x0C, 2), Func(0x0D, 2), Func(0x0D, 1)};

Table DefaultMatrix() {
  return MatrixTable(kDefaultKeys, kDefaultFnSingle, kDefaultFnCombo);
}

// Colour entries of 21 bytes (7 colours, R G B) per effect: profile 1 from byte 21, profile 2
// from byte 525.
constexpr std::array<size_t, 2> kRgbTabAt{21, 525};
constexpr size_t kRgbTabEffects = 23;

Table DefaultRgbTab() {
  constexpr uint8_t colours[7][3] = {{255, 0, 0},   {0, 0, 255},   {0, 255, 0},    {255, 255, 0},
                                     {255, 0, 255}, {0, 255, 255}, {255, 255, 255}};
  Table t{};
  for (const size_t at : kRgbTabAt)
    for (size_t e = 0; e < kRgbTabEffects; ++e)
      for (size_t c = 0; c < 7; ++c) std::copy_n(colours[c], 3, t.begin() + at + 21 * e + 3 * c);
  return t;
}

// Two profile blocks of 123 bytes at Cfg bytes 8 and 131 (effect select at block byte 4).
constexpr std::array<size_t, 2> kProfileBlockAt{8, 131};
constexpr size_t kBlockEffects = 20;

Cfg DefaultCfg() {
  Cfg c{};
  for (const size_t at : kProfileBlockAt) {
    uint8_t* b = &c[at];
    b[2] = 3;     // debounce
    b[4] = 0;     // not the game-group effect
    b[5] = 1;     // effect 1
    b[6] = 0x20;  // game group 0 (numbered from 0x20)
    b[20] = b[21] = 0xFF;
    for (size_t i = 0; i < kBlockEffects; ++i) b[23 + 2 * i] = 0x34;  // speed 3, brightness 4
  }
  return c;
}

// ---- State ---------------------------------------------------------------------------------------

struct State {
  std::array<uint8_t, kPsdLen> psd{};
  int answerCode = 1;
  std::optional<std::array<uint8_t, kPsdLen>> password;
  Cfg cfg = DefaultCfg();
  // Tables as written (or given); empty ones are the firmware's defaults or not there yet.
  std::array<std::optional<Table>, 2> matrices;  // by profile
  std::array<std::optional<Table>, 4> macros;    // by chunk
  std::optional<Table> rgbTab;
  std::array<std::optional<Table>, 2> ledMatrix;  // low, high
  int64_t musicFrames = 0;
  std::optional<MusicData> lastMusicFrame;
  MusicData effectData{};

  bool Wireless() const { return cfg[kWirelessByte] != 0; }
  void SetWireless(bool on) {
    if (!on) {
      cfg[kWirelessByte] = 0;
    } else if (cfg[kWirelessByte] == 0) {
      cfg[kWirelessByte] = 1;
    }
  }
};

// An object of named tables.
template <size_t N>
std::string ParseTables(const json& value, const std::string& key,
                        const std::array<const char*, N>& names,
                        std::array<std::optional<Table>, N>& out) {
  if (!value.is_object()) return "\"" + key + "\" must be an object";
  for (const auto& [k, v] : value.items()) {
    const std::string& name = k;  // a lambda cannot capture a structured binding everywhere
    const auto it =
        std::find_if(names.begin(), names.end(), [&name](const char* n) { return name == n; });
    if (it == names.end() || !CopyOptionalHex(v, out[static_cast<size_t>(it - names.begin())]))
      return "\"" + key + "\": bad entry \"" + k + "\" (\"" + names.front() + "\" … \"" +
             names.back() + "\" with null or at most 1024 bytes in hex)";
  }
  return {};
}

std::string ParseState(const json& j, State& s) {
  if (j.is_null()) return {};
  if (!j.is_object()) return "state must be a JSON object";
  std::optional<bool> wireless;
  for (const auto& [key, value] : j.items()) {
    if (key == "psd") {
      if (!CopyHex(value, s.psd, true)) return "\"psd\" must be the 4-byte identification code in hex";
    } else if (key == "answerCode") {
      const auto v = IntField(value, 0, 255);
      if (!v) return "\"answerCode\" must be a byte";
      s.answerCode = *v;
    } else if (key == "password") {
      if (!CopyOptionalHex(value, s.password, true))
        return "\"password\" must be null or 4 bytes in hex";
    } else if (key == "cfg") {
      if (!CopyHex(value, s.cfg)) return "\"cfg\" must be at most 254 bytes in hex";
    } else if (key == "wireless") {
      if (!value.is_boolean()) return "\"wireless\" must be true or false";
      wireless = value.get<bool>();
    } else if (key == "matrices" || key == "macros" || key == "ledMatrix") {
      const std::string problem =
          key == "matrices" ? ParseTables(value, key, kMatrixNames, s.matrices)
          : key == "macros" ? ParseTables(value, key, kMacroNames, s.macros)
                            : ParseTables(value, key, kLedHalfNames, s.ledMatrix);
      if (!problem.empty()) return problem;
    } else if (key == "rgbTab") {
      if (!CopyOptionalHex(value, s.rgbTab))
        return "\"rgbTab\" must be null or at most 1024 bytes in hex";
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
  if (wireless) s.SetWireless(*wireless);
  return {};
}

template <size_t N>
json TablesJson(const std::array<const char*, N>& names,
                const std::array<std::optional<Table>, N>& tables) {
  json j = json::object();
  for (size_t i = 0; i < N; ++i)
    if (tables[i]) j[names[i]] = TrimmedHex(*tables[i]);
  return j;
}

// ---- The model -----------------------------------------------------------------------------------

class Kb916RgbEmuModel final : public EmuModel {
 public:
  std::string Attach(EmuDeviceContext& device) override {
    for (const EmuInterface& i : device.Interfaces()) {
      if (i.info.usagePage == kConsumerPage) m_media = m_media ? m_media : &i;
      if (i.info.usagePage != kVendorPage || i.info.usage != 1) continue;
      if (i.info.featureLen == kCmdLen && !m_cmd) m_cmd = &i;
      if (i.info.featureLen == kDataLen && !m_data) m_data = &i;
      if (i.info.featureLen == kMusicLen && !m_music) m_music = &i;
    }
    if ((m_cmd == nullptr) != (m_data == nullptr) || (!m_cmd && !m_media))
      return "family 916RGB needs vendor interfaces (usage page 0xff00, usage 1) with feature "
             "length 6 (command) and 1032 (data), or, seen through its wireless path only, a "
             "consumer-control interface (usage page 0x0c)";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface == m_cmd) return Command(report);
    if (&iface == m_data) return Data(report);
    if (&iface == m_music) return Music(report);
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (&iface == m_cmd) {
      if (report[0] != kCmdId) return HidStatus::IoError;
      if (m_identify) {
        const uint8_t answer[] = {static_cast<uint8_t>(m_s.answerCode), m_s.psd[0], m_s.psd[1],
                                  m_s.psd[2], m_s.psd[3]};
        FillReport(report, answer);
      }
      return HidStatus::Ok;
    }
    if (&iface == m_data) {
      if (report[0] != kDataId) return HidStatus::IoError;
      if (!m_read) return HidStatus::Ok;  // nothing asked: zeros
      const uint8_t head[] = {m_read->op, m_read->sub};
      FillReport(report, head);
      FillReport(report, ReadPayload(*m_read), kPayloadOffset);
      return HidStatus::Ok;
    }
    if (&iface == m_music) {
      if (report[0] != kMusicId) return HidStatus::IoError;
      const uint8_t head[] = {kMusicEffectAnswer};
      FillReport(report, head);
      FillReport(report, m_s.effectData, kMusicOffset);
      return HidStatus::Ok;
    }
    return HidStatus::IoError;
  }

  json DumpState() const override {
    return {{"psd", ToHex(m_s.psd)},
            {"answerCode", m_s.answerCode},
            {"password", m_s.password ? json(ToHex(*m_s.password)) : json(nullptr)},
            {"cfg", TrimmedHex(m_s.cfg)},
            {"wireless", m_s.Wireless()},
            {"matrices", TablesJson(kMatrixNames, m_s.matrices)},
            {"macros", TablesJson(kMacroNames, m_s.macros)},
            {"rgbTab", OptionalHex(m_s.rgbTab)},
            {"ledMatrix", TablesJson(kLedHalfNames, m_s.ledMatrix)},
            {"musicFrames", m_s.musicFrames},
            {"lastMusicFrame", OptionalHex(m_s.lastMusicFrame)},
            {"effectData", TrimmedHex(m_s.effectData)}};
  }

  std::string RestoreState(const json& state) override {
    State s;
    std::string problem = ParseState(state, s);
    if (!problem.empty()) return problem;
    m_s = std::move(s);
    PowerOn();
    return {};
  }

  void PowerOn() override { ForgetAnswers(); }

  std::string Trigger(std::string_view event, const std::vector<std::string>& args) override {
    if (event != "connection")
      return "unknown event \"" + std::string(event) + "\" (connection wired|wireless)";
    if (args.size() != 1 || (args[0] != "wired" && args[0] != "wireless"))
      return "connection needs \"wired\" or \"wireless\"";
    m_s.SetWireless(args[0] == "wireless");
    return {};
  }

 private:
  struct ReadRequest {
    uint8_t op = 0;
    uint8_t sub = 0;
  };

  static std::optional<size_t> IndexOf(std::span<const uint8_t> subs, uint8_t sub) {
    const auto it = std::find(subs.begin(), subs.end(), sub);
    if (it == subs.end()) return std::nullopt;
    return static_cast<size_t>(it - subs.begin());
  }

  void ForgetAnswers() {
    m_identify = false;
    m_read.reset();
  }

  static bool IsProfileSub(uint8_t sub) { return sub == kSubProfile || sub == kSubProfileVariant; }

  HidStatus Command(std::span<const uint8_t> report) {
    if (report.size() < kCmdLen || report[0] != kCmdId) return HidStatus::IoError;
    const uint8_t op = report[1];
    const uint8_t sub = report[2];
    const bool known = (op == kOpGetPassword && sub == kSubGetPassword) || op == kOpSetPassword ||
                       (op == kOpGetProfile && IsProfileSub(sub)) ||
                       (op == kOpGetMatrix && IndexOf(kSubMatrix, sub)) ||
                       (op == kOpGetRgbTab && sub == kSubRgbTab);
    if (!known) return HidStatus::IoError;
    ForgetAnswers();  // a new command replaces the answers of the last one
    if (op == kOpGetPassword) {
      m_identify = true;
    } else if (op == kOpSetPassword) {
      std::array<uint8_t, kPsdLen> code{};
      std::copy_n(report.begin() + 2, kPsdLen, code.begin());
      m_s.password = code;
    } else {
      m_read = ReadRequest{op, sub};
    }
    return HidStatus::Ok;
  }

  std::vector<uint8_t> ReadPayload(const ReadRequest& r) const {
    const auto bytes = [](const auto& a) { return std::vector<uint8_t>(a.begin(), a.end()); };
    if (r.op == kOpGetProfile) return bytes(m_s.cfg);
    if (r.op == kOpGetRgbTab) return bytes(m_s.rgbTab ? *m_s.rgbTab : DefaultRgbTab());
    const std::optional<Table>& matrix = m_s.matrices[*IndexOf(kSubMatrix, r.sub)];
    return bytes(matrix ? *matrix : DefaultMatrix());
  }

  HidStatus Data(std::span<const uint8_t> report) {
    if (report.size() < kDataLen || report[0] != kDataId) return HidStatus::IoError;
    const uint8_t op = report[1];
    const uint8_t sub = report[2];
    Table payload{};
    std::copy_n(report.begin() + kPayloadOffset, kTableLen, payload.begin());
    if (op == kOpSetProfile && IsProfileSub(sub)) {
      const uint8_t wireless = m_s.cfg[kWirelessByte];
      std::copy_n(payload.begin(), kCfgLen, m_s.cfg.begin());
      m_s.cfg[kWirelessByte] = wireless;
    } else if (const auto p = IndexOf(kSubMatrix, sub); op == kOpSetMatrix && p) {
      m_s.matrices[*p] = payload;
    } else if (const auto c = IndexOf(kSubMacro, sub); op == kOpSetMacro && c) {
      m_s.macros[*c] = payload;
    } else if (op == kOpSetRgbTab && sub == kSubRgbTab) {
      m_s.rgbTab = payload;
    } else if (const auto h = IndexOf(kSubLedMatrix, sub); op == kOpSetLedMatrix && h) {
      m_s.ledMatrix[*h] = payload;
    } else {
      return HidStatus::IoError;
    }
    return HidStatus::Ok;
  }

  HidStatus Music(std::span<const uint8_t> report) {
    if (report.size() < kMusicLen || report[0] != kMusicId ||
        !std::equal(kMusicSendHeader.begin(), kMusicSendHeader.end(), report.begin() + 1))
      return HidStatus::IoError;
    MusicData frame{};
    std::copy_n(report.begin() + kMusicOffset, kMusicDataLen, frame.begin());
    m_s.lastMusicFrame = frame;
    ++m_s.musicFrames;
    return HidStatus::Ok;
  }

  const EmuInterface* m_cmd = nullptr;
  const EmuInterface* m_data = nullptr;
  const EmuInterface* m_music = nullptr;
  const EmuInterface* m_media = nullptr;
  State m_s;
  bool m_identify = false;            // the next command get-feature answers the code
  std::optional<ReadRequest> m_read;  // what the data get-feature answers
};

}  // namespace

std::unique_ptr<EmuModel> MakeKb916RgbEmuModel() { return std::make_unique<Kb916RgbEmuModel>(); }

}  // namespace varnel
