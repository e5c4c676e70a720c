// The emulated bus: interfaces as enumeration shows them, routing to the models, plug state,
// faults, state dump, reset and the state file.
#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "TestSupport.h"
#include "hid/HidIfTable.h"
#include "emulator/EmuBus.h"
#include "platform/Clock.h"

namespace varnel {
namespace {

using nlohmann::json;

// A description that does not load fails the test and gives null. If the bus build fails, its
// error goes to the given pointer so the test may expect null; without a pointer the failure fails
// the test.
std::unique_ptr<EmuBus> MakeBus(const std::string& text, std::string* error = nullptr) {
  EmuDescriptionResult r = LoadEmuDescription(text);
  EXPECT_TRUE(r.description) << r.error;
  if (!r.description) return nullptr;
  std::string e;
  auto bus = EmuBus::Create(std::move(*r.description), &e);
  if (error) *error = e;
  else EXPECT_TRUE(bus) << e;
  return bus;
}

// Two New keyboards with the interfaces of the shipped example, and a scripted device.
std::string NewKb(const std::string& name, const std::string& psd, const std::string& extra = "") {
  // The extra text lands right after the psd string and before the closing braces, so it must
  // start with a comma, as in ,"answerProbe":false.
  return R"({"name":")" + name + R"(","family":"New","vid":"0x258a","pid":"0x0120","product":"KB",
    "interfaces":[{"interface":1,"collections":[{"usagePage":12,"usage":1,"reportId":3,"inputLen":3},
                                               {"usagePage":"0xff00","usage":1,"reportId":6,"featureLen":520}]},
                  {"interface":2,"collections":[{"usagePage":"0xff00","usage":1,"reportId":5,"inputLen":4}]}],
    "state":{"psd":")" + psd + "\"" + extra + "}}";
}

// One interface holds two collections: report 5 with an 8-byte feature, and report 8 with a
// 520-byte feature and a 3-byte output. The canned answer for report 5 on collection 0#1 is 05 a1
// a2.
const std::string kScripted = R"({"name":"ms","family":"scripted","vid":1,"pid":2,"version":7,
  "interfaces":[{"interface":0,"collections":[{"reportId":5,"featureLen":8},{"reportId":8,"featureLen":520,"outputLen":3}]}],
  "state":{"answers":{"0#1":{"5":"05a1a2"}}}})";

// Joins the device texts with commas into the devices array, and adds the faults array only when
// one is given.
std::string Bus(std::initializer_list<std::string> devices, const std::string& faults = "") {
  std::string s = R"({"devices":[)";
  bool first = true;
  for (const std::string& d : devices) {
    s += (first ? "" : ",") + d;
    first = false;
  }
  s += "]";
  if (!faults.empty()) s += R"(,"faults":)" + faults;
  return s + "}";
}

class EmuBusTest : public ::testing::Test {
 protected:
  // Fails the test if the open fails but still returns the handle value, so the caller goes on
  // with whatever came back.
  HidHandle Open(EmuBus& bus, const std::string& path,
                 HidOpenAccess access = HidOpenAccess::ReadWrite) {
    const auto r = bus.Open(path, access);
    EXPECT_TRUE(r.ok()) << path << ": " << HidStatusName(r.status);
    return r.value;
  }
  static std::vector<std::string> Paths(EmuBus& bus) {
    std::vector<std::string> paths;
    for (const auto& i : bus.Enumerate()) paths.push_back(i.path);
    return paths;
  }

