#pragma once
// The profile store of one command run: configuration loaded, store initialised as the main window
// does on its first showing. New and reset profiles take the configured mouse family's defaults.
#include <ostream>

#include "Cli.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "device/DeviceObjectParts.h"
#include "platform/Paths.h"
#include "store/ProList.h"

namespace varnel::cli {

struct ProfileStoreRun {
  explicit ProfileStoreRun(CliContext& c) : ctx(c), session(c.g) {}

  // False (exit code 1, the message on err) when the configuration cannot be loaded.
  bool Open() {
    if (!session.Load(ctx.err)) {
      ctx.rc = 1;
      return false;
    }
    list.SetDevices(&devices);
    list.InitProfiles();
    return true;
  }

  // Commands that write need the data folder.
  bool Writable() {
    if (MakeSureFolderExists(gVar.dataDir)) return true;
    ctx.err << "varnelctl: cannot create the data folder " << gVar.dataDir.string() << "\n";
    ctx.rc = 1;
    return false;
  }

  CliContext& ctx;
  Session session;
  DeviceObjectParts devices;
  CProList list;
};

}  // namespace varnel::cli
