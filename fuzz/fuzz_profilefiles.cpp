// Imports arbitrary bytes as a profile file (.bkm) or a key-configuration file (.kyg). The first
// byte chooses the file kind, whether the rest is taken as given (size checks) or repeated to a
// whole image (record and slot checks), and how the overwrite questions are answered. Whatever
// the bytes hold: the store keeps at most 12 profiles with distinct non-zero IDs, an imported
// profile is current, every file written stays inside the data folder, and the macro lists hold
// no ID 0.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "config/AppConfig.h"
#include "macro/MacroList.h"
#include "platform/Clock.h"
#include "platform/UiPort.h"
#include "store/ProfileFiles.h"

namespace {

namespace fs = std::filesystem;
using namespace varnel;

struct Env {
  Env() : clockScope(clock), uiScope(ui) {
    char tmpl[] = "/tmp/fuzz_profilefiles.XXXXXX";
    const char* made = ::mkdtemp(tmpl);
    if (made == nullptr) std::abort();
    root = made;
    gVar.dataDir = root / "data";
  }
  ~Env() {
    std::error_code ec;
    fs::remove_all(root, ec);
  }
  fs::path root;
  VirtualClock clock;
  ScopedClock clockScope;
  RecordingUiPort ui{true};
  ScopedUiPort uiScope;
};

Env& TheEnv() {
  static Env env;
  return env;
}

void CheckStore(const CProList& list) {
  if (list.Count() > kMaxProfiles) std::abort();
  std::set<uint32_t> ids;
  for (const ProfilePtr& rec : list.Records())
    if (rec->dwID == 0 || !ids.insert(rec->dwID).second) std::abort();
  for (MacroList* macros : {&TheMacroList(), &TheBulletList()})
    for (const StMacro& m : macros->Snapshot())
      if (m.dwID == 0) std::abort();
}

// Nothing but the data folder and the input folder may appear in the root.
void CheckRoot(const fs::path& root) {
  for (const auto& e : fs::directory_iterator(root)) {
    const std::string name = e.path().filename().string();
    if (name != "data" && name != "in") std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  Env& env = TheEnv();
  const uint8_t mode = data[0];
  const bool keyCfg = (mode & 1) != 0;
  const bool whole = (mode & 2) != 0;
  env.ui.Clear();
  for (int i = 0; i < 8; ++i) env.ui.QueueAnswer(((mode >> 2) & (1 << (i % 6))) != 0);

  std::vector<uint8_t> bytes(data + 1, data + size);
  const size_t full = keyCfg ? kKeyCfgFileSize : kBkmFileSize;
  if (whole && !bytes.empty()) {
    std::vector<uint8_t> image(full);
    for (size_t i = 0; i < full; i += bytes.size())
      std::memcpy(image.data() + i, bytes.data(), std::min(bytes.size(), full - i));
    bytes = std::move(image);
  }

  std::error_code ec;
  fs::remove_all(gVar.dataDir, ec);
  fs::create_directories(gVar.dataDir);
  fs::create_directories(env.root / "in");
  // The title names the profile; a few bytes of the input choose among awkward names.
  static const char* const kTitles[] = {"Game", "game", "..", "a\\b", "Profile 1", "x\x01y"};
  const fs::path file = env.root / "in" /
                        (std::string(kTitles[(mode >> 4) % 6]) + (keyCfg ? ".kyg" : ".bkm"));
  {
    std::ofstream out(file, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  }

  TheMacroList().Clear();
  TheBulletList().Clear();
  CProList list(gVar.dataDir);
  ProfilePtr first = MakeZeroProfile();
  first->dwMagic = kProfileMagic;
  first->dwID = 0x123;
  SetProfileName(*first, "GAME");
  list.AddProfile(*first);
  list.SetAsCurProfile(0x123);

  if (keyCfg) {
    (void)ImportKeyCfg(list, file);
  } else {
    const ProfileImportResult r = ImportProfile(list, file);
    if (r.profile != nullptr && list.Current() != r.profile) std::abort();
    if (r.profile == nullptr && list.Count() != 1) std::abort();
  }
  CheckStore(list);
  CheckRoot(env.root);
  fs::remove(file, ec);
  return 0;
}
