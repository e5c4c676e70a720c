// Keyboards of the "New" family: a command interface (520-byte feature report, id 6) and a
// notify interface (4-byte input report) that the host pairs by a probe handshake.
//
// Every command is a set-feature whose bytes 1..7 are the header (op, sub, 0, chunk count, chunk
// index, chunk length little-endian); a get-feature that follows answers with that header.
// - Probe (op 0xAA, sub 0xC7): the keyboard speaks on its own notify interface, one input report
//   of the notify length: report id, 0xAA, 0xC7, 0 (unless "answerProbe" is false).
// - Identification (op 0x82): the next get-feature carries the 8-byte identification block at
//   report bytes 8..15.
// - "garbage": every get-feature answers noise after the report id instead.
// State: { "psd": "<16 hex digits>", "answerProbe": true, "garbage": false }.
#include <optional>

#include "emulator/EmuModel.h"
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
    m_header.fill(0);
    std::copy_n(report.begin(), std::min(report.size(), kHeaderLen), m_header.begin());
    m_identify = report.size() > 1 && report[1] == kOpIdentify;
    if (report.size() > 2 && report[1] == kOpProbe && report[2] == kSubProbe && m_answerProbe) {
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
    return HidStatus::Ok;
  }

  json DumpState() const override {
    return {{"psd", ToHex(m_psd)},
            {"answerProbe", m_answerProbe},
            {"garbage", m_garbage}};
  }

  std::string RestoreState(const json& state) override {
    std::array<uint8_t, kPsdLen> psd{};
    bool answerProbe = true, garbage = false;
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
        } else {
          return "unknown key \"" + key + "\"";
        }
      }
    }
    m_psd = psd;
    m_answerProbe = answerProbe;
    m_garbage = garbage;
    PowerOn();
    return {};
  }

  void PowerOn() override {
    m_header.fill(0);
    m_identify = false;
  }

 private:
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
};

}  // namespace

std::unique_ptr<EmuModel> MakeNewKbEmuModel() { return std::make_unique<NewKbEmuModel>(); }

}  // namespace varnel
