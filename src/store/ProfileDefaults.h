#pragma once
// How the profile store reaches the device objects: which device parts a profile has, how each
// part is filled with defaults (the device object's LoadDefault) and whether a connected mouse
// runs wireless. The base class fills the parts from the model configuration in gVar; device
// objects that know their family's defaults override the part they own.
#include <cstddef>
#include <cstdint>
#include <optional>

#include "config/KbKeys.h"

namespace varnel {

struct ProfileRecord;
struct SensorCfg;

// Mode masks of the default groups: bit i for mode i (0-2).
inline constexpr uint32_t kAllModes = 0x7;

class ProfileDevices {
 public:
  virtual ~ProfileDevices() = default;

  // Configured slots ([OPT] MsFw, KbFw, PadFw).
  virtual bool HasMouse() const;
  virtual bool HasKeyboard() const;
  virtual bool HasPad() const;

  // Fill one part of a record with defaults; name, ID and sound file stay.
  virtual void LoadMsDefault(ProfileRecord& rec);
  virtual void LoadKbDefault(ProfileRecord& rec);
  virtual void LoadPadDefault(ProfileRecord& rec);

  // Number of keyboard lighting effects the lighting page lists: the effect names counted from
  // the first up to the first empty one, at most 24.
  virtual size_t KbEffectCount() const;

  // nullopt when no mouse is connected; otherwise whether it reports a wireless connection.
  virtual std::optional<bool> MouseWireless() const { return std::nullopt; }
};

// The defaults of each part from gVar, for device objects that reuse them.
//
// Mouse (family-neutral): mode kept only with [MS] ShowOnlyModeString or MsFw family 5, the
// default button tables in all five layers of each mode, the current sensor's DPI levels and
// report rates, Windows pointer settings, DPI-indicator entries and the debounce index. Lighting
// and lift-off defaults are family business and stay zero. The pad part's first 4 bytes (which
// overlap the end of mode 3) are left alone.
void LoadMsNeutralDefault(ProfileRecord& rec);
// Its groups, for the modes of modeMask; both leave every other field alone.
// DPI: the sensor's default levels (X = Y, colour, enabled) for its level count, the other levels
// disabled, X and Y set together; the sensor id the defaults were made for (0 without a sensor).
void SetMsSensorDefault(ProfileRecord& rec, const SensorCfg* sensor, uint32_t modeMask);
// Performance: Windows pointer settings, the current sensor's report rate per mode, and the
// debounce index of the mouse part.
void SetMsPerfDefault(ProfileRecord& rec, uint32_t modeMask);
// Keyboard: g_defKEY copy, lighting effect records for effectCount effects, the 816 family's
// DefLed, the 916RGB family's sleep time, debounce and game group, game-group flags and colours.
void LoadKbRecordDefault(ProfileRecord& rec, size_t effectCount);
// The lighting part of those defaults alone: the key table and its layer stay as they are.
void SetKbLedRecordDefault(ProfileRecord& rec, size_t effectCount);
// Pad: 11 effect records and [PAD] LedParam (an effect number outside 0 … 10 is refused).
void LoadPadRecordDefault(ProfileRecord& rec);

// Where the game-group colour tables of a record keep a key's colour: the 816 family (KbFw 20) by
// the key's matrix index, the other families by its position in g_defKEY. nullopt for a key that
// is not on the keyboard.
std::optional<size_t> KbGameColourIndex(const KbKeyMatch& key, int32_t kbFw);

// The keyboard effect names of the loaded language text (tc_kb_led1 …) counted as above.
size_t CountKbEffectNames();

}  // namespace varnel
