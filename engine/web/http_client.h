#pragma once
// HTTP client over libcurl's multi interface, driven by one worker thread of its own.
//
// Send() may be called from any thread and returns at once. Body bytes are received on the
// worker thread (a body sink sees them there, as they arrive); the completion callback runs
// on the main thread through engine::MainThreadQueue, so the frame loop delivers it. TLS
// certificates are validated by the platform's standard rules (chain to a trusted root, host
// name match); a failed validation is a failed request like any other network error. Nothing
// is resumed: a cut body fails its request.
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace engine::web {

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct HttpRequest {
  std::string url;
  std::string method = "GET";
  HeaderList headers;
  std::string body;
  long connectTimeoutMs = 10000;
  long timeoutMs = 120000;
  std::string caFile;  // extra trusted roots (PEM), for private test servers; empty = system roots

  // Sets (replaces, case-insensitively) a header. An "Accept-Encoding" header makes libcurl
  // ask for that encoding and decode the body.
  void SetHeader(std::string_view name, std::string_view value);
  std::optional<std::string> GetHeader(std::string_view name) const;
};

struct HttpResponse {
  bool completed = false;  // a whole response was received (any status)
  long status = 0;
  std::string error;  // transport error text when not completed
  std::string body;   // empty when a body sink took the bytes
  HeaderList headers;
  std::uint64_t bytesReceived = 0;
  bool cancelled = false;

  bool succeeded() const { return completed && status >= 200 && status < 300; }
  std::optional<std::string> GetHeader(std::string_view name) const;
};

// Progress of one transfer; readable from any thread.
class HttpTransfer {
 public:
  std::uint64_t downloadedBytes() const { return downloaded_.load(std::memory_order_relaxed); }
  // The announced body size, 0 while unknown.
  std::uint64_t totalBytes() const { return total_.load(std::memory_order_relaxed); }
  bool done() const { return done_.load(std::memory_order_acquire); }
  // Asks the worker to stop the transfer; its completion reports cancelled.
  void Cancel() { cancel_.store(true, std::memory_order_relaxed); }

 private:
  friend class HttpClient;
  friend struct TransferState;
  std::atomic<std::uint64_t> downloaded_{0};
  std::atomic<std::uint64_t> total_{0};
  std::atomic<bool> done_{false};
  std::atomic<bool> cancel_{false};
};

class HttpClient {
 public:
  // Worker thread: receives each chunk of a 2xx body as it arrives; returning false aborts the
  // transfer (it then fails). When set, the response body stays empty, except for the first
  // bytes of a non-2xx answer, which never reach the sink.
  using BodySink = std::function<bool(std::string_view chunk)>;
  // Main thread (delivered through MainThreadQueue).
  using Completion = std::function<void(HttpResponse& response)>;

  HttpClient();
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The process-wide client.
  static HttpClient& Shared();

  std::shared_ptr<HttpTransfer> Send(HttpRequest request, Completion done, BodySink sink = {});
  // Stops the worker; transfers in flight complete as cancelled. Idempotent.
  void Shutdown();
  std::size_t inFlight() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace engine::web
