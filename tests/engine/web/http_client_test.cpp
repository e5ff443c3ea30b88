/*
 * Runs the HTTP client against a local development server that serves generated files and can be
 * told to delay or cut a response. Each request goes out through Send, and its completion is
 * delivered when the test drains MainThreadQueue, so a test that waits for an answer has to keep
 * pumping that queue. The server and its files are shared by the suite, while each test has its
 * own client. Faults are set through control requests before the request they are meant for, and
 * the controls are reset before each test.
 */
#include "engine/web/http_client.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <random>
#include <thread>

#include "engine/core/main_thread_queue.h"
#include "fixtures/devserver_runner.h"

namespace engine::web {
namespace {

namespace fs = std::filesystem;

// The defaults allow 10 seconds to connect and 120 seconds in total; tests that expect a failure
// pass shorter limits.
HttpRequest Req(std::string url, std::string method = "GET", long connectTimeoutMs = 10000, long timeoutMs = 120000) {
  HttpRequest r;
  r.url = std::move(url);
  r.method = std::move(method);
  r.connectTimeoutMs = connectTimeoutMs;
  r.timeoutMs = timeoutMs;
  return r;
}

class HttpClientTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    // The process id in the name keeps two test runs on the same machine from sharing, or
    // deleting, each other's directory.
    root_ = fs::temp_directory_path() / ("vorlan-web-" + std::to_string(::getpid()));
    fs::create_directories(root_ / "d");
    // A fixed seed makes the 300000 bytes the same in each run, and they are arbitrary binary, so
    // a client that treated the body as text would be caught by the comparison.
    std::mt19937 rng(3);
    blob_.resize(300000);
    for (auto& c : blob_) c = static_cast<char>(rng());
    std::ofstream(root_ / "d/blob.bin", std::ios::binary) << blob_;
    // The 5000 spaces are still valid JSON and compress very well, which suits the gzip test.
    json_ = "{\"items\": [" + std::string(5000, ' ') + "1, 2, 3]}";
    std::ofstream(root_ / "d/cat.json", std::ios::binary) << json_;
    server_ = new vorlan::test::DevServerRunner(root_.string());
  }
  static void TearDownTestSuite() {
    // The server goes first, so that it is no longer serving when its directory is removed.
    delete server_;
    fs::remove_all(root_);
  }
  void SetUp() override {
    // A fatal failure here makes googletest skip the test body, so no test runs against a server
    // that did not start.
    ASSERT_TRUE(server_->running());
    Control("/_control/reset");
  }

  // Sends and pumps the main-thread queue until the completion ran.
  HttpResponse Fetch(HttpRequest request, HttpClient::BodySink sink = {}, std::shared_ptr<HttpTransfer>* out = nullptr) {
    // The completion runs inside Drain on this thread, so result needs no lock. If 20 seconds pass
    // without it, the check below records a failure and an empty response is returned so that the
    // caller can go on.
    std::optional<HttpResponse> result;
    auto transfer = client_.Send(std::move(request), [&](HttpResponse& r) { result = std::move(r); }, std::move(sink));
    if (out) *out = transfer;
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!result && std::chrono::steady_clock::now() < limit) {
      MainThreadQueue::Drain();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_TRUE(result) << "no completion";
    return result.value_or(HttpResponse{});
  }
  HttpResponse Get(const std::string& path) { return Fetch(Req(server_->base() + path)); }
  void Control(const std::string& pathAndQuery) {
    HttpRequest r = Req(server_->base() + pathAndQuery, "POST");
    ASSERT_TRUE(Fetch(r).succeeded());
  }

  // A new client for each test, because googletest builds a new fixture object each time. Shutting
  // one down therefore does not affect other tests.
  HttpClient client_;
  static inline fs::path root_;
  static inline std::string blob_;
  static inline std::string json_;
  static inline vorlan::test::DevServerRunner* server_ = nullptr;
};

TEST_F(HttpClientTest, GetsABodyWithProgress) {
  std::shared_ptr<HttpTransfer> transfer;
  HttpResponse r = Fetch(Req(server_->base() + "/d/blob.bin"), {}, &transfer);
  EXPECT_TRUE(r.succeeded());
  EXPECT_EQ(r.status, 200);
  EXPECT_EQ(r.body, blob_);
  EXPECT_TRUE(transfer->done());
  EXPECT_EQ(transfer->downloadedBytes(), blob_.size());
  EXPECT_EQ(transfer->totalBytes(), blob_.size());
}

// completed means that a whole response arrived, and succeeded also takes the status into account:
// a 404 has the first without the second.
TEST_F(HttpClientTest, StatusErrorsCompleteWithoutSuccess) {
  HttpResponse r = Get("/d/missing.bin");
  EXPECT_TRUE(r.completed);
  EXPECT_EQ(r.status, 404);
  EXPECT_FALSE(r.succeeded());
}

