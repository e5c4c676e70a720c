#pragma once
// The profile store of one command run: configuration loaded, store initialised as the main window
// does on its first showing. New and reset profiles take the configured mouse family's defaults.
#include <optional>
#include <ostream>
#include <string>
#include <variant>

#include "Cli.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "device/DeviceObjectParts.h"
#include "platform/Paths.h"
#include "store/ProList.h"
#include "store/StoreLock.h"

namespace varnel::cli {

// The data folder's store lock for a command that writes into it (held until the object goes);
// nullopt (exit code 1, the reason on err) when it cannot be taken. A writer that has to wait says
// so on err.
inline std::optional<StoreLock> LockDataFolder(CliContext& ctx) {
  std::ostream& err = ctx.err;
  auto taken = StoreLock::Acquire(gVar.dataDir, [&err] {
    err << "varnelctl: waiting for another program to finish with the data folder "
        << gVar.dataDir.string() << " …\n";
  });
  if (auto* problem = std::get_if<std::string>(&taken)) {
    ctx.err << "varnelctl: " << *problem << "\n";
    ctx.rc = 1;
    return std::nullopt;
  }
  return std::move(std::get<StoreLock>(taken));
}

struct ProfileStoreRun {
  explicit ProfileStoreRun(CliContext& c) : ctx(c), session(c.g) {}

  // False (exit code 1, the message on err) when the configuration cannot be loaded. A command
  // that changes the store opens it for writing: it holds the data folder's store lock from
  // before the store is read until the command ends, so that commands run at the same time keep
  // each other's changes.
  bool Open(bool write = false) {
    if (!session.Load(ctx.err)) {
      ctx.rc = 1;
      return false;
    }
    if (write && !Lock()) return false;
    list.SetDevices(&devices);
    list.InitProfiles();
    return true;
  }
  bool OpenForWrite() { return Open(true); }

  bool Lock() {
    lock = LockDataFolder(ctx);
    return lock.has_value();
  }

  CliContext& ctx;
  std::optional<StoreLock> lock;  // held by commands that write
  Session session;
  DeviceObjectParts devices;
  CProList list;
};

}  // namespace varnel::cli
