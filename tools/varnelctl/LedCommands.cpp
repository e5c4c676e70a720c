// led frames: the keyboard lighting preview of one effect, computed frame by frame on the
// configured keyboard's key table and printed as JSON lines (and drawn when stdout is a terminal).
#include <CLI/CLI.hpp>
#include <nlohmann/json.hpp>
#include <unistd.h>

#include <cstdio>
#include <iostream>
#include <map>
#include <memory>
#include <ostream>
#include <set>
#include <string>
#include <vector>

#include "CommandGroups.h"
#include "Session.h"
#include "config/AppConfig.h"
#include "config/KbKeys.h"
#include "config/KeyFuncName.h"
#include "config/KeyNames.h"
#include "lighting/LedAnimation.h"

namespace varnel::cli {

using nlohmann::ordered_json;

namespace {

// The defaults of led frames. The range checks live on the options in AddLedCommands.
struct FramesOptions {
  int effect = 0;
  int frames = 10;
  int speed = 0;
  int brightness = 4;
  // Six hex digits RRGGBB, checked by the --color validator before CmdFrames parses them.
  std::string colour = "ff0000";
  bool multicolour = false;
  // Seeds LedRandom, so the same seed repeats the same random colours and keys.
  uint32_t seed = 1;
};

// Lowercase rrggbb taken from the colour's channels. Eight bytes hold the six digits and the
// terminator.
std::string Hex(COLORREF c) {
  char text[8];
  std::snprintf(text, sizeof text, "%02x%02x%02x", RedOf(c), GreenOf(c), BlueOf(c));
  return text;
}

// The modifier key stored as the lowest of these modifier bits (key byte 0), 0 for none.
uint8_t ModifierKeyOf(uint8_t bits) {
  // A vk is returned when its bit is set and no lower bit is set, meaning its bit is the lowest
  // set one. An empty mask gives 0.
  for (const uint8_t vk : {0xA2, 0xA0, 0xA4, 0x5B, 0xA3, 0xA1, 0xA5, 0x5C}) {
    const uint8_t bit = ModifierBitOfVk(vk);
    if ((bits & bit) != 0 && (bits & (bit - 1)) == 0) return vk;
  }
  return 0;
}

// The name of each picture key: its key name, a modifier by its side, other functions by their
// text; a name that is empty or already taken becomes "K<n>" (its [KBKEY] number).
std::vector<std::string> PictureKeyNames(std::span<const KeyItem> keys) {
  std::vector<std::string> names;
  std::set<std::string> taken;
  for (size_t i = 0; i < keys.size(); ++i) {
    const KeyItem& k = keys[i];
    // A key-type item is named by its key, or by its modifier when byKey is 0. Every other type is
    // named by its function text.
    std::string name;
    if (k.Type() == kFuncTypeKey)
      name = KeyName(k.byKey != 0 ? k.byKey : ModifierKeyOf(k.byModifier));
    else
      name = KeyFuncName(k);
    // Keeps the names unique, since they become JSON object keys. For example, a second "A" at
    // index 2 becomes "K3", because the number is 1-based.
    if (name.empty() || taken.count(name) != 0) name = "K" + std::to_string(i + 1);
    taken.insert(name);
    names.push_back(name);
  }
  return names;
}

// The keyboard as rows of coloured cells (ANSI 24-bit background colours), one cell per 11
// picture pixels.
void DrawKeyboard(std::ostream& out, std::span<const KeyItem> keys, const LedAnimation& anim) {
  // One terminal cell stands for 11 picture pixels horizontally. A key from x 0 to 44 covers cells
  // 0 to 3.
  constexpr int kCell = 11;
  // Keys are grouped by their top edge, and std::map yields the rows from the smallest top upward.
  std::map<int32_t, std::vector<size_t>> rows;
  int32_t width = 0;
  for (size_t i = 0; i < keys.size(); ++i) {
    rows[keys[i].rc.top].push_back(i);
    // Width in cells: a right edge of 44 gives 44/11+1 = 5 cells, one more than the last cell any
    // key fills.
    width = std::max(width, keys[i].rc.right / kCell + 1);
  }
  for (const auto& [top, members] : rows) {
    std::vector<int> owner(static_cast<size_t>(width), -1);
    for (size_t i : members) {
      // A key owns the cells from left/11 up to, but not including, right/11. A later key in the
      // same row overwrites any cell it overlaps.
      for (int32_t x = keys[i].rc.left / kCell; x < keys[i].rc.right / kCell && x < width; ++x)
        owner[static_cast<size_t>(x)] = static_cast<int>(i);
    }
    std::string line;
    for (int32_t x = 0; x < width; ++x) {
      const int i = owner[static_cast<size_t>(x)];
      // The last cell of every key is drawn blank, which leaves a gap between neighbouring keys. A
      // key that spans a single cell therefore shows no colour.
      const bool edge = x + 1 >= width || owner[static_cast<size_t>(x + 1)] != i;
      if (i < 0 || edge) {
        line += "\x1b[0m ";
        continue;
      }
      const COLORREF c = anim.Colours()[static_cast<size_t>(i)];
      // A black key gets brightness 0. Otherwise each channel is scaled by brightness/255, so red
      // ff at brightness 128 is drawn as 255*128/255 = 128.
      const int b = c == 0 ? 0 : anim.Brightness()[static_cast<size_t>(i)];
      char cell[48];
      std::snprintf(cell, sizeof cell, "\x1b[48;2;%d;%d;%dm ", RedOf(c) * b / 255,
                    GreenOf(c) * b / 255, BlueOf(c) * b / 255);
      line += cell;
    }
    // Each row ends by resetting the attributes, so the last colour does not carry past the line.
    out << line << "\x1b[0m\n";
  }
  out << "\n";
}

// Needs a loaded session and a configured keyboard with keys. It builds the effect from the
// options and prints the requested number of frames, drawing each one as well when stdout is a
// terminal.
void CmdFrames(CliContext& ctx, const FramesOptions& o) {
  Session s(ctx.g);
  if (!s.Load(ctx.err)) {
    ctx.rc = 1;
    return;
  }
  if (gVar.nKbFw == 0 || gVar.Kb.nUIKeyNum <= 0) {
    ctx.err << "varnelctl: the application folder configures no keyboard\n";
    ctx.rc = 1;
    return;
  }
  // The key table is the first nUIKeyNum entries of g_defKEY. Names, colours and brightness values
  // are all indexed by the same position in it.
  const std::span<const KeyItem> keys(g_defKEY.data(), static_cast<size_t>(gVar.Kb.nUIKeyNum));
  LedChoice choice;
  choice.speed = o.speed;
  choice.brightnessLevel = o.brightness;
  // The validator guarantees six hex digits, so the value fits in 24 bits. For example, "ff8000"
  // gives red 255, green 128 and blue 0.
  const auto rgb = std::stoul(o.colour, nullptr, 16);
  choice.colour = MakeRgb((rgb >> 16) & 0xFF, (rgb >> 8) & 0xFF, rgb & 0xFF);
  choice.multicolour = o.multicolour;
  choice.respireType = gVar.Kb.nRespireType;
  // One generator is used both by BuildLedEffect and by the animation, so a single seed fixes
  // both.
  LedRandom random(o.seed);
  // No record means no effect of that number, which is a usage error (exit 2). A record the
  // animation cannot start is exit 1.
  const auto record = BuildLedEffect(o.effect, choice, LedBuildContext{keys, gVar.appDir, &random});
  if (!record) {
    ctx.err << "varnelctl: no lighting effect " << o.effect << "\n";
    ctx.rc = 2;
    return;
  }
  LedAnimation anim(keys, random);
  if (!anim.Start(*record)) {
    ctx.err << "varnelctl: the keyboard picture cannot play effect " << o.effect << "\n";
    ctx.rc = 1;
    return;
  }
  const auto names = PictureKeyNames(keys);
  // Drawing happens only when output goes to the real std::cout and that is a terminal. Piped or
  // redirected output stays pure JSON lines.
  const bool draw = &ctx.out == &std::cout && ::isatty(STDOUT_FILENO) == 1;
  // Frame 0 is the state right after Start, and Step runs before each later frame. N frames
  // therefore take N-1 steps.
  for (int f = 0; f < o.frames; ++f) {
    if (f > 0) anim.Step();
    // ordered_json keeps insertion order, so each line lists the keys in key-table order.
    ordered_json frame;
    for (size_t i = 0; i < keys.size(); ++i)
      frame[names[i]] = {{"color", Hex(anim.Colours()[i])}, {"brightness", anim.Brightness()[i]}};
    // ms is the frame's nominal time: frame 3 at a 50 ms interval is 150. The product is computed
    // in int64_t.
    ctx.out << ordered_json{{"frame", f},
                            {"ms", static_cast<int64_t>(f) * record->IntervalMs()},
                            {"kind", record->Kind()},
                            {"size", record->SizeBytes()},
                            {"interval", record->IntervalMs()},
                            {"keys", std::move(frame)}}
                   .dump()
            << "\n";
    if (draw) DrawKeyboard(ctx.out, keys, anim);
  }
  ctx.rc = 0;
}

}  // namespace

// Registers led frames. The options object is shared with the callback, so its targets outlive
// this function.
void AddLedCommands(CLI::App& app, CliContext& ctx) {
  auto* led = app.add_subcommand("led", "keyboard lighting effects as the preview plays them");
  led->require_subcommand(1);
  auto o = std::make_shared<FramesOptions>();
  auto* frames = led->add_subcommand(
      "frames", "print the frames of a keyboard lighting effect, one JSON line per timer tick: "
                "every key's colour (rrggbb) and brightness (0-255)");
  // The parser accepts any value from 0 to 255. A number without an effect is reported only when
  // the command runs.
  frames->add_option("EFFECT", o->effect, "effect number (0-37)")->required()->check(
      CLI::Range(0, 255));
  frames->add_option("--frames", o->frames, "how many frames; default 10")
      ->check(CLI::Range(1, 100000));
  frames->add_option("--speed", o->speed, "speed level 0-5; default 0")->check(CLI::Range(0, 5));
  frames->add_option("--brightness", o->brightness, "brightness level 0-4; default 4")
      ->check(CLI::Range(0, 4));
  frames->add_option("--color", o->colour, "colour RRGGBB (hex); default ff0000")
      ->check([](const std::string& v) {
        const bool ok = v.size() == 6 && v.find_first_not_of("0123456789abcdefABCDEF") == v.npos;
        return ok ? std::string() : std::string("a colour is six hex digits RRGGBB");
      });
  frames->add_flag("--multicolor", o->multicolour, "several colours (or random colours)");
  frames->add_option("--seed", o->seed, "seed of the random colours and keys; default 1");
  frames->callback([&ctx, o] { CmdFrames(ctx, *o); });
}

}  // namespace varnel::cli