  // The virtual clock takes the bus's pauses, so a stall shows up as a recorded sleep.
  VirtualClock clock;
  ScopedClock scopedClock{clock};
};

TEST_F(EmuBusTest, EnumerationShowsEveryCollectionWithItsDescriptorLengths) {
  auto bus = MakeBus(Bus({kScripted, NewKb("kb1", "0102030405060708")}));
  const auto all = bus->Enumerate();
  // A path is emu:name/interface#collection; an interface with a single collection, such as kb1's
  // interface 2, has no #part.
  EXPECT_EQ(Paths(*bus), (std::vector<std::string>{"emu:ms/0#1", "emu:ms/0#2", "emu:kb1/1#1",
                                                   "emu:kb1/1#2", "emu:kb1/2"}));
  // Index 1 is the scripted device's second collection, the one declaring report 8.
  const HidInterfaceInfo& data = all[1];
  EXPECT_EQ(data.vendorId, 1);
  EXPECT_EQ(data.productId, 2);
  EXPECT_EQ(data.versionNumber, 7);
  EXPECT_EQ(data.interfaceNumber, 0);
  EXPECT_EQ(data.featureLen, 520);
  EXPECT_EQ(data.outputLen, 3);
  EXPECT_EQ(GetReportId(data), 8);
  // kb1/1#1 carries usage page 12 from NewKb.
  EXPECT_EQ(all[2].usagePage, 0x0C);
  EXPECT_EQ(all[4].inputLen, 4);
  EXPECT_EQ(all[4].productString, "KB");
}

TEST_F(EmuBusTest, ScriptedModelAnswersRecordsAndEchoes) {
  auto bus = MakeBus(Bus({kScripted}));
  const HidHandle cmd = Open(*bus, "emu:ms/0#1");
  // The get answers the canned bytes, zero-padded to the report's 8 bytes.
  std::array<uint8_t, 8> report{5};
  ASSERT_TRUE(bus->GetFeature(cmd, report).ok());
  EXPECT_EQ(report, (std::array<uint8_t, 8>{5, 0xA1, 0xA2, 0, 0, 0, 0, 0}));

  // The node serves report 8 of its other collection through this path as well.
  std::vector<uint8_t> data(520, 0);
  // The set through path 0#1 is stored under collection 0#2, the one declaring report 8.
  data[0] = 8;
  data[1] = 0x77;
  ASSERT_EQ(bus->SetFeature(cmd, data), HidStatus::Ok);
  const json state = bus->DumpState()["devices"][0]["state"];
  EXPECT_EQ(state["lastSet"]["0#2"]["8"].get<std::string>().substr(0, 6), "087700");

  // With echo, a get answers what was set.
  json saved = bus->SaveState();
  // Save and restore are keyed by device name, and restore returns an empty string when nothing is
  // wrong.
  saved["ms"]["state"]["echo"] = true;
  ASSERT_EQ(bus->RestoreState(saved), "");
  std::vector<uint8_t> back(520, 0);
  back[0] = 8;
  ASSERT_TRUE(bus->GetFeature(cmd, back).ok());
  EXPECT_EQ(back, data);

  // An id the node does not have is refused on get.
  std::array<uint8_t, 8> other{9};
  EXPECT_EQ(bus->GetFeature(cmd, other).status, HidStatus::IoError);
}

// Transfers keep to the reports the node's descriptor declares, as hidraw and a device that keeps
// to its descriptor do: what is refused fails with IoError and never reaches the model.
TEST_F(EmuBusTest, ReportsKeepToTheDescriptor) {
  auto bus = MakeBus(Bus({kScripted}));
  json saved = bus->SaveState();
  saved["ms"]["state"]["echo"] = true;
  ASSERT_EQ(bus->RestoreState(saved), "");
  const HidHandle cmd = Open(*bus, "emu:ms/0#1");
  using Bytes = std::vector<uint8_t>;
  const auto report = [](uint8_t id, size_t len, uint8_t fill) {
    Bytes r(len, fill);
    r[0] = id;
    return r;
  };
  // Each set goes through the 0#1 handle. Only a declared id at its exact declared length passes,
  // and report 8 passes through this path too.
  const struct {
    const char* name;
    Bytes report;
    HidStatus status;
  } sets[] = {
      {"the declared length", report(5, 8, 0x11), HidStatus::Ok},
      {"longer than the report", report(5, 9, 0x22), HidStatus::IoError},
      {"shorter than the report", report(5, 7, 0x33), HidStatus::IoError},
      {"an id the node does not declare", report(9, 8, 0x44), HidStatus::IoError},
      {"only the id byte (hidraw wants 2)", Bytes{5}, HidStatus::IoError},
      {"another collection's report through this path", report(8, 520, 0x55), HidStatus::Ok},
  };
  for (const auto& c : sets) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(bus->SetFeature(cmd, c.report), c.status);
  }
  const json lastSet = bus->DumpState()["devices"][0]["state"]["lastSet"];
  // Only the first set of report 5 reached the model. The 1040 hex digits are the 520 bytes of
  // report 8.
  EXPECT_EQ(lastSet["0#1"]["5"], "0511111111111111");  // the refused sets never reached it
  EXPECT_EQ(lastSet["0#2"]["8"].get<std::string>().size(), 1040u);

