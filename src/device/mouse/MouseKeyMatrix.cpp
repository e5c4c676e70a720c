/*
 * Turns key layers into device key matrices and assigns the hardware macro buffers they point at.
 * BuildKeyMatrices first encodes each mode's keys into 20 entries, placed by the default table's
 * matrix positions. It then walks every mode again, first for ordinary macro keys and then, when
 * recoil is on, for recoil keys. A BufferAssigner per kind hands out ids from one shared counter,
 * prepares each distinct macro's image once, and place writes the id into the entry.
 * BuildKeyMatrix is the one-mode case with default limits.
 */
#include "device/mouse/MouseKeyMatrix.h"

#include <algorithm>
#include <cstdio>

#include "config/KeyFuncName.h"
#include "macro/MacroList.h"
#include "platform/ByteOrder.h"
#include "platform/Log.h"
#include "platform/UiPort.h"

namespace varnel {

// ---- Key matrix -----------------------------------------------------------------------------

std::array<uint8_t, kMatrixLen> MatrixBytes(const KeyMatrix& matrix) {
  std::array<uint8_t, kMatrixLen> out{};
  // Entry i fills bytes 4i to 4i+3, low byte first; e.g. 0x00000150 becomes 50 01 00 00.
  for (size_t i = 0; i < matrix.size(); ++i) PutLe32(&out[4 * i], matrix[i]);
  return out;
}

namespace {

// Matrix position 1-20 of key i from the default table; 0 when it has none.
size_t PositionOf(std::span<const KeyItem> defaults, size_t i) {
  // Keys past the end of the default table and positions outside 1-20 both give 0, which callers
  // read as no place in the matrix.
  if (i >= defaults.size()) return 0;
  const uint32_t k = defaults[i].dwMatrixInx;
  return k >= 1 && k <= kMatrixEntries ? k : 0;
}

// One kind of macro buffer: finds the key's macro, gives it a buffer id the first time it is
// met and prepares its image, and returns the id (0 when there is none).
struct BufferAssigner {
  const MacroList& list;
  const std::function<int(const StMacro&, std::span<uint8_t>)>& encode;
  std::vector<MacroImage>& images;
  size_t capacity;
  uint8_t& nextId;
  size_t& wanted;
  const char* dumpPrefix;
  std::vector<uint32_t> dropped;  // macros without a buffer

  // The buffer id this build gave the macro (0: none yet).
  uint8_t BufferOf(uint32_t macroId) const {
    for (const MacroImage& img : images)
      if (img.macroId == macroId) return img.bufferId;
    return 0;
  }

