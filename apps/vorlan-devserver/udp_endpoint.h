#pragma once
// The datagram endpoint of the development server on 127.0.0.1.
//
// Every datagram starts with its 8-byte little-endian message id. With tag checking on (the
// default), a datagram must end with the 16-byte tag: MD5 of its other bytes, the shared
// secret, the expected user id and body length in decimal, and the UDP key label. A datagram
// with a good tag (or any datagram with checking off) is answered with its own bytes minus the
// tag, so the answer carries the request's message id; one with a bad tag is logged and not
// answered. Datagrams can be pushed to the last peer heard from, or to a given address.
#include <atomic>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <netinet/in.h>

#include "apps/vorlan-devserver/api_server.h"

namespace vorlan::devserver {

class UdpEndpoint {
 public:
  explicit UdpEndpoint(ApiSettings settings);
  ~UdpEndpoint();
  UdpEndpoint(const UdpEndpoint&) = delete;
  UdpEndpoint& operator=(const UdpEndpoint&) = delete;

  // Binds 127.0.0.1:port (0 picks a free port) and starts the receiving thread.
  bool Start(int port, std::string* error);
  void Stop();
  int Port() const { return port_; }

  // The user id and body length that keys the tag of later datagrams; tag false turns checking off.
  void Expect(std::uint64_t userId, std::int32_t bodyLength, bool tag);
  // Sends bytes to "127.0.0.1:PORT" (to), or to the last peer heard from when to is empty.
  // False when there is no such peer or the send failed.
  bool Push(const std::string& bytes, const std::string& to);
  // The latest received datagrams (net.devserver.request_log_max) as JSON:
  // [{"message_id":N,"bytes":N,"tag_ok":true}, ...].
  std::string LogJson() const;
  void ResetLog();

  // True when the last 16 bytes of datagram are its tag.
  static bool TagMatches(const std::string& datagram, std::uint64_t userId, std::int32_t bodyLength,
                         const ApiSettings& settings);

 private:
  struct Received {
    std::uint64_t messageId;
    std::size_t bytes;
    bool tagOk;
  };
  void Run();
  void Handle(const std::string& datagram, const sockaddr_in& peer);

  ApiSettings settings_;
  int socket_ = -1;
  int port_ = 0;
  std::atomic<bool> stop_{false};
  std::thread thread_;
  mutable std::mutex mutex_;  // guards the fields below
  std::uint64_t expectedUser_ = 0;
  std::int32_t expectedBodyLength_ = 0;
  bool checkTag_ = true;
  bool hasPeer_ = false;
  sockaddr_in lastPeer_{};
  std::deque<Received> log_;  // the latest settings_.requestLogMax datagrams
};

}  // namespace vorlan::devserver
