#include "apps/vorlan-devserver/connection_settings.h"

#include <sys/socket.h>

#include <algorithm>
#include <cstdint>

#include "host/common/config.h"

namespace vorlan::devserver {

ConnectionSettings ReadConnectionSettings(const Config& config) {
  ConnectionSettings settings;
  const std::int64_t fallback = static_cast<std::int64_t>(settings.keepAliveMaxRequests);
  settings.keepAliveMaxRequests = static_cast<std::size_t>(
      std::max<std::int64_t>(1, config.GetInt("net.devserver.keep_alive_max_requests", fallback)));
  return settings;
}

void ApplyConnectionSettings(httplib::Server& server, const ConnectionSettings& settings) {
  server.set_tcp_nodelay(true);
  // SO_REUSEADDR alone: a restart binds at once over connections in TIME_WAIT, while a port that
  // a running server holds fails the bind. The library's default adds SO_REUSEPORT, under which a
  // second server binds the same port without an error and takes a share of its connections.
  server.set_socket_options([](socket_t sock) {
    const int on = 1;
    ::setsockopt(sock, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  });
  server.set_keep_alive_max_count(settings.keepAliveMaxRequests);
}

bool HttpServer::WidenListenBacklog() { return ::listen(svr_sock_, SOMAXCONN) == 0; }

}  // namespace vorlan::devserver
