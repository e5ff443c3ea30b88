/*
 * Holds a bounded, numbered list of test events and serves it to polling hosts as JSON. Control
 * routes add events through AddPurchase or AddUnread, which both go through Add for the number and
 * the trimming; a poll reads the list without removing anything, so several hosts can follow it
 * independently. One mutex covers the list, the next number and the poll count, as handlers run on
 * several threads.
 */
#include "apps/vorlan-devserver/sandbox_events.h"

#include <httplib.h>
#include <rapidjson/stringbuffer.h>
#include <rapidjson/writer.h>

#include <charconv>

namespace vorlan::devserver {
namespace {

// Accepts the whole text or nothing: "12" gives 12, while "12x", " 12", "+12", an empty text and a
// number beyond 64 bits give nullopt.
std::optional<std::int64_t> Integer(const std::string& text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

void Answer(httplib::Response& res, int status, const std::string& json) {
  res.status = status;
  res.set_content(json, "application/json");
}

std::string SeqJson(std::int64_t seq) { return "{\"seq\":" + std::to_string(seq) + "}"; }

}  // namespace

// Numbering and appending happen under one lock, so list order is number order. With a limit of 2,
// adding a third event drops number 1 and keeps 2 and 3.
std::int64_t SandboxEvents::Add(Event event) {
  std::lock_guard lock(mutex_);
  event.seq = next_++;
  events_.push_back(std::move(event));
  while (events_.size() > maxEvents_) events_.pop_front();
  // The new event is still at the back, because the limit is at least 1 and trimming takes from
  // the front.
  return events_.back().seq;
}

std::int64_t SandboxEvents::AddPurchase(std::string product) {
  Event e;
  e.kind = "purchase";
  e.product = std::move(product);
  return Add(std::move(e));
}

std::int64_t SandboxEvents::AddUnread(std::int64_t count) {
  Event e;
  e.kind = "unread";
  e.count = count;
  return Add(std::move(e));
}

std::string SandboxEvents::PollJson(std::optional<std::int64_t> after) {
  rapidjson::StringBuffer buffer;
  rapidjson::Writer<rapidjson::StringBuffer> w(buffer);
  std::lock_guard lock(mutex_);
  // Counts polls without `after` too; one rejected with 400 never gets here.
  ++polls_;
  w.StartObject();
  w.Key("next");
  // Written under the same lock as the events, so the two agree: with events 1 to 3 stored,
  // after=1 yields 2 and 3, and next is 4.
  w.Int64(next_);
  w.Key("events");
  w.StartArray();
  for (const Event& e : events_) {
    if (!after || e.seq <= *after) continue;
    w.StartObject();
    w.Key("seq");
    w.Int64(e.seq);
    w.Key("kind");
    w.String(e.kind.c_str(), static_cast<rapidjson::SizeType>(e.kind.size()));
    if (e.kind == "purchase") {
      w.Key("product");
      w.String(e.product.c_str(), static_cast<rapidjson::SizeType>(e.product.size()));
    } else {
      w.Key("count");
      w.Int64(e.count);
    }
    w.EndObject();
  }
  w.EndArray();
  w.EndObject();
  return buffer.GetString();
}

std::int64_t SandboxEvents::polls() const {
  std::lock_guard lock(mutex_);
  return polls_;
}

// Leaves next_ and polls_ alone: a host that has seen number 5 still receives the next event,
// which gets a higher number.
void SandboxEvents::Reset() {
  std::lock_guard lock(mutex_);
  events_.clear();
}

void MountSandboxEvents(httplib::Server& server, std::shared_ptr<SandboxEvents> events) {
  server.Get("/sandbox/events", [events](const httplib::Request& req, httplib::Response& res) {
    std::optional<std::int64_t> after;
    // Presence is tested first because an absent and a malformed number both end as nullopt, yet
    // the first is a valid poll and the second a 400.
    if (req.has_param("after")) {
      after = Integer(req.get_param_value("after"));
      if (!after) return Answer(res, 400, "{\"error\":\"after must be an integer\"}");
    }
    Answer(res, 200, events->PollJson(after));
  });
  server.Post("/_control/sandbox/purchase", [events](const httplib::Request& req, httplib::Response& res) {
    const std::string product = req.get_param_value("product");
    // httplib returns an empty string for a missing parameter, so this covers both a missing and
    // an empty product.
    if (product.empty()) return Answer(res, 400, "{\"error\":\"product is required\"}");
    Answer(res, 200, SeqJson(events->AddPurchase(product)));
  });
  server.Post("/_control/sandbox/unread", [events](const httplib::Request& req, httplib::Response& res) {
    const std::optional<std::int64_t> count = Integer(req.get_param_value("count"));
    // The upper bound keeps the count within 32 bits: 2147483647 passes and 2147483648 answers
    // 400.
    if (!count || *count < 0 || *count > INT32_MAX)
      return Answer(res, 400, "{\"error\":\"count must be an integer from 0\"}");
    Answer(res, 200, SeqJson(events->AddUnread(*count)));
  });
  server.Get("/_control/sandbox/polls", [events](const httplib::Request&, httplib::Response& res) {
    Answer(res, 200, "{\"polls\":" + std::to_string(events->polls()) + "}");
  });
  server.Post("/_control/sandbox/reset", [events](const httplib::Request&, httplib::Response& res) {
    events->Reset();
    Answer(res, 200, "{}");
  });
}

}  // namespace vorlan::devserver
