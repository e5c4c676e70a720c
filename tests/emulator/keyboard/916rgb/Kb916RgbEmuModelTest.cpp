// The firmware model of the RGB keyboard family: its channels, the identification exchange, the
// tables it keeps across reads, writes and replugging, the music channel, the wireless flag and
// its state as JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "Emu916Rgb.h"
#include "TestSupport.h"
#include "device/VkHidUsage.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::Emu916RgbDevice;
using test::Kb916RgbPath;
using ::testing::ElementsAre;
using ::testing::HasSubstr;

using Bytes = std::vector<uint8_t>;
using test::Pattern;
using test::Slice;

constexpr size_t kDataLen = 1032;
constexpr size_t kMusicLen = 382;

// Reads the index-th 32-bit little-endian entry of a data answer, skipping its 8-byte header, so
// entry i sits at bytes 8+4i to 11+4i. For example, index 132 reads bytes 536-539. The highest
// index, 255, ends exactly at byte 1032.
uint32_t MatrixValue(const Bytes& answer, size_t index) { return GetLe32(&answer[8 + 4 * index]); }

// Each test builds a bus with one emulated keyboard of this family and talks to its three vendor
// channels through the helpers below, which build the raw reports byte by byte.
class Kb916RgbEmuTest : public ::testing::Test {
 protected:
  // Replaces any earlier bus, so a test can call this once per case in a loop. An ASSERT failure
  // here returns only from this helper. On success the channel handles are reopened on the new
  // bus, since the old ones belong to the bus just dropped.
  void Make(json state, Kb916RgbPath path = Kb916RgbPath::Cable, json faults = json::array()) {
    std::string error;
    m_bus = test::MakeEmuBus(
        {{"devices", json::array({Emu916RgbDevice(std::move(state), path)})}, {"faults", faults}},
        &error);
    ASSERT_TRUE(m_bus) << error;
    OpenAll();
  }
  // The status of each Open is not checked here; a handle that failed to open makes the later
  // transfers on it fail instead. This is called again after a replug, before the channels are
  // used.
  void OpenAll() {
    m_cmd = m_bus->Open(test::k916RgbCmdPath, HidOpenAccess::None).value;
    m_data = m_bus->Open(test::k916RgbDataPath, HidOpenAccess::None).value;
    m_music = m_bus->Open(test::k916RgbMusicPath, HidOpenAccess::None).value;
  }

  // Command {5, op, sub, a0, a1, a2}: the 6 bytes the command channel carries.
  HidStatus Command(uint8_t op, uint8_t sub, std::array<uint8_t, 3> rest = {}) {
    // Byte 0 is report id 5 and the command is exactly 6 bytes, the only length the command
    // channel accepts. The trailing bytes default to zero.
    const std::array<uint8_t, 6> out{5, op, sub, rest[0], rest[1], rest[2]};
    return m_bus->SetFeature(m_cmd, out);
  }
  // The command answer, asked with the 8-byte buffer of the identification answer.
  std::array<uint8_t, 8> CommandAnswer() {
    // Only the report id is set. The device fills 6 bytes, so bytes 6 and 7 stay zero, and an
    // unanswered channel reads back as {5, 0, ...}.
    std::array<uint8_t, 8> in{5};
    EXPECT_TRUE(m_bus->GetFeature(m_cmd, in).ok());
    return in;
  }
  std::array<uint8_t, 8> Identify() {
    // Op 0x05 with sub 0x81 is the only identification command. The answer holds the answer code
    // in byte 1 and the keyboard's code in bytes 2-5.
    EXPECT_EQ(Command(0x05, 0x81), HidStatus::Ok);
    return CommandAnswer();
  }
  Bytes DataAnswer() {
    // The whole 1032-byte report is asked for, with report id 6 in byte 0 and zeros after it.
    Bytes in(kDataLen, 0);
    in[0] = 6;
    EXPECT_TRUE(m_bus->GetFeature(m_data, in).ok());
    return in;
  }
  // A read request and its answer (the whole 1032-byte report).
  Bytes Read(uint8_t op, uint8_t sub) {
    // A read takes two steps: the command selects the table on the command channel, and the data
    // channel then answers with that table.
    EXPECT_EQ(Command(op, sub), HidStatus::Ok);
    return DataAnswer();
  }
  // Layout of a data write: id 6, op, sub, a flag in byte 4 (0 for the Cfg write op 0x03, 0x40 for
  // the others), and the payload from byte 8. The payload must fit the 1024 bytes after the
  // header.
  static Bytes DataReport(uint8_t op, uint8_t sub, const Bytes& payload) {
    Bytes r(kDataLen, 0);
    r[0] = 6;
    r[1] = op;
    r[2] = sub;
    r[4] = op == 0x03 ? 0 : 0x40;
    std::copy(payload.begin(), payload.end(), r.begin() + 8);
    return r;
  }
  HidStatus Write(uint8_t op, uint8_t sub, const Bytes& payload) {
    return m_bus->SetFeature(m_data, DataReport(op, sub, payload));
  }
  HidStatus SendMusic(const Bytes& frame) {
    // A music report is 382 bytes: id 8, the three header bytes 0x0A 0x7A 0x01, then up to 378
    // frame bytes. A report whose byte 1 is not this header is refused, as UnknownRequestsFail
    // shows.
    Bytes r(kMusicLen, 0);
    r[0] = 8;
    r[1] = 0x0A;
    r[2] = 0x7A;
    r[3] = 0x01;
    std::copy(frame.begin(), frame.end(), r.begin() + 4);
    return m_bus->SetFeature(m_music, r);
  }
  // Returns the state of the bus's only device, in the same JSON form that Make accepts.
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_cmd = kNullHidHandle;
  HidHandle m_data = kNullHidHandle;
  HidHandle m_music = kNullHidHandle;
};

