#pragma once
// The varnelctl fixture (CliTestSupport.h) on a shipped model folder and its emulated devices.
#include <nlohmann/json.hpp>

#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "CliTestSupport.h"

namespace varnel::test {

// CliTest on a shipped model folder (build/models/MODEL) and its emulated devices
// (data/models/MODEL/emulator.json, copied to `description`, which a test may replace).
class ShippedModelCli : public CliTest {
 protected:
  explicit ShippedModelCli(std::string model) : m_model(std::move(model)) {
    appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "models" / m_model;
    description = dir.Write("bus.json", Shipped().dump());
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }
  nlohmann::json Shipped() const {
    return nlohmann::json::parse(ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/" +
                                          m_model + "/emulator.json"));
  }

  std::filesystem::path description;
  ScopedEnv trace{"VARNEL_TRACE", nullptr};

 private:
  std::string m_model;
};

}  // namespace varnel::test
