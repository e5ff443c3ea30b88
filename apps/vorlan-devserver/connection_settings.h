#pragma once
// How the HTTP server treats its connections: no Nagle delay on accepted sockets, and a kept-
// alive connection serves as many requests as a CDN edge would allow before it is closed.
#include <cstddef>

#include "engine/web/http_server.h"

namespace vorlan {
class Config;
}

namespace vorlan::devserver {

using engine::web::HttpServer;
using engine::web::UseElasticWorkers;

struct ConnectionSettings {
  std::size_t keepAliveMaxRequests = 1000;  // net.devserver.keep_alive_max_requests
};

// Reads [net.devserver]; a value below 1 counts as 1 (one request per connection).
ConnectionSettings ReadConnectionSettings(const Config& config);

// The shared socket settings (engine::web::HttpServer::ApplySocketSettings) with the configured
// keep-alive count. Call before binding.
void ApplyConnectionSettings(HttpServer& server, const ConnectionSettings& settings);

}  // namespace vorlan::devserver
