#include "netlib/src/udp_endpoint.h"

#include <arpa/inet.h>
#include <curl/curl.h>
#include <netdb.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>

namespace netlib {
namespace {

// Returns a bound, non-blocking socket, or -1 with nothing left open. The port stays 0 in the bind
// address, so the system picks a free one for each socket.
int OpenSocket(int family) {
  int fd = socket(family, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  sockaddr_storage any{};
  socklen_t length;
  if (family == AF_INET6) {
    // Keeps IPv4 traffic off the IPv6 socket. Without it an IPv4 sender could show up there as a
    // mapped IPv6 address, which would not equal the same peer's AF_INET address.
    int only = 1;
    setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &only, sizeof(only));
    auto* a = reinterpret_cast<sockaddr_in6*>(&any);
    a->sin6_family = AF_INET6;
    a->sin6_addr = in6addr_any;
    length = sizeof(sockaddr_in6);
  } else {
    auto* a = reinterpret_cast<sockaddr_in*>(&any);
    a->sin_family = AF_INET;
    a->sin_addr.s_addr = htonl(INADDR_ANY);
    length = sizeof(sockaddr_in);
  }
  if (bind(fd, reinterpret_cast<sockaddr*>(&any), length) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

struct UrlDeleter {
  void operator()(CURLU* url) const { curl_url_cleanup(url); }
};

// Copies the part into a string so that libcurl's own buffer can be freed here. A part the URL
// does not have is an error to curl_url_get and comes back as nothing.
std::optional<std::string> UrlPart(CURLU* url, CURLUPart part) {
  char* text = nullptr;
  if (curl_url_get(url, part, &text, 0) != CURLUE_OK || !text) return std::nullopt;
  std::string result(text);
  curl_free(text);
  return result;
}

}  // namespace

std::string PeerAddress::Ip() const {
  char text[INET6_ADDRSTRLEN] = {};
  if (storage.ss_family == AF_INET) {
    inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr, text, sizeof(text));
  } else if (storage.ss_family == AF_INET6) {
    inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr, text, sizeof(text));
  }
  return text;
}

uint16_t PeerAddress::Port() const {
  if (storage.ss_family == AF_INET) return ntohs(reinterpret_cast<const sockaddr_in*>(&storage)->sin_port);
  if (storage.ss_family == AF_INET6) {
    return ntohs(reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_port);
  }
  return 0;
}

// An IPv6 address gets no brackets: ::1 with port 9000 gives "::1:9000". A family other than the
// two known ones gives ":0".
std::string PeerAddress::Key() const { return Ip() + ":" + std::to_string(Port()); }

bool PeerAddress::operator==(const PeerAddress& other) const {
  if (storage.ss_family != other.storage.ss_family || Port() != other.Port()) return false;
  if (storage.ss_family == AF_INET) {
    return reinterpret_cast<const sockaddr_in*>(&storage)->sin_addr.s_addr ==
           reinterpret_cast<const sockaddr_in*>(&other.storage)->sin_addr.s_addr;
  }
  // Only the 16 address bytes are compared, so the flow label, the scope id and the stored length
  // play no part in equality.
  if (storage.ss_family == AF_INET6) {
    return std::memcmp(&reinterpret_cast<const sockaddr_in6*>(&storage)->sin6_addr,
                       &reinterpret_cast<const sockaddr_in6*>(&other.storage)->sin6_addr, sizeof(in6_addr)) == 0;
  }
  return Key() == other.Key();
}

std::optional<UdpUrl> ParseUdpUrl(const std::string& url) {
  std::unique_ptr<CURLU, UrlDeleter> parsed(curl_url());
  if (!parsed) return std::nullopt;
  // libcurl does not know the udp scheme and would refuse the URL without this flag. For the same
  // reason it has no default port to offer, so a URL without a port fails the check below.
  if (curl_url_set(parsed.get(), CURLUPART_URL, url.c_str(), CURLU_NON_SUPPORT_SCHEME) != CURLUE_OK) {
    return std::nullopt;
  }
  auto scheme = UrlPart(parsed.get(), CURLUPART_SCHEME);
  auto host = UrlPart(parsed.get(), CURLUPART_HOST);
  auto port = UrlPart(parsed.get(), CURLUPART_PORT);
  if (!scheme || *scheme != "udp" || !host || host->empty() || !port) return std::nullopt;
  UdpUrl result;
  result.host = *host;
  // libcurl keeps the brackets of an IPv6 host, but inet_pton and getaddrinfo want the bare
  // address: "[::1]" becomes "::1".
  if (result.host.size() > 2 && result.host.front() == '[' && result.host.back() == ']') {
    result.host = result.host.substr(1, result.host.size() - 2);
  }
  unsigned long number = std::strtoul(port->c_str(), nullptr, 10);
  // The upper bound protects the cast to 16 bits, where 65537 would turn into 1.
  if (number == 0 || number > 65535) return std::nullopt;
  result.port = static_cast<uint16_t>(number);
  return result;
}

std::optional<PeerAddress> NumericAddress(std::string_view host, uint16_t port) {
  // inet_pton needs a terminated string, which a string_view does not promise.
  std::string text(host);
  PeerAddress peer;
  auto* v4 = reinterpret_cast<sockaddr_in*>(&peer.storage);
  if (inet_pton(AF_INET, text.c_str(), &v4->sin_addr) == 1) {
    v4->sin_family = AF_INET;
    v4->sin_port = htons(port);
    peer.length = sizeof(sockaddr_in);
    return peer;
  }
  // The IPv6 attempt starts from a zeroed address, so the flow label and scope id are 0 in the
  // result.
  peer = PeerAddress();
  auto* v6 = reinterpret_cast<sockaddr_in6*>(&peer.storage);
  if (inet_pton(AF_INET6, text.c_str(), &v6->sin6_addr) == 1) {
    v6->sin6_family = AF_INET6;
    v6->sin6_port = htons(port);
    peer.length = sizeof(sockaddr_in6);
    return peer;
  }
  return std::nullopt;
}

// Takes the first address the resolver lists, of either family, and does not try the others. The
// error text is written only on failure.
std::optional<PeerAddress> ResolveAddress(const std::string& host, uint16_t port, std::string& error) {
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  // Without a socket type the resolver may list the same address once for each type.
  hints.ai_socktype = SOCK_DGRAM;
  addrinfo* found = nullptr;
  int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &found);
  if (rc != 0 || !found) {
    error = "could not resolve host " + host + ": " + gai_strerror(rc);
    return std::nullopt;
  }
  PeerAddress peer;
  std::memcpy(&peer.storage, found->ai_addr, found->ai_addrlen);
  peer.length = static_cast<socklen_t>(found->ai_addrlen);
  freeaddrinfo(found);
  return peer;
}