// The channels as enumeration shows them, and the report lengths they take.
TEST_F(Kb916RgbEmuTest, ChannelsAndTheirLengths) {
  // A null state makes the keyboard start from its firmware defaults.
  Make(nullptr);
  struct Expected {
    uint16_t page, usage;
    uint8_t id;
    uint16_t in, out, feature;
  };
  // Report id 0 stands for an interface that lists no report ids. The vendor channels differ only
  // in report id and feature length.
  const std::pair<std::string, Expected> cases[] = {
      {"emu:keyboard/0", {0x0001, 6, 0, 8, 1, 0}},
      {"emu:keyboard/1#1", {0x000C, 1, 3, 3, 0, 0}},
      {test::k916RgbCmdPath, {0xFF00, 1, 5, 0, 0, 6}},
      {test::k916RgbDataPath, {0xFF00, 1, 6, 0, 0, 1032}},
      {test::k916RgbMusicPath, {0xFF00, 1, 8, 0, 0, 382}},
  };
  const std::vector<HidInterfaceInfo> infos = m_bus->Enumerate();
  // The exact count means the keyboard exposes no interface beyond these five.
  ASSERT_EQ(infos.size(), std::size(cases));
  for (const auto& [path, e] : cases) {
    SCOPED_TRACE(path);
    const auto it = std::find_if(infos.begin(), infos.end(),
                                 [&](const HidInterfaceInfo& i) { return i.path == path; });
    ASSERT_NE(it, infos.end());
    EXPECT_EQ(it->vendorId, test::k916RgbVid);
    EXPECT_EQ(it->productId, test::k916RgbPid);
    EXPECT_EQ(it->usagePage, e.page);
    EXPECT_EQ(it->usage, e.usage);
    EXPECT_EQ(it->reportIds, e.id == 0 ? std::vector<uint8_t>{} : std::vector<uint8_t>{e.id});
    EXPECT_EQ(it->inputLen, e.in);
    EXPECT_EQ(it->outputLen, e.out);
    EXPECT_EQ(it->featureLen, e.feature);
  }

  // The command channel takes 6 bytes: the longer buffers of the protocol do not pass as they
  // are, and an 8-byte get-feature receives 6 bytes.
  const Bytes request9{5, 0x05, 0x81, 0, 0, 0, 0, 0, 0};
  // Both 9 bytes and 7 bytes are refused, so the command channel accepts exactly its 6-byte length
  // and nothing longer or shorter.
  EXPECT_EQ(m_bus->SetFeature(m_cmd, request9), HidStatus::IoError);
  EXPECT_EQ(m_bus->SetFeature(m_cmd, Slice(request9, 0, 7)), HidStatus::IoError);
  EXPECT_EQ(Command(0x05, 0x81), HidStatus::Ok);
  std::array<uint8_t, 8> in{5};
  const HidResult<size_t> got = m_bus->GetFeature(m_cmd, in);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value, 6u);
  // One byte short of 1032 is refused as well, so the data channel accepts only its full feature
  // length.
  EXPECT_EQ(m_bus->SetFeature(m_data, Bytes(1031, 6)), HidStatus::IoError);
}

