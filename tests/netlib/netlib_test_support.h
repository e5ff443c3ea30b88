// Shared pieces of the netlib tests: a loopback HTTP server, a loopback UDP peer, a recorder of one
// request's callbacks, and the pump that drives netlib_handle_response until a condition holds.
#pragma once

#include <arpa/inet.h>
#include <httplib.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "fixtures/loopback.h"
#include "netlib/include/netlib.h"

namespace netlib_test {

using namespace std::chrono_literals;

// Calls netlib_handle_response until done() holds or the time is up; true when done() held.
inline bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (true) {
    netlib_handle_response();
    if (done()) return true;
    if (std::chrono::steady_clock::now() > until) return false;
    netlib_wait_for_response(1);
  }
}

// Waits until done() holds or the time is up, without delivering anything; true when done() held.
inline bool PollUntil(const std::function<bool()>& done, std::chrono::milliseconds limit = 5000ms) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > until) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

// cpp-httplib listens with a backlog of 5: a burst of new connections overflows it, and every dropped
// SYN costs its client a one-second retransmission.
class WideBacklogServer : public httplib::Server {
 public:
  bool WidenListenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }
};

// A cpp-httplib server on 127.0.0.1 and a port the system picks, with enough workers for the
// concurrency tests and a listen backlog for a burst of connections. Handlers are added before Start.
class LoopbackHttpServer {
 public:
  LoopbackHttpServer() {
    server_.new_task_queue = [] { return new httplib::ThreadPool(72); };
  }
  ~LoopbackHttpServer() { Stop(); }

  httplib::Server& server() { return server_; }

  void Start() {
    port_ = server_.bind_to_any_port("127.0.0.1");
    server_.WidenListenBacklog();
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    // stop() before the listening loop has begun does nothing, and the join would then wait for
    // ever: a test that ends at once (nothing to send) stops the server before it runs.
    const auto limit = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (!server_.is_running() && std::chrono::steady_clock::now() < limit) std::this_thread::yield();
  }
  void Stop() {
    if (!thread_.joinable()) return;
    server_.stop();
    thread_.join();
  }
  int port() const { return port_; }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }

 private:
  WideBacklogServer server_;
  std::thread thread_;
  int port_ = 0;
};

using vorlan::testing::RefusingPort;

