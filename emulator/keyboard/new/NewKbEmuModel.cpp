// Keyboards of the "New" family: a command interface (520-byte feature report, id 6) and a
// notify interface (4-byte input report) that the host pairs by a probe handshake.
//
// Every command is a set-feature whose bytes 1..7 are the header (op, sub, 0, chunk count, chunk
// index, chunk length little-endian); a get-feature that follows answers with that header.
// - Probe (op 0xAA, sub 0xC7): the keyboard speaks on its own notify interface, one input report
//   of the notify length: report id, 0xAA, 0xC7, 0 (unless "answerProbe" is false).
// - Identification (op 0x82): the next get-feature carries the 8-byte identification block at
//   report bytes 8..15.
// - Writes, payload from byte 8, a transfer in chunks 0 … count − 1 of at most 512 bytes each:
//   0x03 key matrix (504 bytes), 0x04 configuration block (128), 0x05 macro images (the block
//   as written), 0x06 colour group `sub` (378, groups 0-9), 0x08 live data, 0x0A colour table.
//   A transfer is stored when its last chunk arrives; a table keeps the bytes it has room for.
// - Reads, a request chunk by chunk (its length field: the bytes asked in that chunk); the next
//   get-feature answers the header and that part of the table from byte 8: 0x83 key matrix,
//   0x84 configuration block, 0x86 colour group `sub`, 0x88 live data.
// - The firmware stalls (the host sees an I/O error, nothing changes) on a chunk out of order, a
//   chunk longer than 512 bytes, a colour group past 9 or a macro block past 32 KiB.
// - "garbage": every get-feature answers noise after the report id instead.
// Tables the host has not written read as zeros.
//
// State (hex strings are bytes, blanks allowed; shorter texts are padded with zeros where the
// table has a fixed size):
//   { "psd": "<8 bytes>", "answerProbe": true, "garbage": false, "matrix": "<504>",
//     "cfg": "<128>", "macros": "<bytes>", "groups": { "0"-"9": "<378>" }, "rgbTab": "<bytes>",
//     "live": "<bytes>", "liveWrites": 0 }
#include <algorithm>
#include <map>
#include <optional>

#include "emulator/EmuModel.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {

using nlohmann::json;

namespace {

constexpr uint16_t kCommandLen = 520;
constexpr uint16_t kNotifyLen = 4;
constexpr uint8_t kOpProbe = 0xAA;
constexpr uint8_t kSubProbe = 0xC7;
constexpr uint8_t kOpIdentify = 0x82;
constexpr size_t kHeaderLen = 8;
constexpr size_t kPsdOffset = 8;
constexpr size_t kPsdLen = 8;
constexpr size_t kChunkMax = 512;

constexpr uint8_t kOpMatrix = 0x03;
constexpr uint8_t kOpCfg = 0x04;
constexpr uint8_t kOpMacro = 0x05;
constexpr uint8_t kOpGroup = 0x06;
constexpr uint8_t kOpLive = 0x08;
constexpr uint8_t kOpRgbTab = 0x0A;
constexpr uint8_t kRead = 0x80;

constexpr size_t kMatrixLen = 504;
constexpr size_t kCfgLen = 128;
constexpr size_t kGroupLen = 378;
constexpr size_t kGroups = 10;
constexpr size_t kMacroMax = 32 * 1024;
constexpr size_t kRgbTabMax = 24 * 21;
constexpr size_t kLiveMax = 1024;

class NewKbEmuModel final : public EmuModel {
 public:
  std::string Attach(EmuDeviceContext& device) override {
    m_device = &device;
    for (const EmuInterface& i : device.Interfaces()) {
      if (!m_cmd && i.info.featureLen == kCommandLen) m_cmd = &i;
      if (!m_notify && i.info.inputLen == kNotifyLen) m_notify = &i;
    }
    if (!m_cmd || !m_notify)
      return "family New needs an interface with feature length 520 (command) and one with "
             "input length 4 (notify)";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface != m_cmd) return HidStatus::Ok;
    std::array<uint8_t, kHeaderLen> header{};
    std::copy_n(report.begin(), std::min(report.size(), kHeaderLen), header.begin());
    const uint8_t op = header[1];
    if (IsWrite(op) || IsRead(op)) {
      if (!Chunk(header, report)) return HidStatus::IoError;
    } else {
      m_pending.clear();
    }
    m_header = header;
    m_identify = op == kOpIdentify;
    if (report.size() > 2 && op == kOpProbe && report[2] == kSubProbe && m_answerProbe) {
      std::vector<uint8_t> answer(m_notify->info.inputLen, 0);
      answer[0] = NotifyReportId();
      const uint8_t tail[] = {kOpProbe, kSubProbe, 0};
      FillReport(answer, tail);
      m_device->PushInput(*m_notify, std::move(answer));
    }
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (&iface != m_cmd) return HidStatus::IoError;
    if (m_garbage) {
      for (size_t i = 1; i < report.size(); ++i) report[i] = NextNoise();
      return HidStatus::Ok;
    }
    FillReport(report, std::span<const uint8_t>(m_header).subspan(1));
    if (m_identify) FillReport(report, m_psd, kPsdOffset);
    if (IsRead(m_header[1])) {
      const std::vector<uint8_t>* table = Table(m_header[1] & ~kRead, m_header[2]);
      const size_t at = m_header[5] * kChunkMax;
      const size_t len = std::min<size_t>(GetLe16(&m_header[6]), kChunkMax);
      std::vector<uint8_t> part(len, 0);
      if (table != nullptr)
        for (size_t i = 0; i < len && at + i < table->size(); ++i) part[i] = (*table)[at + i];
      FillReport(report, part, kHeaderLen);
    }
    return HidStatus::Ok;
  }

