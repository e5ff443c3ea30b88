// vorlan-devserver's request rate: 16 kept-alive loopback connections fetching a small file,
// each iteration 16 x 500 GETs, beside a minimal cpp-httplib server in this process that serves
// the same bytes with the settings a careful user of the library picks (TCP_NODELAY, long keep-
// alive, a wide listen backlog, a worker per connection), in interleaved pairs; the ratio is the baseline's time over
// the devserver's (1.0: as fast as the bare library).
#include <benchmark/benchmark.h>
#include <httplib.h>
#include <stdlib.h>
#include <sys/socket.h>

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "bench/paired.h"
#include "tests/apps/vorlan-devserver/keep_alive_client.h"
#include "tests/fixtures/devserver_runner.h"

namespace {

namespace fs = std::filesystem;

constexpr int kConnections = 16;
constexpr int kRequestsPerConnection = 500;
constexpr int kRequestsPerIteration = kConnections * kRequestsPerConnection;
constexpr std::size_t kFileBytes = 2048;
constexpr const char* kPath = "/small.bin";

const std::string& FileBytes() {
  static const std::string bytes(kFileBytes, 's');
  return bytes;
}

// The bare server, as a careful user of the library runs it: the library listens with a backlog
// of 5, so a burst of 16 connects would lose SYNs (one second each) without a wider one.
class BareServer : public httplib::Server {
 public:
  void WidenListenBacklog() { ::listen(svr_sock_, SOMAXCONN); }
};

class Servers {
 public:
  Servers() {
    char pattern[] = "/tmp/vorlan-devserver-bench-XXXXXX";
    if (!::mkdtemp(pattern)) return;
    root_ = pattern;
    std::ofstream(root_ / "small.bin", std::ios::binary) << FileBytes();
    devserver_ = std::make_unique<vorlan::test::DevServerRunner>(root_.string());

    baseline_.set_tcp_nodelay(true);
    baseline_.set_keep_alive_max_count(1000);
    baseline_.new_task_queue = [] { return new httplib::ThreadPool(2 * kConnections); };
    baseline_.Get(kPath, [](const httplib::Request&, httplib::Response& res) {
      res.set_content(FileBytes(), "application/octet-stream");
    });
    baselinePort_ = baseline_.bind_to_any_port("127.0.0.1");
    if (baselinePort_ > 0) baseline_.WidenListenBacklog();
    if (baselinePort_ > 0) listener_ = std::thread([this] { baseline_.listen_after_bind(); });
  }
  ~Servers() {
    if (listener_.joinable()) {
      baseline_.stop();
      listener_.join();
    }
    if (devserver_) devserver_->Stop();
    std::error_code ec;
    if (!root_.empty()) fs::remove_all(root_, ec);
  }
  int DevserverPort() const { return devserver_ && devserver_->running() ? devserver_->port() : 0; }
  int BaselinePort() const { return baselinePort_ > 0 ? baselinePort_ : 0; }

 private:
  fs::path root_;
  std::unique_ptr<vorlan::test::DevServerRunner> devserver_;
  BareServer baseline_;
  int baselinePort_ = -1;
  std::thread listener_;
};

Servers& TheServers() {
  static Servers servers;
  return servers;
}

// Each connection on its own thread, kRequestsPerConnection sequential GETs; the number that
// failed (wrong status, short body, lost connection).
int RunConnections(int port) {
  std::atomic<int> failed{0};
  std::vector<std::thread> threads;
  for (int c = 0; c < kConnections; ++c) {
    threads.emplace_back([&] {
      vorlan::test::KeepAliveClient client(port);
      for (int i = 0; i < kRequestsPerConnection; ++i) {
        const auto answer = client.Get(kPath);
        if (!answer || answer->status != 200 || answer->bodyBytes != kFileBytes) {
          failed += kRequestsPerConnection - i;
          return;
        }
      }
    });
  }
  for (auto& thread : threads) thread.join();
  return failed.load();
}

void Measure(benchmark::State& state, int port) {
  if (port <= 0) {
    state.SkipWithError("server did not start");
    return;
  }
  for (auto _ : state) {
    if (RunConnections(port) != 0) {
      state.SkipWithError("requests failed");
      return;
    }
  }
  state.SetItemsProcessed(state.iterations() * kRequestsPerIteration);
}

void BM_Devserver(benchmark::State& state) { Measure(state, TheServers().DevserverPort()); }
void BM_BareHttplib(benchmark::State& state) { Measure(state, TheServers().BaselinePort()); }

double RequestsPerSecond(double millisecondsPerIteration) {
  return millisecondsPerIteration > 0 ? kRequestsPerIteration / (millisecondsPerIteration / 1000.0) : 0.0;
}

}  // namespace

int main(int argc, char** argv) {
  const auto tune = [](benchmark::internal::Benchmark* b) {
    b->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(0.5);
  };
  vorlan::bench::RegisterPairs("SmallFile16Connections", &BM_Devserver, &BM_BareHttplib, {}, vorlan::bench::kDefaultPairs,
                               tune);
  benchmark::Initialize(&argc, argv);
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  const std::string stem = "SmallFile16Connections";
  std::printf("devserver, 16 connections, 2 KiB file: median %.0f requests per second (target at least 20000)\n",
              RequestsPerSecond(reporter.MedianOurs(stem)));
  std::printf("bare cpp-httplib, same load: median %.0f requests per second\n",
              RequestsPerSecond(reporter.MedianBaseline(stem)));
  reporter.PrintRatio("devserver / bare cpp-httplib", stem, "none; for reference");
  benchmark::Shutdown();
  return 0;
}
