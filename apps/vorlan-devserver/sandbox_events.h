#pragma once
// The sandbox part of the development server: events from outside the game (a purchase
// completed in the store, unread support-desk messages) that tests trigger and running hosts
// fetch. A host's sandbox polls GET /sandbox/events (its URL is the host's sandbox.events_url)
// and replays each event through its own store or support desk.
//
// Every event gets the next sequence number (numbers are never reused, not even after a reset).
// A poll names the last number it has seen; the first poll of a host names none and learns
// where the list ends, so a host only receives events triggered after it started listening.
//
// Routes:
//   GET  /sandbox/events?after=N   200 {"next":M,"events":[{"seq":S,"kind":K,...}, ...]}: the
//                                  events numbered above N (none without `after`); M is the
//                                  number the next event will get. K is "purchase" (with
//                                  "product") or "unread" (with "count").
// Control routes (tests):
//   POST /_control/sandbox/purchase?product=P   a purchase of P completed outside the game
//   POST /_control/sandbox/unread?count=N       the support desk has N unread messages (N >= 0)
//                                               both answer 200 {"seq":S}; 400 when malformed
//   GET  /_control/sandbox/polls                how many polls were answered, {"polls":N}
//   POST /_control/sandbox/reset                forgets the events
// The list keeps the newest net.devserver.sandbox_events_max events (1000 by default).
#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace httplib {
class Server;
}

namespace vorlan::devserver {

class SandboxEvents {
 public:
  struct Event {
    std::int64_t seq = 0;
    std::string kind;     // "purchase" or "unread"
    std::string product;  // purchase
    std::int64_t count = 0;  // unread
  };

  explicit SandboxEvents(std::size_t maxEvents = 1000) : maxEvents_(maxEvents < 1 ? 1 : maxEvents) {}

  std::int64_t AddPurchase(std::string product);
  std::int64_t AddUnread(std::int64_t count);
  // The answer of a poll: events numbered above `after` (none when absent), as JSON.
  std::string PollJson(std::optional<std::int64_t> after);
  std::int64_t polls() const;
  void Reset();

 private:
  std::int64_t Add(Event event);
  mutable std::mutex mutex_;
  std::deque<Event> events_;
  std::int64_t next_ = 1;
  std::int64_t polls_ = 0;
  std::size_t maxEvents_;
};

void MountSandboxEvents(httplib::Server& server, std::shared_ptr<SandboxEvents> events);

}  // namespace vorlan::devserver
