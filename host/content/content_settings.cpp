/*
 * Builds the content settings from the current configuration on each call, keeping no copy, and
 * checks the one key that has no fallback here.
 */
#include "host/content/content_settings.h"

#include "host/common/config.h"

namespace vorlan {

engine::ContentSettings ContentSettingsFromConfig() {
  // The path-based values come first and the configuration then overwrites three fields. Absent
  // keys give 2 retries, 10 seconds to connect and 120 seconds per request, the times being in
  // milliseconds.
  engine::ContentSettings settings = engine::ContentSettings::FromPaths();
  const Config& config = Config::Current();
  settings.requestRetries = static_cast<int>(config.GetInt("content.request_retries", 2));
  settings.connectTimeoutMs = static_cast<long>(config.GetInt("content.connect_timeout_ms", 10000));
  settings.requestTimeoutMs = static_cast<long>(config.GetInt("content.request_timeout_ms", 120000));
  return settings;
}

std::string RemoteLoadPathPrefix() { return Config::Current().GetString("content.remote_load_path_prefix"); }

bool CheckContentConfig(const Config& config, std::string* error) {
  if (!config.GetString("content.remote_load_path_prefix").empty()) return true;
  if (error) {
    const std::string file = config.SourceFile().empty() ? std::string("configuration") : config.SourceFile().string();
    *error = file + ": content.remote_load_path_prefix must be set to the placeholder of the content build";
  }
  return false;
}

}  // namespace vorlan