  uint8_t Assign(int mode, size_t key, const KeyItem& item) {
    const std::optional<StMacro> m = list.Get(item.dwMacroID);
    if (!m) {
      LogPrint("Key[%d][%d] Set To Macro NULL", mode, static_cast<int>(key));
      return 0;
    }
    // A macro already prepared in this build returns its existing id, so several keys bound to it
    // share one buffer and wanted is not counted again.
    const uint8_t given = BufferOf(m->dwID);
    LogPrint("Key[%d][%d] Set To Macro 0x%08x, Macro_Buffer_ID=%d", mode, static_cast<int>(key),
             item.dwMacroID, given);
    LogPrint("Macro Name= %s", MacroName(*m).c_str());
    if (given != 0) return given;
    // A macro refused once stays refused without another count, so wanted stays a count of
    // distinct macros.
    if (std::find(dropped.begin(), dropped.end(), m->dwID) != dropped.end()) return 0;
    ++wanted;
    // nextId is shared by both kinds, so only ids 1 to 20 are handed out; e.g. after 14 ordinary
    // images nextId is 15, and at most six recoil buffers can follow.
    if (images.size() >= capacity || nextId > kMaxMacroBuffers) {
      // The image areas (and the device's buffers) are full: the key stays disabled rather than
      // pointing at a buffer that is never written.
      LogPrint("No macro buffer left for macro 0x%08x", m->dwID);
      dropped.push_back(m->dwID);
      return 0;
    }
    MacroImage img;
    img.bufferId = nextId++;
    img.macroId = m->dwID;
    LogPrint("New Assign Buffer_ID= %d", img.bufferId);
    // Without an encoder the image stays all zero, but the buffer is still assigned and returned.
    const int len = encode ? encode(*m, img.bytes) : 0;
    if (LogLevel() != 0 && len > 0)
      LogHexDump(dumpPrefix, img.bytes.data(), static_cast<size_t>(len), 0);
    const uint8_t id = img.bufferId;
    images.push_back(std::move(img));
    return id;
  }
};

}  // namespace

KeyBuild BuildKeyMatrix(int mode, std::span<const KeyItem> layer, std::span<const KeyItem> defaults,
                        bool recoil, const MacroList& macros, const MacroList& bullets,
                        const KeyEncoders& encoders) {
  const ModeKeys one{mode, layer, defaults};
  KeyBuilds all = BuildKeyMatrices(std::span(&one, 1), recoil, macros, bullets, encoders,
                                   MacroLimits{});
  KeyBuild out;
  out.matrix = all.matrices.at(0);
  out.macros = std::move(all.macros);
  out.bullets = std::move(all.bullets);
  out.macrosWanted = all.macrosWanted;
  out.bulletsWanted = all.bulletsWanted;
  return out;
}

KeyBuilds BuildKeyMatrices(std::span<const ModeKeys> modes, bool recoil, const MacroList& macros,
                           const MacroList& bullets, const KeyEncoders& encoders,
                           const MacroLimits& limits) {
  KeyBuilds out;
  out.matrices.resize(modes.size());
  for (size_t m = 0; m < modes.size(); ++m) {
    const ModeKeys& mk = modes[m];
    KeyMatrix& matrix = out.matrices[m];
    // Positions no key fills, keys with function 0 and keys without a valid position keep this
    // disabled code.
    matrix.fill(kMatrixDefault);
    const size_t keys = std::min(mk.layer.size(), kMatrixEntries);
    for (size_t i = 0; i < keys; ++i) {
      const KeyItem& item = mk.layer[i];
      if (item.dwFunc == 0) continue;
      const uint32_t code = encoders.code ? encoders.code(item) : kHwCodeNone;
      if (code == kHwCodeNone) {
        char text[256];
        std::snprintf(text, sizeof text, "Invalid key %d: FunID=0x%x, MacroID=0x%x, Name=%s",
                      static_cast<int>(i), item.dwFunc, item.dwMacroID, KeyFuncName(item).c_str());
        Ui().ShowMessage(text, "");
        continue;
      }
      const size_t k = PositionOf(mk.defaults, i);
      // Without a position the code is dropped with no message.
      if (k != 0) matrix[k - 1] = code;
    }
    uint32_t running = 0;
    // Entries whose low byte is 0x60 get their low nibble numbered in matrix order, restarting in
    // each mode: three such entries end in 61, 62, 63, and a sixteenth wraps back to 60.
    for (uint32_t& e : matrix)
      if ((e & 0xFF) == 0x60) e = (e & ~0x0Fu) | (++running & 0x0F);
  }

  const auto place = [&](size_t m, size_t i, uint8_t id, uint8_t flag) {
    const size_t k = PositionOf(modes[m].defaults, i);
    if (k == 0) {
      Ui().ShowMessage("Matrix inx warning", "Warning");
      return;
    }
    uint32_t& e = out.matrices[m][k - 1];
    // Only bits 8-15 change; e.g. recoil buffer 3 with flag 0x80 sets that byte to 0x83 and keeps
    // the code's other bytes.
    e = (e & ~0xFF00u) | (static_cast<uint32_t>(id | flag) << 8);
    LogPrint("Matrix[%d][%d] = 0x%08x", modes[m].mode, static_cast<int>(k - 1), e);
  };

  // A key whose macro got no buffer (image areas full) stays disabled rather than pointing at a
  // buffer that is never written.
  const auto bind = [&](BufferAssigner& assigner, const MacroList& list, uint8_t kind,
                        uint8_t flag) {
    for (size_t m = 0; m < modes.size(); ++m) {
      const ModeKeys& mk = modes[m];
      const size_t keys = std::min(mk.layer.size(), kMatrixEntries);
      for (size_t i = 0; i < keys; ++i) {
        if (mk.layer[i].Type() != kind) continue;
        // Keys without a position still go through Assign, so their macro takes a buffer while
        // place only warns.
        const uint8_t id = assigner.Assign(mk.mode, i, mk.layer[i]);
        if (id != 0) {
          place(m, i, id, flag);
        } else if (const size_t k = PositionOf(mk.defaults, i);
                   k != 0 && list.Contains(mk.layer[i].dwMacroID)) {
          // Reached when Assign gave 0 and the list reports the key's macro id as contained;
          // otherwise the key keeps its code from the first pass.
          out.matrices[m][k - 1] = kMatrixDefault;
        }
      }
    }
  };
  uint8_t nextId = 1;
  BufferAssigner ordinary{macros, encoders.macro,   out.macros, limits.macros,
                          nextId, out.macrosWanted, "HdData: ", {}};
  bind(ordinary, macros, kFuncTypeMacro, 0);
  if (recoil) {
    // A non-zero firstBulletId starts recoil ids at a fixed value; otherwise they continue right
    // after the last ordinary id.
    if (limits.firstBulletId != 0) nextId = limits.firstBulletId;
    BufferAssigner bullet{bullets, encoders.bullet,   out.bullets,       limits.bullets,
                          nextId,  out.bulletsWanted, "Bullet HdData: ", {}};
    bind(bullet, bullets, kFuncTypeRecoil, 0x80);
  }
  return out;
}

}  // namespace varnel