  // A get answers the report: a longer buffer gets the report's length, its tail untouched;
  // a shorter one the first bytes.
  Bytes longer(12, 0xEE);
  longer[0] = 5;
  const auto got = bus->GetFeature(cmd, longer);
  ASSERT_TRUE(got.ok());
  // The report's length here is 8, so bytes 8 to 11 keep their 0xEE.
  EXPECT_EQ(got.value, 8u);
  EXPECT_EQ(longer, (Bytes{5, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0x11, 0xEE, 0xEE, 0xEE, 0xEE}));
  Bytes shorter{5, 0, 0};
  EXPECT_EQ(bus->GetFeature(cmd, shorter).value, 3u);
  EXPECT_EQ(shorter, (Bytes{5, 0x11, 0x11}));
  Bytes undeclared{9, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(bus->GetFeature(cmd, undeclared).status, HidStatus::IoError);
  Bytes idOnly{5};
  // A get with only the id byte fails, just as the set did.
  EXPECT_EQ(bus->GetFeature(cmd, idOnly).status, HidStatus::IoError);

  // Output reports: report 8 has 3 bytes; report 5 is no output report.
  EXPECT_TRUE(bus->Write(cmd, report(8, 3, 0x66)).ok());
  // A 4-byte write of report 8 fails, and so does any write of report 5; lastWrite keeps only the
  // one 3-byte write.
  EXPECT_EQ(bus->Write(cmd, report(8, 4, 0x77)).status, HidStatus::IoError);
  EXPECT_EQ(bus->Write(cmd, report(5, 3, 0x77)).status, HidStatus::IoError);
  EXPECT_EQ(bus->DumpState()["devices"][0]["state"]["lastWrite"]["0#2"], "086666");
}

// A node whose descriptor spreads feature report 7 over two collections (16 + 3 bytes) takes
// it at its whole length through either path; without report ids the id byte must be 0.
TEST_F(EmuBusTest, DeclaredLengthsComeFromTheWholeDescriptor) {
  auto bus = MakeBus(Bus({R"({"name":"tab","family":"scripted","vid":1,"pid":3,"interfaces":[
      {"interface":0,"descriptor":"06 00 FF 09 01 A1 01 85 07 75 08 95 10 B1 02 C0 06 00 FF 09 02 A1 01 85 07 75 08 95 03 B1 02 C0"},
      {"interface":1,"descriptor":"06 00 FF 09 01 A1 01 75 08 95 02 B1 02 C0 00"}]})"}));
  const auto all = bus->Enumerate();
  ASSERT_EQ(all.size(), 3u);
  // Report 7's 16 + 3 data bytes plus its id make 20 on both collections of interface 0, so 17
  // bytes (the first part and the id) are refused.
  EXPECT_EQ(all[0].featureLen, 20);
  EXPECT_EQ(all[1].featureLen, 20);
  std::vector<uint8_t> whole(20, 0), first(17, 0);
  whole[0] = first[0] = 7;
  EXPECT_EQ(bus->SetFeature(Open(*bus, "emu:tab/0#2"), whole), HidStatus::Ok);
  EXPECT_EQ(bus->SetFeature(Open(*bus, "emu:tab/0#1"), first), HidStatus::IoError);

  // On interface 1 a 3-byte report with id 0 passes, and the same length with id 1 fails.
  const HidHandle plain = Open(*bus, "emu:tab/1");
  EXPECT_EQ(bus->SetFeature(plain, std::vector<uint8_t>{0, 1, 2}), HidStatus::Ok);
  EXPECT_EQ(bus->SetFeature(plain, std::vector<uint8_t>{1, 1, 2}), HidStatus::IoError);
}

TEST_F(EmuBusTest, ProbeIsHeardOnlyOnTheKeyboardsOwnNotifyInterface) {
  auto bus = MakeBus(Bus({NewKb("kb1", "0102030405060708"), NewKb("kb2", "1112131415161718")}));
  const HidHandle notify1 = Open(*bus, "emu:kb1/2", HidOpenAccess::Read);
  const HidHandle notify2 = Open(*bus, "emu:kb2/2", HidOpenAccess::Read);
  const HidHandle cmd2 = Open(*bus, "emu:kb2/1#2");

  // The probe goes to kb2's command collection. Only kb2's notify interface then gets the 4-byte
  // input report, while kb1's read with a zero timeout times out.
  std::vector<uint8_t> probe(520, 0);
  const uint8_t header[] = {0x06, 0xAA, 0xC7, 0x00, 0x00, 0x01, 0x00, 0x02};
  std::copy(std::begin(header), std::end(header), probe.begin());
  ASSERT_EQ(bus->SetFeature(cmd2, probe), HidStatus::Ok);

  std::vector<uint8_t> in(520, 0);
  EXPECT_EQ(bus->Read(notify1, in, 0, nullptr).status, HidStatus::Timeout);
  const auto got = bus->Read(notify2, in, 0, nullptr);
  ASSERT_TRUE(got.ok());
  EXPECT_EQ(got.value, 4u);
  EXPECT_EQ(std::vector<uint8_t>(in.begin(), in.begin() + 4),
            (std::vector<uint8_t>{0x05, 0xAA, 0xC7, 0x00}));

  // Identification: the next get-feature carries the block at bytes 8..15.
  std::vector<uint8_t> psd(520, 0);
  // The get after this set carries kb2's psd bytes 11 to 18 at positions 8 to 15, not kb1's.
  const uint8_t ask[] = {0x06, 0x82, 0x00, 0x00, 0x01, 0x00, 0x0A};
  std::copy(std::begin(ask), std::end(ask), psd.begin());
  ASSERT_EQ(bus->SetFeature(cmd2, psd), HidStatus::Ok);
  ASSERT_TRUE(bus->GetFeature(cmd2, psd).ok());
  EXPECT_EQ(std::vector<uint8_t>(psd.begin(), psd.begin() + 16),
            (std::vector<uint8_t>{0x06, 0x82, 0, 0, 0x01, 0, 0x0A, 0, 0x11, 0x12, 0x13, 0x14, 0x15,
                                  0x16, 0x17, 0x18}));
}

TEST_F(EmuBusTest, NewKeyboardOptionsAndFit) {
  // answerProbe false silences the probe answer. garbage true makes gets answer with noise,
  // checked as fewer than 20 zero bytes out of 520.
  auto bus = MakeBus(Bus({NewKb("mute", "0102030405060708", R"(,"answerProbe":false)"),
                          NewKb("noisy", "0102030405060708", R"(,"garbage":true)")}));
  std::vector<uint8_t> probe(520, 0);
  probe[0] = 6, probe[1] = 0xAA, probe[2] = 0xC7;
  const HidHandle notify = Open(*bus, "emu:mute/2", HidOpenAccess::Read);
  ASSERT_EQ(bus->SetFeature(Open(*bus, "emu:mute/1#2"), probe), HidStatus::Ok);
  std::vector<uint8_t> in(8);
  EXPECT_EQ(bus->Read(notify, in, 0, nullptr).status, HidStatus::Timeout);

  std::vector<uint8_t> answer(520, 0);
  answer[0] = 6;
  ASSERT_TRUE(bus->GetFeature(Open(*bus, "emu:noisy/1#2"), answer).ok());
  EXPECT_EQ(answer[0], 6);
  EXPECT_LT(std::count(answer.begin(), answer.end(), 0), 20);  // noise, not the zero answer

  std::string error;
  // A New keyboard whose interfaces do not fit the family is refused with an error naming the
  // device. So is a psd shorter than eight bytes.
  EXPECT_FALSE(MakeBus(Bus({R"({"name":"k","family":"New","vid":1,"pid":1,
      "interfaces":[{"interface":0,"collections":[{"reportId":6,"featureLen":520}]}]})"}),
                       &error));
  EXPECT_EQ(error.find("device \"k\": family New needs"), 0u) << error;
  EXPECT_FALSE(MakeBus(Bus({NewKb("k", "0102")}), &error));
  EXPECT_EQ(error, "device \"k\": state: \"psd\" must be the 8-byte identification block in hex");
}

TEST_F(EmuBusTest, PlugAndUnplugByName) {
  // insert(1, ...) puts "present":false right after the opening brace, so kb1 starts unplugged and
  // enumeration shows only ms's two paths.
  auto bus = MakeBus(Bus({kScripted, NewKb("kb1", "0102030405060708").insert(1, R"("present":false,)")}));
  EXPECT_FALSE(bus->IsPresent("kb1"));
  EXPECT_EQ(Paths(*bus).size(), 2u);
  const HidHandle h = Open(*bus, "emu:ms/0#1");
  // After the unplug, a handle opened earlier and a new open both report Gone.
  ASSERT_TRUE(bus->Unplug("ms"));
  std::array<uint8_t, 8> report{5};
  EXPECT_EQ(bus->GetFeature(h, report).status, HidStatus::Gone);
  EXPECT_EQ(bus->Open("emu:ms/0#1", HidOpenAccess::None).status, HidStatus::Gone);
  ASSERT_TRUE(bus->Plug("kb1"));
  EXPECT_TRUE(bus->IsPresent("kb1"));
  EXPECT_FALSE(bus->IsPresent("ms"));
  // Plug and Unplug return false for names no device has.
  EXPECT_FALSE(bus->Plug("nobody"));
  EXPECT_FALSE(bus->Unplug("nobody"));
  const json dump = bus->DumpState();
  EXPECT_EQ(dump["devices"][0]["present"], false);
  EXPECT_EQ(dump["devices"][1]["present"], true);
  // The dump lists each device's interface paths along with its present flag.
  EXPECT_EQ(dump["devices"][1]["interfaces"], json({"emu:kb1/1#1", "emu:kb1/1#2", "emu:kb1/2"}));

  // A report queued before an unplug does not survive the replug.
  bus->Scripted().QueueInput("emu:kb1/2", {5, 1, 2, 3});
  bus->Unplug("kb1");
  bus->Plug("kb1");
  std::vector<uint8_t> in(4);
  EXPECT_EQ(bus->Read(Open(*bus, "emu:kb1/2"), in, 0, nullptr).status, HidStatus::Timeout);
}

TEST_F(EmuBusTest, FaultsOfTheDescription) {
  // The faults are: ms's second transfer fails with io, kb1's first transfer on interface 2
  // unplugs it, opening ms's collection 2 is denied, and ms's fourth transfer stalls for 1500 ms.
  auto bus = MakeBus(Bus({kScripted, NewKb("kb1", "0102030405060708")},
                         R"([{"type":"fail","transfer":2,"status":"io","device":"ms"},
                             {"type":"unplugAt","transfer":1,"device":"kb1","interface":2},
                             {"type":"denyOpen","device":"ms","interface":0,"collection":2},
                             {"type":"stall","transfer":4,"ms":1500,"device":"ms"}])"));
  const HidHandle h = Open(*bus, "emu:ms/0#1");
  std::array<uint8_t, 8> report{5};
  // ms's four gets come back ok, io error, ok, then timeout.
  EXPECT_TRUE(bus->GetFeature(h, report).ok());
  EXPECT_EQ(bus->GetFeature(h, report).status, HidStatus::IoError);
  EXPECT_TRUE(bus->GetFeature(h, report).ok());
  clock.ClearSleeps();
  EXPECT_EQ(bus->GetFeature(h, report).status, HidStatus::Timeout);  // the device hangs
  EXPECT_EQ(clock.Sleeps(), std::vector<uint32_t>{1500});
  EXPECT_EQ(bus->Open("emu:ms/0#2", HidOpenAccess::None).status, HidStatus::AccessDenied);

  // The first transfer on the notify interface takes the whole keyboard away.
  const HidHandle cmd = Open(*bus, "emu:kb1/1#2");
  std::vector<uint8_t> in(4);
  // The read on kb1/2 gets Gone and kb1 disappears. The command handle opened before then reports
  // Gone as well, and enumeration shows only ms.
  EXPECT_EQ(bus->Read(Open(*bus, "emu:kb1/2"), in, 0, nullptr).status, HidStatus::Gone);
  EXPECT_FALSE(bus->IsPresent("kb1"));
  std::vector<uint8_t> probe(520, 0);
  probe[0] = 6;
  EXPECT_EQ(bus->SetFeature(cmd, probe), HidStatus::Gone);
  EXPECT_EQ(Paths(*bus), (std::vector<std::string>{"emu:ms/0#1", "emu:ms/0#2"}));
}

// A spoiled answer: the n-th transfer, when it is a get-feature, succeeds with given bytes or
// with seeded noise after the report id, the same on every run.
TEST_F(EmuBusTest, SpoilFaultsGiveWrongAnswersThatRepeat) {
  // Runs five transfers on a fresh bus: gets at 1, 2, 3 and 5 and a set at 4. Only the four get
  // answers are returned, so spoiled[3] is transfer 5.
  const auto answers = [&](const std::string& faults) {
    auto bus = MakeBus(Bus({kScripted}, faults));
    const HidHandle h = Open(*bus, "emu:ms/0#1");
    std::vector<std::vector<uint8_t>> out;
    for (int i = 0; i < 5; ++i) {
      std::vector<uint8_t> report(8, 0);
      report[0] = 5;
      if (i == 3) {  // the fourth transfer is a set-feature
        EXPECT_EQ(bus->SetFeature(h, report), HidStatus::Ok);
        continue;
      }
      EXPECT_TRUE(bus->GetFeature(h, report).ok());
      out.push_back(report);
    }
    return out;
  };
  const std::vector<uint8_t> canned{5, 0xA1, 0xA2, 0, 0, 0, 0, 0};
  // Transfer 2 answers the given bytes with zeros after them, and transfer 3 answers noise seeded
  // by 7 behind id 5.
  const auto spoiled = answers(R"([{"type":"spoil","transfer":2,"device":"ms","bytes":"05 ee 01"},
                                   {"type":"spoil","transfer":3,"device":"ms","seed":7},
                                   {"type":"spoil","transfer":4,"device":"ms"}])");
  ASSERT_EQ(spoiled.size(), 4u);
  EXPECT_EQ(spoiled[0], canned);
  EXPECT_EQ(spoiled[1], (std::vector<uint8_t>{5, 0xEE, 0x01, 0, 0, 0, 0, 0}));
  EXPECT_EQ(spoiled[2][0], 5);
  EXPECT_NE(spoiled[2], canned);
  EXPECT_EQ(spoiled[3], canned);  // the spoil of transfer 4 met a set-feature