// A TCP server on 127.0.0.1 that reads each request's header block, keeps the bytes of the last one and
// answers every connection with the same bytes (by default 200 with no body), then closes it.
class RawTcpServer {
 public:
  explicit RawTcpServer(std::string answer = "HTTP/1.1 200 OK\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
      : answer_(std::move(answer)) {
    fd_ = vorlan::testing::BindLoopbackTcp(&port_);
    listen(fd_, 16);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawTcpServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  std::string Request() {
    std::lock_guard lock(mutex_);
    return request_;
  }

 private:
  void Serve() {
    while (true) {
      int client = accept(fd_, nullptr, nullptr);
      if (client < 0) return;
      std::string text;
      char buffer[4096];
      while (text.find("\r\n\r\n") == std::string::npos) {
        ssize_t got = recv(client, buffer, sizeof(buffer), 0);
        if (got <= 0) break;
        text.append(buffer, got);
      }
      {
        std::lock_guard lock(mutex_);
        request_ = text;
      }
      send(client, answer_.data(), answer_.size(), MSG_NOSIGNAL);
      close(client);
    }
  }

  const std::string answer_;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::string request_;
};

// A TCP server on 127.0.0.1 that accepts one connection and reads everything sent on it until the
// peer closes.
class SinkServer {
 public:
  SinkServer() {
    fd_ = vorlan::testing::BindLoopbackTcp(&port_);
    listen(fd_, 1);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SinkServer() {
    shutdown(fd_, SHUT_RDWR);
    thread_.join();
    close(fd_);
  }
  std::string base() const { return "http://127.0.0.1:" + std::to_string(port_); }
  size_t received() const { return received_.load(); }
  bool closed() const { return closed_.load(); }

 private:
  void Serve() {
    int client = accept(fd_, nullptr, nullptr);
    if (client < 0) return;
    timeval timeout{0, 100 * 1000};
    setsockopt(client, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
    char buffer[65536];
    auto until = std::chrono::steady_clock::now() + 20s;
    while (std::chrono::steady_clock::now() < until) {
      ssize_t got = recv(client, buffer, sizeof(buffer), 0);
      if (got == 0 || (got < 0 && errno != EAGAIN && errno != EWOULDBLOCK)) break;
      if (got < 0) continue;
      received_.fetch_add(static_cast<size_t>(got));
    }
    closed_.store(true);
    close(client);
  }

  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<size_t> received_{0};
  std::atomic<bool> closed_{false};
};

// Collects the content of every log line, for tests that look for one event.
struct LogLines {
  static void On(void* context, const char* text, int32_t length) {
    auto& self = *static_cast<LogLines*>(context);
    std::lock_guard lock(self.mutex);
    self.lines.emplace_back(text, length);
  }
  int Count(const std::string& event) {
    std::lock_guard lock(mutex);
    int count = 0;
    for (const auto& line : lines) count += line.find("\"event\":\"" + event + "\"") != std::string::npos;
    return count;
  }
  std::mutex mutex;
  std::vector<std::string> lines;
};

inline std::vector<uint8_t> Datagram(uint64_t id, const std::string& text) {
  std::vector<uint8_t> bytes(8);
  for (int i = 0; i < 8; ++i) bytes[i] = static_cast<uint8_t>(id >> (8 * i));
  bytes.insert(bytes.end(), text.begin(), text.end());
  return bytes;
}

// A UDP socket on 127.0.0.1 that the test reads and writes from its own thread of control.
class UdpPeer {
 public:
  UdpPeer() {
    fd_ = socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    bind(fd_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
    socklen_t length = sizeof(address);
    getsockname(fd_, reinterpret_cast<sockaddr*>(&address), &length);
    port_ = ntohs(address.sin_port);
    timeval timeout{0, 100 * 1000};
    setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof(timeout));
  }
  ~UdpPeer() { close(fd_); }

  int port() const { return port_; }
  std::string url() const { return "udp://127.0.0.1:" + std::to_string(port_); }

  // Waits up to limit for one datagram; the sender becomes the peer's "last sender".
  bool Receive(std::vector<uint8_t>& bytes, std::chrono::milliseconds limit = 3000ms) {
    auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
      uint8_t buffer[65536];
      sockaddr_in from{};
      socklen_t length = sizeof(from);
      ssize_t got = recvfrom(fd_, buffer, sizeof(buffer), 0, reinterpret_cast<sockaddr*>(&from), &length);
      if (got >= 0) {
        bytes.assign(buffer, buffer + got);
        last_sender_ = from;
        return true;
      }
    }
    return false;
  }
  void SendTo(const sockaddr_in& to, const std::vector<uint8_t>& bytes) {
    sendto(fd_, bytes.data(), bytes.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
  }
  void Reply(const std::vector<uint8_t>& bytes) { SendTo(last_sender_, bytes); }
  const sockaddr_in& last_sender() const { return last_sender_; }

 private:
  int fd_ = -1;
  int port_ = 0;
  sockaddr_in last_sender_{};
};

// Records the callbacks of one request in order, as text:
//   "begin", "reset", "start <status> <reason>", "header <line>", "body <bytes>", "finish_response",
//   "capture <bytes>", "finish <result>".
class Recorder {
 public:
  std::vector<std::string> Events() const {
    std::lock_guard lock(mutex_);
    return events_;
  }
  std::string Body() const {
    std::lock_guard lock(mutex_);
    return body_;
  }
  bool Has(const std::string& event) const {
    std::lock_guard lock(mutex_);
    for (const auto& e : events_) {
      if (e == event) return true;
    }
    return false;
  }
  int finishes() const { return finishes_.load(); }
  int32_t result() const { return result_.load(); }

  // Connects every callback of an HTTP handle to this recorder.
  void Attach(netlib_http_request_handle handle) {
    handle_ = handle;
    netlib_set_http_request_begin_callback(handle, this, &Recorder::OnBegin);
    netlib_set_http_request_reset_callback(handle, this, &Recorder::OnReset);
    netlib_set_http_request_finish_callback(handle, this, &Recorder::OnFinish);
    netlib_set_http_request_start_response_callback(handle, this, &Recorder::OnStart);
    netlib_set_http_request_capture_header_callback(handle, this, &Recorder::OnHeader);
    netlib_set_http_request_download_body_callback(handle, this, &Recorder::OnBody);
    netlib_set_http_request_finish_response_callback(handle, this, &Recorder::OnFinishResponse);
  }
  void AttachUdp(netlib_udp_request_handle handle) {
    netlib_set_udp_request_begin_callback(handle, this, &Recorder::OnUdpBegin);
    netlib_set_udp_request_reset_callback(handle, this, &Recorder::OnReset);
    netlib_set_udp_request_finish_callback(handle, this, &Recorder::OnFinish);
    netlib_set_udp_request_capture_datagram_callback(handle, this, &Recorder::OnCapture);
  }
  // Range text that begin hands to the library, given the body bytes received so far ("" for none).
  std::function<std::string(size_t received)> range_at_begin;

 private:
  void Add(std::string event) {
    std::lock_guard lock(mutex_);
    events_.push_back(std::move(event));
  }
  static Recorder& Self(void* context) { return *static_cast<Recorder*>(context); }
  static void OnBegin(void* context) {
    Recorder& self = Self(context);
    self.Add("begin");
    if (self.range_at_begin) {
      std::string range = self.range_at_begin(self.Body().size());
      if (!range.empty()) netlib_set_http_request_range_header(self.handle_, range.c_str());
    }
  }
  static void OnUdpBegin(void* context) { Self(context).Add("begin"); }
  static void OnReset(void* context) { Self(context).Add("reset"); }
  static void OnFinish(void* context, int32_t result) {
    Recorder& self = Self(context);
    self.Add("finish " + std::to_string(result));
    self.result_.store(result);
    self.finishes_.fetch_add(1);
  }
  static void OnStart(void* context, int32_t status, const char* reason, int32_t length) {
    Self(context).Add("start " + std::to_string(status) + " " + std::string(reason, length));
  }
  static void OnHeader(void* context, const char* line, int32_t length) {
    Self(context).Add("header " + std::string(line, length));
  }
  static void OnBody(void* context, const uint8_t* data, int32_t bytes) {
    Recorder& self = Self(context);
    std::lock_guard lock(self.mutex_);
    self.body_.append(reinterpret_cast<const char*>(data), bytes);
    if (self.events_.empty() || self.events_.back() != "body") self.events_.push_back("body");
  }
  static void OnCapture(void* context, const uint8_t* data, int32_t bytes) {
    Recorder& self = Self(context);
    std::lock_guard lock(self.mutex_);
    self.body_.assign(reinterpret_cast<const char*>(data), bytes);
    self.events_.push_back("capture " + std::to_string(bytes));
  }
  static void OnFinishResponse(void* context) { Self(context).Add("finish_response"); }

  netlib_http_request_handle handle_ = nullptr;
  mutable std::mutex mutex_;
  std::vector<std::string> events_;
  std::string body_;
  std::atomic<int> finishes_{0};
  std::atomic<int32_t> result_{-1};
};

// The events of a recorder without the header lines (their number depends on the server).
inline std::vector<std::string> WithoutHeaders(const std::vector<std::string>& events) {
  std::vector<std::string> kept;
  for (const auto& e : events) {
    if (e.rfind("header ", 0) != 0) kept.push_back(e);
  }
  return kept;
}

// An HTTP handle with a recorder, released at the end of the scope.
struct RecordedHttp {
  RecordedHttp(const std::string& url, uint32_t timeout_ms = 5000, uint32_t retries = 0) {
    handle = netlib_create_http_request();
    netlib_set_http_request_url(handle, url.c_str());
    netlib_set_http_request_method(handle, "GET");
    netlib_set_http_request_timeout(handle, timeout_ms);
    netlib_set_http_request_max_retry_count(handle, retries);
    recorder.Attach(handle);
  }
  ~RecordedHttp() { netlib_release_http_request(handle); }
  RecordedHttp(const RecordedHttp&) = delete;
  RecordedHttp& operator=(const RecordedHttp&) = delete;

  bool PerformAndWait(std::chrono::milliseconds limit = 5000ms) {
    if (!netlib_perform_http_request(handle)) return false;
    return PumpUntil([&] { return recorder.finishes() > 0; }, limit);
  }

  netlib_http_request_handle handle;
  Recorder recorder;
};

}  // namespace netlib_test