TEST_F(Kb916RgbEmuTest, IdentificationExchange) {
  // The code is parsed from hex with or without spaces. answerCode replaces the default byte 1 of
  // 0x01. Without a psd, bytes 2-5 of the answer are not filled.
  const struct {
    const char* name;
    json state;
    std::array<uint8_t, 8> answer;
  } cases[] = {
      {"default", {{"psd", "3a 91 5c 07"}}, {5, 0x01, 0x3a, 0x91, 0x5c, 0x07, 0, 0}},
      {"refusing keyboard", {{"psd", "3a915c07"}, {"answerCode", 0}}, {5, 0, 0x3a, 0x91, 0x5c, 0x07, 0, 0}},
      {"no code", nullptr, {5, 0x01, 0, 0, 0, 0, 0, 0}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case gets a fresh bus, so the first CommandAnswer sees a channel that no command has
    // touched yet.
    Make(c.state);
    EXPECT_EQ(CommandAnswer(), (std::array<uint8_t, 8>{5}));  // nothing asked yet
    EXPECT_EQ(Identify(), c.answer);
    EXPECT_EQ(CommandAnswer(), c.answer);  // the answer stands until the next command
  }

  // The host writes a code: kept as written, the keyboard's own code stays, and the
  // identification answer is gone with the new command.
  Make({{"psd", "3a915c07"}});
  Identify();
  EXPECT_EQ(State()["password"], nullptr);
  EXPECT_EQ(Command(0x01, 0x11, {0x22, 0x33, 0x44}), HidStatus::Ok);
  EXPECT_EQ(State()["password"], "11223344");
  EXPECT_EQ(State()["psd"], "3a915c07");
  // Any accepted command clears the stored identification answer, so only the report id comes
  // back.
  EXPECT_EQ(CommandAnswer(), (std::array<uint8_t, 8>{5}));
}

// Every table reads back what was written, under each sub that names it; the other tables keep
// theirs.
TEST_F(Kb916RgbEmuTest, TablesReadBackWhatWasWritten) {
  const struct {
    // Each case gives the write op and sub, every read op and sub that names the same table, and
    // how many payload bytes the table keeps.
    const char* name;
    uint8_t writeOp, writeSub;
    std::vector<std::pair<uint8_t, uint8_t>> reads;
    size_t len;
  } cases[] = {
      {"Cfg", 0x03, 0xB6, {{0x83, 0xB6}, {0x83, 0xBA}}, 254},
      {"Cfg (variant sub)", 0x03, 0xBA, {{0x83, 0xB6}, {0x83, 0xBA}}, 254},
      {"matrix of profile 1", 0x04, 0xD4, {{0x84, 0xD4}}, 1024},
      {"matrix of profile 2", 0x04, 0xD8, {{0x84, 0xD8}}, 1024},
      {"colour table", 0x08, 0xB8, {{0x88, 0xB8}}, 1024},
  };
  // One read per table. 0x83/0xBA is left out because it reads the same Cfg as 0x83/0xB6.
  const std::pair<uint8_t, uint8_t> all[] = {{0x83, 0xB6}, {0x84, 0xD4}, {0x84, 0xD8}, {0x88, 0xB8}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(nullptr);
    std::map<std::pair<uint8_t, uint8_t>, Bytes> before;
    // A snapshot taken before the write, used afterwards to show that the tables this case does
    // not touch did not change.
    for (const auto& r : all) before[r] = Read(r.first, r.second);
    // The full 1024 bytes are sent even for the 254-byte Cfg, and the check below shows that the
    // excess is dropped.
    Bytes payload = Pattern(1024, 0x31);
    payload[16] = 0;  // Cfg byte 16 is the keyboard's own (wired here)
    ASSERT_EQ(Write(c.writeOp, c.writeSub, payload), HidStatus::Ok);
    for (const auto& [op, sub] : c.reads) {
      const Bytes answer = Read(op, sub);
      // The answer header echoes report id 6 and the read op and sub, with zeros in bytes 3-7.
      EXPECT_THAT(Slice(answer, 0, 8), ElementsAre(6, op, sub, 0, 0, 0, 0, 0));
      EXPECT_EQ(Slice(answer, 8, c.len), Slice(payload, 0, c.len));
      // Past the table's length the answer is zero. For the Cfg this means payload bytes 254-1023
      // are not kept.
      EXPECT_EQ(Slice(answer, 8 + c.len, 1024 - c.len), Bytes(1024 - c.len, 0));
    }
    for (const auto& r : all) {
      // Only the tables that this case's reads do not cover are compared with their earlier
      // snapshot.
      if (std::find(c.reads.begin(), c.reads.end(), r) == c.reads.end()) {
        EXPECT_EQ(Read(r.first, r.second), before[r]) << int(r.first) << "/" << int(r.second);
      }
    }
  }
}

// Macro chunks and the per-key lighting data are only written; the state shows them.
TEST_F(Kb916RgbEmuTest, WriteOnlyTablesAreKept) {
  Make(nullptr);
  const struct {
    uint8_t op, sub;
    const char* key;
    const char* entry;
  } cases[] = {{0x05, 0xDC, "macros", "0"},    {0x05, 0xE0, "macros", "1"},
               {0x05, 0xE4, "macros", "2"},    {0x05, 0xE8, "macros", "3"},
               {0x09, 0xBC, "ledMatrix", "low"}, {0x09, 0xC0, "ledMatrix", "high"}};
  // A different seed per case makes each stored entry distinct, so an entry that landed in the
  // wrong slot would fail the check.
  uint8_t seed = 1;
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.key) + " " + c.entry);
    const Bytes payload = Pattern(1024, seed++);
    ASSERT_EQ(Write(c.op, c.sub, payload), HidStatus::Ok);
    // The macro subs step by 4 from 0xDC and fill entries "0" to "3". 0xBC and 0xC0 fill "low" and
    // "high". Each entry is stored as the hex of the full payload.
    EXPECT_EQ(State()[c.key][c.entry], ToHex(payload));
  }
  // After all six writes exactly four macro entries and two lighting entries exist, so no write
  // created an extra key.
  EXPECT_EQ(State()["macros"].size(), 4u);
  EXPECT_EQ(State()["ledMatrix"].size(), 2u);
}

