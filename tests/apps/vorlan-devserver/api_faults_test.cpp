// vorlan-devserver's API side under faults, as the real binary serves it.
#include <httplib.h>

#include <gtest/gtest.h>

#include <chrono>
#include <thread>
#include <vector>

#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"

namespace {

// Polls the pending count of path's fault until it reaches want; false after the limit.
bool FaultCountReaches(httplib::Client& control, const std::string& path, int want, std::chrono::milliseconds within) {
  const std::string expected = "{\"path\":\"" + path + "\",\"count\":" + std::to_string(want) + "}";
  const auto limit = std::chrono::steady_clock::now() + within;
  while (std::chrono::steady_clock::now() < limit) {
    auto faults = control.Get("/_control/api/faults");
    if (faults && faults->body.find(expected) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return false;
}

}  // namespace

TEST(DevserverFaults, AFastRequestIsNotHeldUpBehindFortyDelayedOnes) {
  vorlan::testing::TempDir dir;
  vorlan::test::DevServerRunner server(dir.path().string());
  ASSERT_TRUE(server.running());
  httplib::Client control("127.0.0.1", server.port());
  constexpr int kDelayed = 40;
  constexpr int kDelayMs = 6000;  // room for a loaded machine (sanitizer builds, parallel tests)
  ASSERT_TRUE(control.Post("/_control/api/fault?path=/dotJSON&status=503&count=" + std::to_string(kDelayed) +
                               "&delay_ms=" + std::to_string(kDelayMs),
                           "", "text/plain"));

  std::vector<std::thread> delayed;
  std::vector<int> statuses(kDelayed, 0);
  for (int i = 0; i < kDelayed; ++i) {
    delayed.emplace_back([&, i] {
      httplib::Client client("127.0.0.1", server.port());
      client.set_read_timeout(std::chrono::seconds(30));
      if (auto res = client.Post("/dotJSON", "[]", "application/json")) statuses[i] = res->status;
    });
  }
  // Every delayed request is taken up at once (each takes its share of the fault and sleeps) ...
  EXPECT_TRUE(FaultCountReaches(control, "/dotJSON", 0, std::chrono::milliseconds(kDelayMs / 2)));
  // ... and a request to another path, on a new connection, answers well before they do.
  const auto start = std::chrono::steady_clock::now();
  httplib::Client fast("127.0.0.1", server.port());
  auto answer = fast.Get("/_control/bi");
  const auto waited = std::chrono::steady_clock::now() - start;
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
  EXPECT_LT(waited, std::chrono::milliseconds(kDelayMs / 2));
  for (std::thread& thread : delayed) thread.join();
  EXPECT_EQ(statuses, std::vector<int>(kDelayed, 503));
}
