#pragma once
// How the HTTP server treats its connections: no Nagle delay on accepted sockets, and a kept-
// alive connection serves as many requests as a CDN edge would allow before it is closed.
#include <httplib.h>

#include <cstddef>

namespace vorlan {
class Config;
}

namespace vorlan::devserver {

struct ConnectionSettings {
  std::size_t keepAliveMaxRequests = 1000;  // net.devserver.keep_alive_max_requests
};

// Reads [net.devserver]; a value below 1 counts as 1 (one request per connection).
ConnectionSettings ReadConnectionSettings(const Config& config);

// Sets TCP_NODELAY on the listening socket, which every accepted socket inherits, so a response
// written in more than one piece never waits for the client's delayed acknowledgement; a port in
// use by another server fails the bind. Call before binding.
void ApplyConnectionSettings(httplib::Server& server, const ConnectionSettings& settings);

// The library listens with a backlog of 5: a burst of new connections (a client opening its 16
// at once) overflows it, and every dropped SYN costs the client a one-second retransmission.
class HttpServer : public httplib::Server {
 public:
  // After a successful bind: lets the kernel queue as many unaccepted connections as it allows.
  bool WidenListenBacklog();
};

}  // namespace vorlan::devserver
