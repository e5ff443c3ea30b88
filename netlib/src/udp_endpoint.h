// The library's UDP sockets (one per address family, non-blocking) and peer addresses.
#pragma once

#include <netinet/in.h>
#include <sys/socket.h>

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
  std::string Key() const;  // "ip:port", the form peers are compared in
  bool operator==(const PeerAddress& other) const { return Key() == other.Key(); }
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
  // Calls sink for every datagram waiting, at most max_datagrams of them.
  void ReceiveAll(const std::function<void(const uint8_t*, size_t, const PeerAddress&)>& sink,
                  int max_datagrams);
  std::vector<int> Sockets() const;

 private:
  int v4_ = -1;
  int v6_ = -1;
  std::vector<uint8_t> buffer_ = std::vector<uint8_t>(65536);
};

}  // namespace netlib
