// The 816 keyboards ("816", KbFw 20). Vendor interfaces (usage page 0xFF00, usage 1): command
// (feature report 5, 6 bytes) and data (feature report 6, 1032 bytes); beside them the boot
// keyboard. The device's product text (the description's "product") is what the host compares
// with its model's USBString.
//
// Command set-feature {5, op, sub, …}: a read request, answered by the get-feature of report 6 on
// the data interface, {6, op, sub, 0 x5, payload}:
//   0x83 with 0x00: the configuration block Cfg (136 bytes)
//   0x84 with 0xC8: the key matrix (1024 bytes, 256 values, kind in byte 0)
//   The answer stands until the next command; replugging forgets it. Without a request the data
//   get-feature reads zeros after the id.
// Data set-feature {6, op, sub, 0, x, 0, 0, 0, 1024-byte payload}, stored:
//   0x03 with 0x00: Cfg (the first 136 payload bytes)
//   0x04 with 0xC8: key matrix
//   0x05 with 0xCC, 0xD0, 0xD4, 0xD8: macro chunk 0-3 (eight 128-byte macro images)
//   0x08 with 0xA8: colour table (21 zero bytes, then 21 bytes per effect)
//   0x09 with any sub: one pair of game groups (792 bytes), kept by its sub
// The firmware stalls on a command or write it does not know: the host sees a failed transfer (an
// I/O error) and nothing changes. Cfg writes are counted ("cfgWrites").
//
// The tables the host has not written read as the firmware's own: the key matrix of the shipped
// keyboard (data/models/816: 104 keys, matrix position = row × 22 + column, its Fn layer in slots
// 0-15 of the 48 Fn slots) and a Cfg with effect 1, game group 0, speed 3 / brightness 4 for
// thirteen effects and the block's marker 0x5A 0xA5.
//
// State (hex strings are bytes, blanks allowed; shorter texts are padded with zeros):
//   { "cfg": "<136 bytes>", "cfgWrites": 0, "matrix": null | "<1024>",
//     "macros": { "0"-"3": "<1024>" }, "rgbTab": null | "<1024>",
//     "ledMatrix": { "<sub in hex, two digits>": "<792>" } }
#include <algorithm>
#include <array>
#include <map>
#include <optional>

#include "emulator/EmuModel.h"
#include "emulator/keyboard/KbEmuTables.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

using namespace emukb;

constexpr size_t kCfgLen = 136;
constexpr size_t kLedPairLen = 792;

constexpr uint8_t kSubProfile = 0x00;
constexpr uint8_t kSubMatrix = 0xC8;
constexpr std::array<uint8_t, 4> kSubMacro{0xCC, 0xD0, 0xD4, 0xD8};
constexpr uint8_t kSubRgbTab = 0xA8;

using Cfg = std::array<uint8_t, kCfgLen>;
using LedPair = std::array<uint8_t, kLedPairLen>;

// ---- The firmware's own tables -----------------------------------------------------------------

// The shipped keyboard by matrix position (row × 22 + column).
constexpr std::array<uint32_t, kMatrixKeys> kDefaultKeys = {
    // row 0
    Key(0x29), FnRedirect(0), FnRedirect(1), FnRedirect(2), FnRedirect(3), FnRedirect(4),
    FnRedirect(5), FnRedirect(6), FnRedirect(7), FnRedirect(8), FnRedirect(9), FnRedirect(10),
    FnRedirect(11), Key(0x46), Key(0x47), Key(0x48), 0, 0, 0, 0, 0, 0,
    // row 1
    Key(0x35), Key(0x1E), Key(0x1F), Key(0x20), Key(0x21), Key(0x22), Key(0x23), Key(0x24),
    Key(0x25), Key(0x26), Key(0x27), Key(0x2D), Key(0x2E), Key(0x2A), Key(0x49), Key(0x4A),
    Key(0x4B), Key(0x53), Key(0x54), Key(0x55), Key(0x56), 0,
    // row 2
    Key(0x2B), Key(0x14), Key(0x1A), Key(0x08), Key(0x15), Key(0x17), Key(0x1C), Key(0x18),
    Key(0x0C), Key(0x12), Key(0x13), Key(0x2F), Key(0x30), Key(0x31), Key(0x4C), Key(0x4D),
    Key(0x4E), Key(0x5F), Key(0x60), Key(0x61), Key(0x57), 0,
    // row 3
    Key(0x39), Key(0x04), Key(0x16), Key(0x07), Key(0x09), Key(0x0A), Key(0x0B), Key(0x0D),
    Key(0x0E), Key(0x0F), Key(0x33), Key(0x34), 0, 0, 0, Key(0x28), 0, Key(0x5C), Key(0x5D),
    Key(0x5E), 0, 0,
    // row 4
    Mod(0xE1), Key(0x1D), Key(0x1B), Key(0x06), Key(0x19), Key(0x05), Key(0x11), Key(0x10),
    Key(0x36), Key(0x37), Key(0x38), 0, Mod(0xE5), 0, 0, FnRedirect(12), 0, Key(0x59), Key(0x5A),
    Key(0x5B), 0, 0,
    // row 5
    Mod(0xE0), Mod(0xE3), Mod(0xE2), 0, 0, Key(0x2C), 0, 0, 0, Mod(0xE6), kFnKey, Key(0x65),
    Mod(0xE4), 0, FnRedirect(13), FnRedirect(14), FnRedirect(15), Key(0x62), 0, Key(0x63),
    Key(0x58), 0,
};

