// The CDN part of vorlan-devserver, as a client sees it: ranges, gzip, paths outside the root,
// fault flags from the command line and from the control route.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "engine/web/http_client.h"
#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"

namespace {

namespace fs = std::filesystem;
using engine::web::HttpRequest;
using engine::web::HttpResponse;

// Serves a temporary root from a real server process and reads it through the engine's HTTP
// client. Each test calls Start before its first Get, because server_ is null until then.
// secret.txt lies beside the root, not in it.
class CdnServerTest : public ::testing::Test {
 protected:
  void SetUp() override {
    fs::create_directories(dir_.path() / "root/Android");
    std::ofstream(dir_.path() / "root/Android/data.bin", std::ios::binary) << "0123456789abcdefghij";
    std::ofstream(dir_.path() / "root/Android/catalog.json", std::ios::binary) << "{\"k\": \"" << std::string(2000, 'v') << "\"}";
    std::ofstream(dir_.path() / "secret.txt") << "outside";
  }
  // Makes the asynchronous client look synchronous: it drains the main-thread queue until the
  // callback has stored a response. After ten seconds it gives up and returns a default
  // HttpResponse.
  HttpResponse Get(const std::string& path, engine::web::HeaderList headers = {}, const std::string& method = "GET") {
    HttpRequest r;
    r.url = server_->base() + path;
    r.method = method;
    r.headers = std::move(headers);
    std::optional<HttpResponse> result;
    client_.Send(r, [&](HttpResponse& response) { result = response; });
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!result && std::chrono::steady_clock::now() < limit) {
      engine::MainThreadQueue::Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return result.value_or(HttpResponse{});
  }
  // Returns void because ASSERT_TRUE leaves the function it stands in with a plain return.
  void Start(std::vector<std::string> flags = {}) {
    server_ = std::make_unique<vorlan::test::DevServerRunner>((dir_.path() / "root").string(), std::move(flags));
    ASSERT_TRUE(server_->running());
  }