  // The same seed gives the same noise, another seed other noise.
  EXPECT_EQ(answers(R"([{"type":"spoil","transfer":3,"seed":7}])")[2], spoiled[2]);
  EXPECT_NE(answers(R"([{"type":"spoil","transfer":3,"seed":8}])")[2], spoiled[2]);
}

TEST_F(EmuBusTest, SaveRestoreAndReset) {
  const std::string text = Bus({kScripted, NewKb("kb1", "0102030405060708")});
  auto bus = MakeBus(text);
  // A snapshot of the state as built, compared again after Reset.
  const json initial = bus->DumpState();
  std::vector<uint8_t> data(520, 0);
  data[0] = 8;
  data[5] = 0x55;
  ASSERT_EQ(bus->SetFeature(Open(*bus, "emu:ms/0#2"), data), HidStatus::Ok);
  bus->Unplug("kb1");
  // The saved state keeps the set of report 8 and kb1's unplug. A second bus built from the same
  // text and restored from it dumps the same, and Reset takes it back to the built state.
  const json saved = bus->SaveState();
  EXPECT_EQ(saved["kb1"]["present"], false);

  auto next = MakeBus(text);
  EXPECT_EQ(next->RestoreState(saved), "");
  EXPECT_EQ(next->DumpState(), bus->DumpState());
  next->Reset();
  EXPECT_EQ(next->DumpState(), initial);

  // A broken entry is reported and leaves that device as it was; the others are restored.
  json broken = saved;
  // "answers" given as 3 is rejected with a message. ms keeps its built state, while kb1 is still
  // restored as unplugged.
  broken["ms"]["state"] = {{"answers", 3}};
  auto third = MakeBus(text);
  const std::string problems = third->RestoreState(broken);
  EXPECT_NE(problems.find("device \"ms\": state: \"answers\" must be"), std::string::npos)
      << problems;
  EXPECT_EQ(third->DumpState()["devices"][0]["state"], initial["devices"][0]["state"]);
  EXPECT_FALSE(third->IsPresent("kb1"));
}

