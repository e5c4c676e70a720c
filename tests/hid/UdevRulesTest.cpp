// The udev rule file made from the configured ids, and its installation into a folder.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "config/AppConfig.h"
#include "hid/UdevRules.h"

namespace varnel {
namespace {

// Keeps only the non-empty lines that do not start with '#', so comments and blank lines in the
// generated text do not affect comparisons; a last line without '\n' is still taken, since find
// gives npos and substr runs to the end.
std::vector<std::string> RuleLines(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    const size_t nl = text.find('\n', pos);
    const std::string line = text.substr(pos, nl - pos);
    if (!line.empty() && line[0] != '#') lines.push_back(line);
    if (nl == std::string::npos) break;
    pos = nl + 1;
  }
  return lines;
}

// Per the expected list, mouse wPid entries come first, then wPid2 entries, with zeros dropped and
// duplicates kept (0x0036 twice), followed by the keyboard's wPid; the pad appears only once
// nPadFw is non-zero, and then it comes last.
TEST(UdevRules, ConfiguredSlotsGiveTheirIds) {
  GVar var;
  var.nMsFw = 5;
  var.Ms.wVid = 0x258A;
  var.Ms.wPid = {0x0036, 0, 0x0038, 0, 0};
  var.Ms.wPid2 = {0x0037, 0x0036, 0, 0, 0};
  var.nKbFw = 20;
  var.Kb.wVid = 0x258A;
  var.Kb.wPid = 0x0120;
  var.Kb.wPid2 = 0;
  var.Pad.wVid = 0x1234;  // the pad slot is not configured (PadFw 0)
  var.Pad.wPid = 0x5678;
  const std::vector<UdevDeviceId> want = {
      {0x258A, 0x0036}, {0x258A, 0x0038}, {0x258A, 0x0037}, {0x258A, 0x0036}, {0x258A, 0x0120}};
  EXPECT_EQ(ConfiguredUdevIds(var), want);

  var.nPadFw = 1;
  EXPECT_EQ(ConfiguredUdevIds(var).back(), (UdevDeviceId{0x1234, 0x5678}));
  EXPECT_TRUE(ConfiguredUdevIds(GVar{}).empty());
}

// Six ids give three rule pairs: the repeated 0x0036 yields one pair, and ids with a zero vendor
// or product give none; each pair matches USB attributes in lower-case hex and the hid device name
// in upper-case hex.
TEST(UdevRules, OneUsbAndOneHidNameRulePerDistinctId) {
  const std::string text = MakeUdevRules(
      {{0x258A, 0x0036}, {0x258A, 0x0037}, {0x258A, 0x0036}, {0x046D, 0xC08B}, {0, 0x1234},
       {0x258A, 0}});
  const std::vector<std::string> want = {
      R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="258a", ATTRS{idProduct}=="0036", TAG+="uaccess")",
      R"(SUBSYSTEM=="hidraw", KERNELS=="????:258A:0036.*", TAG+="uaccess")",
      R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="258a", ATTRS{idProduct}=="0037", TAG+="uaccess")",
      R"(SUBSYSTEM=="hidraw", KERNELS=="????:258A:0037.*", TAG+="uaccess")",
      R"(SUBSYSTEM=="hidraw", ATTRS{idVendor}=="046d", ATTRS{idProduct}=="c08b", TAG+="uaccess")",
      R"(SUBSYSTEM=="hidraw", KERNELS=="????:046D:C08B.*", TAG+="uaccess")",
  };
  EXPECT_EQ(RuleLines(text), want);
  // Access comes only from the uaccess tag, never from a MODE setting.
  EXPECT_EQ(text.find("MODE"), std::string::npos);
  EXPECT_EQ(text.back(), '\n');
  EXPECT_TRUE(RuleLines(MakeUdevRules({})).empty());
}

// Each test gets a fresh temporary folder; File is where InstallUdevRules is expected to write.
class UdevInstall : public ::testing::Test {
 protected:
  test::TempDir dir;
  std::filesystem::path File() const { return dir.path() / "70-varnel.rules"; }
};

TEST_F(UdevInstall, WritesReplacesAndLeavesNothingElse) {
  dir.Write("70-varnel.rules", "old rules\n");
  // Under umask 077 a newly created file would be 0600, so the 0644 checked below must be set by
  // the installer itself; the old mask is restored at once.
  const mode_t oldMask = ::umask(077);  // the file is readable whatever the umask
  const UdevInstallResult r = InstallUdevRules(dir.path(), "new rules\n");
  ::umask(oldMask);
  ASSERT_TRUE(r.ok) << r.error;
  EXPECT_EQ(r.file, File());
  EXPECT_EQ(test::ReadFile(File()), "new rules\n");
  struct stat st{};
  ASSERT_EQ(::stat(File().c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 07777, 0644u);
  // Only the rules file may remain; any temporary used for the replacement must be gone.
  size_t entries = 0;
  for ([[maybe_unused]] const auto& e : std::filesystem::directory_iterator(dir.path())) ++entries;
  EXPECT_EQ(entries, 1u);  // no temporary file left behind
}

// A missing folder fails without counting as a permission error, and the error names the path.
TEST_F(UdevInstall, FolderThatCannotTakeTheFile) {
  const UdevInstallResult missing = InstallUdevRules(dir.path() / "no-such-folder", "x");
  EXPECT_FALSE(missing.ok);
  EXPECT_FALSE(missing.permissionDenied);
  EXPECT_NE(missing.error.find("no-such-folder"), std::string::npos) << missing.error;

  const auto file = dir.Write("plain-file", "x");
  EXPECT_FALSE(InstallUdevRules(file, "x").ok);

  // Root bypasses permission bits, so the locked-folder check cannot fail there.
  if (::geteuid() == 0) GTEST_SKIP() << "root may write into any folder";
  const auto locked = dir.path() / "locked";
  std::filesystem::create_directory(locked);
  ::chmod(locked.c_str(), 0555);
  const UdevInstallResult denied = InstallUdevRules(locked, "x");
  ::chmod(locked.c_str(), 0755);
  EXPECT_FALSE(denied.ok);
  EXPECT_TRUE(denied.permissionDenied) << denied.error;
  EXPECT_FALSE(std::filesystem::exists(locked / "70-varnel.rules"));
}

// RunProgram yields the exit status, compared as 3 and 0 here, and converts to false when the
// program cannot be run, with a reason written into why.
TEST(UdevPrograms, ExitStatusAndMissingPrograms) {
  std::string why;
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exit 3"}, &why), 3);
  EXPECT_EQ(RunProgram("/bin/sh", {"-c", "exit 0"}, &why), 0);
  EXPECT_FALSE(RunProgram("/nonexistent/udevadm", {}, &why));
  EXPECT_FALSE(why.empty());

  test::TempDir bin;
  {
    // With PATH reduced to an empty folder, FindUdevadm finds nothing until an executable udevadm
    // is placed there; PATH is restored when the block ends.
    test::ScopedEnv path("PATH", bin.path().c_str());
    EXPECT_FALSE(FindUdevadm());
    const auto tool = bin.Write("udevadm", "#!/bin/sh\n");
    ::chmod(tool.c_str(), 0755);
    EXPECT_EQ(FindUdevadm(), tool);
  }
}

}  // namespace
}  // namespace varnel
