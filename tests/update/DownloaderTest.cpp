/*
 * Checks the downloader against a local HttpTestServer: every test fetches into setup.bin inside a
 * fresh temporary folder, then inspects the result fields, the file and the folder listing. The
 * server's routes script each situation, such as redirects, error statuses, bodies cut short and
 * bodies held back halfway. Its counters (Requests, Connections, LastHeader) show what reached the
 * wire. The folder listing after each fetch shows whether a partial or temporary file was left
 * behind.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "HttpTestServer.h"
#include "TestSupport.h"
#include "platform/Downloader.h"

namespace varnel {
namespace {

namespace fs = std::filesystem;
using test::HttpTestServer;
using Route = HttpTestServer::Route;

// Bytes that differ from one position to the next, so that a shifted or cut copy shows.
std::string Pattern(size_t size) {
  // Position i gets (i * 131 + i / 251) mod 256: 0, 131, 6, 137, ... The i * 131 part alone would
  // repeat every 256 bytes, and the i / 251 term shifts it by one every 251 bytes, so a copy that
  // is off by a whole period still differs.
  std::string bytes(size, '\0');
  for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<char>((i * 131 + i / 251) & 0xFF);
  return bytes;
}

class DownloaderTest : public testing::Test {
 protected:
  // Builds a new CurlDownloader with the given options on each call and always writes to m_target;
  // a test that needs another target calls Download itself.
  DownloadResult Fetch(std::string_view address, DownloadOptions options = {},
                       const DownloadProgress& progress = {},
                       const std::atomic<bool>* cancel = nullptr) {
    return CurlDownloader(options).Download(m_target, address, progress, cancel);
  }

  // Everything in the target's folder: a temporary file left behind shows here.
  std::vector<std::string> FolderNames() const {
    std::vector<std::string> names;
    for (const fs::directory_entry& entry : fs::directory_iterator(m_dir.path()))
      names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }

  test::ScopedEnv m_noProxy{"no_proxy", "127.0.0.1"};  // a proxy of the machine stays out
  test::TempDir m_dir;
  // Declared after m_dir so the folder exists first; m_server comes last, so it is destroyed first
  // and its threads end before the folder is removed.
  fs::path m_target = m_dir.path() / "setup.bin";
  HttpTestServer m_server;
};

TEST_F(DownloaderTest, FetchesTheBodyWithRisingProgressAndAsksCachesNotToAnswer) {
  const std::string body = Pattern(1 << 20);
  m_server.Add("/setup.bin", Route::Serve(body));
  DownloadOptions options;
  options.maxBytes = body.size();  // exactly the limit is still allowed
  std::vector<int> percents;

  const DownloadResult r =
      Fetch(m_server.Url("/setup.bin"), options, [&](int percent) { percents.push_back(percent); });

  ASSERT_TRUE(r.ok()) << r.code << " " << r.message;
  EXPECT_EQ(r.httpStatus, 200);
  EXPECT_EQ(r.bytes, body.size());
  EXPECT_TRUE(test::ReadFile(m_target) == body);
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"setup.bin"});
  ASSERT_FALSE(percents.empty());
  EXPECT_EQ(percents.back(), 100);
  // Sorted with no two equal neighbours means each reported percentage is strictly higher than the
  // one before.
  EXPECT_TRUE(std::is_sorted(percents.begin(), percents.end()) &&
              std::adjacent_find(percents.begin(), percents.end()) == percents.end())
      << testing::PrintToString(percents);
  // A single request shows that the body came in one transfer, without a retry.
  EXPECT_EQ(m_server.Requests("/setup.bin"), 1);
  EXPECT_EQ(m_server.LastHeader("/setup.bin", "cache-control"), "no-cache");
  EXPECT_EQ(m_server.LastHeader("/setup.bin", "pragma"), "no-cache");
}

TEST_F(DownloaderTest, FollowsRedirectsAndAnyCaseOfTheScheme) {
  const std::string body = Pattern(50000);
  m_server.Add("/setup.bin", Route::Serve(body));
  m_server.Add("/moved", Route::Redirect("/setup.bin"));
  m_server.Add("/absolute", Route::Redirect(m_server.Url("/setup.bin"), 301));
  for (int hop = 1; hop <= 5; ++hop)  // five redirects are the most followed
    m_server.Add("/hop" + std::to_string(hop),
                 Route::Redirect(hop < 5 ? "/hop" + std::to_string(hop + 1) : "/setup.bin"));
  std::string upper = m_server.Url("/setup.bin");
  // Replaces the leading "http" with "HTTP" to show that the scheme is matched without regard to
  // case.
  upper.replace(0, 4, "HTTP");

  for (const std::string& address :
       {m_server.Url("/moved"), m_server.Url("/absolute"), m_server.Url("/hop1"), upper}) {
    SCOPED_TRACE(address);
    // Removes the previous iteration's file so that each address must produce the body itself.
    fs::remove(m_target);
    int last = -1;
    const DownloadResult r = Fetch(address, {}, [&](int percent) { last = percent; });
    ASSERT_TRUE(r.ok()) << r.code << " " << r.message;
    EXPECT_EQ(r.httpStatus, 200);
    EXPECT_TRUE(test::ReadFile(m_target) == body);
    EXPECT_EQ(last, 100);
  }
}

TEST_F(DownloaderTest, FailureLeavesTheOlderFileAndNoTemporaryFile) {
  const std::string body = Pattern(10000);
  struct Case {
    const char* name;
    Route route;
    uint64_t maxBytes;
    int code;
    int status;
  };
  // In the two size cases the limit is one byte below the 10000-byte body, once with
  // Content-Length announcing it and once with only the close ending it. The loop case redirects
  // /x to itself.
  const Case cases[] = {
      {"not found", Route::Serve("gone", 404), 0, 22, 404},
      {"truncated", Route::Serve(body).Truncated(4000), 0, 18, 200},
      {"redirect to another protocol", Route::Redirect("ftp://127.0.0.1:1/x"), 0, 1, 302},
      {"redirect loop", Route::Redirect("/x"), 0, 47, 302},
      {"3xx without a place", Route::Serve("choose", 300), 0, 22, 300},
      {"announced too large", Route::Serve(body), body.size() - 1, kDownloadTooLarge, 200},
      {"too large without an announced size", Route::Serve(body).WithoutLength(),
       body.size() - 1, kDownloadTooLarge, 200},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Rewrites the older content before each case, so each case checks on its own that a failed
    // download keeps the earlier file.
    m_dir.Write("setup.bin", "older");
    // Add replaces the route of /x, so each case sees only its own route.
    m_server.Add("/x", c.route);
    DownloadOptions options;
    options.maxBytes = c.maxBytes;

    const DownloadResult r = Fetch(m_server.Url("/x"), options);

    EXPECT_EQ(r.code, c.code) << r.message;
    EXPECT_EQ(r.httpStatus, c.status);
    EXPECT_FALSE(r.message.empty());
    // A failed download reports no bytes, even when part of the body arrived.
    EXPECT_EQ(r.bytes, 0u);
    EXPECT_EQ(test::ReadFile(m_target), "older");
    EXPECT_EQ(FolderNames(), std::vector<std::string>{"setup.bin"});
  }
}

TEST_F(DownloaderTest, RefusesBeforeAnyConnection) {
  m_server.Add("/setup.bin", Route::Serve("new"));
  const std::string good = m_server.Url("/setup.bin");
  std::string ftp = good;
  ftp.replace(0, 4, "ftp");
  // Already set before the call, so cancellation must be noticed before any request is made.
  const std::atomic<bool> cancelled{true};
  struct Case {
    std::string address;
    fs::path target;
    const std::atomic<bool>* cancel;
    int code;
  };
  // Each case is wrong in one way only: an empty address, a scheme other than http, a file
  // address, a malformed http address, a NUL inside the address, a target folder that does not
  // exist, or a cancel flag already set.
  const Case cases[] = {
      {"", m_target, nullptr, kDownloadBadAddress},
      {ftp, m_target, nullptr, kDownloadBadAddress},
      {"file:///etc/passwd", m_target, nullptr, kDownloadBadAddress},
      {"http:/127.0.0.1/setup.bin", m_target, nullptr, kDownloadBadAddress},
      {good + std::string(1, '\0') + "x", m_target, nullptr, kDownloadBadAddress},
      {good, m_dir.path() / "missing" / "setup.bin", nullptr, kDownloadFileError},
      {good, m_target, &cancelled, kDownloadCancelled},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::PrintToString(c.address) + " to " + c.target.string());
    const DownloadResult r = CurlDownloader().Download(c.target, c.address, {}, c.cancel);
    EXPECT_EQ(r.code, c.code) << r.message;
    EXPECT_FALSE(r.message.empty());
  }
  // Connections counts every accepted socket, so zero proves that no case reached the server.
  EXPECT_EQ(m_server.Connections(), 0);
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(DownloaderTest, CancelHalfWayRemovesThePartialFile) {
  // Sends 120000 of the 200000 bytes (60%) and then waits for Release, which this test never
  // calls, so the progress passes 50 but cannot reach 100. The server's destructor later ends the
  // held answer.
  m_server.Add("/setup.bin", Route::Serve(Pattern(200000)).Held(120000));
  std::atomic<bool> cancel{false};
  int last = -1;

  const DownloadResult r = Fetch(
      m_server.Url("/setup.bin"), {},
      [&](int percent) {
        last = percent;
        // Sets the cancel flag from inside the progress callback, so the same transfer must stop
        // on it.
        if (percent >= 50) cancel = true;
      },
      &cancel);

  EXPECT_EQ(r.code, kDownloadCancelled) << r.message;
  EXPECT_GE(last, 50);
  EXPECT_LT(last, 100);
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(DownloaderTest, StalledTransferEndsWithATimeOut) {
  // Only 100 bytes arrive, then nothing until the server is destroyed, so the transfer can only
  // end through the stall limit.
  m_server.Add("/setup.bin", Route::Serve(Pattern(100000)).Held(100));
  DownloadOptions options;
  options.stallTimeoutS = 1;
  options.stallBytesPerS = 1000;  // the first bytes alone are too slow already
  const auto start = std::chrono::steady_clock::now();

  const DownloadResult r = Fetch(m_server.Url("/setup.bin"), options);

  EXPECT_EQ(r.code, 28) << r.message;
  // A generous bound showing that the stall limit ended the transfer, not the server's teardown.
  EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
  EXPECT_TRUE(FolderNames().empty());
}

TEST_F(DownloaderTest, TargetThatCannotBeReplacedFailsWithoutLeftovers) {
  m_server.Add("/setup.bin", Route::Serve("new"));
  m_dir.Write("setup.bin/kept", "kept");  // a folder where the file should go

  const DownloadResult r = Fetch(m_server.Url("/setup.bin"));

  EXPECT_EQ(r.code, kDownloadFileError) << r.message;
  // The folder in the target's place and its content stay untouched, and no temporary file sits
  // beside them.
  EXPECT_EQ(test::ReadFile(m_target / "kept"), "kept");
  EXPECT_EQ(FolderNames(), std::vector<std::string>{"setup.bin"});
}

}  // namespace
}  // namespace varnel
