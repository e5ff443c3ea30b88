// Network host throughput against baselines, in interleaved pairs (bench/paired.h: median ratio of 5
// ours/baseline rounds and its spread):
//  - small GETs through GeneralHttpRequest vs raw libcurl multi with as many transfers, at 16, 64 and
//    256 in flight, both with 64 connections to the same loopback HTTP server (target >= 0.9 of raw);
//  - completions per second with 64 in flight when Update runs once per 60 Hz frame (>= 3500);
//  - UDP round trips through GeneralUdpRequest vs raw sockets, against the same loopback echo
//    (target >= 0.7 of raw);
//  - FlushQueue pushes with 4 producers vs a mutex-guarded queue (target: faster).
// The measuring thread waits for finishes as the host does, never spinning Update. The summary lines at
// the end give the ratios. bench/net_thread_allocs.sh measures the network thread's share of samples in
// the allocator on the HTTP rows, against raw curl's thread.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>

#include "bench/paired.h"
#include <curl/curl.h>
#include <httplib.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <deque>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/core/log.h"
#include "engine/core/prefs.h"
#include "host/net/flush_queue.h"
#include "host/net/net_lib_manager_core.h"
#include "netlib/include/netlib.h"

namespace {

constexpr int kInFlight = 64;
// Connections per host on both HTTP sides: netlib's default cap, and the same cap on raw curl.
constexpr int kConnections = 64;
constexpr int kRequestsPerIteration = 2000;
constexpr int kRoundTripsPerIteration = 2000;

// cpp-httplib listens with a backlog of 5: a burst of new connections overflows it, and every dropped
// SYN costs its client a one-second retransmission that says nothing about either side.
class WideBacklogServer : public httplib::Server {
 public:
  bool WidenListenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

class HttpServer {
 public:
  HttpServer() {
    server_.Get("/small", [](const httplib::Request&, httplib::Response& res) { res.set_content("ok", "text/plain"); });
    // A worker per kept-alive connection: room for both clients' connections at once.
    server_.new_task_queue = [] { return new httplib::ThreadPool(2 * kConnections + 8); };
    server_.set_tcp_nodelay(true);  // no delayed-ACK stalls between header and body writes
    server_.set_keep_alive_max_count(100000);
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.WidenListenBacklog();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  ~HttpServer() {
    server_.stop();
    thread_.join();
  }
  std::string Url() const { return "http://127.0.0.1:" + std::to_string(port_) + "/small"; }

 private:
  WideBacklogServer server_;
  int port_ = 0;
  std::thread thread_;
};

// Answers every datagram with itself.
class UdpEcho {
 public:
  UdpEcho() {
    socket_ = ::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(socket_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    ::getsockname(socket_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] {
      char buffer[2048];
      while (!stop_) {
        pollfd fd{socket_, POLLIN, 0};
        if (::poll(&fd, 1, 20) <= 0) continue;
        sockaddr_in peer{};
        socklen_t peerLength = sizeof(peer);
        const ssize_t n = ::recvfrom(socket_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&peer), &peerLength);
        if (n > 0) ::sendto(socket_, buffer, static_cast<std::size_t>(n), 0, reinterpret_cast<sockaddr*>(&peer), peerLength);
      }
    });
  }
  ~UdpEcho() {
    stop_ = true;
    thread_.join();
    ::close(socket_);
  }
  int port() const { return port_; }