TEST_F(Kb916RgbEmuTest, UnwrittenTablesAreTheFirmwareDefaults) {
  Make(nullptr);
  // Entries below 132 are the main keys. A key with an Fn function holds 0x02 | slot << 24, which
  // is why F1's value 0x00000002 names slot 0. A slot's values then sit at 132+slot for the key
  // alone and at 132+48+slot for the key with Fn.
  const Bytes matrix = Read(0x84, 0xD4);
  EXPECT_EQ(MatrixValue(matrix, 0), 0x29000000u);        // Esc
  EXPECT_EQ(MatrixValue(matrix, 1), 0x00000002u);        // F1: Fn redirect to slot 0
  EXPECT_EQ(MatrixValue(matrix, 132), 0x3A000000u);      // slot 0 alone: F1
  EXPECT_EQ(MatrixValue(matrix, 132 + 48), 0x94010004u);  // slot 0 with Fn: my computer (0x194)
  EXPECT_EQ(MatrixValue(matrix, 116), 0x00000020u);      // the Fn key
  EXPECT_EQ(MatrixValue(matrix, 105), 0xE0000006u);      // left Ctrl
  // The default matrix of profile 2 equals profile 1 byte for byte, apart from the echoed sub in
  // header byte 2.
  EXPECT_EQ(Read(0x84, 0xD8), [&] {
    Bytes m = matrix;
    m[2] = 0xD8;
    return m;
  }());

  const Bytes rgb = Read(0x88, 0xB8);
  // The same 21 bytes appear again 504 bytes further on at payload offset 525, so the default
  // colour table repeats this group.
  EXPECT_THAT(Slice(rgb, 8 + 21, 21), ElementsAre(255, 0, 0, 0, 0, 255, 0, 255, 0, 255, 255, 0,
                                                  255, 0, 255, 0, 255, 255, 255, 255, 255));
  EXPECT_EQ(Slice(rgb, 8 + 525, 21), Slice(rgb, 8 + 21, 21));

  const Bytes cfg = Read(0x83, 0xB6);
  EXPECT_EQ(cfg[8 + 0], 0);       // profile 1 in use
  EXPECT_EQ(cfg[8 + 16], 0);      // wired
  EXPECT_EQ(cfg[8 + 8 + 5], 1);   // profile 1: effect 1
  EXPECT_EQ(cfg[8 + 8 + 6], 0x20);  // game group 0
  EXPECT_EQ(cfg[8 + 131 + 23], 0x34);  // profile 2, effect 0: speed 3, brightness 4
  // Defaults are not written into the state: a table appears in the dump only after the host
  // writes it.
  EXPECT_EQ(State()["matrices"], json::object());
  EXPECT_EQ(State()["rgbTab"], nullptr);
}

