/*
 * Keeps the profile records in memory and mirrors them in two data-folder files: a fixed-size
 * store image of record slots and a 4-byte current-ID file. Loading reads and checks the store,
 * parses the valid slots into owned records, and picks the current record m_pFile by the stored
 * ID. Saving builds an image from the list, lets PrepareReplace keep an unusable old file aside,
 * and then writes atomically. The stamps taken at each load and save let ReloadIfChanged detect
 * changes made from outside. User operations take a Snapshot first and end in SaveOrRestore, so a
 * failed save rolls back both the list and m_pFile.
 */
#include "store/ProList.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <system_error>

#include "config/AppConfig.h"
#include "config/LangText.h"
#include "platform/Clock.h"
#include "platform/FileUtil.h"
#include "platform/Log.h"
#include "platform/Paths.h"
#include "platform/TextCodec.h"
#include "platform/UiPort.h"
#include "store/KeepAside.h"

namespace varnel {

namespace fs = std::filesystem;

// ---- Text fields -----------------------------------------------------------------------------

namespace {

// Next code point of UTF-8 text; invalid sequences give U+FFFD and skip one byte.
char32_t NextCodePoint(std::string_view s, size_t& i) {
  // Bytes are read as unsigned, so comparisons such as c < 0x80 hold where char is signed.
  const auto b = [&](size_t k) { return static_cast<uint8_t>(s[k]); };
  const uint8_t c = b(i);
  if (c < 0x80) {
    ++i;
    return c;
  }
  size_t len = 0;
  char32_t cp = 0;
  char32_t min = 0;
  // The lead byte sets the length and the payload bits. min rejects overlong forms: C0 80 decodes
  // to 0, which is below 0x80, so it gives U+FFFD.
  if ((c & 0xE0) == 0xC0) {
    len = 2, cp = c & 0x1F, min = 0x80;
  } else if ((c & 0xF0) == 0xE0) {
    len = 3, cp = c & 0x0F, min = 0x800;
  } else if ((c & 0xF8) == 0xF0) {
    len = 4, cp = c & 0x07, min = 0x10000;
  } else {
    ++i;
    return 0xFFFD;
  }
  // A sequence cut off by the end of the text gives U+FFFD.
  if (i + len > s.size()) {
    ++i;
    return 0xFFFD;
  }
  for (size_t k = 1; k < len; ++k) {
    // Each continuation byte must have the form 10xxxxxx. On failure only the lead byte is
    // skipped, so the next byte is decoded as a new start.
    if ((b(i + k) & 0xC0) != 0x80) {
      ++i;
      return 0xFFFD;
    }
    cp = (cp << 6) | (b(i + k) & 0x3F);
  }
  // Values above 0x10FFFF and surrogate values are rejected. F4 90 80 80 decodes to 0x110000 and
  // gives U+FFFD.
  if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
    ++i;
    return 0xFFFD;
  }
  i += len;
  return cp;
}

// Covers C0 controls, DEL and C1 controls.
bool IsControl(char32_t cp) { return cp < 0x20 || cp == 0x7F || (cp >= 0x80 && cp < 0xA0); }

}  // namespace

