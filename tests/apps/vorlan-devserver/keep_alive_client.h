#pragma once
// A minimal HTTP/1.1 client on one kept-alive loopback connection: it sends a GET, reads exactly
// one answer (headers and a Content-Length body) and keeps the socket for the next, so a caller
// sees every request on the same connection and notices when the server closes it.
#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <strings.h>
#include <sys/socket.h>
#include <sys/time.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>

namespace vorlan::test {

class KeepAliveClient {
 public:
  struct Answer {
    int status = 0;
    std::size_t bodyBytes = 0;
    bool closes = false;  // the answer carried "Connection: close"
  };

  // Connects to 127.0.0.1:port; every read and write gives up after `timeoutSeconds`.
  explicit KeepAliveClient(int port, int timeoutSeconds = 5) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd_ < 0) return;
    const int on = 1;
    ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &on, sizeof on);
    timeval timeout{timeoutSeconds, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &timeout, sizeof timeout);
    ::setsockopt(fd_, SOL_SOCKET, SO_SNDTIMEO, &timeout, sizeof timeout);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) Close();
  }
  ~KeepAliveClient() { Close(); }
  KeepAliveClient(const KeepAliveClient&) = delete;
  KeepAliveClient& operator=(const KeepAliveClient&) = delete;

  bool connected() const { return fd_ >= 0; }

  // One GET of `path`; nothing when the connection failed, timed out or was closed.
  std::optional<Answer> Get(std::string_view path) {
    if (fd_ < 0) return std::nullopt;
    request_.assign("GET ").append(path).append(" HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    if (!SendAll(request_)) return Fail();
    std::size_t headerEnd;
    while ((headerEnd = buffer_.find("\r\n\r\n")) == std::string::npos)
      if (!Receive()) return Fail();
    Answer answer;
    const std::string_view head(buffer_.data(), headerEnd + 2);
    if (head.size() < 12 || head.compare(0, 5, "HTTP/") != 0) return Fail();
    answer.status = std::atoi(head.data() + 9);
    std::size_t length = 0;
    for (std::size_t at = head.find("\r\n") + 2; at < head.size();) {
      const std::size_t end = head.find("\r\n", at);
      const std::string_view line = head.substr(at, end - at);
      if (HasName(line, "content-length")) length = std::strtoul(line.data() + 15, nullptr, 10);
      if (HasName(line, "connection") && line.find("close") != std::string_view::npos) answer.closes = true;
      at = end + 2;
    }
    const std::size_t total = headerEnd + 4 + length;
    while (buffer_.size() < total)
      if (!Receive()) return Fail();
    buffer_.erase(0, total);
    answer.bodyBytes = length;
    return answer;
  }

 private:
  static bool HasName(std::string_view line, std::string_view name) {
    return line.size() > name.size() && line[name.size()] == ':' &&
           ::strncasecmp(line.data(), name.data(), name.size()) == 0;
  }
  bool SendAll(std::string_view data) {
    while (!data.empty()) {
      const ssize_t sent = ::send(fd_, data.data(), data.size(), MSG_NOSIGNAL);
      if (sent <= 0) return false;
      data.remove_prefix(static_cast<std::size_t>(sent));
    }
    return true;
  }
  bool Receive() {
    char chunk[16384];
    const ssize_t got = ::recv(fd_, chunk, sizeof chunk, 0);
    if (got <= 0) return false;
    buffer_.append(chunk, static_cast<std::size_t>(got));
    return true;
  }
  std::optional<Answer> Fail() {
    Close();
    return std::nullopt;
  }
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }

  int fd_ = -1;
  std::string request_;
  std::string buffer_;
};

}  // namespace vorlan::test