// Fn slots 0-15: F1-F12, Up, Left, Down, Right alone and with Fn (my computer, browser home,
// mail, calculator, media player, stop, previous, play/pause, next, mute, volume -, volume +;
// lighting brighter, effect slower, lighting darker, effect faster).
constexpr std::array<uint32_t, 16> kDefaultFnSingle = {
    Key(0x3A), Key(0x3B), Key(0x3C), Key(0x3D), Key(0x3E), Key(0x3F), Key(0x40), Key(0x41),
    Key(0x42), Key(0x43), Key(0x44), Key(0x45), Key(0x52), Key(0x50), Key(0x51), Key(0x4F)};
constexpr std::array<uint32_t, 16> kDefaultFnCombo = {
    Media(0x194), Media(0x223), Media(0x18A), Media(0x192), Media(0x183), Media(0x0B7),
    Media(0x0B6), Media(0x0CD), Media(0x0B5), Media(0x0E2), Media(0x0EA), Media(0x0E9),
    Func(0x0C, 1), Func(0x0D, 2), Func(0x0C, 2), Func(0x0D, 1)};

Table DefaultMatrix() {
  return MatrixTable(kDefaultKeys, kDefaultFnSingle, kDefaultFnCombo);
}

// The profile block at Cfg byte 8: effect selection at block byte 4, two bytes per effect from
// block byte 18, the marker at block bytes 62 and 63.
constexpr size_t kBlockAt = 8;
constexpr size_t kBlockEffects = 13;

Cfg DefaultCfg() {
  Cfg c{};
  uint8_t* b = &c[kBlockAt];
  b[4] = 0;     // not the game-group effect
  b[5] = 1;     // effect 1
  b[6] = 0x20;  // game group 0 (numbered from 0x20)
  for (size_t i = 0; i < kBlockEffects; ++i) b[18 + 2 * i + 1] = 0x23;  // speed 3, brightness 4
  b[62] = 0x5A;
  b[63] = 0xA5;
  return c;
}

// ---- State ---------------------------------------------------------------------------------------

struct State {
  Cfg cfg = DefaultCfg();
  int64_t cfgWrites = 0;
  std::optional<Table> matrix;
  std::array<std::optional<Table>, 4> macros;
  std::optional<Table> rgbTab;
  std::map<uint8_t, LedPair> ledMatrix;  // by sub
};

std::string ParseState(const json& j, State& s) {
  if (j.is_null()) return {};
  if (!j.is_object()) return "state must be a JSON object";
  for (const auto& [key, value] : j.items()) {
    if (key == "cfg") {
      if (!CopyHex(value, s.cfg)) return "\"cfg\" must be at most 136 bytes in hex";
    } else if (key == "cfgWrites") {
      if (!value.is_number_integer() || value.get<int64_t>() < 0)
        return "\"cfgWrites\" must be a count";
      s.cfgWrites = value.get<int64_t>();
    } else if (key == "matrix") {
      if (!CopyOptionalHex(value, s.matrix))
        return "\"matrix\" must be null or at most 1024 bytes in hex";
    } else if (key == "rgbTab") {
      if (!CopyOptionalHex(value, s.rgbTab))
        return "\"rgbTab\" must be null or at most 1024 bytes in hex";
    } else if (key == "macros") {
      if (!value.is_object()) return "\"macros\" must be an object";
      for (const auto& [name, table] : value.items()) {
        const auto it = std::find(kMacroNames.begin(), kMacroNames.end(), name);
        if (it == kMacroNames.end() ||
            !CopyOptionalHex(table, s.macros[static_cast<size_t>(it - kMacroNames.begin())]))
          return "\"macros\": bad entry \"" + name +
                 "\" (\"0\" … \"3\" with null or at most 1024 bytes in hex)";
      }
    } else if (key == "ledMatrix") {
      if (!value.is_object()) return "\"ledMatrix\" must be an object";
      for (const auto& [name, pair] : value.items()) {
        const auto sub = ParseHexBytes(name);
        LedPair bytes{};
        if (!sub || sub->size() != 1 || !CopyHex(pair, bytes))
          return "\"ledMatrix\": bad entry \"" + name +
                 "\" (a sub as two hex digits with at most 792 bytes in hex)";
        s.ledMatrix[(*sub)[0]] = bytes;
      }
    } else {
      return "unknown key \"" + key + "\"";
    }
  }
  return {};
}

