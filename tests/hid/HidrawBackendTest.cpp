// The hidraw backend on this machine: whatever hidraw nodes sysfs has (often none, as here), and
// the answers for paths and handles that are no hidraw interface. Transfers on real nodes are
// checked against a kernel's uhid devices in a VM, not here.
#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <filesystem>
#include <set>
#include <string>
#include <system_error>

#include "TestSupport.h"
#include "hid/HidPath.h"
#include "hid/HidrawBackend.h"

namespace varnel {
namespace {

std::set<std::string> SysfsNodes() {
  std::set<std::string> nodes;
  std::error_code ec;
  for (const auto& e : std::filesystem::directory_iterator("/sys/class/hidraw", ec))
    nodes.insert("/dev/" + e.path().filename().string());
  return nodes;
}

TEST(HidrawBackend, EnumeratesTheNodesOfSysfs) {
  auto backend = CreateHidrawBackend();
  ASSERT_NE(backend, nullptr);
  const std::set<std::string> nodes = SysfsNodes();
  const auto list = backend->Enumerate();
  if (nodes.empty()) {
    EXPECT_TRUE(list.empty());
    return;
  }
  // Every node gives at least one interface, and every interface path names a node.
  std::set<std::string> seen;
  for (const HidInterfaceInfo& info : list) {
    const std::string node = ParseCollectionPath(info.path).node;
    EXPECT_TRUE(nodes.count(node)) << info.path;
    seen.insert(node);
  }
  EXPECT_EQ(seen, nodes);
}

TEST(HidrawBackend, PathsThatAreNoHidrawInterface) {
  auto backend = CreateHidrawBackend();
  test::TempDir dir;
  const std::string file = dir.Write("not-a-node", "x").string();
  const char* paths[] = {"", "/dev/hidraw-none", "/dev/hidraw-none#2", "/dev/null",
                         file.c_str(), dir.path().c_str()};
  for (const char* path : paths) {
    for (HidOpenAccess access : {HidOpenAccess::None, HidOpenAccess::ReadWrite}) {
      const auto r = backend->Open(path, access);
      EXPECT_EQ(r.status, HidStatus::Gone) << path;
      EXPECT_EQ(r.value, kNullHidHandle) << path;
    }
  }
}

TEST(HidrawBackend, HandlesThatAreNotOpenAnswerGone) {
  auto backend = CreateHidrawBackend();
  std::array<uint8_t, 8> buf{5};
  HidStopSignal stop;
  for (HidHandle h : {kNullHidHandle, HidHandle{1}, HidHandle{0xDEAD}}) {
    EXPECT_EQ(backend->SetFeature(h, buf), HidStatus::Gone);
    EXPECT_EQ(backend->GetFeature(h, buf).status, HidStatus::Gone);
    EXPECT_EQ(backend->Read(h, buf, kHidWaitForever, &stop).status, HidStatus::Gone);
    EXPECT_EQ(backend->Write(h, buf).status, HidStatus::Gone);
    backend->Close(h);  // harmless
  }
}

}  // namespace
}  // namespace varnel
