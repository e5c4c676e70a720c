#pragma once
// A fixture for varnelctl commands run in-process: the shipped application folder (or another),
// a fresh data folder, HOME and XDG_DATA_HOME inside a temporary folder, and a virtual program
// clock, so that pauses (IDs drawn from the clock) take no real time.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "TestSupport.h"
#include "platform/Clock.h"

namespace varnel::test {

class CliTest : public ::testing::Test {
 protected:
  // The global options every run starts with.
  virtual std::vector<std::string> Globals() const {
    return {"--app-dir", appDir.string(), "--data-dir", data.string()};
  }
  int Run(const std::vector<std::string>& args) {
    std::vector<std::string> all = Globals();
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // The JSON a command printed; the command must end with rc.
  nlohmann::json Json(const std::vector<std::string>& args, int rc = 0) {
    EXPECT_EQ(Run(args), rc) << err.str();
    return nlohmann::json::parse(out.str());
  }

  VirtualClock clock;
  ScopedClock clockScope{clock};
  TempDir dir;
  ScopedEnv home{"HOME", dir.path().c_str()};
  ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  std::filesystem::path appDir = std::filesystem::path(VARNEL_BUILD_DIR) / "app";
  std::filesystem::path data = dir.path() / "data";
  std::ostringstream out, err;
};

}  // namespace varnel::test