// The firmware refuses what it does not know, and nothing changes.
TEST_F(Kb916RgbEmuTest, UnknownRequestsFail) {
  // cmd builds a 6-byte command. music builds a music report whose byte 1 carries the given op,
  // with no three-byte header.
  const auto cmd = [](uint8_t op, uint8_t sub) { return Bytes{5, op, sub, 0, 0, 0}; };
  const auto music = [](uint8_t op) {
    Bytes r(kMusicLen, 0);
    r[0] = 8;
    r[1] = op;
    return r;
  };
  const struct {
    const char* name;
    const char* path;
    Bytes report;
  } cases[] = {
      {"identification with another sub", test::k916RgbCmdPath, cmd(0x05, 0x80)},
      {"Cfg read with another sub", test::k916RgbCmdPath, cmd(0x83, 0xB7)},
      {"matrix read of a third profile", test::k916RgbCmdPath, cmd(0x84, 0xDC)},
      {"unknown command", test::k916RgbCmdPath, cmd(0x99, 0x00)},
      {"matrix write with another sub", test::k916RgbDataPath, DataReport(0x04, 0xD5, Pattern(8, 1))},
      {"macro chunk 4", test::k916RgbDataPath, DataReport(0x05, 0xEC, Pattern(8, 1))},
      {"unknown write", test::k916RgbDataPath, DataReport(0x07, 0xB8, Pattern(8, 1))},
      {"music report without its header", test::k916RgbMusicPath, music(0x09)},
      {"effect read sent as a write", test::k916RgbMusicPath, music(0x15)},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(nullptr);
    Identify();
    const json before = State();
    // A new handle on the path this case names, which may be the command, data or music channel.
    const HidHandle h = m_bus->Open(c.path, HidOpenAccess::None).value;
    EXPECT_EQ(m_bus->SetFeature(h, c.report), HidStatus::IoError);
    EXPECT_EQ(State(), before);
    // Byte 1 is the default answer code 1 from the identification made before the refused report.
    EXPECT_EQ(CommandAnswer()[1], 1);  // a refused command leaves the last answer
  }
}

TEST_F(Kb916RgbEmuTest, WrittenTablesSurviveReplug) {
  Make({{"psd", "3a915c07"}});
  // Byte 16 of the Cfg is the keyboard's own (wired here), so it is set to 0 to make the value
  // read back equal what was sent.
  const Bytes cfg = Pattern(254, 0x40);
  Bytes cfgPayload = cfg;
  cfgPayload[16] = 0;
  ASSERT_EQ(Write(0x03, 0xB6, cfgPayload), HidStatus::Ok);
  const Bytes matrix = Pattern(1024, 0x50);
  ASSERT_EQ(Write(0x04, 0xD8, matrix), HidStatus::Ok);
  ASSERT_EQ(Write(0x05, 0xE0, Pattern(1024, 0x60)), HidStatus::Ok);
  // This read request is never answered before the unplug. After the replug the pending answer
  // must be gone.
  ASSERT_EQ(Command(0x84, 0xD8), HidStatus::Ok);  // a read asked for before the unplug
  const json before = State();

  m_bus->Unplug("keyboard");
  m_bus->Plug("keyboard");
  // The handles from before the unplug are not reused; the channels are opened again.
  OpenAll();
  EXPECT_EQ(DataAnswer(), [] {
    Bytes zeros(kDataLen, 0);
    zeros[0] = 6;
    return zeros;
  }());  // the pending answer is gone
  EXPECT_EQ(CommandAnswer(), (std::array<uint8_t, 8>{5}));
  // The whole state, including psd, the Cfg, the profile 2 matrix and the macro chunk, is kept
  // unchanged across the replug.
  EXPECT_EQ(State(), before);
  EXPECT_EQ(Slice(Read(0x84, 0xD8), 8, 1024), matrix);
  EXPECT_EQ(Slice(Read(0x83, 0xB6), 8, 254), cfgPayload);
}

TEST_F(Kb916RgbEmuTest, MusicFramesAreRecordedAndEffectDataAnswered) {
  const Bytes effect = Pattern(378, 0x70);
  // effectData in the state is what the music channel answers. It is not produced by the frames
  // sent.
  Make({{"effectData", ToHex(effect)}});
  // Frames are counted and only the last one is kept, so after frames 1-3 the count is 3 and the
  // stored frame is the third.
  for (uint8_t i = 1; i <= 3; ++i) ASSERT_EQ(SendMusic(Pattern(378, i)), HidStatus::Ok);
  EXPECT_EQ(State()["musicFrames"], 3);
  EXPECT_EQ(State()["lastMusicFrame"], ToHex(Pattern(378, 3)));

  Bytes in(kMusicLen, 0);
  in[0] = 8;
  // Byte 1 set to 0x15 in the get-feature buffer asks for the effect data. A set-feature with 0x15
  // is refused, as UnknownRequestsFail shows.
  in[1] = 0x15;
  ASSERT_TRUE(m_bus->GetFeature(m_music, in).ok());
  // The answer echoes id and op, leaves bytes 2-3 zero and carries the 378 effect bytes from byte
  // 4.
  EXPECT_THAT(Slice(in, 0, 4), ElementsAre(8, 0x15, 0, 0));
  EXPECT_EQ(Slice(in, 4, 378), effect);
}