  // Members are destroyed in reverse order, so the server goes before the directory it serves.
  vorlan::testing::TempDir dir_;
  engine::web::HttpClient client_;
  std::unique_ptr<vorlan::test::DevServerRunner> server_;
};

TEST_F(CdnServerTest, ServesFilesRangesAndGzip) {
  Start();
  EXPECT_EQ(Get("/Android/data.bin").body, "0123456789abcdefghij");
  // Both ends of a range are inclusive: 10-14 is five bytes, and offset 10 of the 20-byte file
  // holds the 'a'.
  HttpResponse range = Get("/Android/data.bin", {{"Range", "bytes=10-14"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "abcde");
  EXPECT_EQ(range.GetHeader("Content-Range"), "bytes 10-14/20");
  // The range starts past the last byte, offset 19, so nothing in it can be served.
  EXPECT_EQ(Get("/Android/data.bin", {{"Range", "bytes=50-60"}}).status, 416);
  HttpResponse gz = Get("/Android/catalog.json", {{"Accept-Encoding", "gzip"}});
  EXPECT_EQ(gz.GetHeader("Content-Encoding"), "gzip");
  // This is the plain size, 7 + 2000 + 2 bytes, so the client has already unpacked the body
  // although the header still says gzip.
  EXPECT_EQ(gz.body.size(), 2009u);
  EXPECT_FALSE(Get("/Android/catalog.json").GetHeader("Content-Encoding"));
  EXPECT_FALSE(Get("/Android/data.bin", {{"Accept-Encoding", "gzip"}}).GetHeader("Content-Encoding"));
  EXPECT_EQ(Get("/Android/none.bin").status, 404);
  // Followed literally from the root, this path and the next both lead to the existing secret.txt.
  EXPECT_EQ(Get("/../secret.txt").status, 404);
  EXPECT_EQ(Get("/Android/../../secret.txt").status, 404);
  EXPECT_EQ(Get("/Android/data.bin", {}, "HEAD").status, 200);
}

TEST_F(CdnServerTest, FaultFlagsFromTheCommandLine) {
  // Each flag value is a path and a count of responses to spoil: two failures for data.bin, then
  // normal service, and one damaged catalog.json.
  Start({"--fail", "/Android/data.bin:2", "--corrupt", "/Android/catalog.json:1"});
  EXPECT_EQ(Get("/Android/data.bin").status, 503);
  EXPECT_EQ(Get("/Android/data.bin").status, 503);
  EXPECT_EQ(Get("/Android/data.bin").status, 200);
  const std::string corrupted = Get("/Android/catalog.json").body;
  const std::string clean = Get("/Android/catalog.json").body;
  // The damage changes bytes but not the length, so a client cannot notice it by size alone.
  EXPECT_EQ(corrupted.size(), clean.size());
  EXPECT_NE(corrupted, clean);
}

TEST_F(CdnServerTest, FaultFlagsFromTheControlRoute) {
  Start();
  // The trailing * makes the fault cover data.bin. The clock starts after this request, so only
  // the delayed download is measured.
  EXPECT_TRUE(Get("/_control/fault?path=/Android/*&cut=1&delay_ms=200", {}, "POST").succeeded());
  const auto start = std::chrono::steady_clock::now();
  HttpResponse cut = Get("/Android/data.bin");
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(200));
  EXPECT_FALSE(cut.completed);
  EXPECT_TRUE(Get("/Android/data.bin").succeeded());  // the cut was for one response
  EXPECT_TRUE(Get("/_control/reset", {}, "POST").succeeded());
  // Repeated after the reset, so the log read next has an entry for this path whether or not a
  // reset empties it.
  EXPECT_TRUE(Get("/Android/data.bin").succeeded());
  const std::string log = Get("/_control/requests").body;
  EXPECT_NE(log.find("\"path\":\"/Android/data.bin\""), std::string::npos) << log;
  EXPECT_EQ(log.find("/_control"), std::string::npos);  // control requests are not logged
  // A fault without a path is refused.
  EXPECT_EQ(Get("/_control/fault", {}, "POST").status, 400);
}

// A throttled body arrives whole, no faster than its rate: 6,000 bytes at 10,000 bytes per
// second take at least 0.6 s (from the command line for every path, from the control route for
// one path, which wins).
TEST_F(CdnServerTest, ThrottleLimitsTheRateOfEveryBody) {
  std::ofstream(dir_.path() / "root/Android/big.bin", std::ios::binary) << std::string(6000, 'b');
  Start({"--throttle", "10000"});
  auto start = std::chrono::steady_clock::now();
  HttpResponse slow = Get("/Android/big.bin");
  // The bound sits 50 ms under the computed 0.6 s to leave room for timing error.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(550));
  EXPECT_EQ(slow.body, std::string(6000, 'b'));
  HttpResponse range = Get("/Android/big.bin", {{"Range", "bytes=10-14"}});
  EXPECT_EQ(range.status, 206);
  EXPECT_EQ(range.body, "bbbbb");

  EXPECT_TRUE(Get("/_control/fault?path=/Android/big.bin&throttle=5000", {}, "POST").succeeded());
  start = std::chrono::steady_clock::now();
  EXPECT_EQ(Get("/Android/big.bin").body.size(), 6000u);
  // 6000 bytes at 5000 a second take 1.2 s. The command line's rate would need only about 0.6 s,
  // so the bound also shows which of the two is in force.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(1100));
}

TEST_F(CdnServerTest, RequestLogKeepsTheNewestEntries) {
  // With room for three entries, requests n=0 to n=4 leave 2, 3 and 4. Checking n=1 and n=2 pins
  // both sides of the cut.
  std::ofstream(dir_.path() / "limits.toml") << "[net.devserver]\nrequest_log_max = 3\n";
  Start({"--config", (dir_.path() / "limits.toml").string()});
  for (int i = 0; i < 5; ++i) Get("/Android/n=" + std::to_string(i));  // 404s are logged too
  const std::string log = Get("/_control/requests").body;
  EXPECT_EQ(log.find("n=1"), std::string::npos) << log;
  EXPECT_NE(log.find("n=2"), std::string::npos) << log;
  EXPECT_NE(log.find("n=4"), std::string::npos) << log;
}

TEST(CdnServerFlags, MalformedFlagExits) {
  vorlan::testing::TempDir dir;
  // The value lacks the ":count" part, so the server must not come up.
  vorlan::test::DevServerRunner server(dir.path().string(), {"--fail", "nocount"});
  EXPECT_FALSE(server.running());
}

}  // namespace
