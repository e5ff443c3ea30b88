#pragma once
// The CDN part of the development server: a directory tree served over HTTP with byte ranges,
// gzip for ".json" when the client asks, a request log, and fault flags for tests.
//
// Fault flags are set per path ("/a/b.bundle", or a prefix ending in "*"):
//   fail N      the first N requests answer 503
//   delay MS    every request waits MS milliseconds first
//   cut N       the next N responses stop after half the body (N < 0: every response)
//   corrupt N   the next N responses have the middle byte flipped (N < 0: every response)
//   throttle B  every response body is sent at B bytes per second at most
// A default throttle for every path (the --throttle flag) applies where a path sets none.
// Control routes (for tests):
//   POST /_control/fault?path=P&fail=N&delay_ms=MS&cut=N&corrupt=N&throttle=B   sets flags of P
//   POST /_control/reset                                             clears flags and the log
//   GET  /_control/requests                                          the request log as JSON
#include <cstdint>
#include <deque>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace httplib {
class Server;
}

namespace vorlan::devserver {

struct FaultFlags {
  int failFirst = 0;
  int delayMs = 0;
  int cut = 0;
  int corrupt = 0;
  int throttle = 0;  // bytes per second per response; 0: unthrottled
};

struct LoggedRequest {
  std::string method;
  std::string path;
  std::map<std::string, std::string> headers;
};

class CdnState {
 public:
  explicit CdnState(std::filesystem::path root) : root_(std::move(root)) {}
  const std::filesystem::path& root() const { return root_; }

  void SetFaults(const std::string& path, const FaultFlags& flags);
  // Parses "PATH:N" (the last colon separates the number); false when malformed.
  bool SetFaultFromFlag(const std::string& spec, int FaultFlags::*field);
  // Bytes per second for every response body whose path sets no throttle (0: none).
  void SetDefaultThrottle(int bytesPerSecond);
  void Reset();
  // Takes one request's share of the flags of the first matching path.
  FaultFlags Consume(const std::string& path);
  // Keeps the newest `maxEntries` requests (at least one).
  void SetLogLimit(std::size_t maxEntries);
  void Log(LoggedRequest request);
  std::string RequestLogJson() const;

 private:
  std::filesystem::path root_;
  mutable std::mutex mutex_;
  std::map<std::string, FaultFlags> faults_;
  int defaultThrottle_ = 0;
  std::deque<LoggedRequest> log_;
  std::size_t logLimit_ = 1000;
};

// Mounts the control routes and the file tree (the tree last: it matches every path).
void MountCdn(httplib::Server& server, std::shared_ptr<CdnState> state);

}  // namespace vorlan::devserver
