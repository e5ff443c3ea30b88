// The per-host cap on requests under way: requests beyond it wait for a slot without using up their time
// limit, and the cap is what the server sees at once. Each case waits on slow answers for a few seconds,
// so this is a program of its own that ctest runs beside the rest.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <memory>

#include "tests/netlib/netlib_test_support.h"

namespace netlib_test {
namespace {

// A server whose answers take `delay`, counting how many requests it holds at once.
class SlowServer {
 public:
  explicit SlowServer(std::chrono::milliseconds delay) {
    server_.server().Get("/slow", [this, delay](const httplib::Request&, httplib::Response& res) {
      const int now = ++inside_;
      int seen = most_.load();
      while (now > seen && !most_.compare_exchange_weak(seen, now)) {
      }
      std::this_thread::sleep_for(delay);  // the slow server under test
      --inside_;
      res.set_content("slow", "text/plain");
    });
    server_.Start();
  }
  std::string url() const { return server_.base() + "/slow"; }
  int most_at_once() const { return most_.load(); }
  void Stop() { server_.Stop(); }

 private:
  LoopbackHttpServer server_;
  std::atomic<int> inside_{0};
  std::atomic<int> most_{0};
};

struct Outcome {
  bool all_finished = false;
  int succeeded = 0;
};

Outcome RunRequests(const std::string& url, int count, uint32_t timeout_ms) {
  std::vector<std::unique_ptr<RecordedHttp>> requests;
  for (int i = 0; i < count; ++i) {
    requests.push_back(std::make_unique<RecordedHttp>(url, timeout_ms, 0));
    EXPECT_TRUE(netlib_perform_http_request(requests.back()->handle));
  }
  Outcome outcome;
  outcome.all_finished = PumpUntil(
      [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->recorder.finishes() > 0; }); },
      20s);
  for (auto& request : requests) {
    outcome.succeeded += request->recorder.result() == NETLIB_SUCCEEDED && request->recorder.Body() == "slow";
  }
  return outcome;
}

class NetlibHostSlotsTest : public ::testing::Test {
 protected:
  void TearDown() override {
    netlib_shutdown();
    netlib_handle_response();
    netlib_set_max_connections_per_host(0);  // the default again
  }
};

TEST_F(NetlibHostSlotsTest, RequestsWaitingForASlotDoNotTimeOut) {
  // 4 under way at once, 4 waiting 1.5 s for them: the waiting ones would time out at 2.5 s if their
  // clock ran while they waited.
  netlib_set_max_connections_per_host(4);
  SlowServer server(1500ms);
  ASSERT_TRUE(netlib_startup());
  const Outcome outcome = RunRequests(server.url(), 8, 2500);
  netlib_shutdown();  // closes the kept-alive connections the server's workers would wait on
  server.Stop();
  ASSERT_TRUE(outcome.all_finished);
  EXPECT_EQ(outcome.succeeded, 8);
  EXPECT_EQ(server.most_at_once(), 4);
}

TEST_F(NetlibHostSlotsTest, TheDefaultCapRunsABurstOfTheHostsHandlesAtOnce) {
  // 64 requests within the server's 72 workers, all held by the server at once: the default cap lets
  // as many run as the host keeps handles for (an earlier fixed cap let 16 run).
  SlowServer server(2000ms);
  ASSERT_TRUE(netlib_startup());
  const Outcome outcome = RunRequests(server.url(), 64, 20000);
  netlib_shutdown();
  server.Stop();
  ASSERT_TRUE(outcome.all_finished);
  EXPECT_EQ(outcome.succeeded, 64);
  EXPECT_EQ(server.most_at_once(), 64);
}

TEST_F(NetlibHostSlotsTest, ARaisedCapStartsWaitingRequests) {
  netlib_set_max_connections_per_host(2);
  SlowServer server(1000ms);
  ASSERT_TRUE(netlib_startup());
  std::vector<std::unique_ptr<RecordedHttp>> requests;
  for (int i = 0; i < 6; ++i) {
    requests.push_back(std::make_unique<RecordedHttp>(server.url(), 5000, 0));
    ASSERT_TRUE(netlib_perform_http_request(requests.back()->handle));
  }
  netlib_flush_request();  // all six taken: two under way, four waiting
  netlib_set_max_connections_per_host(6);
  netlib_flush_request();  // the thread applies the cap when it wakes
  const bool all = PumpUntil(
      [&] { return std::all_of(requests.begin(), requests.end(), [](auto& r) { return r->recorder.finishes() > 0; }); },
      20s);
  requests.clear();
  netlib_shutdown();
  server.Stop();
  ASSERT_TRUE(all);
  EXPECT_EQ(server.most_at_once(), 6);
}

}  // namespace
}  // namespace netlib_test