 private:
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

HttpServer& Server() {
  static HttpServer server;
  return server;
}

UdpEcho& Echo() {
  static UdpEcho echo;
  return echo;
}

NetLib::NetLibManagerCore& Manager() {
  static NetLib::NetLibManagerCore* manager = [] {
    NetLib::NetLibManagerOptions options;
    options.testMode = false;
    auto* core = new NetLib::NetLibManagerCore(options);
    core->Init();
    return core;
  }();
  return *manager;
}

// The measuring thread sleeps until a finish waits, then delivers it as the host's frame does: it never
// spins on Update, which on a loaded machine would take the CPU from the network thread.
void WaitAndUpdate(NetLib::NetLibManagerCore& manager) {
  netlib_wait_for_response(100);
  manager.Update(0.0f);
}

// count GETs through GeneralHttpRequest with inFlight in flight; returns how many failed.
int RunGeneralHttpRequests(NetLib::NetLibManagerCore& manager, const std::string& url, int inFlight, int count,
                           std::uint64_t& id) {
  int started = 0;
  int finished = 0;
  int failed = 0;
  std::function<void()> start = [&] {
    ++started;
    NetLib::GeneralHttpRequest* request = manager.CreateGeneralHttpRequest(++id, url, "GET", 10000, 0);
    request->SetCallback([&, request] {
      ++finished;
      if (request->Rcode != NetLib::ResultCode::Succeeded && ++failed == 1) {
        std::fprintf(stderr, "first failed GET: %s\n", request->ErrorMsg.c_str());
      }
      if (started < count) start();
    });
    request->Send();
  };
  for (int i = 0; i < std::min(inFlight, count); ++i) start();
  while (finished < count) WaitAndUpdate(manager);
  return failed;
}

// Both HTTP sides open their connections in an untimed warm-up round and keep them for every
// repetition: the loopback server accepts with a short backlog, and a burst of 64 connects can lose a
// SYN to a one-second retransmission that says nothing about either client.
void BM_GeneralHttpRequest(benchmark::State& state) {
  NetLib::NetLibManagerCore& manager = Manager();
  const std::string url = Server().Url();
  const int inFlight = static_cast<int>(state.range(0));
  static std::uint64_t id = 0;
  int failed = RunGeneralHttpRequests(manager, url, inFlight, std::max(inFlight, kConnections), id);
  for (auto _ : state) failed += RunGeneralHttpRequests(manager, url, inFlight, kRequestsPerIteration, id);
  if (failed > 0) state.SkipWithError("requests failed");
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRequestsPerIteration);
}

std::size_t DiscardBody(char*, std::size_t size, std::size_t count, void*) { return size * count; }

// Easy handles on one multi handle, kept for the whole run like the library's connections, set up as
// netlib sets its own (no signals, the same cap on connections per host, a connection cache that keeps
// them all between transfers).
class RawCurlMulti {
 public:
  RawCurlMulti(const std::string& url, int inFlight) : multi_(curl_multi_init()), easies_(inFlight) {
    curl_multi_setopt(multi_, CURLMOPT_MAX_HOST_CONNECTIONS, static_cast<long>(kConnections));
    curl_multi_setopt(multi_, CURLMOPT_MAXCONNECTS, static_cast<long>(4 * kConnections));
    for (CURL*& easy : easies_) {
      easy = curl_easy_init();
      curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &DiscardBody);
    }
  }
  ~RawCurlMulti() {
    for (CURL* easy : easies_) curl_easy_cleanup(easy);
    curl_multi_cleanup(multi_);
  }

  // count transfers with at most as many at a time as there are easy handles.
  void Run(int count) {
    int started = 0;
    int finished = 0;
    for (CURL* easy : easies_) {
      if (started == count) break;
      curl_multi_add_handle(multi_, easy);
      ++started;
    }
    while (finished < count) {
      int running = 0;
      curl_multi_perform(multi_, &running);
      int queued = 0;
      while (CURLMsg* message = curl_multi_info_read(multi_, &queued)) {
        if (message->msg != CURLMSG_DONE) continue;
        CURL* easy = message->easy_handle;
        curl_multi_remove_handle(multi_, easy);
        ++finished;
        if (started < count) {
          curl_multi_add_handle(multi_, easy);
          ++started;
        }
      }
      if (finished < count) curl_multi_poll(multi_, nullptr, 0, 100, nullptr);
    }
  }

 private:
  CURLM* multi_;
  std::vector<CURL*> easies_;
};

void BM_RawCurlMulti(benchmark::State& state) {
  const int inFlight = static_cast<int>(state.range(0));
  static std::map<int, std::unique_ptr<RawCurlMulti>> raws;
  std::unique_ptr<RawCurlMulti>& raw = raws[inFlight];
  if (!raw) raw = std::make_unique<RawCurlMulti>(Server().Url(), inFlight);
  raw->Run(std::max(inFlight, kConnections));
  for (auto _ : state) raw->Run(kRequestsPerIteration);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRequestsPerIteration);
}