TEST(EmuBusFile, ReadingAndModelErrorsAreReported) {
  test::TempDir dir;
  std::string error;
  // A missing file gives null with "cannot read" in the error. A readable description whose psd is
  // not hex gives null with the device named.
  EXPECT_EQ(EmuBus::CreateFromFile(dir.path() / "missing.json", &error), nullptr);
  EXPECT_NE(error.find("cannot read"), std::string::npos) << error;
  // A description that reads well but whose interfaces do not fit the family's model.
  const std::string bad = R"({"devices":[{"name":"kb","family":"New","vid":1,"pid":2,
    "interfaces":[{"interface":1,"collections":[{"reportId":6,"featureLen":520}]}],
    "state":{"psd":"zz"}}]})";
  EXPECT_EQ(EmuBus::CreateFromFile(dir.Write("bad.json", bad), &error), nullptr);
  EXPECT_NE(error.find("device \"kb\""), std::string::npos) << error;
  EXPECT_NE(EmuBus::CreateFromFile(dir.Write("ok.json", Bus({kScripted})), &error), nullptr) << error;
}

TEST(EmuStateFile, BesideTheDataFolder) {
  // The state file sits beside the data folder, named as the folder plus ".emu-state.json"; a
  // trailing slash is dropped first.
  EXPECT_EQ(EmuStateFile("/home/u/.local/share/Varnel"), "/home/u/.local/share/Varnel.emu-state.json");
  EXPECT_EQ(EmuStateFile("/home/u/data/"), "/home/u/data.emu-state.json");
}

