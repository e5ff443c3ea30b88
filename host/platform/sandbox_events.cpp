/*
 * Fetches numbered events over HTTP on a thread of its own and calls the matching handler on that
 * same thread. Run() repeats Fetch(), one blocking GET, and Apply(), which checks the JSON and
 * moves the cursor that the next request carries. stopping_ links the threads: the loop, the
 * progress callback of a running transfer and the wait between polls all read it, so Stop() can
 * cut them short before it joins.
 */
#include "host/platform/sandbox_events.h"

#include <curl/curl.h>
#include <rapidjson/document.h>

#include <chrono>
#include <limits>

#include "engine/core/log.h"

namespace Tarrow::Sandbox {
namespace {

constexpr long kTimeoutMs = 2000;
constexpr std::size_t kMaxBody = 1u << 20;

struct Transfer {
  std::string* body;
  const std::atomic<bool>* stopping;
};

// curl hands over the body in pieces and takes a return value other than the piece's size as a
// write error. With 1,048,000 bytes held, a piece of 1,000 would pass the limit of 1,048,576, so
// nothing is appended.
size_t Collect(char* data, size_t size, size_t count, void* user) {
  auto* t = static_cast<Transfer*>(user);
  if (t->body->size() + size * count > kMaxBody) return 0;  // fails the transfer
  t->body->append(data, size * count);
  return size * count;
}

int Progress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->stopping->load() ? 1 : 0;
}

}  // namespace

// An interval of zero, below zero or NaN fails the comparison and becomes 1 ms, so the loop cannot
// spin without a pause.
EventPoller::EventPoller(std::string url, double intervalSeconds, Handlers handlers)
    : url_(std::move(url)), interval_(intervalSeconds > 0.001 ? intervalSeconds : 0.001),
      handlers_(std::move(handlers)), thread_([this] { Run(); }) {}

EventPoller::~EventPoller() { Stop(); }

void EventPoller::Stop() {
  {
    // Setting the flag under the mutex keeps it from falling between the poll thread's check and
    // its sleep, where the wake-up would be lost. The lock ends before join() because the waiting
    // thread needs the mutex to leave wait_for.
    std::lock_guard lock(mutex_);
    stopping_.store(true);
  }
  wake_.notify_all();
  if (thread_.joinable()) thread_.join();
}

void EventPoller::Run() {
  bool failing = false;
  while (!stopping_.load()) {
    std::string body, error;
    if (Fetch(&body, &error) && Apply(body, &error)) {
      // Counted after Apply() has returned, so whoever sees the new count knows that the handlers
      // for that answer have run.
      ++answered_;
      if (failing) engine::Log::Info("[Sandbox] devserver events reachable again");
      failing = false;
    } else if (!stopping_.load() && !failing) {
      engine::Log::Warning("[Sandbox] cannot poll devserver events at " + url_ + ": " + error);
      failing = true;
    }
    std::unique_lock lock(mutex_);
    wake_.wait_for(lock, std::chrono::duration<double>(interval_), [this] { return stopping_.load(); });
  }
}

bool EventPoller::Fetch(std::string* body, std::string* error) {
  CURL* curl = curl_easy_init();
  if (!curl) {
    *error = "no curl handle";
    return false;
  }
  std::string url = url_;
  // With the cursor at 7, a plain URL gets ?after=7 and one that already has a query gets
  // &after=7. Before the first answer it goes out unchanged.
  if (cursor_) url += (url.find('?') == std::string::npos ? "?after=" : "&after=") + std::to_string(*cursor_);
  Transfer transfer{body, &stopping_};
  curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
  curl_easy_setopt(curl, CURLOPT_PROXY, "");  // never through a proxy from the environment
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, kTimeoutMs);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, &Collect);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, &Progress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  const CURLcode code = curl_easy_perform(curl);
  long status = 0;
  curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(curl);
  if (code != CURLE_OK) {
    *error = curl_easy_strerror(code);
    return false;
  }
  // curl also returns CURLE_OK for an HTTP error page or an unfollowed redirect, so the status
  // needs a check of its own.
  if (status != 200) {
    *error = "status " + std::to_string(status);
    return false;
  }
  return true;
}

bool EventPoller::Apply(const std::string& body, std::string* error) {
  rapidjson::Document doc;
  doc.Parse(body.c_str(), body.size());
  if (doc.HasParseError() || !doc.IsObject() || !doc.HasMember("next") || !doc["next"].IsInt64() ||
      !doc.HasMember("events") || !doc["events"].IsArray()) {
    *error = "not an events answer";
    return false;
  }
  const std::int64_t next = doc["next"].GetInt64();
  // A quiet server repeats the same number, so only a smaller one counts as a restart: after 12,
  // an answer of 3 sets the cursor to 2.
  const bool restarted = cursor_ && next < lastNext_;
  lastNext_ = next;
  if (!cursor_ || restarted) {
    // The first answer, or a server that started again with new numbers: listen from its end.
    engine::Log::Info("[Sandbox] listening for devserver events at " + url_ + " after event " +
                      std::to_string(next - 1));
    cursor_ = next - 1;
    return true;
  }
  for (const auto& e : doc["events"].GetArray()) {
    if (!e.IsObject() || !e.HasMember("seq") || !e["seq"].IsInt64() || !e.HasMember("kind") || !e["kind"].IsString())
      continue;
    const std::int64_t seq = e["seq"].GetInt64();
    if (seq <= *cursor_) continue;
    // Moved before the kind is looked at, so an ignored event is not reported again by the next
    // poll. With the cursor at 5, the numbers 6, 6, 5, 8 let only 6 and 8 through.
    cursor_ = seq;
    const std::string kind = e["kind"].GetString();
    if (kind == "purchase" && e.HasMember("product") && e["product"].IsString()) {
      const std::string product = e["product"].GetString();
      engine::Log::Info("[Sandbox] devserver event " + std::to_string(seq) + ": purchase " + product);
      if (handlers_.purchase) handlers_.purchase(product);
    } else if (kind == "unread" && e.HasMember("count") && e["count"].IsInt64() && e["count"].GetInt64() >= 0 &&
               e["count"].GetInt64() <= std::numeric_limits<std::int32_t>::max()) {
      const auto count = static_cast<std::int32_t>(e["count"].GetInt64());
      engine::Log::Info("[Sandbox] devserver event " + std::to_string(seq) + ": unread " + std::to_string(count));
      if (handlers_.unread) handlers_.unread(count);
    } else {
      engine::Log::Warning("[Sandbox] devserver event " + std::to_string(seq) + " of kind " + kind + " ignored");
    }
  }
  return true;
}

}  // namespace Tarrow::Sandbox
