#pragma once
// The effect-table lighting encoder of the mode families: the 8948 models with MsFw low nibble 3
// (column A) or 1-2 without a high byte (column C), and the Four family (its own column). It
// writes the current effect's code and the parameters of the effects the model applies into
// the profile block; every byte not named stays as read.
#include <cstddef>
#include <cstdint>
#include <span>

namespace varnel {

struct MsModel;
struct ModeRec;

enum class EffectColumn { kC, kA, kFour };

// Effects the model configures: counted from the first up to the first one not enabled, at most
// the records a mode keeps.
size_t ModelEffectCount(const MsModel& ms);

// block: the 140-byte (8948) or 158-byte (Four) block; bytes beyond its end are never written.
void EncodeEffectTable(std::span<uint8_t> block, EffectColumn column, const ModeRec& mode,
                       const MsModel& ms);

}  // namespace varnel
