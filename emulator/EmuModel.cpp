/*
 * Holds the registry of firmware models and the default answers and field helpers that models
 * share. EmuModelList.h is included twice with different VARNEL_EMU_MODEL definitions: first to
 * declare each factory, then to build kModels from them, so that one line per family in that list
 * registers it. FindEmuModel and EmuModelNames both read that table in list order. The helpers
 * move report bytes and convert state JSON fields to bytes and integers, reporting a bad value as
 * nullopt instead of throwing.
 */
#include "emulator/EmuModel.h"

#include <algorithm>
#include <cctype>

#include "platform/NumberText.h"

namespace varnel {

#define VARNEL_EMU_MODEL(name, factory) std::unique_ptr<EmuModel> factory();
#include "emulator/EmuModelList.h"
#undef VARNEL_EMU_MODEL

namespace {

const EmuModelInfo kModels[] = {
#define VARNEL_EMU_MODEL(name, factory) {name, &factory},
#include "emulator/EmuModelList.h"
#undef VARNEL_EMU_MODEL
};

// Case-insensitive comparison; the cast to unsigned char keeps std::tolower defined for bytes
// above 0x7F.
bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

// Base answers for families that do not override them: writes and set-features are accepted and
// ignored, while get-features fail.
HidStatus EmuModel::SetFeature(const EmuInterface&, std::span<const uint8_t>) {
  return HidStatus::Ok;
}

HidStatus EmuModel::GetFeature(const EmuInterface&, std::span<uint8_t>) {
  return HidStatus::IoError;
}

HidStatus EmuModel::Write(const EmuInterface&, std::span<const uint8_t>) { return HidStatus::Ok; }

std::string EmuModel::Trigger(std::string_view event, const std::vector<std::string>&) {
  return "the family has no event \"" + std::string(event) + "\"";
}

const EmuModelInfo* FindEmuModel(std::string_view family) {
  for (const EmuModelInfo& m : kModels)
    if (SameName(m.name, family)) return &m;
  return nullptr;
}

std::vector<std::string> EmuModelNames() {
  std::vector<std::string> names;
  for (const EmuModelInfo& m : kModels) names.emplace_back(m.name);
  return names;
}

void FillReport(std::span<uint8_t> report, std::span<const uint8_t> data, size_t offset) {
  // An offset at or past the end copies nothing. Otherwise the data is cut to fit: with an 8-byte
  // report, 10 data bytes and offset 1, 7 bytes are copied.
  if (offset >= report.size()) return;
  const size_t n = std::min(data.size(), report.size() - offset);
  std::copy_n(data.begin(), n, report.begin() + static_cast<std::ptrdiff_t>(offset));
}

std::string TrimmedHex(std::span<const uint8_t> bytes) {
  size_t n = bytes.size();
  while (n > 1 && bytes[n - 1] == 0) --n;
  return ToHex(bytes.first(n));
}

std::optional<std::vector<uint8_t>> HexField(const nlohmann::json& value, size_t maxLen,
                                             bool exact) {
  if (!value.is_string()) return std::nullopt;
  auto bytes = ParseHexBytes(value.get<std::string>());
  // Shorter input is zero-padded to maxLen, so "01 02" with maxLen 4 gives 01 02 00 00. With
  // exact, only a full-length text is accepted.
  if (!bytes || bytes->size() > maxLen || (exact && bytes->size() != maxLen)) return std::nullopt;
  bytes->resize(maxLen, 0);
  return bytes;
}

std::optional<int> IntField(const nlohmann::json& value, int lo, int hi) {
  std::optional<int64_t> v;
  if (value.is_number_integer()) {
    v = value.get<int64_t>();
  } else if (value.is_string()) {
    const auto n = ParseUnsigned64(value.get<std::string>(), NumberStyle::DecimalOrHex);
    // A string value cannot be negative, and checking it against hi before the cast stops a huge
    // value from turning negative in int64.
    if (n && *n <= static_cast<uint64_t>(hi)) v = static_cast<int64_t>(*n);
  }
  if (!v || *v < lo || *v > hi) return std::nullopt;
  return static_cast<int>(*v);
}

}  // namespace varnel
