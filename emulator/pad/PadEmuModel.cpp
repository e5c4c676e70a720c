// The lit mouse pad ("Pad", PadFw 40): one vendor interface (usage page 0xFF00, usage 1) with
// feature report 0x30 of 27 bytes, the general block after the report id.
//
//   get-feature {0x30}: {0x30, the 26-byte general block}
//   set-feature {0x30, 26 bytes}: bytes 2-25 (effect, speed and brightness, option, colours) are
//        kept; bytes 0-1 are the pad's identification code, which the host cannot change.
//   An effect code above 10 is one the firmware does not know: it stalls (the host sees an I/O
//   error) and nothing changes.
//
// State (hex strings are bytes, blanks allowed; shorter texts are padded with zeros):
//   { "code": "<2 bytes>", "general": "<24 bytes: block bytes 2-25>" }
// Without "general" the pad runs its own first effect: code 1, speed 2, brightness code 4 and the
// colours red, blue, green, violet, amber, pink and white.
#include "emulator/EmuModel.h"

namespace varnel {

using nlohmann::json;

namespace {

constexpr uint8_t kReportId = 0x30;
constexpr size_t kBlockLen = 26;
constexpr size_t kReportLen = kBlockLen + 1;
constexpr size_t kCodeLen = 2;
constexpr size_t kGeneralLen = kBlockLen - kCodeLen;
constexpr uint8_t kLastEffectCode = 10;

using General = std::array<uint8_t, kGeneralLen>;

General DefaultGeneral() {
  return {1,    0x42, 0,    0xFF, 0,    0,    0,    0,    0xFF, 0,    0xFF, 0,
          0x80, 0,    0xFF, 0xFA, 0xC6, 0x03, 0xFA, 0x03, 0x6A, 0xFF, 0xFF, 0xFF};
}

class PadEmuModel final : public EmuModel {
 public:
  std::string Attach(EmuDeviceContext& device) override {
    for (const EmuInterface& i : device.Interfaces()) {
      if (i.info.usagePage != 0xFF00 || i.info.featureLen != static_cast<int32_t>(kReportLen))
        continue;
      m_general = &i;
      break;
    }
    if (m_general == nullptr)
      return "family Pad needs a vendor interface (usage page 0xff00) with feature length 27";
    return {};
  }

  HidStatus SetFeature(const EmuInterface& iface, std::span<const uint8_t> report) override {
    if (&iface != m_general || report.size() < kReportLen || report[0] != kReportId)
      return HidStatus::IoError;
    if (report[1 + kCodeLen] > kLastEffectCode) return HidStatus::IoError;
    std::copy_n(report.begin() + 1 + kCodeLen, kGeneralLen, m_state.begin());
    return HidStatus::Ok;
  }

  HidStatus GetFeature(const EmuInterface& iface, std::span<uint8_t> report) override {
    if (&iface != m_general || report.empty() || report[0] != kReportId) return HidStatus::IoError;
    FillReport(report, m_code);
    FillReport(report, m_state, 1 + kCodeLen);
    return HidStatus::Ok;
  }

  json DumpState() const override {
    return {{"code", TrimmedHex(m_code)}, {"general", TrimmedHex(m_state)}};
  }

  std::string RestoreState(const json& state) override {
    std::array<uint8_t, kCodeLen> code{};
    General general = DefaultGeneral();
    if (!state.is_null()) {
      if (!state.is_object()) return "state must be a JSON object";
      for (const auto& [key, value] : state.items()) {
        if (key == "code") {
          const auto bytes = HexField(value, kCodeLen);
          if (!bytes) return "\"code\" must be the pad's 2-byte identification code in hex";
          std::copy(bytes->begin(), bytes->end(), code.begin());
        } else if (key == "general") {
          const auto bytes = HexField(value, kGeneralLen);
          if (!bytes) return "\"general\" must be at most 24 bytes in hex (block bytes 2-25)";
          std::copy(bytes->begin(), bytes->end(), general.begin());
        } else {
          return "unknown key \"" + key + "\"";
        }
      }
    }
    m_code = code;
    m_state = general;
    return {};
  }

 private:
  const EmuInterface* m_general = nullptr;
  std::array<uint8_t, kCodeLen> m_code{};
  General m_state = DefaultGeneral();
};

}  // namespace

std::unique_ptr<EmuModel> MakePadEmuModel() { return std::make_unique<PadEmuModel>(); }

}  // namespace varnel
