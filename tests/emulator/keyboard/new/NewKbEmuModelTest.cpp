// The firmware model of the "New" keyboards beyond the handshake: chunked writes stored when
// their last chunk arrives, reads answered chunk by chunk, the stalls, and the state as JSON.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "EmuBusSupport.h"
#include "TestSupport.h"
#include "platform/ByteOrder.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using Bytes = std::vector<uint8_t>;

// 8 header bytes followed by at most 512 payload bytes in each chunk.
constexpr size_t kReportLen = 520;

// Byte 4 holds the chunk count, byte 5 the chunk index and bytes 6-7 the little-endian length. The
// length defaults to the payload size. A read request sends an empty payload with the length it
// asks for, and a length can also be declared past the payload.
Bytes Chunk(uint8_t op, uint8_t sub, uint8_t count, uint8_t index, const Bytes& payload,
            size_t len = SIZE_MAX) {
  Bytes r(kReportLen, 0);
  r[0] = 6;
  r[1] = op;
  r[2] = sub;
  r[4] = count;
  r[5] = index;
  PutLe16(&r[6], static_cast<uint16_t>(len == SIZE_MAX ? payload.size() : len));
  std::copy(payload.begin(), payload.end(), r.begin() + 8);
  return r;
}

Bytes Pattern(size_t len, uint8_t seed) {
  Bytes b(len);
  // Byte i is seed + 7i, truncated to 8 bits, so neighbouring bytes differ.
  for (size_t i = 0; i < len; ++i) b[i] = static_cast<uint8_t>(seed + i * 7);
  return b;
}

class NewKbEmuTest : public ::testing::Test {
 protected:
  // Loads the shipped description and swaps in this state on its first device. The command channel
  // is found as the interface whose feature length is 520, not by a fixed path.
  void Make(json state = json::object()) {
    json d = json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/New/emulator.json"));
    d["devices"][0]["state"] = std::move(state);
    std::string error;
    m_bus = test::MakeEmuBus(d, &error);
    ASSERT_TRUE(m_bus) << error;
    for (const HidInterfaceInfo& i : m_bus->Enumerate())
      if (i.featureLen == 520) m_cmd = m_bus->Open(i.path, HidOpenAccess::ReadWrite).value;
    ASSERT_NE(m_cmd, kNullHidHandle);
  }
  HidStatus Set(const Bytes& r) { return m_bus->SetFeature(m_cmd, r); }
  Bytes Get() {
    Bytes r(kReportLen, 0);
    r[0] = 6;
    EXPECT_TRUE(m_bus->GetFeature(m_cmd, r).ok());
    return r;
  }
  json State() const { return m_bus->DumpState()["devices"][0]["state"]; }

  std::unique_ptr<EmuBus> m_bus;
  HidHandle m_cmd = kNullHidHandle;
};

TEST_F(NewKbEmuTest, AWriteInTwoChunksIsStoredWithItsLastChunk) {
  Make();
  const Bytes block = Pattern(1000, 3);
  // 1000 bytes split as 512 + 488. After chunk 0 of 2 the macros are still empty, so nothing is
  // stored before the last chunk.
  ASSERT_EQ(Set(Chunk(0x05, 0, 2, 0, Bytes(block.begin(), block.begin() + 512))), HidStatus::Ok);
  EXPECT_EQ(State()["macros"], "");
  ASSERT_EQ(Set(Chunk(0x05, 0, 2, 1, Bytes(block.begin() + 512, block.end()))), HidStatus::Ok);
  // Index 1 is count - 1, the last chunk, and only then is the whole 1000-byte block stored.
  EXPECT_EQ(State()["macros"], ToHex(block));
}