// Cfg byte 16 tells whether the keyboard runs wireless; it is the keyboard's, not the host's.
TEST_F(Kb916RgbEmuTest, WirelessFlagIsCfgByte16) {
  Bytes cfg5(254, 0);
  cfg5[16] = 5;
  const struct {
    const char* name;
    json state;
    uint8_t byte16;
  } cases[] = {
      {"default", nullptr, 0},
      {"wireless", {{"wireless", true}}, 1},
      {"from the Cfg", {{"cfg", ToHex(cfg5)}}, 5},
      {"wireless keeps the Cfg's byte", {{"cfg", ToHex(cfg5)}, {"wireless", true}}, 5},
      {"wired wins over the Cfg", {{"wireless", false}, {"cfg", ToHex(cfg5)}}, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Make(c.state);
    EXPECT_EQ(Read(0x83, 0xB6)[8 + 16], c.byte16);
    // The dumped "wireless" flag is derived from byte 16 being nonzero, so the Cfg value 5 dumps
    // as true.
    EXPECT_EQ(State()["wireless"], c.byte16 != 0);
  }

  // A written Cfg keeps the keyboard's byte 16 and takes the rest.
  Make({{"wireless", true}});
  Bytes written = Pattern(254, 0x11);
  written[16] = 0;
  ASSERT_EQ(Write(0x03, 0xB6, written), HidStatus::Ok);
  // The host wrote 0 in byte 16, yet the keyboard keeps its own 1 there and takes the other 253
  // bytes as written.
  Bytes expected = written;
  expected[16] = 1;
  EXPECT_EQ(Slice(Read(0x83, 0xB6), 8, 254), expected);
  EXPECT_TRUE(State()["wireless"].get<bool>());

  // The keyboard changes its connection.
  EXPECT_EQ(m_bus->Trigger("keyboard", "connection", {"wired"}), "");
  // The event rewrites byte 16 of the stored Cfg directly, with no write from the host.
  EXPECT_EQ(Read(0x83, 0xB6)[8 + 16], 0);
  EXPECT_FALSE(State()["wireless"].get<bool>());
  EXPECT_EQ(m_bus->Trigger("keyboard", "connection", {"wireless"}), "");
  EXPECT_EQ(Read(0x83, 0xB6)[8 + 16], 1);
  // An unknown connection value is refused with text naming the accepted value, and an event
  // unknown to this family is refused as well.
  EXPECT_THAT(m_bus->Trigger("keyboard", "connection", {"usb"}), HasSubstr("wired"));
  EXPECT_THAT(m_bus->Trigger("keyboard", "dpi", {"1"}), HasSubstr("unknown event"));
}

// The bus's faults work on this family as on any other: the first answer on the data channel
// fails, the host asks again and gets it.
TEST_F(Kb916RgbEmuTest, InjectedFaultOnTheDataChannel) {
  Make(nullptr, Kb916RgbPath::Cable,
       json::array({{{"type", "fail"}, {"transfer", 1}, {"device", "keyboard"}, {"interface", 2}}}));
  ASSERT_EQ(Command(0x83, 0xB6), HidStatus::Ok);
  Bytes in(kDataLen, 0);
  in[0] = 6;
  EXPECT_EQ(m_bus->GetFeature(m_data, in).status, HidStatus::IoError);
  // The failed transfer left the pending answer in place, so asking again returns the Cfg answer
  // with op 0x83 echoed.
  EXPECT_EQ(DataAnswer()[1], 0x83);
}

TEST_F(Kb916RgbEmuTest, StateRoundTrips) {
  // Every state key is set to a value other than its default, so the round trip checks each one of
  // them.
  Make({{"psd", "01020304"},
        {"answerCode", 7},
        {"password", "a1a2a300"},
        {"cfg", "01 00 00"},
        {"wireless", true},
        {"matrices", {{"1", "0102"}}},
        {"macros", {{"3", "ff"}}},
        {"rgbTab", "00ff"},
        {"ledMatrix", {{"high", "0a"}}},
        {"musicFrames", 12},
        {"lastMusicFrame", "33"},
        {"effectData", "44 55"}});
  const json first = State();
  // The three given Cfg bytes grow to 17 bytes, 0 to 16, because "wireless": true sets byte 16 to
  // 1. Seventeen bytes are 34 hex characters.
  EXPECT_EQ(first["cfg"].get<std::string>().size(), 34u);  // up to byte 16
  // Matrices dump as given and are not padded to the full table.
  EXPECT_EQ(first["matrices"]["1"], "0102");
  std::string error;
  // A bus built from the dump must dump identically, which makes the dump a fixed point of
  // loading.
  auto again = test::MakeEmuBus({{"devices", json::array({Emu916RgbDevice(first)})}}, &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->DumpState()["devices"][0]["state"], first);
}

TEST_F(Kb916RgbEmuTest, BadStatesAreRefused) {
  // psd needs 4 bytes and password needs 4 bytes. answerCode must fit a byte. cfg of 510 hex
  // characters is 255 bytes, one past 254. macros of 2050 characters is 1025 bytes, one past 1024.
  // effectData of 758 characters is 379 bytes, one past 378. wireless must be a boolean, and
  // musicFrames must not be negative.
  const std::pair<json, const char*> cases[] = {
      {{{"psd", "0102"}}, "\"psd\""},
      {{{"answerCode", 256}}, "\"answerCode\""},
      {{{"password", "01"}}, "\"password\""},
      {{{"cfg", std::string(510, '0')}}, "\"cfg\""},
      {{{"wireless", 1}}, "\"wireless\""},
      {{{"matrices", {{"2", "00"}}}}, "bad entry \"2\""},
      {{{"macros", {{"0", std::string(2050, '0')}}}}, "bad entry \"0\""},
      {{{"ledMatrix", {{"middle", "00"}}}}, "bad entry \"middle\""},
      {{{"musicFrames", -1}}, "\"musicFrames\""},
      {{{"effectData", std::string(758, '0')}}, "\"effectData\""},
      {{{"colour", 1}}, "unknown key \"colour\""},
  };
  for (const auto& [state, text] : cases) {
    SCOPED_TRACE(state.dump());
    std::string error;
    EXPECT_FALSE(test::MakeEmuBus({{"devices", json::array({Emu916RgbDevice(state)})}}, &error));
    // Each error names the offending key or entry, so a caller can tell which part of the state
    // was refused.
    EXPECT_THAT(error, HasSubstr(text));
  }
}

// Command and data channel come together; without both, the consumer control alone is the
// keyboard on its wireless path.
TEST_F(Kb916RgbEmuTest, InterfacesTheFamilyNeeds) {
  // Leaving out the music channel is accepted, and so is the consumer control alone. A command
  // channel without a data channel is refused, with a message that names both feature lengths.
  const struct {
    const char* name;
    Kb916RgbPath path;
    bool ok;
  } cases[] = {{"without music", Kb916RgbPath::NoMusic, true},
               {"wireless path only", Kb916RgbPath::MediaOnly, true},
               {"command without data", Kb916RgbPath::NoData, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    std::string error;
    const auto bus =
        test::MakeEmuBus({{"devices", json::array({Emu916RgbDevice(nullptr, c.path)})}}, &error);
    // The error text is printed when the outcome differs from the expected one.
    EXPECT_EQ(bus != nullptr, c.ok) << error;
    if (!c.ok) {
      EXPECT_THAT(error, HasSubstr("feature length 6 (command) and 1032 (data)"));
    }
  }
}

// The shipped description is the keyboard of the shipped cfg.ini: its identity, and a key matrix
// that holds every key of [KBKEY] at its matrix index (a key with an Fn function as the redirect
// to its Fn slot, whose values are the key and its Fn function).
TEST(Kb916RgbShippedDescription, IsTheKeyboardOfTheShippedConfiguration) {
  std::string error;
  // The model description shipped with the sources is loaded, the same file the application uses.
  auto bus = EmuBus::CreateFromFile(
      std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/916RGB/emulator.json", &error);
  ASSERT_TRUE(bus) << error;
  const HidHandle cmd = bus->Open(test::k916RgbCmdPath, HidOpenAccess::None).value;
  const HidHandle data = bus->Open(test::k916RgbDataPath, HidOpenAccess::None).value;
  ASSERT_NE(cmd, kNullHidHandle);
  ASSERT_NE(data, kNullHidHandle);
  // A raw read of the profile 1 matrix through the two channels, without the fixture's helpers.
  ASSERT_EQ(bus->SetFeature(cmd, Bytes{5, 0x84, 0xD4, 0, 0, 0}), HidStatus::Ok);
  Bytes matrix(kDataLen, 0);
  matrix[0] = 6;
  ASSERT_TRUE(bus->GetFeature(data, matrix).ok());

  test::TempDir dir;
  std::ostringstream out, err;
  // The CLI runs with an empty temporary data directory and prints the model's configuration as
  // JSON on out. A nonzero exit fails the test and shows err.
  ASSERT_EQ(cli::RunCli({"--app-dir", std::string(VARNEL_BUILD_DIR) + "/models/916RGB", "--data-dir",
                         (dir.path() / "data").string(), "config"},
                        out, err),
            0)
      << err.str();
  const json cfg = json::parse(out.str());
  // The emulated keyboard's identity must match the VID and PID of the configuration.
  EXPECT_EQ(bus->Description().devices[0].vendorId, cfg["kb"]["VID"]);
  EXPECT_EQ(bus->Description().devices[0].productId, cfg["kb"]["PID"]);

  // The codes this keyboard's functions have in the key matrix.
  const auto code = [](uint32_t func, uint8_t modifier, uint8_t key) -> uint32_t {
    // The top byte of a function is its type and the low 24 bits are its number. For example,
    // 0x03000032 has type 3 and number 0x32.
    const uint32_t type = func >> 24, number = func & 0xFFFFFF;
    // Type 2 with key 0xFA maps to 0x20, the same value the default matrix holds for the Fn key at
    // index 116.
    if (type == 2 && key == 0xFA) return 0x20;  // Fn
    if (type == 2 && key == 0) {
      const uint8_t usage[] = {0xE0, 0xE1, 0xE2, 0xE3, 0xE4, 0xE5, 0xE6, 0xE3};
      // A modifier with exactly one bit set picks the usage by its bit position. For example,
      // modifier 1 gives 0x06 | 0xE0 << 24 = 0xE0000006, the default left Ctrl value at index 105.
      for (int bit = 0; bit < 8; ++bit)
        if (modifier == 1 << bit) return 0x06u | uint32_t{usage[bit]} << 24;
    }
    // A plain key with no modifier puts its HID usage in the top byte.
    if (type == 2 && modifier == 0 && VkToHidUsage(key) != 0) return uint32_t{VkToHidUsage(key)} << 24;
    const std::map<uint32_t, uint32_t> consumer = {
        {0x21, 0x183}, {0x22, 0xCD},  {0x23, 0xB7},  {0x24, 0xB6},  {0x25, 0xB5}, {0x26, 0xE9},
        {0x27, 0xEA},  {0x28, 0xE2},  {0x30, 0x18A}, {0x31, 0x192}, {0x32, 0x194}, {0x34, 0x223}};
    if ((type == 3 || type == 4) && consumer.count(number)) {
      const uint32_t u = consumer.at(number);
      // A consumer usage sets low byte 0x04, puts the usage's high byte in bits 16-23 and its low
      // byte in the top byte. For example, number 0x32 maps to 0x194 and gives 0x94010004, the
      // default slot 0 Fn value.
      return 0x04u | (u >> 8) << 16 | (u & 0xFF) << 24;
    }
    const std::map<uint32_t, uint32_t> functions = {
        {0xB2, 0x1000D}, {0xB3, 0x2000D}, {0xB5, 0x1000C}, {0xB6, 0x2000C}};
    if (type == 8 && functions.count(number)) return functions.at(number);
    // A function with no mapping fails the test and returns 0, so the loop still compares every
    // remaining key.
    ADD_FAILURE() << "no code for function " << std::hex << func;
    return 0;
  };
  const auto hex = [](const json& v) {
    // Configuration values are strings in decimal or hex. The parsed result is dereferenced
    // without a check.
    return *ParseUnsigned32(v.get<std::string>(), NumberStyle::DecimalOrHex);
  };
  // The slot count sets where the second Fn table begins: 132 + 48 = 180.
  const size_t fnSlots = cfg["kb"]["MaxFnNum"];
  ASSERT_EQ(fnSlots, 48u);  // the firmware's Fn tables
  for (const json& key : cfg["defKEY"]) {
    const size_t at = key["dwMatrixInx"];
    SCOPED_TRACE(key.dump());
    const uint32_t main = code(hex(key["dwFunc"]), key["byModifier"], key["byKey"]);
    const int slot = key["nFnInx"];
    // A negative nFnInx marks a key without an Fn slot, whose matrix entry is simply its own code.
    if (slot < 0) {
      EXPECT_EQ(MatrixValue(matrix, at), main);
      continue;
    }
    // A key with an Fn slot holds the redirect, for example 0x03000002 for slot 3. Its own code is
    // at 132+slot and its Fn code at 180+slot.
    EXPECT_EQ(MatrixValue(matrix, at), 0x02u | static_cast<uint32_t>(slot) << 24);
    EXPECT_EQ(MatrixValue(matrix, 132 + static_cast<size_t>(slot)), main);
    EXPECT_EQ(MatrixValue(matrix, 132 + fnSlots + static_cast<size_t>(slot)),
              code(hex(key["dwFnFunc"]), key["byFnModifier"], key["byFnKey"]));
  }
}

}  // namespace
}  // namespace varnel