  json DumpState() const override {
    json groups = json::object();
    for (const auto& [g, bytes] : m_groups) groups[std::to_string(g)] = TrimmedHex(bytes);
    return {{"psd", ToHex(m_psd)},
            {"answerProbe", m_answerProbe},
            {"garbage", m_garbage},
            {"matrix", TrimmedHex(m_matrix)},
            {"cfg", TrimmedHex(m_cfg)},
            {"macros", ToHex(m_macros)},
            {"groups", groups},
            {"rgbTab", ToHex(m_rgbTab)},
            {"live", ToHex(m_live)},
            {"liveWrites", m_liveWrites}};
  }

  std::string RestoreState(const json& state) override {
    std::array<uint8_t, kPsdLen> psd{};
    bool answerProbe = true, garbage = false;
    std::vector<uint8_t> matrix(kMatrixLen, 0), cfg(kCfgLen, 0), macros, rgbTab, live;
    std::map<size_t, std::vector<uint8_t>> groups;
    int liveWrites = 0;
    if (!state.is_null()) {
      if (!state.is_object()) return "state must be a JSON object";
      for (const auto& [key, value] : state.items()) {
        if (key == "psd") {
          const auto bytes =
              value.is_string() ? ParseHexBytes(value.get<std::string>()) : std::nullopt;
          if (!bytes || bytes->size() != kPsdLen)
            return "\"psd\" must be the 8-byte identification block in hex";
          std::copy(bytes->begin(), bytes->end(), psd.begin());
        } else if (key == "answerProbe" || key == "garbage") {
          if (!value.is_boolean()) return "\"" + key + "\" must be true or false";
          (key == "garbage" ? garbage : answerProbe) = value.get<bool>();
        } else if (key == "matrix" || key == "cfg") {
          const size_t len = key == "matrix" ? kMatrixLen : kCfgLen;
          const auto bytes = HexField(value, len);
          if (!bytes) return "\"" + key + "\" must be at most " + std::to_string(len) + " bytes in hex";
          (key == "matrix" ? matrix : cfg) = *bytes;
        } else if (key == "macros" || key == "rgbTab" || key == "live") {
          const size_t max = key == "macros" ? kMacroMax : key == "rgbTab" ? kRgbTabMax : kLiveMax;
          const auto bytes =
              value.is_string() ? ParseHexBytes(value.get<std::string>()) : std::nullopt;
          if (!bytes || bytes->size() > max)
            return "\"" + key + "\" must be at most " + std::to_string(max) + " bytes in hex";
          (key == "macros" ? macros : key == "rgbTab" ? rgbTab : live) = *bytes;
        } else if (key == "groups") {
          if (!value.is_object()) return "\"groups\" must map group numbers 0-9 to hex";
          for (const auto& [g, hex] : value.items()) {
            const auto n = IntField(json(g), 0, static_cast<int>(kGroups) - 1);
            const auto bytes = HexField(hex, kGroupLen);
            if (!n || !bytes) return "\"groups\" must map group numbers 0-9 to at most 378 bytes";
            groups[static_cast<size_t>(*n)] = *bytes;
          }
        } else if (key == "liveWrites") {
          const auto n = IntField(value, 0, 1 << 30);
          if (!n) return "\"liveWrites\" must be a count";
          liveWrites = *n;
        } else {
          return "unknown key \"" + key + "\"";
        }
      }
    }
    m_psd = psd;
    m_answerProbe = answerProbe;
    m_garbage = garbage;
    m_matrix = std::move(matrix);
    m_cfg = std::move(cfg);
    m_macros = std::move(macros);
    m_groups = std::move(groups);
    m_rgbTab = std::move(rgbTab);
    m_live = std::move(live);
    m_liveWrites = liveWrites;
    PowerOn();
    return {};
  }

  void PowerOn() override {
    m_header.fill(0);
    m_identify = false;
    m_pending.clear();
  }

