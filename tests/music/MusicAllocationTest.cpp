// A turn of every effect allocates nothing once the effect's files are loaded. The program's
// allocations are counted per thread by replacing the global operator new.
#include <gtest/gtest.h>

#include <cstdlib>
#include <new>

#include "TestSupport.h"
#include "music/MusicEngine.h"
#include "platform/UiPort.h"

namespace {
thread_local size_t t_allocations = 0;
}  // namespace

// Inlined into a caller, the replaced delete's free() would meet the standard new there, which
// the compiler takes for a mismatch.
#define NOINLINE __attribute__((noinline))

void* operator new(std::size_t size) {
  ++t_allocations;
  if (void* p = std::malloc(size == 0 ? 1 : size)) return p;
  throw std::bad_alloc();
}
void* operator new[](std::size_t size) { return ::operator new(size); }
// The library's temporary buffers (std::stable_sort) come from the nothrow form and go back
// through the plain delete: every form that pairs with the replaced delete is replaced with it.
void* operator new(std::size_t size, const std::nothrow_t&) noexcept {
  ++t_allocations;
  return std::malloc(size == 0 ? 1 : size);
}
void* operator new[](std::size_t size, const std::nothrow_t& tag) noexcept {
  return ::operator new(size, tag);
}
NOINLINE void operator delete(void* p, const std::nothrow_t&) noexcept { std::free(p); }
NOINLINE void operator delete[](void* p, const std::nothrow_t&) noexcept { std::free(p); }
NOINLINE void operator delete(void* p) noexcept { std::free(p); }
NOINLINE void operator delete[](void* p) noexcept { std::free(p); }
NOINLINE void operator delete(void* p, std::size_t) noexcept { std::free(p); }
NOINLINE void operator delete[](void* p, std::size_t) noexcept { std::free(p); }

namespace varnel {
namespace {

TEST(MusicAllocation, TurnsAllocateNothing) {
  test::TempDir app;
  app.Write("ET/stream_h.txt", "F1, 1, Q, A, Z, Space\nF2, 2, W, S, X\n");
  app.Write("ET/flower.txt", "q\nw, s\ne, d, c\n");
  app.Write("ET/audiobar.txt", "q:w:e:r\na:s:d\n");
  app.Write("ET/happy.txt", "q:w\na:s\nz:x\n1:2\n3:4\n");
  RecordingUiPort ui;
  ScopedUiPort scoped(ui);
  std::vector<MusicKey> keys;
  std::array<uint8_t, 256> ledOfVk;
  ledOfVk.fill(kNoLed);
  const char* rows[] = {"\x70\x71\x72\x73", "1234", "QWER", "ASDF", "ZXCV", " %&'"};
  for (int r = 0; r < 6; ++r)
    for (int c = 0; c < 4; ++c) {
      const auto led = static_cast<uint8_t>(4 * r + c);
      keys.push_back({Rect{10 + 44 * c, 10 + 44 * r, 50 + 44 * c, 50 + 44 * r}, led});
      ledOfVk[static_cast<uint8_t>(rows[r][c])] = led;
    }
  for (int mode = 0; mode < kMusicEffects; ++mode) {
    MusicEngine engine(MusicKeyboard(keys, ledOfVk, {0, 1, 2}, 200, 280, kMusicRowVks),
                       app.path(), 9);
    const MusicChoice choice{mode, true, 0x0000FF};
    BandLevels levels{};
    engine.Turn(levels, choice);  // loads the files
    const size_t before = t_allocations;
    for (int turn = 0; turn < 300; ++turn) {
      for (size_t b = 0; b < levels.size(); ++b)
        levels[b] = static_cast<int>((static_cast<size_t>(turn) * (7 + b) + 13 * b) % 101);
      engine.Turn(levels, choice);
    }
    EXPECT_EQ(t_allocations, before) << "effect " << mode;
  }
  EXPECT_TRUE(ui.Messages().empty());
}

}  // namespace
}  // namespace varnel
