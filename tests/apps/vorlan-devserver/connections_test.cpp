// vorlan-devserver's connections, as the real binary serves them: answers at loopback
// speed on one kept-alive connection, the per-connection request limit from the configuration,
// a burst of new connections, and a port that is already in use.
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/devserver_runner.h"
#include "fixtures/engine_fixture.h"
#include "keep_alive_client.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using vorlan::test::KeepAliveClient;

constexpr std::size_t kSmallFileBytes = 2048;

// The bound catches a delayed-acknowledgement stall (about 40 ms a request) with room for a loaded
// machine and sanitizer builds; the latency itself (a p99 of 0.1–0.3 ms on a quiet machine) is
// printed here and measured by bench/devserver_bench, not asserted by a timed test.
constexpr auto kP99Bound = std::chrono::milliseconds(10);

fs::path MakeRoot(const vorlan::testing::TempDir& dir) {
  fs::create_directories(dir.path() / "root");
  std::ofstream(dir.path() / "root/small.bin", std::ios::binary) << std::string(kSmallFileBytes, 's');
  return dir.path() / "root";
}

}  // namespace

TEST(DevserverConnections, AThousandGetsOnOneConnectionNeverStallOnADelayedAcknowledgement) {
  vorlan::testing::TempDir dir;
  vorlan::test::DevServerRunner server(MakeRoot(dir).string());
  ASSERT_TRUE(server.running());
  KeepAliveClient client(server.port());
  ASSERT_TRUE(client.connected());

  constexpr std::size_t kRequests = 1000;
  // A connection that stalls on each request (a delayed acknowledgement takes ~40 ms) gives up
  // at this point instead of running for most of a minute.
  const auto giveUp = Clock::now() + std::chrono::seconds(10);
  std::vector<Clock::duration> latencies;
  std::size_t closedAfter = 0;
  while (latencies.size() < kRequests && Clock::now() < giveUp) {
    const auto start = Clock::now();
    const auto answer = client.Get("/small.bin");
    const auto took = Clock::now() - start;
    ASSERT_TRUE(answer) << "connection lost after " << latencies.size() << " requests";
    ASSERT_EQ(answer->status, 200);
    ASSERT_EQ(answer->bodyBytes, kSmallFileBytes);
    latencies.push_back(took);
    if (answer->closes) {
      closedAfter = latencies.size();
      break;
    }
  }
  // The default limit may end the connection with the last request, never before it.
  ASSERT_TRUE(closedAfter == 0 || closedAfter == kRequests) << "the server closed after " << closedAfter;
  ASSERT_EQ(latencies.size(), kRequests) << "stopped by the time limit";
  std::sort(latencies.begin(), latencies.end());
  const auto p99 = std::chrono::duration_cast<std::chrono::microseconds>(latencies[kRequests * 99 / 100 - 1]);
  const auto median = std::chrono::duration_cast<std::chrono::microseconds>(latencies[kRequests / 2]);
  std::printf("keep-alive GET latency: median %lld us, p99 %lld us\n", static_cast<long long>(median.count()),
              static_cast<long long>(p99.count()));
  EXPECT_LT(p99, kP99Bound);
}

TEST(DevserverConnections, TheConfiguredLimitClosesTheConnectionAfterItsLastRequest) {
  vorlan::testing::TempDir dir;
  const fs::path config = dir.path() / "vorlan.toml";
  std::ofstream(config) << "[net.devserver]\nkeep_alive_max_requests = 3\n";
  vorlan::test::DevServerRunner server(MakeRoot(dir).string(), {"--config", config.string()});
  ASSERT_TRUE(server.running());
  KeepAliveClient client(server.port());
  ASSERT_TRUE(client.connected());
  for (int i = 1; i <= 3; ++i) {
    const auto answer = client.Get("/small.bin");
    ASSERT_TRUE(answer) << "request " << i;
    EXPECT_EQ(answer->status, 200);
    EXPECT_EQ(answer->closes, i == 3) << "request " << i;
  }
  EXPECT_FALSE(client.Get("/small.bin")) << "the connection outlived its limit";
}

TEST(DevserverConnections, ABurstOfNewConnectionsIsAcceptedWithoutASynRetransmission) {
  vorlan::testing::TempDir dir;
  vorlan::test::DevServerRunner server(MakeRoot(dir).string());
  ASSERT_TRUE(server.running());
  constexpr int kConnections = 64;
  std::vector<std::unique_ptr<KeepAliveClient>> clients(kConnections);
  std::vector<int> statuses(kConnections, 0);
  std::vector<std::thread> threads;
  const auto start = Clock::now();
  for (int i = 0; i < kConnections; ++i)
    threads.emplace_back([&, i] {
      clients[i] = std::make_unique<KeepAliveClient>(server.port());
      if (auto answer = clients[i]->Get("/small.bin")) statuses[i] = answer->status;
    });
  for (auto& thread : threads) thread.join();
  const auto took = Clock::now() - start;
  EXPECT_EQ(statuses, std::vector<int>(kConnections, 200));
  // A connection whose SYN the full accept queue dropped is retried after a whole second.
  EXPECT_LT(took, std::chrono::milliseconds(900));
}

TEST(DevserverConnections, ASecondServerOnAPortInUseFailsToBind) {
  vorlan::testing::TempDir dir;
  const std::string root = MakeRoot(dir).string();
  vorlan::test::DevServerRunner first(root);
  ASSERT_TRUE(first.running());
  std::string port = std::to_string(first.port());
  std::vector<std::string> args = {VORLAN_DEVSERVER_PATH, "--root", root, "--port", port, "--exit-with-parent"};
  std::vector<char*> argv;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  ASSERT_EQ(posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ), 0);
  int status = 0;
  const auto limit = Clock::now() + std::chrono::seconds(5);
  while (::waitpid(pid, &status, WNOHANG) == 0 && Clock::now() < limit)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  if (::waitpid(pid, &status, WNOHANG) == 0) {
    ::kill(pid, SIGTERM);
    ::waitpid(pid, &status, 0);
    FAIL() << "the second server is serving port " << port;
  }
  ASSERT_TRUE(WIFEXITED(status));
  EXPECT_EQ(WEXITSTATUS(status), 1);
  // The first one still answers every connection.
  KeepAliveClient client(first.port());
  const auto answer = client.Get("/small.bin");
  ASSERT_TRUE(answer);
  EXPECT_EQ(answer->status, 200);
}
