#pragma once
// Events from outside the game for the desktop sandbox: a thread of its own polls the
// development server's GET <sandbox.events_url>?after=N every sandbox.events_poll_ms and hands
// each new event, in order, to its handler (a purchase completed in the store, an unread count
// of the support desk). The first answer only tells where the server's list ends, so a host
// receives what is triggered after it started listening.
//
// Requests go straight to the configured URL (proxy variables are ignored) with a 2 s limit;
// Stop() aborts one in flight. A failed poll is logged once until a poll succeeds again.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace Tarrow::Sandbox {

class EventPoller {
 public:
  struct Handlers {
    std::function<void(const std::string& productId)> purchase;
    std::function<void(std::int32_t count)> unread;
  };
  EventPoller(std::string url, double intervalSeconds, Handlers handlers);
  ~EventPoller();
  EventPoller(const EventPoller&) = delete;
  EventPoller& operator=(const EventPoller&) = delete;

  // Joins the thread. Idempotent.
  void Stop();
  // Polls answered so far (for waiting in tests).
  std::uint64_t answeredPolls() const { return answered_.load(); }

 private:
  void Run();
  // Applies one answer's body; false (and *error) when it is not a valid answer.
  bool Apply(const std::string& body, std::string* error);
  bool Fetch(std::string* body, std::string* error);
  std::string url_;
  double interval_;
  Handlers handlers_;
  std::optional<std::int64_t> cursor_;  // the last event number seen; poll thread only
  std::int64_t lastNext_ = 0;           // "next" of the last answer: a smaller one is a new server
  std::atomic<std::uint64_t> answered_{0};
  std::mutex mutex_;
  std::condition_variable wake_;
  std::atomic<bool> stopping_{false};
  std::thread thread_;  // last: starts once the rest is set
};

}  // namespace Tarrow::Sandbox
