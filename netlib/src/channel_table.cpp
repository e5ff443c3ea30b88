/*
 * Matches request URLs against loaded lists of base URLs, and host names against loaded addresses.
 * RouteInto copies the first matching list into a ChannelRoute, and UrlForAttempt then works on
 * that copy without the table or its lock. Both tables search linearly under their own mutex and
 * return copies, so a later Load leaves routes already handed out unchanged.
 */
#include "netlib/src/channel_table.h"

#include "netlib/src/header_line.h"

namespace netlib {

std::string ChannelRoute::UrlForAttempt(const std::string& original, uint32_t attempt) const {
  if (attempt == 0 || urls.empty()) return original;
  // The modulo wraps past the end: with 3 urls and start 2, attempt 1 takes index 0.
  return urls[(start + attempt) % urls.size()] + rest;
}

void ChannelRoute::UrlForAttempt(const std::string& original, uint32_t attempt, std::string& out) const {
  if (attempt == 0 || urls.empty()) {
    out.assign(original);
    return;
  }
  const std::string& base = urls[(start + attempt) % urls.size()];
  out.assign(base);
  out.append(rest);
}

bool UrlStartsWithBase(std::string_view url, std::string_view base) {
  if (base.empty() || url.size() < base.size() || url.substr(0, base.size()) != base) return false;
  if (url.size() == base.size() || base.back() == '/') return true;
  char next = url[base.size()];
  return next == '/' || next == '?' || next == '#';
}

void ChannelTable::Load(std::string key, std::vector<std::string> urls) {
  std::lock_guard lock(mutex_);
  for (ChannelList& list : lists_) {
    if (list.key == key) {
      // Replacing in place keeps the list's position, which decides between several matching lists
      // in RouteInto.
      list.urls = std::move(urls);
      return;
    }
  }
  lists_.push_back({std::move(key), std::move(urls)});
}

ChannelRoute ChannelTable::RouteFor(const std::string& url) const {
  ChannelRoute route;
  RouteInto(url, route);
  return route;
}

void ChannelTable::RouteInto(const std::string& url, ChannelRoute& route) const {
  auto take = [&](const ChannelList& list, size_t start, size_t base_length) {
    route.key.assign(list.key);
    route.urls.assign(list.urls.begin(), list.urls.end());
    route.start = start;
    route.rest.assign(url, base_length, std::string::npos);
  };
  std::lock_guard lock(mutex_);
  for (const ChannelList& list : lists_) {
    // URLs are tried before the key, so start is the index of the base in use; a key match starts
    // at 0.
    for (size_t i = 0; i < list.urls.size(); ++i) {
      if (UrlStartsWithBase(url, list.urls[i])) return take(list, i, list.urls[i].size());
    }
    if (UrlStartsWithBase(url, list.key)) return take(list, 0, list.key.size());
  }
  // A reused route may still hold an earlier request's list.
  route.key.clear();
  route.urls.clear();
  route.start = 0;
  route.rest.clear();
}

std::vector<ChannelList> ChannelTable::Snapshot() const {
  std::lock_guard lock(mutex_);
  return lists_;
}

void DomainIpTable::Load(std::string host, std::vector<std::string> ips) {
  std::lock_guard lock(mutex_);
  for (auto& entry : entries_) {
    if (EqualsIgnoreCase(entry.first, host)) {
      entry.second = std::move(ips);
      return;
    }
  }
  entries_.emplace_back(std::move(host), std::move(ips));
}

bool DomainIpTable::Empty() const {
  std::lock_guard lock(mutex_);
  return entries_.empty();
}

std::vector<std::string> DomainIpTable::Lookup(std::string_view host) const {
  std::lock_guard lock(mutex_);
  for (const auto& entry : entries_) {
    if (EqualsIgnoreCase(entry.first, host)) return entry.second;
  }
  // A host loaded without addresses gives the same empty result.
  return {};
}

}  // namespace netlib