std::string Utf16FieldToUtf8(std::span<const char16_t> field) {
  std::string out;
  // Stops at the first zero unit or at the end of the field, so a field without a terminator is
  // read in full.
  for (size_t i = 0; i < field.size() && field[i] != 0; ++i) {
    const char16_t u = field[i];
    // A valid pair combines into one code point. D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
    // 0x1F600.
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < field.size() && field[i + 1] >= 0xDC00 &&
        field[i + 1] <= 0xDFFF) {
      AppendUtf8(out, 0x10000 + ((static_cast<char32_t>(u) - 0xD800) << 10) +
                          (static_cast<char32_t>(field[i + 1]) - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      AppendUtf8(out, 0xFFFD);
    } else {
      AppendUtf8(out, u);
    }
  }
  return out;
}

void Utf8ToUtf16Field(std::span<char16_t> field, std::string_view utf8) {
  // The whole field is zeroed first, so no part of a longer old value stays after the new text.
  std::fill(field.begin(), field.end(), u'\0');
  if (field.empty()) return;
  // The last unit is never written, so the field always ends in a zero.
  const size_t limit = field.size() - 1;
  size_t n = 0;
  for (size_t i = 0; i < utf8.size();) {
    const char32_t cp = NextCodePoint(utf8, i);
    // A NUL in the text ends the copy. Invalid UTF-8 has already become U+FFFD and is stored as
    // that.
    if (cp == 0) break;
    if (cp >= 0x10000) {
      // A pair that does not fit ends the copy, so half a pair is never stored. In a field of 4
      // units (limit 3) holding two BMP characters, n + 2 = 4 > 3, so the copy stops.
      if (n + 2 > limit) break;
      field[n++] = static_cast<char16_t>(0xD800 + ((cp - 0x10000) >> 10));
      field[n++] = static_cast<char16_t>(0xDC00 + ((cp - 0x10000) & 0x3FF));
    } else {
      if (n + 1 > limit) break;
      field[n++] = static_cast<char16_t>(cp);
    }
  }
}

std::string ProfileName(const ProfileRecord& rec) { return Utf16FieldToUtf8(rec.szName); }
void SetProfileName(ProfileRecord& rec, std::string_view utf8) {
  Utf8ToUtf16Field(rec.szName, utf8);
}
std::string ProfileSound(const ProfileRecord& rec) { return Utf16FieldToUtf8(rec.szSound); }
void SetProfileSound(ProfileRecord& rec, std::string_view utf8) {
  Utf8ToUtf16Field(rec.szSound, utf8);
}

bool ProfileNamesEqual(std::string_view a, std::string_view b) { return EqualsNoCase(a, b); }

// ---- IDs -------------------------------------------------------------------------------------

uint32_t MakeProfileId(Clock& clock) { return MakeTimeId(clock); }

// ---- Store images ----------------------------------------------------------------------------

void SanitizeLoadedProfile(ProfileRecord& rec) {
  // Forcing the last units to zero ends the text fields of a damaged record inside their arrays.
  rec.szName.back() = 0;
  rec.szSound.back() = 0;
  Pro8948Rec& ms = rec.Ms.Pro8948;
  // Out-of-range indices are set to 0 so later indexing stays in bounds. rec.Kb.nCurLayer is
  // always reset.
  if (ms.nMode >= kMsModeCount) ms.nMode = 0;
  for (ModeRec& mode : ms.Mode)
    if (mode.nCurLayer >= kMsKeyLayers) mode.nCurLayer = 0;
  rec.Kb.nCurLayer = 0;
  if (rec.Pad.dwCurEffect >= kPadLedRecords) rec.Pad.dwCurEffect = 0;
}

std::vector<ProfilePtr> ParseProStore(std::span<const uint8_t> image) {
  std::vector<ProfilePtr> list;
  // An image of any other size gives an empty list.
  if (image.size() != kProStoreSize) return list;
  const auto used = [&list](uint32_t id) {
    return std::any_of(list.begin(), list.end(), [id](const ProfilePtr& p) { return p->dwID == id; });
  };
  for (size_t slot = 0; slot < kMaxProfiles; ++slot) {
    auto rec = std::make_unique<ProfileRecord>();
    std::memcpy(static_cast<void*>(rec.get()), image.data() + slot * kProfileRecordSize,
                kProfileRecordSize);
    // Slots with ID 0 or a wrong magic are skipped, and their record is dropped.
    if (rec->dwID == 0 || rec->dwMagic != kProfileMagic) continue;
    if (used(rec->dwID)) {
      uint32_t id = rec->dwID;
      // A repeated ID gets the next free 24-bit value, skipping 0. Two slots with 0x5 become 0x5
      // and 0x6, and 0xFFFFFF wraps to 1.
      do id = (id + 1) & 0xFFFFFF; while (id == 0 || used(id));
      LogPrint("Profile slot %d repeats ID 0x%x, new ID 0x%x", static_cast<int>(slot), rec->dwID,
               id);
      rec->dwID = id;
    }
    SanitizeLoadedProfile(*rec);
    list.push_back(std::move(rec));
  }
  return list;
}

std::optional<std::vector<uint8_t>> BuildProStore(std::span<const ProfilePtr> list) {
  // The zero fill makes unused slots read back as empty (ID 0).
  std::vector<uint8_t> image(kProStoreSize, 0);
  size_t slot = 0;
  for (const ProfilePtr& rec : list) {
    // Records past kMaxProfiles are not stored. Null records and records with ID 0 take no slot.
    if (slot == kMaxProfiles) break;
    if (!rec || rec->dwID == 0) continue;
    std::memcpy(image.data() + slot * kProfileRecordSize, rec.get(), kProfileRecordSize);
    ++slot;
  }
  // An empty result means there is nothing to store; SaveProfiles then reports success without
  // touching the file.
  if (slot == 0) return std::nullopt;
  return image;
}

std::optional<std::string> ProStoreProblem(std::span<const uint8_t> image) {
  if (auto wrong = WrongSize(image.size(), kProStoreSize)) return wrong;
  // A file of the right size without a single valid slot is unusable too.
  if (ParseProStore(image).empty()) return std::string("it holds no valid profile");
  return std::nullopt;
}

uint32_t ParseCurId(std::span<const uint8_t> image) {
  // A file shorter than 4 bytes gives 0. Otherwise the first 4 bytes are read in host byte order,
  // as SaveCurId writes them.
  if (image.size() < 4) return 0;
  uint32_t id = 0;
  std::memcpy(&id, image.data(), 4);
  return id;
}

int CountKbKeysWithFunc(const ProfileRecord& rec) {
  // InitProfiles compares this count with gVar.Kb.nUIKeyNum to detect profiles made for another
  // layout.
  return static_cast<int>(std::count_if(rec.Kb.Keys.begin(), rec.Kb.Keys.end(),
                                        [](const KeyItem& k) { return k.dwFunc != 0; }));
}

// ---- The store -------------------------------------------------------------------------------

CProList::CProList(fs::path dataDir, ProfileDevices* devices)
    : m_dataDir(std::move(dataDir)), m_devices(devices) {}

CProList::~CProList() = default;

void CProList::SetDevices(ProfileDevices* devices) { m_devices = devices; }

ProfileDevices& CProList::Devices() const {
  if (m_devices != nullptr) return *m_devices;
  // Without devices, one function-local default object is shared by every list that has none.
  static ProfileDevices defaults;
  return defaults;
}

// An empty m_dataDir means gVar.dataDir, read again at each call.
fs::path CProList::DataDir() const { return m_dataDir.empty() ? gVar.dataDir : m_dataDir; }

ProfileRecord* CProList::At(size_t index) const {
  return index < m_list.size() ? m_list[index].get() : nullptr;
}

ProfileRecord* CProList::Find(uint32_t id) const {
  for (const ProfilePtr& rec : m_list)
    if (rec->dwID == id) return rec.get();
  return nullptr;
}

ProfileRecord* CProList::FindByName(std::string_view name) const {
  for (const ProfilePtr& rec : m_list)
    if (ProfileNamesEqual(ProfileName(*rec), name)) return rec.get();
  return nullptr;
}

void CProList::Clear() {
  m_list.clear();
  // m_pFile points into m_list, so it is cleared with it.
  m_pFile = nullptr;
}

namespace {

void Tell(const std::string& text) { Ui().ShowMessage(text, kProfileMsgCaption); }

std::string WithErrno(std::string text, int error) {
  text.append(": ").append(std::strerror(error)).append(".");
  return text;
}

// curid.dct holds the current ID in 4 bytes.
std::optional<std::string> CurIdProblem(std::span<const uint8_t> image) {
  return WrongSize(image.size(), 4);
}

}  // namespace

// Returns the number of profiles parsed. On any problem it returns 0 and leaves the list empty.
int CProList::LoadProfiles() {
  const fs::path path = ProPath();
  // What a save killed half-way left beside the store (the store itself is whole).
  if (const int stale = RemoveStaleTempFiles(DataDir()); stale > 0)
    LogPrint("Removed %d unfinished store files", stale);
  Clear();
  m_discarded.reset();
  // The stamp is stored even when the load fails, so a bad or missing file does not cause a reload
  // until it changes again.
  m_proStamp = StampOf(path);
  // One byte more than a store holds tells a longer file from a whole one.
  std::vector<uint8_t> image(kProStoreSize + 1);
  const ReadResult r = ReadFileStart(path, image);
  image.resize(r.done);
  std::optional<std::string> problem;
  // A path that is not a regular file is reported to the user and never read.
  if (r.step == ReadStep::NotRegular) {
    Tell(NotAFileMessage(path, NotRegularFileKind(path).value_or("no file")));
    return 0;
  }
  if (r.step == ReadStep::Open) {
    LogPrint("Open pro file err=%d", r.error);
    // A missing store is the normal first start: it is logged, and the user gets no message.
    if (r.error == ENOENT) return 0;
    problem = std::string("it cannot be opened: ").append(std::strerror(r.error));
  } else if (r.step == ReadStep::Read && r.error != 0) {
    problem = std::string("it cannot be read: ").append(std::strerror(r.error));
  } else {
    if (image.size() != kProStoreSize) LogPrint("Profile has wrong size");
    problem = ProStoreProblem(image);
  }
  // The bad file stays where it is. The next SaveProfiles moves it aside, because its usable check
  // rejects the same bytes.
  if (problem) {
    std::string text = "The profile file ";
    text.append(path.string()).append(" could not be read (").append(*problem);
    text.append("); it is kept aside when the profiles are next saved.");
    Tell(text);
    return 0;
  }
  m_list = ParseProStore(image);
  return static_cast<int>(m_list.size());
}

bool CProList::SaveProfiles() const {
  const auto image = BuildProStore(m_list);
  // An empty list writes nothing and counts as success.
  if (!image) return true;
  const fs::path path = ProPath();
  const auto usable = [this, &path](std::span<const uint8_t> bytes) -> std::optional<std::string> {
    // m_discarded holds the stamp of a store that InitProfiles dropped for another layout. While
    // the file still has that stamp it is declared unusable, so it is kept aside instead of being
    // overwritten.
    if (m_discarded && StampOf(path) == *m_discarded)
      return std::string("its profiles were made for another keyboard layout");
    return ProStoreProblem(bytes);
  };
  // Reading one byte past the store size lets WrongSize recognise a longer file.
  if (!PrepareReplace(path, kProStoreSize + 1, usable, kProfileMsgCaption)) return false;
  m_discarded.reset();
  const WriteResult r = WriteFileAtomicEx(path, *image);
  if (r.ok()) {
    // The stamp is refreshed after our own write, so ChangedOnDisk does not report it.
    m_proStamp = StampOf(path);
    return true;
  }
  if (r.step == WriteStep::Create)
    LogPrint("Save pro: CreateFile err=%d", r.error);
  else
    LogPrint("Save pro: WriteFile err=%d", r.error);
  Tell(WithErrno("The profiles could not be saved to " + path.string(), r.error));
  return false;
}

uint32_t CProList::LoadCurId() const {
  const fs::path path = CurIdPath();
  // The stamp is stored first, also for a missing or non-regular file.
  m_curStamp = StampOf(path);
  if (const auto kind = NotRegularFileKind(path)) {
    Tell(NotAFileMessage(path, *kind));
    return 0;
  }
  const auto bytes = ReadFileBytes(path.string());
  // A missing or unreadable file gives 0 without any message.
  if (!bytes) return 0;
  return ParseCurId(
      std::span<const uint8_t>(reinterpret_cast<const uint8_t*>(bytes->data()), bytes->size()));
}

bool CProList::SaveCurId() const {
  // Without a current profile there is nothing to write, and that counts as success.
  if (m_pFile == nullptr) return true;
  const fs::path path = CurIdPath();
  // Five bytes are read so that a longer file is reported as too long.
  if (!PrepareReplace(path, 5, CurIdProblem, kProfileMsgCaption)) return false;
  std::array<uint8_t, 4> bytes{};
  std::memcpy(bytes.data(), &m_pFile->dwID, 4);
  const WriteResult r = WriteFileAtomicEx(path, bytes);
  if (!r.ok()) {
    LogPrint("Save curid: err=%d", r.error);
    Tell(WithErrno("The current profile could not be saved to " + path.string(), r.error));
    return false;
  }
  m_curStamp = StampOf(path);
  return true;
}

// The profiles are saved first; if that fails, curid.dct is not written.
bool CProList::Save() const { return SaveProfiles() && SaveCurId(); }

bool CProList::ChangedOnDisk() const {
  return StampOf(ProPath()) != m_proStamp || StampOf(CurIdPath()) != m_curStamp;
}

bool CProList::ReloadIfChanged() {
  if (!ChangedOnDisk()) return false;
  // The current ID is read before LoadProfiles clears the list and m_pFile.
  const uint32_t current = m_pFile != nullptr ? m_pFile->dwID : 0;
  LoadProfiles();
  const uint32_t stored = LoadCurId();
  // Fallback order: the former current ID, then the stored ID, then the first record. m_pFile
  // stays null only when the list is empty.
  m_pFile = Find(current);
  if (m_pFile == nullptr) m_pFile = Find(stored);
  if (m_pFile == nullptr && !m_list.empty()) m_pFile = m_list.front().get();
  return true;
}

CProList::Snapshot CProList::Keep() const {
  Snapshot s;
  // The snapshot holds copies, so later edits to the live records do not change it.
  for (const ProfilePtr& rec : m_list) s.list.push_back(CopyProfile(*rec));
  s.current = m_pFile != nullptr ? m_pFile->dwID : 0;
  return s;
}

bool CProList::SaveOrRestore(Snapshot& before) {
  if (Save()) return true;
  // The copies replace the list, so record pointers taken earlier no longer point into m_list.
  // m_pFile is therefore found again by ID.
  m_list = std::move(before.list);
  m_pFile = Find(before.current);
  return false;
}

uint32_t CProList::NewProfileId() const {
  // The new ID is checked against every ID in the list.
  return MakeUniqueTimeId(GetClock(), [this](uint32_t id) { return Find(id) != nullptr; });
}

ProfilePtr CProList::NewProfile(std::string_view name) const {
  ProfilePtr rec = MakeZeroProfile();
  // The magic and a nonzero ID let ParseProStore accept this record once it is saved.
  rec->dwMagic = kProfileMagic;
  rec->dwID = NewProfileId();
  ProfileDevices& devices = Devices();
  // Defaults are loaded only for the devices present; the other parts keep what MakeZeroProfile
  // gave.
  if (devices.HasMouse()) devices.LoadMsDefault(*rec);
  if (devices.HasKeyboard()) devices.LoadKbDefault(*rec);
  if (devices.HasPad()) devices.LoadPadDefault(*rec);
  SetProfileName(*rec, name);
  const fs::path sound = ResolvePath(gVar.appDir, kDrvSoundFileName);
  std::error_code ec;
  // The sound is set only when the application folder is known and the sound file there is a
  // regular file.
  if (!gVar.appDir.empty() && fs::is_regular_file(sound, ec)) SetProfileSound(*rec, sound.string());
  return rec;
}

ProfileRecord* CProList::AddProfile(const ProfileRecord& rec) {
  // When the list is full, nothing is added and nullptr is returned.
  if (m_list.size() >= kMaxProfiles) return nullptr;
  ProfilePtr copy = CopyProfile(rec);
  // An ID of 0, or one already in the list, is replaced, so this path never adds a duplicate ID.
  if (copy->dwID == 0 || Find(copy->dwID) != nullptr) {
    const uint32_t id = NewProfileId();
    LogPrint("AddProfile: ID 0x%x in use, new ID 0x%x", copy->dwID, id);
    copy->dwID = id;
  }
  m_list.push_back(std::move(copy));
  return m_list.back().get();
}

bool CProList::SetAsCurProfile(uint32_t id) {
  ProfileRecord* rec = Find(id);
  if (rec == nullptr) {
    LogPrint("SetAsCurProfile(0x%x), pFile=0", id);
    return false;
  }
  uint32_t& mode = rec->Ms.Pro8948.nMode;
  ProfileDevices& devices = Devices();
  if (devices.HasMouse()) {
    // This writes into the record itself. A known wireless state sets mode 1 or 0, and a nonzero
    // nSingleMode then forces 0.
    if (const auto wireless = devices.MouseWireless()) mode = *wireless ? 1 : 0;
    if (gVar.Ms.nSingleMode != 0) mode = 0;
  }
  LogPrint("SetAsCurProfile(0x%x), pFile->Ms.Pro8948.nMode=%d", id, static_cast<int>(mode));
  m_pFile = rec;
  return true;
}

bool CProList::MakeCurrent(uint32_t id) {
  Snapshot before = Keep();
  // An unknown ID returns false before anything is saved. Otherwise the change is saved or rolled
  // back.
  return SetAsCurProfile(id) && SaveOrRestore(before);
}

ProfileRecord* CProList::AddAsCurrent(const ProfileRecord& rec) {
  Snapshot before = Keep();
  ProfileRecord* added = AddProfile(rec);
  if (added == nullptr) return nullptr;
  // This cannot fail, because added was just put in the list.
  SetAsCurProfile(added->dwID);
  const uint32_t id = added->dwID;
  // The record is found again by ID; a rollback would have destroyed the one at added.
  return SaveOrRestore(before) ? Find(id) : nullptr;
}

ProfileRecord* CProList::InitProfiles() {
  const int count = LoadProfiles();
  const uint32_t id = LoadCurId();
  // Stored profiles stay even without a usable curid.dct (the first one becomes current), unless
  // they were made for another keyboard layout.
  bool keep = count != 0;
  // Only the first record is checked: its number of keys with a function must equal
  // gVar.Kb.nUIKeyNum.
  if (keep && Devices().HasKeyboard()) {
    const int keyNum = CountKbKeysWithFunc(*m_list.front());
    if (keyNum != gVar.Kb.nUIKeyNum) {
      LogPrint("Ref diff layout: nKeyNum=%d, gVar.Kb.nUIKeyNum=%d", keyNum, gVar.Kb.nUIKeyNum);
      keep = false;
      // Still the user's profiles: the save that replaces them keeps the file aside.
      m_discarded = StampOf(ProPath());
    }
  }
  if (!keep) {
    Clear();
    // The count is clamped to 1 … kMaxProfiles, so a setting of 0 still creates one profile. The
    // names are tc_proname followed by 1, 2, and so on.
    const int profiles = std::clamp(gVar.nProfileNum, 1, static_cast<int>(kMaxProfiles));
    for (int i = 1; i <= profiles; ++i) {
      char name[256];
      std::snprintf(name, sizeof name, "%s %d", tc_proname.c_str(), i);
      // These profiles live only in memory until something saves.
      AddProfile(*NewProfile(name));
    }
  }
  // The stored ID may not exist, for example when new profiles were just made; the first record is
  // used then.
  m_pFile = Find(id);
  if (m_pFile == nullptr && !m_list.empty()) m_pFile = m_list.front().get();
  return m_pFile;
}

// ---- Operations ------------------------------------------------------------------------------

namespace {

bool HasControlOrInvalid(std::string_view name) {
  // Invalid UTF-8 is refused at once, and valid text is refused if any code point is a control
  // character.
  if (!IsValidUtf8(name)) return true;
  for (size_t i = 0; i < name.size();)
    if (IsControl(NextCodePoint(name, i))) return true;
  return false;
}

// The stored form of a name: what SetProfileName keeps.
std::string StoredName(std::string_view name) {
  // The round trip through a kProNameUnits field gives the cut and terminated name that
  // SetProfileName keeps, so the checks compare what is actually stored.
  std::array<char16_t, kProNameUnits> field{};
  Utf8ToUtf16Field(field, name);
  return Utf16FieldToUtf8(field);
}

bool NameUsedByOther(const CProList& list, const std::string& name, const ProfileRecord* self) {
  for (const ProfilePtr& rec : list.Records())
    if (rec.get() != self && ProfileNamesEqual(ProfileName(*rec), name)) return true;
  return false;
}

}  // namespace

ProfileRecord* CProList::CreateProfile(std::string_view name) {
  if (m_list.size() >= kMaxProfiles) {
    Tell(tc_tips3);
    return nullptr;
  }
  const std::string stored = StoredName(name);
  // An empty stored name is refused, as is a name with control characters or invalid UTF-8.
  if (stored.empty() || HasControlOrInvalid(name)) {
    Tell(tc_tips3_invalid);
    return nullptr;
  }
  if (NameUsedByOther(*this, stored, nullptr)) {
    Tell(tc_msg[19]);
    return nullptr;
  }
  // The new profile is added, made current and saved in one step. It returns nullptr with the
  // earlier state restored when the save fails.
  return AddAsCurrent(*NewProfile(stored));
}

bool CProList::DeleteProfile(uint32_t id) {
  ProfileRecord* rec = Find(id);
  if (rec == nullptr) return false;
  // The last remaining profile cannot be deleted.
  if (m_list.size() <= 1) {
    Tell(tc_msg[7]);
    return false;
  }
  if (!Ui().AskYesNo(tc_msg[5], kProfileMsgCaption)) return false;
  Snapshot before = Keep();
  // m_pFile is cleared before the erase so it never points at a destroyed record; the first
  // remaining record then becomes current.
  if (rec == m_pFile) m_pFile = nullptr;
  m_list.erase(std::find_if(m_list.begin(), m_list.end(),
                            [rec](const ProfilePtr& p) { return p.get() == rec; }));
  if (m_pFile == nullptr) SetAsCurProfile(m_list.front()->dwID);
  return SaveOrRestore(before);
}

bool CProList::RenameProfile(uint32_t id, std::string_view name) {
  ProfileRecord* rec = Find(id);
  if (rec == nullptr) return false;
  constexpr std::string_view kRefused = "/\\?+=-*&%!#";
  if (name.empty() || name.find_first_of(kRefused) != std::string_view::npos ||
      HasControlOrInvalid(name)) {
    Tell(tc_tips3_invalid);
    return false;
  }
  std::string_view base = name;
  // Text after the last dot is dropped, so "a.b.c" is stored as "a.b". A name like ".x" leaves
  // nothing and is refused below.
  if (const size_t dot = base.rfind('.'); dot != std::string_view::npos) base = base.substr(0, dot);
  const std::string stored = StoredName(base);
  if (stored.empty()) {
    Tell(tc_tips3_invalid);
    return false;
  }
  if (NameUsedByOther(*this, stored, rec)) {
    Tell(tc_msg[19]);
    return false;
  }
  Snapshot before = Keep();
  SetProfileName(*rec, stored);
  return SaveOrRestore(before);
}

// Returns false for an unknown ID or a missing device. Otherwise it loads that part's defaults,
// then saves or rolls back.
bool CProList::ResetProfilePart(uint32_t id, ProfilePart part) {
  ProfileRecord* rec = Find(id);
  if (rec == nullptr) return false;
  ProfileDevices& devices = Devices();
  Snapshot before = Keep();
  switch (part) {
    case ProfilePart::Mouse:
      if (!devices.HasMouse()) return false;
      devices.LoadMsDefault(*rec);
      break;
    case ProfilePart::Keyboard:
      if (!devices.HasKeyboard()) return false;
      devices.LoadKbDefault(*rec);
      break;
    case ProfilePart::Pad:
      if (!devices.HasPad()) return false;
      devices.LoadPadDefault(*rec);
      break;
  }
  return SaveOrRestore(before);
}

bool CProList::ResetProfileParts(uint32_t id, std::optional<ProfilePart> only) {
  ProfileDevices& devices = Devices();
  bool ok = false;
  // With no part given, all three parts are wanted.
  const auto wanted = [&only](ProfilePart p) { return !only || *only == p; };
  if (wanted(ProfilePart::Mouse) && devices.HasMouse())
    ok = ResetProfilePart(id, ProfilePart::Mouse) || ok;
  if (wanted(ProfilePart::Keyboard) && devices.HasKeyboard())
    ok = ResetProfilePart(id, ProfilePart::Keyboard) || ok;
  if (wanted(ProfilePart::Pad) && devices.HasPad()) ok = ResetProfilePart(id, ProfilePart::Pad) || ok;
  return ok;
}

}  // namespace varnel