TEST_F(NewKbEmuTest, ReadsAnswerThePartAsked) {
  const Bytes matrix = Pattern(504, 9);
  Make({{"matrix", ToHex(matrix)}, {"groups", {{"3", "aabb"}}}});
  // A read of 504 bytes is 0x01F8, which the answer echoes little-endian as F8 01 in bytes 6-7,
  // next to count 1 and index 0.
  ASSERT_EQ(Set(Chunk(0x83, 0, 1, 0, {}, 504)), HidStatus::Ok);
  const Bytes answer = Get();
  EXPECT_EQ(Bytes(answer.begin(), answer.begin() + 8), (Bytes{6, 0x83, 0, 0, 1, 0, 0xF8, 0x01}));
  EXPECT_EQ(Bytes(answer.begin() + 8, answer.begin() + 8 + 504), matrix);

  // Group 3 holds two bytes, so the rest of the 378 bytes asked for reads back as zero.
  ASSERT_EQ(Set(Chunk(0x86, 3, 1, 0, {}, 378)), HidStatus::Ok);
  const Bytes group = Get();
  EXPECT_EQ((Bytes{group[8], group[9], group[10]}), (Bytes{0xAA, 0xBB, 0}));

  // A table written is read back.
  const Bytes cfg = Pattern(128, 1);
  // Op 0x04 writes the table that op 0x84 reads.
  ASSERT_EQ(Set(Chunk(0x04, 0, 1, 0, cfg)), HidStatus::Ok);
  ASSERT_EQ(Set(Chunk(0x84, 0, 1, 0, {}, 128)), HidStatus::Ok);
  const Bytes back = Get();
  EXPECT_EQ(Bytes(back.begin() + 8, back.begin() + 8 + 128), cfg);
}

TEST_F(NewKbEmuTest, TheFirmwareStallsOnChunksItCannotTake) {
  Make();
  const Bytes half(512, 1);
  struct Case {
    const char* what;
    std::vector<Bytes> reports;  // the last one stalls
  };
  // All the cases share one bus with no Make between them, so each must stall the same way after
  // the stalls before it.
  const Case cases[] = {
      {"second chunk first", {Chunk(0x03, 0, 2, 1, half)}},
      {"a chunk skipped", {Chunk(0x03, 0, 3, 0, half), Chunk(0x03, 0, 3, 2, half)}},
      {"another op in between", {Chunk(0x03, 0, 2, 0, half), Chunk(0x04, 0, 2, 1, half)}},
      {"index past the count", {Chunk(0x03, 0, 1, 1, half)}},
      {"chunk too long", {Chunk(0x03, 0, 1, 0, half, 513)}},
      {"colour group 10", {Chunk(0x06, 10, 1, 0, half, 378)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    for (size_t i = 0; i + 1 < c.reports.size(); ++i) ASSERT_EQ(Set(c.reports[i]), HidStatus::Ok);
    EXPECT_EQ(Set(c.reports.back()), HidStatus::IoError);
  }
  // No stalled sequence stored anything: matrix and cfg still hold their initial "00".
  EXPECT_EQ(State()["matrix"], "00");
  EXPECT_EQ(State()["cfg"], "00");
}

TEST_F(NewKbEmuTest, StateRoundTripsAndRefusesWhatDoesNotFit) {
  Make({{"psd", "0102030405060708"},
        {"cfg", "0a0b"},
        {"macros", "616200"},
        {"rgbTab", "ff0000"},
        {"live", "01"},
        {"liveWrites", 4},
        {"groups", {{"1", "11"}}}});
  // Values are dumped as given, and groups keep their own entries by key.
  const json st = State();
  EXPECT_EQ(st["cfg"], "0a0b");
  EXPECT_EQ(st["macros"], "616200");
  EXPECT_EQ(st["groups"]["1"], "11");
  EXPECT_EQ(st["liveWrites"], 4);
  std::string error;
  // The device entry is rebuilt from the shipped description with the dumped state, the same way
  // Make builds it.
  auto again = test::MakeEmuBus(
      {{"devices", json::array({[&] {
          json d = json::parse(
              test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/New/emulator.json"));
          d["devices"][0]["state"] = st;
          return d["devices"][0];
        }()})}},
      &error);
  ASSERT_TRUE(again) << error;
  EXPECT_EQ(again->DumpState()["devices"][0]["state"], st);

  // Group 10 is refused here just as the chunk for colour group 10 stalls. 258 hex characters make
  // 129 bytes, one past the 128-byte cfg. macros must be a hex string, and liveWrites must not be
  // negative.
  for (const json& bad : {json{{"groups", {{"10", "11"}}}}, json{{"cfg", std::string(258, 'a')}},
                          json{{"macros", 3}}, json{{"liveWrites", -1}}}) {
    SCOPED_TRACE(bad.dump());
    json d = json::parse(
        test::ReadFile(std::string(VARNEL_SOURCE_DIR) + "/data/models/New/emulator.json"));
    d["devices"][0]["state"] = bad;
    EXPECT_FALSE(test::MakeEmuBus(d, &error));
  }
}

}  // namespace
}  // namespace varnel
