// varnelctl profiles … on the shipped application folder and a fresh data folder.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "Cli.h"
#include "CliTestSupport.h"
#include "TestSupport.h"

namespace varnel {
namespace {

using nlohmann::json;

class ProfileCli : public test::CliTest {
 protected:
  // Profile names in list order.
  std::vector<std::string> Names() {
    std::vector<std::string> names;
    const json list = Json({"profiles", "list"});
    for (const auto& p : list["profiles"]) names.push_back(p["name"]);
    return names;
  }
};

// A fresh data folder lists three default profiles, the first of them current, and writes no
// pro.dct.
TEST_F(ProfileCli, FreshDataFolderListsTheDefaultsWithoutWriting) {
  const json j = Json({"profiles", "list"});
  ASSERT_EQ(j["profiles"].size(), 3u);
  EXPECT_EQ(j["profiles"][0]["name"], "Profile name 1");
  EXPECT_EQ(j["profiles"][2]["name"], "Profile name 3");
  EXPECT_EQ(j["current"], j["profiles"][0]["id"]);
  // rfind with position 0 checks a prefix: the id must start with "0x".
  EXPECT_EQ(j["current"].get<std::string>().rfind("0x", 0), 0u);
  EXPECT_FALSE(std::filesystem::exists(data / "pro.dct"));
}

TEST_F(ProfileCli, NewUseRenameDeleteAndTheirRefusals) {
  const json created = Json({"profiles", "new", "Game"});
  EXPECT_EQ(created["name"], "Game");
  EXPECT_EQ(created["current"], created["id"]);
  // The first change writes the whole store, which must then be 652752 bytes long.
  EXPECT_EQ(std::filesystem::file_size(data / "pro.dct"), 652752u);

  json list = Json({"profiles", "list"});
  EXPECT_EQ(list["current"], created["id"]);
  EXPECT_EQ(list["profiles"][3]["name"], "Game");
  EXPECT_EQ(list["profiles"][3]["id"], created["id"]);

  // Names clash without regard to case, so GAME is refused against Game: exit 1, with the Tips
  // message in the JSON on stdout.
  EXPECT_EQ(Run({"profiles", "new", "GAME"}), 1);
  const json refused = json::parse(out.str());
  EXPECT_EQ(refused["messages"], json::parse(R"([{"caption":"Tips","text":"This name already exists"}])"));

  // use also matches the name without regard to case.
  const json used = Json({"profiles", "use", "profile NAME 2"});
  EXPECT_EQ(Json({"profiles", "list"})["current"], used["id"]);

  // "game" finds Game, and the .bkm ending is dropped from the new name, so the name becomes Work.
  EXPECT_EQ(Json({"profiles", "rename", "game", "Work.bkm"})["name"], "Work");
  // A name with a slash is refused with exit 1.
  EXPECT_EQ(Run({"profiles", "rename", "Work", "a/b"}), 1);

  EXPECT_EQ(Run({"profiles", "delete", "Work"}), 1);  // the question is answered "no"
  EXPECT_EQ(Names().size(), 4u);
  // Only with --yes is the question answered yes; the remaining names are then the three defaults
  // in their order.
  EXPECT_EQ(Run({"--yes", "profiles", "delete", "Work"}), 0) << err.str();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Profile name 1", "Profile name 2",
                                               "Profile name 3"}));
  // Deleting a profile that is not current leaves the current one as it was.
  EXPECT_EQ(Json({"profiles", "list"})["current"], used["id"]);

  // An unknown profile name is bad usage (2). A reset of a part the model has no slot for fails
  // with 1.
  EXPECT_EQ(Run({"profiles", "show", "nobody"}), 2);
  EXPECT_EQ(Run({"profiles", "reset", "Profile name 1", "--part", "pad"}), 1);  // no pad slot
}

TEST_F(ProfileCli, ShowPrintsTheRecordByFieldNames) {
  const json j = Json({"profiles", "show", "profile name 1"});
  // show prints the record under its field names, with dwMagic written as hex text.
  EXPECT_EQ(j["dwMagic"], "0xfcfb7798");
  EXPECT_EQ(j["szName"], "Profile name 1");
  ASSERT_EQ(j["Kb"]["Keys"].size(), 132u);
  EXPECT_EQ(j["Kb"]["Keys"][0]["dwFunc"].get<std::string>().substr(0, 4), "0x02");
  const json& ms = j["Ms"]["Pro8948"];
  ASSERT_EQ(ms["Mode"].size(), 3u);
  EXPECT_EQ(ms["Mode"][0]["Keys"].size(), 5u);
  // Each key of a mode holds 21 fields, and there are 5 keys in mode 0.
  EXPECT_EQ(ms["Mode"][0]["Keys"][4].size(), 21u);
  EXPECT_EQ(ms["Mode"][1]["Win"]["dwDoubleClickTime"], 550);
  EXPECT_EQ(j["Pad"]["Eft"].size(), 11u);

  // A reset refills the keyboard part and keeps the name.
  EXPECT_EQ(Json({"profiles", "reset", "Profile name 1", "--part", "keyboard"})["name"],
            "Profile name 1");
}

}  // namespace
}  // namespace varnel
