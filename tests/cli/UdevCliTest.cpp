// varnelctl udev-rules / install-udev-rules with the shipped configuration, installing into a
// temporary folder, with stand-in udevadm programs on PATH.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "TestSupport.h"

namespace varnel {
namespace {

using test::TempDir;

// Each test gets its own temporary folder and bin folder. HOME and XDG_DATA_HOME point into the
// temporary folder, and PATH holds only bin, so the only udevadm found is one a test writes there.
class UdevCli : public ::testing::Test {
 protected:
  // Prepends the built app folder and a data folder in the temporary folder, and clears both
  // streams so they hold only this run's output.
  int Run(std::vector<std::string> args) {
    std::vector<std::string> all = {"--app-dir", std::string(VARNEL_BUILD_DIR) + "/app",
                                    "--data-dir", (dir.path() / "data").string()};
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // The printed rules are the exact content that install-udev-rules must write.
  std::string Rules() {
    EXPECT_EQ(Run({"udev-rules"}), 0) << err.str();
    return out.str();
  }
  // A udevadm that appends its arguments to a log and exits with status.
  void FakeUdevadm(int status) {
    // Each call appends one line with its arguments, so the log shows every udevadm call in order.
    const auto tool = bin.Write("udevadm", "#!/bin/sh\necho \"$@\" >> '" + Log().string() +
                                               "'\nexit " + std::to_string(status) + "\n");
    ::chmod(tool.c_str(), 0755);
  }
  std::filesystem::path Log() const { return dir.path() / "udevadm.log"; }
  std::filesystem::path Dest() const { return dir.path() / "rules.d"; }

  // Declared before the ScopedEnv members, because members initialise in declaration order and
  // those read these paths.
  TempDir dir, bin;
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  test::ScopedEnv path{"PATH", bin.path().c_str()};
  std::ostringstream out, err;
};

TEST_F(UdevCli, PrintsTheRulesOfTheConfiguredDevices) {
  const std::string rules = Rules();
  // The shipped mouse (PID and PID2) and keyboard.
  for (const char* line :
       {R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="258a", ATTRS{idProduct}=="0036", TAG+="uaccess")",
        R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="258a", ATTRS{idProduct}=="0037", TAG+="uaccess")",
        R"(SUBSYSTEM=="hidraw", KERNELS=="????:258A:0120.*", TAG+="uaccess")"})
    EXPECT_NE(rules.find(line), std::string::npos) << line << "\n" << rules;
  EXPECT_EQ(rules.find("MODE"), std::string::npos);
}

TEST_F(UdevCli, InstallWritesTheFileAndReloadsUdev) {
  // The folder must exist; installing into a missing one fails, as the last test shows.
  std::filesystem::create_directory(Dest());
  const std::string rules = Rules();
  struct Case {
    const char* what;
    int udevadm;  // exit status of the stand-in, -1: none on PATH
    std::vector<std::string> extra;
    const char* log;     // what udevadm was asked
    const char* stderrHas;
  };
  const Case cases[] = {
      {"udevadm runs", 0, {}, "control --reload\ntrigger --subsystem-match=hidraw\n", ""},
      {"udevadm fails: reported, not fatal", 1, {},
       "control --reload\ntrigger --subsystem-match=hidraw\n", "failed (exit status 1)"},
      {"no udevadm", -1, {}, "", "udevadm not found"},
      {"--no-reload", 0, {"--no-reload"}, "", ""},
  };
  // Every case removes the log, the tool and the rules file so nothing carries over from the
  // previous case.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::filesystem::remove(Log());
    std::filesystem::remove(bin.path() / "udevadm");
    std::filesystem::remove(Dest() / "70-varnel.rules");
    if (c.udevadm >= 0) FakeUdevadm(c.udevadm);
    std::vector<std::string> args = {"install-udev-rules", "--dest", Dest().string()};
    args.insert(args.end(), c.extra.begin(), c.extra.end());
    // The command succeeds even when udevadm fails or is missing; those problems appear only on
    // stderr.
    ASSERT_EQ(Run(args), 0) << err.str();
    EXPECT_EQ(test::ReadFile(Dest() / "70-varnel.rules"), rules);
    EXPECT_NE(out.str().find((Dest() / "70-varnel.rules").string()), std::string::npos);
    // A missing log counts as empty, so an empty expected log means udevadm never ran.
    EXPECT_EQ(std::filesystem::exists(Log()) ? test::ReadFile(Log()) : "", c.log);
    // An empty stderrHas is always found, so those cases do not check stderr.
    EXPECT_NE(err.str().find(c.stderrHas), std::string::npos) << err.str();
  }
}

TEST_F(UdevCli, FolderThatCannotTakeTheFileFails) {
  FakeUdevadm(0);
  EXPECT_EQ(Run({"install-udev-rules", "--dest", (dir.path() / "missing").string()}), 1);
  EXPECT_NE(err.str().find("cannot write"), std::string::npos) << err.str();
  EXPECT_FALSE(std::filesystem::exists(Log()));  // udev is not reloaded after a failure

  // Root can write into a read-only folder, so this half would not fail.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  std::filesystem::create_directory(Dest());
  ::chmod(Dest().c_str(), 0555);
  // Permissions are restored before any check so the folder stays removable afterwards.
  const int rc = Run({"install-udev-rules", "--dest", Dest().string()});
  ::chmod(Dest().c_str(), 0755);
  EXPECT_EQ(rc, 1);
  EXPECT_NE(err.str().find("sudo varnelctl install-udev-rules"), std::string::npos) << err.str();
}

}  // namespace
}  // namespace varnel
