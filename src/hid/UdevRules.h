#pragma once
// The udev rule file that lets the user at the seat open the hidraw nodes of the configured
// devices (TAG+="uaccess": logind gives the active session's user an ACL on the node; no
// world-writable mode), and its installation.
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/Process.h"

namespace varnel {

struct GVar;

inline constexpr const char* kUdevRulesFileName = "70-varnel.rules";
inline constexpr const char* kUdevRulesDir = "/etc/udev/rules.d";

struct UdevDeviceId {
  uint16_t vendorId = 0;
  uint16_t productId = 0;
  bool operator==(const UdevDeviceId&) const = default;
};

// The ids of the configured device slots, in the order mouse (PID list, then PID2 list),
// keyboard (PID, PID2), pad. A slot counts when its firmware family is configured; product ids
// of 0 are left out.
std::vector<UdevDeviceId> ConfiguredUdevIds(const GVar& var);

// The rule file text: for each distinct id pair with non-zero vendor and product, one rule on
// the USB device's attributes (lower-case hex, as sysfs writes them) and one on the name of the
// hid device, "BBBB:VVVV:PPPP.NNNN" with upper-case hex as the kernel writes it, which also
// matches devices without a USB parent (Bluetooth, uhid).
std::string MakeUdevRules(const std::vector<UdevDeviceId>& ids);

struct UdevInstallResult {
  bool ok = false;
  bool permissionDenied = false;  // the folder is not writable for this user
  std::filesystem::path file;     // the rule file written (or to be written)
  std::string error;              // what went wrong, when !ok
};

// Writes text as dir/70-varnel.rules (mode 0644) through a temporary file in dir that is
// renamed over the old one, so udev never reads a half-written file. The folder must exist.
UdevInstallResult InstallUdevRules(const std::filesystem::path& dir, std::string_view text);

// The udevadm program on PATH; nullopt when there is none.
std::optional<std::filesystem::path> FindUdevadm();

}  // namespace varnel