 private:
  static bool IsWrite(uint8_t op) {
    return op == kOpMatrix || op == kOpCfg || op == kOpMacro || op == kOpGroup ||
           op == kOpLive || op == kOpRgbTab;
  }
  static bool IsRead(uint8_t op) {
    const uint8_t base = op & ~kRead;
    return (op & kRead) != 0 &&
           (base == kOpMatrix || base == kOpCfg || base == kOpGroup || base == kOpLive);
  }

  // One chunk of a transfer; false when the firmware stalls on it.
  bool Chunk(const std::array<uint8_t, kHeaderLen>& h, std::span<const uint8_t> report) {
    const uint8_t op = h[1], sub = h[2], count = h[4], index = h[5];
    const size_t len = GetLe16(&h[6]);
    if (count == 0 || index >= count || len > kChunkMax) return false;
    if ((op & ~kRead) == kOpGroup && sub >= kGroups) return false;
    if (IsRead(op)) return true;  // answered by the next get-feature
    if (index == 0) {
      m_pending.clear();
      m_pendingOp = op;
      m_pendingSub = sub;
    } else if (m_pendingOp != op || m_pendingSub != sub || m_pendingIndex + 1 != index) {
      m_pending.clear();
      return false;
    }
    if (op == kOpMacro && m_pending.size() + len > kMacroMax) return false;
    m_pendingIndex = index;
    for (size_t i = 0; i < len; ++i)
      m_pending.push_back(kHeaderLen + i < report.size() ? report[kHeaderLen + i] : 0);
    if (index + 1 == count) Store(op, sub);
    return true;
  }

  void Store(uint8_t op, uint8_t sub) {
    const auto keep = [&](std::vector<uint8_t>& table) {
      std::copy_n(m_pending.begin(), std::min(table.size(), m_pending.size()), table.begin());
    };
    switch (op) {
      case kOpMatrix: keep(m_matrix); break;
      case kOpCfg: keep(m_cfg); break;
      case kOpGroup: {
        auto& g = m_groups[sub];
        g.assign(kGroupLen, 0);
        keep(g);
        break;
      }
      case kOpMacro: m_macros = m_pending; break;
      case kOpRgbTab:
        m_rgbTab.assign(m_pending.begin(),
                        m_pending.begin() + static_cast<std::ptrdiff_t>(
                                                std::min(m_pending.size(), kRgbTabMax)));
        break;
      case kOpLive:
        m_live.assign(m_pending.begin(),
                      m_pending.begin() +
                          static_cast<std::ptrdiff_t>(std::min(m_pending.size(), kLiveMax)));
        ++m_liveWrites;
        break;
      default: break;
    }
    m_pending.clear();
  }

  const std::vector<uint8_t>* Table(uint8_t op, uint8_t sub) const {
    switch (op) {
      case kOpMatrix: return &m_matrix;
      case kOpCfg: return &m_cfg;
      case kOpLive: return &m_live;
      case kOpGroup: {
        const auto it = m_groups.find(sub);
        return it == m_groups.end() ? nullptr : &it->second;
      }
      default: return nullptr;
    }
  }

  uint8_t NotifyReportId() const {
    const std::vector<uint8_t>& ids = m_notify->info.reportIds;
    return ids.empty() ? 0 : ids.front();
  }

  uint8_t NextNoise() {
    // xorshift32: the same noise on every run, different on every byte.
    m_noise ^= m_noise << 13;
    m_noise ^= m_noise >> 17;
    m_noise ^= m_noise << 5;
    return static_cast<uint8_t>(m_noise);
  }

  EmuDeviceContext* m_device = nullptr;
  const EmuInterface* m_cmd = nullptr;
  const EmuInterface* m_notify = nullptr;
  std::array<uint8_t, kPsdLen> m_psd{};
  bool m_answerProbe = true;
  bool m_garbage = false;
  std::array<uint8_t, kHeaderLen> m_header{};
  bool m_identify = false;
  uint32_t m_noise = 0x2545F491;
  // Stored tables.
  std::vector<uint8_t> m_matrix = std::vector<uint8_t>(kMatrixLen, 0);
  std::vector<uint8_t> m_cfg = std::vector<uint8_t>(kCfgLen, 0);
  std::vector<uint8_t> m_macros;
  std::map<size_t, std::vector<uint8_t>> m_groups;
  std::vector<uint8_t> m_rgbTab;
  std::vector<uint8_t> m_live;
  int m_liveWrites = 0;
  // The transfer being received.
  std::vector<uint8_t> m_pending;
  uint8_t m_pendingOp = 0;
  uint8_t m_pendingSub = 0;
  uint8_t m_pendingIndex = 0;
};

}  // namespace

std::unique_ptr<EmuModel> MakeNewKbEmuModel() { return std::make_unique<NewKbEmuModel>(); }

}  // namespace varnel