// Setting Accept-Encoding by hand does not hand decoding over to the caller: the body arrives as
// plain JSON, while the content-encoding header still reports gzip.
TEST_F(HttpClientTest, GzipIsRequestedAndDecoded) {
  HttpRequest request = Req(server_->base() + "/d/cat.json");
  request.SetHeader("Accept-Encoding", "gzip");
  request.SetHeader("X-Trace", "abc");
  HttpResponse r = Fetch(request);
  ASSERT_TRUE(r.succeeded());
  EXPECT_EQ(r.body, json_);
  EXPECT_EQ(r.GetHeader("content-encoding"), "gzip");
  // The server's own request log shows which headers really crossed the connection.
  HttpResponse log = Get("/_control/requests");
  EXPECT_NE(log.body.find("\"Accept-Encoding\":\"gzip\""), std::string::npos) << log.body;
  EXPECT_NE(log.body.find("\"X-Trace\":\"abc\""), std::string::npos);
}

TEST_F(HttpClientTest, CutBodyFails) {
  // The fault is set by path and used up by one response, so the second Get below succeeds without
  // a reset.
  Control("/_control/fault?path=/d/blob.bin&cut=1");
  HttpResponse r = Get("/d/blob.bin");
  EXPECT_FALSE(r.completed);
  EXPECT_FALSE(r.succeeded());
  EXPECT_FALSE(r.error.empty());
  EXPECT_TRUE(Get("/d/blob.bin").succeeded());  // the flag was for one response
}

// With a sink the bytes go there and body stays empty. The sink appends to collected on another
// thread without a lock, which works because the test reads it only after the completion has been
// drained.
TEST_F(HttpClientTest, BodySinkSeesEveryByteOffTheMainThread) {
  std::string collected;
  std::atomic<int> mainThreadChunks{0};
  const auto mainId = std::this_thread::get_id();
  HttpResponse r = Fetch(Req(server_->base() + "/d/blob.bin"), [&](std::string_view chunk) {
    if (std::this_thread::get_id() == mainId) ++mainThreadChunks;
    collected.append(chunk);
    return true;
  });
  EXPECT_TRUE(r.succeeded());
  EXPECT_TRUE(r.body.empty());
  EXPECT_EQ(collected, blob_);
  EXPECT_EQ(mainThreadChunks.load(), 0);
}

// Returning false from the sink ends the transfer as not completed, with a fixed error text that
// callers can compare.
TEST_F(HttpClientTest, SinkRefusalAbortsTheTransfer) {
  HttpResponse r = Fetch(Req(server_->base() + "/d/blob.bin"), [](std::string_view) { return false; });
  EXPECT_FALSE(r.completed);
  EXPECT_EQ(r.error, "refused by body sink");
}

TEST_F(HttpClientTest, CompletionWaitsForTheMainThreadDrain) {
  bool called = false;
  auto transfer = client_.Send(Req(server_->base() + "/d/cat.json"), [&](HttpResponse&) { called = true; });
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  // This loop deliberately does not drain. done() becomes true off the main thread, and the
  // callback must still be waiting at that point.
  while (!transfer->done() && std::chrono::steady_clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  EXPECT_TRUE(transfer->done());
  EXPECT_FALSE(called);
  while (!called && std::chrono::steady_clock::now() < limit) MainThreadQueue::Drain();
  EXPECT_TRUE(called);
}

TEST_F(HttpClientTest, RefusedConnectionAndBadTlsFail) {
  // A port with no server, and TLS spoken to a plain HTTP server.
  HttpResponse refused = Fetch(Req("http://127.0.0.1:1/x", "GET", 2000));
  EXPECT_FALSE(refused.completed);
  // The second limit, 5000 ms in total, bounds a TLS handshake that the plain server will not
  // answer properly.
  HttpResponse tls = Fetch(Req("https://127.0.0.1:" + std::to_string(server_->port()) + "/d/cat.json", "GET", 2000, 5000));
  EXPECT_FALSE(tls.completed);
  EXPECT_FALSE(tls.error.empty());
}

TEST_F(HttpClientTest, CancelAndShutdownCompleteAsCancelled) {
  // The 3 second delay keeps the requests unanswered while one is cancelled by its own handle and
  // the other by Shutdown.
  Control("/_control/fault?path=/d/blob.bin&delay_ms=3000");
  std::optional<HttpResponse> first;
  auto transfer = client_.Send(Req(server_->base() + "/d/blob.bin"), [&](HttpResponse& r) { first = r; });
  transfer->Cancel();
  std::optional<HttpResponse> second;
  client_.Send(Req(server_->base() + "/d/blob.bin"), [&](HttpResponse& r) { second = r; });
  // Gives the second request time to get under way, so that Shutdown meets a transfer in progress.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  client_.Shutdown();
  const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while ((!first || !second) && std::chrono::steady_clock::now() < limit) {
    MainThreadQueue::Drain();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ASSERT_TRUE(first && second);
  EXPECT_TRUE(first->cancelled);
  EXPECT_TRUE(second->cancelled);
  EXPECT_EQ(client_.inFlight(), 0u);
  // Sending after Shutdown must still run the completion, marked as cancelled, so a caller waiting
  // for an answer is not left hanging.
  std::optional<HttpResponse> late;
  client_.Send(Req(server_->base() + "/d/cat.json"), [&](HttpResponse& r) { late = r; });
  while (!late && std::chrono::steady_clock::now() < limit) MainThreadQueue::Drain();
  ASSERT_TRUE(late);
  EXPECT_TRUE(late->cancelled);
}

}  // namespace
}  // namespace engine::web