TEST(EmuStateFile, KeepsOneEntryPerDescriptionAndSurvivesDamage) {
  test::TempDir dir;
  const auto descA = dir.Write("a.json", Bus({kScripted}));
  const auto descB = dir.Write("b.json", Bus({kScripted}));
  // Both descriptions share one state file in the temporary folder.
  const auto file = EmuStateFile(dir.path() / "data");
  const auto load = [](const std::filesystem::path& desc) {
    std::string error;
    auto bus = EmuBus::CreateFromFile(desc, &error);
    EXPECT_TRUE(bus) << error;
    return bus;
  };

  auto a = load(descA);
  // a saves with ms unplugged, then b saves its own entry. a2 still finds ms unplugged afterwards,
  // so b's save kept a's entry.
  a->Unplug("ms");
  std::string error, warning;
  ASSERT_TRUE(SaveEmuState(*a, file, descA, &error)) << error;
  auto b = load(descB);
  ASSERT_TRUE(SaveEmuState(*b, file, dir.path() / "." / "b.json", &error)) << error;

  auto a2 = load(descA);
  LoadEmuState(*a2, file, descA, &warning);
  EXPECT_EQ(warning, "");
  EXPECT_FALSE(a2->IsPresent("ms"));
  auto b2 = load(descB);
  LoadEmuState(*b2, file, descB, &warning);
  EXPECT_TRUE(b2->IsPresent("ms"));

  // Broken JSON over the state file makes loading warn "is damaged" and leaves the bus as built.
  // The next save then replaces the file with a descriptions object.
  dir.Write("data.emu-state.json", "{\"descriptions\": [");
  auto a3 = load(descA);
  LoadEmuState(*a3, file, descA, &warning);
  EXPECT_NE(warning.find("is damaged"), std::string::npos);
  EXPECT_TRUE(a3->IsPresent("ms"));
  EXPECT_TRUE(SaveEmuState(*a3, file, descA, &error));  // a damaged file is replaced
  EXPECT_TRUE(json::parse(test::ReadFile(file))["descriptions"].is_object());
}

}  // namespace
}  // namespace varnel
