/*
 * Encodes the record and command layouts of the 24G mouse family. Profile, key-matrix and macro
 * blocks are copied at fixed offsets into a zeroed kDataRecordLen record whose leading bytes name
 * the block, then sent with WriteData. Lift-off and debounce values go as five-byte commands
 * through SendCmd. SensorIdOfCode maps the profile block's sensor code to a sensor id, and
 * IsValidProfileBlock uses it to accept or reject a block.
 */
#include "device/Dev24G.h"

#include <algorithm>

#include "device/MouseHwCodes.h"

namespace varnel {

namespace {

// (code, sensor id) pairs of the profile block's sensor field.
constexpr std::array<std::pair<uint8_t, uint32_t>, 27> kSensorCodes{{
    {1, 0x5050},  {2, 0x3050},  {3, 0x9800},  {4, 0x3320},  {5, 0x3330},  {6, 0x3360},
    {7, 0x3610},  {8, 0x3212},  {9, 0x3310},  {11, 0x3325}, {12, 0x7350}, {14, 0x3327},
    {15, 0x3389}, {16, 0x3606}, {17, 0x3335}, {19, 0x3104}, {20, 0x3370}, {21, 0x3333},
    {22, 0x3399}, {23, 0x3395}, {24, 0x3311}, {27, 0x0203}, {28, 0x8925}, {29, 0x3065},
    {30, 0x1038}, {31, 0x1060}, {32, 0x8960},
}};

}  // namespace

uint32_t SensorIdOfCode(uint8_t code) {
  // A linear scan over the 27 pairs. A code not listed, such as 10 or 13, gives 0.
  for (const auto& [c, id] : kSensorCodes)
    if (c == code) return id;
  return 0;
}

bool IsValidProfileBlock(std::span<const uint8_t> block) {
  if (block.size() < 3) return false;
  // The low six bits of byte 1 must be a listed code, and byte 2 must be 1 to 4. Example: byte 1
  // 0x43 gives code 3, whose id is nonzero, and byte 2 of 2 makes the block valid.
  return SensorIdOfCode(block[1] & 0x3F) != 0 && block[2] >= 1 && block[2] <= 4;
}

CDev24G::CDev24G(int32_t msFw, DeviceEventSink* owner, HidBackend* backend)
    : CMouseDevBase(MouseFamily::k24G, msFw, owner, backend) {}

bool CDev24G::GetProfile(int number, std::span<uint8_t> out) {
  if (number < 1 || number > 3) return false;
  std::fill(out.begin(), out.end(), uint8_t{0});
  // Profiles 1 to 3 are read with first bytes 0x11, 0x21 and 0x31. The output is zeroed first, so
  // bytes the answer does not fill stay zero.
  return ReadData(static_cast<uint8_t>(number << 4 | 0x01), out);
}

bool CDev24G::GetLOD(int number, std::span<uint8_t> out) {
  if (number < 1 || number > 2) return false;
  std::fill(out.begin(), out.end(), uint8_t{0});
  // Reads block 0x51 or 0x52, at most kLodAnswerLen bytes; the rest of out stays zero.
  return ReadData(static_cast<uint8_t>(0x50 + number), out.first(std::min(out.size(), kLodAnswerLen)));
}

bool CDev24G::SetProfile(int number, std::span<const uint8_t> block) {
  if (number < 1 || number > 3) return false;
  std::array<uint8_t, kDataRecordLen> rec{};
  rec[0] = static_cast<uint8_t>(number << 4 | 0x01);
  // A firmware low nibble of 4 selects 0x9F, any other value 0x92.
  rec[2] = (m_nFw & 0x0F) == 4 ? 0x9F : 0x92;
  // The block starts at byte 7. Longer blocks are cut to kProfileBlockLen, and shorter ones leave
  // zeros behind them.
  std::copy_n(block.begin(), std::min(block.size(), kProfileBlockLen), rec.begin() + 7);
  return WriteData(rec);
}

bool CDev24G::SetMatrix(int number, std::span<const uint8_t> matrix) {
  if (number < 1 || number > 3) return false;
  std::array<uint8_t, kDataRecordLen> rec{};
  rec[0] = static_cast<uint8_t>(number << 4 | 0x02);
  rec[2] = 0x50;
  std::copy_n(matrix.begin(), std::min(matrix.size(), kKeyMatrixLen), rec.begin() + 7);
  // Set after the copy, so this byte replaces any matrix byte that lands at offset 87.
  rec[87] = 0xA5;
  return WriteData(rec);
}

bool CDev24G::SetMacro(int bufferId, std::span<const uint8_t> image) {
  std::array<uint8_t, kDataRecordLen> rec{};
  rec[0] = 0x30;
  rec[1] = 0x02;
  // Only the low 8 bits of bufferId are kept. The image starts one byte later than the other
  // blocks, at byte 8.
  rec[7] = static_cast<uint8_t>(bufferId);
  std::copy_n(image.begin(), std::min(image.size(), kHdMacroSendLen), rec.begin() + 8);
  return WriteData(rec);
}

bool CDev24G::SetLOD2(uint8_t value) { return SendCmd(CmdBytes{0x1B, value, 0, 0, 0}); }

bool CDev24G::SetDebounce(uint8_t value) { return SendCmd(CmdBytes{0x1A, value, 0, 0, 0}); }

uint32_t CDev24G::keyinfo_to_hardware_code(const KeyItem& item) {
  // The qualified name calls the namespace-level converter; an unqualified call would find this
  // member again.
  return varnel::keyinfo_to_hardware_code(item);
}

int CDev24G::StMacro_To_HdMacro(const StMacro* macro, std::span<uint8_t> out) {
  return varnel::StMacro_To_HdMacro(macro, out, HdMacroVariant::k24G);
}

// ---- identification and reading (to be completed) ----

int CDev24G::FindHIDDevice() { return 0; }

bool CDev24G::GetPower(int& level, int& cable, int& raw) {
  (void)level, (void)cable, (void)raw;
  return false;
}

bool CDev24G::GetOnline(int& online) {
  (void)online;
  return false;
}

bool CDev24G::SetCurProfile(int index) {
  (void)index;
  return false;
}

}  // namespace varnel
