// varnelctl update on the RGB keyboard's model folder and its emulated keyboard, against a real
// HTTP server on the loopback address.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "CliTestSupport.h"
#include "HttpTestServer.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using nlohmann::json;
using ::testing::HasSubstr;

// The shipped keyboard: [OPT] Ver=256, [KB] VID 258a, PID 0186, PSD 3A,91,5C,07; the emulated
// keyboard reports version 0x0110.
const std::string kOurs = "vid=\"258a\" pid=\"0186\" did=\"3a,91,5c,07,0,0\" ";

class UpdateCli : public test::CliTest {
 protected:
  UpdateCli() {
    appDir = fs::path(VARNEL_BUILD_DIR) / "models/916RGB";
    description = fs::path(VARNEL_SOURCE_DIR) / "data/models/916RGB/emulator.json";
  }
  std::vector<std::string> Globals() const override {
    auto g = CliTest::Globals();
    g.insert(g.end(), {"--emulate", description.string()});
    return g;
  }
  void Serve(const std::string& attrs) {
    server.Add("/kb/update_version.xml",
               test::HttpTestServer::Route::Serve("<update>\n  <dev " + attrs + "/>\n</update>\n"));
  }
  std::vector<std::string> Update(std::vector<std::string> args) {
    args.insert(args.begin(), "update");
    args.insert(args.end(), {"--url", server.Url("/kb/")});
    return args;
  }
  // Every file below the temporary folder that is not the data folder's version file or the
  // emulator's state.
  std::vector<fs::path> Downloads() const {
    std::vector<fs::path> files;
    for (const auto& e : fs::recursive_directory_iterator(dir.path()))
      if (e.is_regular_file() && e.path().filename() != "update_version.xml" &&
          e.path().extension() != ".json")
        files.push_back(e.path());
    return files;
  }

  test::HttpTestServer server;
  fs::path description;
  test::ScopedEnv trace{"VARNEL_TRACE", nullptr};
};

TEST_F(UpdateCli, CheckPrintsWhatIsNewer) {
  Serve(kOurs + "drvver=\"101\" driver=\"www.updates.test/Setup.exe\" fwver=\"12\" fw=\"x\"");
  const json j = Json(Update({"check"}));
  EXPECT_EQ(j["url"], server.Url("/kb/update_version.xml"));
  EXPECT_EQ(j["program"]["Ver"], 256);
  EXPECT_EQ(j["program"]["drvver"], 0x101);
  EXPECT_EQ(j["program"]["newer"], true);
  EXPECT_EQ(j["program"]["driver"], "http://www.updates.test/Setup.exe");
  EXPECT_EQ(j["firmware"]["connected"], true);
  EXPECT_EQ(j["firmware"]["version"], 0x0110);
  EXPECT_EQ(j["firmware"]["current"], "V1.10");
  EXPECT_EQ(j["firmware"]["latest"], "V1.2");
  EXPECT_EQ(j["firmware"]["newer"], false);
  EXPECT_TRUE(Downloads().empty());

  // Another keyboard's entry only: nothing to say about either.
  Serve("vid=\"258a\" pid=\"0187\" did=\"0,0,0,0,0,0\" drvver=\"101\"");
  const json none = Json(Update({"check", "--type", "program"}));
  EXPECT_TRUE(none["program"].is_null());
  EXPECT_TRUE(none["firmware"].is_null());
}

TEST_F(UpdateCli, DownloadAsksThenFetchesIntoTheDataFolder) {
  const std::string installer(1 << 20, 'i');
  Serve(kOurs + "drvver=\"101\" driver=\"" + server.Url("/files/Setup_1.1.exe") + "\"");
  server.Add("/files/Setup_1.1.exe", test::HttpTestServer::Route::Serve(installer));

  // The address given here may lack its final "/".
  json j = Json({"update", "download", "--type", "program", "--url", server.Url("/kb")});
  EXPECT_EQ(j["status"], "declined");
  EXPECT_TRUE(j["file"].is_null());
  EXPECT_EQ(server.Requests("/files/Setup_1.1.exe"), 0);

  ASSERT_EQ(Run(Update({"download", "--type", "program", "--yes"})), 0) << err.str();
  j = json::parse(out.str());
  EXPECT_EQ(j["status"], "downloaded");
  EXPECT_EQ(fs::path(j["file"].get<std::string>()), data / "Setup_1.1.exe");
  EXPECT_EQ(test::ReadFile(data / "Setup_1.1.exe"), installer);
  EXPECT_THAT(err.str(), HasSubstr("downloading: 100%"));
}

TEST_F(UpdateCli, FailedDownloadsEndClearlyAndLeaveNothing) {
  struct Case {
    const char* name;
    std::string file;  // the download's path on the server
    test::HttpTestServer::Route route;
    const char* says;
  };
  const std::string big(1 << 20, 'i');
  const std::vector<Case> cases = {
      {"missing", "/files/Setup.exe", test::HttpTestServer::Route::Serve("gone", 404), "404"},
      {"truncated", "/files/Setup.exe", test::HttpTestServer::Route::Serve(big).Truncated(1000),
       "failed"},
      {"too small", "/files/Setup.exe", test::HttpTestServer::Route::Serve("tiny"), "too small"},
      // (after the headers: bytes already received would keep libcurl's average speed up for
      // a few seconds more)
      {"stalled", "/files/Setup.exe", test::HttpTestServer::Route::Serve(big).Held(0),
       "Timeout was reached"},
      {"a name that climbs out", "/files/..", test::HttpTestServer::Route::Serve(big),
       "plain file name"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Serve(kOurs + "drvver=\"101\" driver=\"" + server.Url(c.file) + "\"");
    server.Add(c.file, c.route);
    EXPECT_EQ(Run(Update({"download", "--type", "program", "--yes", "--timeout", "1"})), 1);
    EXPECT_THAT(err.str(), HasSubstr(c.says));
    EXPECT_EQ(out.str(), "");
    EXPECT_TRUE(Downloads().empty());
  }
  server.Release();
}

TEST_F(UpdateCli, VersionFileProblems) {
  EXPECT_EQ(Run(Update({"check"})), 1);  // nothing served: 404
  EXPECT_THAT(err.str(), HasSubstr("update_version.xml could not be downloaded from " +
                                   server.Url("/kb/update_version.xml")));
  server.Add("/kb/update_version.xml", test::HttpTestServer::Route::Serve("<update><dev"));
  EXPECT_EQ(Run(Update({"check"})), 1);
  EXPECT_THAT(err.str(), HasSubstr("is not a readable version file"));
  // A version file is small: a server that sends more is cut off, and nothing stays.
  server.Add("/kb/update_version.xml",
             test::HttpTestServer::Route::Serve(std::string(5 << 20, ' ')));
  EXPECT_EQ(Run(Update({"check"})), 1);
  EXPECT_THAT(err.str(), HasSubstr("larger than"));
  EXPECT_FALSE(fs::exists(data / "update_version.xml"));
  // No address anywhere: bad usage.
  EXPECT_EQ(Run({"update", "check"}), 2);
  EXPECT_THAT(err.str(), HasSubstr("UpateUrl"));
}

}  // namespace
}  // namespace varnel
