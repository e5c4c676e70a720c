#include "store/ProfileFiles.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <set>
#include <system_error>

#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/LangText.h"
#include "macro/MacroFiles.h"
#include "macro/MacroList.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UiPort.h"
#include "store/ExportTarget.h"
#include "store/KeepAside.h"

namespace varnel {

namespace fs = std::filesystem;

namespace {

void Tell(std::string_view text) { Ui().ShowMessage(text, kProfileFileCaption); }

std::optional<MacroKind> KindOf(uint8_t kind) {
  if (kind == kSlotKindMacro) return MacroKind::Macro;
  if (kind == kSlotKindRecoil) return MacroKind::Recoil;
  return std::nullopt;
}

// The macro a key of type 5 (macro list) or 12 (recoil list) refers to.
std::optional<StMacro> MacroOfKey(const KeyItem& key) {
  if (key.Type() == kFuncTypeMacro) return get_macro_by_id(key.dwMacroID);
  if (key.Type() == kFuncTypeRecoil) return get_macro_by_id_mcb(key.dwMacroID);
  return std::nullopt;
}

MacroSlot EncodeSlot(const StMacro& m) {
  const MacroBytes bytes = encode_stmacro(m);
  MacroSlot slot{};
  std::copy(bytes.begin(), bytes.end(), slot.begin());
  return slot;
}

StMacro DecodeSlot(const MacroSlot& slot) {
  return decode_stmacro(std::span<const uint8_t, kMacroRecordSize>(slot.data(), slot.size()));
}

// A new macro ID for a list: not 0, not in the list and not one handed out already by the
// operation under way (those may not be in the list yet, or never be).
uint32_t DrawMacroId(const MacroList& list, std::set<uint32_t>& issued) {
  const auto usable = [&](uint32_t id) {
    return id != 0 && !list.Contains(id) && issued.count(id) == 0;
  };
  uint32_t id = 0;
  for (int i = 0; i < 64; ++i) {
    id = new_macro_id();
    if (usable(id)) break;
  }
  while (!usable(id)) id = (id + 1) & 0xFFFFFFu;
  issued.insert(id);
  return id;
}

// Two records hold the same macro when they differ at most in the ID, the dirty bits and the
// kind byte.
bool SameMacroBody(StMacro a, StMacro b) {
  a.dwID = b.dwID = 0;
  a.dwFlags &= ~kMacroDirtyBits;
  b.dwFlags &= ~kMacroDirtyBits;
  a.Macro_Buffer_ID = b.Macro_Buffer_ID = 0;
  return a == b;
}

// A macro name from a file becomes a file name: unusable names are neutralised, and the user is
// told. Returns the name to use.
std::string UsableMacroName(StMacro& m) {
  const std::string name = MacroName(m);
  if (!MacroNameProblem(name)) return name;
  const std::string usable = NeutraliseMacroName(name);
  const std::string shown = NameForMessage(name);
  Tell("The macro name \"" + shown + "\" cannot be used as a file name; the macro is saved as \"" +
       usable + "\".");
  LogPrint("Macro name \"%s\" saved as \"%s\"", shown.c_str(), usable.c_str());
  SetMacroName(m, usable);
  return usable;
}

// Every key of a record with the default of its position.
struct KeyRef {
  KeyItem* key;
  const KeyItem* def;
};

std::vector<KeyRef> AllKeys(ProfileRecord& rec) {
  std::vector<KeyRef> keys;
  keys.reserve(kMsModeCount * kMsKeyLayers * kMsKeyCount + kKbKeyCount);
  for (size_t m = 0; m < kMsModeCount; ++m)
    for (auto& layer : rec.Ms.Pro8948.Mode[m].Keys)
      for (size_t b = 0; b < kMsKeyCount; ++b) keys.push_back({&layer[b], &g_defMsKEY[m][b]});
  for (size_t i = 0; i < kKbKeyCount; ++i) keys.push_back({&rec.Kb.Keys[i], &g_defKEY[i]});
  return keys;
}

// Reads a whole file of exactly `size` bytes; logs a failed open.
ReadStep ReadExact(const fs::path& file, void* out, size_t size, bool exactSize) {
  const ReadResult r =
      ReadFileStart(file, std::span<uint8_t>(static_cast<uint8_t*>(out), size), exactSize);
  if (r.step == ReadStep::Open) LogPrint("Open %s err=%d", file.c_str(), r.error);
  if (r.step == ReadStep::NotRegular)
    Tell(NotAFileMessage(file, NotRegularFileKind(file).value_or("no file")));
  return r.step;
}

// A keycfg.kyg of the data folder that the start-up could not use.
std::optional<std::string> KeyCfgProblem(std::span<const uint8_t> bytes) {
  if (auto wrong = WrongSize(bytes.size(), kKeyCfgFileSize)) return wrong;
  uint32_t magic = 0;
  std::memcpy(&magic, bytes.data() + offsetof(KeyCfgFile, dwMagic), sizeof magic);
  if (magic != kKeyCfgMagic) return std::string("it is no key configuration");
  return std::nullopt;
}

// The messages of a failed read: the file could not be opened, had the wrong size, or ended early
// (or could not be read).
struct ReadFailedTexts {
  const char* open;
  const char* size;
  const char* read;
};

// Reads a file's image; tells the message of the step that failed.
bool ReadImageFile(const fs::path& file, void* out, size_t size, bool exactSize,
                   const ReadFailedTexts& texts) {
  switch (ReadExact(file, out, size, exactSize)) {
    case ReadStep::Ok:
      return true;
    case ReadStep::Open:
    case ReadStep::NotRegular:
      Tell(texts.open);
      return false;
    case ReadStep::Size:
      Tell(texts.size);
      return false;
    case ReadStep::Read:
      break;
  }
  Tell(texts.read);
  return false;
}

template <typename T>
std::span<const uint8_t> BytesOf(const T& image) {
  return {reinterpret_cast<const uint8_t*>(&image), sizeof image};
}

std::string StoredProfileName(std::string_view name) {
  std::array<char16_t, kProNameUnits> field{};
  Utf8ToUtf16Field(field, name);
  return Utf16FieldToUtf8(field);
}

}  // namespace

bool MacroSlotEmpty(const MacroSlot& slot) {
  return slot[0] == 0 && slot[1] == 0 && slot[2] == 0 && slot[3] == 0;
}

// ---- Profile files ---------------------------------------------------------------------------

std::string DefaultProfileFileName(const ProfileRecord& rec) { return ProfileName(rec) + ".bkm"; }

std::unique_ptr<BkmFile> BuildProfileExport(const ProfileRecord& rec,
                                            std::vector<uint32_t>* slotIds) {
  auto image = std::make_unique<BkmFile>();
  std::memset(static_cast<void*>(image.get()), 0, sizeof *image);
  std::memcpy(static_cast<void*>(&image->rec), &rec, sizeof rec);

  std::vector<uint32_t> ids;
  const auto add = [&](const KeyItem& key) {
    if (ids.size() >= kBkmMacroSlots) return;
    std::optional<StMacro> m = MacroOfKey(key);
    if (!m || std::find(ids.begin(), ids.end(), m->dwID) != ids.end()) return;
    m->dwFlags &= ~kMacroDirtyBits;
    m->Macro_Buffer_ID = key.Type();
    image->macroSlots[ids.size()] = EncodeSlot(*m);
    ids.push_back(m->dwID);
  };
  for (const ModeRec& mode : rec.Ms.Pro8948.Mode)
    for (const auto& layer : mode.Keys)
      for (const KeyItem& key : layer) add(key);
  for (const KeyItem& key : rec.Kb.Keys)
    if (key.Type() == kFuncTypeMacro) add(key);
  if (slotIds != nullptr) *slotIds = std::move(ids);
  return image;
}

bool ExportProfile(const ProfileRecord& rec, const fs::path& file) {
  if (auto problem = ExportTargetProblem(file, kProfileFileCaption)) {
    Tell(*problem);
    return false;
  }
  const auto image = BuildProfileExport(rec);
  const WriteResult r = WriteFileAtomicEx(file, BytesOf(*image));
  if (r.ok()) return true;
  LogPrint("ExportProfile: %s err=%d", file.c_str(), r.error);
  Tell(kCreateProfileFailed);
  return false;
}

std::optional<std::string> ProfileFileNameProblem(std::string_view name) {
  return FolderEntryNameProblem(name, "profile");
}

// The import of a profile file whose image readImage(BkmFile&) fills in, or refuses with its
// message (false); it is only called once the name passed its checks.
template <typename ReadImage>
static ProfileImportResult ImportProfileFrom(CProList& list, std::string_view title,
                                             const ReadImage& readImage) {
  ProfileImportResult result;

  // The file's title names the profile (as it is stored: at most 19 characters); it also names a
  // folder below the macro folders.
  const std::string name = StoredProfileName(title);
  if (auto problem = ProfileFileNameProblem(name)) {
    Tell(*problem);
    return result;
  }
  if (list.FindByName(name) != nullptr) {
    Tell(tc_msg[19]);
    return result;
  }
  // Checked before anything is saved: a full list would leave the macros without a profile.
  if (list.Count() >= kMaxProfiles) {
    Tell(tc_tips3);
    return result;
  }

  auto image = std::make_unique<BkmFile>();
  if (!readImage(*image)) return result;
  ProfileRecord& rec = image->rec;
  if (rec.dwMagic != kProfileMagic || rec.dwID == 0) {
    Tell(kInvalidProfile);
    return result;
  }
  SanitizeLoadedProfile(rec);

  // Every macro is checked before the first one is saved.
  std::vector<StMacro> macros;
  for (const MacroSlot& slot : image->macroSlots) {
    if (MacroSlotEmpty(slot)) continue;
    const StMacro m = DecodeSlot(slot);
    if (m.dwMagic != kMacroMagic) {
      LogPrint("ImportProfile: macro slot is no macro, left out");
      continue;
    }
    if (m.byMid != 0 && m.byMid != gVar.nMid) {
      Tell(kUnsupportedProfile);
      return result;
    }
    macros.push_back(m);
  }

  // Each key is re-pointed at most once: a new ID may equal the old ID of a later slot.
  std::vector<KeyRef> keys = AllKeys(rec);
  std::vector<bool> repointed(keys.size(), false);
  std::set<uint32_t> issued[2];
  for (StMacro m : macros) {
    const uint8_t kindByte = m.Macro_Buffer_ID;
    m.Macro_Buffer_ID = 0;
    const std::optional<MacroKind> kind = KindOf(kindByte);
    if (!kind) {
      LogPrint("ImportProfile: macro 0x%x of unknown kind %u left out", m.dwID, kindByte);
      continue;
    }
    const std::string macroName = UsableMacroName(m);
    // The profile's own sub-folder is a macro group; where the start-up scan would never read it
    // again (no groups, or a name the scan skips) the macros go to the macro folder itself.
    const fs::path macroFolder = MacroFolder(list.DataDir(), gVar.nMid, *kind);
    const fs::path folder =
        IsScannedGroupFolder(name) ? ResolvePath(macroFolder, name) : macroFolder;
    const fs::path target = ResolvePath(folder, macroName + MacroExtension(*kind));
    std::error_code ec;
    bool accepted = true;
    if (fs::exists(target, ec)) {
      const std::string text = tc_macro_msg[7] + "  " + macroName + ",  " + tc_macro_msg[34];
      accepted = Ui().AskYesNo(text, kProfileFileCaption);
    }
    MacroList& macroList = ListOf(*kind);
    const uint32_t oldId = m.dwID;
    const uint32_t newId = DrawMacroId(macroList, issued[*kind == MacroKind::Macro ? 0 : 1]);
    for (size_t i = 0; i < keys.size(); ++i) {
      KeyItem& key = *keys[i].key;
      if (repointed[i] || key.Type() != kindByte || key.dwMacroID != oldId) continue;
      if (accepted)
        key.dwMacroID = newId;
      else
        key = *keys[i].def;
      repointed[i] = true;
      result.keysChanged = true;
    }
    if (!accepted) continue;
    m.dwID = newId;
    if (save_macro_to_file_mcb(target, m))
      ++result.macrosSaved;
    else
      LogPrint("ImportProfile: cannot save %s", target.c_str());
    // The keys use it in this session even when its file could not be written.
    if (!macroList.Add(m)) LogPrint("ImportProfile: macro list full, 0x%x left out", newId);
  }

  rec.dwID = list.NewProfileId();
  SetProfileName(rec, name);
  // Not claimed as imported unless the store with it was saved.
  result.profile = list.AddAsCurrent(rec);
  return result;
}

ProfileImportResult ImportProfile(CProList& list, const fs::path& file) {
  return ImportProfileFrom(list, file.stem().string(), [&file](BkmFile& image) {
    return ReadImageFile(file, &image, sizeof image, true,
                         {kOpenProfileFailed, kCheckProfileFailed, kReadProfileFailed});
  });
}

ProfileImportResult ImportProfileBytes(CProList& list, std::span<const uint8_t> bytes,
                                       std::string_view title) {
  return ImportProfileFrom(list, title, [bytes](BkmFile& image) {
    if (bytes.size() != sizeof image) {
      Tell(kCheckProfileFailed);
      return false;
    }
    std::memcpy(static_cast<void*>(&image), bytes.data(), sizeof image);
    return true;
  });
}

// ---- Key-configuration files ------------------------------------------------------------------

std::unique_ptr<KeyCfgFile> BuildKeyCfgExport(const ProfileRecord& rec) {
  auto image = std::make_unique<KeyCfgFile>();
  std::memset(static_cast<void*>(image.get()), 0, sizeof *image);
  image->dwMagic = kKeyCfgMagic;
  for (size_t m = 0; m < kMsModeCount; ++m) image->msKeys[m] = rec.Ms.Pro8948.Mode[m].Keys[0];

  size_t filled = 0;
  std::set<uint32_t> issued;
  for (MsKeyTable& table : image->msKeys) {
    for (KeyItem& key : table) {
      if (filled >= kKeyCfgMacroSlots) break;
      std::optional<StMacro> m = MacroOfKey(key);
      if (!m) continue;
      // IDs stay apart from both lists: the file's macros are added to one of them on import.
      const MacroList& own = key.Type() == kFuncTypeMacro ? TheMacroList() : TheBulletList();
      const uint32_t id = DrawMacroId(own, issued);
      m->dwID = id;
      m->Macro_Buffer_ID = key.Type();
      key.dwMacroID = id;
      image->macroSlots[filled++] = EncodeSlot(*m);
    }
  }
  return image;
}

bool ExportKeyCfg(const ProfileRecord& rec, const fs::path& file) {
  if (auto problem = ExportTargetProblem(file, kProfileFileCaption)) {
    Tell(*problem);
    return false;
  }
  const auto image = BuildKeyCfgExport(rec);
  const WriteResult r = WriteFileAtomicEx(file, BytesOf(*image));
  if (r.ok()) return true;
  LogPrint("ExportKeyCfg: %s err=%d", file.c_str(), r.error);
  Tell(kCreateKeyCfgFailed);
  return false;
}

void SetDefMsKeysFrom(const KeyCfgFile& keyCfg) {
  for (size_t m = 0; m < kMsModeCount; ++m) {
    for (size_t k = 0; k < kMsKeyCount; ++k) {
      KeyItem& def = g_defMsKEY[m][k];
      const Rect rc = def.rc;
      const uint32_t matrix = def.dwMatrixInx;
      def = keyCfg.msKeys[m][k];
      def.rc = rc;
      def.dwMatrixInx = matrix;
    }
  }
}

// The import of a key-configuration file whose image readImage(KeyCfgFile&) fills in, or refuses
// with its message (false); it is only called when there is a current profile.
template <typename ReadImage>
static KeyCfgImportResult ImportKeyCfgFrom(CProList& list, const ReadImage& readImage) {
  KeyCfgImportResult result;
  ProfileRecord* current = list.Current();
  if (current == nullptr) {
    LogPrint("ImportKeyCfg: no current profile");
    return result;
  }
  auto image = std::make_unique<KeyCfgFile>();
  if (!readImage(*image)) return result;
  if (image->dwMagic != kKeyCfgMagic) {
    Tell(kInvalidKeyCfg);
    return result;
  }

  // Keys of the tables are re-pointed at most once (see ImportProfile).
  std::vector<bool> repointed(kMsModeCount * kMsKeyCount, false);
  const auto repoint = [&](uint8_t kindByte, uint32_t from, uint32_t to) {
    for (size_t i = 0; i < repointed.size(); ++i) {
      KeyItem& key = image->msKeys[i / kMsKeyCount][i % kMsKeyCount];
      if (repointed[i] || key.Type() != kindByte || key.dwMacroID != from) continue;
      key.dwMacroID = to;
      repointed[i] = true;
    }
  };
  struct Saved {
    StMacro m;
    uint8_t kind;
    std::string fileName;
  };
  std::vector<Saved> saved;
  std::set<uint32_t> issued[2];
  const fs::path orgMac = OrgMacFolder(list.DataDir());

  for (MacroSlot& slot : image->macroSlots) {
    if (MacroSlotEmpty(slot)) continue;
    StMacro m = DecodeSlot(slot);
    if (m.dwMagic != kMacroMagic) continue;
    m.dwFlags &= ~kMacroDirtyBits;
    const uint8_t kindByte = m.Macro_Buffer_ID;
    m.Macro_Buffer_ID = 0;
    const std::optional<MacroKind> kind = KindOf(kindByte);
    if (!kind) {
      LogPrint("ImportKeyCfg: macro 0x%x of unknown kind %u left out", m.dwID, kindByte);
      continue;
    }
    MacroList& macroList = ListOf(*kind);
    std::set<uint32_t>& kindIssued = issued[*kind == MacroKind::Macro ? 0 : 1];

    // The same macro stored for several keys is kept once: the copies' keys use the first.
    const auto same = std::find_if(saved.begin(), saved.end(), [&](const Saved& s) {
      return s.kind == kindByte && SameMacroBody(s.m, m);
    });
    if (same != saved.end()) {
      repoint(kindByte, m.dwID, same->m.dwID);
      continue;
    }

    // An ID that is 0 or names another macro of the list gets a new one.
    const uint32_t oldId = m.dwID;
    bool inList = false;
    if (const auto existing = macroList.Get(m.dwID)) {
      inList = SameMacroBody(*existing, m);  // imported before: kept as it is
      if (!inList) m.dwID = DrawMacroId(macroList, kindIssued);
    } else if (m.dwID == 0 || kindIssued.count(m.dwID) != 0) {
      m.dwID = DrawMacroId(macroList, kindIssued);
    }
    kindIssued.insert(m.dwID);
    repoint(kindByte, oldId, m.dwID);

    // Two different macros of one name would share one file: the later gets a numbered name.
    const std::string macroName = UsableMacroName(m);
    std::string fileName = macroName;
    for (int n = 2; std::any_of(saved.begin(), saved.end(),
                                [&](const Saved& s) {
                                  return s.kind == kindByte && EqualsNoCase(s.fileName, fileName);
                                });
         ++n)
      fileName = macroName + " (" + std::to_string(n) + ")";

    const fs::path target = ResolvePath(orgMac, fileName + MacroExtension(*kind));
    if (!save_macro_to_file_mcb(target, m)) {
      // Its keys already point at it: without the file they would call nothing after the next
      // start, so the key configuration is not taken.
      const int error = errno;
      LogPrint("ImportKeyCfg: cannot save %s", target.c_str());
      std::string text = "The macro ";
      text.append(target.string()).append(" could not be saved (").append(std::strerror(error));
      Tell(text.append("); the key configuration was not imported."));
      return result;
    }
    ++result.macrosSaved;
    if (!inList && !macroList.Add(m)) LogPrint("ImportKeyCfg: macro list full");
    StMacro slotCopy = m;
    slotCopy.Macro_Buffer_ID = kindByte;
    slot = EncodeSlot(slotCopy);
    saved.push_back({m, kindByte, fileName});
  }

  const fs::path keyCfgPath = ResolvePath(list.DataDir(), kKeyCfgFileName);
  if (!PrepareReplace(keyCfgPath, kKeyCfgFileSize + 1, KeyCfgProblem, kProfileFileCaption))
    return result;
  const WriteResult r = WriteFileAtomicEx(keyCfgPath, BytesOf(*image));
  if (!r.ok()) {
    LogPrint("ImportKeyCfg: write %s err=%d", keyCfgPath.c_str(), r.error);
    Tell(kCreateKeyCfgFailed);
    return result;
  }
  SetDefMsKeysFrom(*image);
  list.Devices().LoadMsDefault(*current);
  result.ok = list.SaveProfiles();
  return result;
}

KeyCfgImportResult ImportKeyCfg(CProList& list, const fs::path& file) {
  return ImportKeyCfgFrom(list, [&file](KeyCfgFile& image) {
    return ReadImageFile(file, &image, sizeof image, false,
                         {kOpenKeyCfgFailed, kReadKeyCfgFailed, kReadKeyCfgFailed});
  });
}

KeyCfgImportResult ImportKeyCfgBytes(CProList& list, std::span<const uint8_t> bytes) {
  return ImportKeyCfgFrom(list, [bytes](KeyCfgFile& image) {
    // A longer file is read as far as the image goes, as from the disk.
    if (bytes.size() < sizeof image) {
      Tell(kReadKeyCfgFailed);
      return false;
    }
    std::memcpy(static_cast<void*>(&image), bytes.data(), sizeof image);
    return true;
  });
}

}  // namespace varnel
