// The library's UDP sockets (one per address family, non-blocking) and peer addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace netlib {

struct PeerAddress {
  sockaddr_storage storage{};
  socklen_t length = 0;

  std::string Ip() const;
  uint16_t Port() const;
  std::string Key() const;  // "ip:port", the form peers are logged and looked up in
  // Same family, address and port (what Key() shows), compared without making texts.
  bool operator==(const PeerAddress& other) const;
};

struct UdpUrl {
  std::string host;  // without IPv6 brackets
  uint16_t port = 0;
};

// "udp://host:port[/...]"; nothing without a host or port.
std::optional<UdpUrl> ParseUdpUrl(const std::string& url);
// The address when host is a numeric IPv4 or IPv6 address.
std::optional<PeerAddress> NumericAddress(std::string_view host, uint16_t port);
// Name resolution; blocks, so it runs as a queued task.
std::optional<PeerAddress> ResolveAddress(const std::string& host, uint16_t port, std::string& error);

// ParseUdpUrl for the few URLs a client talks to, remembered by their text so a request to a known
// peer does not parse its URL again. Not thread-safe (the network thread owns one).
class UdpUrlCache {
 public:
  std::optional<UdpUrl> Parse(const std::string& url);

 private:
  struct Entry {
    std::string url;
    std::optional<UdpUrl> parsed;
  };
  static constexpr size_t kEntries = 8;
  std::array<Entry, kEntries> entries_;
  size_t used_ = 0;
  size_t next_ = 0;  // replaced next once every entry is used
};

class UdpEndpoint {
 public:
  UdpEndpoint() = default;
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Opens the IPv4 socket and, where the system has IPv6, the IPv6 one. False when neither opens.
  bool Open(std::string& error);
  void Close();
  bool Send(const PeerAddress& peer, const uint8_t* data, size_t bytes, std::string& error);
  // The IPv4 and IPv6 sockets, in that order; -1 for one that is not open.
  std::array<int, 2> Sockets() const { return {v4_, v6_}; }
  // Calls sink for every datagram waiting on the sockets marked in ready (same order as Sockets()), at
  // most max_datagrams from each.
  void ReceiveAll(const std::function<void(const uint8_t*, size_t, const PeerAddress&)>& sink, int max_datagrams,
                  std::array<bool, 2> ready = {true, true});

 private:
  int v4_ = -1;
  int v6_ = -1;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
};

}  // namespace netlib