// A URL that does not parse is remembered too, so repeating it costs no second attempt. A hit does
// not change the order of replacement: entries go out in the order they came in.
std::optional<UdpUrl> UdpUrlCache::Parse(const std::string& url) {
  for (size_t i = 0; i < used_; ++i) {
    if (entries_[i].url == url) return entries_[i].parsed;
  }
  // The first eight different URLs fill slots 0 to 7. The ninth replaces slot 0, the tenth slot 1,
  // and so on around the array.
  size_t slot = used_ < kEntries ? used_++ : next_++ % kEntries;
  entries_[slot] = {url, ParseUdpUrl(url)};
  return entries_[slot].parsed;
}

UdpEndpoint::~UdpEndpoint() { Close(); }

// Closes first, so opening again does not leak the old descriptors. One working socket is enough
// for success.
bool UdpEndpoint::Open(std::string& error) {
  Close();
  v4_ = OpenSocket(AF_INET);
  // Saved at once, because opening the IPv6 socket can overwrite errno.
  int v4_error = errno;
  v6_ = OpenSocket(AF_INET6);
  if (v4_ < 0 && v6_ < 0) {
    error = std::string("udp socket: ") + std::strerror(v4_error);
    return false;
  }
  return true;
}

void UdpEndpoint::Close() {
  if (v4_ >= 0) close(v4_);
  if (v6_ >= 0) close(v6_);
  // The reset makes a second Close harmless, such as the destructor's after an explicit one;
  // otherwise it could close a descriptor number that has since been reused.
  v4_ = v6_ = -1;
}

// Never waits: a full send buffer is reported as a failure like any other, and trying again is up
// to the caller.
bool UdpEndpoint::Send(const PeerAddress& peer, const uint8_t* data, size_t bytes, std::string& error) {
  int fd = peer.storage.ss_family == AF_INET6 ? v6_ : v4_;
  if (fd < 0) {
    error = "no udp socket for the address family of " + peer.Ip();
    return false;
  }
  ssize_t sent = sendto(fd, data, bytes, MSG_NOSIGNAL, reinterpret_cast<const sockaddr*>(&peer.storage),
                        peer.length);
  if (sent < 0 || static_cast<size_t>(sent) != bytes) {
    error = std::string("udp send to ") + peer.Key() + ": " + std::strerror(errno);
    return false;
  }
  return true;
}

void UdpEndpoint::ReceiveAll(const std::function<void(const uint8_t*, size_t, const PeerAddress&)>& sink,
                             int max_datagrams, std::array<bool, 2> ready) {
  const std::array<int, 2> sockets = Sockets();
  for (size_t s = 0; s < sockets.size(); ++s) {
    const int fd = sockets[s];
    if (fd < 0 || !ready[s]) continue;
    for (int i = 0; i < max_datagrams; ++i) {
      PeerAddress from;
      // recvfrom reads this as the room available and overwrites it with the sender's length, so
      // it is set anew for each datagram.
      from.length = sizeof(from.storage);
      ssize_t got = recvfrom(fd, buffer_.data(), buffer_.size(), 0,
                             reinterpret_cast<sockaddr*>(&from.storage), &from.length);
      // Zero is not an error here but an empty datagram, which goes to sink with size 0. A failed
      // read still uses up one of the max_datagrams rounds, so the loop stays bounded.
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        continue;  // an ICMP error of an earlier send, reported once; later datagrams may wait
      }
      // The bytes lie in the shared buffer and are overwritten by the next read, so sink has to
      // copy what it wants to keep.
      sink(buffer_.data(), static_cast<size_t>(got), from);
    }
  }
}

}  // namespace netlib
