#include "emulator/EmuModel.h"

#include <algorithm>
#include <cctype>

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

bool SameName(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

}  // namespace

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
  if (offset >= report.size()) return;
  const size_t n = std::min(data.size(), report.size() - offset);
  std::copy_n(data.begin(), n, report.begin() + static_cast<std::ptrdiff_t>(offset));
}

}  // namespace varnel
