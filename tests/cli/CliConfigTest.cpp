// varnelctl config / text on application folders made for each case.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "TestSupport.h"
#include "device/FamilyTable.h"
#include "emulator/EmuDescription.h"
#include "emulator/EmuModel.h"
#include "platform/NumberText.h"

namespace varnel {
namespace {

using nlohmann::json;
using test::TempDir;

// Fixture giving each test its own temporary folder, with HOME and XDG_DATA_HOME pointed inside it
// so that no run reads or writes the real user's folders; out and err collect what one CLI call
// prints.
class CliConfig : public ::testing::Test {
 protected:
  // Prepends --app-dir <tmp>/app and --data-dir <tmp>/data to the given arguments and clears both
  // streams first, so out and err hold only this call's output; returns the CLI's exit code.
  int Run(std::vector<std::string> args) {
    std::vector<std::string> all = {"--app-dir", (dir.path() / "app").string(), "--data-dir",
                                    (dir.path() / "data").string()};
    all.insert(all.end(), args.begin(), args.end());
    out.str("");
    err.str("");
    return cli::RunCli(all, out, err);
  }
  // Runs "config" and parses its stdout as JSON; a nonzero exit is recorded as a failure together
  // with stderr, but parsing still goes ahead.
  json Config() {
    EXPECT_EQ(Run({"config"}), 0) << err.str();
    return json::parse(out.str());
  }
  // Reduces the "messages" array of a config result to the text of each entry, in order, so tests
  // can compare messages without their captions.
  static json Messages(const json& j) {
    json texts = json::array();
    for (const auto& m : j["messages"]) texts.push_back(m["text"]);
    return texts;
  }