// ---- The model -----------------------------------------------------------------------------------

class Kb816EmuModel final : public EmuModel {
 public:
  std::string Attach(EmuDeviceContext& device) override {
    for (const EmuInterface& i : device.Interfaces()) {
      if (i.info.usagePage != kVendorPage || i.info.usage != 1) continue;
      if (i.info.featureLen == kCmdLen && !m_cmd) m_cmd = &i;
      if (i.info.featureLen == kDataLen && !m_data) m_data = &i;
    }
    if (!m_cmd || !m_data)
      return "family 816 needs vendor interfaces (usage page 0xff00, usage 1) with feature length "
             "6 (command) and 1032 (data)";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface == m_cmd) return Command(report);
    if (&iface == m_data) return Data(report);
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (&iface == m_cmd) return report[0] == kCmdId ? HidStatus::Ok : HidStatus::IoError;
    if (&iface != m_data || report[0] != kDataId) return HidStatus::IoError;
    if (!m_read) return HidStatus::Ok;  // nothing asked: zeros
    const uint8_t head[] = {m_read->op, m_read->sub};
    FillReport(report, head);
    if (m_read->op == kOpGetProfile)
      FillReport(report, m_s.cfg, kPayloadOffset);
    else
      FillReport(report, m_s.matrix ? *m_s.matrix : DefaultMatrix(), kPayloadOffset);
    return HidStatus::Ok;
  }

  json DumpState() const override {
    json macros = json::object();
    for (size_t i = 0; i < m_s.macros.size(); ++i)
      if (m_s.macros[i]) macros[kMacroNames[i]] = TrimmedHex(*m_s.macros[i]);
    json led = json::object();
    for (const auto& [sub, pair] : m_s.ledMatrix) led[ToHex(std::span(&sub, 1))] = TrimmedHex(pair);
    return {{"cfg", TrimmedHex(m_s.cfg)},
            {"cfgWrites", m_s.cfgWrites},
            {"matrix", OptionalHex(m_s.matrix)},
            {"macros", std::move(macros)},
            {"rgbTab", OptionalHex(m_s.rgbTab)},
            {"ledMatrix", std::move(led)}};
  }

  std::string RestoreState(const json& state) override {
    State s;
    std::string problem = ParseState(state, s);
    if (!problem.empty()) return problem;
    m_s = std::move(s);
    PowerOn();
    return {};
  }

  void PowerOn() override { m_read.reset(); }

 private:
  struct ReadRequest {
    uint8_t op = 0;
    uint8_t sub = 0;
  };

  HidStatus Command(std::span<const uint8_t> report) {
    if (report.size() < kCmdLen || report[0] != kCmdId) return HidStatus::IoError;
    const uint8_t op = report[1];
    const uint8_t sub = report[2];
    if (!(op == kOpGetProfile && sub == kSubProfile) && !(op == kOpGetMatrix && sub == kSubMatrix))
      return HidStatus::IoError;
    m_read = ReadRequest{op, sub};
    return HidStatus::Ok;
  }

  HidStatus Data(std::span<const uint8_t> report) {
    if (report.size() < kDataLen || report[0] != kDataId) return HidStatus::IoError;
    const uint8_t op = report[1];
    const uint8_t sub = report[2];
    const auto payload = report.subspan(kPayloadOffset, kTableLen);
    const auto table = [&] {
      Table t{};
      std::copy(payload.begin(), payload.end(), t.begin());
      return t;
    };
    const auto macro = std::find(kSubMacro.begin(), kSubMacro.end(), sub);
    if (op == kOpSetProfile && sub == kSubProfile) {
      std::copy_n(payload.begin(), kCfgLen, m_s.cfg.begin());
      ++m_s.cfgWrites;
    } else if (op == kOpSetMatrix && sub == kSubMatrix) {
      m_s.matrix = table();
    } else if (op == kOpSetMacro && macro != kSubMacro.end()) {
      m_s.macros[static_cast<size_t>(macro - kSubMacro.begin())] = table();
    } else if (op == kOpSetRgbTab && sub == kSubRgbTab) {
      m_s.rgbTab = table();
    } else if (op == kOpSetLedMatrix) {
      LedPair pair{};
      std::copy_n(payload.begin(), kLedPairLen, pair.begin());
      m_s.ledMatrix[sub] = pair;
    } else {
      return HidStatus::IoError;
    }
    return HidStatus::Ok;
  }

  const EmuInterface* m_cmd = nullptr;
  const EmuInterface* m_data = nullptr;
  State m_s;
  std::optional<ReadRequest> m_read;  // what the data get-feature answers
};

}  // namespace

std::unique_ptr<EmuModel> MakeKb816EmuModel() { return std::make_unique<Kb816EmuModel>(); }

}  // namespace varnel
