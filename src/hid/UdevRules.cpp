/*
 * Builds the udev rule text that tags the hidraw nodes of the configured devices for seat access,
 * and writes it into a rules folder. ConfiguredUdevIds collects vendor and product pairs from the
 * mouse, keyboard and pad slots of the model configuration. MakeUdevRules drops zero and duplicate
 * pairs and emits two rules for each remaining pair. InstallUdevRules checks that the folder
 * exists, then writes the file atomically with mode 0644, reporting failures as text and flagging
 * permission-type errors.
 */
#include "hid/UdevRules.h"

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "config/AppConfig.h"
#include "platform/FileUtil.h"

namespace varnel {

namespace {

void Add(std::vector<UdevDeviceId>& ids, uint16_t vid, uint16_t pid) {
  // A product id of 0 marks an empty slot and adds nothing. A vendor id of 0 still passes here and
  // is filtered out in MakeUdevRules.
  if (pid != 0) ids.push_back({vid, pid});
}

std::string Hex4(uint16_t v, bool upper) {
  char buf[8];
  // Always four hex digits, zero-padded: for example, 0x00C0 gives "00c0" or "00C0", and the
  // 8-byte buffer holds them with room to spare.
  std::snprintf(buf, sizeof buf, upper ? "%04X" : "%04x", static_cast<unsigned>(v));
  return buf;
}

}  // namespace

std::vector<UdevDeviceId> ConfiguredUdevIds(const GVar& var) {
  std::vector<UdevDeviceId> ids;
  // A slot's ids are read only when its firmware family number is non-zero.
  if (var.nMsFw != 0) {
    for (uint16_t pid : var.Ms.wPid) Add(ids, var.Ms.wVid, pid);
    for (uint16_t pid : var.Ms.wPid2) Add(ids, var.Ms.wVid, pid);
  }
  if (var.nKbFw != 0) {
    Add(ids, var.Kb.wVid, var.Kb.wPid);
    Add(ids, var.Kb.wVid, var.Kb.wPid2);
  }
  if (var.nPadFw != 0) Add(ids, var.Pad.wVid, var.Pad.wPid);
  return ids;
}

std::string MakeUdevRules(const std::vector<UdevDeviceId>& ids) {
  std::string text =
      "# 70-varnel.rules: lets the user of the active session open the HID interfaces of the\n"
      "# devices that Varnel configures. Made by \"varnelctl udev-rules\" from the model\n"
      "# configuration; \"varnelctl install-udev-rules\" installs it.\n";
  std::vector<UdevDeviceId> seen;
  for (const UdevDeviceId& id : ids) {
    if (id.vendorId == 0 || id.productId == 0) continue;
    // Duplicates are dropped while keeping the first occurrence, so the output order follows the
    // input order.
    if (std::find(seen.begin(), seen.end(), id) != seen.end()) continue;
    seen.push_back(id);
    const std::string vid = Hex4(id.vendorId, false), pid = Hex4(id.productId, false);
    text += "\n# " + vid + ":" + pid + "\n";
    text += "SUBSYSTEM==\"hidraw\", ATTRS{idVendor}==\"" + vid + "\", ATTRS{idProduct}==\"" +
            pid + "\", TAG+=\"uaccess\"\n";
    text += "SUBSYSTEM==\"hidraw\", KERNELS==\"????:" + Hex4(id.vendorId, true) + ":" +
            Hex4(id.productId, true) + ".*\", TAG+=\"uaccess\"\n";
  }
  if (seen.empty()) text += "\n# No device is configured.\n";
  return text;
}

UdevInstallResult InstallUdevRules(const std::filesystem::path& dir, std::string_view text) {
  UdevInstallResult result;
  result.file = dir / kUdevRulesFileName;
  auto fail = [&result](const std::string& what, int err) {
    result.ok = false;
    // Only EACCES, EPERM and EROFS count as a permission problem, so the caller can tell these
    // apart from a missing folder or an I/O error.
    result.permissionDenied = err == EACCES || err == EPERM || err == EROFS;
    result.error = what + ": " + std::strerror(err);
    return result;
  };

  struct stat st{};
  if (::stat(dir.c_str(), &st) != 0) return fail(dir.string(), errno);
  // A path that exists but is not a folder is reported as ENOTDIR without attempting a write.
  if (!S_ISDIR(st.st_mode)) return fail(dir.string(), ENOTDIR);

  // Written whole beside the target (under a dot name without ".rules": udev reads only "*.rules")
  // and renamed over it. The mode does not depend on the umask: udev and everybody else may read
  // the rules.
  const WriteResult w = WriteFileAtomicEx(
      result.file, std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size()), 0644);
  if (!w.ok())
    return fail(w.step == WriteStep::Create ? dir.string() : result.file.string(), w.error);
  result.ok = true;
  return result;
}

std::optional<std::filesystem::path> FindUdevadm() { return FindInPath("udevadm"); }

}  // namespace varnel