// The host's frame at 60 Hz with 64 in flight: netlib_handle_response (through Update) once per frame,
// then a sleep to the next 16.7 ms tick. Every finish of the frame reaches its callback, which starts
// the next request. Completions per second go to g_frameRates.
std::vector<double> g_frameRates;

void BM_GeneralHttpRequestAt60Hz(benchmark::State& state) {
  NetLib::NetLibManagerCore& manager = Manager();
  const std::string url = Server().Url();
  constexpr int kFrames = 60;
  constexpr auto kFrame = std::chrono::microseconds(16667);
  static std::uint64_t id = 2000000;
  for (auto _ : state) {
    int finished = 0;
    int failed = 0;
    std::function<void()> start = [&] {
      NetLib::GeneralHttpRequest* request = manager.CreateGeneralHttpRequest(++id, url, "GET", 10000, 0);
      request->SetCallback([&, request] {
        ++finished;
        if (request->Rcode != NetLib::ResultCode::Succeeded) ++failed;
        start();
      });
      request->Send();
    };
    int inFlight = kInFlight;
    for (int i = 0; i < inFlight; ++i) start();
    const auto begin = std::chrono::steady_clock::now();
    auto tick = begin;
    for (int frame = 0; frame < kFrames; ++frame) {
      tick += kFrame;
      std::this_thread::sleep_until(tick);
      manager.Update(1.0f / 60.0f);
    }
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    const int counted = finished;
    // Let the requests still under way end without starting more.
    start = [] {};
    while (finished < counted + inFlight) WaitAndUpdate(manager);
    if (failed > 0) state.SkipWithError("requests failed");
    g_frameRates.push_back(counted / seconds);
    state.counters["completions_per_s"] = counted / seconds;
  }
}

void BM_GeneralUdpRequestRoundTrips(benchmark::State& state) {
  NetLib::NetLibManagerCore& manager = Manager();
  const std::string url = "udp://127.0.0.1:" + std::to_string(Echo().port());
  std::uint64_t id = 1000000;
  for (auto _ : state) {
    for (int i = 0; i < kRoundTripsPerIteration; ++i) {
      NetLib::GeneralUdpRequest* request = manager.CreateGeneralUdpRequest(++id, url, 2000, 0);
      BufferBlockWriter writer;
      writer.Init(&request->ReqDatagram);
      writer.writeMessageId(request->MessageId);
      bool done = false;
      request->SetCallback([&] { done = true; });
      request->Send();
      while (!done) WaitAndUpdate(manager);
    }
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRoundTripsPerIteration);
}

void BM_RawUdpRoundTrips(benchmark::State& state) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in peer{};
  peer.sin_family = AF_INET;
  peer.sin_port = htons(static_cast<std::uint16_t>(Echo().port()));
  peer.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ::connect(fd, reinterpret_cast<sockaddr*>(&peer), sizeof(peer));
  std::uint64_t id = 0;
  char answer[64];
  for (auto _ : state) {
    for (int i = 0; i < kRoundTripsPerIteration; ++i) {
      ++id;
      ::send(fd, &id, sizeof(id), 0);
      std::uint64_t got = 0;
      do {
        pollfd wait{fd, POLLIN, 0};
        ::poll(&wait, 1, 2000);
        if (::recv(fd, answer, sizeof(answer), 0) >= 8) std::memcpy(&got, answer, 8);
      } while (got != id);
    }
  }
  ::close(fd);
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kRoundTripsPerIteration);
}

struct PushNode {
  PushNode* Next = nullptr;
};

constexpr int kProducers = 4;
constexpr int kPushesPerProducer = 100000;