  TempDir dir;
  // Declared after dir, and members are built in declaration order, so the temporary path exists
  // before these environment variables are set from it.
  test::ScopedEnv home{"HOME", dir.path().c_str()};
  test::ScopedEnv dataHome{"XDG_DATA_HOME", (dir.path() / "share").c_str()};
  std::ostringstream out, err;
};

// Minimal option section with CRLF line ends; tests append further [OPT] keys, or a new section,
// after it.
constexpr const char* kBase = "[OPT]\r\nappdir=Varnel\r\nMacProtocol=1\r\n";

// Each shipped model folder belongs to a family of the table whose emulator model is registered;
// its configuration loads without a message and its emulated device is found in the family's slot
// (a family whose device object this build does not have yet says so: "unsupported").
TEST_F(CliConfig, EveryShippedModelLoadsAndFindsItsEmulatedDevice) {
  // Counts the folders visited, so an empty model directory fails the final check instead of
  // passing with nothing tested.
  size_t models = 0;
  for (const auto& entry :
       std::filesystem::directory_iterator(std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models")) {
    const std::string name = entry.path().filename().string();
    SCOPED_TRACE(name);
    ++models;
    const FamilyRow* family = nullptr;
    // Linear scan of the family table; the last row with a matching name wins, and no match leaves
    // family null and ends this folder's checks at the ASSERT.
    for (const FamilyRow& row : FamilyTable())
      if (row.name == name) family = &row;
    ASSERT_NE(family, nullptr) << "a model folder must be named after its family";
    EXPECT_NE(FindEmuModel(family->emulatorModel), nullptr);

    // Each model gets its own data folder, so one model's runs never see files another left
    // behind; the app folder comes from the build tree while --emulate reads emulator.json from
    // the source tree.
    const std::vector<std::string> base = {
        "--app-dir", std::string(VARNEL_BUILD_DIR) + "/models/" + name, "--data-dir",
        (dir.path() / ("data-" + name)).string(), "--emulate", (entry.path() / "emulator.json").string()};
    std::vector<std::string> args = base;
    args.push_back("config");
    out.str("");
    ASSERT_EQ(cli::RunCli(args, out, err), 0) << err.str();
    EXPECT_EQ(json::parse(out.str())["messages"], json::array());
    // args is reset to base so that "devices" replaces "config" instead of being appended after
    // it.
    args = base;
    args.push_back("devices");
    out.str("");
    ASSERT_EQ(cli::RunCli(args, out, err), 0) << err.str();
    // A family row without a make function must report "unsupported" in its slot; one with it must
    // report "found".
    const char* expected = family->make ? "found" : "unsupported";
    bool found = false;
    // found ends as the status match of the last entry naming both this slot and this family; if
    // no entry matches, it stays false and the test fails with the whole output.
    for (const json& slot : json::parse(out.str()))
      if (slot["slot"] == std::string(SlotName(family->slot)) && slot["family"] == name)
        found = slot["status"] == expected;
    EXPECT_TRUE(found) << out.str();
  }
  EXPECT_GE(models, 1u);
}

TEST_F(CliConfig, ShippedConfigurationLoadsWithoutMessages) {
  // Uses the configuration copied into the build tree rather than a cfg.ini written by the test.
  std::vector<std::string> args = {"--app-dir", std::string(VARNEL_BUILD_DIR) + "/app",
                                   "--data-dir", (dir.path() / "data").string(), "config"};
  ASSERT_EQ(cli::RunCli(args, out, err), 0) << err.str();
  const json j = json::parse(out.str());
  EXPECT_EQ(j["messages"], json::array());
  EXPECT_EQ(j["title"], "Varnel");  // from the English text file
  EXPECT_EQ(j["opt"]["MsFw"], 5);
  EXPECT_TRUE(j["combo"].get<bool>());
  EXPECT_EQ(j["langs"][0]["folder"], "Text\\English");
  EXPECT_EQ(j["hwParam"]["nMacroBufferNum"], 64);
  EXPECT_EQ(j["sensors"].size(), 2u);
  EXPECT_EQ(j["defKEY"].size(), 103u);  // a full-size keyboard
}

// The RGB keyboard's folder: a full-size keyboard whose identity is the emulated keyboard's.
TEST_F(CliConfig, Rgb916FolderLoadsWithoutMessages) {
  const std::filesystem::path model = std::filesystem::path(VARNEL_SOURCE_DIR) / "data/models/916RGB";
  std::vector<std::string> args = {"--app-dir", std::string(VARNEL_BUILD_DIR) + "/models/916RGB",
                                   "--data-dir", (dir.path() / "data").string(), "config"};
  ASSERT_EQ(cli::RunCli(args, out, err), 0) << err.str();
  const json j = json::parse(out.str());
  EXPECT_EQ(j["messages"], json::array());
  EXPECT_EQ(j["opt"]["KbFw"], 22);
  EXPECT_FALSE(j["combo"].get<bool>());
  EXPECT_EQ(j["hwParam"]["nMacroBufferNum"], 32);
  EXPECT_EQ(j["kb"]["nUIKeyNum"], 108);
  EXPECT_EQ(j["defKEY"].size(), 108u);
  // The number of GaoshouKey entries must equal GaoshouGroupNum.
  EXPECT_EQ(j["kb"]["GaoshouKey"].size(), j["kb"]["GaoshouGroupNum"].get<size_t>());
  // Every key of the Fn layer has a slot of its own below MaxFnNum.
  std::set<int> slots;
  // Keys with a negative nFnInx are off the Fn layer and skipped; every other index must be below
  // MaxFnNum and unique, and exactly 16 distinct indexes must be found.
  for (const json& key : j["defKEY"]) {
    const int slot = key["nFnInx"];
    if (slot < 0) continue;
    EXPECT_LT(slot, j["kb"]["MaxFnNum"].get<int>());
    EXPECT_TRUE(slots.insert(slot).second) << slot;
  }
  EXPECT_EQ(slots.size(), 16u);

  const EmuDescriptionResult emu = LoadEmuDescriptionFile(model / "emulator.json");
  ASSERT_TRUE(emu.description) << emu.error;
  ASSERT_EQ(emu.description->devices.size(), 1u);
  const EmuDeviceDesc& kb = emu.description->devices[0];
  // The emulated keyboard must report the same VID and PID that the folder's configuration names.
  EXPECT_EQ(kb.vendorId, j["kb"]["VID"]);
  EXPECT_EQ(kb.productId, j["kb"]["PID"]);
  // The first four PSD bytes of the configuration must equal the emulator state's "psd" hex
  // string, and the four bytes after them must all be zero.
  const std::vector<uint8_t> psd = j["kb"]["PSD"];
  ASSERT_EQ(ParseHexBytes(kb.state["psd"].get<std::string>()),
            std::vector<uint8_t>(psd.begin(), psd.begin() + 4));
  EXPECT_EQ(std::vector<uint8_t>(psd.begin() + 4, psd.end()), std::vector<uint8_t>(4, 0));
}

TEST_F(CliConfig, MissingCfgIniGivesDefaultsAndMessages) {
  // The app folder exists but holds no cfg.ini, so every option falls back to its default and two
  // messages result, the first captioned "Error".
  std::filesystem::create_directories(dir.path() / "app");
  const json j = Config();
  EXPECT_EQ(Messages(j), json({"APPDATA=NULL", "Macro Protocol is unknown"}));
  EXPECT_EQ(j["messages"][0]["caption"], "Error");
  EXPECT_EQ(j["opt"]["ProfileNum"], 3);
  EXPECT_EQ(j["opt"]["FontName"], "MS Shell Dlg");
  EXPECT_EQ(j["opt"]["FontSize"], json({14, 20, 24}));
  EXPECT_EQ(j["opt"]["rcNavi"], json({540, 22, 605, 77}));
  EXPECT_EQ(j["opt"]["ptKeyMsDlg"], json({790, 35}));
  EXPECT_EQ(j["opt"]["ClrPopWndBkg"], json({6, 6, 7}));
  EXPECT_EQ(j["skins"], json::array());
  EXPECT_FALSE(j["combo"].get<bool>());
  EXPECT_EQ(j["hwParam"]["nMaxLoop"], 65535);
}

TEST_F(CliConfig, EdgeCasesOfTheOptionSection) {
  // Each key tests one rule: FontSize=0,18 keeps the default wherever a value is zero or missing
  // (14, 18, 24); ptMinBtn uses a semicolon and rcWeb has five numbers, so both fall back to their
  // defaults and add a message; Skins1 has nothing after its comma and adds no skin.
  std::string cfg = std::string(kBase) +
                    "MsFw=5\r\nKbFw=20\r\nFontSize=0,18\r\nViewKeyNum=-3\r\n"
                    "clrPick=255,0,0,0,0,0,0,255,0\r\nptMinBtn=1;2\r\nrcWeb=1,2,3,4,5\r\n"
                    "Skins1=Dark,\r\n[SENSOR_1]\r\nSensor=12368\r\n";
  dir.Write("app/cfg.ini", cfg);
  const json j = Config();
  // Messages come in this order: the point error, then the rect error, then the skin error.
  EXPECT_EQ(Messages(j), json({"Wrong POINT num", "Wrong rect num", "Skins1 is invalidate"}));
  EXPECT_EQ(j["opt"]["FontSize"], json({14, 18, 24}));
  // A negative ViewKeyNum is kept as written; viewKeyRows is checked separately.
  EXPECT_EQ(j["opt"]["ViewKeyNum"], -3);
  EXPECT_EQ(j["viewKeyRows"], 21);
  EXPECT_EQ(j["opt"]["clrPickNum"], 1);
  EXPECT_EQ(j["opt"]["clrPick"][0], json({255, 0, 0}));
  EXPECT_EQ(j["opt"]["clrPick"][1], json({0, 0, 0}));
  EXPECT_EQ(j["opt"]["ptMinBtn"], json({991, 8}));
  EXPECT_EQ(j["opt"]["rcWeb"], json({400, 773, 630, 793}));
  EXPECT_TRUE(j["combo"].get<bool>());
  EXPECT_EQ(j["hwParam"], json({{"nMinDelay", 1},
                                {"nMacroBufferSize", 128},
                                {"nMacroBufferNum", 64},
                                {"nMaxLoop", 255},
                                {"nMaxDelay", 25627},
                                {"nMaxAction", 32}}));
  EXPECT_EQ(j["skins"], json::array());
  EXPECT_EQ(j["langs"], json::array());
}

TEST_F(CliConfig, ElevenLanguagesListTen) {
  std::string cfg = kBase;
  // Writes Lang1 to Lang11 as name,folder pairs; only the first ten are listed, so L11 is dropped
  // and L10 is the last entry.
  for (int i = 1; i <= 11; ++i)
    cfg += "Lang" + std::to_string(i) + "=L" + std::to_string(i) + ",Text\\L" +
           std::to_string(i) + "\r\n";
  dir.Write("app/cfg.ini", cfg);
  const json j = Config();
  EXPECT_EQ(j["langs"].size(), 10u);
  EXPECT_EQ(j["langs"][9], json({{"name", "L10"}, {"folder", "Text\\L10"}}));
  // LangIndex stays 0 when the configuration does not set it.
  EXPECT_EQ(j["LangIndex"], 0);
}

// text.xml in UTF-16LE with BOM, in the language-folder layout, found case-insensitively.
TEST_F(CliConfig, TitleFromUtf16LanguageFile) {
  // The folder is given as TEXT\english while the file is stored at Text/English, so the lookup
  // must ignore case and treat the backslash as a folder separator.
  dir.Write("app/cfg.ini", std::string(kBase) + "Lang1=English,TEXT\\english\r\n");
  const std::string xml = "<?xml version=\"1.0\"?><config><tc_title>T\xC3\xADtulo</tc_title>"
                          "<tc_msg3>Bad name</tc_msg3></config>";
  // Builds UTF-16LE by hand: a byte-order mark, then each ASCII byte followed by a zero high byte.
  std::string utf16 = "\xFF\xFE";
  for (size_t i = 0; i < xml.size(); ++i) {
    // The single two-byte UTF-8 sequence is written as its one little-endian UTF-16 code unit
    // instead; ++i skips its second byte.
    if (xml.compare(i, 2, "\xC3\xAD") == 0) {
      utf16 += std::string("\xED\x00", 2);
      ++i;
      continue;
    }
    utf16 += xml[i];
    utf16 += '\0';
  }
  dir.Write("app/Text/English/text.xml", utf16);
  const json j = Config();
  // The title read from UTF-16 comes back as UTF-8.
  EXPECT_EQ(j["title"], "T\xC3\xADtulo");
  ASSERT_EQ(Run({"text", "tc_msg3"}), 0);
  EXPECT_EQ(out.str(), "Bad name\n");
  // A key missing from text.xml, here tc_lod, still prints a built-in text and exits 0.
  ASSERT_EQ(Run({"text", "tc_lod"}), 0);
  EXPECT_EQ(out.str(), "LOD\n");
}

TEST_F(CliConfig, TitleFromDeclaredGb2312LanguageFile) {
  dir.Write("app/cfg.ini", kBase);
  // The XML prolog declares GB2312, so the title bytes must be converted from that encoding to
  // UTF-8.
  dir.Write("app/text.xml",
            "<?xml version=\"1.0\" encoding=\"GB2312\"?>\n<config><tc_title>\xC4\xE3\xBA\xC3"
            "</tc_title></config>");
  EXPECT_EQ(Config()["title"], "\xE4\xBD\xA0\xE5\xA5\xBD");  // 你好
}

TEST_F(CliConfig, TitleKeyWinsOverLanguageText) {
  dir.Write("app/cfg.ini", std::string(kBase) + "Title=My Mouse\r\n");
  // text.xml sits directly in the app folder, since no Lang entry names a language folder.
  dir.Write("app/text.xml", "<config><tc_title>Other</tc_title></config>");
  EXPECT_EQ(Config()["title"], "My Mouse");
}

TEST_F(CliConfig, DataFolderComesFromAppdirUnderXdgDataHome) {
  dir.Write("app/cfg.ini", kBase);
  // Without --data-dir, the data folder is derived from appdir=Varnel under XDG_DATA_HOME, which
  // the fixture set to <tmp>/share.
  std::vector<std::string> args = {"--app-dir", (dir.path() / "app").string(), "config"};
  ASSERT_EQ(cli::RunCli(args, out, err), 0);
  EXPECT_EQ(json::parse(out.str())["dataDir"], (dir.path() / "share/Varnel").string());
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "share/Varnel"));  // a read creates nothing
}

TEST_F(CliConfig, BadUsage) {
  dir.Write("app/cfg.ini", kBase);
  // An unknown text key is a usage error with exit code 2; an unknown command only has to fail; a
  // missing application folder exits with 1.
  EXPECT_EQ(Run({"text", "tc_nosuchkey"}), 2);
  EXPECT_NE(err.str().find("unknown text key"), std::string::npos);
  EXPECT_NE(Run({"frobnicate"}), 0);
  std::vector<std::string> missing = {"--app-dir", (dir.path() / "nowhere").string(), "config"};
  EXPECT_EQ(cli::RunCli(missing, out, err), 1);
  EXPECT_NE(err.str().find("application folder not found"), std::string::npos);
}

}  // namespace
}  // namespace varnel
