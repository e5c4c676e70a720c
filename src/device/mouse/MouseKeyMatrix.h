#pragma once
// The key matrix of the mouse families (24G, 8948, Four): 20 hardware key codes per mode, and
// the hardware macro buffers the matrices refer to.
#include <array>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "config/KeyItem.h"
#include "device/mouse/MouseHwCodes.h"

namespace varnel {

struct StMacro;
class MacroList;

// ---- Key matrix and macro buffers ---------------------------------------------------------------

inline constexpr size_t kMatrixEntries = 20;
inline constexpr size_t kMatrixLen = kMatrixEntries * 4;  // entries are 4 bytes
static_assert(kMatrixLen == 80);
inline constexpr size_t kMaxMacroImages = 14;   // ordinary macro images
inline constexpr size_t kMaxBulletImages = 10;  // recoil macro images
inline constexpr size_t kMaxMacroBuffers = 20;  // buffers of the device, both kinds together
inline constexpr size_t kMacroImageLen = kHdMacroImageLen;
inline constexpr uint32_t kMatrixDefault = kHwKeyDisabled;

using KeyMatrix = std::array<uint32_t, kMatrixEntries>;

// The 80 bytes of a matrix, entries little-endian.
std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& matrix);

struct MacroImage {
  uint8_t bufferId = 0;  // 1-based, shared by both kinds
  uint32_t macroId = 0;
  std::array<uint8_t, kMacroImageLen> bytes{};
};

// How key items and macros become device codes (the device object's slots 13 and 14 and the
// recoil encoder).
struct KeyEncoders {
  std::function<uint32_t(const KeyItem&)> code;
  std::function<int(const StMacro&, std::span<uint8_t>)> macro;
  std::function<int(const StMacro&, std::span<uint8_t>)> bullet;
};

struct KeyBuild {
  KeyMatrix matrix{};
  std::vector<MacroImage> macros;   // buffer ids 1 … n
  std::vector<MacroImage> bullets;  // buffer ids n + 1 … n + m
  // Distinct macros the keys asked for, prepared or not; more than the buffers is an error.
  size_t macrosWanted = 0;
  size_t bulletsWanted = 0;
  bool TooMany() const {
    return macrosWanted + bulletsWanted > kMaxMacroBuffers || macrosWanted > kMaxMacroImages ||
           bulletsWanted > kMaxBulletImages;
  }
};

// Builds the matrix of one key layer (the first 20 keys; defaults: the mode's default key table,
// whose matrix positions 1-20 place each key) and the macro images it needs. The images carry the
// buffer assignment (macro id -> buffer id; a macro bound to several keys is prepared once); the
// lists are only read;
// recoil macros only when recoil is true. Messages go to the UI port, details to the log.
// mode (0-2) only names the keys in the log.
KeyBuild BuildKeyMatrix(int mode, std::span<const KeyItem> layer, std::span<const KeyItem> defaults,
                        bool recoil, const MacroList& macros, const MacroList& bullets,
                        const KeyEncoders& encoders);

// The keys of one mode: mode (0-2) names the keys in the log; defaults place each key (matrix
// positions 1-20).
struct ModeKeys {
  int mode = 0;
  std::span<const KeyItem> layer;
  std::span<const KeyItem> defaults;
};
// How many images of each kind a device keeps, and where recoil buffer ids start (0: right after
// the ordinary ones).
struct MacroLimits {
  size_t macros = kMaxMacroImages;
  size_t bullets = kMaxBulletImages;
  uint8_t firstBulletId = 0;
};
struct KeyBuilds {
  std::vector<KeyMatrix> matrices;  // one per mode given
  std::vector<MacroImage> macros;
  std::vector<MacroImage> bullets;
  size_t macrosWanted = 0;
  size_t bulletsWanted = 0;
};
// The matrices of several modes with one set of macro images: a macro gets one buffer whichever
// modes' keys use it; ordinary buffers first, across all modes, then the recoil ones.
KeyBuilds BuildKeyMatrices(std::span<const ModeKeys> modes, bool recoil, const MacroList& macros,
                           const MacroList& bullets, const KeyEncoders& encoders,
                           const MacroLimits& limits);

}  // namespace varnel
