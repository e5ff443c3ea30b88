#pragma once
// The content system's settings from the configuration ([content]) and engine::Paths.
#include <string>

#include "engine/content/content_system.h"

namespace vorlan {

engine::ContentSettings ContentSettingsFromConfig();
// The placeholder that starts remote load paths (content.remote_load_path_prefix).
std::string RemoteLoadPathPrefix();

}  // namespace vorlan
