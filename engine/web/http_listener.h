#pragma once
// An embedded HTTP listener whose requests are answered on the main thread.
//
// The listener accepts connections on a thread of its own and serves them on a pool of at most
// `workers` threads. A worker refuses what must never reach the game (below), then hands the
// request over through a locked queue and waits for the main thread's answer, at most
// `answerTimeout`; a request still unanswered then gets 504. One atomic state per request decides
// which of the two answers: the main thread's Answer() and the worker's time-out each claim it,
// and only the first claim counts.
//
// Refused by the worker, before the main thread sees the request:
//   - an "Origin" that is not on the allowed list: 403;
//   - a "Host" other than this listener (loopback names or the bound address, with our port):
//     421, so a page on a rebound DNS name cannot reach it;
//   - a ".." segment in the decoded path (the library decodes "%2e%2e" to ".."): 400
//     "path traversal refused";
//   - a body over `maxBodyBytes`: 413 naming the limit, counted as it arrives (chunked bodies
//     carry no length for the library to check).
// OPTIONS is answered at once with 204 and the cross-origin headers. Every response carries the
// cross-origin headers, "Vary: Origin", "X-Content-Type-Options: nosniff" and, unless the
// answer sets its own, "Content-Type: text/plain; charset=utf-8".
//
// Destruction (or Stop) answers every queued request 503, stops accepting and joins the threads.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <deque>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <utility>
#include <vector>

#include "engine/web/listener_checks.h"

namespace engine::web {

class HttpServer;

struct ListenerSettings {
  std::string bind = "127.0.0.1";
  int port = 0;  // 0: a free port, see HttpListener::port()
  std::size_t workers = 20;
  std::size_t maxBodyBytes = 1024 * 1024;
  std::vector<std::string> allowedOrigins;
  std::chrono::milliseconds answerTimeout{30000};
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct ListenerRequest {
  std::string method;
  std::string path;   // decoded, without the query
  std::string query;  // as sent, without the "?"
  HeaderList headers;
  std::string body;
};

struct ListenerResponse {
  int status = 200;
  HeaderList headers;
  std::string body;
};

// One request between a worker and the main thread.
class PendingRequest {
 public:
  explicit PendingRequest(ListenerRequest request) : request_(std::move(request)) {}

  const ListenerRequest& request() const { return request_; }
  // Main thread: hands the answer to the waiting worker. False when the worker already gave up
  // (time-out or shutdown); the answer is dropped then.
  bool Answer(ListenerResponse response);
  // False once answered or given up.
  bool Open() const { return state_.load(std::memory_order_acquire) == State::Waiting; }

 private:
  friend class HttpListener;
  enum class State { Waiting, Claimed, Answered, GaveUp };
  // Worker: waits until answered or until `timeout`; on time-out claims the request and gives
  // the answer `onTimeout`. Returns the answer that counts.
  ListenerResponse Wait(std::chrono::milliseconds timeout, ListenerResponse onTimeout);
  // Answers only while nobody has claimed the request.
  bool Claim(State to);

  ListenerRequest request_;
  std::atomic<State> state_{State::Waiting};
  std::mutex mutex_;
  std::condition_variable answered_;
  ListenerResponse response_;
};

class HttpListener {
 public:
  explicit HttpListener(ListenerSettings settings);
  ~HttpListener();
  HttpListener(const HttpListener&) = delete;
  HttpListener& operator=(const HttpListener&) = delete;

  // Binds and starts accepting. False, with the reason in *error, when the address cannot be
  // bound (a port in use fails; it is never shared).
  bool Start(std::string* error);
  // The bound port (the chosen one for port 0); 0 before a successful Start.
  int port() const { return port_; }
  const ListenerSettings& settings() const { return settings_; }

  // Main thread: the oldest request that still waits for an answer, or null.
  std::shared_ptr<PendingRequest> Next();
  std::size_t QueuedCount() const;

  // Answers the queued requests 503, stops accepting and joins. Idempotent.
  void Stop();

 private:
  void Serve(ListenerRequest request, ListenerResponse& out);
  bool Enqueue(const std::shared_ptr<PendingRequest>& pending);

  ListenerSettings settings_;
  std::unique_ptr<HttpServer> server_;
  std::thread acceptThread_;
  int port_ = 0;
  mutable std::mutex queueMutex_;
  std::deque<std::shared_ptr<PendingRequest>> queue_;
  bool closed_ = false;
};

}  // namespace engine::web
