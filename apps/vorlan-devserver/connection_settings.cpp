/*
 * Turns the config's keep-alive limit into a settings struct and hands it to the HTTP server.
 */
#include "apps/vorlan-devserver/connection_settings.h"

#include <algorithm>
#include <cstdint>

#include "host/common/config.h"

namespace vorlan::devserver {

ConnectionSettings ReadConnectionSettings(const Config& config) {
  ConnectionSettings settings;
  // The struct's own default serves as the fallback, so an absent key leaves 1000.
  const std::int64_t fallback = static_cast<std::int64_t>(settings.keepAliveMaxRequests);
  // The clamp runs on the signed value: -5 becomes 1 here, where casting first would give a huge
  // count.
  settings.keepAliveMaxRequests = static_cast<std::size_t>(
      std::max<std::int64_t>(1, config.GetInt("net.devserver.keep_alive_max_requests", fallback)));
  return settings;
}

void ApplyConnectionSettings(HttpServer& server, const ConnectionSettings& settings) {
  server.ApplySocketSettings(settings.keepAliveMaxRequests);
}

}  // namespace vorlan::devserver
