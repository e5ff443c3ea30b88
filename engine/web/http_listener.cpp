/*
 * Turns each HTTP request into a PendingRequest that a worker thread queues and then blocks on
 * until another thread answers it. The pre-routing handler judges a request by its headers and
 * path before a route handler runs. The route handlers copy what is left into a ListenerRequest
 * and pass it to Serve, which enqueues it and waits. On the other side Next pops requests and
 * Answer wakes the worker. queueMutex_ guards queue_ and closed_, while each PendingRequest has
 * its own mutex and atomic state. Stop must release the waiting workers before it joins the accept
 * thread.
 */
#include "engine/web/http_listener.h"

#include <charconv>

#include "engine/web/http_server.h"

namespace engine::web {
namespace {

constexpr const char* kAllowHeaders =
    "Content-Type,X-CAF-Authorization-Token,sessionToken,X-TOKEN,customercoderoute,authorization,conntectionid,Cookie";
constexpr const char* kAllowMethods = "GET, POST, DELETE, PUT, OPTIONS";
constexpr const char* kTextPlain = "text/plain; charset=utf-8";
// Requests served on one kept-alive connection, and how long an idle one stays open: short, so
// a stop never waits long for an idle connection.
constexpr std::size_t kKeepAliveMaxRequests = 100;
constexpr time_t kKeepAliveSeconds = 1;

// Headers the library adds to a request itself; they did not come from the client.
bool IsLibraryHeader(const std::string& name) {
  return name == "REMOTE_ADDR" || name == "REMOTE_PORT" || name == "LOCAL_ADDR" || name == "LOCAL_PORT";
}

void Refuse(httplib::Response& res, int status, std::string body) {
  res.status = status;
  res.body = std::move(body);
  // The rest of a refused request (a body not read) must not be taken for the next request.
  res.set_header("Connection", "close");
}

ListenerRequest ToRequest(const httplib::Request& req) {
  ListenerRequest out;
  out.method = req.method;
  out.path = req.path;
  // Taken from the raw target, since path comes without the query: "/a?x=1" gives "x=1", and a
  // target without "?" leaves query empty.
  if (const auto q = req.target.find('?'); q != std::string::npos) out.query = req.target.substr(q + 1);
  for (const auto& [name, value] : req.headers) {
    if (!IsLibraryHeader(name)) out.headers.emplace_back(name, value);
  }
  return out;
}

std::string TooLargeText(std::size_t limit) {
  return "request body over the limit of " + std::to_string(limit) + " bytes";
}

}  // namespace

// ---- PendingRequest ----

bool PendingRequest::Claim(State to) {
  // A failed exchange overwrites expected, so each call starts from a fresh local. The strong form
  // never fails spuriously, so false means that the other side claimed first.
  State expected = State::Waiting;
  return state_.compare_exchange_strong(expected, to, std::memory_order_acq_rel);
}

bool PendingRequest::Answer(ListenerResponse response) {
  // Claimed marks the gap in which the answer is chosen but response_ is not yet filled. Open() is
  // already false then, and Wait cannot give up any more.
  if (!Claim(State::Claimed)) return false;
  {
    // Storing Answered under the mutex keeps the change from falling between the waiter's check
    // and its sleep, where the notification would be lost.
    std::lock_guard lock(mutex_);
    response_ = std::move(response);
    state_.store(State::Answered, std::memory_order_release);
  }
  answered_.notify_all();
  return true;
}

ListenerResponse PendingRequest::Wait(std::chrono::milliseconds timeout, ListenerResponse onTimeout) {
  std::unique_lock lock(mutex_);
  auto answered = [this] { return state_.load(std::memory_order_acquire) == State::Answered; };
  // Moves response_ out, so Wait can be called only once per request.
  if (answered_.wait_for(lock, timeout, answered)) return std::move(response_);
  // Answered is stored only under the mutex held here, so after a time-out the state is Waiting or
  // Claimed. A failed claim therefore means Claimed, and the wait below needs no time limit:
  // Answer has only to move the response in.
  if (Claim(State::GaveUp)) return onTimeout;
  // The main thread claimed it a moment ago and is handing its answer over.
  answered_.wait(lock, answered);
  return std::move(response_);
}

// ---- HttpListener ----

HttpListener::HttpListener(ListenerSettings settings) : settings_(std::move(settings)) {
  if (settings_.workers == 0) settings_.workers = 1;
}

HttpListener::~HttpListener() { Stop(); }

bool HttpListener::Start(std::string* error) {
  if (server_) {
    if (error) *error = "already started";
    return false;
  }
  // Kept in a local until the bind succeeds, so a failed Start leaves server_ and port_ untouched
  // and can be tried again.
  auto server = std::make_unique<HttpServer>();
  UseElasticWorkers(*server, settings_.workers);
  server->ApplySocketSettings(kKeepAliveMaxRequests);
  server->set_keep_alive_timeout(kKeepAliveSeconds);
  // A backstop only: declared lengths are refused earlier with our own answer.
  server->set_payload_max_length(settings_.maxBodyBytes);

  server->set_pre_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    using R = httplib::Server::HandlerResponse;
    if (req.has_header("Host") && !listener_checks::IsOwnHost(req.get_header_value("Host"), req.local_addr, port_)) {
      Refuse(res, 421, "request for another host refused");
      return R::Handled;
    }
    if (req.has_header("Origin") &&
        !listener_checks::IsAllowedOrigin(req.get_header_value("Origin"), settings_.allowedOrigins)) {
      Refuse(res, 403, "origin not allowed");
      return R::Handled;
    }
    if (listener_checks::HasParentSegment(req.path)) {
      Refuse(res, 400, "path traversal refused");
      return R::Handled;
    }
    // Comes after the host and origin checks, so a preflight from an origin that is not allowed
    // gets 403, not 204.
    if (req.method == "OPTIONS") {
      res.status = 204;
      return R::Handled;
    }
    if (req.has_header("Content-Length")) {
      const std::string text = req.get_header_value("Content-Length");
      std::size_t length = 0;
      const auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), length);
      // A number too large for size_t is over any limit and is refused as well. With the default
      // limit, 1048576 passes and 1048577 gets 413.
      if (ec == std::errc::result_out_of_range || (ec == std::errc() && length > settings_.maxBodyBytes)) {
        Refuse(res, 413, TooLargeText(settings_.maxBodyBytes));
        return R::Handled;
      }
    }
    return R::Unhandled;
  });

  // The headers every response carries, refusals and the library's own answers included.
  server->set_post_routing_handler([this](const httplib::Request& req, httplib::Response& res) {
    // Browsers reject credentials together with "*", so they are allowed only beside an echoed
    // origin. An origin that is not on the list gets no Access-Control-Allow-Origin at all.
    if (!req.has_header("Origin")) {
      res.set_header("Access-Control-Allow-Origin", "*");
    } else if (const std::string origin = req.get_header_value("Origin");
               listener_checks::IsAllowedOrigin(origin, settings_.allowedOrigins)) {
      res.set_header("Access-Control-Allow-Origin", origin);
      res.set_header("Access-Control-Allow-Credentials", "true");
    }
    res.set_header("Access-Control-Allow-Headers", kAllowHeaders);
    res.set_header("Access-Control-Allow-Methods", kAllowMethods);
    res.set_header("Vary", "Origin");
    res.set_header("X-Content-Type-Options", "nosniff");
    // The library has set a bare "text/plain" on any body without a type by now.
    if (!res.has_header("Content-Type") || res.get_header_value("Content-Type") == "text/plain") {
      // The library's set_header adds a second entry instead of replacing the first, hence the
      // erase.
      res.headers.erase("Content-Type");
      res.set_header("Content-Type", kTextPlain);
    }
  });

  auto plain = [this](const httplib::Request& req, httplib::Response& res) {
    ListenerResponse out;
    Serve(ToRequest(req), out);
    res.status = out.status;
    // Since set_header adds, a name that occurs several times in the answer, such as Set-Cookie,
    // keeps all its values.
    for (auto& [name, value] : out.headers) res.set_header(name, value);
    res.body = std::move(out.body);
  };
  auto withBody = [this](const httplib::Request& req, httplib::Response& res, const httplib::ContentReader& reader) {
    ListenerRequest request = ToRequest(req);
    bool over = false;
    const std::size_t limit = settings_.maxBodyBytes;
    const bool complete = reader([&](const char* data, std::size_t length) {
      // Checked before the append, so the stored body never exceeds the limit: with a limit of 10
      // and 8 bytes held, a piece of 3 is refused.
      if (request.body.size() + length > limit) {
        over = true;
        return false;
      }
      request.body.append(data, length);
      return true;
    });
    // Returning false above also makes the reader report failure, so this test must come before
    // the one for complete, or an oversized body would get 400 instead of 413.
    if (over) {
      Refuse(res, 413, TooLargeText(limit));
      return;
    }
    if (!complete) {
      Refuse(res, 400, "request body could not be read");
      return;
    }
    ListenerResponse out;
    Serve(std::move(request), out);
    res.status = out.status;
    for (auto& [name, value] : out.headers) res.set_header(name, value);
    res.body = std::move(out.body);
  };
  // The library routes HEAD through the Get handlers too, so a request can arrive here with method
  // "HEAD".
  server->Get(".*", plain);
  server->Delete(".*", plain);
  server->Post(".*", withBody);
  server->Put(".*", withBody);
  server->Patch(".*", withBody);
  server->Delete(".*", withBody);

  // Both ways of binding are reduced to one result, the port in use or a value not above 0 for
  // failure.
  const int port = settings_.port == 0 ? server->bind_to_any_port(settings_.bind)
                                       : (server->bind_to_port(settings_.bind, settings_.port) ? settings_.port : -1);
  if (port <= 0) {
    if (error) *error = "cannot listen on " + settings_.bind + ":" + std::to_string(settings_.port);
    return false;
  }
  server->WidenListenBacklog();
  // Set before the accept thread starts, because the pre-routing handler reads port_ without a
  // lock.
  port_ = port;
  server_ = std::move(server);
  HttpServer* running = server_.get();
  acceptThread_ = std::thread([running] { running->listen_after_bind(); });
  // Stop() must not reach the server before it runs, or the stop would be missed.
  for (int i = 0; i < 5000 && !running->is_running(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  return true;
}

// Runs on a worker and blocks it until there is an answer. Ownership is shared because either side
// may finish first: after a time-out the worker leaves while the entry can still sit in queue_ or
// be held by the caller of Next.
void HttpListener::Serve(ListenerRequest request, ListenerResponse& out) {
  auto pending = std::make_shared<PendingRequest>(std::move(request));
  if (!Enqueue(pending)) {
    out.status = 503;
    out.body = "shutting down";
    return;
  }
  ListenerResponse timedOut;
  timedOut.status = 504;
  timedOut.body = "no answer within " + std::to_string(settings_.answerTimeout.count()) + " ms";
  out = pending->Wait(settings_.answerTimeout, std::move(timedOut));
}

bool HttpListener::Enqueue(const std::shared_ptr<PendingRequest>& pending) {
  std::lock_guard lock(queueMutex_);
  // Tested under the lock that Stop takes to set it, so a request is either in the queue Stop
  // empties or refused here, never left behind unanswered.
  if (closed_) return false;
  queue_.push_back(pending);
  return true;
}

std::shared_ptr<PendingRequest> HttpListener::Next() {
  std::lock_guard lock(queueMutex_);
  while (!queue_.empty()) {
    std::shared_ptr<PendingRequest> next = std::move(queue_.front());
    queue_.pop_front();
    // Open is only a snapshot. The worker may give up right after this, and then Answer returns
    // false.
    if (next->Open()) return next;  // the rest timed out while queued
  }
  return nullptr;
}

std::size_t HttpListener::QueuedCount() const {
  std::lock_guard lock(queueMutex_);
  // Includes requests that have timed out but were not yet dropped by Next.
  return queue_.size();
}

// Requests still queued are answered first, because their workers would otherwise sit in Wait and
// hold up the join. One already handed out by Next is not in the queue, so its worker delays the
// join until Answer is called or answerTimeout passes. A second call finds nothing queued, no
// server and no thread to join.
void HttpListener::Stop() {
  std::deque<std::shared_ptr<PendingRequest>> queued;
  {
    std::lock_guard lock(queueMutex_);
    closed_ = true;
    queued.swap(queue_);
  }
  for (const auto& pending : queued) pending->Answer(ListenerResponse{503, {}, "shutting down"});
  if (server_) server_->stop();
  if (acceptThread_.joinable()) acceptThread_.join();
  server_.reset();
}
}  // namespace engine::web