void BM_FlushQueue4Producers(benchmark::State& state) {
  std::vector<PushNode> nodes(kProducers * kPushesPerProducer);
  for (auto _ : state) {
    Quessa::List::FlushQueue<PushNode> queue;
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPushesPerProducer; ++i) queue.ChainQueue(&nodes[p * kPushesPerProducer + i]);
        running.fetch_sub(1);
      });
    }
    std::size_t taken = 0;
    while (true) {
      const bool done = running.load() == 0;
      for (PushNode* node = queue.Flush(); node != nullptr; node = node->Next) ++taken;
      if (done) break;
    }
    for (std::thread& producer : producers) producer.join();
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kProducers * kPushesPerProducer);
}

void BM_MutexQueue4Producers(benchmark::State& state) {
  std::vector<PushNode> nodes(kProducers * kPushesPerProducer);
  for (auto _ : state) {
    std::mutex mutex;
    std::deque<PushNode*> queue;
    std::atomic<int> running{kProducers};
    std::vector<std::thread> producers;
    for (int p = 0; p < kProducers; ++p) {
      producers.emplace_back([&, p] {
        for (int i = 0; i < kPushesPerProducer; ++i) {
          std::lock_guard lock(mutex);
          queue.push_back(&nodes[p * kPushesPerProducer + i]);
        }
        running.fetch_sub(1);
      });
    }
    std::size_t taken = 0;
    std::deque<PushNode*> drained;
    while (true) {
      const bool done = running.load() == 0;
      {
        std::lock_guard lock(mutex);
        drained.swap(queue);
      }
      taken += drained.size();
      drained.clear();
      if (done) break;
    }
    for (std::thread& producer : producers) producer.join();
    benchmark::DoNotOptimize(taken);
  }
  state.SetItemsProcessed(static_cast<std::int64_t>(state.iterations()) * kProducers * kPushesPerProducer);
}

void Tune(benchmark::internal::Benchmark* b) { b->Unit(benchmark::kMillisecond)->UseRealTime(); }

void Register() {
  using vorlan::bench::RegisterPairs;
  RegisterPairs("BM_Http", BM_GeneralHttpRequest, BM_RawCurlMulti, {16, 64, 256}, vorlan::bench::kDefaultPairs, Tune);
  RegisterPairs("BM_Udp", BM_GeneralUdpRequestRoundTrips, BM_RawUdpRoundTrips, {}, vorlan::bench::kDefaultPairs, Tune);
  RegisterPairs("BM_Push", BM_FlushQueue4Producers, BM_MutexQueue4Producers, {}, vorlan::bench::kDefaultPairs, Tune);
  benchmark::RegisterBenchmark("BM_GeneralHttpRequestAt60Hz", BM_GeneralHttpRequestAt60Hz)
      ->Iterations(1)
      ->Repetitions(5)
      ->Unit(benchmark::kMillisecond)
      ->UseRealTime();
}

void PrintFrameRates() {
  if (g_frameRates.empty()) return;
  std::vector<double> rates = g_frameRates;
  std::sort(rates.begin(), rates.end());
  std::printf("completions/s with Update once per 60 Hz frame (64 in flight): median %.0f over %zu runs (spread %.0f-%.0f) (target >= 3500)\n",
              rates[rates.size() / 2], rates.size(), rates.front(), rates.back());
}

}  // namespace

int main(int argc, char** argv) {
  engine::Log::SetStderr(false);
  const auto prefs = std::filesystem::temp_directory_path() / "vorlan-net-bench-prefs.json";
  engine::PlayerPrefs::Open(prefs);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  benchmark::Initialize(&argc, argv);
  Register();
  vorlan::bench::PairReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\n");
  for (const char* inFlight : {"16", "64", "256"}) {
    const std::string what = std::string("GETs/s GeneralHttpRequest / raw curl multi (") + inFlight +
                             " in flight, " + std::to_string(kConnections) + " connections each)";
    reporter.PrintRatio(what.c_str(), std::string("BM_Http/") + inFlight, ">= 0.9");
  }
  PrintFrameRates();
  reporter.PrintRatio("UDP round trips/s GeneralUdpRequest / raw sockets", "BM_Udp", ">= 0.7");
  reporter.PrintRatio("pushes/s FlushQueue / mutex queue (4 producers)", "BM_Push", "> 1");
  benchmark::Shutdown();
  std::error_code ignored;
  std::filesystem::remove(prefs, ignored);
  return 0;
}
