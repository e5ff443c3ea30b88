// Channel lists: alternative base URLs of one service. Consecutive attempts of a request whose URL starts
// with a list's key or one of its URLs walk the list.
#pragma once

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

namespace netlib {

// The base URLs a request may move between, fixed when the request starts.
struct ChannelRoute {
  std::string key;                // empty when the URL belongs to no list
  std::vector<std::string> urls;  // the list's base URLs
  size_t start = 0;               // index of the base URL the request's own URL starts with
  std::string rest;               // the URL after its base (path, query, fragment)

  bool Empty() const { return urls.empty(); }
  // Attempt 0 is the request's own URL; attempt n is base URL (start + n) of the list.
  std::string UrlForAttempt(const std::string& original, uint32_t attempt) const;
  // The same into out, reusing its storage.
  void UrlForAttempt(const std::string& original, uint32_t attempt, std::string& out) const;
};

// True when url starts with base and the base ends at a URL boundary ("/", "?", "#" or the end).
bool UrlStartsWithBase(std::string_view url, std::string_view base);

struct ChannelList {
  std::string key;
  std::vector<std::string> urls;
};

class ChannelTable {
 public:
  void Load(std::string key, std::vector<std::string> urls);
  ChannelRoute RouteFor(const std::string& url) const;
  // The same into route, reusing its storage (the network thread keeps routes of pooled transfers).
  void RouteInto(const std::string& url, ChannelRoute& route) const;
  std::vector<ChannelList> Snapshot() const;

 private:
  mutable std::mutex mutex_;
  std::vector<ChannelList> lists_;  // in load order
};

// Fixed addresses of host names, used instead of name resolution.
class DomainIpTable {
 public:
  void Load(std::string host, std::vector<std::string> ips);
  std::vector<std::string> Lookup(std::string_view host) const;
  bool Empty() const;

 private:
  mutable std::mutex mutex_;
  std::vector<std::pair<std::string, std::vector<std::string>>> entries_;
};

}  // namespace netlib
