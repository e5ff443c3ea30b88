#pragma once
// The content system's settings from the configuration ([content]) and engine::Paths.
#include <string>

#include "engine/content/content_system.h"
#include "host/common/config.h"

namespace vorlan {

engine::ContentSettings ContentSettingsFromConfig();
// The placeholder that starts remote load paths (content.remote_load_path_prefix).
std::string RemoteLoadPathPrefix();
// The content settings a host cannot run without: false, with an error naming the file and
// the key, when content.remote_load_path_prefix is missing or empty (no remote path could be
// told from a local one).
bool CheckContentConfig(const Config& config, std::string* error);

}  // namespace vorlan
