// The real demo window under a virtual X server: Apply pressed in the window puts the same reports
// on the wire as `varnelctl apply` for the same profile store.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "ProcessSupport.h"
#include "TestSupport.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;

int RunToEnd(const std::vector<std::string>& args) {
  const pid_t pid = test::SpawnProgram(args, {});
  int status = -1;
  waitpid(pid, &status, 0);
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// The transfers of a trace, "op data" per line (paths and input reads left out).
std::vector<std::string> Transfers(const fs::path& trace) {
  std::vector<std::string> out;
  std::ifstream in(trace);
  for (std::string line; std::getline(in, line);) {
    const auto j = nlohmann::json::parse(line);
    const std::string op = j["op"];
    if (op != "read") out.push_back(op + " " + j["data"].get<std::string>());
  }
  return out;
}

TEST(DemoWindowTest, ApplyFromTheWindowWritesWhatTheCommandLineWrites) {
  test::TempDir dir;
  const fs::path build = VARNEL_BUILD_DIR;
  const fs::path desc = build / "app" / "emulator.json";
  const std::string ctl = (build / "varnelctl").string();
  // One profile store for both: made once, copied.
  const fs::path seed = dir.path() / "seed";
  ASSERT_EQ(RunToEnd({ctl, "--data-dir", seed.string(), "profiles", "new", "Arena"}), 0);
  const fs::path cliData = dir.path() / "cli" / "data", demoData = dir.path() / "demo" / "data";
  for (const fs::path& to : {cliData, demoData}) {
    fs::create_directories(to);
    fs::copy(seed, to, fs::copy_options::recursive);
  }

  // The command line: what finding the mouse sends, then finding and applying.
  const fs::path findTrace = dir.path() / "find.jsonl", cliTrace = dir.path() / "cli.jsonl";
  ASSERT_EQ(RunToEnd({ctl, "--data-dir", (dir.path() / "find").string(), "--emulate", desc.string(),
                      "--trace", findTrace.string(), "devices"}), 0);
  ASSERT_EQ(RunToEnd({ctl, "--data-dir", cliData.string(), "--emulate", desc.string(), "--trace",
                      cliTrace.string(), "apply"}), 0);

  // The window: started, then its Apply button pressed through the demo's control FIFO.
  test::Xvfb x;
  ASSERT_FALSE(x.display.empty()) << "Xvfb did not start";
  const fs::path demoTrace = dir.path() / "demo.jsonl";
  const fs::path runtime = dir.path() / "run";
  fs::create_directories(runtime);
  fs::permissions(runtime, fs::perms::owner_all);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const pid_t demo = test::SpawnProgram({(build / "varnel").string(), "--demo"},
                           {"DISPLAY=" + x.display, "QT_QPA_PLATFORM=xcb", "VARNEL_REPORT_MAPPED=1",
                            "VARNEL_DATA_DIR=" + demoData.string(), "VARNEL_TRACE=" + demoTrace.string(),
                            "XDG_RUNTIME_DIR=" + runtime.string()},
                           out[1]);
  close(out[1]);
  ASSERT_GT(demo, 0);
  std::string buffer;
  EXPECT_FALSE(test::ReadLineStartingWith(out[0], "varnel: ready", buffer).empty());
  // Only what the apply sends: the trace starts over here (it is appended to).
  { std::ofstream truncate(demoTrace, std::ios::trunc); }
  {
    std::ofstream fifo(demoData / ".demo" / "control");
    fifo << "apply\n" << std::flush;
  }
  EXPECT_FALSE(test::ReadLineStartingWith(out[0], "applied", buffer).empty());
  {
    std::ofstream fifo(demoData / ".demo" / "control");
    fifo << "quit\n" << std::flush;
  }
  int status = -1;
  waitpid(demo, &status, 0);
  close(out[0]);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;

  std::vector<std::string> expected = Transfers(cliTrace);
  const std::vector<std::string> find = Transfers(findTrace);
  ASSERT_GE(expected.size(), find.size());
  ASSERT_TRUE(std::equal(find.begin(), find.end(), expected.begin()));
  expected.erase(expected.begin(), expected.begin() + static_cast<ptrdiff_t>(find.size()));
  ASSERT_FALSE(expected.empty());
  EXPECT_EQ(Transfers(demoTrace), expected);
}

}  // namespace
}  // namespace varnel
